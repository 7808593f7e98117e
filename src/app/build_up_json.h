// A work's build-up as JSON, as `integracion` shows, saves and loads it:
// "modo", "inicio" (dd/mm/aaaa), "dias", "indirectos", "financiamiento",
// "utilidad", "cargos_adicionales"; percentages in percent, as typed.
#pragma once

#include <nlohmann/json.hpp>

#include "framework/status.h"
#include "tender/build_up.h"
#include "tender/build_up_store.h"

namespace velmora::app {

nlohmann::json buildUpJson(const tender::BuildUp& buildUp, const tender::WorkTerm& term);

// Reads a document as buildUpJson writes it. A key not given keeps its
// default; a key not known, a value of the wrong kind, a group or mode not
// known or a date that is not one is refused naming the key as the document
// spells it ("indirectos[2].grupo"). The values themselves are checked by
// tender::validateStoredBuildUp.
Status buildUpFromJson(const nlohmann::json& doc, tender::BuildUp* buildUp, tender::WorkTerm* term);

}  // namespace velmora::app
