// The work programmes of the demo's CASA01: every input's, machine's and
// row's periods add up to the explosion's and the budget's whole-work
// figures on any schedule, a section's inputs fall in its own periods, and
// the staff are paid by calendar month.
#include "tender/programmes.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <random>

#include <pugixml.hpp>

#include "app/demo_data.h"
#include "app/programme_json.h"
#include "exchange/project_xml.h"
#include "fixture.h"
#include "framework/dates.h"
#include "framework/money.h"
#include "tables/relations.h"
#include "tender/build_up_store.h"
#include "tender/work_tender.h"
#include "works/work.h"

namespace velmora::tender {
namespace {

int32_t day(int d, int m, int y) { return dates::dayNumber(y, m, d); }

int64_t sum(const std::vector<int64_t>& v) { return std::accumulate(v.begin(), v.end(), int64_t{0}); }

class ProgrammesTest : public velmora::testing::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    ASSERT_TRUE(app::createDemoInstallation(inst, errors));
    std::optional<works::OpenWork> opened;
    ASSERT_TRUE(works::openWork(inst, errors, "CASA01", &opened));
    work = *opened;
    explosion = std::make_unique<works::WorkExplosion>(work.inst, errors, work.header, work.zone);
    explosion->keepRowUses();
    ASSERT_TRUE(explosion->run(0, 0));
    offer = proposal(explosion->rows(), directCostFactor(work.header), 16);
  }
  // March to July 2027, by month.
  static Schedule fiveMonths() {
    Schedule schedule;
    schedule.start = day(1, 3, 2027);
    schedule.days = 153;
    return schedule;
  }
  WorkProgrammes programmesOf(const Schedule& schedule, const BuildUp& buildUp = {}) {
    EXPECT_TRUE(validateSchedule(schedule, explosion->rows()));
    return workProgrammes(schedule, *explosion, offer, buildUp);
  }

  works::OpenWork work;
  std::unique_ptr<works::WorkExplosion> explosion;
  Proposal offer;
};

TEST_F(ProgrammesTest, EveryLineAddsUpToTheExplosionAndTheBudgetOnAnySchedule) {
  std::vector<Schedule> schedules;
  Schedule sections = fiveMonths();  // in sequence, overlapping, one by percentages
  sections.rows = {{10, day(1, 3, 2027), 20, {}},
                   {80, day(15, 3, 2027), 30, {}},
                   {140, day(10, 4, 2027), 60, {}},
                   {200, day(1, 5, 2027), 45, {}},
                   {240, 0, 0, {0, 0, 10, 40, 50}}};
  schedules.push_back(sections);
  std::mt19937 random(2027);  // each concept on dates of its own, by week
  Schedule scattered = fiveMonths();
  scattered.period = PeriodKind::kWeek;
  for (const works::BudgetRow& row : explosion->rows()) {
    if (row.kind != works::row_kind::kConcept) continue;
    const int offset = static_cast<int>(random() % 150);
    scattered.rows.push_back(
        {row.account, scattered.start + offset, 1 + static_cast<int>(random() % (153 - offset)), {}});
  }
  schedules.push_back(scattered);

  for (const Schedule& schedule : schedules) {
    const WorkProgrammes programmes = programmesOf(schedule);
    SCOPED_TRACE(periodKindName(schedule.period));
    // The labour and materials programmes list the explosion's inputs in its order.
    const auto& inputs = explosion->inputs();
    size_t labour = 0, materials = 0;
    for (const works::ExplodedInput& in : inputs) {
      const bool toLabour = in.kind == 4 || in.kind == 6, money = in.kind == 5 || in.kind == 6;
      const Programme& programme = toLabour ? programmes.labour : programmes.materials;
      size_t& next = toLabour ? labour : materials;
      ASSERT_LT(next, programme.lines.size());
      const ProgrammeLine& line = programme.lines[next++];
      EXPECT_EQ(line.account, in.account);
      EXPECT_EQ(sum(line.quantities), money ? 0 : money::cents(in.quantity)) << line.account;
      EXPECT_EQ(sum(line.amounts), money::cents(money ? in.quantity : in.quantity * in.price)) << line.account;
    }
    EXPECT_EQ(labour + materials, programmes.labour.lines.size() + programmes.materials.lines.size());
    ASSERT_EQ(programmes.machinery.lines.size(), explosion->machines().size());
    for (size_t k = 0; k < explosion->machines().size(); ++k)
      EXPECT_EQ(sum(programmes.machinery.lines[k].quantities), money::cents(explosion->machines()[k].hours));
    EXPECT_EQ(sum(programmes.execution.periodAmounts), offer.total);
    EXPECT_EQ(sum(programmes.expenditure.periodAmounts), offer.directCost);
  }
}

TEST_F(ProgrammesTest, ASectionsInputsFallInItsOwnPeriods) {
  // PRELIMINARES (rows 20 to 60) all in March; everything else from May on.
  Schedule schedule = fiveMonths();
  schedule.rows = {{10, day(1, 3, 2027), 31, {}}};
  for (int32_t title : {80, 140, 200, 240, 320}) schedule.rows.push_back({title, day(1, 5, 2027), 92, {}});
  const WorkProgrammes programmes = programmesOf(schedule);
  int64_t preliminaries = 0;
  std::map<size_t, double> marchInputs;
  for (const works::RowUses& uses : explosion->rowUses()) {
    const works::BudgetRow& row = explosion->rows()[uses.row];
    if (row.account > 70) continue;
    preliminaries += money::cents(row.amount);
    for (const auto& [index, quantity] : uses.inputs) marchInputs[index] += quantity;
  }
  EXPECT_EQ(programmes.expenditure.periodAmounts[0], preliminaries);
  EXPECT_EQ(programmes.expenditure.periodAmounts[1], 0);  // April: nothing
  std::map<int32_t, const ProgrammeLine*> lines;
  for (const Programme* p : {&programmes.labour, &programmes.materials})
    for (const ProgrammeLine& line : p->lines) lines[line.account] = &line;
  for (const auto& [index, quantity] : marchInputs) {
    const works::ExplodedInput& in = explosion->inputs()[index];
    if (in.kind == 5 || in.kind == 6) continue;
    EXPECT_NEAR(static_cast<double>(lines.at(in.account)->quantities[0]), quantity * 100, 1.0) << in.account;
  }
}

TEST_F(ProgrammesTest, StaffArePaidByCalendarMonthFromTheirFirstMonth) {
  BuildUp buildUp;
  IndirectItem superintendent;
  superintendent.description = "SUPERINTENDENTE";
  superintendent.monthlySalary = 30000;
  superintendent.months = 3;
  superintendent.firstMonth = 2;
  IndirectItem office;  // no salary: not staff of the programme
  office.description = "PAPELERIA";
  office.site = 5000;
  buildUp.indirects = {office, superintendent};
  const WorkProgrammes programmes = programmesOf(fiveMonths(), buildUp);
  ASSERT_EQ(programmes.staff.lines.size(), 1u);
  const ProgrammeLine& line = programmes.staff.lines.front();
  EXPECT_EQ(line.description, "SUPERINTENDENTE");
  EXPECT_EQ(line.amounts, (std::vector<int64_t>{0, 3'000'000, 3'000'000, 3'000'000, 0}));
  EXPECT_EQ(line.quantities, (std::vector<int64_t>{0, 100, 100, 100, 0}));
}

Schedule demoLikeSchedule() {
  Schedule schedule;
  schedule.start = day(1, 3, 2027);
  schedule.days = 153;
  schedule.period = PeriodKind::kFortnight;
  schedule.rows = {{10, day(1, 3, 2027), 20, {}},
                   {30, day(5, 3, 2027), 3, {}},
                   {80, day(15, 3, 2027), 30, {}},
                   {240, 0, 0, {0, 0, 0, 0, 10, 10, 20, 20, 20, 20}}};
  return schedule;
}

TEST_F(ProgrammesTest, TheScheduleComesBackWholeFromJsonAndFromMicrosoftProjectXml) {
  const Schedule schedule = demoLikeSchedule();
  ASSERT_TRUE(validateSchedule(schedule, explosion->rows()));
  Schedule fromJson;
  ASSERT_TRUE(app::scheduleFromJson(nlohmann::json::parse(app::scheduleJson(schedule).dump()), &fromJson));
  EXPECT_EQ(fromJson.start, schedule.start);
  EXPECT_EQ(fromJson.days, schedule.days);
  EXPECT_EQ(fromJson.period, schedule.period);
  EXPECT_EQ(fromJson.rows, schedule.rows);

  const auto file = dir / "programa.xml";
  ASSERT_TRUE(exchange::writeProjectXml(file, "CASA", schedule, explosion->rows()));
  Schedule fromXml;
  ASSERT_TRUE(exchange::readProjectXml(file, schedule, explosion->rows(), &fromXml));
  EXPECT_EQ(fromXml.start, schedule.start);
  EXPECT_EQ(fromXml.days, schedule.days);
  EXPECT_EQ(fromXml.rows, schedule.rows);

  // Row 20 moved in the scheduling program: it gets dates of its own.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(file.c_str()));
  for (pugi::xml_node task : doc.child("Project").child("Tasks").children("Task")) {
    if (std::string(task.child_value("UID")) != "20") continue;
    task.child("Start").text().set("2027-03-10T08:00:00");
    task.child("Finish").text().set("2027-03-19T17:00:00");
  }
  ASSERT_TRUE(doc.save_file(file.c_str()));
  ASSERT_TRUE(exchange::readProjectXml(file, schedule, explosion->rows(), &fromXml));
  std::vector<RowDates> expected = schedule.rows;
  expected.insert(expected.begin() + 1, RowDates{20, day(10, 3, 2027), 10, {}});
  EXPECT_EQ(fromXml.rows, expected);
}

// Percentages of any size come back as stored, and a row's dates follow it:
// a deleted row takes its dates along and RENUM moves the others.
TEST_F(ProgrammesTest, StoredDatesComeBackWholeAndFollowTheirRows) {
  Schedule schedule = fiveMonths();
  schedule.rows = {{20, 0, 0, {100, 0, 0, 0, 0}}, {30, day(5, 3, 2027), 3, {}}, {40, 0, 0, {12.5, 87.5, 0, 0, 0}}};
  ASSERT_TRUE(writeSchedule(work.inst, errors, 0, schedule));
  Schedule read;
  bool stored = false;
  ASSERT_TRUE(readSchedule(work.inst, errors, &read, &stored));
  EXPECT_TRUE(stored);
  EXPECT_EQ(read.rows, schedule.rows);

  auto cobr = work.inst.table("COBR", errors);
  ASSERT_TRUE(cobr->open());
  cobr->rec().clear();
  cobr->rec().setInteger("CTA", 20);
  ASSERT_TRUE(cobr->fetch(cobr->keyIndex("CTA_KEY")).found());
  tables::RelationManager relations(work.inst, errors);
  ASSERT_TRUE(relations.remove(*cobr));
  cobr->close();
  ASSERT_TRUE(works::renumber(work.inst, errors, 0));  // 30 and 40 become 20 and 30
  ASSERT_TRUE(readSchedule(work.inst, errors, &read, &stored));
  EXPECT_EQ(read.rows, (std::vector<RowDates>{{20, day(5, 3, 2027), 3, {}}, {30, 0, 0, {12.5, 87.5, 0, 0, 0}}}));
}

// Once rows have dates, the financing's months are the schedule's calendar
// months and each one's expense is the direct cost done in it plus an even
// share of the indirect costs.
TEST_F(ProgrammesTest, TheFinancingSpendsAsTheScheduleSays) {
  BuildUp buildUp;
  buildUp.mode = Mode::kPublicWorks;
  IndirectItem site;
  site.description = "RESIDENTE";
  site.site = 10'000;
  buildUp.indirects = {site};
  buildUp.financing = {"TASA", 10, 0, 0, kDefaultPaymentDays};
  buildUp.profit.net = 10;
  ASSERT_TRUE(writeBuildUp(work.inst, errors, 0, buildUp, {day(1, 3, 2027), 153}));
  for (const auto& [month, expected] : {std::pair{3, 0}, std::pair{7, 4}}) {
    Schedule schedule = fiveMonths();
    for (int32_t title : {10, 80, 140, 200, 240, 320}) schedule.rows.push_back({title, day(1, month, 2027), 31, {}});
    ASSERT_TRUE(writeSchedule(work.inst, errors, 0, schedule));
    WorkTender tender;
    ASSERT_TRUE(loadWorkTender(work, errors, &tender));
    ASSERT_TRUE(tender.scheduled);
    const auto& periods = tender.result.financing.flow.periods;
    ASSERT_GE(periods.size(), 5u);
    for (size_t m = 0; m < 5; ++m) {
      const int64_t indirect = 10'000 * 100 / 5;
      EXPECT_EQ(periods[m].expense, indirect + (static_cast<int>(m) == expected ? tender.proposal.directCost : 0))
          << "all in month " << month << ", period " << m + 1;
    }
  }
}

TEST_F(ProgrammesTest, ABadScheduleFileIsRefusedNamingItsKey) {
  struct Case {
    const char* json;
    const char* text;
  };
  const Case cases[] = {
      {R"({"inicio": "31/02/2027", "dias": 10})",
       "inicio: fecha no válida; escríbala dd/mm/aaaa, desde 1900: 31/02/2027"},
      {R"({"inicio": "1/3/27", "dias": 10})", "inicio: fecha no válida; escríbala dd/mm/aaaa, desde 1900: 1/3/27"},
      {R"({"renglones": [{"cta": 20, "porcentaje": [100]}]})", "renglones[0].porcentaje: clave desconocida"},
      {R"({"inicio": "01/03/2027", "dias": 1.5})", "dias: debe ser un número entero de días"},
      {R"({"inicio": "01/03/2027", "dias": 10, "periodo": "año"})",
       "periodo: debe ser \"mes\", \"quincena\" o \"semana\""},
      {R"({"renglones": [{"cta": 20}, {"cta": "x"}]})",
       "renglones[1].cta: debe ser la cuenta del renglón, un número entero positivo"},
      {R"({"renglones": [{"cta": 20, "porcentajes": [50, "x"]}]})",
       "renglones[0].porcentajes: debe ser una lista de números"},
  };
  for (const Case& c : cases) {
    Schedule schedule;
    const Status status = app::scheduleFromJson(nlohmann::json::parse(c.json), &schedule);
    EXPECT_EQ(status.text(), c.text) << c.json;
  }
}

}  // namespace
}  // namespace velmora::tender
