// The bid of a stored work: its build-up kept in INTE (on files and on the
// server), refused whole when a value is bad, carried by migra, and the
// budget priced with it. Sale prices are worked by hand beside each case.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "app/build_up_json.h"
#include "fixture.h"
#include "framework/money.h"
#include "framework/picture.h"
#include "services/migration.h"
#include "tender/build_up_store.h"
#include "tender/work_tender.h"
#include "works/work.h"

namespace velmora::tender {
namespace {

// Work W1: site 8 %, central 4 %, profit 10 %, other charges 2 %, VAT 16 %,
// and a budget of 10,000.00 at cost: 10 × 100.00, 2.5 × 3,000.00 and
// 1 × 1,500.00 under one title, with its subtotal.
class TenderStoreTest : public velmora::testing::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    auto obra = open("OBRA");
    tables::Record& h = obra->rec();
    h.setText("CTA", "W1");
    h.setText("OBRA", "BODEGA DE PRUEBA");
    h.setInteger("LIST", 1);
    h.setReal("INDO", 8);
    h.setReal("INDC", 4);
    h.setReal("GANA", 10);
    h.setReal("CARI", 2);
    h.setReal("IMPV", 16);
    ASSERT_TRUE(obra->insert());
    ASSERT_TRUE(works::prepareWorkDirectory(dir, "W1"));
    work = inst;
    work.workDir = works::workDirectory(dir, "W1");
    auto inob = work.table("INOB", errors);
    ASSERT_TRUE(inob->open());
    auto cobr = work.table("COBR", errors);
    ASSERT_TRUE(cobr->open());
    const struct {
      int account;
      char kind;
      double quantity;
      const char* field;
      double perUnit;
    } rows[] = {{10, 'T', 0, nullptr, 0},
                {20, 'C', 10, "TMAT", 100},
                {30, 'C', 2.5, "TOBR", 3000},
                {40, 'C', 1, "TMAT", 1500},
                {50, 'S', 0, nullptr, 0}};
    for (const auto& r : rows) {
      cobr->rec().clear();
      cobr->rec().setInteger("CTA", r.account);
      cobr->rec().setText("TIPO", std::string(1, r.kind));
      cobr->rec().setText("TEXT", "RENGLON " + std::to_string(r.account));
      cobr->rec().setReal("CANT", r.quantity);
      if (r.field) cobr->rec().setReal(r.field, r.perUnit);
      ASSERT_TRUE(cobr->insert());
    }
  }

  works::OpenWork opened() {
    std::optional<works::OpenWork> w;
    const Status s = works::openWork(inst, errors, "W1", &w);
    EXPECT_TRUE(s) << s.text();
    return *w;
  }

  // Indirect costs 400.00 central + 1,100.00 site over 10,000.00: 15 %; no
  // financing cost (rate 0); profit 10 / (1 − 0.40) = 16.6667 %; an
  // inspection charge of 0.5 %. Factor 1.15 × 1.166667 / 0.995 = 1.348409,
  // printed 1.3484.
  static BuildUp publicWorks() {
    BuildUp b;
    b.mode = Mode::kPublicWorks;
    b.indirects = {{"SUPERINTENDENTE DE OBRA", IndirectGroup::kFeesAndSalaries, 0, 600, 300, 2},
                   {"RENTA DE OFICINA", IndirectGroup::kDepreciation, 400, 500, 0, 0}};
    b.financing = {"TIIE 28 DIAS", 0, 0, 0, 41};
    b.profit = {10, 30, 10};
    b.charges = {{"INSPECCION Y VIGILANCIA", 0.5}};
    return b;
  }
  static WorkTerm term() { return {*picture::parseDate("01/02/2027"), 61}; }

  static std::string shown(const BuildUp& b, const WorkTerm& t) { return app::buildUpJson(b, t).dump(); }
  std::string storedJson(const tables::Installation& at) {
    BuildUp b;
    WorkTerm t;
    bool stored = false;
    const Status s = readBuildUp(at, errors, &b, &t, &stored);
    EXPECT_TRUE(s) << s.text();
    return stored ? shown(b, t) : "(ninguna)";
  }
  static std::vector<int64_t> saleUnits(const Proposal& p) {
    std::vector<int64_t> out;
    for (const ProposalRow& r : p.rows) out.push_back(r.saleUnit);
    return out;
  }

  tables::Installation work;
};

TEST_F(TenderStoreTest, AWorkWithoutBuildUpIsPricedFromItsHeader) {
  EXPECT_EQ(storedJson(work), "(ninguna)");
  WorkTender t;
  const Status s = loadWorkTender(opened(), errors, &t);
  ASSERT_TRUE(s) << s.text();
  EXPECT_FALSE(t.stored);
  // 8 + 4 + 2 + 10 % on the direct cost: factor 1.2400.
  EXPECT_EQ(t.result.factor.mode, Mode::kDirectCost);
  EXPECT_EQ(t.result.factor.tenThousandths, 12'400);
  EXPECT_EQ(saleUnits(t.proposal), (std::vector<int64_t>{0, 12'400, 372'000, 186'000, 0}));
  // 1,240.00 + 9,300.00 + 1,860.00; VAT 16 % of 12,400.00.
  EXPECT_EQ(t.proposal.directCost, 1'000'000);
  EXPECT_EQ(t.proposal.total, 1'240'000);
  EXPECT_EQ(t.proposal.vat, 198'400);
  EXPECT_EQ(t.proposal.totalWithVat, 1'438'400);
}

TEST_F(TenderStoreTest, AStoredBuildUpComesBackWholeAndPricesTheWork) {
  const Status written = writeBuildUp(work, errors, 7, publicWorks(), term());
  ASSERT_TRUE(written) << written.text();
  EXPECT_EQ(storedJson(work), shown(publicWorks(), term()));

  WorkTender t;
  const Status s = loadWorkTender(opened(), errors, &t);
  ASSERT_TRUE(s) << s.text();
  EXPECT_TRUE(t.stored);
  EXPECT_EQ(t.months, 3);  // 61 days: two whole months and one begun
  EXPECT_EQ(t.result.factor.mode, Mode::kPublicWorks);
  EXPECT_EQ(t.result.indirects.total.centralOffice, 40'000);
  EXPECT_EQ(t.result.indirects.total.site, 110'000);
  EXPECT_EQ(t.result.factor.tenThousandths, 13'484);
  // 100.00, 3,000.00 and 1,500.00 × 1.3484.
  EXPECT_EQ(saleUnits(t.proposal), (std::vector<int64_t>{0, 13'484, 404'520, 202'260, 0}));
  // 10 × 134.84 + 2.5 × 4,045.20 + 2,022.60; the subtotal is their sum.
  EXPECT_EQ(t.proposal.rows[4].amount, 1'348'400);
  EXPECT_EQ(t.proposal.total, 1'348'400);
  EXPECT_EQ(t.proposal.vat, 215'744);

  // Written again, it replaces the one before, records and all.
  BuildUp fewer = publicWorks();
  fewer.indirects.pop_back();
  fewer.charges.clear();
  ASSERT_TRUE(writeBuildUp(work, errors, 7, fewer, term()));
  EXPECT_EQ(storedJson(work), shown(fewer, term()));
}

TEST_F(TenderStoreTest, ABadBuildUpIsRefusedNamingItsFieldAndNothingIsWritten) {
  ASSERT_TRUE(writeBuildUp(work, errors, 7, publicWorks(), term()));
  const std::string before = storedJson(work);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* field;
    std::function<void(BuildUp&, WorkTerm&)> spoil;
  } cases[] = {
      {"indirectos[2].obra", [](BuildUp& b, WorkTerm&) { b.indirects[1].site = -1; }},
      {"financiamiento.tasa_anual", [nan](BuildUp& b, WorkTerm&) { b.financing.indicatorRate = nan; }},
      {"cargos_adicionales",
       [](BuildUp& b, WorkTerm&) {
         b.charges.push_back({"OTRO", 99.5});
       }},
      {"indirectos[1].concepto", [](BuildUp& b, WorkTerm&) { b.indirects[0].description = std::string(81, 'A'); }},
      {"cargos_adicionales[1].nombre", [](BuildUp& b, WorkTerm&) { b.charges[0].name = " "; }},
      {"financiamiento.dias_pago", [](BuildUp& b, WorkTerm&) { b.financing.paymentDays = 366; }},
      {"utilidad.neta", [](BuildUp& b, WorkTerm&) { b.profit.net = 1e300; }},
      {"dias", [](BuildUp&, WorkTerm& t) { t.days = 0; }},  // obra pública needs the term
      {"dias", [](BuildUp&, WorkTerm& t) { t.days = -30; }},
  };
  for (const auto& c : cases) {
    BuildUp b = publicWorks();
    WorkTerm t = term();
    c.spoil(b, t);
    const Status s = writeBuildUp(work, errors, 7, b, t);
    EXPECT_FALSE(s) << c.field;
    EXPECT_EQ(s.text().rfind(std::string(c.field) + ":", 0), 0u) << s.text();
    EXPECT_EQ(storedJson(work), before) << c.field;
  }
}

TEST_F(TenderStoreTest, AStoredRecordThatIsNotOfABuildUpIsRefused) {
  ASSERT_TRUE(writeBuildUp(work, errors, 7, publicWorks(), term()));
  auto inte = work.table("INTE", errors);
  ASSERT_TRUE(inte->open());
  inte->rec().clear();
  inte->rec().setInteger("CTA", 9);
  inte->rec().setText("TIPO", "X");
  ASSERT_TRUE(inte->insert());
  BuildUp b;
  WorkTerm t;
  bool stored = false;
  const Status s = readBuildUp(work, errors, &b, &t, &stored);
  EXPECT_FALSE(s);
  EXPECT_NE(s.text().find("INTE, registro 9"), std::string::npos) << s.text();
  WorkTender tender;
  EXPECT_FALSE(loadWorkTender(opened(), errors, &tender));
}

TEST_F(TenderStoreTest, MigraCarriesTheBuildUp) {
  ASSERT_TRUE(writeBuildUp(work, errors, 7, publicWorks(), term()));
  tables::Installation copy;
  copy.dataDir = dir / "copia";
  copy.settingsDir = dir / "copia" / "settings";
  std::filesystem::create_directories(copy.settingsDir);
  services::MigrationReport report;
  const Status s = services::migrateInstallation(inst, copy, errors, &report, [](const std::string&) {});
  ASSERT_TRUE(s) << s.text();
  tables::Installation copiedWork = copy;
  copiedWork.workDir = works::workDirectory(copy.dataDir, "W1");
  EXPECT_EQ(storedJson(copiedWork), shown(publicWorks(), term()));
}

}  // namespace
}  // namespace velmora::tender
