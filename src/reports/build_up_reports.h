// The sheets of a work's build-up as reports: the indirect-cost analysis,
// the financing (its monthly cash flow), the profit charge, the additional
// charges, and a one-page summary of the overhead factor. Each lays out the
// values tender/ computed, with a table a workbook takes.
#pragma once

#include <cstdint>

#include "framework/status.h"
#include "reports/page.h"
#include "reports/proposal_report.h"
#include "tender/build_up.h"
#include "tender/factor.h"

namespace velmora::reports {

enum class BuildUpSheet { kIndirect, kFinancing, kProfit, kCharges, kFactor };

// Sheet `kind` of the build-up `buildUp`, which `result` priced over the
// work's direct cost `directCost` (cents). Only the factor's summary exists
// in mode "costo directo"; the others are refused there, saying why.
Status layOutBuildUpSheet(BuildUpSheet kind, const tender::BuildUp& buildUp, const tender::BuildUpResult& result,
                          int64_t directCost, const TenderReportContext& context, Spool& spool);

}  // namespace velmora::reports
