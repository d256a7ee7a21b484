/*
 * Builds the white-balance panels and connects their sliders, buttons and mode choices to the
 * signals declared in HvWBPanel. A moved slider emits its value and then updates its label.
 * Setters take the camera's value and limits through moveSlider(); the temperature and tint panel
 * blocks the slider's signals while doing so, whereas the others let the change run through the
 * same path as a drag. Mode setters check a button or box and, in some panels, also decide which
 * sliders are enabled, so the order of mode and enable calls matters.
 */
#include "hv_wb_panels.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "map_loader.h"

namespace {
// Limits arrive unsigned and are read back as signed, so negative gains pass through.
void moveSlider(QSlider* s, unsigned int value, unsigned int min, unsigned int max) {
  // Limits of 0 and 0 keep the current range. A new range has to precede the value, which would
  // otherwise be clamped to the old one. As an example of the cast, 4294967169 is read back as
  // -127.
  if (min != 0 || max != 0) s->setRange(int(min), int(max));
  s->setValue(int(value));
}

// Both arrays share the index of gainSlider and gainValue: 0 red, 1 green, 2 blue.
constexpr const char* kGainKeys[3] = {"ids_red", "ids_green", "ids_blue"};
constexpr int kGainStart[3] = {-101, -112, -95};
}  // namespace

QSlider* HvWBPanel::makeSlider(int min, int max, int value) {
  auto* s = new QSlider(Qt::Horizontal);
  s->setMaximumHeight(16);
  s->setTracking(true);
  // Set before the value, since a start of 6503 would be cut to 99 by the default range of a new
  // slider.
  s->setRange(min, max);
  s->setValue(value);
  // Value changes are not connected here; each caller does that after the start value is in, so
  // building a panel emits none.
  connect(s, &QSlider::sliderPressed, this, &HvWBPanel::sliderPressed);
  connect(s, &QSlider::sliderReleased, this, &HvWBPanel::sliderReleased);
  return s;
}

// Occupies `row` and the row below it, which is why callers advance by two for each slider.
void HvWBPanel::addRows(QGridLayout* grid, int row, QLabel* name, QSlider* slider, QLabel* value) {
  grid->addWidget(name, row, 0, Qt::AlignLeft);
  grid->addWidget(value, row, 7, Qt::AlignRight);
  grid->addWidget(slider, row + 1, 0, 1, 8);
}

// Temperature and tint.

HvTWBPanel::HvTWBPanel(QWidget* parent) : m_pParent(parent) { initPanel(); }

void HvTWBPanel::initGroupBox() {
  // m_pParent is a temporary parent: installing the layout on m_pGroupBox moves the buttons there,
  // together with the labels and sliders created without one.
  defaultsButton = new QPushButton(tr_key("ids_defaults"), m_pParent);
  onePushButton = new QPushButton(tr_key("ids_whitebalance"), m_pParent);
  tempSlider = makeSlider(2000, 15000, 6503);
  tempValue = new QLabel("6503");
  tintSlider = makeSlider(200, 2500, 1000);
  tintValue = new QLabel("1000");
  auto* tip = new QLabel(tr_key("IDD_CAMERAWB.com"));
  tip->setWordWrap(true);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  addRows(grid, 0, new QLabel(tr_key("IDD_CAMERAWB.tem")), tempSlider, tempValue);
  addRows(grid, 2, new QLabel(tr_key("IDD_CAMERAWB.tint")), tintSlider, tintValue);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(onePushButton);
  buttons->addWidget(defaultsButton);
  auto* column = new QVBoxLayout;
  column->addLayout(grid);
  column->addLayout(buttons);
  column->addWidget(tip);
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(column);
  connect(onePushButton, &QPushButton::clicked, this, &HvWBPanel::clickedWB);
  connect(defaultsButton, &QPushButton::clicked, this, &HvWBPanel::clickedWBDft);
  // Runs for each step of a drag, as the slider tracks. setTempValue() blocks it and therefore
  // writes the label itself.
  connect(tempSlider, &QSlider::valueChanged, this, [this](int v) {
    emit valueWBTempChanged(v);
    setTempLabel(v);
  });
  connect(tintSlider, &QSlider::valueChanged, this, [this](int v) {
    emit valueWBTintChanged(v);
    SetTintLabel(v);
  });
}

void HvTWBPanel::enableTemp(bool on) { tempSlider->setEnabled(on); }
void HvTWBPanel::enableTint(bool on) { tintSlider->setEnabled(on); }

void HvTWBPanel::enableBtns(bool on) {
  onePushButton->setEnabled(on);
  defaultsButton->setEnabled(on);
}

void HvTWBPanel::setTempValue(unsigned int value, unsigned int min, unsigned int max) {
  // Holds until the end of the method and so covers the range change too, which can move the
  // slider by clamping it.
  const QSignalBlocker quiet(tempSlider);
  moveSlider(tempSlider, value, min, max);
  setTempLabel(int(value));
}

void HvTWBPanel::setTintValue(unsigned int value, unsigned int min, unsigned int max) {
  const QSignalBlocker quiet(tintSlider);
  moveSlider(tintSlider, value, min, max);
  // Needed because the blocked slider does not run the lambda that otherwise updates the label.
  SetTintLabel(int(value));
}

int HvTWBPanel::getTempSliderPos() { return tempSlider->value(); }
int HvTWBPanel::getTintSliderPos() { return tintSlider->value(); }
void HvTWBPanel::setTempLabel(int v) { tempValue->setText(QString::number(v)); }
void HvTWBPanel::SetTintLabel(int v) { tintValue->setText(QString::number(v)); }

// Automatic switch and temperature.

HvAWBPanel::HvAWBPanel(QWidget* parent) : m_pParent(parent) { initPanel(); }

void HvAWBPanel::initGroupBox() {
  autoBox = new QCheckBox(tr_key("ids_auto"));
  // Stays disabled until enableAWB() is called.
  autoBox->setEnabled(false);
  defaultsButton = new QPushButton(tr_key("ids_defaults"), m_pParent);
  tempSlider = makeSlider(2000, 15000, 6503);
  tempValue = new QLabel("6503");
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(autoBox, 0, 0, 1, 8, Qt::AlignLeft);
  addRows(grid, 1, new QLabel(tr_key("IDD_CAMERAWB.tem")), tempSlider, tempValue);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(defaultsButton);
  auto* column = new QVBoxLayout;
  column->addLayout(grid);
  column->addLayout(buttons);
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(column);
  connect(autoBox, &QCheckBox::stateChanged, this, &HvAWBPanel::onStateChangedAWB);
  connect(defaultsButton, &QPushButton::clicked, this, &HvWBPanel::clickedWBDft);
  connect(tempSlider, &QSlider::valueChanged, this, [this](int v) {
    emit valueWBTempChanged(v);
    setTempLabel(v);
  });
}

// A checked box reports state 2, which as a mode would mean the region, so any nonzero state is
// sent as 1.
void HvAWBPanel::onStateChangedAWB(int state) { emit stateAutoWBChanged(state != 0 ? 1 : 0); }
void HvAWBPanel::enableTemp(bool on) { tempSlider->setEnabled(on); }
void HvAWBPanel::enableAWB(bool on) { autoBox->setEnabled(on); }
void HvAWBPanel::enableBtns(bool on) { defaultsButton->setEnabled(on); }

void HvAWBPanel::setAutoWB(int mode) {
  // Modes 1 and 2 both check the box. A real change also emits stateAutoWBChanged through
  // onStateChangedAWB(), before the slider is enabled or disabled.
  autoBox->setChecked(mode != 0);
  enableTemp(mode == 0);
  // This panel has no tint slider, so the call ends in the empty default of HvWBPanel.
  enableTint(mode == 0);
}

void HvAWBPanel::setTempValue(unsigned int value, unsigned int min, unsigned int max) {
  // Signals are not blocked: a changed position emits valueWBTempChanged and updates the label
  // through the lambda. An unchanged one does neither, and the label already fits.
  moveSlider(tempSlider, value, min, max);
}

bool HvAWBPanel::isAutoWB() { return autoBox->isChecked(); }
int HvAWBPanel::getTempSliderPos() { return tempSlider->value(); }
void HvAWBPanel::setTempLabel(int v) { tempValue->setText(QString::number(v)); }

// Gain rows.

void HvGainWBPanel::makeGains(QWidget* parent) {
  using Signal = void (HvWBPanel::*)(int);
  using Label = void (HvGainWBPanel::*)(int);
  // The order of both tables must follow the gain index, since out[i] and show[i] are tied to
  // slider i.
  const Signal out[3] = {&HvWBPanel::valueWBRChanged, &HvWBPanel::valueWBGChanged, &HvWBPanel::valueWBBChanged};
  const Label show[3] = {&HvGainWBPanel::setWBRLabel, &HvGainWBPanel::setWBGLabel, &HvGainWBPanel::setWBBLabel};
  for (int i = 0; i < 3; ++i) {
    gainSlider[i] = makeSlider(-127, 127, kGainStart[i]);
    gainValue[i] = new QLabel(QString::number(kGainStart[i]));
    // A parent is needed for rows that may be left out of the layout, because a layout adopts only
    // the widgets added to it.
    if (parent) {
      gainSlider[i]->setParent(parent);
      gainValue[i]->setParent(parent);
    }
    // The two member pointers are captured by value, as the tables are gone once this method
    // returns while the lambda lives on with the slider.
    connect(gainSlider[i], &QSlider::valueChanged, this, [this, signal = out[i], label = show[i]](int v) {
      emit(this->*signal)(v);
      (this->*label)(v);
    });
  }
}

void HvGainWBPanel::setWBRValue(unsigned int v, unsigned int lo, unsigned int hi) {
  // The slider's lambda updates the label, so there is no label call here; the green and blue
  // setters work the same way.
  moveSlider(gainSlider[0], v, lo, hi);
}
void HvGainWBPanel::setWBGValue(unsigned int v, unsigned int lo, unsigned int hi) {
  moveSlider(gainSlider[1], v, lo, hi);
}
void HvGainWBPanel::setWBBValue(unsigned int v, unsigned int lo, unsigned int hi) {
  moveSlider(gainSlider[2], v, lo, hi);
}
int HvGainWBPanel::getWBRSliderPos() { return gainSlider[0]->value(); }
int HvGainWBPanel::getWBGSliderPos() { return gainSlider[1]->value(); }
int HvGainWBPanel::getWBBSliderPos() { return gainSlider[2]->value(); }
void HvGainWBPanel::setWBRLabel(int v) { gainValue[0]->setText(QString::number(v)); }
void HvGainWBPanel::setWBGLabel(int v) { gainValue[1]->setText(QString::number(v)); }
void HvGainWBPanel::setWBBLabel(int v) { gainValue[2]->setText(QString::number(v)); }

// Three gains.

HvRGBWBPanel::HvRGBWBPanel(QWidget* parent, bool two) : m_pParent(parent), twoMode(two) { initPanel(); }

void HvRGBWBPanel::initGroupBox() {
  // Created before the controls, unlike in the other panels, so that those left out of the layout
  // still have an owner.
  m_pGroupBox = new QGroupBox;
  defaultsButton = new QPushButton(tr_key("ids_defaults"), m_pParent);
  onePushButton = new QPushButton(tr_key("ids_whitebalance"), m_pParent);
  modeGroup = new QButtonGroup(this);
  autoRadio = new QRadioButton(tr_key("IDD_CAMERAWB.gl"), m_pGroupBox);
  manualRadio = new QRadioButton(tr_key("IDD_CAMERAWB.m"), m_pGroupBox);
  regionRadio = new QRadioButton(tr_key("IDD_CAMERAWB.roi"), m_pGroupBox);
  // These ids are not the mode numbers: automatic is 0 here but mode 1, and manual is 1 here but
  // mode 0. onRadioClickedWB() translates them.
  modeGroup->addButton(autoRadio, 0);
  modeGroup->addButton(manualRadio, 1);
  modeGroup->addButton(regionRadio, 2);
  autoRadio->setChecked(true);
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  QLabel* names[3];
  makeGains(m_pGroupBox);
  for (int i = 0; i < 3; ++i) names[i] = new QLabel(tr_key(kGainKeys[i]), m_pGroupBox);
  // Controls that a variant does not lay out are never shown but keep their values and checked state.
  if (twoMode) {
    grid->addWidget(autoRadio, 0, 0, Qt::AlignLeft);
    grid->addWidget(manualRadio, 1, 0, Qt::AlignLeft);
    // The radio buttons take rows 0 and 1, so red fills rows 2 and 3 and blue 4 and 5.
    addRows(grid, 2, names[0], gainSlider[0], gainValue[0]);
    addRows(grid, 4, names[2], gainSlider[2], gainValue[2]);
    // Hidden explicitly, since a child outside the layout would otherwise appear in the corner of
    // the group when it is shown.
    for (QWidget* w : std::initializer_list<QWidget*>{names[1], gainSlider[1], gainValue[1]}) w->hide();
  } else {
    for (int i = 0; i < 3; ++i) addRows(grid, 2 * i, names[i], gainSlider[i], gainValue[i]);
    autoRadio->hide();
    manualRadio->hide();
  }
  // Laid out in neither variant, yet still a member of the group: setWBMode(2) checks it and so
  // unchecks the other two.
  regionRadio->hide();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(onePushButton);
  buttons->addWidget(defaultsButton);
  auto* column = new QVBoxLayout;
  column->addLayout(grid);
  column->addLayout(buttons);
  m_pGroupBox->setLayout(column);
  connect(modeGroup, qOverload<QAbstractButton*>(&QButtonGroup::buttonClicked), this, &HvRGBWBPanel::onRadioClickedWB);
  connect(onePushButton, &QPushButton::clicked, this, &HvWBPanel::clickedWB);
  connect(defaultsButton, &QPushButton::clicked, this, &HvWBPanel::clickedWBDft);
}

void HvRGBWBPanel::onRadioClickedWB() {
  const int id = modeGroup->checkedId();
  // Id 1 is sent as mode 0 and id 2 as mode 2; id 0, or no checked button, is sent as mode 1.
  emit wbMode(id == 1 ? 0 : id == 2 ? 2 : 1);
}

void HvRGBWBPanel::enableGain(int i, bool on) {
  // With the mode choice shown, a gain can be enabled only while manual is checked. The check is
  // made at the time of the call, so setWBMode() has to come first and the enable calls be
  // repeated after a change of mode.
  gainSlider[i]->setEnabled(twoMode ? on && manualRadio->isChecked() : on);
}
void HvRGBWBPanel::enableWBR(bool on) { enableGain(0, on); }
void HvRGBWBPanel::enableWBG(bool on) { enableGain(1, on); }
void HvRGBWBPanel::enableWBB(bool on) { enableGain(2, on); }

void HvRGBWBPanel::enableBtns(bool on) {
  defaultsButton->setEnabled(on);
  // Goes through enableBtnPush() so that its mode condition applies here as well.
  enableBtnPush(on);
}

// In the variant with the mode choice the button needs region mode, which setWBMode(2) selects
// because that radio button is hidden.
void HvRGBWBPanel::enableBtnPush(bool on) { onePushButton->setEnabled(twoMode ? on && regionRadio->isChecked() : on); }

void HvRGBWBPanel::enableBtnDft(bool on) { defaultsButton->setEnabled(on); }

void HvRGBWBPanel::enableWBMode(bool on) {
  for (QRadioButton* r : {autoRadio, manualRadio, regionRadio}) r->setEnabled(on);
}

bool HvRGBWBPanel::isManual() { return manualRadio->isChecked(); }

void HvRGBWBPanel::setWBMode(int mode) {
  // setChecked() does not emit buttonClicked, so a mode set from outside is not sent back as
  // wbMode. A number other than 0, 1 or 2 changes nothing.
  if (mode == 0) manualRadio->setChecked(true);
  if (mode == 1) autoRadio->setChecked(true);
  if (mode == 2) regionRadio->setChecked(true);
}

// Gains under three modes.

HvROIWBPanel::HvROIWBPanel(QWidget* parent) : m_pParent(parent) { initPanel(); }

void HvROIWBPanel::initGroupBox() {
  autoRadio = new QRadioButton(tr_key("ids_glauto"));
  manualRadio = new QRadioButton(tr_key("ids_mau"));
  regionRadio = new QRadioButton(tr_key("ids_roi"));
  auto* column = new QVBoxLayout;
  // The buttons become exclusive through their common parent once the layout is installed; there
  // is no button group. None is checked until setAutoWB() or a click.
  for (QRadioButton* r : {autoRadio, manualRadio, regionRadio}) {
    column->addWidget(r, 1, Qt::AlignLeft);
    connect(r, &QRadioButton::clicked, this, &HvROIWBPanel::onWBRadioClicked);
  }
  auto* grid = new QGridLayout;
  // No parent is needed, since all three rows are laid out and the layout hands them to the group
  // box.
  makeGains(nullptr);
  for (int i = 0; i < 3; ++i) addRows(grid, 2 * i, new QLabel(tr_key(kGainKeys[i])), gainSlider[i], gainValue[i]);
  defaultsButton = new QPushButton(tr_key("ids_defaults"), m_pParent);
  column->addLayout(grid);
  column->addWidget(defaultsButton);
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(column);
  connect(defaultsButton, &QPushButton::clicked, this, &HvWBPanel::clickedWBDft);
}

void HvROIWBPanel::onWBRadioClicked() {
  // sender() is valid only while a signal is being handled; called directly, this slot would see
  // null and choose mode 0.
  const QObject* from = sender();
  const int mode = from == autoRadio ? 1 : from == regionRadio ? 2 : 0;
  // Comes before the signal, so receivers find the gain sliders already matching the new mode.
  // setChecked() emits no clicked, so the slot is not entered again.
  setAutoWB(mode);
  emit stateAutoWBChanged(mode);
}

void HvROIWBPanel::setAutoWB(int mode) {
  (mode == 0 ? manualRadio : mode == 2 ? regionRadio : autoRadio)->setChecked(true);
  // The gains can be moved only in manual mode. Unlike in HvRGBWBPanel, the enable methods here do
  // not check the mode, so a later enableWBR(true) would enable red under automatic too.
  enableWBR(mode == 0);
  enableWBG(mode == 0);
  enableWBB(mode == 0);
}

void HvROIWBPanel::enableBtnDft(bool on) { defaultsButton->setEnabled(on); }
void HvROIWBPanel::enableWBR(bool on) { gainSlider[0]->setEnabled(on); }
void HvROIWBPanel::enableWBG(bool on) { gainSlider[1]->setEnabled(on); }
void HvROIWBPanel::enableWBB(bool on) { gainSlider[2]->setEnabled(on); }

void HvROIWBPanel::enableWBMode(bool on) {
  for (QRadioButton* r : {autoRadio, manualRadio, regionRadio}) r->setEnabled(on);
}

// Automatic mode is the case where this and isROi() are both false; isAutoWB() is not overridden
// here and returns false in every mode.
bool HvROIWBPanel::isManual() { return manualRadio->isChecked(); }
bool HvROIWBPanel::isROi() { return regionRadio->isChecked(); }
