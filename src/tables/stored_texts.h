// The texts of a stored table held to what the program writes through its
// one text setter (Record::setTextAt): no control character (a memo keeps
// tab, line feed and carriage return), no more characters than the column
// holds, and the folded column of each case-insensitive key equal to
// text::foldKey of its text. A file of an earlier version may hold a tab in
// a one-line field; a tampered one may hold anything, and a folded key that
// does not match its text hides a record from searches and lets two records
// share one key.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "framework/status.h"
#include "tables/schema.h"

namespace velmora::tables {

namespace internal {
class Connection;
}  // namespace internal

// What a table's texts hold that the setter never writes: how many of each
// kind, and the first of each described with its record and column.
struct TextFaults {
  struct Kind {
    int64_t count = 0;
    std::string first;
  };
  Kind control, tooLong, folded;
  bool none() const { return control.count == 0 && tooLong.count == 0 && folded.count == 0; }
  // One line naming each kind found, with its first case.
  std::string describe() const;
};

// Reads every text of `table` (its identifier, with its schema on a
// server), on a file or on the server. Read only.
Status findTextFaults(internal::Connection& db, const std::string& table, const TableDef& def, TextFaults* found);

// In a table file that nothing else uses (a restore's unpacked copy): each
// text holding control characters is set again as the setter sets it, and
// each folded key is made again from its text, in one transaction. A text
// longer than its column is refused, naming the table (as `shownName`), its
// record and column, and the file is left as it was. `mended` counts the
// records changed.
Status mendStoredTexts(const std::filesystem::path& file, const TableDef& def, std::string_view shownName,
                       int64_t* mended);

// The texts of one column of a table file as stored (a restore's unpacked
// copy, before it is put in place). Read only.
Status readStoredTexts(const std::filesystem::path& file, const TableDef& def, const std::string& column,
                       std::vector<std::string>* values);

}  // namespace velmora::tables
