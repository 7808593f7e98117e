// PROGRAMA, the work programme of the open work: its start, duration and
// period, the dates of its titles and concepts in a table and as bars the
// mouse moves and stretches, and the execution programme per period with its
// S-curve, recomputed after every change. Nothing is stored until
// "Aceptar", which checks the whole programme first.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <map>
#include <vector>

#include "tender/work_tender.h"
#include "ui/context.h"
#include "works/work.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableView;
class QTableWidget;

namespace velmora::ui {

class GanttChart;
class SCurveChart;

// The schedule being edited: the work's header and the rows' own dates, and
// the span each titled or concept row takes (its own, its title's or the
// work's).
class ScheduleDraft {
 public:
  ScheduleDraft(const tender::Schedule& stored, std::vector<works::BudgetRow> rows);
  tender::Schedule& header() { return header_; }
  const std::vector<works::BudgetRow>& rows() const { return rows_; }
  // The rows the programme dates: titles and concepts, in account order.
  const std::vector<size_t>& dated() const { return dated_; }

  // The schedule as it would be stored: the header and the rows with dates.
  tender::Schedule schedule() const;
  // Row `shown` of dated(): its own dates (none when it inherits) and its span.
  const tender::RowDates* own(int shown) const;
  tender::RowDates span(int shown) const;
  void setOwn(int shown, int32_t start, int days);  // both 0: it inherits again
  void setStart(int shown, int32_t start);          // keeps its span's length
  void setDays(int shown, int days);                // keeps its span's start

 private:
  tender::Schedule header_;  // rows unused: the own dates live in own_
  std::vector<works::BudgetRow> rows_;
  std::vector<size_t> dated_;
  std::map<int32_t, tender::RowDates> own_;
};

// The table of the dated rows: CTA, DESCRIPCION, INICIO, DIAS, the last two
// editable; an inherited date is shown in grey and edits as empty.
class ProgrammeRowsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ProgrammeRowsModel(ScheduleDraft& draft, QObject* parent = nullptr)
      : QAbstractTableModel(parent), draft_(draft) {}
  void refresh();
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 signals:
  void edited();
  void refused(const QString& why);

 private:
  ScheduleDraft& draft_;
};

class ProgrammeWindow : public QDialog {
  Q_OBJECT
 public:
  // `tender` is the work's bid as loadWorkTender read it: its rows, sale
  // prices and stored schedule.
  ProgrammeWindow(Context& ctx, works::OpenWork work, const tender::WorkTender& tender, QWidget* parent = nullptr);

  const ScheduleDraft& draft() const { return draft_; }
  GanttChart& chart() { return *chart_; }
  QTableView& table() { return *table_; }
  // The row of the table showing budget row `account`; -1 when none.
  int rowOf(int32_t account) const;
  // Aceptar: checks and stores the programme; false (the cause shown, nothing
  // written) when refused.
  bool save();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void headerEdited();
  void refresh();
  void alignChart();
  void showTotals(const std::vector<tender::Period>& periods, const std::vector<int64_t>& amounts);
  void say(const QString& text);

  Context& ctx_;
  works::OpenWork work_;
  tender::Proposal proposal_;
  ScheduleDraft draft_;
  ProgrammeRowsModel model_;
  QLineEdit* start_;
  QSpinBox* days_;
  QComboBox* period_;
  QTableView* table_;
  GanttChart* chart_;
  QTableWidget* totals_;
  SCurveChart* curve_;
  QLabel* message_;
};

// Reads the open work's bid and opens its PROGRAMA window; a bid that cannot
// be read is said and nothing opens.
void openProgramme(Context& ctx, const works::OpenWork& work, QWidget* parent);

}  // namespace velmora::ui
