#include "reports/proposal_report.h"

#include <algorithm>

#include "framework/money.h"
#include "framework/picture.h"
#include "framework/text.h"
#include "reports/budget_report.h"
#include "reports/page_writer.h"
#include "reports/report_header.h"
#include "reports/sheet.h"

namespace velmora::reports {

namespace {

constexpr double kLine = 10;
constexpr double kLeft = 30, kRight = 582;
// The columns: key, description, unit, quantity, unit price, amount.
// The description takes its 50-character pieces whole, as the budget prints them.
constexpr double kKeyX = 30, kTextX = 92, kUnitX = 324, kQuantityX = 356, kPriceX = 413, kAmountX = 475;
constexpr double kTextW = 230, kUnitW = 30, kQuantityW = 55, kPriceW = 60, kAmountW = kRight - kAmountX;
// What a line of words holds on the 132-column text page.
constexpr size_t kWordsWidth = static_cast<size_t>((kRight - kTextX) * 132 / 612);
enum SheetColumn { kKeyCol, kTextCol, kUnitCol, kQuantityCol, kPriceCol, kPriceWordsCol, kAmountCol, kColumns };

std::string money2(int64_t cents) { return picture::formatNumber(money::fromCents(cents), "n14.2"); }

// A concept's key as printed: its generic key and key, or the key alone.
std::string keyText(const works::BudgetRow& row) {
  const std::string gene = text::clip(row.gene), key = text::clip(row.key);
  return gene.empty() ? key : gene + " " + key;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += (all.empty() ? "" : " ") + text::clip(l);
  return all;
}

}  // namespace

std::string priceLineCaption(const tender::PriceLine& line, const works::WorkHeader& header) {
  using tender::PricePart;
  switch (line.part) {
    case PricePart::kIndirect: return "INDIRECTOS";
    case PricePart::kFinancing: return "FINANCIAMIENTO";
    case PricePart::kProfit: return "UTILIDAD";
    case PricePart::kCharge: return text::upper(text::clip(line.name));
    case PricePart::kCentralOverhead: return text::clip(header.centralOverhead.caption);
    case PricePart::kSiteOverhead: return text::clip(header.siteOverhead.caption);
    case PricePart::kOtherCharges: return text::clip(header.otherCharges.caption);
    case PricePart::kHeaderProfit: return text::clip(header.profit.caption);
    case PricePart::kSvic: return "S.V.I. y C. (SECODAM)";
    case PricePart::kFactorRounding: return "AJUSTE AL FACTOR IMPRESO (CUATRO DECIMALES)";
  }
  return {};
}

Status layOutProposalCatalogue(const std::vector<works::BudgetRow>& rows, const tender::Proposal& proposal,
                               const TenderReportContext& context, Spool& spool,
                               const std::function<bool(size_t, size_t)>& progress) {
  if (rows.size() != proposal.rows.size())
    return Status::error(Status::Code::kInvalid, "la propuesta no corresponde a las partidas del presupuesto");
  const works::WorkHeader& obra = context.header;
  const std::string title = "CATALOGO DE CONCEPTOS DE LA PROPUESTA: " + obra.name;
  Heading heading{context.company,
                  {title, obra.address},
                  context.today,
                  kLeft,
                  kRight,
                  {{kKeyX, kTextX - kKeyX - 2, "CLAVE"},
                   {kTextX, kTextW, "D E S C R I P C I O N"},
                   {kUnitX, kUnitW, "UNIDAD"},
                   {kQuantityX, kQuantityW, "CANTIDAD", Align::kRight},
                   {kPriceX, kPriceW, "P.U.", Align::kRight},
                   {kAmountX, kAmountW, "IMPORTE", Align::kRight}}};
  PageWriter out(spool, [&heading](Page& p) { return drawHeading(p, heading); });
  Sheet* sheet = spool.sheet();
  if (sheet != nullptr) {
    sheet->name = "Propuesta";
    sheet->heading = {context.company, title, obra.address};
    sheet->columns = {{"CLAVE", 12},   {"DESCRIPCION", 60},    {"UNIDAD", 8},     {"CANTIDAD", 12, 2},
                      {"P.U.", 14, 2}, {"P.U. CON LETRA", 60}, {"IMPORTE", 16, 2}};
  }
  const auto words = [&](int64_t cents, std::string* said) {
    return legalAmountInWords(money::fromCents(cents), context.accents, said);
  };
  const auto wordLines = [&](const std::string& said, double size) {
    for (const std::string& part : wrapWords(said, kWordsWidth)) {
      out.band(kLine);
      out.text(kTextX, kRight - kTextX, part, Align::kLeft, size);
    }
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    if (progress && !progress(i, rows.size())) return Status::error(Status::Code::kCancelled, "cancelado");
    const works::BudgetRow& row = rows[i];
    const tender::ProposalRow& priced = proposal.rows[i];
    const std::vector<std::string> lines = descriptionLines(row.text, row.longText, context.fullDescription);
    if (row.kind == works::row_kind::kTitle) {
      out.band(kLine + 2);
      out.text(kTextX, kTextW, lines.front(), Align::kLeft, 7, true);
      if (sheet != nullptr) sheet->add({{}, joined(lines)}, true);
      continue;
    }
    if (row.kind == works::row_kind::kSubtotal) {
      out.band(kLine + 2);
      out.text(kTextX, kTextW, lines.front(), Align::kLeft, 7, true);
      out.text(kAmountX, kAmountW, money2(priced.amount), Align::kRight, 7, true);
      if (sheet != nullptr) {
        std::vector<SheetCell> cells(kColumns);
        cells[kTextCol] = joined(lines);
        cells[kAmountCol] = money::fromCents(priced.amount);
        sheet->addRunningTotal(cells, {kAmountCol});
      }
      continue;
    }
    std::string priceWords;
    if (Status s = words(priced.saleUnit, &priceWords); !s)
      return Status::error(s.code(), "partida " + std::to_string(row.account) + ": " + s.text());
    out.band(kLine);
    out.text(kKeyX, kTextX - kKeyX - 2, keyText(row));
    out.text(kTextX, kTextW, lines.front());
    out.text(kUnitX, kUnitW, row.unit);
    out.text(kQuantityX, kQuantityW, picture::formatNumber(priced.quantity, "n10.2B"), Align::kRight);
    out.text(kPriceX, kPriceW, money2(priced.saleUnit), Align::kRight);
    out.text(kAmountX, kAmountW, money2(priced.amount), Align::kRight);
    for (size_t l = 1; l < lines.size(); ++l) {
      out.band(kLine);
      out.text(kTextX, kTextW, lines[l]);
    }
    wordLines(priceWords, 6.5);
    if (sheet != nullptr) {
      sheet->add({keyText(row), joined(lines), text::clip(row.unit), priced.quantity, money::fromCents(priced.saleUnit),
                  priceWords, money::fromCents(priced.amount)});
    }
  }
  if (progress && !progress(rows.size(), rows.size())) return Status::error(Status::Code::kCancelled, "cancelado");

  std::string totalWords, totalWithVatWords;
  if (Status s = words(proposal.total, &totalWords); !s) return Status::error(s.code(), "el total: " + s.text());
  if (Status s = words(proposal.totalWithVat, &totalWithVatWords); !s)
    return Status::error(s.code(), "el total con I.V.A.: " + s.text());
  std::string vatText = picture::formatNumber(obra.vat.percent, "n6.2") + "% " + text::clip(obra.vat.caption);
  vatText.erase(0, vatText.find_first_not_of(' '));
  const std::pair<std::string, int64_t> totals[] = {
      {"TOTAL", proposal.total}, {vatText, proposal.vat}, {"TOTAL CON I.V.A.", proposal.totalWithVat}};
  out.band(4);
  out.rule(kLeft, kRight);
  for (const auto& [caption, amount] : totals) {
    out.band(kLine + 2);
    out.text(kTextX, kAmountX - kTextX, caption, Align::kLeft, 7, true);
    out.text(kAmountX, kAmountW, money2(amount), Align::kRight, 7, true);
  }
  out.band(kLine + 2);
  out.text(kTextX, kRight - kTextX, "IMPORTE TOTAL CON LETRA (SIN I.V.A.):", Align::kLeft, 7, true);
  wordLines(totalWords, 7);
  out.band(kLine + 2);
  out.text(kTextX, kRight - kTextX, "IMPORTE TOTAL CON LETRA (CON I.V.A.):", Align::kLeft, 7, true);
  wordLines(totalWithVatWords, 7);
  if (sheet != nullptr) {
    std::vector<SheetCell> cells(kColumns);
    cells[kTextCol] = std::string("TOTAL");
    cells[kPriceWordsCol] = totalWords;
    cells[kAmountCol] = money::fromCents(proposal.total);
    sheet->addTotal(cells, {kAmountCol}, true);
    cells[kTextCol] = vatText;
    cells[kPriceWordsCol] = SheetCell();
    cells[kAmountCol] = money::fromCents(proposal.vat);
    sheet->add(cells);
    cells[kTextCol] = std::string("TOTAL CON I.V.A.");
    cells[kPriceWordsCol] = totalWithVatWords;
    cells[kAmountCol] = money::fromCents(proposal.totalWithVat);
    sheet->add(cells);
  }
  return out.finish();
}

}  // namespace velmora::reports
