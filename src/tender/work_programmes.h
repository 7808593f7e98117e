// A work's programmes as every output shows them: its bid (work_tender.h),
// its schedule checked against the budget, and the programmes spread over
// the schedule's periods from the explosion of its rows.
//
// Thread rules: plain functions over the work's tables, one thread.
#pragma once

#include <cstddef>
#include <functional>

#include "framework/error_reporter.h"
#include "framework/status.h"
#include "tender/programmes.h"
#include "tender/work_tender.h"
#include "works/work.h"

namespace velmora::tender {

struct WorkPlan {
  WorkTender tender;  // tender.schedule is the work's schedule
  WorkProgrammes programmes;
};

// Reads the work's bid and schedule and computes its programmes. A work
// without a start date and a duration has no programme, and the error says
// how to give them. `progress(done, total)` follows the explosion; false
// cancels. Nothing is written.
Status loadWorkPlan(const works::OpenWork& work, ErrorReporter& errors, WorkPlan* plan,
                    const std::function<bool(size_t, size_t)>& progress = {});

}  // namespace velmora::tender
