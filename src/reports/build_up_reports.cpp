#include "reports/build_up_reports.h"

#include <iterator>
#include <string>
#include <vector>

#include "framework/money.h"
#include "framework/picture.h"
#include "framework/text.h"
#include "reports/page_writer.h"
#include "reports/report_header.h"
#include "reports/sheet.h"
#include "tender/financing.h"
#include "tender/price_lines.h"

namespace velmora::reports {

namespace {

constexpr double kLine = 10;

std::string money2(int64_t cents) { return picture::formatNumber(money::fromCents(cents), "n16.2"); }
// Percentages as the factor carries them, to four decimals.
std::string percent4(double p) { return picture::formatNumber(p, "n8.4") + " %"; }

// A page writer with the report's heading, and its sheet when one is asked.
struct SheetReport {
  Heading heading;
  PageWriter out;
  Sheet* sheet;
  SheetReport(const TenderReportContext& context, const std::string& title, double right, bool landscape,
              std::vector<ColumnHead> columns, Spool& spool)
      : heading{context.company, {title + ": " + context.header.name, context.header.address},
                context.today,   30,
                right,           std::move(columns)},
        out(
            spool, [this](Page& p) { return drawHeading(p, heading); }, 30, landscape ? 580 : 760,
            landscape ? 792 : 612, landscape ? 612 : 792),
        sheet(spool.sheet()) {
    if (sheet != nullptr) sheet->heading = {context.company, heading.lines[0], context.header.address};
  }
  // A caption and a figure on a line of their own.
  void line(const std::string& caption, const std::string& figure, bool bold = false, double figureX = 400,
            double figureW = 182) {
    out.band(kLine + 1);
    out.text(40, figureX - 44, caption, Align::kLeft, 7, bold);
    out.text(figureX, figureW, figure, Align::kRight, 7, bold);
  }
};

Status refusedInDirectCostMode(const char* what) {
  return Status::error(Status::Code::kInvalid, std::string("la obra integra su precio a costo directo: no tiene ") +
                                                   what + " (su integración está en modo costo directo)");
}

// The items under their eight headings, each heading's totals, the whole
// and the percentages on the direct cost.
Status layOutIndirects(const tender::BuildUp& buildUp, const tender::BuildUpResult& result, int64_t directCost,
                       const TenderReportContext& context, Spool& spool) {
  SheetReport r(
      context, "ANALISIS DE COSTOS INDIRECTOS", 582, false,
      {{40, 300, "C O N C E P T O"}, {344, 116, "OFICINA CENTRAL", Align::kRight}, {466, 116, "OBRA", Align::kRight}},
      spool);
  if (r.sheet != nullptr) {
    r.sheet->name = "Indirectos";
    r.sheet->columns = {{"CONCEPTO", 60}, {"OFICINA CENTRAL", 18, 2}, {"OBRA", 18, 2}};
  }
  const tender::IndirectSheet& s = result.indirects;
  const auto amounts = [&](const std::string& caption, int64_t central, int64_t site, bool bold) {
    r.out.band(kLine + (bold ? 2 : 0));
    r.out.text(40, 300, caption, Align::kLeft, 7, bold);
    r.out.text(344, 116, money2(central), Align::kRight, 7, bold);
    r.out.text(466, 116, money2(site), Align::kRight, 7, bold);
  };
  for (int g = 0; g < tender::kIndirectGroupCount; ++g) {
    const auto group = static_cast<tender::IndirectGroup>(g);
    r.out.band(kLine + 4);
    r.out.text(40, 300, tender::groupHeading(group), Align::kLeft, 7, true);
    if (r.sheet != nullptr) r.sheet->add({std::string(tender::groupHeading(group))}, true);
    for (const tender::IndirectItem& item : buildUp.indirects) {
      if (item.group != group) continue;
      const int64_t central = money::cents(item.centralOffice), site = money::cents(item.site);
      amounts("   " + item.description, central, site, false);
      if (r.sheet != nullptr) r.sheet->add({item.description, money::fromCents(central), money::fromCents(site)});
    }
    const tender::IndirectTotals& t = s.groups[static_cast<size_t>(g)];
    amounts("SUMA", t.centralOffice, t.site, true);
    if (r.sheet != nullptr)
      r.sheet->addTotal({std::string("SUMA"), money::fromCents(t.centralOffice), money::fromCents(t.site)}, {1, 2});
  }
  r.out.band(4);
  r.out.rule();
  amounts("TOTAL DE INDIRECTOS", s.total.centralOffice, s.total.site, true);
  if (r.sheet != nullptr)
    r.sheet->addTotal(
        {std::string("TOTAL DE INDIRECTOS"), money::fromCents(s.total.centralOffice), money::fromCents(s.total.site)},
        {1, 2}, true);
  const std::pair<std::string, double> percents[] = {
      {"% INDIRECTOS DE OFICINA CENTRAL (OFICINA CENTRAL / COSTO DIRECTO)", s.centralPercent},
      {"% INDIRECTOS DE OBRA (OBRA / COSTO DIRECTO)", s.sitePercent},
      {"% INDIRECTOS ((OFICINA CENTRAL + OBRA) / COSTO DIRECTO)", s.percent}};
  r.out.band(kLine);
  r.line("COSTO DIRECTO DE LA OBRA", money2(directCost), true);
  if (r.sheet != nullptr) r.sheet->add({std::string("COSTO DIRECTO DE LA OBRA"), money::fromCents(directCost)});
  for (const auto& [caption, percent] : percents) {
    r.line(caption, percent4(percent));
    if (r.sheet != nullptr) r.sheet->add({caption, percent});
  }
  return r.out.finish();
}

// The terms of the financing and its monthly cash flow, with the total
// interest over the cost it finances.
Status layOutFinancing(const tender::BuildUp& buildUp, const tender::BuildUpResult& result,
                       const TenderReportContext& context, Spool& spool) {
  const tender::Financing& terms = buildUp.financing;
  const tender::CashFlow& flow = result.financing.flow;
  const char* heads[] = {"EGRESOS",  "ESTIMACION", "AMORTIZACION", "RETENCIONES",
                         "ANTICIPO", "INGRESOS",   "SALDO",        "INTERESES"};
  std::vector<ColumnHead> columns = {{30, 40, "MES", Align::kRight}};
  for (int c = 0; c < 8; ++c) columns.push_back({74 + 86.0 * c, 84, heads[c], Align::kRight});
  SheetReport r(context, "ANALISIS DEL COSTO POR FINANCIAMIENTO", 762, true, columns, spool);
  if (r.sheet != nullptr) {
    r.sheet->name = "Financiamiento";
    r.sheet->columns = {{"MES", 8, 0}};
    for (const char* h : heads) r.sheet->columns.push_back({h, 16, 2});
  }
  int64_t cost = 0, sums[8] = {};
  for (const tender::CashFlowPeriod& p : flow.periods) {
    const int64_t cells[8] = {p.expense, p.estimate, p.amortisation, p.withheld,
                              p.advance, p.income,   p.balance,      p.interest};
    r.out.band(kLine);
    r.out.text(30, 40, std::to_string(p.number), Align::kRight);
    for (int c = 0; c < 8; ++c) r.out.text(74 + 86.0 * c, 84, money2(cells[c]), Align::kRight);
    if (r.sheet != nullptr) {
      std::vector<SheetCell> row(1, static_cast<double>(p.number));
      for (int64_t v : cells) row.emplace_back(money::fromCents(v));
      r.sheet->add(row);
    }
    for (int c = 0; c < 8; ++c) sums[c] += cells[c];
    cost += p.expense;
  }
  r.out.band(4);
  r.out.rule(30, 762);
  r.out.band(kLine + 2);
  r.out.text(30, 40, "TOTAL", Align::kRight, 7, true);
  for (int c = 0; c < 8; ++c)
    if (c != 6) r.out.text(74 + 86.0 * c, 84, money2(sums[c]), Align::kRight, 7, true);
  if (r.sheet != nullptr) {
    std::vector<SheetCell> row(1, std::string("TOTAL"));
    for (int c = 0; c < 8; ++c) {
      if (c == 6) row.emplace_back();  // a balance has no total
      else row.emplace_back(money::fromCents(sums[c]));
    }
    r.sheet->addTotal(row, {1, 2, 3, 4, 5, 6, 8}, true);
  }
  // The terms under the table; in the workbook, above it with the heading.
  const auto term = [&](const std::string& caption, const std::string& figure) {
    r.line(caption, figure, false, 400, 120);
    if (r.sheet != nullptr) r.sheet->heading.push_back(caption + ": " + text::clip(figure));
  };
  r.out.band(kLine);
  term("INDICADOR " + text::upper(text::clip(terms.indicator)), percent4(terms.indicatorRate));
  term("PUNTOS SOBRE EL INDICADOR", percent4(terms.points));
  term("TASA ANUAL (360 DIAS, MESES DE 30)", percent4(flow.annualRate));
  term("ANTICIPO", percent4(terms.advance));
  term("DIAS DEL FIN DEL MES AL PAGO DE SU ESTIMACION", std::to_string(terms.paymentDays));
  term("COSTO DIRECTO + INDIRECTOS", money2(cost));
  term("TOTAL DE INTERESES", money2(flow.totalInterest));
  term("% FINANCIAMIENTO (INTERESES / (COSTO DIRECTO + INDIRECTOS))", percent4(result.financing.percent));
  return r.out.finish();
}

// The net profit grossed up for the taxes on it.
Status layOutProfit(const tender::BuildUp& buildUp, const tender::BuildUpResult& result,
                    const TenderReportContext& context, Spool& spool) {
  SheetReport r(context, "ANALISIS DEL CARGO POR UTILIDAD", 582, false, {}, spool);
  if (r.sheet != nullptr) {
    r.sheet->name = "Utilidad";
    r.sheet->columns = {{"CONCEPTO", 70}, {"%", 12, 4}};
  }
  const tender::Profit& p = buildUp.profit;
  const std::pair<std::string, double> lines[] = {
      {"UTILIDAD NETA DESEADA", p.net},
      {"IMPUESTO SOBRE LA RENTA (ISR)", p.incomeTax},
      {"PARTICIPACION DE LOS TRABAJADORES EN LAS UTILIDADES (PTU)", p.profitSharing},
      {"CARGO POR UTILIDAD = NETA / (1 - (ISR + PTU))", result.factor.profit}};
  for (size_t i = 0; i < std::size(lines); ++i) {
    r.line(lines[i].first, percent4(lines[i].second), i + 1 == std::size(lines));
    if (r.sheet != nullptr) r.sheet->add({lines[i].first, lines[i].second});
  }
  r.out.band(kLine);
  r.out.band(kLine);
  r.out.text(40, 540, "El cargo por utilidad se aplica sobre el costo directo más los indirectos y el financiamiento.");
  return r.out.finish();
}

// Each charge withheld from the payments, their sum, and the divisor the
// price before them takes.
Status layOutCharges(const tender::BuildUp& buildUp, const TenderReportContext& context, Spool& spool) {
  SheetReport r(context, "CARGOS ADICIONALES", 582, false, {{40, 300, "C A R G O"}, {400, 182, "%", Align::kRight}},
                spool);
  if (r.sheet != nullptr) {
    r.sheet->name = "Cargos adicionales";
    r.sheet->columns = {{"CARGO", 60}, {"%", 12, 4}};
  }
  for (const tender::AdditionalCharge& c : buildUp.charges) {
    r.line(text::upper(text::clip(c.name)), percent4(c.percent));
    if (r.sheet != nullptr) r.sheet->add({text::upper(text::clip(c.name)), c.percent});
  }
  const double total = tender::chargesPercent(buildUp.charges);
  r.out.band(4);
  r.out.rule(400, 582);
  r.line("SUMA DE CARGOS ADICIONALES", percent4(total), true);
  r.line("DIVISOR (1 - SUMA / 100)", picture::formatNumber(tender::chargesDivisor(buildUp.charges), "n8.6"));
  if (r.sheet != nullptr) {
    r.sheet->addTotal({std::string("SUMA DE CARGOS ADICIONALES"), total}, {1}, true);
    r.sheet->add({std::string("DIVISOR (1 - SUMA / 100)"), tender::chargesDivisor(buildUp.charges)});
  }
  r.out.band(kLine);
  r.out.band(kLine);
  r.out.text(40, 540, "Los cargos se retienen de cada pago: el precio antes de ellos se divide entre el divisor.");
  return r.out.finish();
}

// The factor's parts, the factor as printed, and its lines over the work's
// direct cost, which add up to the direct cost times the printed factor.
Status layOutFactor(const tender::BuildUp& buildUp, const tender::BuildUpResult& result, int64_t directCost,
                    const TenderReportContext& context, Spool& spool) {
  SheetReport r(context, "RESUMEN DEL FACTOR DE SOBRECOSTO", 582, false,
                {{40, 240, "C O N C E P T O"}, {284, 100, "%", Align::kRight}, {400, 182, "IMPORTE", Align::kRight}},
                spool);
  if (r.sheet != nullptr) {
    r.sheet->name = "Factor";
    r.sheet->columns = {{"CONCEPTO", 50}, {"%", 12, 4}, {"IMPORTE", 18, 2}};
  }
  const tender::PricedConcept work = tender::pricedConcept(directCost, result.factor, buildUp.charges);
  const auto line = [&](const std::string& caption, const std::string& percent, int64_t amount, bool bold) {
    r.out.band(kLine + 2);
    r.out.text(40, 240, caption, Align::kLeft, 7, bold);
    r.out.text(284, 100, percent, Align::kRight, 7, bold);
    r.out.text(400, 182, money2(amount), Align::kRight, 7, bold);
  };
  line("COSTO DIRECTO DE LA OBRA", "", work.direct, true);
  if (r.sheet != nullptr) r.sheet->add({std::string("COSTO DIRECTO DE LA OBRA"), {}, money::fromCents(work.direct)});
  for (const tender::PriceLine& l : work.lines) {
    const std::string caption = priceLineCaption(l, context.header);
    line(caption, percent4(l.percent), l.amount, false);
    if (r.sheet != nullptr) r.sheet->add({caption, l.percent, money::fromCents(l.amount)});
  }
  r.out.band(4);
  r.out.rule(400, 582);
  line("PRECIO DE VENTA DE LA OBRA", "", work.sale, true);
  if (r.sheet != nullptr)
    r.sheet->addTotal({std::string("PRECIO DE VENTA DE LA OBRA"), {}, money::fromCents(work.sale)}, {2}, true);
  const tender::Factor& f = result.factor;
  const std::string formula = f.mode == tender::Mode::kPublicWorks
                                  ? "FACTOR = (1 + INDIRECTOS)(1 + FINANCIAMIENTO)(1 + UTILIDAD) / (1 - CARGOS)"
                                  : "FACTOR = (1 + CARGOS SOBRE EL COSTO DIRECTO)(1 + S.V.I. y C.)";
  r.out.band(kLine);
  r.out.band(kLine + 2);
  r.out.text(40, 540, formula);
  r.out.band(kLine + 4);
  r.out.text(40, 240, "FACTOR DE SOBRECOSTO", Align::kLeft, 9, true);
  r.out.text(284, 100, picture::formatNumber(f.value(), "n8.4"), Align::kRight, 9, true);
  if (r.sheet != nullptr) r.sheet->add({std::string("FACTOR DE SOBRECOSTO"), f.value()});
  r.out.band(kLine);
  r.out.band(kLine);
  r.out.text(40, 540,
             "Cada precio unitario de venta es su costo directo por el factor impreso, redondeado una vez al centavo.");
  return r.out.finish();
}

}  // namespace

Status layOutBuildUpSheet(BuildUpSheet kind, const tender::BuildUp& buildUp, const tender::BuildUpResult& result,
                          int64_t directCost, const TenderReportContext& context, Spool& spool) {
  if (kind == BuildUpSheet::kFactor) return layOutFactor(buildUp, result, directCost, context, spool);
  if (result.factor.mode != tender::Mode::kPublicWorks) {
    switch (kind) {
      case BuildUpSheet::kIndirect: return refusedInDirectCostMode("análisis de costos indirectos");
      case BuildUpSheet::kFinancing: return refusedInDirectCostMode("análisis de financiamiento");
      case BuildUpSheet::kProfit: return refusedInDirectCostMode("análisis del cargo por utilidad");
      default: return refusedInDirectCostMode("cargos adicionales");
    }
  }
  switch (kind) {
    case BuildUpSheet::kIndirect: return layOutIndirects(buildUp, result, directCost, context, spool);
    case BuildUpSheet::kFinancing: return layOutFinancing(buildUp, result, context, spool);
    case BuildUpSheet::kProfit: return layOutProfit(buildUp, result, context, spool);
    default: return layOutCharges(buildUp, context, spool);
  }
}

}  // namespace velmora::reports
