// PROPUESTA: a work's bid on screen, one tab per analysis (indirect costs,
// financing, profit, additional charges), the factor's summary and the
// catalogue at sale price, all as the reports print them.
#pragma once

#include <QDialog>

#include "tender/work_tender.h"

class QTabWidget;

namespace velmora::ui {

class ProposalWindow : public QDialog {
  Q_OBJECT
 public:
  // `tender` was loaded by the caller (loadWorkTender); `workName` heads it.
  ProposalWindow(const tender::WorkTender& tender, const QString& workName, QWidget* parent = nullptr);

  QTabWidget& tabs() { return *tabs_; }

 private:
  QTabWidget* tabs_;
};

}  // namespace velmora::ui
