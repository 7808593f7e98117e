#include "tables/stored_texts.h"

#include <sqlite3.h>

#include <set>
#include <vector>

#include "framework/text.h"
#include "tables/connection.h"
#include "tables/record.h"
#include "tables/statement.h"
#include "tables/table_sql.h"

namespace velmora::tables {

namespace {

using internal::ident;

// A value to write back: the text of a column, or a folded key.
struct Mend {
  int64_t id;
  std::string column, value, record;
};

std::string counted(int64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The first byte a one-line field may not hold (any control character), or
// that a memo may not hold (all but tab, line feed and carriage return).
std::optional<size_t> firstControl(std::string_view s, bool memo) {
  if (memo) return text::findControlCharacter(s);
  for (size_t i = 0; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) < 0x20 || s[i] == 0x7F) return i;
  return std::nullopt;
}

// The characters a text column holds: a CSTRING(n) keeps one for its end.
size_t characterLimit(const Column& c) {
  return static_cast<size_t>(c.type == FieldType::kCString ? c.size - 1 : c.size);
}

// A text as the setter leaves it when it is not cut: control characters
// cleaned, trailing blanks dropped.
std::string withoutTrailingBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// How a message names a record: by its first column, as SQL quotes it, on
// one line.
std::string recordNamed(const TableDef& def, const Statement& row) {
  const std::string value = text::withoutControlCharacters(row.textView(1), false);
  if (def.columns.empty()) return "el registro " + std::to_string(row.integer(0));
  return "la cuenta " + (isTextType(def.columns.front().type) ? "'" + value + "'" : value);
}

void note(TextFaults::Kind& kind, const std::string& described) {
  if (kind.count++ == 0) kind.first = described;
}

// Every text of `table` against the setter's rule; what the setter would
// write instead goes to `mends` when asked for.
Status scanTexts(internal::Connection& db, const std::string& table, const TableDef& def, TextFaults* found,
                 std::vector<Mend>* mends) {
  std::vector<int> textSlots, positionOf(def.columns.size(), -1);
  for (size_t slot = 0; slot < def.columns.size(); ++slot)
    if (isTextType(def.columns[slot].type)) {
      positionOf[slot] = static_cast<int>(textSlots.size());
      textSlots.push_back(static_cast<int>(slot));
    }
  if (textSlots.empty() || def.columns.empty()) return Status::ok();
  std::string sql = "SELECT \"_id\", " + ident(def.columns.front().name);
  for (int slot : textSlots) sql += ", " + ident(def.columns[slot].name);
  for (int slot : def.foldedSlots) sql += ", " + ident(def.columns[slot].name + "_F");
  sql += " FROM " + table + " ORDER BY \"_id\"";
  Statement rows(db, sql);
  const ResetOnExit resetRows(rows);
  Record setter(def);
  std::vector<std::string> kept(textSlots.size());
  int rc = SQLITE_ERROR;
  while (rows.valid() && (rc = rows.step()) == SQLITE_ROW) {
    std::string record;  // named only for a fault
    const auto named = [&]() -> const std::string& {
      if (record.empty()) record = recordNamed(def, rows);
      return record;
    };
    const int64_t id = rows.integer(0);
    for (size_t i = 0; i < textSlots.size(); ++i) {
      const Column& c = def.columns[textSlots[i]];
      const std::string_view stored = rows.textView(static_cast<int>(2 + i));
      const bool memo = c.type == FieldType::kMemo;
      const std::optional<size_t> control = firstControl(stored, memo);
      const std::string cleaned =
          withoutTrailingBlanks(control ? text::withoutControlCharacters(stored, memo) : std::string(stored));
      const auto where = [&] { return "la columna " + c.name + " de " + named(); };
      if (const size_t n = text::charCount(cleaned); n > characterLimit(c))
        note(found->tooLong,
             where() + " tiene " + std::to_string(n) + " caracteres y admite " + std::to_string(characterLimit(c)));
      kept[i] = std::string(stored);
      if (!control) continue;
      note(found->control, where() + " lleva " + text::controlCharacterName(stored, *control));
      setter.setTextAt(textSlots[i], stored);
      kept[i] = setter.textAt(textSlots[i]);
      if (mends) mends->push_back({id, c.name, kept[i], named()});
    }
    for (size_t j = 0; j < def.foldedSlots.size(); ++j) {
      const int slot = def.foldedSlots[j];
      const int position = positionOf[slot];
      const std::string_view storedKey = rows.textView(static_cast<int>(2 + textSlots.size() + j));
      // A fault when it does not match the text stored beside it; made again
      // from the text as cleaned.
      if (storedKey != text::foldKey(rows.textView(2 + position)))
        note(found->folded, "la de la columna " + def.columns[slot].name + " de " + named());
      const std::string folded = text::foldKey(kept[position]);
      if (mends && storedKey != folded) mends->push_back({id, def.columns[slot].name + "_F", folded, named()});
    }
  }
  if (rc != SQLITE_DONE)
    return Status::error(Status::Code::kIoError,
                         "no se pudieron leer los textos de la tabla " + def.label + ": " + engineErrorText(&db, rc));
  return Status::ok();
}

}  // namespace

std::string TextFaults::describe() const {
  std::string out;
  const auto add = [&](const Kind& kind, const std::string& what) {
    if (kind.count == 0) return;
    out += (out.empty() ? "" : "; ") + what + " (" + (kind.count == 1 ? "" : "el primero, ") + kind.first + ")";
  };
  add(control, counted(control.count, "texto con caracteres de control", "textos con caracteres de control"));
  add(tooLong, counted(tooLong.count, "texto más largo que su columna", "textos más largos que su columna"));
  add(folded, counted(folded.count, "clave de búsqueda que no corresponde a su texto",
                      "claves de búsqueda que no corresponden a su texto"));
  return out;
}

Status findTextFaults(internal::Connection& db, const std::string& table, const TableDef& def, TextFaults* found) {
  return scanTexts(db, table, def, found, nullptr);
}

Status mendStoredTexts(const std::filesystem::path& file, const TableDef& def, std::string_view shownName,
                       int64_t* mended) {
  *mended = 0;
  const std::string shown(shownName);
  int rc = SQLITE_OK;
  const auto db = internal::Connection::openFile(file, SQLITE_OPEN_READWRITE, &rc);
  if (!db)
    return Status::error(Status::Code::kIoError, shown + ": no se pudo abrir (" + engineErrorText(nullptr, rc) + ")");
  TextFaults found;
  std::vector<Mend> mends;
  if (Status s = scanTexts(*db, ident(def.storeName), def, &found, &mends); !s)
    return Status::error(s.code(), shown + ": " + s.text());
  if (found.tooLong.count > 0)
    return Status::error(
        Status::Code::kCorrupt,
        "la tabla " + def.label + " (" + shown + ") tiene un texto más largo que su columna: " + found.tooLong.first);
  if (mends.empty()) return Status::ok();
  if ((rc = db->begin()) != SQLITE_OK)
    return Status::error(Status::Code::kIoError, shown + ": " + engineErrorText(db.get(), rc));
  std::set<int64_t> records;
  for (const Mend& m : mends) {
    Statement write(*db, "UPDATE " + ident(def.storeName) + " SET " + ident(m.column) + "=? WHERE \"_id\"=?");
    write.bind(1, std::string_view(m.value));
    write.bind(2, m.id);
    if ((rc = write.valid() ? write.step() : SQLITE_ERROR) != SQLITE_DONE) {
      const std::string why =
          (rc & 0xFF) == SQLITE_CONSTRAINT
              ? "la columna " + m.column + " de " + m.record + ", limpia, queda igual a la de otro registro de la clave"
              : engineErrorText(db.get(), rc);
      write.reset();
      db->rollback();
      return Status::error(Status::Code::kCorrupt,
                           "la tabla " + def.label + " (" + shown + ") no se pudo limpiar: " + why);
    }
    records.insert(m.id);
  }
  if ((rc = db->commit()) != SQLITE_OK) {
    db->rollback();
    return Status::error(Status::Code::kIoError, shown + ": " + engineErrorText(db.get(), rc));
  }
  *mended = static_cast<int64_t>(records.size());
  return Status::ok();
}

Status readStoredTexts(const std::filesystem::path& file, const TableDef& def, const std::string& column,
                       std::vector<std::string>* values) {
  values->clear();
  int rc = SQLITE_OK;
  const auto db = internal::Connection::openFile(file, SQLITE_OPEN_READONLY, &rc);
  if (!db) return Status::error(Status::Code::kIoError, "no se pudo abrir (" + engineErrorText(nullptr, rc) + ")");
  Statement rows(*db, "SELECT " + ident(column) + " FROM " + ident(def.storeName) + " ORDER BY \"_id\"");
  const ResetOnExit resetRows(rows);
  rc = SQLITE_ERROR;
  while (rows.valid() && (rc = rows.step()) == SQLITE_ROW) values->push_back(rows.text(0));
  if (rc != SQLITE_DONE)
    return Status::error(Status::Code::kIoError, "no se pudo leer la columna " + column + " de la tabla " + def.label +
                                                     ": " + engineErrorText(db.get(), rc));
  return Status::ok();
}

}  // namespace velmora::tables
