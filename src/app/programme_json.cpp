#include "app/programme_json.h"

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

#include "framework/money.h"
#include "framework/picture.h"

namespace velmora::app {

namespace {

using nlohmann::json;

Status refuse(const std::string& key, const std::string& what) {
  return Status::error(Status::Code::kInvalid, key + ": " + what);
}

// Exactly dd/mm/aaaa, a year from 1900 on: nothing before or after it, no
// short forms that would be read as another date.
bool writtenInFull(const std::string& typed) {
  if (typed.size() != 10 || typed[2] != '/' || typed[5] != '/') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (typed[i] < '0' || typed[i] > '9') return false;
  return typed.compare(6, 4, "1900") >= 0;
}

// A date written dd/mm/aaaa; absent or null reads as none.
Status readDate(const json& object, const char* key, const std::string& path, int32_t* day) {
  *day = 0;
  if (!object.contains(key) || object[key].is_null()) return Status::ok();
  if (!object[key].is_string()) return refuse(path, "la fecha debe ser un texto dd/mm/aaaa");
  const std::string typed = object[key].get<std::string>();
  const auto parsed = writtenInFull(typed) ? picture::parseDate(typed) : std::nullopt;
  if (!parsed) return refuse(path, "fecha no válida; escríbala dd/mm/aaaa, desde 1900: " + typed);
  *day = *parsed;
  return Status::ok();
}

Status readDays(const json& object, const char* key, const std::string& path, int* days) {
  *days = 0;
  if (!object.contains(key) || object[key].is_null()) return Status::ok();
  const json& value = object[key];
  if (!value.is_number_integer() &&
      !(value.is_number_float() && std::floor(value.get<double>()) == value.get<double>()))
    return refuse(path, "debe ser un número entero de días");
  const double read = value.get<double>();
  if (read < 0 || read > 36'500) return refuse(path, "debe estar entre 0 y 36500 días");
  *days = static_cast<int>(read);
  return Status::ok();
}

// Refuses a key of `object` not among `known`, naming it.
Status onlyKnownKeys(const json& object, const std::string& path, std::initializer_list<const char*> known) {
  for (const auto& [key, value] : object.items()) {
    bool listed = false;
    for (const char* k : known) listed = listed || key == k;
    if (!listed) return refuse(path.empty() ? key : path + "." + key, "clave desconocida");
  }
  return Status::ok();
}

double pesos(int64_t cents) { return money::fromCents(cents); }

json programmeJson(const tender::Programme& programme) {
  json rows = json::array();
  for (const tender::ProgrammeLine& line : programme.lines) {
    json quantities = json::array(), amounts = json::array();
    for (int64_t q : line.quantities) quantities.push_back(pesos(q));
    for (int64_t a : line.amounts) amounts.push_back(pesos(a));
    rows.push_back({{"cta", line.account},
                    {"descripcion", line.description},
                    {"unidad", line.unit},
                    {"cantidades", quantities},
                    {"importes", amounts},
                    {"cantidad", pesos(line.quantity)},
                    {"total", pesos(line.amount)}});
  }
  json periods = json::array();
  for (int64_t a : programme.periodAmounts) periods.push_back(pesos(a));
  return {{"renglones", rows}, {"importes", periods}, {"total", pesos(programme.amount)}};
}

}  // namespace

json scheduleJson(const tender::Schedule& schedule) {
  json rows = json::array();
  for (const tender::RowDates& row : schedule.rows) {
    json entry = {{"cta", row.account}};
    if (row.start != 0) entry["inicio"] = picture::formatDate(row.start);
    if (row.days != 0) entry["dias"] = row.days;
    if (!row.percents.empty()) entry["porcentajes"] = row.percents;
    rows.push_back(entry);
  }
  return {{"inicio", schedule.start != 0 ? json(picture::formatDate(schedule.start)) : json(nullptr)},
          {"dias", schedule.days},
          {"periodo", tender::periodKindName(schedule.period)},
          {"renglones", rows}};
}

Status scheduleFromJson(const json& in, tender::Schedule* schedule) {
  if (!in.is_object()) return refuse("programa", "debe ser un objeto JSON");
  if (Status s = onlyKnownKeys(in, "", {"inicio", "dias", "periodo", "renglones", "periodos", "programas"}); !s)
    return s;
  // What --json adds may come back with the schedule, and is not read.
  if (in.contains("periodos") && !in["periodos"].is_array())
    return refuse("periodos", "es la lista de periodos que escribe --json; el periodo de la obra va en \"periodo\"");
  if (in.contains("programas") && !in["programas"].is_object())
    return refuse("programas", "son los programas que escribe --json; no se cargan");
  tender::Schedule read;
  if (Status s = readDate(in, "inicio", "inicio", &read.start); !s) return s;
  if (Status s = readDays(in, "dias", "dias", &read.days); !s) return s;
  if (in.contains("periodo")) {
    const auto kind =
        in["periodo"].is_string() ? tender::periodKindFromName(in["periodo"].get<std::string>()) : std::nullopt;
    if (!kind) return refuse("periodo", "debe ser \"mes\", \"quincena\" o \"semana\"");
    read.period = *kind;
  }
  if (in.contains("renglones")) {
    if (!in["renglones"].is_array()) return refuse("renglones", "debe ser una lista");
    size_t index = 0;
    for (const json& row : in["renglones"]) {
      const std::string path = "renglones[" + std::to_string(index++) + "]";
      if (!row.is_object()) return refuse(path, "debe ser un objeto");
      if (Status s = onlyKnownKeys(row, path, {"cta", "inicio", "dias", "porcentajes"}); !s) return s;
      tender::RowDates dates;
      if (!row.contains("cta") || !row["cta"].is_number_integer() || row["cta"].get<int64_t>() <= 0 ||
          row["cta"].get<int64_t>() > INT32_MAX)
        return refuse(path + ".cta", "debe ser la cuenta del renglón, un número entero positivo");
      dates.account = row["cta"].get<int32_t>();
      if (Status s = readDate(row, "inicio", path + ".inicio", &dates.start); !s) return s;
      if (Status s = readDays(row, "dias", path + ".dias", &dates.days); !s) return s;
      if (row.contains("porcentajes")) {
        if (!row["porcentajes"].is_array()) return refuse(path + ".porcentajes", "debe ser una lista de números");
        for (const json& percent : row["porcentajes"]) {
          if (!percent.is_number() || !std::isfinite(percent.get<double>()))
            return refuse(path + ".porcentajes", "debe ser una lista de números");
          dates.percents.push_back(percent.get<double>());
        }
      }
      read.rows.push_back(std::move(dates));
    }
  }
  *schedule = std::move(read);
  return Status::ok();
}

json programmesJson(const tender::WorkProgrammes& programmes) {
  json periods = json::array();
  for (const tender::Period& p : programmes.periods)
    periods.push_back({{"inicio", picture::formatDate(p.first)}, {"fin", picture::formatDate(p.last)}});
  return {{"periodos", periods},
          {"programas",
           {{"ejecucion", programmeJson(programmes.execution)},
            {"erogaciones", programmeJson(programmes.expenditure)},
            {"mano_de_obra", programmeJson(programmes.labour)},
            {"maquinaria", programmeJson(programmes.machinery)},
            {"materiales", programmeJson(programmes.materials)},
            {"personal", programmeJson(programmes.staff)}}}};
}

}  // namespace velmora::app
