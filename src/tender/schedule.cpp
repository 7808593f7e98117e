#include "tender/schedule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>

#include "framework/dates.h"

namespace velmora::tender {

namespace {

// Percentages are typed with a few decimals; their sum may miss 100 by float noise only.
constexpr double kPercentTolerance = 1e-6;

std::string dayText(int32_t day) {
  dates::CivilDate d = dates::civilDate(day);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.day, d.month, d.year);
  return text;
}

Status invalid(std::string text) { return Status::error(Status::Code::kInvalid, std::move(text)); }

int32_t monthEnd(int32_t day) {
  dates::CivilDate d = dates::civilDate(day);
  int year = d.month == 12 ? d.year + 1 : d.year;
  int month = d.month == 12 ? 1 : d.month + 1;
  return dates::dayNumber(year, month, 1) - 1;
}

int32_t periodEnd(int32_t first, PeriodKind kind) {
  switch (kind) {
    case PeriodKind::kMonth: return monthEnd(first);
    case PeriodKind::kFortnight: {
      dates::CivilDate d = dates::civilDate(first);
      return d.day <= 15 ? dates::dayNumber(d.year, d.month, 15) : monthEnd(first);
    }
    case PeriodKind::kWeek: break;
  }
  return first + 6;
}

int overlapDays(int32_t first, int32_t last, const Period& period) {
  return std::max(0, std::min(last, period.last) - std::max(first, period.first) + 1);
}

std::vector<double> evenShares(int32_t start, int days, const std::vector<Period>& periods) {
  std::vector<double> shares(periods.size(), 0.0);
  for (size_t i = 0; i < periods.size(); ++i)
    shares[i] = static_cast<double>(overlapDays(start, start + days - 1, periods[i])) / days;
  return shares;
}

std::vector<double> ownShares(const RowDates& dates, const std::vector<Period>& periods) {
  if (dates.percents.empty()) return evenShares(dates.start, dates.days, periods);
  std::vector<double> shares(periods.size(), 0.0);
  for (size_t i = 0; i < periods.size() && i < dates.percents.size(); ++i) shares[i] = dates.percents[i] / 100.0;
  return shares;
}

Status checkRow(const Schedule& schedule, const RowDates& row, size_t periodCount) {
  const std::string name = "renglón " + std::to_string(row.account);
  if (row.start == 0 && row.days == 0 && row.percents.empty())
    return invalid(name + ": no tiene fecha de inicio, duración ni porcentajes");
  if (row.start != 0 || row.days != 0) {
    if (row.start == 0) return invalid(name + ": tiene duración pero no fecha de inicio");
    if (row.days < 1) return invalid(name + ": la duración debe ser de al menos un día");
    if (row.start < schedule.start)
      return invalid(name + ": empieza el " + dayText(row.start) + ", antes del inicio de la obra (" +
                     dayText(schedule.start) + ")");
    int32_t rowEnd = row.start + row.days - 1;
    if (rowEnd > schedule.end())
      return invalid(name + ": termina el " + dayText(rowEnd) + ", después del fin de la obra (" +
                     dayText(schedule.end()) + ")");
  }
  if (row.percents.empty()) return Status::ok();
  if (row.percents.size() != periodCount)
    return invalid(name + ": tiene " + std::to_string(row.percents.size()) + " porcentajes y la obra tiene " +
                   std::to_string(periodCount) + " periodos");
  double sum = 0;
  std::vector<Period> periods = workPeriods(schedule.start, schedule.days, schedule.period);
  for (size_t i = 0; i < row.percents.size(); ++i) {
    double percent = row.percents[i];
    if (!std::isfinite(percent) || percent < 0)
      return invalid(name + ": el porcentaje del periodo " + std::to_string(i + 1) + " no es válido");
    if (percent > 0 && row.start != 0 && overlapDays(row.start, row.start + row.days - 1, periods[i]) == 0)
      return invalid(name + ": tiene porcentaje en el periodo " + std::to_string(i + 1) + ", fuera de sus fechas");
    sum += percent;
  }
  if (std::fabs(sum - 100.0) > kPercentTolerance) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", sum);
    return invalid(name + ": sus porcentajes suman " + text + " y deben sumar 100");
  }
  return Status::ok();
}

}  // namespace

const char* periodKindName(PeriodKind kind) {
  switch (kind) {
    case PeriodKind::kMonth: return "mes";
    case PeriodKind::kFortnight: return "quincena";
    case PeriodKind::kWeek: break;
  }
  return "semana";
}

std::optional<PeriodKind> periodKindFromName(std::string_view name) {
  for (PeriodKind kind : {PeriodKind::kMonth, PeriodKind::kFortnight, PeriodKind::kWeek})
    if (name == periodKindName(kind)) return kind;
  return std::nullopt;
}

std::vector<Period> workPeriods(int32_t start, int days, PeriodKind kind) {
  std::vector<Period> periods;
  if (start <= 0 || days < 1) return periods;
  const int32_t end = start + days - 1;
  for (int32_t first = start; first <= end;) {
    Period period{first, std::min(end, periodEnd(first, kind))};
    periods.push_back(period);
    first = period.last + 1;
  }
  return periods;
}

Status validateSchedule(const Schedule& schedule, const std::vector<works::BudgetRow>& rows) {
  if (schedule.start <= 0) return invalid("inicio: falta la fecha de inicio de la obra");
  if (schedule.days < 1) return invalid("dias: la duración de la obra debe ser de al menos un día");
  std::map<int32_t, char> kinds;
  for (const works::BudgetRow& row : rows) kinds[row.account] = row.kind;
  const size_t periodCount = workPeriods(schedule.start, schedule.days, schedule.period).size();
  std::map<int32_t, bool> seen;
  for (const RowDates& dates : schedule.rows) {
    auto kind = kinds.find(dates.account);
    if (kind == kinds.end())
      return invalid("renglón " + std::to_string(dates.account) + ": no está en el presupuesto de la obra");
    if (kind->second == works::row_kind::kSubtotal)
      return invalid("renglón " + std::to_string(dates.account) + ": un subtotal no lleva fechas");
    if (seen[dates.account]) return invalid("renglón " + std::to_string(dates.account) + ": aparece dos veces");
    seen[dates.account] = true;
    if (Status status = checkRow(schedule, dates, periodCount); !status) return status;
  }
  return Status::ok();
}

std::vector<std::vector<double>> scheduleShares(const Schedule& schedule, const std::vector<works::BudgetRow>& rows,
                                                const std::vector<Period>& periods) {
  std::map<int32_t, const RowDates*> dated;
  for (const RowDates& dates : schedule.rows) dated[dates.account] = &dates;
  const std::vector<double> wholeWork = evenShares(schedule.start, schedule.days, periods);
  std::vector<std::vector<double>> shares;
  shares.reserve(rows.size());
  std::vector<double> section = wholeWork;
  for (const works::BudgetRow& row : rows) {
    auto own = dated.find(row.account);
    if (row.kind == works::row_kind::kTitle)
      section = own == dated.end() ? wholeWork : ownShares(*own->second, periods);
    if (row.kind == works::row_kind::kConcept && own != dated.end()) shares.push_back(ownShares(*own->second, periods));
    else shares.push_back(section);
  }
  return shares;
}

std::vector<int64_t> spreadUnits(int64_t total, const std::vector<double>& shares) {
  std::vector<int64_t> units(shares.size(), 0);
  if (shares.empty()) return units;
  const int64_t magnitude = total < 0 ? -total : total;
  std::vector<double> remainders(shares.size());
  int64_t given = 0;
  for (size_t i = 0; i < shares.size(); ++i) {
    double exact = static_cast<double>(magnitude) * shares[i];
    units[i] = static_cast<int64_t>(std::floor(exact + 1e-9));
    remainders[i] = exact - static_cast<double>(units[i]);
    given += units[i];
  }
  std::vector<size_t> order(shares.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return remainders[a] > remainders[b]; });
  // Float noise may leave the floors a unit over or under: take it from, or
  // give it to, the periods in order of their remainders.
  for (size_t k = 0; given < magnitude; k = (k + 1) % order.size(), ++given) ++units[order[k]];
  for (size_t k = order.size(); given > magnitude; --given) {
    k = k == 0 ? order.size() - 1 : k - 1;
    while (units[order[k]] == 0) k = k == 0 ? order.size() - 1 : k - 1;
    --units[order[k]];
  }
  if (total < 0)
    for (int64_t& unit : units) unit = -unit;
  return units;
}

}  // namespace velmora::tender
