/*
 * Fills three panels with picture controls: five colour sliders, a choice of colour mode, and
 * sharpness with noise reduction. Each slider reports to a slot of its panel, which emits the
 * panel's own signal and then rewrites the number beside the slider. Setting a slider from code
 * takes the same path, so it is announced like a drag. The radio buttons differ: they answer
 * clicks only, so selecting a mode from code stays silent.
 */
#include "hv_picture_panels.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "map_loader.h"

namespace {
// The range is set before the value, which would otherwise be clamped to the default range. A
// maxHeight of 0 means no limit. With tracking on, valueChanged fires throughout a drag, not just
// at its end.
QSlider* hslider(int min, int max, int value, int maxHeight) {
  auto* s = new QSlider(Qt::Horizontal);
  s->setRange(min, max);
  s->setValue(value);
  s->setTracking(true);
  if (maxHeight > 0) s->setMaximumHeight(maxHeight);
  return s;
}

// The name over the slider's left end, the value over its right end.
void addSliderRows(QGridLayout* grid, int row, QLabel* name, QSlider* slider, QLabel* value) {
  // Each slider takes two grid rows, name and value above and the slider across all eight columns
  // below, so callers advance row by 2.
  grid->addWidget(name, row, 0, Qt::AlignLeft);
  grid->addWidget(value, row, 7, Qt::AlignRight);
  grid->addWidget(slider, row + 1, 0, 1, 8);
}

// A range of 0 to 0 means "keep the present one". Otherwise the range goes first: moving from
// 0..99 to 0..200 with value 150 would stop at 99 the other way round. A narrower range can itself
// move the slider, so going from 80 to value 20 in 0..50 reports 50 and then 20. An unchanged
// value reports nothing.
void moveSlider(QSlider* s, int value, int min, int max) {
  if (min != 0 || max != 0) s->setRange(min, max);
  s->setValue(value);
}
}  // namespace

// m_pParent is set before initPanel(), whose call to initGroupBox() hands it to the button.
HvColorPanel::HvColorPanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

void HvColorPanel::initGroupBox() {
  defaultsButton = new QPushButton(tr_key("ids_defaults"), m_pParent);
  // The sliders get their start values before anything is connected, so no signal fills the
  // labels. Each label text has to repeat the start value of its slider.
  hueSlider = hslider(-180, 180, 0, 16);
  hueValue = new QLabel("0");
  satSlider = hslider(0, 255, 128, 16);
  satValue = new QLabel("128");
  briSlider = hslider(-64, 64, 0, 16);
  briValue = new QLabel("0");
  conSlider = hslider(-100, 100, 0, 16);
  conValue = new QLabel("0");
  gamSlider = hslider(20, 180, 100, 16);
  gamValue = new QLabel("100");
  auto* grid = new QGridLayout;
  addSliderRows(grid, 0, new QLabel(tr_key("ids_hue")), hueSlider, hueValue);
  addSliderRows(grid, 2, new QLabel(tr_key("ids_sat")), satSlider, satValue);
  addSliderRows(grid, 4, new QLabel(tr_key("ids_bri")), briSlider, briValue);
  addSliderRows(grid, 6, new QLabel(tr_key("ids_con")), conSlider, conValue);
  addSliderRows(grid, 8, new QLabel(tr_key("ids_gamma")), gamSlider, gamValue);
  auto* column = new QVBoxLayout;
  column->addLayout(grid);
  column->addWidget(defaultsButton);
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(column);
  // Pressed and released carry no argument, so the receiver is not told which of the five sliders
  // was touched.
  for (QSlider* s : {hueSlider, satSlider, briSlider, conSlider, gamSlider}) {
    connect(s, &QSlider::sliderPressed, this, &HvColorPanel::sliderPressed);
    connect(s, &QSlider::sliderReleased, this, &HvColorPanel::sliderReleased);
  }
  connect(defaultsButton, &QPushButton::clicked, this, &HvColorPanel::clickedColorDft);
  connect(hueSlider, &QSlider::valueChanged, this, &HvColorPanel::onValueChangedHue);
  connect(satSlider, &QSlider::valueChanged, this, &HvColorPanel::onValueChangedSat);
  connect(briSlider, &QSlider::valueChanged, this, &HvColorPanel::onValueChangedBri);
  connect(conSlider, &QSlider::valueChanged, this, &HvColorPanel::onValueChangedContrast);
  connect(gamSlider, &QSlider::valueChanged, this, &HvColorPanel::onValueChangedGamma);
}

// Runs for drags and for setHueValue() alike, because both end in the slider's valueChanged.
// Directly connected receivers finish before the label changes. The four slots below work the same
// way.
void HvColorPanel::onValueChangedHue(int v) {
  emit valueHueChanged(v);
  SetHueLabel(v);
}
void HvColorPanel::onValueChangedSat(int v) {
  emit valueSatChanged(v);
  SetSatLabel(v);
}
void HvColorPanel::onValueChangedBri(int v) {
  emit valueBriChanged(v);
  SetBriLabel(v);
}
void HvColorPanel::onValueChangedContrast(int v) {
  emit valueConChanged(v);
  SetContLabel(v);
}
void HvColorPanel::onValueChangedGamma(int v) {
  emit valueGamChanged(v);
  SetGammaLabel(v);
}

// Negative numbers come in wrapped to unsigned and the cast to int restores them: -30 arrives as
// 4294967266 and becomes -30 again. This matters for hue, brightness and contrast, whose ranges
// reach below zero. If both limits are 0 the slider keeps its range.
void HvColorPanel::setHueValue(unsigned int v, unsigned int mn, unsigned int mx) {
  moveSlider(hueSlider, int(v), int(mn), int(mx));
}
void HvColorPanel::setSatValue(unsigned int v, unsigned int mn, unsigned int mx) {
  moveSlider(satSlider, int(v), int(mn), int(mx));
}
void HvColorPanel::setBriValue(unsigned int v, unsigned int mn, unsigned int mx) {
  moveSlider(briSlider, int(v), int(mn), int(mx));
}
void HvColorPanel::setContValue(unsigned int v, unsigned int mn, unsigned int mx) {
  moveSlider(conSlider, int(v), int(mn), int(mx));
}
void HvColorPanel::setGammaValue(unsigned int v, unsigned int mn, unsigned int mx) {
  moveSlider(gamSlider, int(v), int(mn), int(mx));
}

int HvColorPanel::getHueSliderPos() const { return hueSlider->value(); }
int HvColorPanel::getSatSliderPos() const { return satSlider->value(); }
int HvColorPanel::getBriSliderPos() const { return briSlider->value(); }
int HvColorPanel::getContSliderPos() const { return conSlider->value(); }
int HvColorPanel::getGammaSliderPos() const { return gamSlider->value(); }
// The label setters change the text only; the slider stays where it is and nothing is emitted.
void HvColorPanel::SetHueLabel(int v) { hueValue->setText(QString::number(v)); }
void HvColorPanel::SetSatLabel(int v) { satValue->setText(QString::number(v)); }
void HvColorPanel::SetBriLabel(int v) { briValue->setText(QString::number(v)); }
void HvColorPanel::SetContLabel(int v) { conValue->setText(QString::number(v)); }
void HvColorPanel::SetGammaLabel(int v) { gamValue->setText(QString::number(v)); }
// Only the slider is switched; its name and value labels keep their look.
void HvColorPanel::enableHue(bool on) { hueSlider->setEnabled(on); }
void HvColorPanel::enableSat(bool on) { satSlider->setEnabled(on); }
void HvColorPanel::enableBri(bool on) { briSlider->setEnabled(on); }
void HvColorPanel::enableCont(bool on) { conSlider->setEnabled(on); }
void HvColorPanel::enableGamma(bool on) { gamSlider->setEnabled(on); }
void HvColorPanel::enableDefBtn(bool on) { defaultsButton->setEnabled(on); }

// The flag has to be stored before initPanel(), because initGroupBox() reads it to show or hide
// the third radio button.
HvChromaPanel::HvChromaPanel(QWidget* parent, bool withNegative)
    : HvPanel(nullptr), m_pParent(parent), negative(withNegative) {
  initPanel();
}

void HvChromaPanel::initGroupBox() {
  colorRadio = new QRadioButton(tr_key("IDD_CAMERAMODE.color"));
  grayRadio = new QRadioButton(tr_key("IDD_CAMERAMODE.gray"));
  negRadio = new QRadioButton(tr_key("IDD_CAMERAMODE.neg"));
  group = new QButtonGroup(this);
  // These ids are what clickedColorMode reports and what setColorMode() accepts, so the numbers
  // must stay in step.
  group->addButton(colorRadio, 0);
  group->addButton(grayRadio, 1);
  group->addButton(negRadio, 2);
  colorRadio->setChecked(true);
  auto* column = new QVBoxLayout;
  column->addWidget(colorRadio);
  column->addWidget(grayRadio);
  column->addWidget(negRadio);
  // The button exists and belongs to the group even when hidden, so setColorMode(2) still selects
  // it.
  negRadio->setVisible(negative);
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(column);
  // clicked comes once per click, also on the button already chosen, and not from setChecked().
  // With toggled, one change would report twice, for the old button and the new.
  for (QRadioButton* r : {colorRadio, grayRadio, negRadio})
    connect(r, &QRadioButton::clicked, this, &HvChromaPanel::onClickedColorMode);
}

// Sends the id and whether it is the colour mode: grey gives 1 and false, the negative mode 2 and
// false.
void HvChromaPanel::onClickedColorMode() { emit clickedColorMode(group->checkedId(), colorRadio->isChecked()); }

bool HvChromaPanel::IsPolyMode() const { return colorRadio->isChecked(); }

// Knows two modes only; false selects grey and never the negative mode.
void HvChromaPanel::setColorModeChecked(bool colour) { (colour ? colorRadio : grayRadio)->setChecked(true); }

// Modes other than 1 and 2 fall back to colour.
void HvChromaPanel::setColorMode(int mode) {
  (mode == 2 ? negRadio : mode == 1 ? grayRadio : colorRadio)->setChecked(true);
}

HvMiscPanel::HvMiscPanel(QWidget* parent) : HvPanel(nullptr), m_pParent(parent) { initPanel(); }

void HvMiscPanel::initGroupBox() {
  srpName = new QLabel(tr_key("ids_srp"));
  // The last argument of 0 leaves the height free, unlike the sliders of the colour panel.
  srpSlider = hslider(0, 99, 0, 0);
  srpValue = new QLabel("0");
  denName = new QLabel(tr_key("ids_den"));
  denSlider = hslider(0, 99, 0, 0);
  denValue = new QLabel("0");
  defaultsButton = new QPushButton(tr_key("ids_defaults"), m_pParent);
  auto* grid = new QGridLayout;
  addSliderRows(grid, 0, srpName, srpSlider, srpValue);
  addSliderRows(grid, 2, denName, denSlider, denValue);
  auto* column = new QVBoxLayout;
  column->addLayout(grid);
  column->addWidget(defaultsButton);
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(column);
  connect(srpSlider, &QSlider::valueChanged, this, &HvMiscPanel::onValueSharpnessChanged);
  connect(denSlider, &QSlider::valueChanged, this, &HvMiscPanel::onValueDenoiseChanged);
  // The lambda drops the checked flag that clicked carries, as clickedMiscDefault is emitted
  // without arguments.
  connect(defaultsButton, &QPushButton::clicked, this, [this] { emit clickedMiscDefault(); });
}

// Reached by drags and by setSharpnessValue() alike; the signal goes out before the label is
// rewritten.
void HvMiscPanel::onValueSharpnessChanged(int v) {
  emit valueSharpnessChanged(v);
  setSharpnessLabel(v);
}
void HvMiscPanel::onValueDenoiseChanged(int v) {
  emit valueDenoiseChanged(v);
  setDenoiseLabel(v);
}
// Signed values need no cast here. Limits of 0 and 0 keep the current range, which starts as
// 0..99, and a value outside the range is clamped to its nearer end.
void HvMiscPanel::setSharpnessValue(int v, int mn, int mx) { moveSlider(srpSlider, v, mn, mx); }
void HvMiscPanel::setDenoiseValue(int v, int mn, int mx) { moveSlider(denSlider, v, mn, mx); }
int HvMiscPanel::getSharpnessSliderPos() const { return srpSlider->value(); }
int HvMiscPanel::getDenoiseSliderPos() const { return denSlider->value(); }
void HvMiscPanel::setSharpnessLabel(int v) { srpValue->setText(QString::number(v)); }
void HvMiscPanel::setDenoiseLabel(int v) { denValue->setText(QString::number(v)); }
void HvMiscPanel::enableSharpness(bool on) { srpSlider->setEnabled(on); }
void HvMiscPanel::enableDenoise(bool on) { denSlider->setEnabled(on); }
