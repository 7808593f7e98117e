#include "app/demo_tender.h"

#include "framework/picture.h"
#include "tender/build_up_store.h"
#include "works/budget.h"

namespace velmora::app {

namespace {

using tender::IndirectGroup;

// A two-month warehouse of about 89,000.00 at cost: its share of the
// firm's office, the site's staff by the fraction of the month they give
// it, and what the site needs besides; about 14.7 % in all.
tender::BuildUp demoBuildUp() {
  tender::BuildUp b;
  b.mode = tender::Mode::kPublicWorks;
  b.indirects = {
      {"RESIDENTE DE OBRA", IndirectGroup::kFeesAndSalaries, 0, 4'000, 20'000, 0.2},
      {"ALMACENISTA Y VELADOR", IndirectGroup::kFeesAndSalaries, 0, 2'700, 9'000, 0.3},
      {"DIRECCION Y ADMINISTRACION DE LA EMPRESA", IndirectGroup::kFeesAndSalaries, 1'800, 0, 0, 0},
      {"RENTA Y MANTENIMIENTO DE OFICINA CENTRAL", IndirectGroup::kDepreciation, 600, 0, 0, 0},
      {"BODEGA PROVISIONAL DE OBRA", IndirectGroup::kDepreciation, 0, 900, 0, 0},
      {"LUZ, AGUA Y TELEFONO", IndirectGroup::kServices, 200, 300, 0, 0},
      {"FLETE DE EQUIPO MENOR", IndirectGroup::kFreight, 0, 500, 0, 0},
      {"PAPELERIA Y COPIAS", IndirectGroup::kOfficeExpenses, 150, 100, 0, 0},
      {"CURSO DE SEGURIDAD EN OBRA", IndirectGroup::kTraining, 150, 0, 0, 0},
      {"FIANZAS DE ANTICIPO Y CUMPLIMIENTO", IndirectGroup::kInsuranceAndBonds, 900, 0, 0, 0},
      {"SEGURO DE RESPONSABILIDAD CIVIL", IndirectGroup::kInsuranceAndBonds, 400, 0, 0, 0},
      {"LIMPIEZA Y SEÑALAMIENTO DE LA OBRA", IndirectGroup::kPreliminaryWorks, 0, 350, 0, 0},
  };
  b.financing = {"TIIE 28 DIAS", 10.25, 3, 30, tender::kDefaultPaymentDays};
  b.profit = {10, 30, 10};
  b.charges = {{"INSPECCION Y VIGILANCIA (5 AL MILLAR)", 0.5}, {"CAPACITACION DE TRABAJADORES (2 AL MILLAR)", 0.2}};
  return b;
}

}  // namespace

Status fillDemoBuildUp(const tables::Installation& work, ErrorReporter& errors) {
  tender::BuildUp stored;
  tender::WorkTerm term;
  bool has = false;
  if (Status s = tender::readBuildUp(work, errors, &stored, &term, &has); !s) return s;
  if (has) return Status::ok();
  return tender::writeBuildUp(work, errors, 0, demoBuildUp(), {*picture::parseDate("02/03/2026"), 60});
}

Status fillDemoSchedule(const tables::Installation& work, ErrorReporter& errors) {
  tender::Schedule schedule;
  bool has = false;
  if (Status s = tender::readSchedule(work, errors, &schedule, &has); !s) return s;
  if (has) return Status::ok();
  std::vector<works::BudgetRow> rows;
  auto cobr = work.table("COBR", errors);
  if (Status s = cobr->open(); !s) return s;
  if (Status s = works::readBudget(*cobr, &rows); !s) return s;
  // Each section's start and days, in the order of the budget's titles.
  const std::pair<const char*, int> sections[] = {{"01/03/2027", 14}, {"08/03/2027", 35}, {"05/04/2027", 50},
                                                  {"03/05/2027", 40}, {"01/06/2027", 61}, {"17/05/2027", 60}};
  schedule.start = *picture::parseDate("01/03/2027");
  schedule.days = 153;  // to 31/07/2027
  size_t section = 0;
  for (const works::BudgetRow& row : rows) {
    if (row.kind != works::row_kind::kTitle || section == std::size(sections)) continue;
    const auto& [start, days] = sections[section++];
    schedule.rows.push_back({row.account, *picture::parseDate(start), days, {}});
  }
  if (Status s = tender::validateSchedule(schedule, rows); !s) return s;
  return tender::writeSchedule(work, errors, 0, schedule);
}

}  // namespace velmora::app
