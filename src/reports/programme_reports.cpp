#include "reports/programme_reports.h"

#include <algorithm>
#include <vector>

#include "framework/picture.h"
#include "reports/page_writer.h"
#include "reports/report_header.h"
#include "reports/sheet.h"

namespace velmora::reports {

namespace {

// Letter, landscape: the row's own columns on the left, then the periods.
constexpr double kWidth = 792, kHeight = 612, kLeft = 30, kRight = 762;
constexpr double kPeriodsLeft = 358, kPeriodWidth = 67;
constexpr size_t kPeriodsPerPage = 6;
constexpr double kLine = 10;
constexpr double kCurveHeight = 120;
constexpr uint32_t kBarFill = 0x4F81BD;

struct ReportKind {
  ProgrammeReport report;
  const char* name;
  const char* title;
  bool bars;  // a Gantt bar per row and amounts only
  const char* sheet;
};

constexpr ReportKind kKinds[] = {
    {ProgrammeReport::kExecution, "programa-ejecucion", "PROGRAMA DE EJECUCION DE LOS TRABAJOS", true, "Ejecucion"},
    {ProgrammeReport::kExpenditure, "programa-erogaciones", "PROGRAMA DE EROGACIONES A COSTO DIRECTO", true,
     "Erogaciones"},
    {ProgrammeReport::kLabour, "programa-mano-obra", "PROGRAMA DE UTILIZACION DE MANO DE OBRA", false, "Mano de obra"},
    {ProgrammeReport::kMachinery, "programa-maquinaria", "PROGRAMA DE UTILIZACION DE MAQUINARIA Y EQUIPO", false,
     "Maquinaria"},
    {ProgrammeReport::kMaterials, "programa-materiales", "PROGRAMA DE ADQUISICION DE MATERIALES", false, "Materiales"},
    {ProgrammeReport::kStaff, "programa-personal", "PROGRAMA DE PERSONAL PROFESIONAL, TECNICO Y ADMINISTRATIVO", false,
     "Personal"},
};

const ReportKind& kindOf(ProgrammeReport report) {
  return *std::find_if(std::begin(kKinds), std::end(kKinds),
                       [report](const ReportKind& k) { return k.report == report; });
}

const tender::Programme& programmeOf(ProgrammeReport report, const tender::WorkProgrammes& p) {
  switch (report) {
    case ProgrammeReport::kExecution: return p.execution;
    case ProgrammeReport::kExpenditure: return p.expenditure;
    case ProgrammeReport::kLabour: return p.labour;
    case ProgrammeReport::kMachinery: return p.machinery;
    case ProgrammeReport::kMaterials: return p.materials;
    case ProgrammeReport::kStaff: break;
  }
  return p.staff;
}

std::string periodCaption(tender::PeriodKind kind, size_t index) {
  const char* word = kind == tender::PeriodKind::kMonth       ? "MES "
                     : kind == tender::PeriodKind::kFortnight ? "QUINCENA "
                                                              : "SEMANA ";
  return word + std::to_string(index + 1);
}

double pesos(int64_t cents) { return static_cast<double>(cents) / 100; }
std::string money(int64_t cents) { return picture::formatNumber(pesos(cents), "n14.2"); }
std::string moneyOrBlank(int64_t cents) { return cents == 0 ? std::string() : money(cents); }
std::string percent(double value) { return picture::formatNumber(value, "n6.2"); }
double periodX(size_t column) { return kPeriodsLeft + static_cast<double>(column) * kPeriodWidth; }

// Each period's amount, its share of the whole, and both cumulated.
struct PeriodFigures {
  std::vector<int64_t> cumulative;
  std::vector<double> share, cumulativeShare;
};

PeriodFigures periodFigures(const tender::Programme& programme) {
  PeriodFigures f;
  int64_t sum = 0;
  for (int64_t amount : programme.periodAmounts) {
    sum += amount;
    f.cumulative.push_back(sum);
    const double whole = static_cast<double>(programme.amount);
    f.share.push_back(whole != 0 ? static_cast<double>(amount) * 100 / whole : 0.0);
    f.cumulativeShare.push_back(whole != 0 ? static_cast<double>(sum) * 100 / whole : 0.0);
  }
  return f;
}

// A line's Gantt bar across the periods first..end: one box per run of
// periods where the row has work.
void drawBar(PageWriter& out, const tender::ProgrammeLine& line, size_t first, size_t end, double dy) {
  for (size_t p = first; p < end;) {
    const auto busy = [&line](size_t q) { return line.amounts[q] != 0 || line.quantities[q] != 0; };
    if (!busy(p)) {
      ++p;
      continue;
    }
    size_t last = p;
    while (last + 1 < end && busy(last + 1)) ++last;
    out.box(periodX(p - first) + 2, dy, static_cast<double>(last - p + 1) * kPeriodWidth - 4, 5, kBarFill);
    p = last + 1;
  }
}

// The cumulative S-curve over the periods first..end, in a frame as wide as
// their columns, from where the earlier periods left it.
void drawCurve(PageWriter& out, const PeriodFigures& f, size_t first, size_t end) {
  out.band(kCurveHeight + 16);
  const double top = 8, bottom = top + kCurveHeight;
  const double right = periodX(end - first);
  out.text(kLeft, 160, "CURVA DE AVANCE ACUMULADO (%)", Align::kLeft, 7, true);
  for (int grid = 0; grid <= 100; grid += 25) {
    const double y = bottom - kCurveHeight * grid / 100;
    out.line(kPeriodsLeft, y, right, y, grid == 0 || grid == 100 ? 0.5 : 0.2);
    out.text(kPeriodsLeft - 40, 36, std::to_string(grid) + " %", Align::kRight, 6, false, y - 4);
  }
  for (size_t p = first; p <= end; ++p) out.line(periodX(p - first), top, periodX(p - first), bottom, 0.2);
  double x = kPeriodsLeft;
  double y = bottom - kCurveHeight * (first == 0 ? 0.0 : f.cumulativeShare[first - 1]) / 100;
  for (size_t p = first; p < end; ++p) {
    const double nx = periodX(p - first + 1);
    const double ny = bottom - kCurveHeight * std::clamp(f.cumulativeShare[p], 0.0, 100.0) / 100;
    out.line(x, y, nx, ny, 1.2);
    out.box(nx - 1.5, ny - 1.5, 3, 3, 0xC00000);
    x = nx;
    y = ny;
  }
}

class ProgrammeLayout {
 public:
  ProgrammeLayout(const ReportKind& kind, const tender::WorkProgrammes& programmes, const ProgrammeReportScope& scope,
                  Spool& spool)
      : kind_(kind),
        programmes_(programmes),
        programme_(programmeOf(kind.report, programmes)),
        scope_(scope),
        figures_(periodFigures(programme_)),
        out_(
            spool, [this](Page& page) { return header(page); }, 30, kHeight - 30, kWidth, kHeight),
        sheet_(spool.sheet()) {}

  Status run() {
    const size_t periods = programmes_.periods.size();
    for (first_ = 0; first_ < std::max<size_t>(periods, 1); first_ += kPeriodsPerPage) {
      end_ = std::min(periods, first_ + kPeriodsPerPage);
      if (first_ > 0) out_.breakPage();
      for (const tender::ProgrammeLine& line : programme_.lines) printLine(line);
      printTotals();
      if (end_ > first_) drawCurve(out_, figures_, first_, end_);
    }
    fillSheet();
    return out_.finish();
  }

 private:
  double header(Page& page) {
    Heading heading;
    heading.company = scope_.company;
    heading.lines = {std::string(kind_.title) + ": " + scope_.workName, scope_.workAddress, span()};
    heading.today = scope_.today;
    heading.left = kLeft;
    heading.right = kRight;
    const double used = drawHeading(page, heading);
    double y = 30 + used;
    putText(page, kLeft, y, 30, "CTA", Align::kRight, 7, true);
    putText(page, 64, y, 142, "D E S C R I P C I O N", Align::kLeft, 7, true);
    putText(page, 208, y, 32, "UNIDAD", Align::kLeft, 7, true);
    putText(page, 242, y, 50, "CANTIDAD", Align::kRight, 7, true);
    putText(page, 294, y, 60, "IMPORTE", Align::kRight, 7, true);
    for (size_t p = first_; p < end_; ++p) {
      const tender::Period& period = programmes_.periods[p];
      const double x = periodX(p - first_);
      putText(page, x, y, kPeriodWidth - 2, periodCaption(scope_.period, p), Align::kRight, 7, true);
      // "01/03-31/03": the period's first and last days; the heading gives the years.
      putText(page, x, y + 10, kPeriodWidth - 2,
              picture::formatDate(period.first).substr(0, 5) + "-" + picture::formatDate(period.last).substr(0, 5),
              Align::kRight, 6);
    }
    page.lines.push_back({kLeft, y + 21, kRight, y + 21, 0.5});
    return used + 24;
  }

  // "DEL 01/03/2027 AL 31/07/2027, 5 PERIODOS": the work's calendar.
  std::string span() const {
    const std::vector<tender::Period>& periods = programmes_.periods;
    if (periods.empty()) return {};
    return "DEL " + picture::formatDate(periods.front().first) + " AL " + picture::formatDate(periods.back().last) +
           ", " + std::to_string(periods.size()) + (periods.size() == 1 ? " PERIODO" : " PERIODOS");
  }

  void printLine(const tender::ProgrammeLine& line) {
    out_.band(kind_.bars ? kLine + 8 : 2 * kLine);
    out_.text(kLeft, 30, line.account != 0 ? std::to_string(line.account) : std::string(), Align::kRight);
    out_.text(64, 142, line.description);
    out_.text(208, 32, line.unit);
    out_.text(242, 50, picture::formatNumber(pesos(line.quantity), "n12.2"), Align::kRight);
    out_.text(294, 60, money(line.amount), Align::kRight);
    if (kind_.bars) {
      for (size_t p = first_; p < end_; ++p)
        out_.text(periodX(p - first_), kPeriodWidth - 2, moneyOrBlank(line.amounts[p]), Align::kRight, 6.5);
      drawBar(out_, line, first_, end_, kLine);
      return;
    }
    // The quantity of each period over its amount.
    for (size_t p = first_; p < end_; ++p) {
      const std::string quantity =
          line.quantities[p] == 0 ? std::string() : picture::formatNumber(pesos(line.quantities[p]), "n12.2");
      out_.text(periodX(p - first_), kPeriodWidth - 2, quantity, Align::kRight, 6.5);
    }
    for (size_t p = first_; p < end_; ++p)
      out_.text(periodX(p - first_), kPeriodWidth - 2, moneyOrBlank(line.amounts[p]), Align::kRight, 6.5, false, kLine);
  }

  void printTotals() {
    out_.band(4);
    out_.rule(kLeft, kRight);
    const auto row = [this](const char* caption, const std::string& whole, const auto& cell) {
      out_.band(kLine);
      out_.text(64, 180, caption, Align::kLeft, 7, true);
      out_.text(294, 60, whole, Align::kRight, 7, true);
      for (size_t p = first_; p < end_; ++p)
        out_.text(periodX(p - first_), kPeriodWidth - 2, cell(p), Align::kRight, 6.5, true);
    };
    row("IMPORTE DEL PERIODO", money(programme_.amount),
        [this](size_t p) { return money(programme_.periodAmounts[p]); });
    row("% DEL PERIODO", percent(programme_.amount != 0 ? 100.0 : 0.0),
        [this](size_t p) { return percent(figures_.share[p]); });
    row("IMPORTE ACUMULADO", std::string(), [this](size_t p) { return money(figures_.cumulative[p]); });
    row("% ACUMULADO", std::string(), [this](size_t p) { return percent(figures_.cumulativeShare[p]); });
  }

  // One row per line: its totals as sums of its periods, the amounts of the
  // periods (the Gantt's columns) and then their quantities.
  void fillSheet() {
    if (sheet_ == nullptr) return;
    const int periods = static_cast<int>(programmes_.periods.size());
    const int amounts = 5, quantities = 5 + periods;
    sheet_->name = kind_.sheet;
    sheet_->heading = {scope_.company, std::string(kind_.title) + ": " + scope_.workName, scope_.workAddress};
    sheet_->columns = {{"CTA", 8, 0}, {"DESCRIPCION", 40}, {"UNIDAD", 8}, {"CANTIDAD", 14, 2}, {"IMPORTE", 16, 2}};
    sheet_->columns[3].sumFrom = quantities;
    sheet_->columns[3].sumTo = quantities + periods - 1;
    sheet_->columns[4].sumFrom = amounts;
    sheet_->columns[4].sumTo = amounts + periods - 1;
    for (int p = 0; p < periods; ++p) {
      SheetColumn column{"IMPORTE " + periodCaption(scope_.period, static_cast<size_t>(p)), 14, 2};
      column.bars = true;
      sheet_->columns.push_back(column);
    }
    for (int p = 0; p < periods; ++p)
      sheet_->columns.push_back({"CANTIDAD " + periodCaption(scope_.period, static_cast<size_t>(p)), 12, 2});
    if (periods == 0) sheet_->columns[3].sumFrom = sheet_->columns[4].sumFrom = -1;
    for (const tender::ProgrammeLine& line : programme_.lines) {
      std::vector<SheetCell> cells = {static_cast<double>(line.account), line.description, line.unit,
                                      pesos(line.quantity), pesos(line.amount)};
      for (int64_t a : line.amounts) cells.emplace_back(pesos(a));
      for (int64_t q : line.quantities) cells.emplace_back(pesos(q));
      sheet_->add(std::move(cells));
      sheet_->rows.back().bar = true;
    }
    std::vector<SheetCell> total = {{}, std::string("IMPORTE DEL PERIODO"), {}, {}, pesos(programme_.amount)};
    std::vector<int> sums = {4};
    for (int p = 0; p < periods; ++p) {
      total.emplace_back(pesos(programme_.periodAmounts[static_cast<size_t>(p)]));
      sums.push_back(amounts + p);
    }
    sheet_->addTotal(std::move(total), std::move(sums), true);
    const auto figureRow = [this](const char* caption, const auto& value) {
      std::vector<SheetCell> cells = {{}, std::string(caption), {}, {}, {}};
      for (size_t p = 0; p < programmes_.periods.size(); ++p) cells.emplace_back(value(p));
      sheet_->add(std::move(cells));
    };
    figureRow("% DEL PERIODO", [this](size_t p) { return figures_.share[p]; });
    figureRow("IMPORTE ACUMULADO", [this](size_t p) { return pesos(figures_.cumulative[p]); });
    figureRow("% ACUMULADO", [this](size_t p) { return figures_.cumulativeShare[p]; });
  }

  const ReportKind& kind_;
  const tender::WorkProgrammes& programmes_;
  const tender::Programme& programme_;
  const ProgrammeReportScope& scope_;
  PeriodFigures figures_;
  PageWriter out_;
  Sheet* sheet_;
  size_t first_ = 0, end_ = 0;
};

}  // namespace

std::optional<ProgrammeReport> programmeReportNamed(std::string_view name) {
  for (const ReportKind& kind : kKinds)
    if (name == kind.name) return kind.report;
  return std::nullopt;
}

Status layOutProgramme(ProgrammeReport report, const tender::WorkProgrammes& programmes,
                       const ProgrammeReportScope& scope, Spool& spool) {
  return ProgrammeLayout(kindOf(report), programmes, scope, spool).run();
}

}  // namespace velmora::reports
