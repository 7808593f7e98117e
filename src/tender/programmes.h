// The work programme's figures: the execution and expenditure programmes of
// the budget rows, and the monthly programmes of labour, machinery and
// equipment, materials and staff, each spread over the periods of the
// schedule. Plain values, no storage.
//
// Quantities are carried in hundredths and amounts in cents, as the reports
// print them; each line's periods are spread from its printed total
// (spreadUnits), so the periods of every line add up to the whole-work
// figure that the explosion and the budget print.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tender/build_up.h"
#include "tender/proposal.h"
#include "tender/schedule.h"
#include "works/explosion.h"

namespace velmora::tender {

struct ProgrammeLine {
  int32_t account = 0;  // the budget row's, or the input's or machine's
  std::string description, unit;
  std::vector<int64_t> quantities;  // hundredths, one per period
  std::vector<int64_t> amounts;     // cents, one per period
  int64_t quantity = 0;             // the whole work's, in hundredths
  int64_t amount = 0;               // the whole work's, in cents
};

struct Programme {
  std::vector<ProgrammeLine> lines;
  std::vector<int64_t> periodAmounts;  // the sum of the lines' amounts per period
  int64_t amount = 0;
};

struct WorkProgrammes {
  std::vector<Period> periods;
  std::vector<std::vector<double>> rowShares;  // per budget row, as scheduleShares gives them
  Programme execution;                         // the concept rows at sale price
  Programme expenditure;                       // the concept rows at direct cost
  Programme labour;                            // jornales by category (inputs of kind 4, and the labour percentages)
  Programme machinery;                         // effective hours by machine
  Programme materials;                         // materials by input (kind 3, and the materials percentages)
  Programme staff;                             // the indirect analysis's staff, by item
};

// The programmes of a work from its valid `schedule`, its proposal at sale
// price (its rows matched to the explosion's by account) and its explosion
// run with its row uses kept. The staff come from the
// build-up's indirect items that carry a monthly salary and months, paid from
// the item's first month on.
WorkProgrammes workProgrammes(const Schedule& schedule, const works::WorkExplosion& explosion, const Proposal& proposal,
                              const BuildUp& buildUp);

}  // namespace velmora::tender
