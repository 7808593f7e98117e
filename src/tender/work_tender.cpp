#include "tender/work_tender.h"

#include <utility>

#include "tender/financing.h"

namespace velmora::tender {

namespace {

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

// Prices `t.rows` with `t.buildUp` over `t.term`.
Status price(const works::OpenWork& work, WorkTender& t) {
  if (Status s = works::checkFiniteFigures(t.rows); !s) return s;
  t.months = termMonths(t.term.days);
  if (Status s = computeBuildUp(t.buildUp, work.header, printedDirectCost(t.rows), t.months, &t.result); !s) return s;
  t.proposal = proposal(t.rows, t.result.factor, work.header.vat.percent);
  return Status::ok();
}

}  // namespace

int termMonths(int days) { return days <= 0 ? 1 : (days + kPeriodDays - 1) / kPeriodDays; }

Status loadWorkTender(const works::OpenWork& work, ErrorReporter& errors, WorkTender* tender) {
  WorkTender t;
  const Status read = tables::readConsistently(work.inst, [&]() -> Status {
    if (Status s = readBudgetRows(work, errors, &t.rows); !s) return s;
    return readBuildUp(work.inst, errors, &t.buildUp, &t.term, &t.stored);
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
  const Status read = tables::readConsistently(work.inst, [&] { return readBudgetRows(work, errors, &t.rows); });
  if (!read) return read;
  if (Status s = price(work, t); !s) return s;
  *tender = std::move(t);
  return Status::ok();
}

}  // namespace velmora::tender
