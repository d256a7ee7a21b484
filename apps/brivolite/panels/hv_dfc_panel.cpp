/*
 * Provides the controls for DFC capture and a small countdown dialog. The panel keeps no state
 * beyond its widgets: user actions leave as signals, and the owner feeds back progress text,
 * button text and checkbox state through the setters. The dialog runs on its own one-second timer
 * and closes itself with accept() when the count runs out.
 */
#include "hv_dfc_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "map_loader.h"

HvDfcPanel::HvDfcPanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

void HvDfcPanel::initGroupBox() {
  enableBox = new QCheckBox(tr_key("ids_en"));
  // Stays greyed out until setCheckBoxEnabled(true) is called.
  enableBox->setEnabled(false);
  connect(enableBox, &QCheckBox::stateChanged, this, &HvDfcPanel::onStatusChanged);
  progress = new QLabel;
  captureButton = new QPushButton(tr_key("ids_capture"), m_pParent);
  connect(captureButton, &QPushButton::clicked, this, &HvDfcPanel::onClickedDfcCapture);
  countBox = new QSpinBox;
  countBox->setRange(1, 99);
  countBox->setValue(10);
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(new QLabel(tr_key("ids_qu")));
  countRow->addWidget(countBox);
  auto* tip = new QLabel(tr_key("IDD_CAMERADFC.tip"));
  tip->setWordWrap(true);
  auto* grid = new QGridLayout;
  grid->addWidget(enableBox, 0, 0, 1, 7, Qt::AlignLeft);
  grid->addWidget(progress, 0, 7, Qt::AlignRight);
  grid->addWidget(captureButton, 1, 0, 1, 4, Qt::AlignLeft);
  grid->addLayout(countRow, 1, 5, 1, 4, Qt::AlignRight);
  auto* column = new QVBoxLayout;
  column->addLayout(grid);
  column->addWidget(tip);
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(column);
}

int HvDfcPanel::getCurrentNums() const { return countBox->value(); }
void HvDfcPanel::setProgressInfo(const QString& text) { progress->setText(text); }
void HvDfcPanel::setBtnText(const QString& text) { captureButton->setText(text); }
void HvDfcPanel::setCheckBoxEnabled(bool on) { enableBox->setEnabled(on); }
// A real change of state passes through onStatusChanged(), so setting the box from code emits
// dfcStatusChanged too.
void HvDfcPanel::setCheckBoxChecked(bool on) { enableBox->setChecked(on); }
void HvDfcPanel::onStatusChanged(int) { emit dfcStatusChanged(enableBox->isChecked()); }
// The signal carries no count; getCurrentNums() gives the chosen number, from 1 to 99.
void HvDfcPanel::onClickedDfcCapture(bool) { emit clickedDfcCapture(); }

HvTimerDialog::HvTimerDialog(QWidget* parent) : QDialog(parent), count(new QLabel), timer(new QTimer(this)) {
  setWindowTitle(tr_key("IDD_WAIT.t"));
  setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint & ~Qt::WindowContextHelpButtonHint);
  count->setFixedSize(120, 40);
  count->setAlignment(Qt::AlignCenter);
  auto* row = new QHBoxLayout(this);
  row->addWidget(new QLabel(tr_key("IDD_WAIT.p") + ":"));
  row->addWidget(count);
  // Comes after the rows are filled, so that sizeHint() covers them; the fixed size of the count
  // label keeps later digits from needing more room.
  setFixedSize(sizeHint());
  connect(timer, &QTimer::timeout, this, &HvTimerDialog::onTimeout);
}

// The number shows at once and drops each second: 3 shows 3, 2, 1 and closes on reaching 0.
// Calling it again restarts the countdown.
void HvTimerDialog::startTimer(const int& seconds) {
  left = seconds;
  count->setText(QString::number(left));
  timer->start(1000);
}

void HvTimerDialog::onTimeout() {
  --left;
  count->setText(QString::number(left));
  if (left <= 0) {
    // The timer repeats, so it must be stopped here or it would go on ticking after the dialog
    // closes.
    timer->stop();
    accept();
  }
}
