// The reports of a work's economic proposal for `velmora report`: the
// catalogue at sale price, the analyses in tender form and the build-up's
// sheets, from the work's budget and its build-up.
#pragma once

#include <string>

#include "app/report_command.h"
#include "framework/error_reporter.h"
#include "framework/status.h"
#include "reports/page.h"
#include "works/work.h"

namespace velmora::app {

// "propuesta", "conceptos-propuesta", "indirectos", "financiamiento",
// "utilidad", "cargos-adicionales", "factor"; each goes to a workbook too.
bool isTenderReport(const std::string& name);

// Lays report `name` of `work` out into `spool`, with the work's build-up.
Status layOutTenderReport(const std::string& name, const works::OpenWork& work, ErrorReporter& errors,
                          const ReportFlags& flags, const std::string& company, reports::Spool& spool);

}  // namespace velmora::app
