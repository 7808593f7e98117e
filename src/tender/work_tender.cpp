#include "tender/work_tender.h"

#include <set>
#include <utility>

#include "framework/money.h"
#include "framework/picture.h"
#include "framework/text.h"

#include "tender/financing.h"

namespace velmora::tender {

namespace {

// The largest overhead factor a build-up may come to.
constexpr double kLargestFactor = 10;

// The budget's "COSTO DIRECTO:", in cents: the sum of its printed amounts.
int64_t printedDirectCost(const std::vector<works::BudgetRow>& rows) {
  works::RunningDisplay running;
  for (const works::BudgetRow& r : rows) running.next(r);
  return running.directCostCents();
}

Status readBudgetRows(const works::OpenWork& work, ErrorReporter& errors, std::vector<works::BudgetRow>* rows) {
  if (Status s = works::requireBudgetTables(work.inst); !s) return s;
  auto cobr = work.inst.table("COBR", errors);
  if (Status s = cobr->open(); !s) return s;
  return works::readBudget(*cobr, rows);
}

// The direct cost of each calendar month of the schedule, in cents: every
// row's printed amount spread over the months as its dates say.
std::vector<int64_t> monthlyDirectCosts(const Schedule& schedule, const std::vector<works::BudgetRow>& rows) {
  const std::vector<Period> months = workPeriods(schedule.start, schedule.days, PeriodKind::kMonth);
  const std::vector<std::vector<double>> shares = scheduleShares(schedule, rows, months);
  std::vector<int64_t> direct(months.size(), 0);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].kind != works::row_kind::kConcept) continue;
    const std::vector<int64_t> spread = spreadUnits(money::cents(rows[i].amount), shares[i]);
    for (size_t m = 0; m < months.size(); ++m) direct[m] += spread[m];
  }
  return direct;
}

// The schedule's dates checked against the budget, after leaving out the
// rows deleted since they were given dates.
Status fitSchedule(WorkTender& t) {
  t.schedule.start = t.term.start;
  t.schedule.days = t.term.days;
  std::set<int32_t> accounts;
  for (const works::BudgetRow& r : t.rows) accounts.insert(r.account);
  std::erase_if(t.schedule.rows, [&accounts](const RowDates& d) { return !accounts.count(d.account); });
  t.scheduled = !t.schedule.rows.empty();
  if (!t.scheduled) return Status::ok();
  if (Status s = validateSchedule(t.schedule, t.rows); !s)
    return Status::error(s.code(), "el programa de la obra no cabe en ella: " + s.text());
  return Status::ok();
}

// Prices `t.rows` with `t.buildUp` over `t.term`, and over the schedule's
// months when it has one.
Status price(const works::OpenWork& work, WorkTender& t) {
  if (Status s = works::checkFiniteFigures(t.rows); !s) return s;
  if (Status s = fitSchedule(t); !s) return s;
  t.months = termMonths(t.term.days);
  const int64_t direct = printedDirectCost(t.rows);
  const Status computed =
      t.scheduled ? computeBuildUp(t.buildUp, work.header, direct, monthlyDirectCosts(t.schedule, t.rows), &t.result)
                  : computeBuildUp(t.buildUp, work.header, direct, t.months, &t.result);
  if (!computed) return computed;
  // A factor this large is a typing mistake (an ISR and PTU near 100 %, an
  // indirect amount in the billions), and every price would be nonsense.
  if (t.result.factor.value() > kLargestFactor)
    return Status::error(Status::Code::kInvalid,
                         "el factor de sobrecosto resultante (" +
                             text::clip(picture::formatNumber(t.result.factor.value(), "n20.4")) + ") pasa de " +
                             std::to_string(static_cast<int>(kLargestFactor)) +
                             "; revise los porcentajes e importes de la integración");
  const int workMonths =
      t.scheduled ? static_cast<int>(workPeriods(t.term.start, t.term.days, PeriodKind::kMonth).size()) : t.months;
  for (size_t i = 0; i < t.buildUp.indirects.size(); ++i) {
    const IndirectItem& item = t.buildUp.indirects[i];
    if (item.monthlySalary > 0 && t.term.days > 0 && item.firstMonth > workMonths)
      return Status::error(Status::Code::kInvalid, "indirectos[" + std::to_string(i + 1) +
                                                       "].mes_inicio: la obra dura " + std::to_string(workMonths) +
                                                       (workMonths == 1 ? " mes" : " meses"));
  }
  t.proposal = proposal(t.rows, t.result.factor, work.header.vat.percent);
  return Status::ok();
}

}  // namespace

int termMonths(int days) { return days <= 0 ? 1 : (days + kPeriodDays - 1) / kPeriodDays; }

Status loadWorkTender(const works::OpenWork& work, ErrorReporter& errors, WorkTender* tender) {
  WorkTender t;
  const Status read = tables::readConsistently(work.inst, [&]() -> Status {
    if (Status s = readBudgetRows(work, errors, &t.rows); !s) return s;
    if (Status s = readBuildUp(work.inst, errors, &t.buildUp, &t.term, &t.stored); !s) return s;
    bool dated = false;
    return readSchedule(work.inst, errors, &t.schedule, &dated);
  });
  if (!read) return read;
  if (Status s = price(work, t); !s) return s;
  *tender = std::move(t);
  return Status::ok();
}

Status priceWorkTender(const works::OpenWork& work, ErrorReporter& errors, const BuildUp& buildUp, const WorkTerm& term,
                       WorkTender* tender) {
  WorkTender t;
  t.buildUp = buildUp;
  t.term = term;
  const Status read = tables::readConsistently(work.inst, [&]() -> Status {
    if (Status s = readBudgetRows(work, errors, &t.rows); !s) return s;
    bool dated = false;
    return readSchedule(work.inst, errors, &t.schedule, &dated);
  });
  if (!read) return read;
  if (Status s = price(work, t); !s) return s;
  *tender = std::move(t);
  return Status::ok();
}

}  // namespace velmora::tender
