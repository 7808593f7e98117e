// One concept's sale unit price as a tender analysis prints it: its direct
// cost, a line for each part of the build-up, and the sale price, every
// printed line adding up to the cent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tender/build_up.h"
#include "tender/factor.h"

namespace velmora::tender {

// What a line of the build-up charges: in mode "obra pública" indirect
// costs, financing, profit and each additional charge; in mode "costo
// directo" the work header's charges.
enum class PricePart {
  kIndirect,
  kFinancing,
  kProfit,
  kCharge,
  kCentralOverhead,
  kSiteOverhead,
  kOtherCharges,
  kHeaderProfit,
  kSvic,
  kFactorRounding,  // the printed factor's four decimals against the exact product
};

struct PriceLine {
  PricePart part = PricePart::kIndirect;
  std::string name;    // an additional charge's name
  double percent = 0;  // as typed, in percent
  int64_t amount = 0;  // cents
};

struct PricedConcept {
  int64_t direct = 0;  // the printed direct unit cost, cents
  std::vector<PriceLine> lines;
  int64_t sale = 0;  // saleUnitPrice: direct plus every line
};

// The lines over a direct unit cost of `direct` cents. Each part's running
// price is the direct cost times the exact product of the parts so far,
// rounded once; a line is its running price less the one before. The
// additional charges share what lies between the price before them and the
// price at the exact factor: each is its percent of that price (what is
// withheld from the payments), rounded once, the last taking what is left.
// The sale price is the direct cost times the factor as printed (four
// decimals); when that differs from the price at the exact factor, a last
// line (kFactorRounding) says by how much, so every line keeps its own
// percentage and the lines add up to the sale price exactly. Mode "obra
// pública" prints indirect, financing and profit whatever their value; mode
// "costo directo" only the charges the closing summary prints (those above
// 0 %).
PricedConcept pricedConcept(int64_t direct, const Factor& factor, const std::vector<AdditionalCharge>& charges);

}  // namespace velmora::tender
