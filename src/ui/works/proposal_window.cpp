#include "ui/works/proposal_window.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "framework/money.h"
#include "framework/picture.h"
#include "reports/legal_amount_words.h"
#include "tender/factor.h"

namespace velmora::ui {

namespace {

QString amount(int64_t cents) {
  return QString::fromStdString(picture::formatNumber(money::fromCents(cents), "n16.2"));
}
QString number(double value, const char* pic) { return QString::fromStdString(picture::formatNumber(value, pic)); }
QString percent(double value) { return number(value, "n8.4") + " %"; }

QString words(int64_t cents) {
  std::string text;
  if (!reports::legalAmountInWords(money::fromCents(cents), reports::Accents::kKept, &text)) return {};
  return QString::fromStdString(text);
}

// A read-only table with `headings`; numbers go right.
QTableWidget* table(const QStringList& headings, const char* name) {
  auto* t = new QTableWidget(0, static_cast<int>(headings.size()));
  t->setObjectName(name);
  t->setHorizontalHeaderLabels(headings);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->verticalHeader()->setVisible(false);
  t->horizontalHeader()->setStretchLastSection(false);
  return t;
}

// A row of `cells`; the columns from `firstFigure` on hold figures and go right.
void addRow(QTableWidget* t, const QStringList& cells, int firstFigure, bool bold = false) {
  const int row = t->rowCount();
  t->insertRow(row);
  for (int c = 0; c < cells.size(); ++c) {
    auto* item = new QTableWidgetItem(cells[c]);
    if (c >= firstFigure) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (bold) {
      QFont f = item->font();
      f.setBold(true);
      item->setFont(f);
    }
    t->setItem(row, c, item);
  }
}

// Caption and figure lines, as a sheet's closing lines.
QWidget* lines(const std::vector<std::pair<QString, QString>>& entries, const char* name) {
  auto* page = new QWidget;
  page->setObjectName(name);
  auto* grid = new QGridLayout(page);
  int row = 0;
  for (const auto& [caption, figure] : entries) {
    grid->addWidget(new QLabel(caption), row, 0);
    auto* value = new QLabel(figure);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(value, row++, 1);
  }
  grid->setRowStretch(row, 1);
  return page;
}

QWidget* summaryTab(const tender::WorkTender& t) {
  const tender::Factor& f = t.result.factor;
  std::vector<std::pair<QString, QString>> entries = {
      {"INTEGRACION", f.mode == tender::Mode::kPublicWorks ? "OBRA PUBLICA" : "COSTO DIRECTO"},
      {"COSTO DIRECTO", amount(t.proposal.directCost)}};
  if (f.mode == tender::Mode::kPublicWorks) {
    entries.insert(entries.end(), {{"INDIRECTOS", percent(f.indirect)},
                                   {"FINANCIAMIENTO", percent(f.financing)},
                                   {"UTILIDAD", percent(f.profit)},
                                   {"CARGOS ADICIONALES", percent(f.charges)}});
  } else {
    entries.insert(entries.end(), {{"ADMINISTRACION CENTRAL", percent(f.centralOverhead)},
                                   {"ADMINISTRACION DE OBRA", percent(f.siteOverhead)},
                                   {"OTROS CARGOS", percent(f.otherCharges)},
                                   {"UTILIDAD", percent(f.headerProfit)}});
    if (f.svic != 0) entries.push_back({"S.V.I. y C.", percent(f.svic)});
  }
  entries.insert(entries.end(), {{"FACTOR DE SOBRECOSTO", number(f.value(), "n8.4")},
                                 {"TOTAL A PRECIO DE VENTA", amount(t.proposal.total)},
                                 {"I.V.A.", amount(t.proposal.vat)},
                                 {"TOTAL CON I.V.A.", amount(t.proposal.totalWithVat)},
                                 {"", words(t.proposal.total)}});
  return lines(entries, "summary");
}

QWidget* indirectTab(const tender::WorkTender& t) {
  auto* sheet = table({"CONCEPTO", "OFICINA CENTRAL", "OBRA", "TOTAL"}, "indirects");
  const tender::IndirectSheet& s = t.result.indirects;
  for (int g = 0; g < tender::kIndirectGroupCount; ++g) {
    const auto group = static_cast<tender::IndirectGroup>(g);
    addRow(sheet, {tender::groupHeading(group), "", "", ""}, 1, true);
    for (const tender::IndirectItem& item : t.buildUp.indirects) {
      if (item.group != group) continue;
      const int64_t central = money::cents(item.centralOffice), site = money::cents(item.site);
      addRow(sheet,
             {"   " + QString::fromStdString(item.description), amount(central), amount(site), amount(central + site)},
             1);
    }
    const tender::IndirectTotals& totals = s.groups[g];
    addRow(
        sheet,
        {"   SUBTOTAL", amount(totals.centralOffice), amount(totals.site), amount(totals.centralOffice + totals.site)},
        1);
  }
  addRow(sheet,
         {"TOTAL", amount(s.total.centralOffice), amount(s.total.site), amount(s.total.centralOffice + s.total.site)},
         1, true);
  addRow(sheet,
         {"PORCENTAJE SOBRE EL COSTO DIRECTO", percent(s.centralPercent), percent(s.sitePercent), percent(s.percent)},
         1, true);
  sheet->resizeColumnsToContents();
  return sheet;
}

QWidget* financingTab(const tender::WorkTender& t) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  const tender::Financing& f = t.buildUp.financing;
  layout->addWidget(new QLabel(QString("TASA ANUAL: %1 %2 % + %3 puntos = %4 %   ANTICIPO: %5 %   PAGO A %6 DIAS")
                                   .arg(QString::fromStdString(f.indicator), number(f.indicatorRate, "n6.2"),
                                        number(f.points, "n6.2"), number(t.result.financing.flow.annualRate, "n6.2"),
                                        number(f.advance, "n6.2"))
                                   .arg(f.paymentDays)));
  auto* flow = table({"MES", "EGRESOS", "ESTIMACION", "AMORTIZACION", "RETENCIONES", "ANTICIPO", "INGRESOS",
                      "SALDO ACUMULADO", "INTERESES"},
                     "financing");
  for (const tender::CashFlowPeriod& p : t.result.financing.flow.periods)
    addRow(flow,
           {QString::number(p.number), amount(p.expense), amount(p.estimate), amount(p.amortisation),
            amount(p.withheld), amount(p.advance), amount(p.income), amount(p.balance), amount(p.interest)},
           0);
  addRow(flow, {"TOTAL", "", "", "", "", "", "", "", amount(t.result.financing.flow.totalInterest)}, 1, true);
  flow->resizeColumnsToContents();
  layout->addWidget(flow);
  layout->addWidget(
      new QLabel("FINANCIAMIENTO = INTERESES / (COSTO DIRECTO + INDIRECTOS) = " + percent(t.result.financing.percent)));
  return page;
}

QWidget* profitTab(const tender::WorkTender& t) {
  const tender::Profit& p = t.buildUp.profit;
  return lines({{"UTILIDAD NETA DESEADA", percent(p.net)},
                {"IMPUESTO SOBRE LA RENTA (ISR)", percent(p.incomeTax)},
                {"PARTICIPACION DE LOS TRABAJADORES EN LAS UTILIDADES (PTU)", percent(p.profitSharing)},
                {"CARGO POR UTILIDAD = NETA / (1 - (ISR + PTU))", percent(tender::profitCharge(p))}},
               "profit");
}

QWidget* chargesTab(const tender::WorkTender& t) {
  auto* sheet = table({"CARGO ADICIONAL", "PORCENTAJE"}, "charges");
  for (const tender::AdditionalCharge& c : t.buildUp.charges)
    addRow(sheet, {QString::fromStdString(c.name), percent(c.percent)}, 1);
  addRow(sheet, {"TOTAL", percent(tender::chargesPercent(t.buildUp.charges))}, 1, true);
  addRow(sheet, {"CARGO SOBRE EL PRECIO = SUMA / (1 - SUMA)", percent(t.result.factor.charges)}, 1, true);
  sheet->resizeColumnsToContents();
  return sheet;
}

QWidget* catalogueTab(const tender::WorkTender& t) {
  auto* sheet =
      table({"CUENTA", "DESCRIPCION", "UNIDAD", "CANTIDAD", "COSTO DIRECTO", "P.U. DE VENTA", "IMPORTE"}, "catalogue");
  for (size_t i = 0; i < t.proposal.rows.size() && i < t.rows.size(); ++i) {
    const tender::ProposalRow& p = t.proposal.rows[i];
    const works::BudgetRow& r = t.rows[i];
    const QString text = QString::fromStdString(r.text);
    if (p.kind == works::row_kind::kTitle)
      addRow(sheet, {QString::number(p.account), text, "", "", "", "", ""}, 3, true);
    else if (p.kind == works::row_kind::kSubtotal)
      addRow(sheet, {QString::number(p.account), text, "", "", "", "", amount(p.amount)}, 3, true);
    else
      addRow(sheet,
             {QString::number(p.account), text, QString::fromStdString(r.unit), number(p.quantity, "n12.2"),
              amount(p.directUnit), amount(p.saleUnit), amount(p.amount)},
             3);
  }
  addRow(sheet, {"", "TOTAL", "", "", "", "", amount(t.proposal.total)}, 3, true);
  addRow(sheet, {"", "I.V.A.", "", "", "", "", amount(t.proposal.vat)}, 3, true);
  addRow(sheet, {"", "TOTAL CON I.V.A.", "", "", "", "", amount(t.proposal.totalWithVat)}, 3, true);
  sheet->resizeColumnsToContents();
  return sheet;
}

}  // namespace

ProposalWindow::ProposalWindow(const tender::WorkTender& tender, const QString& workName, QWidget* parent)
    : QDialog(parent), tabs_(new QTabWidget) {
  setObjectName("PROPUESTA");
  setWindowTitle("PROPUESTA: " + workName);
  resize(900, 560);
  auto* layout = new QVBoxLayout(this);
  tabs_->addTab(summaryTab(tender), "Resumen");
  tabs_->addTab(catalogueTab(tender), "Catálogo");
  if (tender.result.factor.mode == tender::Mode::kPublicWorks) {
    tabs_->addTab(indirectTab(tender), "Indirectos");
    tabs_->addTab(financingTab(tender), "Financiamiento");
    tabs_->addTab(profitTab(tender), "Utilidad");
    tabs_->addTab(chargesTab(tender), "Cargos adicionales");
  }
  layout->addWidget(tabs_);
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close);
  close->button(QDialogButtonBox::Close)->setText("&Cierra");
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(close);
}

}  // namespace velmora::ui
