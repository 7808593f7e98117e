// The work programme's reports on landscape pages: the execution programme
// (amounts at sale price, its Gantt bars and the cumulative S-curve), the
// expenditure programme (the same at direct cost), and the programmes of
// labour, machinery and equipment, materials and staff (quantities and
// amounts by period). Periods that do not fit across a page continue on the
// following pages, every row again with its next periods.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/status.h"
#include "reports/page.h"
#include "tender/programmes.h"
#include "tender/schedule.h"

namespace velmora::reports {

enum class ProgrammeReport { kExecution, kExpenditure, kLabour, kMachinery, kMaterials, kStaff };

// The report named `name` ("programa-ejecucion", "programa-erogaciones",
// "programa-mano-obra", "programa-maquinaria", "programa-materiales",
// "programa-personal"); nothing for another name.
std::optional<ProgrammeReport> programmeReportNamed(std::string_view name);

struct ProgrammeReportScope {
  std::string company, workName, workAddress;
  int32_t today = 0;
  tender::PeriodKind period = tender::PeriodKind::kMonth;
};

// Lays the programme out into `spool`, and into its sheet when it has one.
Status layOutProgramme(ProgrammeReport report, const tender::WorkProgrammes& programmes,
                       const ProgrammeReportScope& scope, Spool& spool);

}  // namespace velmora::reports
