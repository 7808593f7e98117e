// The client's own key and unit of a budget row (CLIE), kept whole beside
// the row: a client's catalogue writes keys and units longer than the
// budget's own fields, and prices are given back under the client's words.
// A record follows its row: RENUM and a change of the row's number move
// it, a delete of the row takes it along (a relation of the catalogue).
// A work that never took a client's catalogue has no such table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/error_reporter.h"
#include "framework/status.h"
#include "tables/installation.h"
#include "tables/table.h"

namespace velmora::works {

// The most the table keeps of a client's key and unit, in characters.
inline constexpr size_t kClientKeyChars = 60, kClientUnitChars = 20;

struct ClientKey {
  std::string key, unit;
};

// Opens the work's table of client keys into `out`. With `create` false a
// work without one gets nothing (and no error): it has no client keys.
Status openClientKeys(const tables::Installation& inst, ErrorReporter& errors, bool create,
                      std::unique_ptr<tables::Table>* out);

// Every row's client key, by the row's number.
Status readClientKeys(const tables::Installation& inst, ErrorReporter& errors, std::map<int32_t, ClientKey>* keys);

// Keeps `client` for row `account`, whose own key and unit are `gene`,
// `key` and `unit`, over whatever a row of that number left there; inside
// the caller's transaction.
Status writeClientKey(tables::Table& clie, int32_t account, const std::string& gene, const std::string& key,
                      const std::string& unit, const ClientKey& client);

// Row `from` is now row `to`: its client key goes with it (nothing when it
// has none); inside the caller's transaction.
Status moveClientKey(tables::Table& clie, int32_t from, int32_t to);

}  // namespace velmora::works
