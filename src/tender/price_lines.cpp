#include "tender/price_lines.h"

#include "framework/money.h"

namespace velmora::tender {

namespace {

// `direct` cents times `factor`, rounded once to the cent.
int64_t times(int64_t direct, double factor) { return money::cents(money::fromCents(direct) * factor); }

// The parts before the additional charges with the exact running factor
// after each one.
struct Step {
  PriceLine line;
  double running = 1;
};

std::vector<Step> publicWorksSteps(const Factor& f) {
  const double indirect = 1 + f.indirect / 100;
  const double financing = indirect * (1 + f.financing / 100);
  const double profit = financing * (1 + f.profit / 100);
  return {{{PricePart::kIndirect, {}, f.indirect, 0}, indirect},
          {{PricePart::kFinancing, {}, f.financing, 0}, financing},
          {{PricePart::kProfit, {}, f.profit, 0}, profit}};
}

std::vector<Step> directCostSteps(const Factor& f) {
  std::vector<Step> steps;
  double onDirect = 1;
  const std::pair<PricePart, double> parts[] = {{PricePart::kCentralOverhead, f.centralOverhead},
                                                {PricePart::kSiteOverhead, f.siteOverhead},
                                                {PricePart::kOtherCharges, f.otherCharges},
                                                {PricePart::kHeaderProfit, f.headerProfit}};
  for (const auto& [part, percent] : parts) {
    if (percent <= 0) continue;
    onDirect += percent / 100;
    steps.push_back({{part, {}, percent, 0}, onDirect});
  }
  if (f.svic > 0) steps.push_back({{PricePart::kSvic, {}, f.svic, 0}, onDirect * (1 + f.svic / 100)});
  return steps;
}

}  // namespace

PricedConcept pricedConcept(int64_t direct, const Factor& factor, const std::vector<AdditionalCharge>& charges) {
  PricedConcept priced;
  priced.direct = direct;
  priced.sale = saleUnitPrice(direct, factor);
  const bool publicWorks = factor.mode == Mode::kPublicWorks;
  std::vector<Step> steps = publicWorks ? publicWorksSteps(factor) : directCostSteps(factor);
  std::vector<const AdditionalCharge*> withheld;
  if (publicWorks) {
    for (const AdditionalCharge& c : charges)
      if (c.percent > 0) withheld.push_back(&c);
  }
  int64_t running = direct;
  for (Step& step : steps) {
    const int64_t next = times(direct, step.running);
    step.line.amount = next - running;
    running = next;
    priced.lines.push_back(step.line);
  }
  const int64_t atExactFactor = times(direct, factor.exact);
  for (size_t i = 0; i < withheld.size(); ++i) {
    const bool last = i + 1 == withheld.size();
    const int64_t amount = last ? atExactFactor - running : money::percentOf(atExactFactor, withheld[i]->percent);
    running += amount;
    priced.lines.push_back({PricePart::kCharge, withheld[i]->name, withheld[i]->percent, amount});
  }
  if (priced.sale != running) priced.lines.push_back({PricePart::kFactorRounding, {}, 0, priced.sale - running});
  return priced;
}

}  // namespace velmora::tender
