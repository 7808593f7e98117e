// The headless commands of the bid: `integracion` shows a work's build-up
// as JSON, saves it to a file or loads it from one; `propuesta` prints the
// work's budget at sale price with the build-up's factor, as a table or as
// JSON.
#pragma once

#include <iosfwd>
#include <string>

#include "framework/error_reporter.h"
#include "tables/installation.h"

namespace velmora::app {

struct BuildUpOptions {
  std::string work;
  std::string from;  // --desde: a JSON file to load into the work
  std::string to;    // --hacia: the JSON file the work's build-up is saved to
};
int runBuildUpCommand(const tables::Installation& inst, ErrorReporter& errors, const BuildUpOptions& o,
                      std::ostream& out, std::ostream& err);

int runProposalCommand(const tables::Installation& inst, ErrorReporter& errors, const std::string& work, bool json,
                       std::ostream& out, std::ostream& err);

}  // namespace velmora::app
