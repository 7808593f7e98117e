// The client's catalogue of concepts (the workbook of a tender) into the
// budget of a work, and back priced: rows without a quantity are titles, the
// others concepts with their key, description, unit and quantity. A concept
// whose key is the key of a base concept takes that concept's analysis; the
// others come in with no analysis and are listed, for the estimator to
// price. The priced workbook is the client's own, with the unit prices, the
// amounts and the amounts in words in its columns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exchange/sheet_data.h"
#include "exchange/xlsx_editor.h"
#include "framework/error_reporter.h"
#include "framework/status.h"
#include "reports/legal_amount_words.h"
#include "works/work.h"

namespace velmora::exchange {

// Which column holds what (0 is column A).
struct CatalogueColumns {
  std::optional<size_t> key, description, unit, quantity;
  // Written back by the export: the unit price, the amount, the amount in
  // words and the unit price in words.
  std::optional<size_t> unitPrice, amount, words, unitPriceWords;
  size_t headerRow = 0;  // the row of the titles (0-based); data follows it
};
// The first row, among the first 30, that titles a description and a
// quantity: "CLAVE"/"CODIGO", "DESCRIPCION"/"CONCEPTO", "UNIDAD", "CANTIDAD".
CatalogueColumns guessCatalogueColumns(const SheetData& sheet);
// The export's columns are titled "P.U."/"PRECIO UNITARIO", "IMPORTE",
// "P.U. CON LETRA" (a title with "LETRA" and the unit price's) and "IMPORTE
// CON LETRA" (any other title with "LETRA"). Under a title over two columns
// ("PRECIO UNITARIO" over "CON NUMERO" and "CON LETRA"), the row below says
// which is which.
// "clave=A,descripcion=B,unidad=C,cantidad=D,precio=E,importe=F,letra=G,precio_letra=H" over the guess
// (the titles' row stays the guessed one, or the first); false with `why`.
bool parseCatalogueColumns(const std::string& text, CatalogueColumns* columns, std::string* why);

struct CatalogueRow {
  size_t row = 0;  // 1-based, as the spreadsheet numbers it
  char kind = 'C';
  std::string key, description, unit;
  double quantity = 0;
  int32_t baseConcept = 0;  // the base concept of the same key, 0 when none
};
struct CataloguePlan {
  std::vector<CatalogueRow> rows;
  std::vector<std::string> unmatched;  // "fila 12: clave EXC-99, EXCAVACION ..."
  std::vector<std::string> closing;    // "fila 40: SUBTOTAL", rows that close the sheet, not imported
  std::vector<std::string> notes;      // what changes on the way in: "fila 7: la unidad PIEZA queda PIEZ"
};

// Reads the rows and matches their keys with the base concepts (as the
// client writes them, or as generic key and key: "EST-006", "EST 006").
// The closing rows (SUBTOTAL, I.V.A., TOTAL, IMPORTE CON LETRA) are
// skipped and listed. A quantity that is not a number (or a formula
// without its calculated value) refuses the whole sheet naming its cell.
Status planCatalogueImport(const tables::Installation& inst, ErrorReporter& errors, const SheetData& sheet,
                           const CatalogueColumns& columns, CataloguePlan* plan);
// Appends the rows to the work's budget in their order, numbered as RENUM
// numbers them, in one transaction; each concept keeps the client's key
// and unit whole beside it (works/client_keys.h).
Status applyCatalogueImport(const works::OpenWork& work, ErrorReporter& errors, const CataloguePlan& plan,
                            int32_t user);

// The prices the export writes: the sale price (the direct unit cost times
// the work's factor, rounded once, as the proposal prints it) or the direct
// cost. The words are the bids' legal wording.
enum class ExportPrice { kSale, kDirect };
struct ExportPricing {
  ExportPrice price = ExportPrice::kSale;
  reports::Accents accents = reports::Accents::kKept;
};

struct CatalogueExport {
  std::vector<CellValue> values;
  size_t rows = 0;                    // concept rows priced
  std::vector<std::string> unpriced;  // "fila 6: clave ALB-99", concept rows at 0.00
};
// Matches each concept row of the sheet with the work's budget row of the
// same key (the client's key kept beside the row; for a row without one,
// our key of it; without keys, the same description), in order, and gives
// the values of its cells: the unit price and the amount as the proposal
// (or, at direct cost, the budget) prints them, and both in words. A row
// with no budget row, or with another quantity, refuses the export naming
// the row; a row priced 0.00 is listed.
Status planCatalogueExport(const works::OpenWork& work, ErrorReporter& errors, const SheetData& sheet,
                           const CatalogueColumns& columns, const ExportPricing& pricing, CatalogueExport* plan);

}  // namespace velmora::exchange
