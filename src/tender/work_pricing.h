// A work priced for its bid: its budget, its direct cost and its build-up
// priced over that cost, as the proposal's reports and the client's
// workbook take them.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/error_reporter.h"
#include "framework/status.h"
#include "tender/build_up.h"
#include "tender/factor.h"
#include "works/budget.h"
#include "works/work.h"

namespace velmora::tender {

struct WorkPricing {
  std::vector<works::BudgetRow> rows;  // every row, in account order
  int64_t directCost = 0;              // the sum of the printed direct amounts, cents
  BuildUp buildUp;
  BuildUpResult result;
};

// Reads `work`'s budget (refusing a figure that is not finite, naming its
// row) and prices it with the work's build-up. A work without a stored
// build-up is in mode "costo directo": the header's charges.
Status priceWork(const works::OpenWork& work, ErrorReporter& errors, WorkPricing* pricing);

}  // namespace velmora::tender
