// The demo's bid: the warehouse BODEGA02 priced as a public work, with an
// indirect-cost sheet under the eight headings, financing on a bank rate
// with a 30 % advance, a net profit of 10 % and two additional charges.
#pragma once

#include "framework/error_reporter.h"
#include "framework/status.h"
#include "tables/installation.h"

namespace velmora::app {

// The work whose build-up the demo stores.
inline constexpr const char* kDemoPublicWork = "BODEGA02";

// Stores the demo's build-up in the work `work` reaches, unless it has one
// already (an estimator's changes stay).
Status fillDemoBuildUp(const tables::Installation& work, ErrorReporter& errors);

// The work whose programme the demo stores: about five months from
// 01/03/2027, its sections in sequence and overlapping.
inline constexpr const char* kDemoScheduledWork = "CASA01";

// Stores the demo's schedule in the work `work` reaches, unless it has one
// already.
Status fillDemoSchedule(const tables::Installation& work, ErrorReporter& errors);

}  // namespace velmora::app
