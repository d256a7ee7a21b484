#include "hv_camera_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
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

void setRangeAndValue(QSlider* s, int value, int min, int max) {
  const QSignalBlocker quiet(s);
  if (min != 0 || max != 0) s->setRange(min, max);
  s->setValue(value);
}
}  // namespace

HvNCapturePanel::HvNCapturePanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

void HvNCapturePanel::initGroupBox() {
  previewBox = new QComboBox;
  snapBox = new QComboBox;
  snapButton = new QPushButton(tr_key("ids_snap"), m_pParent);
  recordButton = new QPushButton(tr_key("ids_reco"), m_pParent);
  recordButton->setShortcut(Qt::Key_F9);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(tr_key("IDD_CAMERATRIGGER.live")), 0, 0);
  grid->addWidget(previewBox, 0, 1);
  grid->addWidget(new QLabel(tr_key("ids_snap") + ":"), 1, 0);
  grid->addWidget(snapBox, 1, 1);
  grid->addWidget(snapButton, 2, 0);
  grid->addWidget(recordButton, 2, 1);
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(grid);
}

void HvNCapturePanel::appendPreviewRes(const QString& text) { previewBox->addItem(text, -1); }
void HvNCapturePanel::appendSnapRes(const QString& text) { snapBox->addItem(text, -1); }

void HvNCapturePanel::clearComBox() {
  const QSignalBlocker a(previewBox), b(snapBox);
  previewBox->clear();
  snapBox->clear();
}

void HvNCapturePanel::setPreviewBoxIndex(int index) { previewBox->setCurrentIndex(index); }

void HvNCapturePanel::setRecordState(bool recording) {
  recordButton->setText(tr_key(recording ? "ids_stop" : "ids_reco"));
  recordButton->setShortcut(Qt::Key_F9);
}

HvNExpPanel::HvNExpPanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

void HvNExpPanel::initGroupBox() {
  autoBox = new QCheckBox(tr_key("ids_autoe"));
  targetSlider = slider(16, 235, 120);
  targetValue = new QLabel("120");
  timeSlider = slider(0, 100, 0);
  timeButton = new QPushButton("10ms", m_pParent);
  timeButton->setFlat(true);
  gainSlider = slider(100, 500, 100);
  gainValue = new QLabel("1.00");
  defaultsButton = new QPushButton(tr_key("ids_defaults"), m_pParent);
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
  connect(autoBox, &QCheckBox::stateChanged, this, [this](int state) {
    enableForAuto(state == Qt::Checked);
    emit autoExpStateChanged(state);
  });
  connect(targetSlider, &QSlider::valueChanged, this, &HvNExpPanel::expTgtValueChanged);
  connect(targetSlider, &QSlider::valueChanged, this, [this](int v) { targetValue->setText(QString::number(v)); });
  connect(timeSlider, &QSlider::valueChanged, this, &HvNExpPanel::expTimeSliderChanged);
  connect(gainSlider, &QSlider::valueChanged, this, &HvNExpPanel::expGainValueChanged);
  connect(defaultsButton, &QPushButton::clicked, this, &HvNExpPanel::expDftClicked);
  connect(timeButton, &QPushButton::clicked, this, &HvNExpPanel::expTimeEditClicked);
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
  targetValue->setText(QString::number(value));
}

void HvNExpPanel::setExpTimeValue(int pos, int min, int max) {
  const QSignalBlocker quiet(timeSlider);
  if (min != 0 || max != 0) timeSlider->setRange(min, max);
  // Small moves are the slider's own rounding; leave it where the user put it.
  if (qAbs(timeSlider->value() - pos) >= 2) timeSlider->setValue(pos);
}

void HvNExpPanel::setGainValue(int value, int min, int max) { setRangeAndValue(gainSlider, value, min, max); }

QString HvNExpPanel::expTimeText(unsigned long long t) {
  const unsigned long long hours = t / 3600000000ULL, minutes = t / 60000000ULL % 60, seconds = t / 1000000 % 60;
  const unsigned long long ms = t / 1000 % 1000, us = t % 1000;
  if (hours > 0) return QString::asprintf("%.2lluh%.2llum%.2llus%.2fms", hours, minutes, seconds, double(ms));
  if (minutes > 0) return QString::asprintf("%.2llum%.2llus%.2fms", minutes, seconds, double(ms));
  return QString::asprintf("%.2fms", double(seconds * 1000 + ms) + double(us) / 1000.0);
}

void HvNExpPanel::setExpTimeLabel(unsigned int microseconds) {
  const unsigned int t = m_bMsUnit ? microseconds * 1000u : microseconds;
  timeButton->setText(expTimeText(t));
}

void HvNExpPanel::setGainLabel(int value) { gainValue->setText(QString::asprintf("%2.1f", value / 100.0)); }

HvTWBPanel::HvTWBPanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

void HvTWBPanel::initGroupBox() {
  onePushButton = new QPushButton(tr_key("ids_whitebalance"), m_pParent);
  defaultsButton = new QPushButton(tr_key("ids_defaults"), m_pParent);
  tempSlider = slider(2000, 15000, 6503);
  tempValue = new QLabel("6503");
  tintSlider = slider(200, 2500, 1000);
  tintValue = new QLabel("1000");
  auto* tip = new QLabel(tr_key("IDD_CAMERAWB.com"));
  tip->setWordWrap(true);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(tr_key("IDD_CAMERAWB.tem")), 0, 0);
  grid->addWidget(tempSlider, 0, 1);
  grid->addWidget(tempValue, 0, 2);
  grid->addWidget(new QLabel(tr_key("IDD_CAMERAWB.tint")), 1, 0);
  grid->addWidget(tintSlider, 1, 1);
  grid->addWidget(tintValue, 1, 2);
  grid->addWidget(onePushButton, 2, 0, 1, 2);
  grid->addWidget(defaultsButton, 2, 2);
  grid->addWidget(tip, 3, 0, 1, 3);
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(grid);
  connect(onePushButton, &QPushButton::clicked, this, &HvTWBPanel::wbClicked);
  connect(defaultsButton, &QPushButton::clicked, this, &HvTWBPanel::wbDftClicked);
  connect(tempSlider, &QSlider::valueChanged, this, [this](int v) {
    tempValue->setText(QString::number(v));
    emit wbTempValueChanged(v);
  });
  connect(tintSlider, &QSlider::valueChanged, this, [this](int v) {
    tintValue->setText(QString::number(v));
    emit wbTintValueChanged(v);
  });
}

void HvTWBPanel::setTempValue(int value) {
  setRangeAndValue(tempSlider, value, 0, 0);
  tempValue->setText(QString::number(value));
}

void HvTWBPanel::setTintValue(int value) {
  setRangeAndValue(tintSlider, value, 0, 0);
  tintValue->setText(QString::number(value));
}

HvFlipPanel::HvFlipPanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

void HvFlipPanel::initGroupBox() {
  hBox = new QCheckBox(tr_key("ids_horz"));
  vBox = new QCheckBox(tr_key("ids_vert"));
  auto* grid = new QGridLayout;
  grid->addWidget(hBox, 0, 0);
  grid->addWidget(vBox, 0, 1);
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(grid);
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
