#include "ui/works/programme_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "framework/money.h"
#include "framework/picture.h"
#include "framework/text.h"
#include "tender/build_up_store.h"
#include "ui/works/programme_chart.h"

namespace velmora::ui {

namespace {

constexpr const char* kHeaders[] = {"CTA", "DESCRIPCION", "INICIO", "DIAS"};
constexpr tender::PeriodKind kKinds[] = {tender::PeriodKind::kMonth, tender::PeriodKind::kFortnight,
                                         tender::PeriodKind::kWeek};

QString dateText(int32_t day) { return day > 0 ? QString::fromStdString(picture::formatDate(day)) : QString(); }

QString amountText(int64_t cents) {
  return QString::fromStdString(picture::formatNumber(money::fromCents(cents), "n16.2"));
}

QString percentText(int64_t part, int64_t total) {
  const double percent = total == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(total);
  return QString::fromStdString(picture::formatNumber(percent, "n7.2")) + " %";
}

// The execution programme's amount per period: each concept's sale amount
// spread over the periods by its shares, in whole cents, as the programme
// reports spread it.
std::vector<int64_t> executionPerPeriod(const tender::Schedule& schedule, const std::vector<works::BudgetRow>& rows,
                                        const tender::Proposal& proposal, const std::vector<tender::Period>& periods) {
  std::map<int32_t, int64_t> sale;
  for (const tender::ProposalRow& row : proposal.rows) sale[row.account] = row.amount;
  const auto shares = tender::scheduleShares(schedule, rows, periods);
  std::vector<int64_t> amounts(periods.size(), 0);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].kind != works::row_kind::kConcept) continue;
    const auto found = sale.find(rows[i].account);
    const std::vector<int64_t> spread = tender::spreadUnits(found == sale.end() ? 0 : found->second, shares[i]);
    for (size_t p = 0; p < periods.size(); ++p) amounts[p] += spread[p];
  }
  return amounts;
}

}  // namespace

// ---- the draft ---------------------------------------------------------------------------

ScheduleDraft::ScheduleDraft(const tender::Schedule& stored, std::vector<works::BudgetRow> rows)
    : header_(stored), rows_(std::move(rows)) {
  header_.rows.clear();
  for (const tender::RowDates& dates : stored.rows) own_[dates.account] = dates;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].kind != works::row_kind::kSubtotal) dated_.push_back(i);
}

tender::Schedule ScheduleDraft::schedule() const {
  tender::Schedule out = header_;
  for (const auto& [account, dates] : own_) out.rows.push_back(dates);
  return out;
}

const tender::RowDates* ScheduleDraft::own(int shown) const {
  const auto found = own_.find(rows_[dated_[shown]].account);
  return found == own_.end() || found->second.start == 0 ? nullptr : &found->second;
}

tender::RowDates ScheduleDraft::span(int shown) const {
  if (const tender::RowDates* dates = own(shown)) return *dates;
  // A concept without dates takes its title's; a title without dates, the work's.
  if (rows_[dated_[shown]].kind == works::row_kind::kConcept) {
    for (int i = shown - 1; i >= 0; --i) {
      if (rows_[dated_[i]].kind != works::row_kind::kTitle) continue;
      if (const tender::RowDates* title = own(i)) return *title;
      break;
    }
  }
  return {rows_[dated_[shown]].account, header_.start, header_.days, {}};
}

void ScheduleDraft::setOwn(int shown, int32_t start, int days) {
  const int32_t account = rows_[dated_[shown]].account;
  tender::RowDates& dates = own_[account];
  dates.account = account;
  dates.start = start;
  dates.days = days;
  if (start == 0 && days == 0 && dates.percents.empty()) own_.erase(account);
}

void ScheduleDraft::setStart(int shown, int32_t start) { setOwn(shown, start, start == 0 ? 0 : span(shown).days); }

void ScheduleDraft::setDays(int shown, int days) { setOwn(shown, days == 0 ? 0 : span(shown).start, days); }

// ---- the table ---------------------------------------------------------------------------

void ProgrammeRowsModel::refresh() {
  if (rowCount() > 0) emit dataChanged(index(0, 2), index(rowCount() - 1, 3));
}

int ProgrammeRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(draft_.dated().size());
}
int ProgrammeRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant ProgrammeRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const works::BudgetRow& row = draft_.rows()[draft_.dated()[index.row()]];
  const tender::RowDates* own = draft_.own(index.row());
  const int c = index.column();
  if (role == Qt::BackgroundRole && row.kind == works::row_kind::kTitle) return QColor(196, 194, 145);
  if (role == Qt::ForegroundRole) return c >= 2 && !own ? QColor(Qt::gray) : QColor(Qt::black);
  if (role == Qt::TextAlignmentRole)
    return c == 1 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  if (c == 0) return QString::number(row.account);
  if (c == 1) return QString::fromStdString(text::truncateChars(row.text, 40));
  if (role == Qt::EditRole && !own) return QString();
  const tender::RowDates span = own ? *own : draft_.span(index.row());
  if (c == 2) return dateText(span.start);
  return span.days > 0 ? QString::number(span.days) : QString();
}

bool ProgrammeRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() < 2) return false;
  const std::string typed = value.toString().trimmed().toStdString();
  const QString account = QString::number(draft_.rows()[draft_.dated()[index.row()]].account);
  if (index.column() == 2) {
    const std::optional<int32_t> day = typed.empty() ? std::optional<int32_t>(0) : picture::parseDate(typed);
    if (!day) {
      emit refused("Renglón " + account + ": la fecha de inicio debe ser dd/mm/aaaa");
      return false;
    }
    draft_.setStart(index.row(), *day);
  } else {
    bool ok = typed.empty();
    const int days = ok ? 0 : QString::fromStdString(typed).toInt(&ok);
    if (!ok || days < 0) {
      emit refused("Renglón " + account + ": los días deben ser un número entero");
      return false;
    }
    draft_.setDays(index.row(), days);
  }
  emit edited();
  return true;
}

Qt::ItemFlags ProgrammeRowsModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  return index.column() >= 2 ? f | Qt::ItemIsEditable : f;
}

QVariant ProgrammeRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 4) return {};
  return QString(kHeaders[section]);
}

// ---- the window --------------------------------------------------------------------------

ProgrammeWindow::ProgrammeWindow(Context& ctx, works::OpenWork work, const tender::WorkTender& tender, QWidget* parent)
    : QDialog(parent),
      ctx_(ctx),
      work_(std::move(work)),
      proposal_(tender.proposal),
      draft_(tender.schedule, tender.rows),
      model_(draft_) {
  setObjectName("PROGRAMA");
  setWindowTitle("Programa de Obra - " + QString::fromStdString(text::clip(work_.header.name)));
  auto* layout = new QVBoxLayout(this);

  auto* header = new QHBoxLayout;
  header->addWidget(new QLabel("&Inicio:"));
  start_ = new QLineEdit(dateText(draft_.header().start));
  start_->setObjectName("start");
  start_->setPlaceholderText("dd/mm/aaaa");
  start_->setMaximumWidth(110);
  static_cast<QLabel*>(header->itemAt(0)->widget())->setBuddy(start_);
  header->addWidget(start_);
  auto* daysLabel = new QLabel("&Días:");
  header->addWidget(daysLabel);
  days_ = new QSpinBox;
  days_->setObjectName("days");
  days_->setRange(0, 36600);
  days_->setSpecialValueText(" ");
  days_->setValue(draft_.header().days);
  daysLabel->setBuddy(days_);
  header->addWidget(days_);
  auto* periodLabel = new QLabel("&Periodo:");
  header->addWidget(periodLabel);
  period_ = new QComboBox;
  period_->setObjectName("period");
  for (tender::PeriodKind kind : kKinds) period_->addItem(tender::periodKindName(kind));
  period_->setCurrentIndex(
      static_cast<int>(std::find(std::begin(kKinds), std::end(kKinds), draft_.header().period) - std::begin(kKinds)));
  periodLabel->setBuddy(period_);
  header->addWidget(period_);
  header->addStretch();
  layout->addLayout(header);

  auto* split = new QSplitter(Qt::Horizontal);
  table_ = new QTableView;
  table_->setObjectName("rows");
  table_->setModel(&model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectItems);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  const int widths[4] = {60, 240, 90, 50};
  int tableWidth = 2 * table_->frameWidth() + table_->verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < 4; ++c) {
    table_->setColumnWidth(c, widths[c]);
    tableWidth += widths[c];
  }
  table_->setMinimumWidth(tableWidth);  // the dates always in sight beside their bars
  split->addWidget(table_);
  chart_ = new GanttChart;
  chart_->setObjectName("chart");
  chart_->setMouseTracking(true);  // the stretch cursor over a bar's end before any press
  split->addWidget(chart_);
  split->setStretchFactor(1, 1);
  layout->addWidget(split, 1);

  auto* bottom = new QHBoxLayout;
  totals_ = new QTableWidget(4, 0);
  totals_->setObjectName("totals");
  totals_->setVerticalHeaderLabels({"Importe", "%", "Acumulado", "% acumulado"});
  totals_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  totals_->setMaximumHeight(150);
  bottom->addWidget(totals_, 3);
  curve_ = new SCurveChart;
  curve_->setObjectName("curve");
  curve_->setMinimumHeight(150);
  bottom->addWidget(curve_, 2);
  layout->addLayout(bottom);

  message_ = new QLabel;
  message_->setObjectName("message");
  message_->setStyleSheet("color: #a00000");
  layout->addWidget(message_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* accept = new QPushButton("&Aceptar");
  accept->setObjectName("accept");
  auto* cancel = new QPushButton("&Cancelar");
  cancel->setObjectName("cancel");
  for (QPushButton* b : {accept, cancel}) {
    b->setAutoDefault(false);  // Enter in a field never stores the programme
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);

  connect(accept, &QPushButton::clicked, this, [this] { (void)save(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(start_, &QLineEdit::editingFinished, this, &ProgrammeWindow::headerEdited);
  connect(days_, &QSpinBox::valueChanged, this, &ProgrammeWindow::headerEdited);
  connect(period_, &QComboBox::currentIndexChanged, this, &ProgrammeWindow::headerEdited);
  connect(&model_, &ProgrammeRowsModel::edited, this, &ProgrammeWindow::refresh);
  connect(&model_, &ProgrammeRowsModel::refused, this, &ProgrammeWindow::say);
  connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ProgrammeWindow::alignChart);
  connect(chart_, &GanttChart::barMoved, this, [this](int row, int32_t start) {
    draft_.setStart(row, start);
    refresh();
  });
  connect(chart_, &GanttChart::barStretched, this, [this](int row, int days) {
    draft_.setDays(row, days);
    refresh();
  });
  resize(1180, 760);
  refresh();
}

int ProgrammeWindow::rowOf(int32_t account) const {
  for (size_t i = 0; i < draft_.dated().size(); ++i)
    if (draft_.rows()[draft_.dated()[i]].account == account) return static_cast<int>(i);
  return -1;
}

void ProgrammeWindow::headerEdited() {
  const std::string typed = start_->text().trimmed().toStdString();
  const std::optional<int32_t> start = typed.empty() ? std::optional<int32_t>(0) : picture::parseDate(typed);
  if (!start) {
    say("Inicio de la obra: la fecha debe ser dd/mm/aaaa");
    return;
  }
  draft_.header().start = *start;
  draft_.header().days = days_->value();
  draft_.header().period = kKinds[std::max(0, period_->currentIndex())];
  refresh();
}

// Everything drawn again from the draft; a programme that cannot be stored
// says why and shows no totals, which would not add up.
void ProgrammeWindow::refresh() {
  model_.refresh();
  const tender::Schedule& header = draft_.header();
  chart_->setWork(header.start, header.days, header.period);
  std::vector<ChartBar> bars;
  for (int i = 0; i < static_cast<int>(draft_.dated().size()); ++i) {
    const tender::RowDates span = draft_.span(i);
    bars.push_back({span.start, span.days, draft_.own(i) == nullptr,
                    draft_.rows()[draft_.dated()[i]].kind == works::row_kind::kTitle});
  }
  chart_->setBars(std::move(bars));
  const tender::Schedule schedule = draft_.schedule();
  if (Status valid = tender::validateSchedule(schedule, draft_.rows()); !valid) {
    say(QString::fromStdString(valid.text()));
    showTotals({}, {});
    return;
  }
  say({});
  const auto periods = tender::workPeriods(schedule.start, schedule.days, schedule.period);
  showTotals(periods, executionPerPeriod(schedule, draft_.rows(), proposal_, periods));
}

void ProgrammeWindow::showTotals(const std::vector<tender::Period>& periods, const std::vector<int64_t>& amounts) {
  totals_->setColumnCount(static_cast<int>(periods.size()));
  int64_t total = 0, cumulative = 0;
  for (int64_t amount : amounts) total += amount;
  for (int p = 0; p < static_cast<int>(periods.size()); ++p) {
    cumulative += amounts[p];
    totals_->setHorizontalHeaderItem(p, new QTableWidgetItem(periodLabel(periods[p], draft_.header().period)));
    const QString cells[4] = {amountText(amounts[p]), percentText(amounts[p], total), amountText(cumulative),
                              percentText(cumulative, total)};
    for (int r = 0; r < 4; ++r) {
      auto* item = new QTableWidgetItem(cells[r]);
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      totals_->setItem(r, p, item);
    }
  }
  curve_->setAmounts(draft_.header().period, periods, amounts);
}

void ProgrammeWindow::say(const QString& text) { message_->setText(text); }

void ProgrammeWindow::alignChart() {
  const int top = table_->viewport()->mapTo(table_, QPoint(0, 0)).y();
  chart_->setRowLayout(top, table_->verticalHeader()->defaultSectionSize(), table_->verticalScrollBar()->value());
}

void ProgrammeWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  alignChart();
}

void ProgrammeWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  alignChart();
}

bool ProgrammeWindow::save() {
  const tender::Schedule schedule = draft_.schedule();
  if (Status valid = tender::validateSchedule(schedule, draft_.rows()); !valid) {
    say("No se guardó el programa: " + QString::fromStdString(valid.text()));
    return false;
  }
  if (Status written = tender::writeSchedule(work_.inst, ctx_.errors, ctx_.login().user, schedule); !written) {
    say("No se guardó el programa: " + QString::fromStdString(written.text()));
    return false;
  }
  accept();
  return true;
}

void openProgramme(Context& ctx, const works::OpenWork& work, QWidget* parent) {
  tender::WorkTender tender;
  const uint64_t shown = ctx.errors.messagesShown();
  if (Status read = tender::loadWorkTender(work, ctx.errors, &tender); !read) {
    // The whole cause on one line: a refused row's dates do not fit a warning's short lines.
    if (ctx.errors.messagesShown() == shown)
      QMessageBox::warning(parent, "Programa de Obra",
                           "No se pudo abrir el programa de obra: " + QString::fromStdString(read.text()));
    return;
  }
  ProgrammeWindow window(ctx, work, tender, parent);
  window.exec();
}

}  // namespace velmora::ui
