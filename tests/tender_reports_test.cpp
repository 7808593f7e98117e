// The bid's reports: the lines of a sale price, the proposal's catalogue and
// the build-up's sheets, laid out, read back as text and as a workbook, and
// every figure added again. Expected figures are worked by hand beside them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/xlsx_reader.h"
#include "framework/money.h"
#include "reports/build_up_reports.h"
#include "reports/page.h"
#include "reports/proposal_report.h"
#include "reports/sheet.h"
#include "reports/xlsx_writer.h"
#include "tender/factor.h"
#include "tender/price_lines.h"
#include "tender/proposal.h"

namespace velmora::reports {
namespace {

namespace fs = std::filesystem;
using tender::PricePart;

// 8 % central, 12 % site, 3 % profit on the direct cost, 0.5 % S.V.I. y C.
// on their sum: 1.23 × 1.005 = 1.23615, a decimal tie -> factor 1.2362.
works::WorkHeader header() {
  works::WorkHeader h;
  h.name = "BODEGA DE PRUEBA";
  h.address = "CALLE 5 No. 10";
  h.centralOverhead = {"INDIRECTOS DE OFICINA CENTRAL", 8};
  h.siteOverhead = {"INDIRECTOS DE OBRA", 12};
  h.otherCharges = {"OTROS CARGOS", 0};
  h.profit = {"UTILIDAD", 3};
  h.vat = {"I.V.A.", 16};
  h.statesSalaryCharges = true;
  h.secodam = 0.5;
  return h;
}

// Indirect 11 %, financing 1.5 %, profit 6 / (1 − 0.40) = 10 %, charges
// 0.5 % + 0.2 %: 1.11 × 1.015 × 1.10 / 0.993 = 1.2480513... -> 1.2481.
tender::Factor publicWorksFactor() {
  tender::Factor f;
  f.mode = tender::Mode::kPublicWorks;
  f.indirect = 11;
  f.financing = 1.5;
  f.profit = 10;
  f.charges = 0.7;
  f.exact = 1.11 * 1.015 * 1.10 / 0.993;
  f.tenThousandths = 12'481;
  return f;
}

std::vector<tender::AdditionalCharge> charges() { return {{"Inspección", 0.5}, {"Capacitación", 0.2}}; }

int64_t centsOf(const std::string& figure) {
  std::string plain;
  for (char c : figure)
    if (c != ',') plain += c;
  return money::cents(std::stod(plain));
}

// The figures of a text line (1,234.56), in cents, left to right.
std::vector<int64_t> figures(const std::string& line) {
  static const std::regex number(R"(-?[\d,]*\d\.\d\d\b)");
  std::vector<int64_t> out;
  for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(centsOf(it->str()));
  return out;
}

// Every page of the spool as text, split into lines.
std::vector<std::string> textLines(const Spool& spool) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < spool.count(); ++i) {
    std::istringstream in(pageAsText(*spool.read(i)));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  return lines;
}

// The first line that starts, after its blanks, with `text`; or "".
std::string lineWith(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines) {
    const size_t start = l.find_first_not_of(' ');
    if (start != std::string::npos && l.compare(start, text.size(), text) == 0) return l;
  }
  return {};
}

TEST(PriceLinesTest, EveryLineAddsUpToTheSalePrice) {
  struct Case {
    const char* what;
    tender::Factor factor;
    int64_t direct;
    std::vector<std::pair<PricePart, int64_t>> lines;
    int64_t sale;
  };
  const Case cases[] = {
      // 524.30 × 1.11 = 581.973 -> 581.97: indirect 57.67
      //        × 1.11 × 1.015 = 590.702595 -> 590.70: financing 8.73
      //        × 1.11 × 1.015 × 1.10 = 649.7728545 -> 649.77: profit 59.07
      //        × 1.2480513... = 654.3533... -> 654.35 at the exact factor:
      // inspection 0.5 % of 654.35 = 3.27175 -> 3.27; training the rest,
      // 654.35 − 649.77 − 3.27 = 1.31 (0.2 % of 654.35 is 1.3087).
      // The sale price, × 1.2481 = 654.37883 -> 654.38: 0.03 for the factor's
      // four decimals.
      {"obra pública",
       publicWorksFactor(),
       52'430,
       {{PricePart::kIndirect, 5'767},
        {PricePart::kFinancing, 873},
        {PricePart::kProfit, 5'907},
        {PricePart::kCharge, 327},
        {PricePart::kCharge, 131},
        {PricePart::kFactorRounding, 3}},
       65'438},
      // 524.30 × 1.08 = 566.244 -> 566.24: central 41.94; × 1.20 = 629.16:
      // site 62.92; × 1.23 = 644.889 -> 644.89: profit 15.73; × 1.23615 =
      // 648.113445 -> 648.11: S.V.I. y C. 3.22 (0.5 % of 644.89); × 1.2362 =
      // 648.13966 -> sale 648.14: 0.03 for the four decimals. The other
      // charges, 0 %, print nothing.
      {"costo directo",
       tender::directCostFactor(header()),
       52'430,
       {{PricePart::kCentralOverhead, 4'194},
        {PricePart::kSiteOverhead, 6'292},
        {PricePart::kHeaderProfit, 1'573},
        {PricePart::kSvic, 322},
        {PricePart::kFactorRounding, 3}},
       64'814},
      // No charge at all: the factor is 1 and the sale price the direct cost.
      {"sin cargos", tender::directCostFactor(works::WorkHeader{}), 1'369, {}, 1'369},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tender::PricedConcept priced = tender::pricedConcept(c.direct, c.factor, charges());
    EXPECT_EQ(priced.direct, c.direct);
    EXPECT_EQ(priced.sale, c.sale);
    ASSERT_EQ(priced.lines.size(), c.lines.size());
    int64_t sum = priced.direct;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(priced.lines[i].part, c.lines[i].first) << i;
      EXPECT_EQ(priced.lines[i].amount, c.lines[i].second) << i;
      sum += priced.lines[i].amount;
    }
    EXPECT_EQ(sum, priced.sale);
  }
}

works::BudgetRow row(int32_t account, char kind, const char* text, const char* key, double quantity,
                     catalog::CostSplit perUnit) {
  works::BudgetRow r;
  r.account = account;
  r.kind = kind;
  r.text = text;
  r.key = key;
  r.unit = kind == works::row_kind::kConcept ? "M3" : "";
  r.quantity = quantity;
  r.perUnit = perUnit;
  return r;
}

// A budget of two sections; row 60 repeats a subtotal, which goes on
// running until the next title.
std::vector<works::BudgetRow> budget() {
  using works::row_kind::kConcept, works::row_kind::kSubtotal, works::row_kind::kTitle;
  return {
      row(10, kTitle, "CIMENTACION", "", 0, {}),
      row(20, kConcept, "ZAPATA AISLADA DE CONCRETO", "CIM-01", 12.5, {300, 224.30, 0, 0}),
      row(30, kConcept, "PLANTILLA DE CONCRETO POBRE", "CIM-02", 100, {0, 13.69, 0, 0}),
      row(40, kSubtotal, "SUBTOTAL CIMENTACION", "", 0, {}),
      row(50, kTitle, "LIMPIEZA", "", 0, {}),
      row(60, kConcept, "LIMPIEZA FINA", "LIM-01", 3, {0, 0, 0.50, 0}),
      row(70, kSubtotal, "SUBTOTAL LIMPIEZA", "", 0, {}),
  };
}

TEST(ProposalReportTest, CatalogueAtSalePriceReadsBackAndAddsUp) {
  // Factor 1.2362:
  //   row 20: 524.30 -> 648.14; × 12.5 = 8,101.75
  //   row 30:  13.69 ->  16.92; × 100  = 1,692.00
  //   subtotal 40: 9,793.75
  //   row 60:   0.50 ->   0.62; × 3    =     1.86; subtotal 70: 1.86
  //   total 9,795.61; VAT 16 % = 1,567.2976 -> 1,567.30; with VAT 11,362.91
  const std::vector<works::BudgetRow> rows = budget();
  const tender::Proposal proposal = tender::proposal(rows, tender::directCostFactor(header()), 16);
  TenderReportContext context;
  context.company = "CONSTRUCTORA DE PRUEBA";
  context.header = header();
  Spool spool;
  Sheet sheet;
  spool.setSheet(&sheet);
  ASSERT_TRUE(layOutProposalCatalogue(rows, proposal, context, spool));
  ASSERT_TRUE(spool.numberPages(true));
  const std::vector<std::string> lines = textLines(spool);

  struct Concept {
    const char* key;
    int64_t quantity, unit, amount;
    const char* words;
  };
  const Concept concepts[] = {
      {"CIM-01", 1'250, 64'814, 810'175, "(SEISCIENTOS CUARENTA Y OCHO PESOS 14/100 M.N.)"},
      {"CIM-02", 10'000, 1'692, 169'200, "(DIECISÉIS PESOS 92/100 M.N.)"},
      {"LIM-01", 300, 62, 186, "(CERO PESOS 62/100 M.N.)"},
  };
  for (const Concept& c : concepts) {
    SCOPED_TRACE(c.key);
    const std::string line = lineWith(lines, c.key);
    ASSERT_EQ(figures(line), (std::vector<int64_t>{c.quantity, c.unit, c.amount})) << line;
    EXPECT_EQ(c.amount, money::cents(money::fromCents(c.quantity) * money::fromCents(c.unit)));
    EXPECT_NE(lineWith(lines, c.words), "");
  }
  // Each subtotal is the sum of its section's printed amounts; the total
  // theirs; the VAT and the total with VAT as printed.
  EXPECT_EQ(figures(lineWith(lines, "SUBTOTAL CIMENTACION")), (std::vector<int64_t>{810'175 + 169'200}));
  EXPECT_EQ(figures(lineWith(lines, "SUBTOTAL LIMPIEZA")), (std::vector<int64_t>{186}));
  const int64_t total = 810'175 + 169'200 + 186;
  EXPECT_EQ(figures(lineWith(lines, "TOTAL")), (std::vector<int64_t>{total}));
  EXPECT_EQ(figures(lineWith(lines, "16.00% I.V.A.")), (std::vector<int64_t>{1'600, 156'730}));
  EXPECT_EQ(figures(lineWith(lines, "TOTAL CON I.V.A.")), (std::vector<int64_t>{total + 156'730}));
  EXPECT_NE(lineWith(lines, "(NUEVE MIL SETECIENTOS NOVENTA Y CINCO PESOS 61/100 M.N.)"), "");
  EXPECT_NE(lineWith(lines, "(ONCE MIL TRESCIENTOS SESENTA Y DOS PESOS 91/100 M.N.)"), "");
  EXPECT_NE(lineWith(lines, "CATALOGO DE CONCEPTOS DE LA PROPUESTA: BODEGA DE PRUEBA"), "");

  // The workbook: the same figures as numbers, the words as texts, and the
  // subtotals and the total as formulas whose cached values are the printed
  // ones.
  const fs::path file = fs::temp_directory_path() / ("propuesta-" + std::to_string(getpid()) + ".xlsx");
  ASSERT_TRUE(writeXlsx(sheet, file));
  exchange::SheetData read;
  ASSERT_TRUE(exchange::readSheet(file, {}, &read));
  fs::remove(file);
  std::map<std::string, const exchange::SheetRow*> byText;  // by key or description
  for (const exchange::SheetRow& r : read.rows) {
    for (size_t c : {0u, 1u})
      if (r.at(c).kind == exchange::Cell::Kind::kText) byText.emplace(r.at(c).text, &r);
  }
  for (const Concept& c : concepts) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(byText.count(c.key));
    const exchange::SheetRow& r = *byText[c.key];
    EXPECT_EQ(money::cents(r.at(4).number), c.unit);
    EXPECT_EQ(r.at(5).text, c.words);
    EXPECT_EQ(money::cents(r.at(6).number), c.amount);
  }
  const std::pair<const char*, int64_t> totals[] = {
      {"SUBTOTAL CIMENTACION", 979'375}, {"SUBTOTAL LIMPIEZA", 186}, {"TOTAL", total}};
  for (const auto& [caption, cents] : totals) {
    SCOPED_TRACE(caption);
    ASSERT_TRUE(byText.count(caption));
    EXPECT_TRUE(byText[caption]->at(6).formula);
    EXPECT_EQ(money::cents(byText[caption]->at(6).number), cents);
  }
  ASSERT_TRUE(byText.count("TOTAL CON I.V.A."));
  EXPECT_EQ(money::cents(byText["TOTAL CON I.V.A."]->at(6).number), total + 156'730);
}

// A public-works build-up over a direct cost of 1,000,000.00 in three
// months: indirect 110,000.00 (11 %), 15 % a year with a 30 % advance,
// profit 6 % net, charges 0.5 % and 0.2 %.
tender::BuildUp publicWorks() {
  tender::BuildUp b;
  b.mode = tender::Mode::kPublicWorks;
  const auto item = [](const char* text, tender::IndirectGroup group, double central, double site) {
    tender::IndirectItem i;
    i.description = text;
    i.group = group;
    i.centralOffice = central;
    i.site = site;
    return i;
  };
  b.indirects = {item("Superintendente de obra", tender::IndirectGroup::kFeesAndSalaries, 0, 60000),
                 item("Gerente de construcción", tender::IndirectGroup::kFeesAndSalaries, 24000, 0),
                 item("Renta de oficinas", tender::IndirectGroup::kDepreciation, 12000, 0),
                 item("Luz, agua y teléfono", tender::IndirectGroup::kServices, 3000, 1500.50),
                 item("Fianzas", tender::IndirectGroup::kInsuranceAndBonds, 0, 9499.50)};
  b.financing.indicator = "TIIE 28 días";
  b.financing.indicatorRate = 11;
  b.financing.points = 4;
  b.financing.advance = 30;
  b.profit.net = 6;
  b.charges = charges();
  return b;
}

// The percentages a sheet prints, to four decimals, by their caption.
double percentOn(const std::vector<std::string>& lines, const std::string& caption) {
  static const std::regex percent(R"((-?[\d,]*\d\.\d{4}) %)");
  std::smatch m;
  const std::string line = lineWith(lines, caption);
  return std::regex_search(line, m, percent) ? std::stod(m[1].str()) : -1;
}

struct LaidOut {
  std::vector<std::string> lines;
  Sheet sheet;
};
LaidOut layOut(BuildUpSheet kind, const tender::BuildUp& buildUp, const tender::BuildUpResult& result,
               int64_t directCost) {
  TenderReportContext context;
  context.header = header();
  LaidOut out;
  Spool spool;
  spool.setSheet(&out.sheet);
  EXPECT_TRUE(layOutBuildUpSheet(kind, buildUp, result, directCost, context, spool));
  out.lines = textLines(spool);
  return out;
}

TEST(BuildUpReportsTest, EachSheetReadsBackAndAddsUp) {
  const int64_t direct = 100'000'000;
  const tender::BuildUp buildUp = publicWorks();
  tender::BuildUpResult result;
  ASSERT_TRUE(tender::computeBuildUp(buildUp, header(), direct, 3, &result));

  // Indirect costs: every heading's "SUMA" the sum of its items, the total
  // the sum of the headings; 39,000.00 + 71,000.00 over 1,000,000.00.
  {
    const LaidOut sheet = layOut(BuildUpSheet::kIndirect, buildUp, result, direct);
    int64_t central = 0, site = 0, totalCentral = 0, totalSite = 0;
    for (const std::string& line : sheet.lines) {
      const std::vector<int64_t> f = figures(line);
      if (f.size() != 2) continue;
      if (line.find("TOTAL DE INDIRECTOS") != std::string::npos) {
        EXPECT_EQ(f, (std::vector<int64_t>{totalCentral, totalSite}));
        EXPECT_EQ(f, (std::vector<int64_t>{3'900'000, 7'100'000}));
      } else if (line.find("SUMA") != std::string::npos) {
        EXPECT_EQ(f, (std::vector<int64_t>{central, site})) << line;
        totalCentral += f[0];
        totalSite += f[1];
        central = site = 0;
      } else {
        central += f[0];
        site += f[1];
      }
    }
    EXPECT_DOUBLE_EQ(percentOn(sheet.lines, "% INDIRECTOS DE OFICINA CENTRAL"), 3.9);
    EXPECT_DOUBLE_EQ(percentOn(sheet.lines, "% INDIRECTOS DE OBRA"), 7.1);
    EXPECT_DOUBLE_EQ(percentOn(sheet.lines, "% INDIRECTOS ((OFICINA"), 11);
  }

  // Financing: each month's balance is the last one plus what came in less
  // what went out; the total row re-adds the columns; the percentage is the
  // interest over the cost.
  {
    const LaidOut sheet = layOut(BuildUpSheet::kFinancing, buildUp, result, direct);
    std::vector<int64_t> sums(8, 0);
    int64_t balance = 0;
    size_t months = 0;
    for (const std::string& line : sheet.lines) {
      const std::vector<int64_t> f = figures(line);
      if (f.size() == 8) {
        ++months;
        balance += f[4] + f[5] - f[0];
        EXPECT_EQ(f[6], balance) << line;
        for (size_t c = 0; c < 8; ++c) sums[c] += f[c];
      } else if (f.size() == 7) {
        EXPECT_EQ(f, (std::vector<int64_t>{sums[0], sums[1], sums[2], sums[3], sums[4], sums[5], sums[7]}));
      }
    }
    EXPECT_EQ(months, result.financing.flow.periods.size());
    // The cost: 1,000,000.00 direct and 110,000.00 indirect.
    EXPECT_EQ(sums[0], 111'000'000);
    EXPECT_EQ(figures(lineWith(sheet.lines, "TOTAL DE INTERESES")), (std::vector<int64_t>{sums[7]}));
    EXPECT_NEAR(percentOn(sheet.lines, "% FINANCIAMIENTO"), static_cast<double>(sums[7]) * 100 / 111'000'000, 0.00005);
  }

  // Profit: 6 / (1 − (0.30 + 0.10)) = 10 %. Charges: 0.5 + 0.2 = 0.7 %.
  EXPECT_DOUBLE_EQ(percentOn(layOut(BuildUpSheet::kProfit, buildUp, result, direct).lines, "CARGO POR UTILIDAD"), 10);
  {
    const LaidOut sheet = layOut(BuildUpSheet::kCharges, buildUp, result, direct);
    EXPECT_DOUBLE_EQ(percentOn(sheet.lines, "INSPECCIÓN"), 0.5);
    EXPECT_DOUBLE_EQ(percentOn(sheet.lines, "SUMA DE CARGOS"), 0.7);
  }

  // The factor's summary: its lines over the work's direct cost add up to
  // the direct cost times the printed factor.
  {
    const LaidOut sheet = layOut(BuildUpSheet::kFactor, buildUp, result, direct);
    int64_t sum = 0, sale = 0;
    for (const std::string& line : sheet.lines) {
      const std::vector<int64_t> f = figures(line);
      if (f.size() != 1) continue;
      if (line.find("PRECIO DE VENTA") != std::string::npos) sale = f[0];
      else sum += f[0];
    }
    EXPECT_EQ(sum, sale);
    EXPECT_EQ(sale, tender::saleUnitPrice(direct, result.factor));
    const int64_t t = result.factor.tenThousandths;
    const std::string decimals = std::to_string(10'000 + t % 10'000).substr(1);
    EXPECT_NE(lineWith(sheet.lines, "FACTOR DE SOBRECOSTO").find(std::to_string(t / 10'000) + "." + decimals),
              std::string::npos);
  }

  // In mode "costo directo" only the factor's summary exists.
  tender::BuildUpResult directCost;
  ASSERT_TRUE(tender::computeBuildUp(tender::BuildUp{}, header(), direct, 3, &directCost));
  TenderReportContext context;
  Spool spool;
  const Status refused =
      layOutBuildUpSheet(BuildUpSheet::kIndirect, tender::BuildUp{}, directCost, direct, context, spool);
  EXPECT_EQ(refused.code(), Status::Code::kInvalid);
  EXPECT_NE(refused.text().find("costo directo"), std::string::npos) << refused.text();
}

}  // namespace
}  // namespace velmora::reports
