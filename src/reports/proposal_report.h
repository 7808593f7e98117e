// The economic proposal of a bid as reports: the catalogue of concepts at
// sale price with the prices and the total in words, and the sheets of the
// build-up (indirect costs, financing, profit, additional charges and the
// factor's summary). They lay out values already computed (tender/), so a
// report prints what the commands and the workbook give.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/status.h"
#include "reports/legal_amount_words.h"
#include "reports/page.h"
#include "tender/build_up.h"
#include "tender/factor.h"
#include "tender/price_lines.h"
#include "tender/proposal.h"
#include "works/budget.h"
#include "works/work.h"

namespace velmora::reports {

struct TenderReportContext {
  std::string company;
  int32_t today = 0;
  works::WorkHeader header;  // its name, address, captions and VAT
  Accents accents = Accents::kKept;
  bool fullDescription = true;  // every 50-character piece of a long description
};

// The caption of a line of the build-up: the header's own in mode "costo
// directo", the regulation's parts in "obra pública" ("INDIRECTOS", an
// additional charge's name).
std::string priceLineCaption(const tender::PriceLine& line, const works::WorkHeader& header);

// "CATALOGO DE CONCEPTOS DE LA PROPUESTA": `rows` (the budget, in account
// order) as `proposal` prices them (its rows are `rows`, one for one): key,
// description, unit, quantity, sale unit price and amount, the unit price in
// words under each concept, section subtotals, the total, the VAT, the
// total with VAT and both totals in words.
Status layOutProposalCatalogue(const std::vector<works::BudgetRow>& rows, const tender::Proposal& proposal,
                               const TenderReportContext& context, Spool& spool,
                               const std::function<bool(size_t, size_t)>& progress = {});

}  // namespace velmora::reports
