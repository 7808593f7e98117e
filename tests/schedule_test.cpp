// The work programme's calendar, worked by hand: periods, a row across a
// month boundary, a section's dates taken by its concepts, explicit
// percentages, the refusals, and whole units that add up.
#include "tender/schedule.h"

#include <gtest/gtest.h>

#include <numeric>

#include "framework/dates.h"

namespace velmora::tender {
namespace {

int32_t day(int d, int m, int y) { return dates::dayNumber(y, m, d); }

works::BudgetRow row(int32_t account, char kind) {
  works::BudgetRow r;
  r.account = account;
  r.kind = kind;
  return r;
}

// 15/01/2027 for 60 days: to 15/03/2027.
Schedule sixtyDays() {
  Schedule schedule;
  schedule.start = day(15, 1, 2027);
  schedule.days = 60;
  return schedule;
}

const std::vector<works::BudgetRow> kBudget = {
    row(10, works::row_kind::kTitle),    row(20, works::row_kind::kConcept), row(30, works::row_kind::kConcept),
    row(40, works::row_kind::kSubtotal), row(50, works::row_kind::kTitle),   row(60, works::row_kind::kConcept),
};

TEST(ScheduleTest, PeriodsAreCalendarMonthsFortnightsOrWeeksCutAtTheWorksEnds) {
  struct Case {
    PeriodKind kind;
    std::vector<int> days;
  };
  for (const Case& c : {Case{PeriodKind::kMonth, {17, 28, 15}}, Case{PeriodKind::kFortnight, {1, 16, 15, 13, 15}},
                        Case{PeriodKind::kWeek, {7, 7, 7, 7, 7, 7, 7, 7, 4}}}) {
    std::vector<Period> periods = workPeriods(day(15, 1, 2027), 60, c.kind);
    std::vector<int> days;
    for (const Period& p : periods) days.push_back(p.days());
    EXPECT_EQ(days, c.days) << periodKindName(c.kind);
    EXPECT_EQ(periods.front().first, day(15, 1, 2027));
    EXPECT_EQ(periods.back().last, day(15, 3, 2027));
  }
  EXPECT_TRUE(workPeriods(0, 60, PeriodKind::kMonth).empty());
  EXPECT_EQ(periodKindFromName("quincena"), PeriodKind::kFortnight);
  EXPECT_FALSE(periodKindFromName("año").has_value());
}

TEST(ScheduleTest, ARowAcrossAMonthBoundaryIsSpreadByItsCalendarDays) {
  Schedule schedule = sixtyDays();
  // 20/01 to 08/02: 12 days in January, 8 in February.
  schedule.rows = {{20, day(20, 1, 2027), 20, {}}};
  ASSERT_TRUE(validateSchedule(schedule, kBudget));
  auto periods = workPeriods(schedule.start, schedule.days, schedule.period);
  auto shares = scheduleShares(schedule, kBudget, periods);
  EXPECT_DOUBLE_EQ(shares[1][0], 0.6);
  EXPECT_DOUBLE_EQ(shares[1][1], 0.4);
  EXPECT_DOUBLE_EQ(shares[1][2], 0.0);
}

TEST(ScheduleTest, ConceptsTakeTheirTitlesDatesAndTitlesWithoutDatesTheWholeWork) {
  Schedule schedule = sixtyDays();
  // The first section is all of February; row 30 has dates of its own, and
  // the second section has none.
  schedule.rows = {{10, day(1, 2, 2027), 28, {}}, {30, day(1, 3, 2027), 15, {}}};
  ASSERT_TRUE(validateSchedule(schedule, kBudget));
  auto periods = workPeriods(schedule.start, schedule.days, schedule.period);
  auto shares = scheduleShares(schedule, kBudget, periods);
  EXPECT_EQ(shares[1], (std::vector<double>{0, 1, 0}));  // 20 from its title
  EXPECT_EQ(shares[2], (std::vector<double>{0, 0, 1}));  // 30 its own
  EXPECT_DOUBLE_EQ(shares[5][0], 17.0 / 60);             // 60 from the whole work
  EXPECT_DOUBLE_EQ(shares[5][1], 28.0 / 60);
  EXPECT_DOUBLE_EQ(shares[5][2], 15.0 / 60);
}

TEST(ScheduleTest, ExplicitPercentagesReplaceTheEvenSpread) {
  Schedule schedule = sixtyDays();
  schedule.rows = {{50, 0, 0, {25, 75, 0}}};
  ASSERT_TRUE(validateSchedule(schedule, kBudget));
  auto periods = workPeriods(schedule.start, schedule.days, schedule.period);
  auto shares = scheduleShares(schedule, kBudget, periods);
  EXPECT_EQ(shares[5], (std::vector<double>{0.25, 0.75, 0}));
}

TEST(ScheduleTest, ABadScheduleIsRefusedNamingTheRow) {
  struct Case {
    const char* what;
    Schedule schedule;
    const char* text;
  };
  Schedule noStart = sixtyDays();
  noStart.start = 0;
  auto with = [](RowDates dates) {
    Schedule schedule = sixtyDays();
    schedule.rows = {dates};
    return schedule;
  };
  Schedule twice = with({20, day(1, 2, 2027), 5, {}});
  twice.rows.push_back(twice.rows.front());
  const Case cases[] = {
      {"no start", noStart, "inicio: falta la fecha de inicio de la obra"},
      {"before the work", with({20, day(14, 1, 2027), 5, {}}),
       "renglón 20: empieza el 14/01/2027, antes del inicio de la obra (15/01/2027)"},
      {"after the work", with({20, day(10, 3, 2027), 7, {}}),
       "renglón 20: termina el 16/03/2027, después del fin de la obra (15/03/2027)"},
      {"not in the budget", with({25, day(1, 2, 2027), 5, {}}), "renglón 25: no está en el presupuesto de la obra"},
      {"a subtotal", with({40, day(1, 2, 2027), 5, {}}), "renglón 40: un subtotal no lleva fechas"},
      {"twice", twice, "renglón 20: aparece dos veces"},
      {"percentages short of 100", with({20, 0, 0, {25, 70, 0}}),
       "renglón 20: sus porcentajes suman 95 y deben sumar 100"},
      {"a percentage per period", with({20, 0, 0, {50, 50}}),
       "renglón 20: tiene 2 porcentajes y la obra tiene 3 periodos"},
      {"a negative percentage", with({20, 0, 0, {120, -20, 0}}),
       "renglón 20: el porcentaje del periodo 2 no es válido"},
      {"a percentage outside its dates", with({20, day(1, 2, 2027), 28, {50, 50, 0}}),
       "renglón 20: tiene porcentaje en el periodo 1, fuera de sus fechas"},
      {"no duration", with({20, day(1, 2, 2027), 0, {}}), "renglón 20: la duración debe ser de al menos un día"},
  };
  for (const Case& c : cases) {
    Status status = validateSchedule(c.schedule, kBudget);
    EXPECT_FALSE(status) << c.what;
    EXPECT_EQ(status.text(), c.text) << c.what;
  }
}

TEST(ScheduleTest, WholeUnitsSpreadAddUpToTheTotal) {
  EXPECT_EQ(spreadUnits(1000, {1.0 / 3, 1.0 / 3, 1.0 / 3}), (std::vector<int64_t>{334, 333, 333}));
  EXPECT_EQ(spreadUnits(-1000, {1.0 / 3, 1.0 / 3, 1.0 / 3}), (std::vector<int64_t>{-334, -333, -333}));
  EXPECT_EQ(spreadUnits(7, {0.6, 0.4, 0}), (std::vector<int64_t>{4, 3, 0}));
  std::vector<double> shares(31, 1.0 / 31);
  for (int64_t total : {int64_t{1}, int64_t{99}, int64_t{123457}, int64_t{9'999'999'999}}) {
    std::vector<int64_t> units = spreadUnits(total, shares);
    EXPECT_EQ(std::accumulate(units.begin(), units.end(), int64_t{0}), total);
  }
}

}  // namespace
}  // namespace velmora::tender
