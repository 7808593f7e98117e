// A work's bid as every output prints it: its build-up (the one stored with
// the work, or the header's percentages when it has none), the factor and
// sheets that build-up yields over the work's budget, and the budget at
// sale price.
//
// Thread rules: plain functions over the work's tables, one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/error_reporter.h"
#include "framework/status.h"
#include "tender/build_up.h"
#include "tender/build_up_store.h"
#include "tender/factor.h"
#include "tender/proposal.h"
#include "works/budget.h"
#include "works/work.h"

namespace velmora::tender {

// The estimate periods of `days` calendar days: every period begun counts
// whole (61 days are 3 months); a term not given is one period.
int termMonths(int days);

struct WorkTender {
  BuildUp buildUp;
  WorkTerm term;
  bool stored = false;  // the work has a build-up of its own; otherwise mode "costo directo" of its header
  int months = 1;       // estimate periods of the term
  std::vector<works::BudgetRow> rows;
  Schedule schedule;       // the work's programme: its term, period and the rows' dates
  bool scheduled = false;  // some row has dates: the financing follows the programme's months
  BuildUpResult result;    // the factor and, in mode "obra pública", its sheets
  Proposal proposal;       // the rows at sale price, the total, VAT and total with VAT
};

// Reads work `work`'s budget, build-up and schedule in one state of its
// tables and prices the budget with it; once some row has dates, the
// financing takes the direct cost of each calendar month from them. Dates of
// rows no longer in the budget are left out; dates that no longer fit the
// work are refused naming the row. A budget with a figure that is not finite, or a
// build-up that cannot price the work, is refused with its cause.
Status loadWorkTender(const works::OpenWork& work, ErrorReporter& errors, WorkTender* tender);

// The same with `buildUp` and `term` in place of the stored ones: what they
// would make of the work before they are stored.
Status priceWorkTender(const works::OpenWork& work, ErrorReporter& errors, const BuildUp& buildUp, const WorkTerm& term,
                       WorkTender* tender);

}  // namespace velmora::tender
