#include "app/programme_commands.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "app/programme_json.h"
#include "exchange/project_xml.h"
#include "framework/money.h"
#include "framework/picture.h"
#include "framework/whole_file.h"
#include "tender/build_up_store.h"
#include "tender/work_programmes.h"
#include "works/work.h"

namespace velmora::app {

namespace {

using nlohmann::json;

constexpr size_t kLargestScheduleFile = 16 * 1024 * 1024;

std::string dumped(const json& doc) { return doc.dump(2, ' ', false, json::error_handler_t::replace); }

Status readScheduleFile(const std::string& file, const tender::Schedule& current, tender::Schedule* schedule) {
  std::string bytes;
  if (Status s = readWholeFile(file, kLargestScheduleFile, &bytes); !s) return s;
  json doc;
  try {
    doc = json::parse(bytes);
  } catch (const json::exception&) {
    return Status::error(Status::Code::kInvalid, "el archivo " + file + " no es un JSON válido");
  }
  tender::Schedule read;
  if (Status s = scheduleFromJson(doc, &read); !s) return s;
  // The work's term stays when the file does not give it.
  if (!doc.contains("inicio")) read.start = current.start;
  if (!doc.contains("dias")) read.days = current.days;
  if (!doc.contains("periodo")) read.period = current.period;
  *schedule = std::move(read);
  return Status::ok();
}

// Checks `schedule` against the budget as it stands and the build-up it
// prices, then stores it; on any refusal nothing is written.
int storeSchedule(const works::OpenWork& work, ErrorReporter& errors, const tender::WorkTender& current,
                  const tender::Schedule& schedule, std::ostream& out, std::ostream& err) {
  const std::string& code = work.header.code;
  if (Status s = tender::validateSchedule(schedule, current.rows); !s) {
    err << "velmora: obra " << code << ": " << s.text() << "; el programa quedó como estaba\n";
    return 1;
  }
  tender::WorkTender priced;
  if (Status s = tender::priceWorkTender(work, errors, current.buildUp, {schedule.start, schedule.days}, &priced); !s) {
    err << "velmora: obra " << code << ": " << s.text() << "; el programa quedó como estaba\n";
    return 1;
  }
  if (Status s = tender::writeSchedule(work.inst, errors, 0, schedule, &current.schedule); !s) {
    err << "velmora: no se pudo guardar el programa de la obra " << code << ": " << s.text() << "\n";
    return 1;
  }
  out << "obra " << code << ": programa guardado, " << schedule.rows.size()
      << (schedule.rows.size() == 1 ? " renglón con fechas" : " renglones con fechas") << ", del "
      << picture::formatDate(schedule.start) << " al " << picture::formatDate(schedule.end()) << "\n";
  return 0;
}

// The execution programme as a table: each period's amount at sale price,
// its share and the cumulative amount and share.
void printExecution(const tender::WorkPlan& plan, std::ostream& out) {
  const tender::Programme& execution = plan.programmes.execution;
  out << "PROGRAMA DE EJECUCION (a precio de venta)\n";
  int64_t cumulative = 0;
  const auto percent = [&execution](int64_t amount) {
    return execution.amount == 0 ? 0.0 : 100.0 * static_cast<double>(amount) / static_cast<double>(execution.amount);
  };
  for (size_t p = 0; p < plan.programmes.periods.size(); ++p) {
    const tender::Period& period = plan.programmes.periods[p];
    cumulative += execution.periodAmounts[p];
    out << picture::formatDate(period.first) << " a " << picture::formatDate(period.last) << "  "
        << picture::formatNumber(money::fromCents(execution.periodAmounts[p]), "n16.2") << "  "
        << picture::formatNumber(percent(execution.periodAmounts[p]), "n7.2") << " %  acumulado "
        << picture::formatNumber(money::fromCents(cumulative), "n16.2") << "  "
        << picture::formatNumber(percent(cumulative), "n7.2") << " %\n";
  }
  out << "TOTAL " << picture::formatNumber(money::fromCents(execution.amount), "n16.2") << "\n";
}

}  // namespace

int runProgrammeCommand(const tables::Installation& base, ErrorReporter& errors, const ProgrammeOptions& o,
                        std::ostream& out, std::ostream& err) {
  const int loads = !o.from.empty() + !o.fromXml.empty();
  if (loads > 1) {
    err << "velmora: indique un solo archivo que cargar: --desde o --desde-xml\n";
    return 2;
  }
  std::optional<works::OpenWork> work;
  if (Status s = works::openWork(base, errors, o.work, &work); !s) {
    err << "velmora: " << s.text() << "\n";
    return 1;
  }
  tender::WorkTender current;
  if (Status s = tender::loadWorkTender(*work, errors, &current); !s) {
    err << "velmora: obra " << o.work << ": " << s.text() << "\n";
    return 1;
  }
  if (loads == 1) {
    tender::Schedule schedule;
    const Status read = o.from.empty() ? exchange::readProjectXml(o.fromXml, current.schedule, current.rows, &schedule)
                                       : readScheduleFile(o.from, current.schedule, &schedule);
    if (!read) {
      err << "velmora: " << read.text() << "; el programa de la obra " << o.work << " quedó como estaba\n";
      return 1;
    }
    return storeSchedule(*work, errors, current, schedule, out, err);
  }
  if (!o.to.empty()) {
    if (Status s = writeWholeFile(o.to, dumped(scheduleJson(current.schedule)) + "\n"); !s) {
      err << "velmora: no se pudo escribir " << o.to << ": " << s.text() << "\n";
      return 1;
    }
    out << "obra " << o.work << ": programa guardado en " << o.to << "\n";
  }
  if (!o.toXml.empty()) {
    if (Status s = exchange::writeProjectXml(o.toXml, work->header.name, current.schedule, current.rows); !s) {
      err << "velmora: obra " << o.work << ": " << s.text() << "\n";
      return 1;
    }
    out << "obra " << o.work << ": programa guardado en " << o.toXml << " (Microsoft Project XML)\n";
  }
  if (!o.to.empty() || !o.toXml.empty()) return 0;
  if (current.schedule.start == 0 || current.schedule.days < 1) {
    // No programme yet: its empty schedule, as a file to fill in.
    if (o.json) {
      json doc = scheduleJson(current.schedule);
      doc["periodos"] = json::array();
      doc["programas"] = json::object();
      out << dumped(doc) << "\n";
    } else {
      out << "obra " << o.work << ": sin programa (no tiene fecha de inicio y plazo); cárguelo con --desde\n";
    }
    return 0;
  }
  tender::WorkPlan plan;
  if (Status s = tender::loadWorkPlan(*work, errors, &plan); !s) {
    err << "velmora: obra " << o.work << ": " << s.text() << "\n";
    return 1;
  }
  if (o.json) {
    json doc = scheduleJson(plan.tender.schedule);
    const json programmes = programmesJson(plan.programmes);
    doc["periodos"] = programmes["periodos"];
    doc["programas"] = programmes["programas"];
    out << dumped(doc) << "\n";
    return 0;
  }
  out << "obra " << o.work << ": del " << picture::formatDate(plan.tender.schedule.start) << " al "
      << picture::formatDate(plan.tender.schedule.end()) << ", " << plan.tender.schedule.days << " días, por "
      << tender::periodKindName(plan.tender.schedule.period) << "\n";
  printExecution(plan, out);
  return 0;
}

}  // namespace velmora::app
