// The work programme's calendar: the periods of a work, the dates of its
// budget rows, and the share of each row's quantity that falls in each
// period. Plain values, no storage.
//
// Dates are day numbers (framework/dates.h). A span of `days` calendar days
// from `start` covers start .. start + days - 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "framework/status.h"
#include "works/budget.h"

namespace velmora::tender {

// The period programmes are drawn in. A month is a calendar month and a
// fortnight the 1st to the 15th or the 16th to the month's end, the first
// and last cut at the work's ends; a week is seven days from the work's start.
enum class PeriodKind { kMonth, kFortnight, kWeek };
const char* periodKindName(PeriodKind kind);  // "mes" | "quincena" | "semana"
std::optional<PeriodKind> periodKindFromName(std::string_view name);

struct Period {
  int32_t first = 0;  // day numbers, both inclusive
  int32_t last = 0;
  int days() const { return last - first + 1; }
};
// The periods of a work starting on `start` and lasting `days` days (at least
// one); none when either is missing.
std::vector<Period> workPeriods(int32_t start, int days, PeriodKind kind);

// The dates of one budget row. A row without dates (start 0) takes its
// section's; explicit percentages, one per period of the work, replace the
// even spread.
struct RowDates {
  int32_t account = 0;
  int32_t start = 0;
  int days = 0;
  std::vector<double> percents;
  bool operator==(const RowDates&) const = default;
};

struct Schedule {
  int32_t start = 0;
  int days = 0;
  PeriodKind period = PeriodKind::kMonth;
  std::vector<RowDates> rows;
  int32_t end() const { return start + days - 1; }
};

// Refuses a schedule that cannot be drawn, naming what is wrong: a work
// without start or duration, a row that is not in the budget or is a
// subtotal, a row listed twice, a row starting before the work or ending
// after it, percentages not one per period, negative or not adding up to 100,
// or set in a period outside the row's own dates.
Status validateSchedule(const Schedule& schedule, const std::vector<works::BudgetRow>& rows);

// For each of `rows` (in account order), the fraction of its quantity done in
// each of `periods`: from its own dates or percentages, else its title's,
// else the whole work's, spread evenly over the calendar days. Titles and
// subtotals get their own section's shares too; fractions of a row add up
// to 1. The schedule must be valid.
std::vector<std::vector<double>> scheduleShares(const Schedule& schedule, const std::vector<works::BudgetRow>& rows,
                                                const std::vector<Period>& periods);

// `total` whole units (cents, thousandths) split by `shares` (adding to 1)
// into whole units that add up to `total` exactly: each period gets its
// share rounded down and the units left go to the largest remainders, the
// earlier period first on a tie.
std::vector<int64_t> spreadUnits(int64_t total, const std::vector<double>& shares);

}  // namespace velmora::tender
