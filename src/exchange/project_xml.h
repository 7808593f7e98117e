// A work's schedule as a Microsoft Project XML file (the interchange format
// that ProjectLibre and GanttProject also read), and back.
//
// Every title is a summary task and every concept a task under it, with its
// dates as the schedule draws them (its own, its title's or the work's).
// The task's UID is the budget row's account, so the file comes back to the
// rows it came from. Durations are elapsed days, since a work's days are
// calendar days.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "framework/status.h"
#include "tender/schedule.h"
#include "works/budget.h"

namespace velmora::exchange {

Status writeProjectXml(const std::filesystem::path& file, const std::string& workName, const tender::Schedule& schedule,
                       const std::vector<works::BudgetRow>& rows);

// The schedule read back over `current`: the work's start and duration from
// the project's dates, and each row whose task's dates differ from the ones
// it had drawn gets them as dates of its own (percentages it had are
// dropped); a row whose dates did not change keeps what it had. A task that
// names no row of the budget is refused by its name.
Status readProjectXml(const std::filesystem::path& file, const tender::Schedule& current,
                      const std::vector<works::BudgetRow>& rows, tender::Schedule* schedule);

}  // namespace velmora::exchange
