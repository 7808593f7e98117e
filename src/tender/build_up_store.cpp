#include "tender/build_up_store.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/text.h"
#include "tables/catalogue.h"
#include "tables/row.h"
#include "tables/table.h"

namespace velmora::tender {

namespace {

constexpr const char* kTable = "INTE";
constexpr const char* kRowDatesTable = "PROG";
constexpr char kGeneral = 'G', kIndirect = 'I', kCharge = 'C';

Status refused(const std::string& field, const std::string& cause) {
  return Status::error(Status::Code::kInvalid, field + ": " + cause);
}

// The characters a text field holds: INTE's TEXT (concepts, names, the
// indicator), PROG's PORS (a row's percentages).
size_t textWidth(const char* field, const char* table = kTable) {
  const tables::TableDef& def = tables::tableDef(table);
  return static_cast<size_t>(def.columns[def.slot(field)].size);
}

Status checkText(const std::string& field, const std::string& value, bool required) {
  if (required && text::clip(value).empty()) return refused(field, "falta el texto");
  const size_t width = textWidth("TEXT");
  if (text::charCount(value) > width) return refused(field, "admite hasta " + std::to_string(width) + " caracteres");
  return Status::ok();
}

// `limitText` says the limit as the user reads it.
Status checkAtMost(const std::string& field, double value, double limit, const char* limitText) {
  if (value > limit) return refused(field, std::string("no puede pasar de ") + limitText);
  return Status::ok();
}

}  // namespace

Status validateStoredBuildUp(const BuildUp& b, const WorkTerm& term) {
  if (Status s = validateBuildUp(b); !s) return s;
  for (size_t i = 0; i < b.indirects.size(); ++i) {
    const IndirectItem& item = b.indirects[i];
    const std::string field = "indirectos[" + std::to_string(i + 1) + "].";
    if (Status s = checkText(field + "concepto", item.description, true); !s) return s;
    const std::pair<const char*, double> amounts[] = {{"oficina_central", item.centralOffice},
                                                      {"obra", item.site},
                                                      {"sueldo_mensual", item.monthlySalary},
                                                      {"meses", item.months}};
    for (const auto& [name, value] : amounts)
      if (Status s = checkAtMost(field + name, value, kLargestStoredAmount, "999,999,999,999.99"); !s) return s;
    if (item.firstMonth < 1 || item.firstMonth > kLongestTermDays / 28)
      return refused(field + "mes_inicio", "debe ser un mes de la obra, del 1 en adelante");
  }
  const Financing& f = b.financing;
  if (Status s = checkText("financiamiento.indicador", f.indicator, false); !s) return s;
  const std::pair<const char*, double> percents[] = {{"financiamiento.tasa_anual", f.indicatorRate},
                                                     {"financiamiento.puntos", f.points},
                                                     {"utilidad.neta", b.profit.net}};
  for (const auto& [name, value] : percents)
    if (Status s = checkAtMost(name, value, kLargestStoredPercent, "1000 %"); !s) return s;
  if (f.paymentDays > kLongestPaymentDays)
    return refused("financiamiento.dias_pago",
                   "los días hasta el pago no pueden pasar de " + std::to_string(kLongestPaymentDays));
  for (size_t i = 0; i < b.charges.size(); ++i)
    if (Status s = checkText("cargos_adicionales[" + std::to_string(i + 1) + "].nombre", b.charges[i].name, true); !s)
      return s;
  if (term.start < 0) return refused("inicio", "no es una fecha");
  if (term.days < 0) return refused("dias", "el plazo no puede ser negativo");
  if (term.days > kLongestTermDays)
    return refused("dias", "el plazo no puede pasar de " + std::to_string(kLongestTermDays) + " días");
  if (b.mode == Mode::kPublicWorks && term.days == 0)
    return refused("dias", "la integración de obra pública necesita el plazo de la obra en días");
  return Status::ok();
}

namespace {

void putGeneral(tables::Record& r, const BuildUp& b, const WorkTerm& term, PeriodKind period) {
  r.setInteger("CTA", 0);
  r.setText("TIPO", std::string(1, kGeneral));
  r.setText("MODO", modeName(b.mode));
  r.setText("TEXT", b.financing.indicator);
  r.setReal("TASA", b.financing.indicatorRate);
  r.setReal("PUNT", b.financing.points);
  r.setReal("ANTI", b.financing.advance);
  r.setInteger("DIPA", b.financing.paymentDays);
  r.setReal("NETA", b.profit.net);
  r.setReal("ISR", b.profit.incomeTax);
  r.setReal("PTU", b.profit.profitSharing);
  r.setInteger("INIC", term.start);
  r.setInteger("DIAS", term.days);
  r.setText("PERI", periodKindName(period));
}

void putIndirect(tables::Record& r, int32_t number, const IndirectItem& item) {
  r.setInteger("CTA", number);
  r.setText("TIPO", std::string(1, kIndirect));
  r.setText("TEXT", item.description);
  r.setText("GRUP", groupName(item.group));
  r.setReal("OFIC", item.centralOffice);
  r.setReal("OBRA", item.site);
  r.setReal("SUEL", item.monthlySalary);
  r.setReal("MESE", item.months);
  r.setInteger("MES1", item.firstMonth);
}

void putCharge(tables::Record& r, int32_t number, const AdditionalCharge& charge) {
  r.setInteger("CTA", number);
  r.setText("TIPO", std::string(1, kCharge));
  r.setText("TEXT", charge.name);
  r.setReal("PORC", charge.percent);
}

// A stored record the program could not have written, named by its number.
Status damaged(int64_t number, const std::string& cause) {
  return Status::error(Status::Code::kInvalid,
                       std::string(kTable) + ", registro " + std::to_string(number) + ": " + cause);
}

// One stored record into the build-up; `general` says whether record 0 came.
Status takeRecord(const tables::Record& r, BuildUp* b, WorkTerm* term, bool* general) {
  const int64_t number = r.integer("CTA");
  const std::string kind = r.text("TIPO");
  if (number == 0 && kind == std::string(1, kGeneral)) {
    const auto mode = modeFromName(text::clip(r.text("MODO")));
    if (!mode) return damaged(number, "modo desconocido: " + r.text("MODO"));
    b->mode = *mode;
    b->financing.indicator = r.text("TEXT");
    b->financing.indicatorRate = r.real("TASA");
    b->financing.points = r.real("PUNT");
    b->financing.advance = r.real("ANTI");
    b->financing.paymentDays = static_cast<int>(r.integer("DIPA"));
    b->profit.net = r.real("NETA");
    b->profit.incomeTax = r.real("ISR");
    b->profit.profitSharing = r.real("PTU");
    term->start = static_cast<int32_t>(r.integer("INIC"));
    term->days = static_cast<int>(r.integer("DIAS"));
    *general = true;
    return Status::ok();
  }
  if (number > 0 && kind == std::string(1, kIndirect)) {
    const auto group = groupFromName(text::clip(r.text("GRUP")));
    if (!group) return damaged(number, "grupo desconocido: " + r.text("GRUP"));
    b->indirects.push_back({r.text("TEXT"), *group, r.real("OFIC"), r.real("OBRA"), r.real("SUEL"), r.real("MESE"),
                            static_cast<int>(r.integer("MES1"))});
    return Status::ok();
  }
  if (number > 0 && kind == std::string(1, kCharge)) {
    b->charges.push_back({r.text("TEXT"), r.real("PORC")});
    return Status::ok();
  }
  return damaged(number, "tipo desconocido: \"" + kind + "\"");
}

// Removes every record of `table`, inside the caller's transaction.
Status removeAll(tables::Table& table) {
  std::vector<int64_t> ids;
  const Status listed = table.scanColumns({"_id"}, [&](const tables::Row& row) {
    ids.push_back(row.integer(0));
    return true;
  });
  if (!listed && !listed.is(Status::Code::kNotFound)) return listed;
  for (int64_t id : ids) {
    if (Status s = table.fetchById(id).status(); !s) return s;
    if (Status s = table.remove(); !s) return s;
  }
  return Status::ok();
}

// The period of the stored general record; a month when there is none.
Status storedPeriod(tables::Table& inte, PeriodKind* period) {
  *period = PeriodKind::kMonth;
  Status taken;
  const Status read = inte.scanColumns({"CTA", "TIPO", "PERI"}, [&](const tables::Row& row) {
    if (row.integer(0) != 0 || row.text(1) != std::string(1, kGeneral)) return true;
    const std::string name = text::clip(row.text(2));
    if (name.empty()) return false;
    const auto kind = periodKindFromName(name);
    if (!kind) taken = damaged(0, "periodo desconocido: " + name);
    if (kind) *period = *kind;
    return false;
  });
  if (!taken) return taken;
  return read.is(Status::Code::kNotFound) ? Status::ok() : read;
}

// "25;75;0" and back: a row's percentages per period, each with the
// fewest decimals that read back as the same number, never an exponent.
std::string percentsText(const std::vector<double>& percents) {
  std::string out;
  for (double p : percents) {
    if (!out.empty()) out += ';';
    char digits[64];
    for (int decimals = 0; decimals <= 15; ++decimals) {
      std::snprintf(digits, sizeof digits, "%.*f", decimals, p);
      if (std::strtod(digits, nullptr) == p) break;
    }
    out += digits;
  }
  return out;
}

bool percentsFromText(const std::string& stored, std::vector<double>* percents) {
  percents->clear();
  if (text::clip(stored).empty()) return true;
  size_t from = 0;
  while (from <= stored.size()) {
    const size_t end = std::min(stored.find(';', from), stored.size());
    const auto value = text::parseDecimal(stored.substr(from, end - from));
    if (!value || !std::isfinite(*value) || *value < 0) return false;
    percents->push_back(*value);
    from = end + 1;
  }
  return true;
}

}  // namespace

Status readBuildUp(const tables::Installation& work, ErrorReporter& errors, BuildUp* buildUp, WorkTerm* term,
                   bool* stored) {
  BuildUp b;
  WorkTerm t;
  bool held = false;
  if (Status s = work.holdsTable(tables::tableDef(kTable), &held); !s) return s;
  bool general = false;
  if (held) {
    auto inte = work.table(kTable, errors);
    if (Status s = inte->open(); !s) return s;
    Status taken;
    const Status read = inte->readAll(inte->keyIndex("CTA_KEY"), [&](const tables::Record& r) {
      taken = takeRecord(r, &b, &t, &general);
      return taken.isOk();
    });
    if (!taken) return taken;
    if (!read && !read.is(Status::Code::kNotFound)) return read;
    if (!general && (!b.indirects.empty() || !b.charges.empty()))
      return damaged(0, "falta el registro general (modo, financiamiento y utilidad)");
  }
  if (general)
    if (Status s = validateStoredBuildUp(b, t); !s)
      return Status::error(s.code(), "la integración guardada de la obra no es válida: " + s.text());
  *buildUp = std::move(b);
  *term = t;
  *stored = general;
  return Status::ok();
}

Status writeBuildUp(const tables::Installation& work, ErrorReporter& errors, int32_t user, const BuildUp& buildUp,
                    const WorkTerm& term) {
  if (Status s = validateStoredBuildUp(buildUp, term); !s) return s;
  if (!work.workWritable())
    return Status::error(Status::Code::kIoError, "no se puede escribir en la carpeta de la obra");
  // Storing a build-up makes its table: a work has none until then.
  tables::Installation writing = work;
  writing.createMissing = true;
  auto inte = writing.table(kTable, errors);
  if (Status s = inte->open(); !s) return s;
  inte->setAuditUser(user);
  if (Status s = inte->begin(); !s) return s;
  const auto fail = [&inte](Status s) {
    inte->rollback();
    return s;
  };
  // The programme's period and rows stay as they are.
  PeriodKind period = PeriodKind::kMonth;
  if (Status s = storedPeriod(*inte, &period); !s) return fail(s);
  if (Status s = removeAll(*inte); !s) return fail(s);
  tables::Record& r = inte->rec();
  r.clear();
  putGeneral(r, buildUp, term, period);
  if (Status s = inte->insert(); !s) return fail(s);
  int32_t number = 0;
  for (const IndirectItem& item : buildUp.indirects) {
    r.clear();
    putIndirect(r, ++number, item);
    if (Status s = inte->insert(); !s) return fail(s);
  }
  for (const AdditionalCharge& charge : buildUp.charges) {
    r.clear();
    putCharge(r, ++number, charge);
    if (Status s = inte->insert(); !s) return fail(s);
  }
  return inte->commit();
}

}  // namespace velmora::tender

namespace velmora::tender {

Status readSchedule(const tables::Installation& work, ErrorReporter& errors, Schedule* schedule, bool* stored) {
  Schedule read;
  *stored = false;
  bool held = false;
  if (Status s = work.holdsTable(tables::tableDef(kTable), &held); !s) return s;
  if (held) {
    auto inte = work.table(kTable, errors);
    if (Status s = inte->open(); !s) return s;
    if (Status s = storedPeriod(*inte, &read.period); !s) return s;
    inte->rec().clear();
    inte->rec().setInteger("CTA", 0);
    const tables::Found general = inte->fetch(inte->keyIndex("CTA_KEY"));
    if (general.failed()) return general.status();
    if (general.found()) {
      read.start = static_cast<int32_t>(inte->rec().integer("INIC"));
      read.days = static_cast<int>(inte->rec().integer("DIAS"));
    }
  }
  if (Status s = work.holdsTable(tables::tableDef(kRowDatesTable), &held); !s) return s;
  if (held) {
    auto prog = work.table(kRowDatesTable, errors);
    if (Status s = prog->open(); !s) return s;
    Status taken;
    const Status scanned = prog->readAll(prog->keyIndex("CTA_KEY"), [&](const tables::Record& r) {
      const int64_t account = r.integer("CTA");
      RowDates dates{static_cast<int32_t>(account),
                     static_cast<int32_t>(r.integer("INIC")),
                     static_cast<int>(r.integer("DIAS")),
                     {}};
      if (account <= 0 || account > INT32_MAX || !percentsFromText(r.text("PORS"), &dates.percents)) {
        taken = Status::error(Status::Code::kInvalid, std::string(kRowDatesTable) + ", renglón " +
                                                          std::to_string(account) + ": sus fechas no son legibles");
        return false;
      }
      read.rows.push_back(std::move(dates));
      return true;
    });
    if (!taken) return taken;
    if (!scanned && !scanned.is(Status::Code::kNotFound)) return scanned;
  }
  *stored = !read.rows.empty();
  *schedule = std::move(read);
  return Status::ok();
}

Status writeSchedule(const tables::Installation& work, ErrorReporter& errors, int32_t user, const Schedule& schedule,
                     const Schedule* readBefore) {
  if (schedule.days < 0 || schedule.days > kLongestTermDays)
    return refused("dias", "el plazo debe ser de 0 a " + std::to_string(kLongestTermDays) + " días");
  for (size_t i = 0; i < schedule.rows.size(); ++i)
    if (percentsText(schedule.rows[i].percents).size() > textWidth("PORS", kRowDatesTable))
      return refused("renglones[" + std::to_string(i) + "].porcentajes", "son demasiados para guardarse");
  if (!work.workWritable())
    return Status::error(Status::Code::kIoError, "no se puede escribir en la carpeta de la obra");
  tables::Installation writing = work;
  writing.createMissing = true;
  auto inte = writing.table(kTable, errors);
  auto prog = writing.table(kRowDatesTable, errors);
  for (tables::Table* t : {inte.get(), prog.get()}) {
    if (Status s = t->open(); !s) return s;
    t->setAuditUser(user);
  }
  if (Status s = prog->shareConnectionOf(*inte); !s) return s;
  if (Status s = inte->begin(); !s) return s;
  const auto fail = [&inte](Status s) {
    inte->rollback();
    return s;
  };
  // The term and period go on the general record, made with the header's
  // own build-up ("costo directo") when the work has none yet.
  inte->rec().clear();
  inte->rec().setInteger("CTA", 0);
  const tables::Found general = inte->fetch(inte->keyIndex("CTA_KEY"));
  if (general.failed()) return fail(general.status());
  tables::Record& r = inte->rec();
  const bool exists = general.found();
  const int32_t storedStart = exists ? static_cast<int32_t>(r.integer("INIC")) : 0;
  const int storedDays = exists ? static_cast<int>(r.integer("DIAS")) : 0;
  if (readBefore && (storedStart != readBefore->start || storedDays != readBefore->days))
    return fail(Status::error(Status::Code::kConflict,
                              "otra estación cambió el plazo de la obra mientras tanto; vuelva a cargar el programa"));
  if (!exists) {
    r.clear();
    putGeneral(r, BuildUp{}, {schedule.start, schedule.days}, schedule.period);
  }
  r.setInteger("INIC", schedule.start);
  r.setInteger("DIAS", schedule.days);
  r.setText("PERI", periodKindName(schedule.period));
  if (Status s = exists ? inte->update() : inte->insert(); !s) return fail(s);
  if (Status s = removeAll(*prog); !s) return fail(s);
  for (const RowDates& dates : schedule.rows) {
    tables::Record& row = prog->rec();
    row.clear();
    row.setInteger("CTA", dates.account);
    row.setInteger("INIC", dates.start);
    row.setInteger("DIAS", dates.days);
    row.setText("PORS", percentsText(dates.percents));
    if (Status s = prog->insert(); !s) return fail(s);
  }
  return inte->commit();
}

}  // namespace velmora::tender
