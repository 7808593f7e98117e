// The work programme as JSON: the schedule `velmora programa` shows, loads
// and saves, and the programmes its --json adds.
#pragma once

#include <nlohmann/json.hpp>

#include "framework/status.h"
#include "tender/programmes.h"
#include "tender/schedule.h"

namespace velmora::app {

// {"inicio": "dd/mm/aaaa", "dias", "periodo": "mes"|"quincena"|"semana",
//  "renglones": [{"cta", "inicio", "dias", "porcentajes"?}]}
nlohmann::json scheduleJson(const tender::Schedule& schedule);

// Reads a schedule written as scheduleJson writes it. A key of the wrong
// type or a value that cannot be one is refused naming the key
// ("renglones[2].inicio"); the dates and percentages themselves are
// checked against the budget by validateSchedule.
Status scheduleFromJson(const nlohmann::json& json, tender::Schedule* schedule);

// {"periodos": [{"inicio", "fin"}], "programas": {"ejecucion", "erogaciones",
//  "mano_de_obra", "maquinaria", "materiales", "personal"}}, each programme
// {"renglones": [{"cta", "descripcion", "unidad", "cantidades", "importes",
//  "total"}], "importes", "total"} in pesos, its periods adding up to its total.
nlohmann::json programmesJson(const tender::WorkProgrammes& programmes);

}  // namespace velmora::app
