#include "works/client_keys.h"

#include "framework/text.h"
#include "tables/catalogue.h"

namespace velmora::works {

namespace {

// Reads the record of row `account` into the buffer.
tables::Found fetchRow(tables::Table& clie, int32_t account) {
  clie.rec().clear();
  clie.rec().setInteger("CTA", account);
  return clie.fetch(clie.keyIndex("CTA_KEY"));
}

}  // namespace

Status openClientKeys(const tables::Installation& inst, ErrorReporter& errors, bool create,
                      std::unique_ptr<tables::Table>* out) {
  out->reset();
  if (!create) {
    bool held = false;
    if (Status s = inst.holdsTable(tables::tableDef("CLIE"), &held); !s) return s;
    if (!held) return Status::ok();
  }
  auto clie = inst.table("CLIE", errors);
  if (create) clie->setCreateMissing(true);
  if (Status s = clie->open(); !s) return s;
  *out = std::move(clie);
  return Status::ok();
}

Status readClientKeys(const tables::Installation& inst, ErrorReporter& errors, std::map<int32_t, ClientKey>* keys) {
  keys->clear();
  std::unique_ptr<tables::Table> clie;
  if (Status s = openClientKeys(inst, errors, false, &clie); !s || !clie) return s;
  return clie->scanColumns({"CTA", "CLAV", "CUNI"}, [&](const tables::Row& r) {
    (*keys)[static_cast<int32_t>(r.integer(0))] = {text::clip(r.text(1)), text::clip(r.text(2))};
    return true;
  });
}

Status writeClientKey(tables::Table& clie, int32_t account, const std::string& gene, const std::string& key,
                      const std::string& unit, const ClientKey& client) {
  const tables::Found there = fetchRow(clie, account);
  if (there.failed()) return there.status();
  tables::Record& r = clie.rec();
  r.setInteger("CTA", account);
  r.setText("GENE", gene);
  r.setText("LLAV", key);
  r.setText("UNID", unit);
  r.setText("CLAV", text::truncateChars(client.key, kClientKeyChars));
  r.setText("CUNI", text::truncateChars(client.unit, kClientUnitChars));
  return there.found() ? clie.update() : clie.insert();
}

Status moveClientKey(tables::Table& clie, int32_t from, int32_t to) {
  if (from == to) return Status::ok();
  // A record under the new number is a leftover of a row that is gone: the
  // budget's own key refuses two rows of one number.
  const tables::Found stale = fetchRow(clie, to);
  if (stale.failed()) return stale.status();
  if (stale.found())
    if (Status s = clie.remove(); !s) return s;
  const tables::Found own = fetchRow(clie, from);
  if (!own.found()) return own.failure();
  clie.rec().setInteger("CTA", to);
  return clie.update();
}

}  // namespace velmora::works
