// The pictures of the PROGRAMA window: the bars of the budget rows on the
// work's time axis, which the mouse moves and stretches, and the execution
// programme's amount per period with its cumulative S-curve.
#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

#include "tender/schedule.h"

namespace velmora::ui {

// One row's bar: its span in day numbers, whether the row takes it from its
// title or the work (drawn lighter) and whether the row is a title.
struct ChartBar {
  int32_t start = 0;
  int days = 0;
  bool inherited = false;
  bool title = false;
};

class GanttChart : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  void setWork(int32_t start, int days, tender::PeriodKind kind);
  void setBars(std::vector<ChartBar> bars);
  // The rows' places, so that each bar sits beside its row of the table:
  // the first row's top, the rows' height and how far the table scrolled.
  void setRowLayout(int top, int rowHeight, int scrolled);

  // Where a day starts and row `row`'s bar is drawn, in the widget's pixels.
  double pixelsPerDay() const;
  int dayX(int32_t day) const;
  QRect barRect(int row) const;

 signals:
  // A drag ended: the bar of `row` now starts on `start` or lasts `days`.
  void barMoved(int row, int32_t start);
  void barStretched(int row, int days);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  QSize sizeHint() const override { return {420, 300}; }

 private:
  enum class Drag { kNone, kMove, kStretch };
  int rowAt(int y) const;
  int draggedDays(int x) const;  // whole days the mouse went since the press

  int32_t workStart_ = 0;
  int workDays_ = 0;
  tender::PeriodKind kind_ = tender::PeriodKind::kMonth;
  std::vector<tender::Period> periods_;
  std::vector<ChartBar> bars_;
  int top_ = 24, rowHeight_ = 20, scrolled_ = 0;
  Drag drag_ = Drag::kNone;
  int dragRow_ = -1, pressX_ = 0;
  ChartBar before_;  // the dragged bar as it was at the press
};

// The execution programme per period as bars, and its cumulative share of
// the total as a curve from 0 to 100 %.
class SCurveChart : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // One amount (cents) per period; none clears the picture.
  void setAmounts(tender::PeriodKind kind, std::vector<tender::Period> periods, std::vector<int64_t> amounts);

 protected:
  void paintEvent(QPaintEvent* event) override;
  QSize sizeHint() const override { return {420, 160}; }

 private:
  tender::PeriodKind kind_ = tender::PeriodKind::kMonth;
  std::vector<tender::Period> periods_;
  std::vector<int64_t> amounts_;
};

// The short name of a period on an axis: "ene 27" for a month, its first
// day "16/01" otherwise.
QString periodLabel(const tender::Period& period, tender::PeriodKind kind);

}  // namespace velmora::ui
