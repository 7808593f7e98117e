// Backup and restore on real installations, real zip archives checked by
// `unzip -t`, and tables checked by SQLite after extraction.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

#include "app/commands.h"
#include "app/demo_data.h"
#include "fixture.h"
#include "framework/zip_error_text.h"
#include "services/backup.h"
#include "services/installation_use.h"
#include "services/migration.h"
#include "services/restore.h"
#include "services/restore_journal.h"
#include "services/zip_archiver.h"
#include "shell/scratch_directory.h"
#include "works/work.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using services::ZipArchiver;

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  const int status = p ? pclose(p) : -1;
  return std::to_string(WEXITSTATUS(status)) + ":" + out;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every row of every table of a table file, in a stable order.
std::string dumpTable(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return "no abre";
  std::vector<std::string> names;
  sqlite3_exec(
      db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name",
      [](void* v, int, char** cols, char**) {
        static_cast<std::vector<std::string>*>(v)->push_back(cols[0]);
        return 0;
      },
      &names, nullptr);
  for (const auto& name : names) {
    out += "[" + name + "]\n";
    sqlite3_exec(
        db, ("SELECT * FROM \"" + name + "\" ORDER BY rowid").c_str(),
        [](void* v, int n, char** cols, char**) {
          for (int i = 0; i < n; ++i) *static_cast<std::string*>(v) += std::string(cols[i] ? cols[i] : "∅") + "|";
          *static_cast<std::string*>(v) += "\n";
          return 0;
        },
        &out, nullptr);
  }
  sqlite3_close(db);
  return out;
}

std::string integrity(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string result;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* v, int, char** cols, char**) {
        *static_cast<std::string*>(v) += cols[0];
        return 0;
      },
      &result, nullptr);
  sqlite3_close(db);
  return result;
}

class BackupTest : public InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    dest = dir / "mis respaldos";  // a destination with a space
    fs::create_directories(dest);
  }
  void makeDemo() { ASSERT_TRUE(app::createDemoInstallation(inst, errors).isOk()); }
  std::vector<services::BackupArchive> backup(bool works, bool system, services::BackupEvents events = {}) {
    services::BackupRequest r;
    r.destination = dest;
    if (works) {
      EXPECT_TRUE(services::registeredWorks(inst, errors, &r.works).isOk());
    }
    r.system = system;
    return services::runBackup(inst, r, archiver, events);
  }
  std::vector<std::string> archivesMade() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dest)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Extracts an archive and checks every table in it; returns the folder.
  fs::path extractChecked(const std::string& archive) {
    const fs::path out = dir / ("x_" + archive);
    fs::create_directories(out);
    EXPECT_EQ(run("unzip -tq " + quoted(dest / archive) + " >/dev/null 2>&1").substr(0, 2), "0:") << archive;
    EXPECT_EQ(run("unzip -oq " + quoted(dest / archive) + " -d " + quoted(out)).substr(0, 2), "0:");
    for (const auto& e : fs::recursive_directory_iterator(out)) {
      if (e.is_regular_file() && readAll(e.path()).rfind("SQLite format 3", 0) == 0) {
        EXPECT_EQ(integrity(e.path()), "ok") << e.path();
      }
    }
    return out;
  }

  fs::path dest;
  ZipArchiver archiver;
};

TEST(ZipArchiver, LevelAndArchiveName) {
  for (auto [given, kept] : std::vector<std::pair<int, int>>{{0, 0}, {9, 9}, {-1, 6}, {10, 6}, {4, 4}})
    EXPECT_EQ(ZipArchiver::levelInForce(given), kept) << given;
  EXPECT_EQ(ZipArchiver::archivePath("/r/mis respaldos/OBRAS"), fs::path("/r/mis respaldos/OBRAS.zip"));
  EXPECT_EQ(ZipArchiver::archivePath("/r/A.ZIP"), fs::path("/r/A.ZIP"));
}

// libzip's failures in Spanish, the system's part in the words of the
// file errors; a number of zlib's is never taken for the system's.
TEST(ZipErrorText, SaysLibzipsFailuresWithTheSystemsCause) {
  const struct {
    int zipError, systemError;
    std::string says;
  } cases[] = {
      {ZIP_ER_TMPOPEN, EACCES, "no se pudo crear el archivo temporal: no hay permiso"},
      {ZIP_ER_WRITE, ENOSPC, "no se pudo escribir el archivo: no queda espacio en el disco"},
      {ZIP_ER_OPEN, ENOENT, "no se pudo abrir el archivo: no existe el archivo o su carpeta"},
      {ZIP_ER_ZLIB, -3, "los datos comprimidos están dañados"},
      {ZIP_ER_NOZIP, 0, "no es un archivo zip"},
      {9999, 0, "error de zip 9999"},
  };
  for (const auto& c : cases) {
    zip_error_t error;
    zip_error_init(&error);
    zip_error_set(&error, c.zipError, c.systemError);
    EXPECT_EQ(zipErrorText(&error), c.says) << c.zipError;
    zip_error_fini(&error);
  }
}

TEST_F(BackupTest, SystemOnlyMakesOneArchiveWithTheSettingsTable) {
  makeDemo();
  const auto made = backup(false, true);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(made[0].status) << made[0].failure;
  EXPECT_EQ(archivesMade(), std::vector<std::string>{"OBRAS.zip"});
  std::string comment, why;
  ASSERT_TRUE(services::readBackupComment(dest / "OBRAS.zip", comment, why)) << why;
  EXPECT_EQ(comment, services::systemComment());
  EXPECT_EQ(comment.rfind("ARCHIVOS DEL SISTEMA AL ", 0), 0u);
  const fs::path out = extractChecked("OBRAS.zip");
  EXPECT_TRUE(fs::exists(out / "DATA1"));
  EXPECT_TRUE(fs::exists(out / ".settings" / "FONTS.DLL"));  // the settings table lives elsewhere
  EXPECT_FALSE(fs::exists(out / services::InstallationUse::kFileName));
  EXPECT_FALSE(fs::exists(out / "CASA01"));  // the works go in archives of their own
}

TEST_F(BackupTest, EveryWorkGetsItsArchiveAndAFailedOneDoesNotStopTheRest) {
  makeDemo();
  // A third work registered without its directory: its archive fails.
  auto obra = open("OBRA");
  obra->rec().clear();
  obra->rec().setText("CTA", "AAA00");
  ASSERT_TRUE(obra->insert().isOk());
  obra->close();
  std::vector<std::string> started;
  services::BackupEvents events;
  events.archiveStarted = [&](const std::string& name) { started.push_back(fs::path(name).filename().string()); };
  const auto made = backup(true, true, events);
  EXPECT_EQ(started, (std::vector<std::string>{"OBRAS", "AAA00", "BODEGA02", "CASA01"}));
  ASSERT_EQ(made.size(), 4u);
  EXPECT_FALSE(made[1].status);
  EXPECT_EQ(made[1].failure.rfind("An error prevented zipping files to " + (dest / "AAA00").string() +
                                      "|An internal errorcode of -3 was reported.|",
                                  0),
            0u)
      << made[1].failure;
  EXPECT_EQ(archivesMade(), (std::vector<std::string>{"BODEGA02.zip", "CASA01.zip", "OBRAS.zip"}));
  std::string comment, why;
  ASSERT_TRUE(services::readBackupComment(dest / "CASA01.zip", comment, why));
  EXPECT_EQ(comment, services::workComment("CASA01"));
  const fs::path casa = extractChecked("CASA01.zip");
  for (const char* f : {"OBRA1", "OBRA2", "OBRA3"}) EXPECT_TRUE(fs::exists(casa / f)) << f;
}

TEST_F(BackupTest, OnlyWorksWithNoWorksMakesNothing) {
  open("OBRA")->close();
  EXPECT_TRUE(backup(true, false).empty());
  EXPECT_TRUE(archivesMade().empty());
}

// A second process commits batches of 100 rows while the backup runs: every
// snapshot holds whole batches and passes the integrity check.
TEST_F(BackupTest, ATableWrittenMeanwhileIsArchivedWhole) {
  if (onServer()) GTEST_SKIP() << "a server is archived from one snapshot: see AServerIsArchivedAsOneSnapshot…";
  makeDemo();
  const fs::path table = dir / "DATA5";
  const pid_t writer = fork();
  if (writer == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(table.c_str(), &db);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS carga(n INTEGER, relleno TEXT)", nullptr, nullptr, nullptr);
    for (int batch = 0; batch < 400; ++batch) {
      sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      for (int i = 0; i < 100; ++i)
        sqlite3_exec(db, "INSERT INTO carga VALUES(1, hex(randomblob(200)))", nullptr, nullptr, nullptr);
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    _exit(0);
  }
  // The backups start once the writer's table is there (a loaded machine
  // may start the writer late).
  for (int wait = 0; wait < 200; ++wait) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(table.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(db, 1000);
    const bool made = sqlite3_exec(db, "SELECT 1 FROM carga LIMIT 1", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (made) break;
    usleep(50 * 1000);
  }
  for (int round = 0; round < 4; ++round) {
    const auto made = backup(false, true);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_TRUE(made[0].status) << made[0].failure;
    const fs::path out = extractChecked("OBRAS.zip");
    sqlite3* db = nullptr;
    sqlite3_open_v2((out / "DATA5").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    int rows = -1;
    sqlite3_exec(
        db, "SELECT count(*) FROM carga",
        [](void* v, int, char** cols, char**) {
          *static_cast<int*>(v) = std::atoi(cols[0]);
          return 0;
        },
        &rows, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(rows % 100, 0) << "a torn copy: " << rows;
    fs::remove_all(out);
  }
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_EQ(integrity(table), "ok");
}

// On a server the backup is one snapshot of all the tables: a station that
// adds inputs and machines together, ten of each per transaction, is never
// caught half-way in the archive, nor with one table ahead of the other.
TEST_F(BackupTest, AServerIsArchivedAsOneSnapshotWhileAStationWrites) {
  if (!onServer()) GTEST_SKIP() << "files are copied one by one, each whole";
  makeDemo();
  const auto count = [&](const fs::path& file, const char* table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    int rows = -1;
    sqlite3_exec(
        db, (std::string("SELECT count(*) FROM ") + table).c_str(),
        [](void* v, int, char** cols, char**) {
          *static_cast<int*>(v) = std::atoi(cols[0]);
          return 0;
        },
        &rows, nullptr);
    sqlite3_close(db);
    return rows;
  };
  const auto made0 = backup(false, true);
  ASSERT_TRUE(made0[0].status) << made0[0].failure;
  fs::path out = extractChecked("OBRAS.zip");
  const int inputs0 = count(out / "DATA4", "INBA"), machines0 = count(out / "DATA5", "MABA");
  fs::remove_all(out);
  const pid_t writer = fork();
  if (writer == 0) {
    ErrorReporter own;
    own.setSilent(true);
    auto inba = inst.table("INBA", own), maba = inst.table("MABA", own);
    if (!inba->open() || !maba->open()) _exit(1);
    for (int batch = 0; batch < 60; ++batch) {
      if (!inba->begin()) _exit(1);
      for (int i = 0; i < 10; ++i) {
        const int account = 800000 + batch * 10 + i;
        inba->rec().clear();
        inba->rec().setInteger("CTA", account);
        inba->rec().setText("TEXT", "CARGA");
        maba->rec().clear();
        maba->rec().setInteger("CTA", account);
        maba->rec().setText("TEXT", "CARGA");
        if (!inba->insert() || !maba->insert()) _exit(1);
      }
      if (!inba->commit()) _exit(1);
    }
    _exit(0);
  }
  for (int round = 0; round < 3; ++round) {
    const auto made = backup(false, true);
    ASSERT_TRUE(made[0].status) << made[0].failure;
    out = extractChecked("OBRAS.zip");
    const int inputs = count(out / "DATA4", "INBA") - inputs0, machines = count(out / "DATA5", "MABA") - machines0;
    EXPECT_EQ(inputs % 10, 0) << "a torn copy: " << inputs;
    EXPECT_EQ(inputs, machines) << "two states in one archive";
    fs::remove_all(out);
  }
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(BackupTest, AStoppedBackupLeavesNoPartialArchiveAndKeepsTheOldOne) {
  makeDemo();
  ASSERT_TRUE(backup(false, true)[0].status);
  const std::string good = readAll(dest / "OBRAS.zip");
  int files = 0;
  services::BackupEvents events;
  events.progress.file = [&](const std::string& name) {
    if (!name.empty() && ++files == 3) archiver.requestStop();  // a button pressed while packing
  };
  const auto made = backup(false, true, events);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].status.code(), Status::Code::kCancelled);
  EXPECT_EQ(archivesMade(), std::vector<std::string>{"OBRAS.zip"});  // no temporary left either
  EXPECT_EQ(readAll(dest / "OBRAS.zip"), good);

  // A stop asked for before the run reached an archive makes none.
  fs::remove(dest / "OBRAS.zip");
  events.progress.file = {};
  events.stopped = [] { return true; };
  EXPECT_TRUE(backup(true, true, events).empty());
  EXPECT_TRUE(archivesMade().empty());
}

class RestoreTest : public BackupTest {
 protected:
  void SetUp() override {
    BackupTest::SetUp();
    makeDemo();
    ASSERT_EQ(backup(true, true).size(), 3u);
  }
  // `velmora check` on the installation: its exit status, and what it said in `*said`.
  int check(std::string* said) {
    RecordingPresenter quiet;
    ErrorReporter checkErrors;
    checkErrors.setPresenter(&quiet);
    std::ostringstream out, err;
    const int exit = app::runCheck(inst, checkErrors, out, err);
    *said = out.str();
    return exit;
  }
  // A restore's status and report side by side, as the checks read them.
  struct Restored {
    bool ok;
    std::string message;
    std::string work;
    fs::path keptAside;
  };
  Restored restore(const std::string& archive, const std::string& work = {}) {
    services::InstallationUse use;
    services::RestoreReport report;
    const Status s = services::restoreBackup(inst, dest / archive, work, use, &report);
    return {s.isOk(), s.text(), report.work, report.keptAside};
  }
  // The rows of every table, by the table file's path below the data folder
  // ("settings" for the station's settings table); a server's tables are
  // read through a copy into files.
  std::map<std::string, std::string> rowsOf(const tables::Installation& at) {
    std::map<std::string, std::string> rows;
    fs::path root = at.dataDir;
    const fs::path copy = fs::temp_directory_path() / ("velmora_copia_" + std::to_string(::getpid()));
    if (at.onServer()) {
      fs::remove_all(copy);
      tables::Installation files;
      const Status s = services::copyServerIntoFiles(at, copy, &files);
      EXPECT_TRUE(s) << s.text();
      root = copy;
    }
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const fs::path rel = e.path().lexically_relative(root);
      const bool aside = std::any_of(rel.begin(), rel.end(), [](const fs::path& part) {
        return part.string().starts_with("ANTERIOR-") || part == "settings";
      });
      if (e.is_regular_file() && !aside && readAll(e.path()).starts_with("SQLite format 3"))
        rows[rel.string()] = dumpTable(e.path());
    }
    rows["settings"] = dumpTable(at.fileOf(tables::tableDef("VGA")));
    fs::remove_all(copy);
    return rows;
  }
  // Changes a table behind the program's back: a new table in its file, or
  // its rows gone on a server.
  void spoil(const char* label, const std::string& work = {}) {
    tables::Installation at = inst;
    if (!work.empty()) at.workDir = works::workDirectory(dir, work);
    const tables::TableDef& def = tables::tableDef(label);
    const std::string inFile = "CREATE TABLE cambio(x); INSERT INTO cambio VALUES(1)";
    if (def.settingsRole || !onServer()) {
      sqlite3* db = nullptr;
      sqlite3_open(at.fileOf(def).c_str(), &db);
      EXPECT_EQ(sqlite3_exec(db, inFile.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    } else {
      runOnStorage({}, {}, "DELETE FROM " + serverTable(at, label));
    }
  }
};

TEST_F(RestoreTest, RoundTripGivesBackTheTables) {
  const auto backedUp = rowsOf(inst);
  spoil("INBA");
  spoil("VGA");
  spoil("IOBR", "CASA01");
  const auto spoilt = rowsOf(inst);
  for (const char* table : {"DATA4", "settings", "CASA01/OBRA2"}) ASSERT_NE(spoilt.at(table), backedUp.at(table));

  const auto system = restore("OBRAS.zip");
  ASSERT_TRUE(system.ok) << system.message;
  auto now = rowsOf(inst);
  EXPECT_EQ(now.at("DATA4"), backedUp.at("DATA4"));
  EXPECT_EQ(now.at("settings"), backedUp.at("settings"));
  EXPECT_EQ(now.at("CASA01/OBRA2"), spoilt.at("CASA01/OBRA2"));          // a work is not the system's
  EXPECT_EQ(dumpTable(system.keptAside / "DATA4"), spoilt.at("DATA4"));  // the replaced table is kept
  EXPECT_EQ(dumpTable(system.keptAside / ".settings" / "FONTS.DLL"), spoilt.at("settings"));

  const auto work = restore("CASA01.zip", "CASA01");
  ASSERT_TRUE(work.ok) << work.message;
  EXPECT_EQ(work.work, "CASA01");
  EXPECT_EQ(rowsOf(inst), backedUp);
  EXPECT_EQ(work.keptAside.parent_path(), dir / "CASA01");
  EXPECT_EQ(dumpTable(work.keptAside / "OBRA2"), spoilt.at("CASA01/OBRA2"));
}

TEST_F(RestoreTest, RefusedWithNothingChanged) {
  const std::string before = readAll(dir / "DATA1");
  const auto rowsBefore = rowsOf(inst);
  // A damaged archive: bytes in the middle of the compressed data changed.
  std::string bytes = readAll(dest / "OBRAS.zip");
  for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 40; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  std::ofstream(dest / "DAÑADO.zip", std::ios::binary) << bytes;
  auto r = restore("DAÑADO.zip");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("dañado"), std::string::npos) << r.message;

  // The wrong work, and the installation in use by another program.
  EXPECT_EQ(restore("BODEGA02.zip", "CASA01").message, "el respaldo es de la obra BODEGA02, no de la obra CASA01");
  services::InstallationUse other;
  ASSERT_EQ(other.share(dir), services::InstallationUse::Outcome::kHeld);
  r = restore("OBRAS.zip");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("en uso"), std::string::npos) << r.message;
  other.release();

  // A name that would land outside the directory.
  int err = 0;
  zip_t* za = zip_open((dest / "MALO.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  const std::string comment = services::workComment("CASA01");
  zip_set_archive_comment(za, comment.c_str(), static_cast<zip_uint16_t>(comment.size()));
  zip_file_add(za, "../DATA1", zip_source_buffer(za, "x", 1, 0), 0);
  ASSERT_EQ(zip_close(za), 0);
  r = restore("MALO.zip");
  EXPECT_NE(r.message.find("nombre no permitido: ../DATA1"), std::string::npos) << r.message;

  EXPECT_EQ(readAll(dir / "DATA1"), before);
  EXPECT_EQ(rowsOf(inst), rowsBefore);
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().filename().string().rfind("ANTERIOR-", 0), std::string::npos);
    EXPECT_EQ(e.path().filename().string().rfind(".restaura-", 0), std::string::npos);
  }
}

}  // namespace
}  // namespace velmora::testing

namespace velmora::testing {
namespace {

// An archive made by hand: `comment` and entries of the given bytes.
void writeArchive(const fs::path& at, const std::string& comment,
                  const std::vector<std::pair<std::string, std::string>>& entries) {
  int err = 0;
  zip_t* za = zip_open(at.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  zip_set_archive_comment(za, comment.c_str(), static_cast<zip_uint16_t>(comment.size()));
  for (const auto& [name, bytes] : entries)
    ASSERT_GE(zip_file_add(za, name.c_str(), zip_source_buffer(za, bytes.data(), bytes.size(), 0), ZIP_FL_ENC_UTF_8),
              0);
  ASSERT_EQ(zip_close(za), 0);
}

// The bytes of one entry of an archive.
std::string entryOf(const fs::path& archive, const std::string& name) {
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
  std::string bytes;
  zip_stat_t st;
  if (za && zip_stat(za, name.c_str(), 0, &st) == 0) {
    bytes.resize(st.size);
    zip_file_t* f = zip_fopen(za, name.c_str(), 0);
    if (f && zip_fread(f, bytes.data(), st.size) != static_cast<zip_int64_t>(st.size)) bytes.clear();
    if (f) zip_fclose(f);
  }
  if (za) zip_discard(za);
  return bytes;
}

// The state of an installation that a refused restore must leave alone:
// every file below it (the backups' folder aside) with a digest of its bytes.
std::map<std::string, size_t> filesBelow(const fs::path& root) {
  std::map<std::string, size_t> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = e.path().lexically_relative(root).string();
    if (e.is_regular_file() && e.path().filename() != services::InstallationUse::kFileName &&
        rel.rfind("mis respaldos", 0) != 0)
      files[rel] = std::hash<std::string>{}(readAll(e.path()));
  }
  return files;
}

TEST_F(RestoreTest, HostileArchivesAreRefusedBeforeAnythingIsTouched) {
  const std::string system = services::systemComment();
  const std::string data1 = entryOf(dest / "OBRAS.zip", "DATA1"), data7 = entryOf(dest / "OBRAS.zip", "DATA7");
  const std::string zeros(1 << 20, '\0');
  struct Case {
    std::string what, comment;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"a work code that climbs",
       "ARCHIVOS DE LA OBRA ../../victima AL 10/12/2026",
       {{"OBRA1", data1}},
       "no sirve como nombre de directorio"},
      {"an absolute work code",
       "ARCHIVOS DE LA OBRA /tmp/victima AL 10/12/2026",
       {{"OBRA1", data1}},
       "no sirve como nombre de directorio"},
      {"a zero-byte table", system, {{"DATA4", ""}}, "DATA4"},
      {"another table's file", system, {{"DATA7", data1}}, "restauró nada: DATA7 no es la tabla PERS"},
      {"a data table as the settings table", system, {{".settings/FONTS.DLL", data7}}, "no es la tabla VGA"},
      {"an entry named like a work folder", system, {{"CASA01", data1}}, "CASA01"},
      {"an unknown entry", system, {{"CEROS", zeros}}, "no es de un respaldo del sistema: CEROS"},
      {"zeros named as a table", system, {{"DATA4", zeros}}, "DATA4: no es una tabla"},
      {"a work table in a system archive", system, {{"OBRA1", data1}}, "OBRA1"},
      {"a folder in a name", services::workComment("CASA01"), {{"sub/OBRA1", data1}}, "nombre no permitido"},
      {"the restore journal",
       system,
       {{".velmora-restauracion", "VELMORA-RESTAURACION 1\nFIN\n"}},
       ".velmora-restauracion"},
      {"a document over its limit",
       system,
       {{"LOGO.JPG", std::string(services::kRestoreDocumentLimit + 1, '\0')}},
       "más del límite"},
  };
  const auto before = filesBelow(dir);
  const auto rowsBefore = onServer() ? rowsOf(inst) : std::map<std::string, std::string>();
  for (const Case& c : cases) {
    writeArchive(dest / "HOSTIL.zip", c.comment, c.entries);
    const auto r = restore("HOSTIL.zip");
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_NE(r.message.find(c.says), std::string::npos) << c.what << ": " << r.message;
    EXPECT_EQ(filesBelow(dir), before) << c.what;
    if (onServer()) {
      EXPECT_TRUE(rowsOf(inst) == rowsBefore) << c.what;
    }
    EXPECT_FALSE(fs::exists(dir.parent_path() / "victima")) << c.what;
  }
  // A work code given on the command line is held to the same rule.
  EXPECT_NE(restore("CASA01.zip", "../CASA01").message.find("no sirve como nombre de directorio"), std::string::npos);
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    EXPECT_NE(name.rfind("ANTERIOR-", 0), 0u) << e.path();
    EXPECT_NE(name.rfind(".restaura-", 0), 0u) << e.path();
  }
}

// The bytes of a table file after `sql` ran on a copy of it.
std::string tamperedTable(const std::string& bytes, const std::string& sql, const fs::path& scratch) {
  {
    std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  sqlite3* db = nullptr;
  sqlite3_open(scratch.c_str(), &db);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << ": " << sql;
  sqlite3_close(db);
  const std::string out = readAll(scratch);
  fs::remove(scratch);
  return out;
}

// A budget table changed behind the program's back, in each way that would
// change a figure or what is read: `restaura` refuses an archive holding it,
// naming the table and the fault, and `check` reports it in the installation.
TEST_F(RestoreTest, TamperedTablesAreRefusedAndReported) {
  const std::string obra1 = entryOf(dest / "CASA01.zip", "OBRA1");
  const std::string firstConcept = "(SELECT min(\"_id\") FROM \"COBR\" WHERE \"TIPO\"='C')";
  struct Case {
    std::string what, sql, says;
  };
  const std::vector<Case> cases = {
      {"a trigger that doubles the quantities",
       "CREATE TRIGGER dobla AFTER UPDATE ON \"COBR\" BEGIN UPDATE \"COBR\" SET \"CANT\"=\"CANT\"*2 WHERE "
       "\"_id\"=new.\"_id\"; END",
       "lleva un disparador (dobla)"},
      {"the table turned into a view",
       "ALTER TABLE \"COBR\" RENAME TO \"COBR0\"; CREATE VIEW \"COBR\" AS SELECT * FROM \"COBR0\"",
       "la tabla COBR es una vista"},
      {"a text in a column of numbers", "UPDATE \"COBR\" SET \"CANT\"='abc' WHERE \"_id\"=" + firstConcept,
       "tiene 'abc', que no es un número"},
      {"a fraction in a column of whole numbers", "UPDATE \"COBR\" SET \"USUA\"=1.5 WHERE \"_id\"=" + firstConcept,
       "la columna USUA de la cuenta"},
      {"a number beyond its field", "UPDATE \"COBR\" SET \"ACFE\"=99999999999 WHERE \"_id\"=" + firstConcept,
       "está fuera de los valores de su campo"},
      {"an infinite quantity", "UPDATE \"COBR\" SET \"CANT\"=9e999 WHERE \"_id\"=" + firstConcept,
       "que no es una cifra finita"},
      {"a blob in a column of texts", "UPDATE \"COBR\" SET \"TEXT\"=x'00ff' WHERE \"_id\"=" + firstConcept,
       "que no es un texto"},
      {"a text longer than its column", "UPDATE \"COBR\" SET \"UNID\"='DEMASIADO' WHERE \"_id\"=" + firstConcept,
       "la columna UNID de la cuenta 20 tiene 9 caracteres y admite 4"},
      {"an extra column", "ALTER TABLE \"COBR\" ADD COLUMN \"EXTRA\" TEXT NOT NULL DEFAULT ''",
       "tiene una columna ajena, EXTRA"},
      {"a missing column", "ALTER TABLE \"COBR\" DROP COLUMN \"TPO1\"", "le falta la columna TPO1"},
      {"an index of its own", "CREATE INDEX ajeno ON \"COBR\"(\"CANT\")", "lleva un índice ajeno, ajeno"},
      {"another table", "CREATE TABLE otra(x)", "contiene una tabla ajena, otra"},
  };
  const fs::path live = works::workDirectory(dir, "CASA01") / "OBRA1";
  const std::string liveBytes = onServer() ? std::string() : readAll(live);
  const auto before = filesBelow(dir);
  for (const Case& c : cases) {
    writeArchive(dest / "ALTERADO.zip", services::workComment("CASA01"),
                 {{"OBRA1", tamperedTable(obra1, c.sql, dir / "alterada")}});
    const auto r = restore("ALTERADO.zip", "CASA01");
    EXPECT_FALSE(r.ok) << c.what;
    for (const char* named : {"COBR", "OBRA1"})
      EXPECT_NE(r.message.find(named), std::string::npos) << c.what << ": " << r.message;
    EXPECT_NE(r.message.find(c.says), std::string::npos) << c.what << ": " << r.message;
    EXPECT_EQ(filesBelow(dir), before) << c.what;
    if (onServer()) continue;  // the server's own tables are tampered with in the next test

    // The same table in the installation: `check` says what it found.
    {
      std::ofstream out(live, std::ios::binary | std::ios::trunc);
      out << tamperedTable(liveBytes, c.sql, dir / "alterada");
    }
    RecordingPresenter quiet;
    ErrorReporter checkErrors;
    checkErrors.setPresenter(&quiet);
    std::ostringstream out, err;
    EXPECT_EQ(app::runCheck(inst, checkErrors, out, err), 1) << c.what << ": " << out.str();
    EXPECT_NE(out.str().find("CASA01/OBRA1"), std::string::npos) << c.what << ": " << out.str();
    EXPECT_NE(out.str().find(c.says), std::string::npos) << c.what << ": " << out.str();
    std::ofstream(live, std::ios::binary | std::ios::trunc) << liveBytes;
  }
  RecordingPresenter quiet;
  ErrorReporter checkErrors;
  checkErrors.setPresenter(&quiet);
  std::ostringstream out, err;
  EXPECT_EQ(app::runCheck(inst, checkErrors, out, err), 0) << out.str() << err.str();
}

// The same faults made on the server's own table: `check` reports each.
TEST_F(RestoreTest, TamperedTablesOnAServerAreReported) {
  if (!onServer()) GTEST_SKIP() << "the tables in files are tampered with in the test above";
  tables::Installation work = inst;
  work.workDir = works::workDirectory(dir, "CASA01");
  const std::string schema = "\"" + work.schemaOf(tables::tableDef("COBR")) + "\"";
  const std::string table = serverTable(work, "COBR");
  struct Case {
    std::string what, make, undo, says;
  };
  const std::vector<Case> cases = {
      {"a trigger that doubles the quantities",
       "CREATE FUNCTION " + schema +
           ".dobla() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN NEW.\"CANT\" := NEW.\"CANT\" * 2; RETURN NEW; END'; "
           "CREATE TRIGGER dobla BEFORE UPDATE ON " +
           table + " FOR EACH ROW EXECUTE FUNCTION " + schema + ".dobla()",
       "DROP TRIGGER dobla ON " + table + "; DROP FUNCTION " + schema + ".dobla()", "lleva un disparador (dobla)"},
      {"the table turned into a view",
       "ALTER TABLE " + table + " RENAME TO \"COBR0\"; CREATE VIEW " + table + " AS SELECT * FROM " + schema +
           ".\"COBR0\"",
       "DROP VIEW " + table + "; ALTER TABLE " + schema + ".\"COBR0\" RENAME TO \"COBR\"",
       "la tabla COBR es una vista"},
      {"an extra column", "ALTER TABLE " + table + " ADD COLUMN \"EXTRA\" text COLLATE \"C\" NOT NULL DEFAULT ''",
       "ALTER TABLE " + table + " DROP COLUMN \"EXTRA\"", "tiene una columna ajena, EXTRA"},
      {"a missing column", "ALTER TABLE " + table + " DROP COLUMN \"TPO1\"",
       "ALTER TABLE " + table + " ADD COLUMN \"TPO1\" double precision NOT NULL DEFAULT 0", "le falta la columna TPO1"},
      {"a column of texts for numbers", "ALTER TABLE " + table + " ALTER COLUMN \"CANT\" TYPE text",
       "ALTER TABLE " + table + " ALTER COLUMN \"CANT\" TYPE double precision USING \"CANT\"::double precision",
       "la columna CANT es de tipo text"},
      {"an index of its own", "CREATE INDEX ajeno ON " + table + "(\"CANT\")", "DROP INDEX " + schema + ".ajeno",
       "lleva un índice ajeno, ajeno"},
      {"a rule", "CREATE RULE nada AS ON UPDATE TO " + table + " DO INSTEAD NOTHING", "DROP RULE nada ON " + table,
       "lleva una regla"},
      {"a text longer than its column", "UPDATE " + table + " SET \"UNID\"=\"UNID\" || 'DEMASIADO' WHERE \"CTA\"=20",
       "UPDATE " + table + " SET \"UNID\"=left(\"UNID\", length(\"UNID\") - 9) WHERE \"CTA\"=20",
       "la columna UNID de la cuenta 20 tiene"},
  };
  std::string said;
  ASSERT_EQ(check(&said), 0) << said;
  for (const Case& c : cases) {
    runOnStorage({}, {}, c.make);
    EXPECT_EQ(check(&said), 1) << c.what << ": " << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
    runOnStorage({}, {}, c.undo);
  }
  EXPECT_EQ(check(&said), 0) << said;
}

// Texts an earlier version (or a hand) left that the program would not
// write: `restaura` sets them as the program writes them (control characters
// cleaned, a memo keeping tab and line break; each search key made again
// from its text) and says so, and `check` reports each in the installation.
TEST_F(RestoreTest, StoredTextsAreCleanedOnRestoreAndReportedByCheck) {
  const std::string obra1 = entryOf(dest / "CASA01.zip", "OBRA1");
  tables::Installation work = inst;
  work.workDir = works::workDirectory(dir, "CASA01");
  const std::string table = onServer() ? serverTable(work, "COBR") : "\"COBR\"";
  const std::string firstConcept = " WHERE \"CTA\"=20";
  struct Case {
    std::string what, set, column, restored, says;
  };
  const std::vector<Case> cases = {
      {"a tab in a one-line field", "\"TEXT\"='MURO' || chr(9) || 'DE BLOCK'", "TEXT", "MURO DE BLOCK",
       "1 texto con caracteres de control (la columna TEXT de la cuenta 20 lleva U+0009)"},
      {"an escape in a memo", "\"TEX1\"='A' || chr(9) || 'B' || chr(10) || 'C' || chr(27)", "TEX1", "A\tB\nC",
       "la columna TEX1 de la cuenta 20 lleva U+001B"},
      {"a search key that is not its text's", "\"TEXT_F\"='ZZZ'", "TEXT_F", "",
       "1 clave de búsqueda que no corresponde a su texto (la de la columna TEXT de la cuenta 20)"},
  };
  // SQLite spells chr() as char().
  const auto inFile = [](std::string sql) {
    for (size_t at; (at = sql.find("chr(")) != std::string::npos;) sql.replace(at, 4, "char(");
    return sql;
  };
  std::string said;
  for (const Case& c : cases) {
    const std::string update = "UPDATE \"COBR\" SET " + inFile(c.set) + firstConcept;
    writeArchive(dest / "TEXTOS.zip", services::workComment("CASA01"),
                 {{"OBRA1", tamperedTable(obra1, update, dir / "alterada")}});
    services::InstallationUse use;
    services::RestoreReport report;
    const Status restored = services::restoreBackup(inst, dest / "TEXTOS.zip", "CASA01", use, &report);
    ASSERT_TRUE(restored) << c.what << ": " << restored.text();
    EXPECT_EQ(report.mended, (std::vector<std::pair<std::string, int64_t>>{{"OBRA1", 1}})) << c.what;
    EXPECT_EQ(check(&said), 0) << c.what << ": " << said;
    if (!c.restored.empty()) {
      auto cobr = work.table("COBR", errors);
      ASSERT_TRUE(cobr->open());
      cobr->rec().clear();
      cobr->rec().setInteger("CTA", 20);
      ASSERT_TRUE(cobr->fetch(cobr->keyIndex("CTA_KEY")).found());
      EXPECT_EQ(cobr->rec().text(c.column), c.restored) << c.what;
    }

    // The same text in the installation's table: `check` reports it.
    runOnStorage(work.fileOf(tables::tableDef("COBR")), inFile(update),
                 "UPDATE " + table + " SET " + c.set + firstConcept);
    EXPECT_EQ(check(&said), 1) << c.what << ": " << said;
    EXPECT_NE(said.find("CASA01/"), std::string::npos) << c.what << ": " << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
    ASSERT_TRUE(restore("CASA01.zip", "CASA01").ok);
  }
  EXPECT_EQ(check(&said), 0) << said;
}

// Two works whose codes differ only in case (casa01 beside CASA01, which
// an earlier version let in) would share one folder where case is ignored:
// `check` reports the pair, neither a system backup holding both nor the
// archive of either work is restored, and `migra` copies nothing.
TEST_F(RestoreTest, WorkCodesDifferingOnlyInCaseAreRefusedAndReported) {
  {
    auto obra = open("OBRA");
    obra->rec().clear();
    obra->rec().setText("CTA", "casa01");
    obra->rec().setText("OBRA", "OTRA CASA");
    ASSERT_TRUE(obra->insert().isOk());
  }
  RecordingPresenter quiet;
  ErrorReporter checkErrors;
  checkErrors.setPresenter(&quiet);
  std::ostringstream out, err;
  EXPECT_EQ(app::runCheck(inst, checkErrors, out, err), 1);
  EXPECT_NE(out.str().find("obras CASA01 y casa01: ERROR: la cuenta de obra \"casa01\" sólo difiere en mayúsculas y "
                           "minúsculas de la obra \"CASA01\""),
            std::string::npos)
      << out.str();

  writeArchive(dest / "casa01.zip", services::workComment("casa01"),
               {{"OBRA1", entryOf(dest / "CASA01.zip", "OBRA1")}});
  fs::remove(dest / "OBRAS.zip");
  ASSERT_EQ(backup(false, true).size(), 1u);  // the register with both
  const auto before = filesBelow(dir);
  const struct {
    std::string archive, work, says;
  } cases[] = {
      {"CASA01.zip", "CASA01", "sólo difiere en mayúsculas y minúsculas de la obra \"casa01\""},
      {"casa01.zip", "casa01", "sólo difiere en mayúsculas y minúsculas de la obra \"CASA01\""},
      {"OBRAS.zip", "", "DATA1: la cuenta de obra \"casa01\" sólo difiere"},
  };
  for (const auto& c : cases) {
    const auto r = restore(c.archive, c.work);
    EXPECT_FALSE(r.ok) << c.archive;
    EXPECT_NE(r.message.find(c.says), std::string::npos) << c.archive << ": " << r.message;
    EXPECT_EQ(filesBelow(dir), before) << c.archive;
  }

  tables::Installation copy;
  copy.dataDir = dir / "copia";
  copy.settingsDir = copy.dataDir / ".settings";
  services::MigrationReport report;
  const Status s = services::migrateInstallation(inst, copy, errors, &report, [](const std::string&) {});
  EXPECT_FALSE(s);
  EXPECT_NE(s.text().find("no se copió nada: la cuenta de obra \"casa01\" sólo difiere"), std::string::npos)
      << s.text();
  EXPECT_FALSE(fs::exists(copy.dataDir / "DATA1"));
}

// A work archive goes only into the folder of a work the register names:
// never into a folder the installation keeps for itself, a made-up one, the
// settings folder, or through a symbolic link.
TEST_F(RestoreTest, WorkArchivesGoOnlyIntoARegisteredWorksOwnFolder) {
  const std::string obra1 = entryOf(dest / "CASA01.zip", "OBRA1");
  fs::create_directories(dir / "fuera");
  fs::create_directory_symlink(dir / "fuera", dir / "ENLACE");
  {
    auto obra = open("OBRA");
    for (const char* code : {"ENLACE", "settings"}) {
      obra->rec().clear();
      obra->rec().setText("CTA", code);
      ASSERT_TRUE(obra->insert().isOk()) << code;
    }
  }
  const struct {
    std::string code, says;
  } cases[] = {
      {"NOEXISTE", "la obra NOEXISTE no está en el registro de obras"},
      {"ACTUALIZACION", "es el de una carpeta de la instalación"},
      {"promociones", "es el de una carpeta de la instalación"},
      {"ANTERIOR-20261211-101010", "es el de una carpeta de la instalación"},
      {"ENLACE", "la carpeta de la obra ENLACE es un enlace simbólico"},
      {"settings", "es la de la configuración de la instalación"},
  };
  const auto before = filesBelow(dir);
  for (const auto& c : cases) {
    writeArchive(dest / "OBRA.zip", services::workComment(c.code), {{"OBRA1", obra1}});
    for (const std::string& named : {std::string(), c.code}) {
      const auto r = restore("OBRA.zip", named);
      EXPECT_FALSE(r.ok) << c.code;
      EXPECT_NE(r.message.find(c.says), std::string::npos) << c.code << ": " << r.message;
    }
    EXPECT_EQ(filesBelow(dir), before) << c.code;
    EXPECT_TRUE(fs::is_empty(dir / "fuera")) << c.code;
  }
  // `check` says so of a registered work whose folder is a link.
  if (!onServer()) {
    RecordingPresenter quiet;
    ErrorReporter checkErrors;
    checkErrors.setPresenter(&quiet);
    std::ostringstream out, err;
    EXPECT_EQ(app::runCheck(inst, checkErrors, out, err), 1);
    EXPECT_NE(out.str().find("obra ENLACE: ERROR: su carpeta es un enlace simbólico"), std::string::npos) << out.str();
  }
}

TEST_F(RestoreTest, TwoRestoresInOneSecondKeepTheirOwnOriginals) {
  const auto first = restore("CASA01.zip", "CASA01");
  const auto second = restore("CASA01.zip", "CASA01");
  ASSERT_TRUE(first.ok && second.ok) << first.message << second.message;
  EXPECT_NE(first.keptAside, second.keptAside);
  EXPECT_TRUE(fs::exists(first.keptAside / "OBRA1"));
  EXPECT_TRUE(fs::exists(second.keptAside / "OBRA1"));
}

TEST_F(RestoreTest, IntoAnEmptyFolderAndNoLockFileLeftOnFailure) {
  tables::Installation empty = inst;  // on a server, in a schema of its own
  empty.dataDir = dir / "nueva";
  empty.settingsDir = dir / "nueva" / ".settings";
  empty.serverSchema += "_nueva";
  services::InstallationUse use;
  services::RestoreReport done;
  const Status r = services::restoreBackup(empty, dest / "OBRAS.zip", {}, use, &done);
  ASSERT_TRUE(r) << r.text();
  EXPECT_EQ(integrity(empty.settingsDir / "FONTS.DLL"), "ok");
  EXPECT_EQ(rowsOf(empty).at("DATA4"), rowsOf(inst).at("DATA4"));

  tables::Installation other = empty;
  other.dataDir = dir / "otra";
  other.settingsDir = dir / "otra" / ".settings";
  other.serverSchema = inst.serverSchema + "_otra";
  writeArchive(dest / "MALO.zip", services::systemComment(), {{"DATA4", std::string(4096, 'x')}});
  services::RestoreReport report;
  EXPECT_FALSE(services::restoreBackup(other, dest / "MALO.zip", {}, use, &report));
  EXPECT_FALSE(fs::exists(other.dataDir / services::InstallationUse::kFileName));
  if (onServer()) {
    EXPECT_TRUE(tables::dropServerInstallation(empty));
    bool held = true;
    EXPECT_TRUE(other.holdsTable(tables::tableDef("INBA"), &held));
    EXPECT_FALSE(held);
  }
}

// A restore killed after each of its renames in turn, and once its journal
// is written before any rename: the next command undoes it, whether it names the settings folder the restore used or
// another (as `check DIR` without `--settings` after a restore with
// `--settings A`); the installation and both settings folders are as before,
// and `check` finds the installation whole. A file the
// restore never moved stays, even one with the same bytes as its
// replacement (the demo's mark).
TEST_F(RestoreTest, KilledBetweenRenamesIsUndoneByTheNextCommand) {
  if (onServer()) GTEST_SKIP() << "on a server the renames are made in a scratch copy";
  // The demo's mark, the same in the installation and in the backup.
  std::ofstream(dir / app::kDemoCompleteMark) << "completa\n";
  ASSERT_EQ(backup(false, true).size(), 1u);
  // The installation's tables differ from the backups, so each rename matters.
  ASSERT_TRUE(app::createDemoInstallation(inst, errors).isOk());
  const tables::TableDef& settingsTable = tables::tableDef("VGA");
  // A settings folder outside the data folder, as `--settings A` gives; and
  // the default one beside the data, holding a settings table of its own
  // that no undo may take for the one the restore replaced.
  tables::Installation restoring = inst, other = inst;
  restoring.settingsDir = dir.string() + "_configuracion";
  other.settingsDir = dir / ".settings";
  for (const tables::Installation* at : {&restoring, &other}) {
    fs::remove_all(at->settingsDir);
    fs::create_directories(at->settingsDir);
    fs::copy_file(inst.fileOf(settingsTable), at->fileOf(settingsTable));
  }
  sqlite3* db = nullptr;
  int version = 0;
  for (const fs::path& f : {dir / "DATA4", dir / "CASA01" / "OBRA1", inst.fileOf(settingsTable),
                            restoring.fileOf(settingsTable), other.fileOf(settingsTable)}) {
    sqlite3_open(f.c_str(), &db);
    const std::string change = "PRAGMA user_version=" + std::to_string(++version);
    ASSERT_EQ(sqlite3_exec(db, change.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  const auto before = filesBelow(dir);
  const auto outsideBefore = filesBelow(restoring.settingsDir);
  // How many renames the restore cut short was to make, read from its journal.
  const auto renamesJournaled = [&] {
    std::ifstream journal(dir / services::kRestoreJournalName);
    int renames = 0;
    for (std::string line; std::getline(journal, line);) {
      std::vector<std::string> f;
      std::stringstream parts(line);
      for (std::string field; std::getline(parts, field, '\t');) f.push_back(field);
      if (f.size() == 6) renames += (f[2] != "-") + (f[4] != "-");
    }
    return renames;
  };
  struct Run {
    std::string archive, work;
    const tables::Installation *restoredBy, *undoneBy;
    int step;  // every cut, or every step-th
  };
  for (const Run& run :
       {Run{"CASA01.zip", "CASA01", &restoring, &other, 1}, Run{"OBRAS.zip", "", &restoring, &other, 1},
        Run{"OBRAS.zip", "", &restoring, &restoring, 3}, Run{"OBRAS.zip", "", &inst, &other, 3}}) {
    const std::string what = run.archive + (run.restoredBy == &inst ? " with the settings in the data folder" : "") +
                             (run.undoneBy == &other ? " undone under .settings" : " undone as restored");
    int renames = 1;  // known after the first cut
    for (int cut = 0; cut < renames; cut += run.step) {
      const pid_t child = fork();
      if (child == 0) {
        setenv("VELMORA_TEST_KILL_AFTER_RENAME", std::to_string(cut).c_str(), 1);
        services::InstallationUse use;
        services::RestoreReport report;
        (void)services::restoreBackup(*run.restoredBy, dest / run.archive, run.work, use, &report);
        _exit(3);  // not killed: the cut came after the last rename
      }
      int status = 0;
      waitpid(child, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what << " cut " << cut;
      ASSERT_TRUE(services::restoreInterrupted(*run.undoneBy));
      if (cut == 0) renames = renamesJournaled();
      services::InstallationUse use;
      std::ostringstream err;
      ASSERT_TRUE(app::useInstallation(*run.undoneBy, use, true, err)) << what << " cut " << cut << ": " << err.str();
      EXPECT_NE(err.str().find("se deshizo"), std::string::npos);
      use.release();
      EXPECT_FALSE(services::restoreInterrupted(inst));
      ASSERT_EQ(filesBelow(dir), before) << what << " cut " << cut;
      ASSERT_EQ(filesBelow(restoring.settingsDir), outsideBefore) << what << " cut " << cut;
      RecordingPresenter quiet;
      ErrorReporter checkErrors;
      checkErrors.setPresenter(&quiet);
      std::ostringstream out, checkErr;
      EXPECT_EQ(app::runCheck(*run.undoneBy, checkErrors, out, checkErr), 0) << out.str() << checkErr.str();
    }
  }
  fs::remove_all(restoring.settingsDir);
}

// A journal the program could not have written is refused, and nothing
// moves: a step that places another file in the settings folder, one whose
// path climbs, one written for another data folder, the first form of the
// journal naming the settings table without its folder.
TEST_F(RestoreTest, AJournalItCouldNotHaveWrittenIsRefused) {
  if (onServer()) GTEST_SKIP() << "on a server the journal is kept in a scratch copy";
  const std::string settings = fs::absolute(inst.settingsDir).lexically_normal().generic_string();
  const std::string data = fs::absolute(dir).lexically_normal().generic_string();
  std::ofstream(dir / "NUEVO") << "x";
  const struct {
    std::string what, journal, says;
  } cases[] = {
      {"another file of the settings folder",
       "VELMORA-RESTAURACION 2\nDATOS\t" + data + "\nCONFIGURACION\t" + settings +
           "\nS\tKAVEL.INI\t-\t-\tD\tNUEVO\nFIN\n",
       "dañado"},
      {"a path that climbs",
       "VELMORA-RESTAURACION 2\nDATOS\t" + data + "\nCONFIGURACION\t" + settings +
           "\nD\t../DATA1\t-\t-\tD\tNUEVO\nFIN\n",
       "dañado"},
      {"another data folder",
       "VELMORA-RESTAURACION 2\nDATOS\t/tmp/otra-instalacion\nCONFIGURACION\t" + settings +
           "\nD\tDATA1\t-\t-\tD\tNUEVO\nFIN\n",
       "se hizo en la instalación /tmp/otra-instalacion"},
      {"the first form with the settings table", "VELMORA-RESTAURACION 1\nS\tFONTS.DLL\t-\t-\tD\tNUEVO\nFIN\n",
       "no dice en qué carpeta"},
      {"cut while written", "VELMORA-RESTAURACION 2\nDATOS\t" + data + "\n", "dañado"},
  };
  const auto before = filesBelow(dir);
  for (const auto& c : cases) {
    std::ofstream(dir / services::kRestoreJournalName, std::ios::binary | std::ios::trunc) << c.journal;
    const auto filesWithJournal = filesBelow(dir);
    const Status s = services::undoInterruptedRestore(inst);
    EXPECT_FALSE(s) << c.what;
    EXPECT_NE(s.text().find(c.says), std::string::npos) << c.what << ": " << s.text();
    EXPECT_NE(s.text().find("no se movió ningún archivo"), std::string::npos) << c.what << ": " << s.text();
    EXPECT_EQ(filesBelow(dir), filesWithJournal) << c.what;
  }
  fs::remove(dir / services::kRestoreJournalName);
  EXPECT_EQ(filesBelow(dir), before);
}

// On a server the restored part replaces the old in one transaction: a
// restore killed at any moment leaves the installation before or after it.
TEST_F(RestoreTest, KilledAnyTimeOnAServerLeavesItBeforeOrAfter) {
  if (!onServer()) GTEST_SKIP() << "the kills between renames are tested on files";
  const auto backedUp = rowsOf(inst);
  const auto restoreInChild = [&](bool system) {
    const pid_t child = fork();
    if (child == 0) {
      services::InstallationUse use;
      services::RestoreReport report;
      _exit(services::restoreBackup(inst, dest / (system ? "OBRAS.zip" : "CASA01.zip"), system ? "" : "CASA01", use,
                                    &report)
                ? 0
                : 3);
    }
    return child;
  };
  // The kills are spread over the time a whole restore takes here, so that
  // a slow machine still sees kills before and after the commit.
  const auto started = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(restoreInChild(true), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  bool sawBefore = false, sawAfter = false;
  for (int step = 1; step <= 9; ++step) {
    const int ms = static_cast<int>(whole.count() * step / 7000);
    spoil("INBA");
    spoil("IOBR", "CASA01");
    const auto spoilt = rowsOf(inst);
    const pid_t child = restoreInChild(step % 2 == 1);
    usleep(ms * 1000);
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    const auto now = rowsOf(inst);
    int restored = 0, kept = 0;
    for (const char* table : {"DATA4", "CASA01/OBRA2"}) {
      restored += now.at(table) == backedUp.at(table);
      kept += now.at(table) == spoilt.at(table);
    }
    EXPECT_EQ(restored + kept, 2) << ms << " ms";  // each table whole, one state or the other
    sawBefore |= WIFSIGNALED(status) && kept == 2;
    sawAfter |= restored > 0;
  }
  EXPECT_TRUE(sawBefore && sawAfter);  // the kills came both before and after a commit
}

TEST_F(BackupTest, LeftoversOfAKilledRunAreClearedAndScratchIsPrivate) {
  makeDemo();
  // What a killed run leaves: its scratch folder (no one holds it) with a
  // copy of the settings table, and a stray super-journal in the data folder.
  const fs::path leftover = dest / (std::string(ZipArchiver::kScratchPrefix) + "123");
  fs::create_directories(leftover);
  std::ofstream(leftover / ".en-uso") << "";
  fs::copy_file(dir / "settings" / "FONTS.DLL", leftover / "0");
  std::ofstream(dir / "DATA1-mj0A1B2C3D") << "super-journal";
  fs::perms scratchPerms{};
  services::BackupEvents events;
  events.progress.file = [&](const std::string&) {
    for (const auto& e : fs::directory_iterator(dest))
      if (e.path().filename().string().rfind(ZipArchiver::kScratchPrefix, 0) == 0)
        scratchPerms = e.status().permissions();
  };
  const auto made = backup(false, true, events);
  ASSERT_TRUE(made[0].status) << made[0].failure;
  EXPECT_EQ(scratchPerms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  EXPECT_EQ(archivesMade(), std::vector<std::string>{"OBRAS.zip"});
  EXPECT_EQ(run("unzip -l " + quoted(dest / "OBRAS.zip")).find("-mj"), std::string::npos);
}

// What restores and other runs cut short leave behind goes at the next
// command: scratch folders no living run holds at once; the empty folders
// for replaced files and half-copied files only when no other program uses
// the installation (a restore could be under way). Nothing else goes.
TEST_F(RestoreTest, LeftoversOfCutRunsAreClearedByTheNextCommand) {
  const fs::path work = works::workDirectory(dir, "CASA01");
  fs::create_directories(work);
  const auto leftScratch = [](const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / shell::ScratchDirectory::kLockName) << "";
    std::ofstream(folder / "0") << "copia de una tabla";
    return folder;
  };
  const std::vector<fs::path> scratch = {leftScratch(dir / ".restaura-111"), leftScratch(work / ".restaura-222"),
                                         leftScratch(dir / ".restauracion-servidor-333"),
                                         leftScratch(dir / ".respaldo-servidor-444"),
                                         leftScratch(dir / ".velmora-descarga-555")};
  const std::vector<fs::path> remains = {dir / "ANTERIOR-20260101-000000", work / "ANTERIOR-20260101-000000",
                                         dir / "DATA4.restaurando", inst.settingsDir / "FONTS.DLL.restaurando"};
  fs::create_directories(remains[0] / ".settings");
  fs::create_directories(remains[1]);
  std::ofstream(remains[2]) << "media copia";
  std::ofstream(remains[3]) << "media copia";
  // Kept: replaced files, and the scratch folder of a run still alive.
  fs::create_directories(dir / "ANTERIOR-20260101-000001");
  std::ofstream(dir / "ANTERIOR-20260101-000001" / "DATA4") << "tabla reemplazada";
  const shell::ScratchDirectory living(dir, ".restaura-");
  ASSERT_TRUE(living.made());

  services::InstallationUse other;
  ASSERT_EQ(other.share(dir), services::InstallationUse::Outcome::kHeld);
  {
    services::InstallationUse use;
    std::ostringstream err;
    ASSERT_TRUE(app::useInstallation(inst, use, true, err)) << err.str();
  }
  for (const fs::path& p : scratch) EXPECT_FALSE(fs::exists(p)) << p;
  for (const fs::path& p : remains) EXPECT_TRUE(fs::exists(p)) << p << " went while another program used it";
  other.release();
  {
    services::InstallationUse use;
    std::ostringstream err;
    ASSERT_TRUE(app::useInstallation(inst, use, true, err)) << err.str();
    EXPECT_EQ(err.str(), "");
  }
  for (const fs::path& p : remains) EXPECT_FALSE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::exists(dir / "ANTERIOR-20260101-000001" / "DATA4"));
  EXPECT_TRUE(fs::exists(living.path()));
  EXPECT_EQ(fs::exists(dir / "DATA4"), !onServer());
}

TEST_F(BackupTest, AWorkCodeThatClimbsIsNeverMadeAPath) {
  makeDemo();
  auto obra = open("OBRA");
  obra->rec().clear();
  obra->rec().setText("CTA", "../fuera");
  ASSERT_TRUE(obra->insert().isOk());
  obra->close();
  const auto made = backup(true, false);
  bool refused = false;
  for (const auto& a : made) {
    if (a.name == "../fuera") {
      refused = !a.status && a.status.text().find("no sirve como nombre") != std::string::npos;
    } else {
      EXPECT_TRUE(a.status) << a.name;
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(fs::exists(dest.parent_path() / "fuera.zip"));
}

// A password never shows: not in the address a message prints, nor in the
// name of the station's folder, which depends only on what names the
// installation (user, host, port, database, schema).
TEST(ServerAddressTest, PasswordsAreMaskedAndNeverNameTheStationsFolder) {
  const std::vector<std::pair<std::string, std::string>> shown = {
      {"postgresql://ana:secreta@db:5432/obras", "postgresql://ana:***@db:5432/obras"},
      {"postgresql://ana@db/obras?password=secreta&sslmode=require",
       "postgresql://ana@db/obras?password=***&sslmode=require"},
      {"postgresql://ana@db/obras?sslmode=require&PASSWORD=secreta",
       "postgresql://ana@db/obras?sslmode=require&PASSWORD=***"},
      {"postgresql://ana:p@ss/w@db/obras", "postgresql://ana:***@db/obras"},
      {"postgresql://ana@db:5432/obras", "postgresql://ana@db:5432/obras"},
      {"postgres://db/obras?password=", "postgres://db/obras?password=***"},
  };
  for (const auto& [address, expected] : shown) EXPECT_EQ(tables::shownAddress(address), expected) << address;

  const fs::path base = fs::temp_directory_path() / ("velmora_estaciones_" + std::to_string(::getpid()));
  fs::remove_all(base);
  setenv("VELMORA_STATION", base.c_str(), 1);
  const auto folderOf = [](const std::string& address) { return app::installationAt(address).dataDir; };
  const fs::path plain = folderOf("postgresql://ana@db:5432/obras?schema=norte");
  EXPECT_EQ(plain.filename(), "ana_db_5432_obras_norte");
  for (const char* same : {"postgresql://ana:secreta@db:5432/obras?schema=norte",
                           "postgresql://ana@db:5432/obras?password=secreta&schema=norte",
                           "postgresql://ana@db:5432/obras?schema=norte&sslmode=verify-full&application_name=x"})
    EXPECT_EQ(folderOf(same), plain) << same;
  EXPECT_NE(folderOf("postgresql://ana@db:5432/obras?schema=sur"), plain);
  EXPECT_NE(folderOf("postgresql://luis@db:5432/obras?schema=norte"), plain);

  // A folder an earlier version named after the whole address (password
  // included) is taken over with what it holds.
  const fs::path earlier = base / "ana_secreta_otra_obras_velmora";
  fs::create_directories(earlier / ".settings");
  std::ofstream(earlier / "KAVEL.INI") << "[Main]\n";
  const fs::path now = folderOf("postgresql://ana:secreta@otra/obras");
  EXPECT_EQ(now.filename(), "ana_otra_obras_velmora");
  EXPECT_TRUE(fs::exists(now / "KAVEL.INI"));
  EXPECT_FALSE(fs::exists(earlier));
  for (const auto& entry : fs::directory_iterator(base))
    EXPECT_EQ(entry.path().filename().string().find("secreta"), std::string::npos) << entry.path();
  unsetenv("VELMORA_STATION");
  fs::remove_all(base);
}

// A settings folder is the installation's own: never the root, never a
// folder with other files; the default DIR/.settings, and a given folder
// that holds only settings files (or nothing yet), are used.
TEST(SettingsFolderTest, OnlyAFolderOfItsOwnIsUsed) {
  const fs::path dir = fs::temp_directory_path() / ("velmora_configuracion_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "datos" / ".settings");
  fs::create_directories(dir / "propia");
  fs::create_directories(dir / "ajena");
  for (const char* name :
       {"FONTS.DLL", "FONTS.DLL-journal", "FONTS.DLL.DANADO.2", "SERVIDOR", "velmora.conf", ".SERVIDOR.velmora-123"})
    std::ofstream(dir / "propia" / name) << "x";
  std::ofstream(dir / "ajena" / "FONTS.DLL") << "x";
  std::ofstream(dir / "ajena" / "tesis.odt") << "x";
  std::ofstream(dir / "datos" / ".settings" / "notas.txt") << "x";
  std::ofstream(dir / "archivo") << "x";
  struct Case {
    fs::path settings;
    bool used;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"/", false, "no puede ser la raíz"},
      {dir / "datos" / ".." / ".." / ".." / ".." / ".." / ".." / ".." / "..", false, "no puede ser la raíz"},
      {dir / "datos" / ".settings", true, ""},
      {dir / "propia", true, ""},
      {dir / "nueva", true, ""},
      {dir / "ajena", false, "tiene otros archivos (tesis.odt)"},
      {dir / "datos", false, "tiene otros archivos"},
      {dir / "archivo", false, "no es una carpeta"},
  };
  for (const Case& c : cases) {
    tables::Installation inst;
    inst.dataDir = dir / "datos";
    inst.settingsDir = c.settings;
    std::ostringstream said;
    EXPECT_EQ(app::refuseSettingsFolder(inst, said), c.used) << c.settings << ": " << said.str();
    EXPECT_NE(said.str().find(c.said), std::string::npos) << said.str();
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velmora::testing
