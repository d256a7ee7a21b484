/*
 * Builds the capture, exposure and flip panels and moves values in both directions. A user's
 * change leaves as a Qt signal, while most setters block the control's signals so that a value
 * reported by the camera is not sent back to it as a new request. The exposure panels share their
 * controls: makeControls() creates them, initGroupBox() of each class lays them out, and
 * connectControls() must come last because it uses all of them.
 */
#include "hv_camera_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "map_loader.h"

namespace {
QSlider* slider(int min, int max, int value) {
  auto* s = new QSlider(Qt::Horizontal);
  s->setRange(min, max);
  s->setValue(value);
  return s;
}

// A range of 0, 0 means "keep the present range", which lets an event update the value alone. The
// range is set before the value because QSlider clamps to it: with 16..235 in force, a value of
// 240 would end at 235.
void setRangeAndValue(QSlider* s, int value, int min, int max) {
  const QSignalBlocker quiet(s);
  if (min != 0 || max != 0) s->setRange(min, max);
  s->setValue(value);
}
}  // namespace

HvNCapturePanel::HvNCapturePanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

// Virtual calls made while a base constructor runs do not reach the derived class, so a derived
// panel with its own group box starts here and calls initPanel() from its own constructor.
HvNCapturePanel::HvNCapturePanel(QWidget* parent, bool) : HvPanel(nullptr), m_pParent(parent) {}

// Fills two rows of the caller's grid but returns the button row unattached; the caller has to add
// it to a layout. Both buttons start disabled and wait for enableUI().
QHBoxLayout* HvNCapturePanel::makeCaptureControls(QGridLayout* grid, int row, int span) {
  snapButton = new QPushButton(QIcon(":/images/capture.png"), tr_key("ids_snap"), m_pParent);
  recordButton = new QPushButton(QIcon(":/images/record_start.png"), tr_key("ids_reco"), m_pParent);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(5);
  for (QPushButton* b : {snapButton, recordButton}) {
    b->setEnabled(false);
    b->setFixedHeight(60);
    b->setIconSize(QSize(45, 45));
    buttons->addWidget(b);
  }
  snapButton->setShortcut(Qt::Key_F8);
  recordButton->setShortcut(Qt::Key_F9);
  previewBox = new QComboBox;
  snapBox = new QComboBox;
  grid->setSpacing(10);
  grid->addWidget(new QLabel(tr_key("IDD_CAMERATRIGGER.live")), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
  grid->addWidget(previewBox, row, 1, 1, span);
  grid->addWidget(new QLabel(tr_key("ids_snap") + ":"), row + 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
  grid->addWidget(snapBox, row + 1, 1, 1, span);
  return buttons;
}

void HvNCapturePanel::initGroupBox() {
  auto* grid = new QGridLayout;
  QHBoxLayout* buttons = makeCaptureControls(grid, 0, 5);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(5, 5, 5, 5);
  column->setSpacing(0);
  column->addLayout(buttons);
  column->addLayout(grid);
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(column);
}

void HvNCapturePanel::enableUI(int item, bool enable) {
  // The array order is the item numbering used by callers. Numbers outside 0..3 are ignored, so
  // the controller can send one list of items to whichever capture panel is current.
  QWidget* const items[] = {snapButton, recordButton, snapBox, previewBox};
  if (item >= 0 && item < 4) items[item]->setEnabled(enable);
}

void HvNCapturePanel::setSnapBoxIndex(int index) { snapBox->setCurrentIndex(index); }

void HvNCapturePanel::appendPreviewRes(const QString& text) { previewBox->addItem(text, -1); }
void HvNCapturePanel::appendSnapRes(const QString& text) { snapBox->addItem(text, -1); }

void HvNCapturePanel::clearComBox() {
  // Clearing a combo box changes its current index, which would otherwise be reported as if the
  // user had picked a resolution.
  const QSignalBlocker a(previewBox), b(snapBox);
  previewBox->clear();
  snapBox->clear();
}

void HvNCapturePanel::setPreviewBoxIndex(int index) { previewBox->setCurrentIndex(index); }

void HvNCapturePanel::setRecordState(bool recording) {
  recordButton->setIcon(QIcon(recording ? ":/images/record_stop.png" : ":/images/record_start.png"));
  recordButton->setText(tr_key(recording ? "ids_stop" : "ids_reco"));
  // QAbstractButton::setText() drops the shortcut, so F9 is assigned again after each change of
  // text.
  recordButton->setShortcut(Qt::Key_F9);
}

HvNExpPanel::HvNExpPanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

void HvNExpPanel::makeControls() {
  autoBox = new QCheckBox(tr_key("ids_autoe"));
  targetSlider = slider(16, 235, 120);
  targetValue = new QLabel("120");
  timeSlider = slider(0, 100, 0);
  timeButton = new QPushButton("10ms", m_pParent);
  timeButton->setFlat(true);
  gainSlider = slider(100, 500, 100);
  gainValue = new QLabel("1.00");
  defaultsButton = new QPushButton(tr_key("ids_defaults"), m_pParent);
}

void HvNExpPanel::initGroupBox() {
  makeControls();
  auto* grid = new QGridLayout;
  grid->addWidget(autoBox, 0, 0, 1, 3);
  grid->addWidget(new QLabel(tr_key("ids_expta")), 1, 0);
  grid->addWidget(targetSlider, 1, 1);
  grid->addWidget(targetValue, 1, 2);
  grid->addWidget(new QLabel(tr_key("ids_expti")), 2, 0);
  grid->addWidget(timeSlider, 2, 1);
  grid->addWidget(timeButton, 2, 2);
  grid->addWidget(new QLabel(tr_key("ids_gain")), 3, 0);
  grid->addWidget(gainSlider, 3, 1);
  grid->addWidget(gainValue, 3, 2);
  grid->addWidget(defaultsButton, 4, 2);
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(grid);
  connectControls();
}

void HvNExpPanel::connectControls() {
  connect(autoBox, &QCheckBox::stateChanged, this, [this](int state) {
    // The box has two states, so listeners receive 0 or 2 (Qt::Checked), not 0 or 1.
    enableForAuto(state == Qt::Checked);
    emit autoExpStateChanged(state);
  });
  connect(targetSlider, &QSlider::valueChanged, this, &HvNExpPanel::expTgtValueChanged);
  connect(targetSlider, &QSlider::valueChanged, this, [this](int v) { targetValue->setText(QString::number(v)); });
  connect(timeSlider, &QSlider::valueChanged, this, &HvNExpPanel::expTimeSliderChanged);
  connect(gainSlider, &QSlider::valueChanged, this, &HvNExpPanel::expGainValueChanged);
  connect(defaultsButton, &QPushButton::clicked, this, &HvNExpPanel::expDftClicked);
  connect(timeButton, &QPushButton::clicked, this, &HvNExpPanel::expTimeEditClicked);
  // Matches the unchecked box at start: the target slider is off, and time and gain can be set by
  // hand.
  enableForAuto(false);
}

void HvNExpPanel::enableForAuto(bool on) {
  targetSlider->setEnabled(on);
  timeSlider->setEnabled(!on);
  timeButton->setEnabled(!on);
  gainSlider->setEnabled(!on);
}

void HvNExpPanel::setAutoExp(bool on) {
  const QSignalBlocker quiet(autoBox);
  autoBox->setChecked(on);
  enableForAuto(on);
}

void HvNExpPanel::setTargetValue(int value, int min, int max) {
  setRangeAndValue(targetSlider, value, min, max);
  // The blocked slider does not reach the lambda that normally writes this label, so the text is
  // set directly.
  targetValue->setText(QString::number(value));
}

void HvNExpPanel::setExpTimeValue(int pos, int min, int max) {
  // The range comes first and may itself clamp the current position. After that a difference of
  // one step is ignored: with the slider at 50, position 51 changes nothing and 52 moves it.
  const QSignalBlocker quiet(timeSlider);
  if (min != 0 || max != 0) timeSlider->setRange(min, max);
  // Small moves are the slider's own rounding; leave it where the user put it.
  if (qAbs(timeSlider->value() - pos) >= 2) timeSlider->setValue(pos);
}

void HvNExpPanel::setGainValue(int value, int min, int max) { setRangeAndValue(gainSlider, value, min, max); }

QString HvNExpPanel::expTimeText(unsigned long long t) {
  // 75250000 gives 0 hours, 1 minute, 15 seconds and 250 ms, shown as "01m15s250.00ms". 1234567
  // stays below a minute, so seconds fold into milliseconds and the microseconds become decimals:
  // "1234.57ms". The longer forms leave the microseconds out.
  const unsigned long long hours = t / 3600000000ULL, minutes = t / 60000000ULL % 60, seconds = t / 1000000 % 60;
  const unsigned long long ms = t / 1000 % 1000, us = t % 1000;
  if (hours > 0) return QString::asprintf("%.2lluh%.2llum%.2llus%.2fms", hours, minutes, seconds, double(ms));
  if (minutes > 0) return QString::asprintf("%.2llum%.2llus%.2fms", minutes, seconds, double(ms));
  return QString::asprintf("%.2fms", double(seconds * 1000 + ms) + double(us) / 1000.0);
}

void HvNExpPanel::setExpTimeLabel(unsigned int microseconds) {
  // With m_bMsUnit set the argument counts milliseconds in spite of its name: 20 becomes 20000 and
  // reads "20.00ms".
  const unsigned int t = m_bMsUnit ? microseconds * 1000u : microseconds;
  timeButton->setText(expTimeText(t));
}

// The value is in hundredths: 150 reads "1.5".
void HvNExpPanel::setGainLabel(int value) { gainValue->setText(QString::asprintf("%2.1f", value / 100.0)); }

HvFlipPanel::HvFlipPanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

void HvFlipPanel::initGroupBox() {
  hBox = new QCheckBox(tr_key("ids_horz"));
  vBox = new QCheckBox(tr_key("ids_vert"));
  auto* grid = new QGridLayout;
  grid->addWidget(hBox, 0, 0);
  grid->addWidget(vBox, 0, 1);
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(grid);
  // clicked() follows a user's click but not setChecked(), so restoring a flip state does not emit
  // these signals.
  connect(hBox, &QCheckBox::clicked, this, &HvFlipPanel::clickedHFlip);
  connect(vBox, &QCheckBox::clicked, this, &HvFlipPanel::clickedVFlip);
}

void HvFlipPanel::setHFlipChecked(bool on) {
  const QSignalBlocker quiet(hBox);
  hBox->setChecked(on);
}

void HvFlipPanel::setVFlipChecked(bool on) {
  const QSignalBlocker quiet(vBox);
  vBox->setChecked(on);
}

// The deferring base constructor leaves the controls uncreated; initPanel() runs here, where this
// class's initGroupBox() is the one in effect.
HvLLExpPanel::HvLLExpPanel(QWidget* parent) : HvNExpPanel(parent, true) { initPanel(); }

void HvLLExpPanel::initGroupBox() {
  makeControls();
  llcBox = new QCheckBox(tr_key("IDD_CAMERAEXPOSURE.ll"));
  llcBox->setEnabled(false);
  m_pGroupBox = new QGroupBox;
  // No target here: its slider exists for the shared operations but is never shown.
  targetSlider->setParent(m_pGroupBox);
  // Neither target control enters the grid, so the group box is made their parent by hand and
  // deletes them with itself.
  targetValue->setParent(m_pGroupBox);
  targetSlider->hide();
  targetValue->hide();
  auto* grid = new QGridLayout;
  grid->addWidget(autoBox, 0, 0, 1, 8, Qt::AlignLeft);
  grid->addWidget(llcBox, 1, 0, 1, 8, Qt::AlignLeft);
  grid->addWidget(new QLabel(tr_key("ids_expti")), 4, 0, Qt::AlignLeft);
  grid->addWidget(timeButton, 4, 7, Qt::AlignRight);
  grid->addWidget(timeSlider, 5, 0, 1, 8);
  grid->addWidget(new QLabel(tr_key("ids_gain")), 6, 0, Qt::AlignLeft);
  grid->addWidget(gainValue, 6, 7, Qt::AlignRight);
  grid->addWidget(gainSlider, 7, 0, 1, 8);
  auto* column = new QVBoxLayout;
  column->addLayout(grid);
  column->addWidget(defaultsButton);
  m_pGroupBox->setLayout(column);
  connectControls();
  // The signal is declared in the base class, so code holding an HvNExpPanel pointer can connect
  // to it without knowing which exposure panel is current.
  connect(llcBox, &QCheckBox::stateChanged, this, &HvNExpPanel::stateLLCChanged);
}

void HvLLExpPanel::enableLLC(bool on) { llcBox->setEnabled(on); }
void HvLLExpPanel::setLLC(bool on) { llcBox->setChecked(on); }
void HvLLExpPanel::setExpTimeLabel(unsigned int microseconds) { timeButton->setText(expTimeText(microseconds)); }
void HvLLExpPanel::setGainLabel(int value) { gainValue->setText(QString::asprintf("%2.1f", double(value))); }
