#include "app/tender_commands.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "app/build_up_json.h"
#include "framework/money.h"
#include "framework/picture.h"
#include "framework/text.h"
#include "framework/whole_file.h"
#include "reports/legal_amount_words.h"
#include "tender/build_up_store.h"
#include "tender/work_tender.h"
#include "works/work.h"

namespace velmora::app {

namespace {

using nlohmann::json;

constexpr size_t kLargestBuildUpFile = 16 * 1024 * 1024;

std::string dumped(const json& doc, int indent = -1) {
  return doc.dump(indent, ' ', false, json::error_handler_t::replace);
}

// A percentage as the sheets print it: to four decimals.
double fourDecimals(double percent) { return std::round(percent * 10'000) / 10'000; }

Status readBuildUpFile(const std::string& file, tender::BuildUp* buildUp, tender::WorkTerm* term) {
  std::string bytes;
  if (Status s = readWholeFile(file, kLargestBuildUpFile, &bytes); !s) return s;
  json doc;
  try {
    doc = json::parse(bytes);
  } catch (const json::exception& e) {
    const auto* parse = dynamic_cast<const json::parse_error*>(&e);
    return Status::error(Status::Code::kInvalid,
                         "el archivo " + file + " no es un JSON válido" +
                             (parse ? " (byte " + std::to_string(parse->byte) + ")" : std::string()));
  }
  if (Status s = buildUpFromJson(doc, buildUp, term); !s) return s;
  return tender::validateStoredBuildUp(*buildUp, *term);
}

// Loads `file` into the work after checking that it prices the work's
// budget as it stands: a build-up that cannot is refused and nothing is
// written.
int loadBuildUp(const works::OpenWork& work, ErrorReporter& errors, const std::string& file, std::ostream& out,
                std::ostream& err) {
  const std::string& code = work.header.code;
  tender::BuildUp buildUp;
  tender::WorkTerm term;
  if (Status s = readBuildUpFile(file, &buildUp, &term); !s) {
    err << "velmora: " << s.text() << "; la integración de la obra " << code << " quedó como estaba\n";
    return 1;
  }
  tender::WorkTender priced;
  if (Status s = tender::priceWorkTender(work, errors, buildUp, term, &priced); !s) {
    err << "velmora: obra " << code << ": " << s.text() << "; la integración quedó como estaba\n";
    return 1;
  }
  if (Status s = tender::writeBuildUp(work.inst, errors, 0, buildUp, term); !s) {
    err << "velmora: no se pudo guardar la integración de la obra " << code << ": " << s.text() << "\n";
    return 1;
  }
  out << "obra " << code << ": integración guardada (" << tender::modeName(buildUp.mode) << "), factor "
      << picture::formatNumber(priced.result.factor.value(), "n8.4") << "\n";
  return 0;
}

}  // namespace

int runBuildUpCommand(const tables::Installation& base, ErrorReporter& errors, const BuildUpOptions& o,
                      std::ostream& out, std::ostream& err) {
  std::optional<works::OpenWork> work;
  if (Status s = works::openWork(base, errors, o.work, &work); !s) {
    err << "velmora: " << s.text() << "\n";
    return 1;
  }
  if (!o.from.empty()) return loadBuildUp(*work, errors, o.from, out, err);
  tender::BuildUp buildUp;
  tender::WorkTerm term;
  bool stored = false;
  if (Status s = tender::readBuildUp(work->inst, errors, &buildUp, &term, &stored); !s) {
    err << "velmora: obra " << o.work << ": " << s.text() << "\n";
    return 1;
  }
  const json doc = buildUpJson(buildUp, term);
  if (o.to.empty()) {
    out << dumped(doc, 2) << "\n";
    return 0;
  }
  if (Status s = writeWholeFile(o.to, dumped(doc, 2) + "\n"); !s) {
    err << "velmora: no se pudo escribir " << o.to << ": " << s.text() << "\n";
    return 1;
  }
  out << "obra " << o.work << ": integración " << (stored ? "" : "por omisión (costo directo) ") << "guardada en "
      << o.to << "\n";
  return 0;
}

namespace {

std::string words(int64_t cents) {
  std::string w;
  if (Status s = reports::legalAmountInWords(money::fromCents(cents), reports::Accents::kKept, &w); !s)
    throw std::domain_error(s.text());
  return w;
}

json percentagesJson(const tender::Factor& f) {
  if (f.mode == tender::Mode::kPublicWorks)
    return {{"indirectos", fourDecimals(f.indirect)},
            {"financiamiento", fourDecimals(f.financing)},
            {"utilidad", fourDecimals(f.profit)},
            {"cargos_adicionales", fourDecimals(f.charges)}};
  // The closing summary's charges, each on the direct cost, and the
  // S.V.I. y C. on their sum.
  return {{"indirectos", fourDecimals(f.siteOverhead + f.centralOverhead)},
          {"financiamiento", 0.0},
          {"utilidad", fourDecimals(f.headerProfit)},
          {"cargos_adicionales", fourDecimals(f.otherCharges)},
          {"svic", fourDecimals(f.svic)}};
}

json proposalJson(const works::OpenWork& work, const tender::WorkTender& t) {
  const tender::Proposal& p = t.proposal;
  json rows = json::array();
  for (size_t i = 0; i < p.rows.size(); ++i) {
    const tender::ProposalRow& r = p.rows[i];
    const bool isConcept = r.kind == works::row_kind::kConcept;
    rows.push_back({{"cta", r.account},
                    {"tipo", std::string(1, r.kind)},
                    {"descripcion", t.rows[i].text},
                    {"unidad", t.rows[i].unit},
                    {"cantidad", r.quantity},
                    {"costo_directo_unitario", money::fromCents(r.directUnit)},
                    {"precio_unitario", money::fromCents(r.saleUnit)},
                    {"precio_unitario_letra", isConcept ? words(r.saleUnit) : std::string()},
                    {"importe", money::fromCents(r.amount)}});
  }
  return {{"obra", work.header.code},
          {"nombre", work.header.name},
          {"modo", tender::modeName(p.factor.mode)},
          {"costo_directo", money::fromCents(p.directCost)},
          {"porcentajes", percentagesJson(p.factor)},
          {"factor", p.factor.value()},
          {"renglones", rows},
          {"total", money::fromCents(p.total)},
          {"iva", money::fromCents(p.vat)},
          {"total_con_iva", money::fromCents(p.totalWithVat)},
          {"total_letra", words(p.total)},
          {"total_con_iva_letra", words(p.totalWithVat)}};
}

std::string pad(const std::string& s, size_t width, bool right) {
  const size_t n = text::charCount(s);
  if (n >= width) return s;
  return right ? std::string(width - n, ' ') + s : s + std::string(width - n, ' ');
}

std::string amount(int64_t cents) { return picture::formatNumber(money::fromCents(cents), "n14.2"); }

void printProposal(const works::OpenWork& work, const tender::WorkTender& t, std::ostream& out) {
  const tender::Proposal& p = t.proposal;
  const tender::Factor& f = p.factor;
  out << "OBRA " << work.header.code << "  " << work.header.name << "\n";
  out << "INTEGRACION: " << (f.mode == tender::Mode::kPublicWorks ? "OBRA PUBLICA" : "COSTO DIRECTO") << "   FACTOR "
      << picture::formatNumber(f.value(), "n8.4") << "\n";
  const auto part = [&out](const char* caption, double percent) {
    out << "  " << pad(caption, 24, false) << pad(picture::formatNumber(percent, "n10.4"), 10, true) << " %\n";
  };
  if (f.mode == tender::Mode::kPublicWorks) {
    part("INDIRECTOS", f.indirect);
    part("FINANCIAMIENTO", f.financing);
    part("UTILIDAD", f.profit);
    part("CARGOS ADICIONALES", f.charges);
  } else {
    part("ADMINISTRACION DE OBRA", f.siteOverhead);
    part("ADMINISTRACION CENTRAL", f.centralOverhead);
    part("UTILIDAD", f.headerProfit);
    part("CARGOS", f.otherCharges);
    if (f.svic > 0) part("S.V.I. Y C.", f.svic);
  }
  out << "\n     CTA T " << pad("DESCRIPCION", 36, false)
      << "UNID      CANTIDAD  COSTO DIRECTO  PRECIO UNITARIO         IMPORTE\n";
  for (size_t i = 0; i < p.rows.size(); ++i) {
    const tender::ProposalRow& r = p.rows[i];
    const bool isConcept = r.kind == works::row_kind::kConcept;
    out << pad(std::to_string(r.account), 8, true) << " " << r.kind << " "
        << pad(text::truncateChars(t.rows[i].text, 35), 36, false) << pad(t.rows[i].unit, 4, false)
        << pad(isConcept ? picture::formatNumber(r.quantity, "n12.2B") : "", 14, true)
        << pad(isConcept ? amount(r.directUnit) : "", 15, true) << pad(isConcept ? amount(r.saleUnit) : "", 17, true)
        << pad(r.kind == works::row_kind::kTitle ? "" : amount(r.amount), 16, true) << "\n";
  }
  const auto line = [&out](const std::string& caption, int64_t cents) {
    out << pad(caption, 40, false) << pad(amount(cents), 18, true) << "\n";
  };
  out << "\n";
  line("COSTO DIRECTO:", p.directCost);
  line("TOTAL:", p.total);
  line(work.header.vat.caption + " " + picture::formatNumber(work.header.vat.percent, "n6.2") + " %", p.vat);
  line("TOTAL CON I.V.A.:", p.totalWithVat);
  out << words(p.total) << "\n";
}

}  // namespace

int runProposalCommand(const tables::Installation& base, ErrorReporter& errors, const std::string& code, bool asJson,
                       std::ostream& out, std::ostream& err) try {
  std::optional<works::OpenWork> work;
  if (Status s = works::openWork(base, errors, code, &work); !s) {
    err << "velmora: " << s.text() << "\n";
    return 1;
  }
  tender::WorkTender t;
  if (Status s = tender::loadWorkTender(*work, errors, &t); !s) {
    err << "velmora: obra " << code << ": " << s.text() << "\n";
    return 1;
  }
  if (asJson) out << dumped(proposalJson(*work, t)) << "\n";
  else printProposal(*work, t, out);
  return 0;
} catch (const std::domain_error& e) {
  err << "velmora: obra " << code << ": " << e.what() << "\n";
  return 1;
}

}  // namespace velmora::app
