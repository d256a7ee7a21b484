/*
 * Builds six groups of camera controls from Qt widgets and translates between widget state and
 * small integer codes. Each constructor stores the parent and runs initPanel(), while
 * initGroupBox() creates the widgets, wires them and leaves the finished box in m_pGroupBox. Gain,
 * sampling and bit depth listen to clicked, which setChecked() does not emit, so setting them from
 * code stays silent. The cooling switch, fan, frame speed and light frequency listen to toggled or
 * valueChanged, so a set call that changes them also emits their signals. The widgets hold the
 * only record of the current values, and the getters read it back from them.
 */
#include "hv_device_panels.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "map_loader.h"

namespace {
QSlider* tickedSlider(int min, int max) {
  auto* s = new QSlider(Qt::Horizontal);
  s->setRange(min, max);
  s->setTickPosition(QSlider::TicksAbove);
  s->setTickInterval(1);
  return s;
}

// setLayout() hands the layout to the box and reparents the widgets in it, which gives the
// parentless widgets built below an owner. Radios exclude one another only among siblings, so
// those placed in one layout form one exclusive group.
QGroupBox* boxOf(QLayout* layout) {
  auto* box = new QGroupBox;
  box->setLayout(layout);
  return box;
}

// Both radios of a pair set at once: the group box makes them exclusive, so the one cleared goes first.
void checkPair(QRadioButton* on, QRadioButton* off, bool checked) {
  if (checked) {
    off->setChecked(false);
    on->setChecked(true);
  } else {
    on->setChecked(false);
    off->setChecked(true);
  }
}
}  // namespace

// m_pParent is set before initPanel() runs because initNavBar() and initGroupBox() both read it.
// The call belongs in this constructor, since virtual calls made from a base constructor would not
// reach these overrides.
HvTecPanel::HvTecPanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

void HvTecPanel::initGroupBox() {
  applyButton = new QPushButton(tr_key("ids_apply"), m_pParent);
  onRadio = new QRadioButton(tr_key("IDD_CAMERACOOL.on"));
  offRadio = new QRadioButton(tr_key("IDD_CAMERACOOL.off"));
  tempBox = new QSpinBox;
  fanSlider = tickedSlider(0, 1);
  auto* tecGrid = new QGridLayout;
  tecGrid->addWidget(onRadio, 0, 0, Qt::AlignLeft);
  tecGrid->addWidget(new QLabel(tr_key("ids_ttemp") + "(" + tr_key("ids_ucelsius") + "):"), 1, 0, 1, 2, Qt::AlignLeft);
  tecGrid->addWidget(tempBox, 1, 2, Qt::AlignRight);
  tecGrid->addWidget(applyButton, 1, 3, Qt::AlignRight);
  tecGrid->addWidget(offRadio, 2, 0, Qt::AlignLeft);
  auto* tecBox = boxOf(tecGrid);
  tecBox->setTitle(tr_key("ids_tec"));
  auto* fanGrid = new QGridLayout;
  fanGrid->addWidget(new QLabel(tr_key("IDD_CAMERACOOL.off")), 0, 0, Qt::AlignLeft);
  fanGrid->addWidget(new QLabel(tr_key("IDD_CAMERACOOL.h")), 0, 7, Qt::AlignRight);
  fanGrid->addWidget(fanSlider, 1, 0, 1, 8);
  auto* fanBox = boxOf(fanGrid);
  fanBox->setTitle(tr_key("ids_fan"));
  auto* column = new QVBoxLayout;
  column->addWidget(tecBox);
  column->addWidget(fanBox);
  m_pGroupBox = boxOf(column);
  tempBox->setRange(-30, 30);
  tempBox->setValue(0);
  // A switch between the radios toggles both of them, so it runs the slot twice; the slot
  // therefore reads the radios' state instead of relying on which one sent the signal.
  connect(onRadio, &QRadioButton::toggled, this, &HvTecPanel::onTecStatusChanged);
  connect(offRadio, &QRadioButton::toggled, this, &HvTecPanel::onTecStatusChanged);
  connect(applyButton, &QPushButton::clicked, this, &HvTecPanel::onTecTempChanged);
  connect(fanSlider, &QSlider::valueChanged, this, &HvTecPanel::onFanSpeedLevelChanged);
}

// The temperature can be edited and applied only while cooling is on. Moving the fan slider here
// also emits fanSpeedLevelChanged if its position changes, and that signal follows
// tecStatusChanged.
void HvTecPanel::onTecStatusChanged() {
  const bool on = onRadio->isChecked();
  tempBox->setEnabled(on);
  applyButton->setEnabled(on);
  if (on) {
    emit tecStatusChanged(true, tempBox->value());
    // Cooling needs the fan at full speed.
    fanSlider->setValue(fanSlider->maximum());
  } else if (offRadio->isChecked()) {
    emit tecStatusChanged(false, 0);
  }
}

void HvTecPanel::onTecTempChanged() { emit tecTempChanged(tempBox->value()); }

// Keeps cooling from staying on with the fan stopped: position 0 checks the off radio first, so
// tecStatusChanged(false, 0) goes out before fanSpeedLevelChanged(0). This also happens when
// setFanSpeedValue() moves the slider to 0.
void HvTecPanel::onFanSpeedLevelChanged(int value) {
  if (value == 0) offRadio->setChecked(true);
  emit fanSpeedLevelChanged(value);
}

// A min and max of 0 mean no limits were given, and the old range stays. Integer division drops
// the fraction toward zero: 125 shows as 12 and -155 as -15. The spin box clamps the value to its
// range, and nothing is emitted until the apply button is clicked, which sends whole degrees, not
// tenths.
void HvTecPanel::setTemp(int value, int min, int max) {
  if (min != 0 || max != 0) tempBox->setRange(min / 10, max / 10);
  tempBox->setValue(value / 10);
}

void HvTecPanel::setTecOn(bool on) { (on ? onRadio : offRadio)->setChecked(true); }

// Enabling restores only the radios; the temperature box and apply button wait for
// onTecStatusChanged(), because they depend on cooling being on.
void HvTecPanel::enableTecOn(bool enable) {
  onRadio->setEnabled(enable);
  offRadio->setEnabled(enable);
  if (!enable) {
    tempBox->setEnabled(false);
    applyButton->setEnabled(false);
  }
}

int HvTecPanel::getTempValue() const { return tempBox->value(); }

// The range goes first, because the slider clamps to its current one: with the initial 0 to 1, a
// value of 3 would end up as 1. Limits of 0 and 0 leave the range alone.
void HvTecPanel::setFanSpeedValue(unsigned int value, unsigned int min, unsigned int max) {
  if (min != 0 || max != 0) fanSlider->setRange(int(min), int(max));
  fanSlider->setValue(int(value));
}

void HvTecPanel::enableFanSpeedSet(bool enable) { fanSlider->setEnabled(enable); }
int HvTecPanel::getFanSpeedSliderPos() const { return fanSlider->value(); }

HvGainPanel::HvGainPanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

void HvGainPanel::initGroupBox() {
  hcgRadio = new QRadioButton("HCG");
  lcgRadio = new QRadioButton("LCG");
  hdrRadio = new QRadioButton("HDR");
  auto* column = new QVBoxLayout;
  for (QRadioButton* r : {hcgRadio, lcgRadio, hdrRadio}) {
    column->addWidget(r);
    connect(r, &QRadioButton::clicked, this, &HvGainPanel::onClickedGain);
  }
  m_pGroupBox = boxOf(column);
}

int HvGainPanel::GetGainMode() const {
  if (lcgRadio->isChecked()) return 0;
  if (hcgRadio->isChecked()) return 1;
  if (hdrRadio->isChecked()) return 2;
  return -1;
}

void HvGainPanel::onClickedGain(bool checked) { emit clickedGain(GetGainMode(), checked); }

// maxMode is the highest mode offered: 1 allows LCG and HCG, 2 adds HDR. For example, (1, 0, true)
// greys out HDR and selects LCG.
void HvGainPanel::setGainMode(int maxMode, int mode, bool checked) {
  if (maxMode == 2 || maxMode == 1) {
    lcgRadio->setEnabled(true);
    hcgRadio->setEnabled(true);
    hdrRadio->setEnabled(maxMode == 2);
  } else {
    setEnable(false);
  }
  // The order must match the codes of GetGainMode(), as mode is used directly as the index; the
  // range check below keeps it within the array.
  QRadioButton* const byMode[] = {lcgRadio, hcgRadio, hdrRadio};
  if (mode < 0 || mode > 2) {
    setEnable(false);
    return;
  }
  // Exclusive radios: clear the others before setting the chosen one.
  for (int i = 0; i < 3; ++i)
    if (i != mode) byMode[i]->setChecked(!checked);
  byMode[mode]->setChecked(checked);
}

HvFramePanel::HvFramePanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

void HvFramePanel::initGroupBox() {
  speedSlider = tickedSlider(0, 3);
  auto* comment = new QLabel(tr_key("IDD_CAMERASPEED.com"));
  comment->setWordWrap(true);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(tr_key("IDD_CAMERASPEED.low")), 0, 0, Qt::AlignLeft);
  grid->addWidget(new QLabel(tr_key("IDD_CAMERASPEED.high")), 0, 7, Qt::AlignRight);
  grid->addWidget(speedSlider, 1, 0, 1, 8);
  grid->addWidget(comment, 2, 0, 4, 8);
  m_pGroupBox = boxOf(grid);
  connect(speedSlider, &QSlider::valueChanged, this, &HvFramePanel::onValueChangedFrameSpeedLevel);
}

// The slider already holds the new value when valueChanged arrives, so reading it gives the same
// number as the argument.
void HvFramePanel::onValueChangedFrameSpeedLevel(int) { emit valueFrameSpeedChanged(speedSlider->value()); }

void HvFramePanel::setFrameSpeedValue(unsigned int value, unsigned int min, unsigned int max) {
  if (min != 0 || max != 0) speedSlider->setRange(int(min), int(max));
  speedSlider->setValue(int(value));
}

int HvFramePanel::getFrameSpeedSliderPos() const { return speedSlider->value(); }

HvPowerPanel::HvPowerPanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

void HvPowerPanel::initGroupBox() {
  ac50Radio = new QRadioButton(tr_key("IDD_CAMERALS.ac50"));
  ac60Radio = new QRadioButton(tr_key("IDD_CAMERALS.ac60"));
  dcRadio = new QRadioButton(tr_key("IDD_CAMERALS.dc"));
  auto* desc = new QLabel(tr_key("IDD_CAMERALS.desc"));
  desc->setWordWrap(true);
  auto* column = new QVBoxLayout;
  for (QRadioButton* r : {ac50Radio, ac60Radio, dcRadio}) {
    column->addWidget(r);
    connect(r, &QRadioButton::toggled, this, &HvPowerPanel::onClickedLightFrequency);
  }
  column->addWidget(desc);
  m_pGroupBox = boxOf(column);
}

int HvPowerPanel::GetCheckedIndex() const {
  if (ac60Radio->isChecked()) return 0;
  if (ac50Radio->isChecked()) return 1;
  if (dcRadio->isChecked()) return 2;
  return -1;
}

// toggled also fires for the radio being cleared; dropping that call leaves one pair of signals
// per switch, sent once the new radio is the checked one.
void HvPowerPanel::onClickedLightFrequency(bool checked) {
  if (!checked) return;
  const int code = GetCheckedIndex();
  // Mains light flickers at twice the line frequency, so the step is one flicker period: 1000 /
  // 100 = 10 ms at 50 Hz and 1000 / 120 = 25/3, about 8.33 ms, at 60 Hz. Steady light has no such
  // limit and gets a fine step of 0.001 ms.
  const float step = code == 1 ? 10.0f : code == 0 ? 25.0f / 3.0f : 0.001f;
  emit clickedLightFrequency(code, true);
  emit expTimeStepChanged(step);
}

// Checking a radio that was not checked runs onClickedLightFrequency(), so this emits both signals
// just as a user's choice does. An index outside 0 to 2 is ignored.
void HvPowerPanel::setChecked(int index, bool checked) {
  QRadioButton* const byIndex[] = {ac60Radio, ac50Radio, dcRadio};
  if (index >= 0 && index <= 2) byIndex[index]->setChecked(checked);
}

HvSamplePanel::HvSamplePanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

void HvSamplePanel::initGroupBox() {
  binRadio = new QRadioButton(tr_key("ids_bin"));
  skipRadio = new QRadioButton(tr_key("ids_skip"));
  auto* column = new QVBoxLayout;
  for (QRadioButton* r : {binRadio, skipRadio}) {
    column->addWidget(r);
    connect(r, &QRadioButton::clicked, this, &HvSamplePanel::onClickedSubsample);
  }
  m_pGroupBox = boxOf(column);
}

int HvSamplePanel::GetSubSampleMode() const {
  if (binRadio->isChecked()) return 0;
  if (skipRadio->isChecked()) return 1;
  return -1;
}

void HvSamplePanel::onClickedSubsample(bool checked) { emit clickedSubSample(GetSubSampleMode(), checked); }

// Takes the codes GetSubSampleMode() returns; any other mode, including its -1, disables through
// setEnable(false) and leaves the radios' selection as it was.
void HvSamplePanel::setSubSampleMode(int mode, bool checked) {
  if (mode == 1)
    checkPair(skipRadio, binRadio, checked);
  else if (mode == 0)
    checkPair(binRadio, skipRadio, checked);
  else
    setEnable(false);
}

HvBitdepthPanel::HvBitdepthPanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

QString HvBitdepthPanel::bitsText(int bits) {
  // The translation is text, not a format: only its number place is filled.
  QString text = tr_key("ids_bits");
  static const QRegularExpression place("%[0-9]*d");
  const QRegularExpressionMatch m = place.match(text);
  // A text without a number place gets the number in front: "bits" becomes "8 bits". Otherwise the
  // whole place is replaced, width digits included, so "%02d bits" with 8 also gives "8 bits".
  if (!m.hasMatch()) return QString::number(bits) + " " + text;
  return text.replace(m.capturedStart(), m.capturedLength(), QString::number(bits));
}

void HvBitdepthPanel::initGroupBox() {
  lowRadio = new QRadioButton(bitsText(8));
  highRadio = new QRadioButton(bitsText(16));
  auto* column = new QVBoxLayout;
  for (QRadioButton* r : {lowRadio, highRadio}) {
    column->addWidget(r);
    connect(r, &QRadioButton::clicked, this, &HvBitdepthPanel::onClickedBitdepth);
  }
  m_pGroupBox = boxOf(column);
}

int HvBitdepthPanel::GetBitdepthMode() const {
  if (lowRadio->isChecked()) return 0;
  if (highRadio->isChecked()) return 1;
  return -1;
}

void HvBitdepthPanel::onClickedBitdepth(bool checked) { emit clickedBitdepth(GetBitdepthMode(), checked); }

// The high radio's label follows the camera's real depth: (12, 1, true) labels it with 12 and
// selects it. A maxBits not listed here leaves labels and enabled states unchanged, but mode is
// still applied.
void HvBitdepthPanel::setBitdepthMode(int maxBits, int mode, bool checked) {
  if (maxBits == 8) {
    lowRadio->setEnabled(true);
    highRadio->setEnabled(false);
    highRadio->setText(bitsText(16));
  } else if (maxBits == 10 || maxBits == 12 || maxBits == 14 || maxBits == 16) {
    lowRadio->setEnabled(true);
    highRadio->setEnabled(true);
    highRadio->setText(bitsText(maxBits));
  }
  if (mode == 1)
    checkPair(highRadio, lowRadio, checked);
  else if (mode == 0)
    checkPair(lowRadio, highRadio, checked);
  else
    setEnable(false);
}
