#include "app/build_up_json.h"

#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <string>

#include "framework/picture.h"

namespace velmora::app {

namespace {

using nlohmann::json;

Status refused(const std::string& field, const std::string& cause) {
  return Status::error(Status::Code::kInvalid, field + ": " + cause);
}

std::string joined(const std::string& parent, const std::string& key) {
  return parent.empty() ? key : parent + "." + key;
}

// What each key of an object does with its value; keys not listed are refused.
using KeyReaders = std::map<std::string, std::function<Status(const json&, const std::string&)>>;

Status readObject(const json& value, const std::string& field, const KeyReaders& readers) {
  if (!value.is_object()) return refused(field.empty() ? "integración" : field, "debe ser un objeto JSON");
  for (const auto& [key, item] : value.items()) {
    const auto reader = readers.find(key);
    if (reader == readers.end()) return refused(joined(field, key), "clave desconocida");
    if (Status s = reader->second(item, joined(field, key)); !s) return s;
  }
  return Status::ok();
}

Status readArray(const json& value, const std::string& field,
                 const std::function<Status(const json&, const std::string&)>& element) {
  if (!value.is_array()) return refused(field, "debe ser una lista");
  for (size_t i = 0; i < value.size(); ++i)
    if (Status s = element(value[i], field + "[" + std::to_string(i + 1) + "]"); !s) return s;
  return Status::ok();
}

auto number(double* target) {
  return [target](const json& v, const std::string& field) {
    if (!v.is_number()) return refused(field, "debe ser un número");
    *target = v.get<double>();
    return Status::ok();
  };
}

auto wholeNumber(int* target, const char* what) {
  return [target, what](const json& v, const std::string& field) {
    if (!v.is_number()) return refused(field, std::string("debe ser un número entero de ") + what);
    const double d = v.get<double>();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e9)
      return refused(field, std::string("debe ser un número entero de ") + what);
    *target = static_cast<int>(d);
    return Status::ok();
  };
}

auto textOf(std::string* target) {
  return [target](const json& v, const std::string& field) {
    if (!v.is_string()) return refused(field, "debe ser un texto");
    *target = v.get<std::string>();
    return Status::ok();
  };
}

Status readIndirect(const json& v, const std::string& field, tender::IndirectItem* item) {
  return readObject(v, field,
                    {{"concepto", textOf(&item->description)},
                     {"grupo",
                      [item](const json& g, const std::string& f) {
                        if (!g.is_string()) return refused(f, "debe ser un texto");
                        const auto group = tender::groupFromName(g.get<std::string>());
                        if (!group) return refused(f, "grupo desconocido: " + g.get<std::string>());
                        item->group = *group;
                        return Status::ok();
                      }},
                     {"oficina_central", number(&item->centralOffice)},
                     {"obra", number(&item->site)},
                     {"sueldo_mensual", number(&item->monthlySalary)},
                     {"meses", number(&item->months)},
                     {"mes_inicio", wholeNumber(&item->firstMonth, "mes")}});
}

}  // namespace

json buildUpJson(const tender::BuildUp& b, const tender::WorkTerm& term) {
  json indirects = json::array();
  for (const tender::IndirectItem& i : b.indirects)
    indirects.push_back({{"concepto", i.description},
                         {"grupo", tender::groupName(i.group)},
                         {"oficina_central", i.centralOffice},
                         {"obra", i.site},
                         {"sueldo_mensual", i.monthlySalary},
                         {"meses", i.months},
                         {"mes_inicio", i.firstMonth}});
  json charges = json::array();
  for (const tender::AdditionalCharge& c : b.charges)
    charges.push_back({{"nombre", c.name}, {"porcentaje", c.percent}});
  const tender::Financing& f = b.financing;
  return {{"modo", tender::modeName(b.mode)},
          {"inicio", term.start > 0 ? json(picture::formatDate(term.start, "d6")) : json(nullptr)},
          {"dias", term.days},
          {"indirectos", indirects},
          {"financiamiento",
           {{"indicador", f.indicator},
            {"tasa_anual", f.indicatorRate},
            {"puntos", f.points},
            {"anticipo", f.advance},
            {"dias_pago", f.paymentDays}}},
          {"utilidad", {{"neta", b.profit.net}, {"isr", b.profit.incomeTax}, {"ptu", b.profit.profitSharing}}},
          {"cargos_adicionales", charges}};
}

Status buildUpFromJson(const json& doc, tender::BuildUp* buildUp, tender::WorkTerm* term) {
  tender::BuildUp b;
  tender::WorkTerm t;
  const KeyReaders readers = {
      {"modo",
       [&b](const json& v, const std::string& field) {
         const auto mode = v.is_string() ? tender::modeFromName(v.get<std::string>()) : std::nullopt;
         if (!mode) return refused(field, "debe ser \"costo_directo\" u \"obra_publica\"");
         b.mode = *mode;
         return Status::ok();
       }},
      {"inicio",
       [&t](const json& v, const std::string& field) {
         if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
           t.start = 0;
           return Status::ok();
         }
         static const std::regex kShape(R"(\d{2}/\d{2}/\d{4})");
         const bool shaped = v.is_string() && std::regex_match(v.get<std::string>(), kShape);
         const auto date = shaped ? picture::parseDate(v.get<std::string>()) : std::nullopt;
         if (!date || *date <= 0) return refused(field, "debe ser una fecha dd/mm/aaaa");
         t.start = *date;
         return Status::ok();
       }},
      {"dias", wholeNumber(&t.days, "días")},
      {"indirectos",
       [&b](const json& v, const std::string& field) {
         return readArray(v, field, [&b](const json& e, const std::string& f) {
           b.indirects.emplace_back();
           return readIndirect(e, f, &b.indirects.back());
         });
       }},
      {"financiamiento",
       [&b](const json& v, const std::string& field) {
         tender::Financing& f = b.financing;
         return readObject(v, field,
                           {{"indicador", textOf(&f.indicator)},
                            {"tasa_anual", number(&f.indicatorRate)},
                            {"puntos", number(&f.points)},
                            {"anticipo", number(&f.advance)},
                            {"dias_pago", wholeNumber(&f.paymentDays, "días")}});
       }},
      {"utilidad",
       [&b](const json& v, const std::string& field) {
         tender::Profit& p = b.profit;
         return readObject(
             v, field, {{"neta", number(&p.net)}, {"isr", number(&p.incomeTax)}, {"ptu", number(&p.profitSharing)}});
       }},
      {"cargos_adicionales",
       [&b](const json& v, const std::string& field) {
         return readArray(v, field, [&b](const json& e, const std::string& f) {
           b.charges.emplace_back();
           tender::AdditionalCharge& c = b.charges.back();
           return readObject(e, f, {{"nombre", textOf(&c.name)}, {"porcentaje", number(&c.percent)}});
         });
       }},
  };
  if (Status s = readObject(doc, "", readers); !s) return s;
  *buildUp = std::move(b);
  *term = t;
  return Status::ok();
}

}  // namespace velmora::app
