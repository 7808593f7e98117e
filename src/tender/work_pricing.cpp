#include "tender/work_pricing.h"

namespace velmora::tender {

Status priceWork(const works::OpenWork& work, ErrorReporter& errors, WorkPricing* pricing) {
  WorkPricing p;
  auto cobr = work.inst.table("COBR", errors);
  if (Status s = cobr->open(); !s) return s;
  if (Status s = works::readBudget(*cobr, &p.rows); !s) return s;
  if (Status s = works::checkFiniteFigures(p.rows); !s) return s;
  for (const works::BudgetRow& row : p.rows)
    if (row.kind == works::row_kind::kConcept) p.directCost += works::rowMoney(row.perUnit, row.quantity).amount;
  // Until the work's months are known, a public-works build-up spreads its
  // amounts over a single month.
  if (Status s = computeBuildUp(p.buildUp, work.header, p.directCost, 1, &p.result); !s) return s;
  *pricing = std::move(p);
  return Status::ok();
}

}  // namespace velmora::tender
