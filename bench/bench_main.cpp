// Velmora benchmarks: each line compares our code with a reference measured
// in the same run, so that the ratio holds on a noisy machine:
//   NAME ours=<seconds> reference=<seconds> ratio=<ours/reference>
// Each side runs several times, alternating, and its best time counts.
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog/analysis.h"
#include "catalog/pricing.h"
#include "comparison.h"
#include "estimate/zones.h"
#include "framework/dates.h"
#include "framework/error_reporter.h"
#include "framework/text.h"
#include "reference_installation.h"
#include "reports/budget_report.h"
#include "reports/explosion_report.h"
#include "reports/page.h"
#include "reports/painter.h"
#include "reports/proposal_report.h"
#include "server_bench.h"
#include "tables/installation.h"
#include "tables/relations.h"
#include "tables/table.h"
#include "tender/build_up_store.h"
#include "tender/work_programmes.h"
#include "tender/work_tender.h"
#include "ui/browse/table_model.h"
#include "ui/catalog/input_screens.h"
#include "ui/reports/report_preview.h"
#include "ui/works/budget_window.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include "exchange/bc3_catalogue.h"
#include "exchange/price_import.h"
#include "exchange/xlsx_reader.h"
#include "framework/money.h"
#include "framework/whole_file.h"
#include "services/backup.h"
#include "services/online_update.h"

#include <xlsxwriter.h>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include "net/ftp_client.h"
#include "tables/catalogue.h"
#include "works/budget.h"

namespace fs = std::filesystem;
using namespace velmora;
using namespace velmora::tables;

namespace {

using Seconds = std::chrono::duration<double>;

using bench::compare;
using bench::report;
using bench::timeIt;

struct InputRow {
  int cta;
  std::string text, tex1, gene, llav, unid;
  int tipo;
  double cost[5];
  int fech[5];
};

std::vector<InputRow> makeInputs(int n) {
  std::mt19937 random(42);
  const char* words[] = {"CEMENTO", "ARENA", "GRAVA", "VARILLA", "ALAMBRE", "CLAVO", "MADERA", "TABIQUE",
                         "BLOCK",   "YESO",  "CAL",   "PINTURA", "TUBO",    "CABLE", "AZULEJO"};
  std::vector<InputRow> rows;
  for (int i = 1; i <= n; ++i) {
    InputRow r;
    r.cta = i;
    r.text = std::string(words[random() % 15]) + " " + std::to_string(random() % 1000) + " MM";
    r.tex1 = "DESCRIPCION COMPLEMENTARIA";
    r.gene = "M" + std::to_string(random() % 50);
    r.llav = std::to_string(100000 + i);
    r.unid = "PZA";
    r.tipo = 3 + static_cast<int>(random() % 2);
    for (int z = 0; z < 5; ++z) {
      r.cost[z] = (random() % 100000) / 100.0;
      r.fech[z] = 45000 + static_cast<int>(random() % 1000);
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

void fill(Record& rec, const InputRow& r) {
  rec.setInteger("CTA", r.cta);
  rec.setText("TEXT", r.text);
  rec.setText("TEX1", r.tex1);
  rec.setInteger("TIPO", r.tipo);
  rec.setText("GENE", r.gene);
  rec.setText("LLAV", r.llav);
  rec.setText("UNID", r.unid);
  for (int z = 0; z < 5; ++z) {
    rec.setReal("COST", r.cost[z], z + 1);
    rec.setInteger("FECH", r.fech[z], z + 1);
  }
}

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

const char* kInsertSql =
    "INSERT INTO INBA(CTA,TEXT,TEX1,TIPO,GENE,LLAV,UNID,COST_1,COST_2,COST_3,COST_4,COST_5,"
    "FECH_1,FECH_2,FECH_3,FECH_4,FECH_5,USUA,ACFE,ACHO,GENE_F,LLAV_F,TEXT_F,_ver) "
    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1)";

// Raw inserts of the same rows into the same schema (folded key texts are
// computed beforehand, as any program keeping such keys would have to).
void rawInsert(const fs::path& file, const std::vector<InputRow>& rows,
               const std::vector<std::array<std::string, 3>>& folded) {
  sqlite3* db;
  sqlite3_open(file.string().c_str(), &db);
  sqlite3_stmt* s;
  check(sqlite3_prepare_v2(db, kInsertSql, -1, &s, nullptr), db);
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (size_t i = 0; i < rows.size(); ++i) {
    const InputRow& r = rows[i];
    int p = 1;
    sqlite3_bind_int64(s, p++, r.cta);
    sqlite3_bind_text(s, p++, r.text.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, p++, r.tex1.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(s, p++, r.tipo);
    sqlite3_bind_text(s, p++, r.gene.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, p++, r.llav.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, p++, r.unid.c_str(), -1, SQLITE_STATIC);
    for (int z = 0; z < 5; ++z) sqlite3_bind_double(s, p++, r.cost[z]);
    for (int z = 0; z < 5; ++z) sqlite3_bind_int64(s, p++, r.fech[z]);
    sqlite3_bind_int64(s, p++, 0);
    sqlite3_bind_int64(s, p++, 46000);
    sqlite3_bind_int64(s, p++, 1);
    for (int k = 0; k < 3; ++k) sqlite3_bind_text(s, p++, folded[i][k].c_str(), -1, SQLITE_STATIC);
    check(sqlite3_step(s), db);
    sqlite3_reset(s);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

}  // namespace

// The floor of CALCULA: reading with raw SQLite every row, line, input and
// machine it needs, and writing every row once, in one transaction.
void rawCalculaFloor(const fs::path& dataDir, const fs::path& workDir) {
  sqlite3* db;
  sqlite3_open((workDir / "OBRA1").string().c_str(), &db);
  for (const auto& [file, schema] : std::vector<std::pair<fs::path, const char*>>{{workDir / "OBRA3", "w3"},
                                                                                  {dataDir / "DATA6", "d6"},
                                                                                  {dataDir / "DATA4", "d4"},
                                                                                  {dataDir / "DATA5", "d5"}}) {
    sqlite3_stmt* attach;
    sqlite3_prepare_v2(db, (std::string("ATTACH DATABASE ? AS ") + schema).c_str(), -1, &attach, nullptr);
    sqlite3_bind_text(attach, 1, file.string().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(attach);
    sqlite3_finalize(attach);
  }
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  double sink = 0;
  const auto readAll = [&](const char* sql) {
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c) sink += sqlite3_column_double(st, c);
    }
    sqlite3_finalize(st);
  };
  readAll("SELECT MATE, CATE, TOTA FROM w3.INOB ORDER BY CTA");
  readAll("SELECT MATE, CATE, TOTA FROM d6.INCO ORDER BY CTA");
  readAll("SELECT CTA, TIPO, COST_1 FROM d4.INBA");
  readAll(
      "SELECT EQUI, NEUM, NNEU, FINA, HORV, HORL, CACE, SEGU, FACT, HACE, COLU, ACEI, ANUA, SUEL, COMB, CONS FROM "
      "d5.MABA");
  std::vector<std::pair<int64_t, double>> rows;
  sqlite3_stmt* st;
  sqlite3_prepare_v2(db, "SELECT _id, CANT FROM COBR ORDER BY CTA", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) rows.push_back({sqlite3_column_int64(st, 0), sqlite3_column_double(st, 1)});
  sqlite3_finalize(st);
  sqlite3_prepare_v2(
      db, "UPDATE COBR SET TOBR=?, TMAT=?, TCOS=?, TPOR=?, PUNI=?, IMPO=?, \"_ver\"=\"_ver\"+1 WHERE \"_id\"=?", -1,
      &st, nullptr);
  for (const auto& [id, qty] : rows) {
    for (int p = 1; p <= 4; ++p) sqlite3_bind_double(st, p, sink * 1e-12);
    sqlite3_bind_double(st, 5, qty);
    sqlite3_bind_double(st, 6, qty * 2);
    sqlite3_bind_int64(st, 7, id);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The floor of the explosion: every row, line, input and machine it needs,
// read once with raw SQLite, nothing multiplied and nothing written.
void rawExplosionFloor(const fs::path& dataDir, const fs::path& workDir) {
  sqlite3* db;
  sqlite3_open((workDir / "OBRA1").string().c_str(), &db);
  for (const auto& [file, schema] : std::vector<std::pair<fs::path, const char*>>{{workDir / "OBRA2", "w2"},
                                                                                  {workDir / "OBRA3", "w3"},
                                                                                  {dataDir / "DATA6", "d6"},
                                                                                  {dataDir / "DATA4", "d4"},
                                                                                  {dataDir / "DATA5", "d5"}}) {
    sqlite3_stmt* attach;
    sqlite3_prepare_v2(db, (std::string("ATTACH DATABASE ? AS ") + schema).c_str(), -1, &attach, nullptr);
    sqlite3_bind_text(attach, 1, file.string().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(attach);
    sqlite3_finalize(attach);
  }
  double sink = 0;
  for (const char* sql :
       {"SELECT CTA, CANT FROM COBR ORDER BY CTA", "SELECT CTA, MATE, CATE, TOTA FROM w3.INOB ORDER BY CTA",
        "SELECT CTA, MATE, CATE, TOTA FROM d6.INCO ORDER BY CTA", "SELECT CTA, TIPO, COST_1, TEXT, UNID FROM d4.INBA",
        "SELECT * FROM w2.IOBR",
        "SELECT CTA, EQUI, NEUM, NNEU, FINA, HORV, HORL, CACE, SEGU, FACT, HACE, COLU, ACEI, ANUA, SUEL, "
        "COMB, CONS, TEXT FROM d5.MABA"}) {
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c) sink += sqlite3_column_double(st, c);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  if (sink == -1) std::fprintf(stderr, "explosion floor: %f\n", sink);
}

// RENUM in raw SQL: the same updates, record by record, in one transaction.
void rawRenumber(const fs::path& workDir) {
  sqlite3* db;
  sqlite3_open((workDir / "OBRA1").string().c_str(), &db);
  sqlite3_stmt* st;
  sqlite3_prepare_v2(db, "ATTACH DATABASE ? AS w3", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, (workDir / "OBRA3").string().c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_step(st);
  sqlite3_finalize(st);
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  const auto ids = [&](const char* sql) {
    std::vector<std::pair<int64_t, int64_t>> out;
    sqlite3_stmt* q;
    sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW) out.push_back({sqlite3_column_int64(q, 0), sqlite3_column_int64(q, 1)});
    sqlite3_finalize(q);
    return out;
  };
  const auto rows = ids("SELECT _id, CTA FROM COBR ORDER BY CTA");
  const auto lines = ids("SELECT _id, CTA FROM w3.INOB ORDER BY CTA");
  sqlite3_stmt *row, *line;
  sqlite3_prepare_v2(db, "UPDATE COBR SET CTA=?, \"_ver\"=\"_ver\"+1 WHERE \"_id\"=?", -1, &row, nullptr);
  sqlite3_prepare_v2(db, "UPDATE w3.INOB SET CTA=?, \"_ver\"=\"_ver\"+1 WHERE \"_id\"=?", -1, &line, nullptr);
  const auto set = [](sqlite3_stmt* u, int64_t value, int64_t id) {
    sqlite3_bind_int64(u, 1, value);
    sqlite3_bind_int64(u, 2, id);
    sqlite3_step(u);
    sqlite3_reset(u);
  };
  for (const auto& [id, cta] : rows) set(row, cta + 1000000, id);
  for (const auto& [id, cta] : lines) set(line, cta + 100000000, id);
  size_t next = 0;
  int64_t n = 10;
  for (const auto& [id, cta] : rows) {
    while (next < lines.size() && lines[next].second / 100 < cta) ++next;
    for (int64_t k = 0; next < lines.size() && lines[next].second / 100 == cta; ++k, ++next)
      set(line, n * 100 + k, lines[next].first);
    set(row, n, id);
    n += 10;
  }
  sqlite3_finalize(row);
  sqlite3_finalize(line);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// A dense page of a budget: a header and 55 rows of seven columns.
reports::Page densePage(int number) {
  reports::Page p;
  const auto text = [&p](double x, double y, double w, std::string s, reports::Align a = reports::Align::kLeft) {
    reports::TextItem t;
    t.x = x;
    t.y = y;
    t.width = w;
    t.text = std::move(s);
    t.align = a;
    t.font.size = 7;
    p.texts.push_back(std::move(t));
  };
  text(40, 30, 532, "PRESUPUESTO DE OBRA: CASA HABITACION DE DOS NIVELES", reports::Align::kCenter);
  text(432, 44, 140, reports::kPagePlaceholder, reports::Align::kRight);
  for (int r = 0; r < 55; ++r) {
    const double y = 70 + r * 12.5;
    const int row = number * 55 + r;
    text(40, y, 40, std::to_string(row * 10), reports::Align::kRight);
    text(84, y, 230, "CONCEPTO DE OBRA NUMERO " + std::to_string(row) + " CON SU DESCRIPCION");
    text(316, y, 30, "M2");
    text(350, y, 60, std::to_string(row % 900) + ".50", reports::Align::kRight);
    text(414, y, 70, std::to_string(row % 7000) + ".25", reports::Align::kRight);
    text(488, y, 84, std::to_string(row * 3) + ".75", reports::Align::kRight);
    p.lines.push_back({40, y + 11, 572, y + 11, 0.2});
  }
  return p;
}

// A run of `pages` dense pages: laid out into a spool, numbered, written to
// PDF. Returns the peak resident memory of the process in kilobytes.
long reportRun(size_t pages, const fs::path& pdf) {
  reports::Spool spool;
  for (size_t i = 0; i < pages; ++i) bench::must(spool.add(densePage(static_cast<int>(i))));
  bench::must(spool.numberPages(true));
  bench::must(reports::writePdf(spool, reports::selectPages(spool.count(), {}, reports::PageSet::kAll), pdf));
  // The peak of this process's own memory (VmHWM starts anew at exec; the
  // rusage figure would carry the forking parent's).
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The same run in a fresh process of this program (not a fork, whose memory
// would count the parent's), for its own peak memory.
long reportRunPeak(const char* self, size_t pages, const fs::path& pdf) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    const std::string count = std::to_string(pages), file = pdf.string();
    execl(self, self, "--report-run", count.c_str(), file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buf[64] = {};
  (void)!read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return std::atol(buf);
}

// The backup of an installation (its system files and the work REF) against
// `zip -r -9` of the same files: time, and the archives' total size.
void benchBackup(const Installation& inst, const fs::path& root) {
  const fs::path oursDir = root / "backup-ours", refDir = root / "backup-zip";
  const fs::path workDir = inst.dataDir / "REF";
  uint64_t oursSize = 0, refSize = 0;
  const auto sizeOf = [](const fs::path& dir) {
    uint64_t total = 0;
    for (const auto& e : fs::directory_iterator(dir)) total += fs::file_size(e.path());
    return total;
  };
  compare(
      "backup", 3,
      [&](bool forOurs) {
        fs::remove_all(forOurs ? oursDir : refDir);
        fs::create_directories(forOurs ? oursDir : refDir);
      },
      [&] {
        services::BackupRequest request;
        request.destination = oursDir;
        request.works = {"REF"};
        services::ZipArchiver archiver;
        for (const auto& a : services::runBackup(inst, request, archiver)) {
          if (!a.status) {
            std::fprintf(stderr, "backup: %s\n", a.failure.c_str());
            std::exit(1);
          }
        }
        oursSize = sizeOf(oursDir);
      },
      [&] {
        std::string files;
        for (const auto& e : fs::directory_iterator(inst.dataDir)) {
          if (e.is_regular_file()) files += " '" + e.path().string() + "'";
        }
        const std::string system = "zip -q -r -9 -j '" + (refDir / "OBRAS.zip").string() + "'" + files;
        const std::string work = "zip -q -r -9 -j '" + (refDir / "REF.zip").string() + "' '" + workDir.string() + "'";
        if (std::system(system.c_str()) != 0 || std::system(work.c_str()) != 0) std::exit(1);
        refSize = sizeOf(refDir);
      });
  std::printf("backup-size ours=%llu reference=%llu ratio=%.3f\n", static_cast<unsigned long long>(oursSize),
              static_cast<unsigned long long>(refSize), static_cast<double>(oursSize) / static_cast<double>(refSize));
  std::fflush(stdout);
}

// MOV_ACT of 50,000 inputs (45,000 new prices, 5,000 new inputs) against the
// same changes made with raw SQLite in one transaction.
// The base inputs `rows` in `dir`'s INBA, through the table layer.
void writeInputs(const fs::path& dir, const std::vector<InputRow>& rows, ErrorReporter& errors) {
  fs::create_directories(dir);
  auto inba = Installation{dir, dir, {}}.table("INBA", errors);
  bench::must(inba->open());
  bench::must(inba->begin());
  for (const auto& r : rows) {
    inba->rec().clear();
    fill(inba->rec(), r);
    bench::must(inba->insert());
  }
  bench::must(inba->commit());
}

void benchMerge(const fs::path& root, const std::vector<InputRow>& rows, ErrorReporter& errors) {
  const fs::path pristine = root / "merge-pristine";
  Installation base{pristine, pristine, {}};
  writeInputs(pristine, rows, errors);
  {
    auto copy = base.table("INBAA", errors);
    bench::must(copy->open());
    bench::must(copy->begin());
    for (const auto& r : rows) {
      InputRow changed = r;
      changed.cta = r.cta + 5000;  // the last 5,000 are new inputs
      changed.cost[0] = r.cost[0] * 1.07;
      changed.fech[0] = 46000;
      copy->rec().clear();
      fill(copy->rec(), changed);
      bench::must(copy->insert());
    }
    bench::must(copy->commit());
  }
  const fs::path oursDir = root / "merge-ours", refDir = root / "merge-ref";
  compare(
      "merge", 3,
      [&](bool forOurs) {
        const fs::path d = forOurs ? oursDir : refDir;
        fs::create_directories(d);
        for (const char* f : {"DATA4", "DATA4A"})
          fs::copy_file(pristine / f, d / f, fs::copy_options::overwrite_existing);
      },
      [&] {
        services::MergeResult result;
        bench::must(services::mergeUpdate(Installation{oursDir, oursDir, {}}, errors, 3, {}, &result));
      },
      [&] {
        sqlite3* db = nullptr;
        sqlite3_open((refDir / "DATA4").c_str(), &db);
        check(
            sqlite3_exec(db, ("ATTACH '" + (refDir / "DATA4A").string() + "' AS a").c_str(), nullptr, nullptr, nullptr),
            db);
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_stmt *read = nullptr, *find = nullptr, *change = nullptr, *add = nullptr;
        sqlite3_prepare_v2(db, "SELECT _id, CTA, COST_1, FECH_1 FROM a.INBAA ORDER BY _id", -1, &read, nullptr);
        sqlite3_prepare_v2(db, "SELECT _id FROM main.INBA WHERE CTA=? AND CTA<>0", -1, &find, nullptr);
        sqlite3_prepare_v2(db, "UPDATE main.INBA SET COST_3=?, FECH_3=?, _ver=_ver+1 WHERE _id=?", -1, &change,
                           nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO main.INBA(CTA,TEXT,TEX1,TIPO,GENE,LLAV,UNID,COST_1,COST_2,COST_3,COST_4,"
                           "COST_5,FECH_1,FECH_2,FECH_3,FECH_4,FECH_5,USUA,ACFE,ACHO,GENE_F,LLAV_F,TEXT_F,_ver) "
                           "SELECT CTA,TEXT,TEX1,TIPO,GENE,LLAV,UNID,COST_1,COST_2,COST_3,COST_4,COST_5,FECH_1,"
                           "FECH_2,FECH_3,FECH_4,FECH_5,USUA,ACFE,ACHO,GENE_F,LLAV_F,TEXT_F,1 FROM a.INBAA WHERE _id=?",
                           -1, &add, nullptr);
        while (sqlite3_step(read) == SQLITE_ROW) {
          sqlite3_bind_int64(find, 1, sqlite3_column_int64(read, 1));
          if (sqlite3_step(find) == SQLITE_ROW) {
            sqlite3_bind_double(change, 1, sqlite3_column_double(read, 2));
            sqlite3_bind_int64(change, 2, sqlite3_column_int64(read, 3));
            sqlite3_bind_int64(change, 3, sqlite3_column_int64(find, 0));
            check(sqlite3_step(change), db);
            sqlite3_reset(change);
          } else {
            sqlite3_bind_int64(add, 1, sqlite3_column_int64(read, 0));
            check(sqlite3_step(add), db);
            sqlite3_reset(add);
          }
          sqlite3_reset(find);
        }
        for (auto* st : {read, find, change, add}) sqlite3_finalize(st);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        sqlite3_close(db);
      });
}

// 100 MB fetched from a loopback pyftpdlib server by our client against curl
// from the same server; each side logs in afresh.
// A supplier's list of 50,000 prices (xlsx) into price list 2, against what a
// user would script today: openpyxl reading the same workbook and raw SQLite
// writing the same prices, one transaction.
void benchImportPrices(const fs::path& root, const std::vector<InputRow>& rows, ErrorReporter& errors) {
  const fs::path pristine = root / "import-pristine";
  writeInputs(pristine, rows, errors);
  const fs::path book = root / "precios.xlsx";
  {
    lxw_workbook* wb = workbook_new(book.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Lista");
    worksheet_write_string(ws, 0, 0, "CUENTA", nullptr);
    worksheet_write_string(ws, 0, 1, "DESCRIPCION", nullptr);
    worksheet_write_string(ws, 0, 2, "PRECIO", nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto row = static_cast<lxw_row_t>(i + 1);
      worksheet_write_number(ws, row, 0, rows[i].cta, nullptr);
      worksheet_write_string(ws, row, 1, rows[i].text.c_str(), nullptr);
      worksheet_write_number(ws, row, 2, money::round2(rows[i].cost[1] * 1.05 + 1), nullptr);
    }
    if (workbook_close(wb) != LXW_NO_ERROR) std::exit(1);
  }
  const fs::path oursDir = root / "import-ours", refDir = root / "import-ref";
  const fs::path script = root / "importa.py";
  std::ofstream(script)
      << "import sqlite3, sys, openpyxl\n"
         "ws = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)['Lista']\n"
         "db = sqlite3.connect(sys.argv[2])\n"
         "rows = [(r[2], 46360, int(r[0])) for r in ws.iter_rows(min_row=2, values_only=True)]\n"
         "db.executemany('UPDATE INBA SET COST_2=?, FECH_2=?, _ver=_ver+1 WHERE CTA=? AND CTA<>0', rows)\n"
         "db.commit()\n";
  compare(
      "import-prices", 3,
      [&](bool forOurs) {
        const fs::path d = forOurs ? oursDir : refDir;
        fs::create_directories(d);
        fs::copy_file(pristine / "DATA4", d / "DATA4", fs::copy_options::overwrite_existing);
      },
      [&] {
        const Installation inst{oursDir, oursDir, {}};
        exchange::SheetData sheet;
        bench::must(exchange::readSheet(book, "Lista", &sheet));
        exchange::PricePlan plan;
        bench::must(
            exchange::planPriceImport(inst, errors, sheet, exchange::guessPriceColumns(sheet), 2, 46360, &plan));
        if (plan.changes.size() != rows.size()) std::exit(1);
        bench::must(exchange::applyPriceImport(inst, errors, plan, 2, 0));
      },
      [&] {
        const std::string command =
            "/usr/bin/python3 '" + script.string() + "' '" + book.string() + "' '" + (refDir / "DATA4").string() + "'";
        if (std::system(command.c_str()) != 0) std::exit(1);
      });
}

void benchFtpDownload(const fs::path& root) {
  const fs::path served = root / "ftp";
  fs::create_directories(served);
  {
    std::ofstream big(served / "GRANDE.BIN", std::ios::binary);
    std::mt19937 random(3);
    std::vector<char> block(1 << 20);
    for (auto& c : block) c = static_cast<char>(random());
    for (int i = 0; i < 100; ++i) big.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  const quint16 port = probe.serverPort();
  probe.close();
  QProcess server;
  server.start("/usr/bin/python3", {"-m", "pyftpdlib", "-i", "127.0.0.1", "-p", QString::number(port), "-d",
                                    QString::fromStdString(served.string()), "-u", "bench", "-P", "bench"});
  for (int i = 0; i < 100; ++i) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (s.waitForConnected(200)) break;
    QThread::msleep(50);
  }
  const fs::path oursFile = root / "ftp-ours.bin", curlFile = root / "ftp-curl.bin";
  compare(
      "ftp-download", 3, [](bool) {},
      [&] {
        net::FtpClient client;
        client.host = "127.0.0.1";
        client.controlPort = port;
        client.user = "bench";
        client.password = "bench";
        QEventLoop loop;
        bool ok = false;
        QObject::connect(&client, &net::FtpClient::done, &loop, [&] {
          ok = true;
          loop.quit();
        });
        QObject::connect(&client, &net::FtpClient::errorTrap, &loop, [&](const QString& text) {
          std::fprintf(stderr, "ftp-download: %s\n", text.toUtf8().constData());
          loop.quit();
        });
        client.getRemoteFile("GRANDE.BIN", QString::fromStdString(oursFile.string()));
        loop.exec();
        if (!ok || fs::file_size(oursFile) != 100u << 20) std::exit(1);
      },
      [&] {
        const std::string command = "curl -s -o '" + curlFile.string() +
                                    "' ftp://bench:bench@127.0.0.1:" + std::to_string(port) + "/GRANDE.BIN";
        if (std::system(command.c_str()) != 0) std::exit(1);
      });
  server.kill();
  server.waitForFinished(3000);
}

// The reference catalogue to FIEBDC-3 at list 1, against the same records
// written with raw SQLite reads and fprintf. The reference is handed the
// unit prices and hourly costs (computed before the clock starts): what it
// measures is the reading and the writing, which our side does as well as
// the pricing.
void benchBc3Export(const Installation& inst, const fs::path& root, ErrorReporter& errors) {
  exchange::Bc3File priced;
  bench::must(exchange::exportBc3(inst, errors, 1, &priced));
  std::unordered_map<std::string, double> priceOf;
  for (const auto& c : priced.concepts) priceOf[c.code] = c.price;
  const fs::path oursFile = root / "catalogo-ours.bc3", refFile = root / "catalogo-ref.bc3";
  compare(
      "bc3-export", 3, [](bool) {},
      [&] {
        exchange::Bc3File file;
        bench::must(exchange::exportBc3(inst, errors, 1, &file));
        bench::must(writeWholeFile(oursFile, exchange::writeBc3(file)));
      },
      [&] {
        FILE* out = std::fopen(refFile.c_str(), "wb");
        std::fprintf(out, "~V||FIEBDC-3/2016|Velmora||ANSI||1|\r\n~K|\\|0\\0\\0\\0\\0\\|4\\2\\|\r\n");
        std::map<std::string, std::vector<std::string>> chapters;
        const auto each = [&](const char* file, const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
          sqlite3* db;
          sqlite3_open((inst.dataDir / file).c_str(), &db);
          sqlite3_stmt* st;
          check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
          while (sqlite3_step(st) == SQLITE_ROW) row(st);
          sqlite3_finalize(st);
          sqlite3_close(db);
        };
        const auto txt = [](sqlite3_stmt* st, int c) {
          return reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        };
        each("DATA4", "SELECT CTA, LLAV, UNID, TEXT, COST_1, FECH_1, TIPO, TEX1, GENE FROM INBA ORDER BY CTA",
             [&](sqlite3_stmt* st) {
               const auto d = dates::civilDate(static_cast<int32_t>(sqlite3_column_int(st, 5)));
               std::fprintf(out, "~C|I%d\\%s|%s|%s|%.2f|%02d%02d%04d|%d|\r\n", sqlite3_column_int(st, 0), txt(st, 1),
                            txt(st, 2), txt(st, 3), sqlite3_column_double(st, 4), d.day, d.month, d.year,
                            sqlite3_column_int(st, 6) == 4 ? 1 : 3);
               if (*txt(st, 7)) std::fprintf(out, "~T|I%d|%s|\r\n", sqlite3_column_int(st, 0), txt(st, 7));
               chapters[txt(st, 8)].push_back("I" + std::to_string(sqlite3_column_int(st, 0)));
             });
        each("DATA5", "SELECT CTA, LLAV, TEXT, TEX1, GENE FROM MABA ORDER BY CTA", [&](sqlite3_stmt* st) {
          const std::string code = "M" + std::to_string(sqlite3_column_int(st, 0));
          std::fprintf(out, "~C|%s\\%s|HR|%s|%.2f||2|\r\n", code.c_str(), txt(st, 1), txt(st, 2), priceOf[code]);
          if (*txt(st, 3)) std::fprintf(out, "~T|%s|%s|\r\n", code.c_str(), txt(st, 3));
          chapters[txt(st, 4)].push_back(code);
        });
        std::unordered_map<int, std::string> lines;
        each("DATA6", "SELECT CTA, MATE, CATE, TOTA FROM INCO ORDER BY CTA", [&](sqlite3_stmt* st) {
          const int cate = sqlite3_column_int(st, 2);
          char buf[64];
          std::snprintf(buf, sizeof buf, "%c%d\\1\\%g\\",
                        cate == 1   ? 'C'
                        : cate == 2 ? 'M'
                                    : 'I',
                        sqlite3_column_int(st, 1), sqlite3_column_double(st, 3));
          lines[static_cast<int>(sqlite3_column_int64(st, 0) / 100)] += buf;
        });
        each("DATA3", "SELECT CTA, LLAV, UNID, TEXT, TEX1, GENE FROM COBA ORDER BY CTA", [&](sqlite3_stmt* st) {
          const int cta = sqlite3_column_int(st, 0);
          const std::string code = "C" + std::to_string(cta);
          std::fprintf(out, "~C|%s\\%s|%s|%s|%.2f||0|\r\n~D|%s|%s|\r\n", code.c_str(), txt(st, 1), txt(st, 2),
                       txt(st, 3), priceOf[code], code.c_str(), lines[cta].c_str());
          if (*txt(st, 4)) std::fprintf(out, "~T|%s|%s|\r\n", code.c_str(), txt(st, 4));
          chapters[txt(st, 5)].push_back(code);
        });
        for (const auto& [gene, codes] : chapters) {
          std::fprintf(out, "~C|%s#||%s|||0|\r\n~D|%s#|", gene.c_str(), gene.c_str(), gene.c_str());
          for (const auto& c : codes) std::fprintf(out, "%s\\1\\1\\", c.c_str());
          std::fprintf(out, "|\r\n");
        }
        std::fclose(out);
      });
}

// The seconds of one call.
double secondsOf(const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

// What opening the budget window reads: the table, the first page of rows
// with their running subtotals, the direct cost of the whole budget.
void openBudgetOnce(const Installation& where, ErrorReporter& errors) {
  auto cobr = where.table("COBR", errors);
  bench::must(cobr->open());
  ui::BudgetModel model;
  model.load(cobr.get());
  if (model.rowCount() == 0) std::fprintf(stderr, "open-budget: no rows\n");
}

// The first opening of the 5,000-row budget after another station saved
// one of its rows through the row form, against opening it again with
// nothing changed since.
void benchOpenBudgetChanged(const works::OpenWork& opened, ErrorReporter& errors) {
  const Installation& work = opened.inst;
  auto station = work.table("COBR", errors);
  auto lines = work.table("INOB", errors);
  bench::must(station->open());
  bench::must(lines->open());
  std::vector<works::BudgetRow> rows;
  bench::must(works::readBudget(*station, &rows));
  int32_t account = 0;
  for (const auto& r : rows)
    if (r.kind == works::row_kind::kConcept && r.account > 2000) {
      account = r.account;
      break;
    }
  works::WorkPricing pricing(work, errors, opened.header, opened.zone, 0);
  const std::vector<catalog::EditedLine> edited =
      catalog::loadLines(pricing.engine(), pricing.engine().workRowLines(account));
  openBudgetOnce(work, errors);
  double bestChanged = 1e9, bestSame = 1e9;
  for (int round = 0; round < 5; ++round) {
    double changed = 0, same = 0;
    for (int i = 0; i < 10; ++i) {
      station->rec().setInteger("CTA", account);
      bench::must(station->fetch(station->keyIndex("CTA_KEY")));
      station->rec().setReal("CANT", 1 + round * 10 + i);
      bench::must(works::saveBudgetRow(*station, false, account, *lines, edited));
      changed += secondsOf([&] { openBudgetOnce(work, errors); });
      same += secondsOf([&] { openBudgetOnce(work, errors); });
    }
    bestChanged = std::min(bestChanged, changed);
    bestSame = std::min(bestSame, same);
  }
  report("open-budget-changed", bestChanged, bestSame);
}

// The reference installation with a work "REF" of `rows` rows in root/name,
// made when missing.
Installation scaleInstallation(const fs::path& root, const char* name, int rows, ErrorReporter& errors) {
  const Installation inst{root / name, root / name, {}};
  if (!fs::exists(root / name)) {
    bench::ReferenceSizes sizes;
    sizes.workRows = rows;
    bench::makeReferenceInstallation(inst, errors, sizes);
  }
  return inst;
}

// CALCULA's time per row on a work of 50,000 rows against the 5,000-row
// work: the cost grows with the rows and no faster.
void benchCalculaScale(const fs::path& root, ErrorReporter& errors) {
  const auto timePerRow = [&](const char* name, int rows) {
    const Installation inst = scaleInstallation(root, name, rows, errors);
    std::optional<works::OpenWork> opened;
    bench::must(works::openWork(inst, errors, "REF", &opened));
    const Installation& work = opened->inst;
    const auto recalculate = [&] { bench::must(works::calcula(work, errors, opened->header, opened->zone, 0)); };
    recalculate();
    const fs::path pristine = root / (std::string(name) + ".pristine");
    fs::create_directories(pristine);
    for (const char* f : {"OBRA1", "OBRA2", "OBRA3"})
      fs::copy_file(work.workDir / f, pristine / f, fs::copy_options::overwrite_existing);
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
      for (const char* f : {"OBRA1", "OBRA2", "OBRA3"})
        fs::copy_file(pristine / f, work.workDir / f, fs::copy_options::overwrite_existing);
      best = std::min(best, secondsOf(recalculate));
    }
    return best / rows * 1000;  // seconds per 1,000 rows
  };
  const double large = timePerRow("scale-50000", 50000);
  const double small = timePerRow("scale-5000", 5000);
  report("calcula-scale", large, small);
}

// The bid of the 50,000-row work in mode "obra pública" over a year: its
// budget and build-up read, the indirect sheet, the financing loop over the
// monthly cash flow, the factor and every row at sale price. A figure, with
// reading the budget alone beside it.
void benchTenderBuildUp(const fs::path& root, ErrorReporter& errors) {
  const Installation inst = scaleInstallation(root, "scale-50000", 50000, errors);
  std::optional<works::OpenWork> opened;
  bench::must(works::openWork(inst, errors, "REF", &opened));
  double direct = 0;
  {
    auto cobr = opened->inst.table("COBR", errors);
    bench::must(cobr->open());
    bench::must(works::budgetDirectCost(*cobr, &direct));
  }
  if (direct == 0)  // a work made for this line alone is priced first
    bench::must(works::calcula(opened->inst, errors, opened->header, opened->zone, 0));
  // The synthetic work's figures are far beyond a real one's: the sheet's
  // amounts are fixed, and only the time counts.
  tender::BuildUp b;
  b.mode = tender::Mode::kPublicWorks;
  b.indirects = {{"SUPERINTENDENTE", tender::IndirectGroup::kFeesAndSalaries, 2'000'000, 5'000'000, 0, 0},
                 {"OFICINA DE CAMPO", tender::IndirectGroup::kDepreciation, 1'000'000, 2'000'000, 0, 0},
                 {"FIANZAS", tender::IndirectGroup::kInsuranceAndBonds, 1'000'000, 0, 0, 0}};
  b.financing = {"TIIE 28 DIAS", 10.5, 4, 30, tender::kDefaultPaymentDays};
  b.profit = {10, 30, 10};
  b.charges = {{"INSPECCION Y VIGILANCIA", 0.5}, {"CAPACITACION", 0.2}};
  bench::must(tender::writeBuildUp(opened->inst, errors, 0, b, {0, 360}));
  double best = 1e9, bestRead = 1e9;
  for (int round = 0; round < 3; ++round) {
    best = std::min(best, secondsOf([&] {
                      tender::WorkTender t;
                      bench::must(tender::loadWorkTender(*opened, errors, &t));
                    }));
    bestRead = std::min(bestRead, secondsOf([&] {
                          auto cobr = opened->inst.table("COBR", errors);
                          bench::must(cobr->open());
                          std::vector<works::BudgetRow> rows;
                          bench::must(works::readBudget(*cobr, &rows));
                        }));
  }
  report("tender-build-up", best, bestRead);
}

// A work of `rows` rows of its own in root/name with a year's schedule:
// each concept two months long, their starts staggered over the first ten
// months. Made when missing, priced first.
works::OpenWork scheduledWork(const fs::path& root, const char* name, int rows, ErrorReporter& errors) {
  const Installation inst = scaleInstallation(root, name, rows, errors);
  std::optional<works::OpenWork> opened;
  bench::must(works::openWork(inst, errors, "REF", &opened));
  std::vector<works::BudgetRow> budget;
  double direct = 0;
  {
    auto cobr = opened->inst.table("COBR", errors);
    bench::must(cobr->open());
    bench::must(works::budgetDirectCost(*cobr, &direct));
    bench::must(works::readBudget(*cobr, &budget));
  }
  if (direct == 0) bench::must(works::calcula(opened->inst, errors, opened->header, opened->zone, 0));
  tender::Schedule year;
  year.start = dates::dayNumber(2027, 1, 1);
  year.days = 365;
  int concepts = 0;
  for (const works::BudgetRow& row : budget)
    if (row.kind == works::row_kind::kConcept)
      year.rows.push_back({row.account, year.start + (concepts++ * 7) % 300, 61, {}});
  bench::must(tender::validateSchedule(year, budget));
  bench::must(tender::writeSchedule(opened->inst, errors, 0, year));
  return std::move(*opened);
}

// All programmes of a work (its bid, schedule, explosion row by row and the
// spread over the periods): the 5,000-row work against the explosion's raw
// floor, and per 1,000 rows the 50,000-row work against the 5,000-row one.
void benchProgrammes(const fs::path& root, ErrorReporter& errors) {
  const works::OpenWork small = scheduledWork(root, "programs-5000", 5000, errors);
  const auto programmes = [&errors](const works::OpenWork& work) {
    tender::WorkPlan plan;
    bench::must(tender::loadWorkPlan(work, errors, &plan));
  };
  compare(
      "programs", 3, [](bool) {}, [&] { programmes(small); },
      [&] { rawExplosionFloor(small.inst.dataDir, small.inst.workDir); });
  const works::OpenWork large = scheduledWork(root, "programs-50000", 50000, errors);
  double bestLarge = 1e9, bestSmall = 1e9;
  for (int round = 0; round < 3; ++round) {
    bestLarge = std::min(bestLarge, secondsOf([&] { programmes(large); }));
    bestSmall = std::min(bestSmall, secondsOf([&] { programmes(small); }));
  }
  report("programs-scale", bestLarge / 50, bestSmall / 5);  // seconds per 1,000 rows
}

// The proposal's catalogue of a 5,000-row work at sale price, each unit
// price and the totals in words, priced, laid out, numbered and written to
// PDF, against as many dense pages drawn straight onto the PDF writer.
void benchTenderCatalogue(const works::OpenWork& work, const fs::path& root, ErrorReporter& errors) {
  size_t pages = 0;
  const auto ours = [&] {
    tender::WorkTender bid;
    bench::must(tender::loadWorkTender(work, errors, &bid));
    // The synthetic work's quantities are far beyond a real one's: its total
    // would pass what is written in words, so the rows are priced again at a
    // thousandth of their quantities (the same rows, prices and words).
    for (works::BudgetRow& row : bid.rows) row.quantity /= 1000;
    const tender::Proposal proposal = tender::proposal(bid.rows, bid.result.factor, work.header.vat.percent);
    reports::TenderReportContext context;
    context.company = "CONSTRUCTORA";
    context.today = 1;
    context.header = work.header;
    reports::Spool spool;
    bench::must(reports::layOutProposalCatalogue(bid.rows, proposal, context, spool));
    bench::must(spool.numberPages(true));
    bench::must(
        reports::writePdf(spool, reports::selectPages(spool.count(), {}, reports::PageSet::kAll), root / "tender.pdf"));
    pages = spool.count();
  };
  ours();
  compare(
      "tender-catalogue", 3, [](bool) {}, ours,
      [&] {
        QPdfWriter writer(QString::fromStdString((root / "raw-tender.pdf").string()));
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (size_t i = 0; i < pages; ++i) {
          if (i > 0) writer.newPage();
          reports::paintPage(painter, densePage(static_cast<int>(i)), QRectF(0, 0, writer.width(), writer.height()));
        }
      });
}

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);  // fonts for the report pages and the preview
  if (argc == 4 && std::string(argv[1]) == "--report-run") {
    std::printf("%ld\n", reportRun(static_cast<size_t>(std::atol(argv[2])), argv[3]));
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--online") {
    // Only the merge and download lines, in a scratch directory.
    const fs::path scratch = argv[2];
    fs::create_directories(scratch);
    ErrorReporter quiet;
    quiet.setSilent(true);
    benchMerge(scratch, makeInputs(50000), quiet);
    benchImportPrices(scratch, makeInputs(50000), quiet);
    benchFtpDownload(scratch);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--explosion") {
    // Only the explosion line, on a reference installation kept by an earlier run.
    const fs::path kept = argv[2];
    ErrorReporter quiet;
    quiet.setSilent(true);
    std::optional<works::OpenWork> opened;
    bench::must(works::openWork(Installation{kept / "reference", kept / "reference", {}}, quiet, "REF", &opened));
    compare(
        "explosion", 3, [](bool) {},
        [&] {
          reports::Spool spool;
          bench::must(reports::layOutExplosion(*opened, quiet, {}, "CONSTRUCTORA", 1, spool));
        },
        [&] { rawExplosionFloor(opened->inst.dataDir, opened->inst.workDir); });
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--calcula") {
    // Only the calcula line, on a reference installation kept by an earlier
    // run; its work is recalculated from a copy taken first.
    const fs::path kept = argv[2];
    ErrorReporter quiet;
    quiet.setSilent(true);
    const Installation inst{kept / "reference", kept / "reference", {}};
    std::optional<works::OpenWork> opened;
    bench::must(works::openWork(inst, quiet, "REF", &opened));
    const fs::path workDir = opened->inst.workDir, pristine = kept / "REF.calcula";
    fs::create_directories(pristine);
    bench::must(works::calcula(opened->inst, quiet, opened->header, opened->zone, 0));
    for (const char* f : {"OBRA1", "OBRA2", "OBRA3"})
      fs::copy_file(workDir / f, pristine / f, fs::copy_options::overwrite_existing);
    compare(
        "calcula", 3,
        [&](bool) {
          for (const char* f : {"OBRA1", "OBRA2", "OBRA3"})
            fs::copy_file(pristine / f, workDir / f, fs::copy_options::overwrite_existing);
        },
        [&] { bench::must(works::calcula(opened->inst, quiet, opened->header, opened->zone, 0)); },
        [&] { rawCalculaFloor(inst.dataDir, workDir); });
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--budget") {
    // Only the open-budget-changed and calcula-scale lines, on installations
    // made in DIR when missing.
    const fs::path kept = argv[2];
    ErrorReporter quiet;
    quiet.setSilent(true);
    benchCalculaScale(kept, quiet);
    benchTenderBuildUp(kept, quiet);
    const Installation inst{kept / "scale-5000", kept / "scale-5000", {}};
    std::optional<works::OpenWork> opened;
    bench::must(works::openWork(inst, quiet, "REF", &opened));
    benchOpenBudgetChanged(*opened, quiet);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--programas") {
    // Only the programs and programs-scale lines, on works made in DIR when missing.
    ErrorReporter quiet;
    quiet.setSilent(true);
    benchProgrammes(argv[2], quiet);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--tender") {
    // Only the tender-build-up line, on the 50,000-row work in DIR (made when missing).
    ErrorReporter quiet;
    quiet.setSilent(true);
    benchTenderBuildUp(argv[2], quiet);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--propuesta") {
    // Only the tender-catalogue line, on the 5,000-row work in DIR (made and
    // priced when missing).
    ErrorReporter quiet;
    quiet.setSilent(true);
    const Installation inst = scaleInstallation(argv[2], "scale-5000", 5000, quiet);
    std::optional<works::OpenWork> opened;
    bench::must(works::openWork(inst, quiet, "REF", &opened));
    bench::must(works::calcula(opened->inst, quiet, opened->header, opened->zone, 0));
    benchTenderCatalogue(*opened, argv[2], quiet);
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--servidor") {
    // Only the lines on a server: --servidor URL DIR (bench/run --servidor
    // starts a private server for them).
    ErrorReporter quiet;
    quiet.setSilent(true);
    bench::benchServer(argv[2], argv[3], quiet);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--bc3") {
    // Only the bc3-export line, on the reference installation in DIR (made when missing).
    const fs::path kept = argv[2];
    ErrorReporter quiet;
    quiet.setSilent(true);
    const Installation inst{kept / "reference", kept / "reference", {}};
    if (!fs::exists(kept / "reference")) bench::makeReferenceInstallation(inst, quiet);
    benchBc3Export(inst, kept, quiet);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--backup") {
    // Only the backup line, on a reference installation kept by an earlier run.
    const fs::path kept = argv[2];
    benchBackup(Installation{kept / "reference", kept / "reference", {}}, kept);
    return 0;
  }
  const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "velmora_bench";
  fs::remove_all(root);
  fs::create_directories(root / "ours");
  fs::create_directories(root / "ref");
  ErrorReporter errors;
  errors.setSilent(true);
  Installation ours{root / "ours", root / "ours", {}};
  Installation ref{root / "ref", root / "ref", {}};

  // An empty INBA file of our schema, copied as the starting point of each run.
  const fs::path empty = root / "DATA4.empty";
  {
    Installation blank{root, root, {}};
    auto t = blank.table("INBA", errors);
    bench::must(t->open());
  }
  fs::rename(root / "DATA4", empty);
  const auto freshFiles = [&](bool forOurs) {
    fs::copy_file(empty, (forOurs ? ours : ref).dataDir / "DATA4", fs::copy_options::overwrite_existing);
  };

  // ---- bulk-insert ----
  const auto rows = makeInputs(50000);
  std::vector<std::array<std::string, 3>> folded;
  for (const auto& r : rows) folded.push_back({text::foldKey(r.gene), text::foldKey(r.llav), text::foldKey(r.text)});
  compare(
      "bulk-insert", 3, freshFiles,
      [&] {
        auto t = ours.table("INBA", errors);
        bench::must(t->open());
        bench::must(t->begin());
        for (const auto& r : rows) {
          t->rec().clear();
          fill(t->rec(), r);
          bench::must(t->insert());
        }
        bench::must(t->commit());
      },
      [&] { rawInsert(ref.dataDir / "DATA4", rows, folded); });

  benchMerge(root, rows, errors);
  benchImportPrices(root, rows, errors);

  // ---- key-read ----
  std::vector<int> keys(200000);
  std::mt19937 random(7);
  for (auto& k : keys) k = 1 + static_cast<int>(random() % rows.size());
  double checksumOurs = 0, checksumRef = 0;
  compare(
      "key-read", 3, [](bool) {},
      [&] {
        auto t = ours.table("INBA", errors);
        bench::must(t->open());
        const int key = t->keyIndex("INB:CTA_KEY");
        const int cta = t->def().slot("CTA"), cost = t->def().slot("COST", 1);
        for (int k : keys) {
          t->rec().setIntegerAt(cta, k);
          if (t->fetch(key).found()) checksumOurs += t->rec().realAt(cost);
        }
      },
      [&] {
        sqlite3* db;
        sqlite3_open((ref.dataDir / "DATA4").string().c_str(), &db);
        sqlite3_stmt* s;
        check(sqlite3_prepare_v2(db,
                                 "SELECT _id,_ver,CTA,TEXT,TEX1,TIPO,GENE,LLAV,UNID,COST_1,COST_2,"
                                 "COST_3,COST_4,COST_5,FECH_1,FECH_2,FECH_3,FECH_4,FECH_5,USUA,ACFE,"
                                 "ACHO FROM INBA WHERE CTA=? AND CTA<>0 ORDER BY _id LIMIT 1",
                                 -1, &s, nullptr),
              db);
        for (int k : keys) {
          sqlite3_bind_int64(s, 1, k);
          if (sqlite3_step(s) == SQLITE_ROW) {
            InputRow r;
            r.cta = sqlite3_column_int(s, 2);
            r.text = reinterpret_cast<const char*>(sqlite3_column_text(s, 3));
            r.tex1 = reinterpret_cast<const char*>(sqlite3_column_text(s, 4));
            r.tipo = sqlite3_column_int(s, 5);
            r.gene = reinterpret_cast<const char*>(sqlite3_column_text(s, 6));
            r.llav = reinterpret_cast<const char*>(sqlite3_column_text(s, 7));
            r.unid = reinterpret_cast<const char*>(sqlite3_column_text(s, 8));
            for (int z = 0; z < 5; ++z) r.cost[z] = sqlite3_column_double(s, 9 + z);
            for (int z = 0; z < 5; ++z) r.fech[z] = sqlite3_column_int(s, 14 + z);
            checksumRef += r.cost[0];
          }
          sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
      });
  if (checksumOurs != checksumRef) {
    std::fprintf(stderr, "key-read: different results %f %f\n", checksumOurs, checksumRef);
  }

  // ---- cascade-delete ----
  constexpr int kConcepts = 1000, kLines = 12;
  const auto buildConcepts = [&](const Installation& inst) {
    fs::remove(inst.dataDir / "DATA3");
    fs::remove(inst.dataDir / "DATA6");
    auto coba = inst.table("COBA", errors);
    auto inco = inst.table("INCO", errors);
    bench::must(coba->open());
    bench::must(inco->open());
    bench::must(coba->begin());
    bench::must(inco->begin());
    for (int c = 1; c <= kConcepts; ++c) {
      coba->rec().clear();
      coba->rec().setInteger("CTA", c);
      coba->rec().setText("TEXT", "CONCEPTO " + std::to_string(c));
      bench::must(coba->insert());
      for (int l = 0; l < kLines; ++l) {
        inco->rec().clear();
        inco->rec().setInteger("CTA", c * 100 + l);
        inco->rec().setInteger("MATE", l + 1);
        inco->rec().setInteger("CATE", 3);
        inco->rec().setReal("TOTA", 1.5);
        bench::must(inco->insert());
      }
    }
    bench::must(coba->commit());
    bench::must(inco->commit());
  };
  compare(
      "cascade-delete", 2, [&](bool forOurs) { buildConcepts(forOurs ? ours : ref); },
      [&] {
        auto coba = ours.table("COBA", errors);
        bench::must(coba->open());
        RelationManager relations(ours, errors);
        const int key = coba->keyIndex("CTA_KEY");
        for (int c = 1; c <= kConcepts; ++c) {
          coba->rec().setInteger("CTA", c);
          if (coba->fetch(key).found()) bench::must(relations.remove(*coba));
        }
      },
      [&] {
        sqlite3* db;
        sqlite3_open((ref.dataDir / "DATA3").string().c_str(), &db);
        sqlite3_stmt* attach;
        sqlite3_prepare_v2(db, "ATTACH DATABASE ? AS lines", -1, &attach, nullptr);
        const std::string linesFile = (ref.dataDir / "DATA6").string();
        sqlite3_bind_text(attach, 1, linesFile.c_str(), -1, SQLITE_STATIC);
        check(sqlite3_step(attach), db);
        sqlite3_finalize(attach);
        sqlite3_stmt *delLines, *delConcept;
        sqlite3_prepare_v2(db, "DELETE FROM lines.INCO WHERE CTA>=?1*100 AND CTA<(?1+1)*100", -1, &delLines, nullptr);
        sqlite3_prepare_v2(db, "DELETE FROM main.COBA WHERE CTA=?", -1, &delConcept, nullptr);
        for (int c = 1; c <= kConcepts; ++c) {
          sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
          sqlite3_bind_int64(delLines, 1, c);
          check(sqlite3_step(delLines), db);
          sqlite3_reset(delLines);
          sqlite3_bind_int64(delConcept, 1, c);
          check(sqlite3_step(delConcept), db);
          sqlite3_reset(delConcept);
          sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(delLines);
        sqlite3_finalize(delConcept);
        sqlite3_close(db);
      });

  // ---- the reference installation ----
  Installation refInst{root / "reference", root / "reference", {}};
  {
    const auto start = std::chrono::steady_clock::now();
    bench::makeReferenceInstallation(refInst, errors);
    std::fprintf(stderr, "reference installation built in %.1f s\n",
                 Seconds(std::chrono::steady_clock::now() - start).count());
  }

  // ---- price-catalogue ----
  double priced = 0, floorSum = 0;
  compare(
      "price-catalogue", 3, [](bool) {},
      [&] {
        auto control = refInst.table("CONTROL", errors);
        bench::must(control->open());
        estimate::ZoneFactors zone;
        bench::must(estimate::loadZoneFactors(*control, 1, &zone));
        catalog::MachineRates rates;
        bench::must(catalog::firstZoneRates(*control, &rates));
        catalog::BasePrices prices(refInst, errors, 1);
        prices.preloadAll();
        catalog::PricingEngine engine(refInst, errors, prices, zone, rates);
        engine.preloadCatalogue();
        auto coba = refInst.table("COBA", errors);
        bench::must(coba->open());
        std::vector<int32_t> accounts;
        tables::Record from(coba->def()), to(coba->def());
        from.setInteger("CTA", 1);
        to.setInteger("CTA", INT32_MAX);
        bench::must(coba->readRange(coba->keyIndex("CTA_KEY"), from, to, [&](const tables::Record& r) {
          accounts.push_back(static_cast<int32_t>(r.integer("CTA")));
          return true;
        }));
        for (int32_t a : accounts) priced += engine.priceConcept(a).unitPrice();
      },
      [&] {
        // The floor: every concept, line, input and machine read once.
        sqlite3* db;
        const auto scan = [&](const fs::path& file, const char* sql, int columns) {
          sqlite3_open(file.string().c_str(), &db);
          sqlite3_stmt* s;
          check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db);
          std::vector<std::vector<double>> scanned;
          std::vector<std::string> texts;
          while (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<double> row(columns);
            for (int c = 0; c < columns; ++c) {
              if (sqlite3_column_type(s, c) == SQLITE_TEXT) {
                texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
              } else {
                row[c] = sqlite3_column_double(s, c);
              }
            }
            floorSum += row[0];
            scanned.push_back(std::move(row));
          }
          sqlite3_finalize(s);
          sqlite3_close(db);
        };
        scan(refInst.dataDir / "DATA3", "SELECT CTA, TEXT, UNID FROM COBA ORDER BY CTA", 3);
        scan(refInst.dataDir / "DATA6", "SELECT CTA, MATE, CATE, TOTA FROM INCO ORDER BY CTA", 4);
        scan(refInst.dataDir / "DATA4", "SELECT CTA, TIPO, COST_1, TEXT, UNID FROM INBA ORDER BY CTA", 5);
        scan(refInst.dataDir / "DATA5",
             "SELECT CTA, EQUI, NEUM, NNEU, FINA, HORV, HORL, CACE, SEGU, FACT, HACE, COLU, ACEI, ANUA, SUEL, "
             "COMB, CONS, TEXT FROM MABA ORDER BY CTA",
             18);
      });

  benchBc3Export(refInst, root, errors);

  // ---- open-input-list ----
  Installation small{root / "small", root / "small", {}};
  bench::ReferenceSizes smallSizes;
  smallSizes.inputs = 200;
  smallSizes.machines = 10;
  smallSizes.concepts = 50;
  smallSizes.workRows = 10;
  bench::makeReferenceInstallation(small, errors, smallSizes);
  const auto columns = ui::inputListSpec([] { return 1; }).tabs[0].columns;
  const auto openList = [&](const Installation& where) {
    // The whole of what opening the list costs: its table handle, the model,
    // the first page of rows.
    for (int i = 0; i < 20; ++i) {
      ui::TableListModel model(where.table("INBA", errors));
      bench::must(model.table().open());
      model.setOrder("CTA_KEY", columns);
      if (model.rowCount() != ui::TableListModel::kChunk) std::fprintf(stderr, "open-input-list: short page\n");
    }
  };
  openList(refInst);  // the first open of a file in a process checks its keys
  openList(small);
  compare(
      "open-input-list", 5, [](bool) {}, [&] { openList(refInst); }, [&] { openList(small); });

  // ---- calcula, renum, open-budget ----
  // Each run starts from the same state: the work as generated after its
  // first recalculation (its rows, lines and work inputs), as an estimator
  // recalculates after changing prices.
  const fs::path workDir = root / "reference" / "REF";
  const fs::path pristine = root / "REF.pristine";
  fs::create_directories(pristine);
  std::optional<works::OpenWork> opened;
  bench::must(works::openWork(refInst, errors, "REF", &opened));
  const Installation& work = opened->inst;
  const works::WorkHeader& header = opened->header;
  const estimate::ZoneFactors& zone1 = opened->zone;
  bench::must(works::calcula(work, errors, header, zone1, 0));
  for (const char* f : {"OBRA1", "OBRA2", "OBRA3"}) fs::copy_file(workDir / f, pristine / f);
  const auto restoreWork = [&](bool) {
    for (const char* f : {"OBRA1", "OBRA2", "OBRA3"})
      fs::copy_file(pristine / f, workDir / f, fs::copy_options::overwrite_existing);
  };
  compare(
      "calcula", 3, restoreWork, [&] { bench::must(works::calcula(work, errors, header, zone1, 0)); },
      [&] { rawCalculaFloor(refInst.dataDir, workDir); });

  compare(
      "renum", 3, restoreWork, [&] { bench::must(works::renumber(work, errors, 0)); }, [&] { rawRenumber(workDir); });

  restoreWork(true);
  bench::must(works::calcula(work, errors, header, zone1, 0));
  Installation work500 = refInst;
  work500.workDir = root / "reference" / "REF500";
  const auto openBudget = [&](const Installation& where) {
    // What opening the budget window reads: the table, the first page of
    // rows with their running subtotals, the direct cost of the whole budget.
    for (int i = 0; i < 20; ++i) {
      auto cobr = where.table("COBR", errors);
      bench::must(cobr->open());
      ui::BudgetModel model;
      model.load(cobr.get());
      if (model.rowCount() == 0) std::fprintf(stderr, "open-budget: no rows\n");
    }
  };
  openBudget(work);
  openBudget(work500);
  compare(
      "open-budget", 5, [](bool) {}, [&] { openBudget(work); }, [&] { openBudget(work500); });
  benchOpenBudgetChanged(*opened, errors);
  benchCalculaScale(root, errors);
  benchTenderBuildUp(root, errors);
  benchProgrammes(root, errors);

  // ---- report-pdf, preview-flat, report-memory ----
  compare(
      "report-pdf", 3, [](bool) {}, [&] { reportRun(1000, root / "ours.pdf"); },
      [&] {
        // The same items drawn straight onto the PDF writer, no pages kept.
        QPdfWriter writer(QString::fromStdString((root / "ref.pdf").string()));
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (int i = 0; i < 1000; ++i) {
          if (i > 0) writer.newPage();
          reports::Page page = densePage(i);
          page.texts[1].text = "Hoja " + std::to_string(i + 1) + " de 1000";
          reports::paintPage(painter, page, QRectF(0, 0, writer.width(), writer.height()));
        }
      });

  {
    reports::Spool longRun, shortRun;
    for (int i = 0; i < 1000; ++i) bench::must(longRun.add(densePage(i)));
    for (int i = 0; i < 10; ++i) bench::must(shortRun.add(densePage(i)));
    const auto showPage = [](reports::Spool& spool, size_t page) {
      for (int i = 0; i < 20; ++i) {
        ui::PreviewWindow preview(spool, ui::Destination{});
        preview.goTo(page);
        preview.grab();  // drawn as the user would see it
      }
    };
    compare(
        "preview-flat", 3, [](bool) {}, [&] { showPage(longRun, 1000); }, [&] { showPage(shortRun, 1); });
  }

  // ---- report-budget, explosion ----
  // The budget report of the 5,000-row work to PDF, as the menu runs it,
  // against the raw drawing of as many dense pages.
  restoreWork(true);
  bench::must(works::calcula(work, errors, header, zone1, 0));
  bench::must(works::writeCategoryTotals(work, errors, "REF", 0));
  size_t budgetPages = 0;
  const auto budgetReport = [&] {
    reports::Spool spool;
    bench::must(reports::layOutBudgetReport(reports::BudgetReportKind::kPresentation, *opened, errors, {},
                                            {"CONSTRUCTORA", 1}, spool));
    bench::must(spool.numberPages(true));
    bench::must(
        reports::writePdf(spool, reports::selectPages(spool.count(), {}, reports::PageSet::kAll), root / "budget.pdf"));
    budgetPages = spool.count();
  };
  budgetReport();
  compare(
      "report-budget", 3, [](bool) {}, budgetReport,
      [&] {
        QPdfWriter writer(QString::fromStdString((root / "raw-budget.pdf").string()));
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (size_t i = 0; i < budgetPages; ++i) {
          if (i > 0) writer.newPage();
          reports::paintPage(painter, densePage(static_cast<int>(i)), QRectF(0, 0, writer.width(), writer.height()));
        }
      });

  benchTenderCatalogue(*opened, root, errors);

  // The explosion of the whole work (it stores the machine hours) against
  // reading once what it needs.
  compare(
      "explosion", 3, [](bool) {},
      [&] {
        reports::Spool spool;
        bench::must(reports::layOutExplosion(*opened, errors, {}, "CONSTRUCTORA", 1, spool));
      },
      [&] { rawExplosionFloor(refInst.dataDir, workDir); });

  benchBackup(refInst, root);
  benchFtpDownload(root);

  const long peakLarge = reportRunPeak(argv[0], 5000, root / "large.pdf");
  const long peakSmall = reportRunPeak(argv[0], 500, root / "small.pdf");
  std::printf("report-memory ours=%ldkB reference=%ldkB ratio=%.2f\n", peakLarge, peakSmall,
              static_cast<double>(peakLarge) / static_cast<double>(peakSmall));
  std::fflush(stdout);

  // The server lines, on the private server bench/run started.
  if (const char* server = std::getenv("VELMORA_BENCH_SERVER"); server && *server)
    bench::benchServer(server, root, errors);

  if (!std::getenv("VELMORA_BENCH_KEEP")) fs::remove_all(root);
  return 0;
}
