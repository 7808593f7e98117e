#include "tender/programmes.h"

#include <algorithm>
#include <map>

#include "framework/dates.h"
#include "framework/money.h"

namespace velmora::tender {

namespace {

// Each period's share of a line whose exact figures per period are `exact`.
std::vector<double> sharesOf(const std::vector<double>& exact) {
  double sum = 0;
  for (double v : exact) sum += v;
  std::vector<double> shares(exact.size(), 0.0);
  if (sum == 0) return shares;
  for (size_t p = 0; p < exact.size(); ++p) shares[p] = exact[p] / sum;
  return shares;
}

ProgrammeLine spreadLine(int32_t account, std::string description, std::string unit, int64_t quantity, int64_t amount,
                         const std::vector<double>& shares) {
  ProgrammeLine line{account, std::move(description), std::move(unit), {}, {}, quantity, amount};
  line.quantities = spreadUnits(quantity, shares);
  line.amounts = spreadUnits(amount, shares);
  return line;
}

void addLine(Programme& programme, ProgrammeLine line) {
  programme.periodAmounts.resize(line.amounts.size(), 0);
  for (size_t p = 0; p < line.amounts.size(); ++p) programme.periodAmounts[p] += line.amounts[p];
  programme.amount += line.amount;
  programme.lines.push_back(std::move(line));
}

int64_t hundredths(double quantity) { return money::cents(quantity); }

// The first day of the work's month `month` (1 is the month it starts in,
// which begins on the work's first day).
int32_t monthStart(int32_t workStart, int month) {
  if (month <= 1) return workStart;
  const dates::CivilDate d = dates::civilDate(workStart);
  const int index = d.month - 1 + month - 1;
  return dates::dayNumber(d.year + index / 12, index % 12 + 1, 1);
}

// The day after `months` calendar months from `first`, a part month taken
// as its share of thirty days.
int32_t afterMonths(int32_t first, double months) {
  const dates::CivilDate d = dates::civilDate(first);
  const int whole = static_cast<int>(months);
  const int index = d.month - 1 + whole;
  const int32_t end = dates::dayNumber(d.year + index / 12, index % 12 + 1, 1) + d.day - 1;
  return end + static_cast<int32_t>((months - whole) * 30 + 0.5);
}

// How many months the days from `first` to `last` make, each day counting
// as a share of its own calendar month, so a whole month is one.
double monthsOf(int32_t first, int32_t last) {
  double months = 0;
  for (int32_t day = first; day <= last;) {
    const dates::CivilDate d = dates::civilDate(day);
    const int32_t monthFirst = day - (d.day - 1);
    const int32_t next = d.month == 12 ? dates::dayNumber(d.year + 1, 1, 1) : dates::dayNumber(d.year, d.month + 1, 1);
    const int32_t pieceLast = std::min(last, next - 1);
    months += static_cast<double>(pieceLast - day + 1) / (next - monthFirst);
    day = pieceLast + 1;
  }
  return months;
}

}  // namespace

WorkProgrammes workProgrammes(const Schedule& schedule, const works::WorkExplosion& explosion, const Proposal& proposal,
                              const BuildUp& buildUp) {
  WorkProgrammes out;
  out.periods = workPeriods(schedule.start, schedule.days, schedule.period);
  const size_t periods = out.periods.size();
  const std::vector<works::BudgetRow>& rows = explosion.rows();
  out.rowShares = scheduleShares(schedule, rows, out.periods);
  for (Programme* programme :
       {&out.execution, &out.expenditure, &out.labour, &out.machinery, &out.materials, &out.staff})
    programme->periodAmounts.assign(periods, 0);

  std::map<int32_t, int64_t> saleAmounts;
  for (const ProposalRow& offered : proposal.rows) saleAmounts[offered.account] = offered.amount;
  for (size_t i = 0; i < rows.size(); ++i) {
    const works::BudgetRow& row = rows[i];
    if (row.kind != works::row_kind::kConcept) continue;
    const std::vector<double>& shares = out.rowShares[i];
    const auto sale = saleAmounts.find(row.account);
    addLine(out.execution, spreadLine(row.account, row.text, row.unit, hundredths(row.quantity),
                                      sale == saleAmounts.end() ? 0 : sale->second, shares));
    addLine(out.expenditure,
            spreadLine(row.account, row.text, row.unit, hundredths(row.quantity), money::cents(row.amount), shares));
  }

  // Each input's and machine's exact figure per period, from the rows that use it.
  const auto& inputs = explosion.inputs();
  const auto& machines = explosion.machines();
  std::vector<std::vector<double>> inputExact(inputs.size(), std::vector<double>(periods, 0.0));
  std::vector<std::vector<double>> machineExact(machines.size(), std::vector<double>(periods, 0.0));
  for (const works::RowUses& uses : explosion.rowUses()) {
    const std::vector<double>& shares = out.rowShares[uses.row];
    for (const auto& [index, quantity] : uses.inputs)
      for (size_t p = 0; p < periods; ++p) inputExact[index][p] += quantity * shares[p];
    for (const auto& [index, hours] : uses.machines)
      for (size_t p = 0; p < periods; ++p) machineExact[index][p] += hours * shares[p];
  }
  for (size_t k = 0; k < inputs.size(); ++k) {
    const works::ExplodedInput& in = inputs[k];
    // Kinds 5 and 6 are money (their percentage of materials or labour) with
    // no quantity of their own; a percentage line without an input of its
    // own is named by its kind, as the explosion lists it.
    const bool money = in.kind == 5 || in.kind == 6;
    const int64_t quantity = money ? 0 : hundredths(in.quantity);
    const int64_t amount = money ? money::cents(in.quantity) : money::cents(in.quantity * in.price);
    std::string description = in.exists ? in.text : in.kind == 5 ? "% SOBRE MATERIALES" : "% SOBRE MANO DE OBRA";
    ProgrammeLine line = spreadLine(in.account, std::move(description), in.exists ? in.unit : "%", quantity, amount,
                                    sharesOf(inputExact[k]));
    addLine(in.kind == 4 || in.kind == 6 ? out.labour : out.materials, std::move(line));
  }
  for (size_t k = 0; k < machines.size(); ++k) {
    const works::ExplodedMachine& m = machines[k];
    addLine(out.machinery, spreadLine(m.account, m.text, "hr", hundredths(m.hours), money::cents(m.hours * m.cost),
                                      sharesOf(machineExact[k])));
  }

  int32_t account = 0;
  for (const IndirectItem& item : buildUp.indirects) {
    ++account;
    if (item.monthlySalary <= 0 || item.months <= 0 || periods == 0) continue;
    const int32_t first = std::min(monthStart(schedule.start, item.firstMonth), schedule.end());
    const int32_t last = std::clamp(afterMonths(first, item.months) - 1, first, schedule.end());
    std::vector<double> months(periods, 0.0);
    for (size_t p = 0; p < periods; ++p) {
      const int32_t from = std::max(first, out.periods[p].first), to = std::min(last, out.periods[p].last);
      if (from <= to) months[p] = monthsOf(from, to);
    }
    addLine(out.staff, spreadLine(account, item.description, "mes", hundredths(item.months),
                                  money::cents(item.monthlySalary * item.months), sharesOf(months)));
  }
  return out;
}

}  // namespace velmora::tender
