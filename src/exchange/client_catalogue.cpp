#include "exchange/client_catalogue.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

#include "framework/money.h"
#include "framework/text.h"
#include "reports/legal_amount_words.h"
#include "tender/work_tender.h"
#include "works/budget.h"
#include "works/client_keys.h"

namespace velmora::exchange {

namespace {

bool isKeyTitle(const std::string& h) { return h == "CLAVE" || h == "CODIGO" || h == "CLAVE DEL CONCEPTO"; }
bool isDescriptionTitle(const std::string& h) {
  return h == "DESCRIPCION" || h == "CONCEPTO" || h == "DESCRIPCION DEL CONCEPTO";
}
bool isUnitTitle(const std::string& h) { return h == "UNIDAD" || h == "UNID" || h == "UNID." || h == "U.M."; }
bool isQuantityTitle(const std::string& h) { return h == "CANTIDAD" || h == "CANT" || h == "CANT."; }
bool isWordsTitle(const std::string& h) { return h.find("LETRA") != std::string::npos; }
bool isNumberTitle(const std::string& h) { return h == "CON NUMERO" || h == "NUMERO" || h == "CON NUMEROS"; }
bool isUnitPriceTitle(const std::string& h) {
  return h == "P.U." || h == "PU" || h == "P. U." || h == "PRECIO UNITARIO" || h == "PRECIO";
}
bool isAmountTitle(const std::string& h) { return h == "IMPORTE" || h == "TOTAL" || h == "IMPORTE TOTAL"; }
// "P.U. CON LETRA", "PRECIO UNITARIO CON LETRA": the words of the unit price.
bool isUnitPriceWordsTitle(const std::string& h) {
  if (!isWordsTitle(h)) return false;
  for (const char* price : {"P.U.", "P. U.", "PU ", "PRECIO", "UNITARIO"})
    if (h.find(price) != std::string::npos) return true;
  return false;
}

// The title over column `column` in the row above the sub-titles: the
// nearest text at or left of it, as a title over merged columns sits in
// their first cell.
std::string titleAbove(const SheetRow& row, size_t column) {
  std::string title;
  for (const auto& [i, cell] : row.cells()) {
    if (i > column) break;
    if (cell.kind == Cell::Kind::kText && !headerWords(cell.text).empty()) title = headerWords(cell.text);
  }
  return title;
}

// The sub-titles of a two-row heading: "CON NUMERO" and "CON LETRA" under
// "PRECIO UNITARIO" or "IMPORTE".
void readSubTitles(const SheetRow& titles, const SheetRow& below, CatalogueColumns* c) {
  for (const auto& [i, cell] : below.cells()) {
    if (cell.kind != Cell::Kind::kText) continue;
    const std::string h = headerWords(cell.text);
    const bool words = isWordsTitle(h), number = isNumberTitle(h);
    if (!words && !number) continue;
    const std::string over = titleAbove(titles, i);
    if (isUnitPriceTitle(over)) {
      if (words) c->unitPriceWords = i;
      else c->unitPrice = i;
    } else if (isAmountTitle(over)) {
      if (words) c->words = i;
      else c->amount = i;
    }
  }
}

// Our key of a client's key: as written when it fits, else split into a
// generic key and a key when both fit ("EST-0000006"), else a short key made
// from the whole, the same at the import and at the export, so that
// "2.01.001.0001" and "2.01.001.0002" stay two keys.
void ourKey(const std::string& client, std::string* gene, std::string* key) {
  gene->clear();
  *key = client;
  if (text::charCount(client) <= 9) return;
  splitKey(client, gene, key);
  if (text::charCount(*gene) > 3 || text::charCount(*key) > 9) {
    gene->clear();
    *key = shortKeyOf(client);
  }
}

// The key an import before short keys gave a client key too long to split:
// its first nine characters. The export still finds those rows.
std::string truncatedKey(const std::string& client) { return text::truncateChars(client, 9); }

// The words that close a client's catalogue: its subtotals, tax, total and
// the amount in words. A row without a quantity that starts with one of
// them is no title of the budget: its text, or nothing.
std::optional<std::string> closingText(const SheetRow& row) {
  for (const auto& [column, cell] : row.cells()) {
    if (cell.kind != Cell::Kind::kText) continue;
    const std::string h = headerWords(cell.text);
    for (const char* word : {"SUBTOTAL", "SUB-TOTAL", "SUB TOTAL", "TOTAL", "GRAN TOTAL", "I.V.A", "IVA",
                             "IMPUESTO AL VALOR AGREGADO", "IMPORTE CON LETRA", "IMPORTE TOTAL"}) {
      const size_t n = std::strlen(word);
      if (h.compare(0, n, word) == 0 && (h.size() == n || !std::isalpha(static_cast<unsigned char>(h[n]))))
        return text::clip(cell.text);
    }
  }
  return std::nullopt;
}

// Every title and concept row of the sheet, in order; the closing rows go
// to `closing` when given.
Status readCatalogueRows(const SheetData& sheet, const CatalogueColumns& columns,
                         const std::function<void(CatalogueRow&)>& take, std::vector<std::string>* closing) {
  const DecimalMark mark = decimalMarkOf(sheet, *columns.quantity, columns.headerRow + 1);
  for (size_t r = columns.headerRow + 1; r < sheet.rows.size(); ++r) {
    CatalogueRow row;
    row.row = r + 1;
    row.description = cellText(sheet.at(r, *columns.description));
    row.key = columns.key ? cellText(sheet.at(r, *columns.key)) : std::string();
    row.unit = columns.unit ? cellText(sheet.at(r, *columns.unit)) : std::string();
    const Cell& quantity = sheet.at(r, *columns.quantity);
    const std::string where = "fila " + std::to_string(row.row);
    if (quantity.uncalculated())
      return Status::error(Status::Code::kInvalid,
                           where + ": la fórmula de la cantidad en " + cellName(r, *columns.quantity) +
                               " no tiene su valor calculado (abra el libro y guárdelo en su hoja de cálculo)");
    const bool noQuantity = quantity.empty() || cellText(quantity).empty();
    if (const auto closes = noQuantity ? closingText(sheet.rows[r]) : std::nullopt) {
      if (closing) closing->push_back(where + ": " + text::truncateChars(*closes, 40));
      continue;
    }
    if (row.description.empty() && row.key.empty()) continue;  // a blank row
    if (noQuantity) {
      row.kind = 'T';
      row.key.clear();
      row.unit.clear();
    } else {
      std::string why;
      const auto value = cellNumber(sheet, r, *columns.quantity, mark, "la cantidad", &why);
      if (!value) return Status::error(Status::Code::kInvalid, where + ": " + why);
      if (!std::isfinite(*value) || std::fabs(*value) > 1e12)
        return Status::error(Status::Code::kInvalid, where + ": la cantidad de " + cellName(r, *columns.quantity) +
                                                         " es desmedida (" + cellText(quantity) + ")");
      row.quantity = *value;
    }
    take(row);
  }
  return Status::ok();
}

}  // namespace

CatalogueColumns guessCatalogueColumns(const SheetData& sheet) {
  for (size_t r = 0; r < std::min<size_t>(30, sheet.rows.size()); ++r) {
    CatalogueColumns c;
    c.headerRow = r;
    for (const auto& [i, cell] : sheet.rows[r].cells()) {
      if (cell.kind != Cell::Kind::kText) continue;
      const std::string h = headerWords(cell.text);
      if (!c.key && isKeyTitle(h)) c.key = i;
      else if (!c.description && isDescriptionTitle(h)) c.description = i;
      else if (!c.unit && isUnitTitle(h)) c.unit = i;
      else if (!c.quantity && isQuantityTitle(h)) c.quantity = i;
      else if (!c.unitPriceWords && isUnitPriceWordsTitle(h)) c.unitPriceWords = i;
      else if (!c.words && isWordsTitle(h)) c.words = i;
      else if (!c.unitPrice && isUnitPriceTitle(h)) c.unitPrice = i;
      else if (!c.amount && isAmountTitle(h)) c.amount = i;
    }
    if (c.description && c.quantity) {
      if (r + 1 < sheet.rows.size()) readSubTitles(sheet.rows[r], sheet.rows[r + 1], &c);
      return c;
    }
  }
  return {};
}

bool parseCatalogueColumns(const std::string& mapping, CatalogueColumns* columns, std::string* why) {
  CatalogueColumns c = *columns;
  if (!parseColumnMapping(mapping,
                          {{"CLAVE", &c.key},
                           {"DESCRIPCION", &c.description},
                           {"UNIDAD", &c.unit},
                           {"CANTIDAD", &c.quantity},
                           {"PRECIO", &c.unitPrice},
                           {"IMPORTE", &c.amount},
                           {"LETRA", &c.words},
                           {"PRECIO_LETRA", &c.unitPriceWords}},
                          "cantidad=D", why))
    return false;
  *columns = c;
  return true;
}

Status planCatalogueImport(const tables::Installation& inst, ErrorReporter& errors, const SheetData& sheet,
                           const CatalogueColumns& columns, CataloguePlan* plan) {
  *plan = {};
  if (!columns.description || !columns.quantity)
    return Status::error(Status::Code::kInvalid, "no se sabe qué columnas tienen la descripción y la cantidad");
  // The base concepts by their key as written and as generic key + key.
  std::unordered_map<std::string, std::vector<int32_t>> byKey;
  {
    auto coba = inst.table("COBA", errors);
    if (Status s = coba->open(); !s) return s;
    const Status s = coba->scanColumns({"CTA", "GENE", "LLAV"}, [&](const tables::Row& r) {
      const auto account = static_cast<int32_t>(r.integer(0));
      const std::string gene = text::clip(r.text(1)), key = text::clip(r.text(2));
      if (!key.empty()) byKey[text::foldKey(key)].push_back(account);
      if (!gene.empty()) byKey[text::foldKey(gene) + '\x1f' + text::foldKey(key)].push_back(account);
      return true;
    });
    if (!s) return s;
  }
  const auto baseOf = [&](const std::string& key) -> int32_t {
    if (key.empty()) return 0;
    auto it = byKey.find(text::foldKey(key));
    if (it == byKey.end()) {
      std::string gene, own;
      splitKey(key, &gene, &own);
      it = byKey.find(text::foldKey(gene) + '\x1f' + text::foldKey(own));
    }
    return it != byKey.end() && it->second.size() == 1 ? it->second.front() : 0;
  };
  Status s = readCatalogueRows(
      sheet, columns,
      [&](CatalogueRow& row) {
        if (row.kind == 'C') {
          const std::string where = "fila " + std::to_string(row.row) + ": ";
          if (text::charCount(row.unit) > 4)
            plan->notes.push_back(where + "la unidad " + row.unit + " pasa de 4 caracteres y queda " +
                                  text::truncateChars(row.unit, 4) + "; se guarda entera como unidad del cliente");
          std::string gene, key;
          ourKey(row.key, &gene, &key);
          if (gene.empty() && key != row.key)
            plan->notes.push_back(where + "la clave " + row.key + " pasa de 9 caracteres y queda " + key +
                                  "; se guarda entera como clave del cliente");
          if (text::charCount(row.key) > works::kClientKeyChars)
            plan->notes.push_back(where + "la clave del cliente pasa de " + std::to_string(works::kClientKeyChars) +
                                  " caracteres y se guarda como " +
                                  text::truncateChars(row.key, works::kClientKeyChars));
          if (text::charCount(row.unit) > works::kClientUnitChars)
            plan->notes.push_back(where + "la unidad del cliente pasa de " + std::to_string(works::kClientUnitChars) +
                                  " caracteres y se guarda como " +
                                  text::truncateChars(row.unit, works::kClientUnitChars));
          row.baseConcept = baseOf(row.key);
          if (row.baseConcept == 0)
            plan->unmatched.push_back("fila " + std::to_string(row.row) + ": " +
                                      (row.key.empty() ? std::string("sin clave") : "clave " + row.key) + ", " +
                                      text::truncateChars(row.description, 40));
        }
        plan->rows.push_back(std::move(row));
      },
      &plan->closing);
  return s;
}

Status applyCatalogueImport(const works::OpenWork& work, ErrorReporter& errors, const CataloguePlan& plan,
                            int32_t user) {
  std::vector<works::NewBudgetRow> rows;
  rows.reserve(plan.rows.size());
  for (const CatalogueRow& r : plan.rows) {
    works::NewBudgetRow row;
    row.kind = r.kind;
    row.text = text::truncateChars(r.description, 50);
    row.longText = r.description;
    ourKey(r.key, &row.gene, &row.key);
    row.unit = text::truncateChars(r.unit, 4);
    if (r.kind == 'C') row.client = {r.key, r.unit};  // kept whole, whatever was cut above
    row.quantity = r.quantity;
    row.baseConcept = r.baseConcept;
    rows.push_back(std::move(row));
  }
  return works::appendBudgetRows(work.inst, errors, work.header, work.zone, user, rows);
}

Status planCatalogueExport(const works::OpenWork& work, ErrorReporter& errors, const SheetData& sheet,
                           const CatalogueColumns& columns, const ExportPricing& pricing, CatalogueExport* plan) {
  *plan = {};
  if (!columns.description || !columns.quantity)
    return Status::error(Status::Code::kInvalid, "no se sabe qué columnas tienen la descripción y la cantidad");
  if (!columns.unitPrice && !columns.amount && !columns.words && !columns.unitPriceWords)
    return Status::error(Status::Code::kInvalid,
                         "no se sabe en qué columnas van el precio unitario, el importe o la letra");
  tender::WorkTender bid;
  if (Status s = tender::loadWorkTender(work, errors, &bid); !s) return s;
  const std::vector<works::BudgetRow>& budget = bid.rows;
  // At sale price, the proposal's figures; at direct cost, the budget's.
  const tender::Proposal& proposal = bid.proposal;
  const auto figures = [&](size_t at) {
    if (pricing.price == ExportPrice::kSale)
      return works::RowMoney{proposal.rows[at].saleUnit, proposal.rows[at].amount};
    return works::rowMoney(budget[at].perUnit, budget[at].quantity);
  };
  std::map<int32_t, works::ClientKey> clientKeys;
  if (Status s = works::readClientKeys(work.inst, errors, &clientKeys); !s) return s;
  size_t next = 0;  // budget rows before it are taken
  Status failed;
  Status s = readCatalogueRows(
      sheet, columns,
      [&](CatalogueRow& row) {
        if (row.kind != 'C' || !failed) return;
        std::string gene, key;
        ourKey(row.key, &gene, &key);
        const std::string text = text::truncateChars(row.description, 50);
        size_t at = next;
        for (; at < budget.size(); ++at) {
          const works::BudgetRow& b = budget[at];
          if (b.kind != works::row_kind::kConcept) continue;
          // A row that keeps the client's key answers to that key alone.
          if (const auto kept = clientKeys.find(b.account); kept != clientKeys.end() && !row.key.empty()) {
            if (text::foldKey(kept->second.key) == text::foldKey(text::truncateChars(row.key, works::kClientKeyChars)))
              break;
            continue;
          }
          const bool sameKey = (text::foldKey(b.key) == text::foldKey(text::clip(key)) &&
                                text::foldKey(b.gene) == text::foldKey(gene)) ||
                               (gene.empty() && key != row.key && text::clip(b.gene).empty() &&
                                text::foldKey(b.key) == text::foldKey(text::clip(truncatedKey(row.key))));
          if (!row.key.empty() ? sameKey : text::clip(b.text) == text::clip(text)) break;
        }
        const std::string where = "fila " + std::to_string(row.row);
        if (at == budget.size()) {
          failed = Status::error(Status::Code::kNotFound, where + ": la obra no tiene la partida " +
                                                              (row.key.empty() ? text : row.key) +
                                                              " (después de las ya encontradas)");
          return;
        }
        const works::BudgetRow& b = budget[at];
        if (money::cents(b.quantity * 100) != money::cents(row.quantity * 100)) {
          failed =
              Status::error(Status::Code::kInvalid,
                            where + ": la cantidad del libro (" + cellText({Cell::Kind::kNumber, row.quantity, {}}) +
                                ") no es la de la obra (" + cellText({Cell::Kind::kNumber, b.quantity, {}}) + ")");
          return;
        }
        next = at + 1;
        const works::RowMoney m = figures(at);
        const size_t r = row.row - 1;
        if (columns.unitPrice)
          plan->values.push_back({r, *columns.unitPrice, false, money::fromCents(m.unitPrice), {}});
        if (columns.amount) plan->values.push_back({r, *columns.amount, false, money::fromCents(m.amount), {}});
        const std::pair<const std::optional<size_t>*, int64_t> spelled[] = {{&columns.unitPriceWords, m.unitPrice},
                                                                            {&columns.words, m.amount}};
        for (const auto& [column, cents] : spelled) {
          if (!*column) continue;
          std::string words;
          if (Status w = reports::legalAmountInWords(money::fromCents(cents), pricing.accents, &words); !w) {
            failed = Status::error(w.code(), where + ": " + w.text());
            return;
          }
          plan->values.push_back({r, **column, true, 0, words});
        }
        if (m.unitPrice == 0)
          plan->unpriced.push_back(where + ": " + (row.key.empty() ? std::string("sin clave") : "clave " + row.key) +
                                   ", " + text::truncateChars(row.description, 40));
        ++plan->rows;
      },
      nullptr);
  if (!s) return s;
  return failed;
}

}  // namespace velmora::exchange
