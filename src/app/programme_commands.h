// `velmora programa`: a work's schedule shown, saved to a file or loaded
// from one (JSON or Microsoft Project XML), with its programmes as JSON.
#pragma once

#include <iosfwd>
#include <string>

#include "framework/error_reporter.h"
#include "tables/installation.h"

namespace velmora::app {

struct ProgrammeOptions {
  std::string work;
  bool json = false;    // --json: the schedule with its periods and programmes
  std::string from;     // --desde: a JSON file to load into the work
  std::string to;       // --hacia: the JSON file the schedule is saved to
  std::string fromXml;  // --desde-xml: a Microsoft Project XML file to load
  std::string toXml;    // --hacia-xml: the Microsoft Project XML file to write
};

int runProgrammeCommand(const tables::Installation& inst, ErrorReporter& errors, const ProgrammeOptions& o,
                        std::ostream& out, std::ostream& err);

}  // namespace velmora::app
