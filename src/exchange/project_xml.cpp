#include "exchange/project_xml.h"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include <pugixml.hpp>

#include "framework/dates.h"
#include "framework/text.h"

namespace velmora::exchange {

namespace {

constexpr const char* kNamespace = "http://schemas.microsoft.com/project";
constexpr int kElapsedDays = 8;

std::string isoDay(int32_t day, const char* time) {
  const dates::CivilDate d = dates::civilDate(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%s", d.year, d.month, d.day, time);
  return text;
}

// The day of "aaaa-mm-ddThh:mm:ss"; 0 when it is not one.
int32_t dayOfIso(const std::string& text) {
  int y = 0, m = 0, d = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31 || y < 1900)
    return 0;
  const int32_t day = dates::dayNumber(y, m, d);
  const dates::CivilDate back = dates::civilDate(day);
  return back.day == d && back.month == m ? day : 0;
}

// Each row's dates as the schedule draws them: its own, else its title's,
// else the whole work's (a row with percentages alone takes its section's).
std::vector<std::pair<int32_t, int32_t>> drawnSpans(const tender::Schedule& schedule,
                                                    const std::vector<works::BudgetRow>& rows) {
  std::map<int32_t, const tender::RowDates*> own;
  for (const tender::RowDates& dates : schedule.rows) own[dates.account] = &dates;
  const std::pair<int32_t, int32_t> work{schedule.start, schedule.end()};
  std::pair<int32_t, int32_t> section = work;
  std::vector<std::pair<int32_t, int32_t>> spans;
  for (const works::BudgetRow& row : rows) {
    auto dated = own.find(row.account);
    std::pair<int32_t, int32_t> span = row.kind == works::row_kind::kTitle ? work : section;
    if (dated != own.end() && dated->second->start != 0)
      span = {dated->second->start, dated->second->start + dated->second->days - 1};
    if (row.kind == works::row_kind::kTitle) section = span;
    spans.push_back(span);
  }
  return spans;
}

void addText(pugi::xml_node parent, const char* name, const std::string& value) {
  parent.append_child(name).text().set(value.c_str());
}

}  // namespace

Status writeProjectXml(const std::filesystem::path& file, const std::string& workName, const tender::Schedule& schedule,
                       const std::vector<works::BudgetRow>& rows) {
  if (schedule.start <= 0 || schedule.days < 1)
    return Status::error(Status::Code::kInvalid, "la obra no tiene fecha de inicio y duración; póngalas primero");
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node project = doc.append_child("Project");
  project.append_attribute("xmlns") = kNamespace;
  addText(project, "Name", workName);
  addText(project, "Title", workName);
  addText(project, "ScheduleFromStart", "1");
  addText(project, "StartDate", isoDay(schedule.start, "08:00:00"));
  addText(project, "FinishDate", isoDay(schedule.end(), "17:00:00"));
  addText(project, "DurationFormat", std::to_string(kElapsedDays));
  pugi::xml_node tasks = project.append_child("Tasks");
  const auto spans = drawnSpans(schedule, rows);
  int id = 0, section = 0, inSection = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const works::BudgetRow& row = rows[i];
    if (row.kind == works::row_kind::kSubtotal) continue;
    const bool title = row.kind == works::row_kind::kTitle;
    if (title) {
      ++section;
      inSection = 0;
    } else {
      ++inSection;
    }
    const auto [first, last] = spans[i];
    pugi::xml_node task = tasks.append_child("Task");
    addText(task, "UID", std::to_string(row.account));
    addText(task, "ID", std::to_string(++id));
    addText(task, "Name", text::clip(row.text));
    const bool nested = !title && section > 0;
    addText(task, "OutlineNumber",
            nested ? std::to_string(section) + "." + std::to_string(inSection)
                   : std::to_string(title ? section : inSection));
    addText(task, "OutlineLevel", nested ? "2" : "1");
    addText(task, "Start", isoDay(first, "08:00:00"));
    addText(task, "Finish", isoDay(last, "17:00:00"));
    addText(task, "Duration", "PT" + std::to_string(24 * (last - first + 1)) + "H0M0S");
    addText(task, "DurationFormat", std::to_string(kElapsedDays));
    addText(task, "Summary", title ? "1" : "0");
  }
  const std::filesystem::path scratch = file.string() + ".escribiendo";
  if (!doc.save_file(scratch.c_str(), "  ", pugi::format_default, pugi::encoding_utf8))
    return Status::error(Status::Code::kIoError, "no se pudo escribir " + file.string());
  std::error_code ec;
  std::filesystem::rename(scratch, file, ec);
  if (ec) {
    std::filesystem::remove(scratch, ec);
    return Status::error(Status::Code::kIoError, "no se pudo escribir " + file.string());
  }
  return Status::ok();
}

Status readProjectXml(const std::filesystem::path& file, const tender::Schedule& current,
                      const std::vector<works::BudgetRow>& rows, tender::Schedule* schedule) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(file.c_str());
  if (!parsed)
    return Status::error(Status::Code::kInvalid,
                         file.filename().string() + " no es un archivo XML legible: " + parsed.description());
  const pugi::xml_node project = doc.child("Project");
  if (!project) return Status::error(Status::Code::kInvalid, file.filename().string() + " no es un proyecto XML");
  tender::Schedule read = current;
  read.start = dayOfIso(project.child_value("StartDate"));
  const int32_t finish = dayOfIso(project.child_value("FinishDate"));
  if (read.start == 0 || finish < read.start)
    return Status::error(Status::Code::kInvalid, "el proyecto no tiene fechas de inicio y fin válidas");
  read.days = finish - read.start + 1;

  std::map<int32_t, size_t> rowIndex;
  for (size_t i = 0; i < rows.size(); ++i) rowIndex[rows[i].account] = i;
  const auto spans = drawnSpans(current, rows);
  std::map<int32_t, tender::RowDates> own;
  for (const tender::RowDates& dates : current.rows) own[dates.account] = dates;
  std::set<int64_t> seen;
  for (pugi::xml_node task : project.child("Tasks").children("Task")) {
    const std::string name = task.child_value("Name");
    const std::string uid = task.child_value("UID");
    const auto account = text::parseInteger(uid);
    if (!account || *account == 0) continue;  // the project's own summary task
    if (!seen.insert(*account).second)
      return Status::error(Status::Code::kInvalid, "la tarea " + uid + " (" + name + ") aparece dos veces");
    auto at = rowIndex.find(static_cast<int32_t>(*account));
    if (at == rowIndex.end() || rows[at->second].kind == works::row_kind::kSubtotal)
      return Status::error(Status::Code::kInvalid,
                           "la tarea " + uid + " (" + name + ") no es un renglón del presupuesto de la obra");
    const int32_t first = dayOfIso(task.child_value("Start")), last = dayOfIso(task.child_value("Finish"));
    if (first == 0 || last < first)
      return Status::error(Status::Code::kInvalid, "la tarea " + uid + " (" + name + ") no tiene fechas válidas");
    if (std::make_pair(first, last) == spans[at->second]) continue;
    own[static_cast<int32_t>(*account)] = {static_cast<int32_t>(*account), first, last - first + 1, {}};
  }
  read.rows.clear();
  for (auto& [account, dates] : own) read.rows.push_back(std::move(dates));
  *schedule = std::move(read);
  return Status::ok();
}

}  // namespace velmora::exchange
