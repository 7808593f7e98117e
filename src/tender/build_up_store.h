// The build-up of a work as stored with it, in its table INTE (on files in
// the work's folder, on a server in the work's schema), with the work's term.
//
// A work without the table, or with the table empty, has no build-up of its
// own: it is priced in mode "costo directo" from its header.
//
// Thread rules: plain functions over the work's tables, one thread.
#pragma once

#include <cstdint>

#include "framework/error_reporter.h"
#include "framework/status.h"
#include "tables/installation.h"
#include "tender/build_up.h"
#include "tender/schedule.h"

namespace velmora::tender {

// When the work starts and how long it lasts, in calendar days. The
// financing spreads the work over whole estimate periods.
struct WorkTerm {
  int32_t start = 0;  // a day number (dates.h); 0 when not given
  int days = 0;       // 0 when not given
};

// The limits of what is stored: beyond them a figure is a typing mistake
// that would overflow the sheets (amounts in cents, days of the cash flow).
inline constexpr double kLargestStoredAmount = 999'999'999'999.99;
inline constexpr double kLargestStoredPercent = 1000;
inline constexpr int kLongestTermDays = 3650;
inline constexpr int kLongestPaymentDays = 365;

// A build-up and term that can be stored: validateBuildUp's rules, and texts
// that fit their fields whole (never cut), amounts and percentages within
// the limits above, a term of 0 to kLongestTermDays days, which mode "obra
// pública" needs (its financing runs over the work's months). The text names
// the field as the JSON spells it.
Status validateStoredBuildUp(const BuildUp& buildUp, const WorkTerm& term);

// Reads the build-up of the work whose tables `work` reaches. `*stored` says
// whether it has one; when not, `buildUp` and `term` get the defaults. A
// record that is not one of ours, or values that could not have been
// written, are refused naming the record.
Status readBuildUp(const tables::Installation& work, ErrorReporter& errors, BuildUp* buildUp, WorkTerm* term,
                   bool* stored);

// Replaces the work's build-up, after validateStoredBuildUp, in one
// transaction: on any failure the one stored before stays whole.
Status writeBuildUp(const tables::Installation& work, ErrorReporter& errors, int32_t user, const BuildUp& buildUp,
                    const WorkTerm& term);

// The work's schedule, stored in the same table: the work's term and the
// programme's period on the general record, and the dates of each budget row
// that has its own. `*stored` says whether any row has dates. Checking the
// dates against the budget is the caller's (validateSchedule).
Status readSchedule(const tables::Installation& work, ErrorReporter& errors, Schedule* schedule, bool* stored);

// Replaces the work's term, period and row dates in one transaction; the
// build-up stays as it is (a work without one gets the header's, mode
// "costo directo"). With `readBefore`, the schedule the caller read and
// checked against: when another station changed the work's term since, it
// is refused (kConflict) and nothing is written.
Status writeSchedule(const tables::Installation& work, ErrorReporter& errors, int32_t user, const Schedule& schedule,
                     const Schedule* readBefore = nullptr);

}  // namespace velmora::tender
