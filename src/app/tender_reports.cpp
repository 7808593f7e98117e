#include "app/tender_reports.h"

#include <optional>

#include "framework/dates.h"
#include "reports/analysis_reports.h"
#include "reports/build_up_reports.h"
#include "reports/proposal_report.h"
#include "shell/installation_conf.h"
#include "tender/work_tender.h"

namespace velmora::app {

namespace {

constexpr std::pair<const char*, reports::BuildUpSheet> kSheets[] = {
    {"indirectos", reports::BuildUpSheet::kIndirect}, {"financiamiento", reports::BuildUpSheet::kFinancing},
    {"utilidad", reports::BuildUpSheet::kProfit},     {"cargos-adicionales", reports::BuildUpSheet::kCharges},
    {"factor", reports::BuildUpSheet::kFactor},
};

std::optional<reports::BuildUpSheet> sheetOf(const std::string& name) {
  for (const auto& [sheetName, sheet] : kSheets)
    if (name == sheetName) return sheet;
  return std::nullopt;
}

}  // namespace

bool isTenderReport(const std::string& name) {
  return name == "propuesta" || name == "conceptos-propuesta" || sheetOf(name).has_value();
}

Status layOutTenderReport(const std::string& name, const works::OpenWork& work, ErrorReporter& errors,
                          const ReportFlags& flags, const std::string& company, reports::Spool& spool) {
  reports::TenderReportContext context;
  context.company = company;
  context.today = dates::today();
  context.header = work.header;
  works::fillDefaultCaptions(context.header);
  context.fullDescription = flags.fullDescription != "N";
  shell::AmountWording wording;
  if (Status s = shell::readAmountWording(work.inst, &wording); !s) return s;
  context.accents = wording.accentsDropped ? reports::Accents::kDropped : reports::Accents::kKept;
  tender::WorkTender bid;
  if (Status s = tender::loadWorkTender(work, errors, &bid); !s) return s;
  if (const auto sheet = sheetOf(name))
    return reports::layOutBuildUpSheet(*sheet, bid.buildUp, bid.result, bid.proposal.directCost, context, spool);
  if (name == "propuesta") return reports::layOutProposalCatalogue(bid.rows, bid.proposal, context, spool);
  reports::ReportOptions options;
  options.firstAccount = flags.first;
  options.lastAccount = flags.last;
  options.fullDescription = flags.fullDescription[0];
  if (!flags.title.empty()) options.title = flags.title;
  const reports::TenderPricing pricing{bid.result.factor, bid.buildUp.charges, context.accents};
  reports::AnalysisReportScope scope{&work, false, 1, company, context.today};
  scope.tender = &pricing;
  return reports::layOutConceptAnalyses(work.inst, errors, scope, options, spool);
}

}  // namespace velmora::app
