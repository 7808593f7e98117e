#include "ui/works/programme_chart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "framework/dates.h"

namespace velmora::ui {

namespace {

constexpr int kMargin = 6;
constexpr int kStretchGrip = 5;  // pixels at a bar's right end that stretch it
constexpr const char* kMonths[] = {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"};

const QColor kTitleBar(120, 110, 40), kConceptBar(40, 90, 160), kAxis(150, 150, 150);

QColor lighter(const QColor& colour) {
  QColor c = colour;
  c.setAlpha(70);
  return c;
}

}  // namespace

QString periodLabel(const tender::Period& period, tender::PeriodKind kind) {
  const dates::CivilDate d = dates::civilDate(period.first);
  if (kind == tender::PeriodKind::kMonth)
    return QString("%1 %2").arg(kMonths[d.month - 1]).arg(d.year % 100, 2, 10, QChar('0'));
  return QString("%1/%2").arg(d.day, 2, 10, QChar('0')).arg(d.month, 2, 10, QChar('0'));
}

// ---- the bars ----------------------------------------------------------------------------

void GanttChart::setWork(int32_t start, int days, tender::PeriodKind kind) {
  workStart_ = start;
  workDays_ = days;
  kind_ = kind;
  periods_ = tender::workPeriods(start, days, kind);
  update();
}

void GanttChart::setBars(std::vector<ChartBar> bars) {
  bars_ = std::move(bars);
  update();
}

void GanttChart::setRowLayout(int top, int rowHeight, int scrolled) {
  top_ = top;
  rowHeight_ = std::max(1, rowHeight);
  scrolled_ = scrolled;
  update();
}

double GanttChart::pixelsPerDay() const {
  return workDays_ < 1 ? 0.0 : static_cast<double>(width() - 2 * kMargin) / workDays_;
}

int GanttChart::dayX(int32_t day) const {
  return kMargin + static_cast<int>(std::lround((day - workStart_) * pixelsPerDay()));
}

QRect GanttChart::barRect(int row) const {
  if (row < 0 || row >= static_cast<int>(bars_.size()) || bars_[row].days < 1 || workDays_ < 1) return {};
  const ChartBar& bar = bars_[row];
  const int left = dayX(bar.start);
  const int y = top_ + row * rowHeight_ - scrolled_;
  return QRect(left, y + 3, std::max(2, dayX(bar.start + bar.days) - left), rowHeight_ - 6);
}

int GanttChart::rowAt(int y) const {
  if (y < top_) return -1;
  const int row = (y - top_ + scrolled_) / rowHeight_;
  return row < static_cast<int>(bars_.size()) ? row : -1;
}

int GanttChart::draggedDays(int x) const {
  const double perDay = pixelsPerDay();
  return perDay <= 0 ? 0 : static_cast<int>(std::lround((x - pressX_) / perDay));
}

void GanttChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (workDays_ < 1) {
    p.drawText(rect(), Qt::AlignCenter, "Sin fecha de inicio ni duración de la obra");
    return;
  }
  // The axis: a line at every period's first day, its name in the header.
  p.setPen(kAxis);
  for (const tender::Period& period : periods_) {
    const int x = dayX(period.first);
    p.drawLine(x, 0, x, height());
    p.drawText(QRect(x + 2, 0, dayX(period.last + 1) - x - 2, top_), Qt::AlignLeft | Qt::AlignVCenter,
               periodLabel(period, kind_));
  }
  const int end = dayX(workStart_ + workDays_);
  p.drawLine(end, 0, end, height());
  p.drawLine(0, top_ - 1, width(), top_ - 1);

  p.setClipRect(0, top_, width(), height() - top_);
  for (int row = 0; row < static_cast<int>(bars_.size()); ++row) {
    const QRect bar = barRect(row);
    if (bar.isEmpty() || bar.bottom() < top_ || bar.top() > height()) continue;
    const QColor colour = bars_[row].title ? kTitleBar : kConceptBar;
    p.setPen(colour);
    p.setBrush(bars_[row].inherited ? lighter(colour) : colour);
    p.drawRect(bar.adjusted(0, 0, -1, -1));
  }
}

void GanttChart::mousePressEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint().y());
  const QRect bar = barRect(row);
  const int x = event->position().toPoint().x();
  if (event->button() != Qt::LeftButton || bar.isEmpty() || x < bar.left() || x > bar.right() + kStretchGrip) {
    QWidget::mousePressEvent(event);
    return;
  }
  drag_ = x >= bar.right() - kStretchGrip ? Drag::kStretch : Drag::kMove;
  dragRow_ = row;
  pressX_ = x;
  before_ = bars_[row];
}

void GanttChart::mouseMoveEvent(QMouseEvent* event) {
  const QRect hovered = barRect(rowAt(event->position().toPoint().y()));
  const int x = event->position().toPoint().x();
  if (drag_ == Drag::kNone) {
    const bool onGrip =
        !hovered.isEmpty() && x >= hovered.right() - kStretchGrip && x <= hovered.right() + kStretchGrip;
    setCursor(onGrip ? Qt::SizeHorCursor : Qt::ArrowCursor);
    return;
  }
  ChartBar& bar = bars_[dragRow_];
  if (drag_ == Drag::kMove) bar.start = before_.start + draggedDays(x);
  else bar.days = std::max(1, before_.days + draggedDays(x));
  update();
}

void GanttChart::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_ == Drag::kNone) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  mouseMoveEvent(event);  // the release's place counts
  const Drag ended = drag_;
  const ChartBar bar = bars_[dragRow_];
  drag_ = Drag::kNone;
  if (ended == Drag::kMove && bar.start != before_.start) emit barMoved(dragRow_, bar.start);
  if (ended == Drag::kStretch && bar.days != before_.days) emit barStretched(dragRow_, bar.days);
}

// ---- the S-curve -------------------------------------------------------------------------

void SCurveChart::setAmounts(tender::PeriodKind kind, std::vector<tender::Period> periods,
                             std::vector<int64_t> amounts) {
  kind_ = kind;
  periods_ = std::move(periods);
  amounts_ = std::move(amounts);
  update();
}

void SCurveChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  int64_t total = 0;
  for (int64_t amount : amounts_) total += amount;
  if (amounts_.empty() || total <= 0) {
    p.drawText(rect(), Qt::AlignCenter, "Sin programa de ejecución");
    return;
  }
  const int64_t largest = *std::max_element(amounts_.begin(), amounts_.end());
  const QRect plot = rect().adjusted(40, 8, -kMargin, -20);
  const double slot = static_cast<double>(plot.width()) / static_cast<double>(amounts_.size());
  p.setPen(kAxis);
  p.drawRect(plot);
  for (int percent : {50, 100}) {
    const int y = plot.bottom() - plot.height() * percent / 100;
    p.drawText(QRect(0, y - 8, 36, 16), Qt::AlignRight | Qt::AlignVCenter, QString("%1 %").arg(percent));
  }
  QPainterPath curve;
  curve.moveTo(plot.left(), plot.bottom());
  int64_t cumulative = 0;
  for (size_t i = 0; i < amounts_.size(); ++i) {
    const int left = plot.left() + static_cast<int>(slot * static_cast<double>(i));
    const int right = plot.left() + static_cast<int>(slot * static_cast<double>(i + 1));
    const int barHeight =
        largest <= 0 ? 0
                     : static_cast<int>(plot.height() * static_cast<double>(std::max<int64_t>(0, amounts_[i])) /
                                        static_cast<double>(largest) * 0.9);
    p.fillRect(QRect(left + 3, plot.bottom() - barHeight, right - left - 6, barHeight), QColor(180, 200, 230));
    p.setPen(Qt::black);
    p.drawText(QRect(left, plot.bottom() + 2, right - left, 18), Qt::AlignCenter, periodLabel(periods_[i], kind_));
    cumulative += amounts_[i];
    curve.lineTo(right, plot.bottom() - plot.height() * static_cast<double>(cumulative) / static_cast<double>(total));
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(190, 40, 40), 2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(curve);
}

}  // namespace velmora::ui
