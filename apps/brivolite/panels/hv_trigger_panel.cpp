/*
 * Builds the trigger panel's controls and links them to the signals the panel emits. User input
 * arrives through Qt signals, is partly filtered by capture mode, auto exposure and trigger
 * source, and leaves as the panel's own signals; values from outside arrive through the setters,
 * which move the same widgets. Two fields tie the methods together: m_bExtended decides which
 * source index means software, and m_maxTime decides which trigger time fields can be edited.
 * initTriggerSource() has to run before a source selection is reported, because it makes that
 * connection.
 */
#include "hv_trigger_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "map_loader.h"
#include "utilities.h"

namespace {
QSlider* flatSlider(int min, int max, int value) {
  auto* s = new QSlider(Qt::Horizontal);
  s->setMaximumHeight(16);
  // The range goes in before the value: a new QSlider spans 0 to 99, so a start value of 120 set
  // first would be cut to 99.
  s->setRange(min, max);
  s->setValue(value);
  return s;
}

void moveSlider(QSlider* s, int value, int min, int max) {
  // Limits of 0 and 0 mean that the current range stays. A new range is set first, otherwise the
  // value would be clamped to the old one.
  if (min != 0 || max != 0) s->setRange(min, max);
  s->setValue(value);
}

// Hours, minutes, seconds, milliseconds and microseconds of a time in microseconds.
std::array<unsigned int, 5> splitTime(unsigned long long t) {
  std::array<unsigned int, 5> parts{};
  // formatTime() fills the five parts in place: 3,723,004,005 becomes 1, 2, 3, 4 and 5.
  formatTime(t, parts[0], parts[1], parts[2], parts[3], parts[4]);
  return parts;
}

// The order is the combo box index: onTriggerSourceChanged() tests for 3 and 4, and the software
// entry added after these five gets index 5, as isSoftware() expects.
constexpr const char* kExtendedSources[5] = {"ids_ioctrlii", "ids_ioctrlg0", "ids_ioctrlg1", "ids_ioctrlco",
                                             "ids_ioctrlpw"};
}  // namespace

// initPanel() is called from this constructor's body, where virtual calls already reach the
// overrides of this class.
HvTriggerPanel::HvTriggerPanel(QWidget* parent) : HvNCapturePanel(parent, true) { initPanel(); }

void HvTriggerPanel::initGroupBox() {
  auto* grid = new QGridLayout;
  QHBoxLayout* buttons = makeCaptureControls(grid, 0, 7);
  gainLabel = new QLabel(tr_key("ids_gain"));
  gainValue = new QLabel("1.00");
  gainSlider = flatSlider(0, 99, 0);
  grid->addWidget(gainLabel, 2, 0, Qt::AlignLeft);
  grid->addWidget(gainValue, 2, 7, Qt::AlignRight);
  grid->addWidget(gainSlider, 3, 0, 1, 8);

  videoRadio = new QRadioButton(tr_key("IDD_CAMERATRIGGER.vm"));
  videoRadio->setChecked(true);
  autoBox = new QCheckBox(tr_key("ids_autoe"));
  targetLabel = new QLabel(tr_key("ids_expta"));
  targetValue = new QLabel("120");
  targetSlider = flatSlider(16, 220, 120);
  expTimeLabel = new QLabel(tr_key("ids_expti"));
  timeButton = new QPushButton("10ms");
  // Flat, as in the exposure panel: a style sheet's transparent background is drawn black by some styles,
  // and its frame then clips the text.
  timeButton->setFlat(true);
  timeSlider = flatSlider(0, 99, 0);
  auto* videoGrid = new QGridLayout;
  videoGrid->addWidget(autoBox, 0, 0, 1, 8);
  videoGrid->addWidget(targetLabel, 2, 0, Qt::AlignLeft);
  videoGrid->addWidget(targetValue, 2, 7, Qt::AlignRight);
  videoGrid->addWidget(targetSlider, 3, 0, 1, 8);
  videoGrid->addWidget(expTimeLabel, 4, 0, Qt::AlignLeft);
  videoGrid->addWidget(timeButton, 4, 7, Qt::AlignRight);
  videoGrid->addWidget(timeSlider, 5, 0, 1, 8);
  videoGroup = new QGroupBox;
  videoGroup->setLayout(videoGrid);

  triggerRadio = new QRadioButton(tr_key("IDD_CAMERATRIGGER.tr"));
  // A first filling that initTriggerSource() replaces. The box is not connected here, so until
  // that call a new selection is not reported.
  sourceBox = new QComboBox;
  for (const char* key : kExtendedSources) sourceBox->addItem(tr_key(key));
  sourceBox->addItem(tr_key("ids_sw"));
  trigTimeLabel = new QLabel(tr_key("ids_expti"));
  auto* timeGrid = new QGridLayout;
  const QString units[5] = {"h", "m", "s", "ms", tr_key("ids_us")};
  const int maxima[5] = {99, 99, 99, 999, 999};
  for (int i = 0; i < 5; ++i) {
    timeGrid->addWidget(new QLabel(units[i]), 0, 1 + 3 * i);
    timeField[i] = new QSpinBox;
    timeField[i]->setRange(0, maxima[i]);
    timeGrid->addWidget(timeField[i], 1, 3 * i, 1, 3);
    // Connected after the range is set, because the slot reads all five fields and the later ones
    // do not exist before the loop ends.
    connect(timeField[i], qOverload<int>(&QSpinBox::valueChanged), this, &HvTriggerPanel::onTriggerTimeChanged);
  }
  singleButton = new QPushButton(tr_key("IDD_CAMERATRIGGER.si"));
  loopButton = new QPushButton(tr_key("IDD_CAMERATRIGGER.lp"));
  seqButton = new QPushButton(tr_key("IDD_CAMERATRIGGER.sq"));
  optionButton = new QPushButton(tr_key("ids_option"));
  seqCount = new QSpinBox;
  // The new minimum lifts the value from 0 to 1; the count is connected further down, so this is
  // not sent out.
  seqCount->setRange(1, 0xfffe);
  auto* trigGrid = new QGridLayout;
  trigGrid->addWidget(new QLabel(tr_key("IDD_CAMERATRIGGER.ts")), 0, 0);
  trigGrid->addWidget(sourceBox, 0, 2, Qt::AlignRight);
  trigGrid->addWidget(trigTimeLabel, 1, 0);
  trigGrid->addLayout(timeGrid, 2, 0, 1, 3, Qt::AlignCenter);
  trigGrid->addWidget(singleButton, 3, 0, Qt::AlignLeft);
  trigGrid->addWidget(loopButton, 3, 2, Qt::AlignRight);
  trigGrid->addWidget(seqButton, 4, 0, Qt::AlignLeft);
  trigGrid->addWidget(seqCount, 4, 1);
  trigGrid->addWidget(optionButton, 4, 2, Qt::AlignRight);
  triggerGroup = new QGroupBox;
  triggerGroup->setLayout(trigGrid);
  // Agrees with the video button checked above; setVideoModeOn() swaps the two groups later.
  triggerGroup->setEnabled(false);

  auto* column = new QVBoxLayout;
  column->setContentsMargins(5, 5, 5, 5);
  column->setSpacing(5);
  column->addLayout(buttons);
  column->addLayout(grid);
  // The radio buttons stand beside the groups they control, not inside them. Sharing one parent
  // makes them exclusive, and each stays clickable while its own group is disabled.
  column->addWidget(videoRadio);
  column->addWidget(videoGroup);
  column->addWidget(triggerRadio);
  column->addWidget(triggerGroup);
  m_pGroupBox = new QGroupBox;
  m_pGroupBox->setLayout(column);

  connect(autoBox, &QCheckBox::stateChanged, this, &HvTriggerPanel::aexpStateChanged);
  connect(targetSlider, &QSlider::valueChanged, this, &HvTriggerPanel::onExpTgtValueChanged);
  connect(timeSlider, &QSlider::valueChanged, this, &HvTriggerPanel::onExpTimeValueChanged);
  connect(timeSlider, &QSlider::sliderReleased, this, &HvTriggerPanel::expTimeSliderReleased);
  connect(gainSlider, &QSlider::valueChanged, this, &HvTriggerPanel::onExpGainValueChanged);
  connect(timeButton, &QPushButton::clicked, this, &HvTriggerPanel::valueExpTimeEdit);
  connect(optionButton, &QPushButton::clicked, this, &HvTriggerPanel::btnOptionClicked);
  connect(seqCount, qOverload<int>(&QSpinBox::valueChanged), this, &HvTriggerPanel::triggerNumberChange);
  // setChecked() does not emit clicked, so setVideoModeOn() can check either button without being
  // called again.
  connect(videoRadio, &QRadioButton::clicked, this, &HvTriggerPanel::onVideoModeClicked);
  connect(triggerRadio, &QRadioButton::clicked, this, &HvTriggerPanel::onTriggerModeClicked);
  // Presses, not clicks: an action starts as the button goes down.
  connect(singleButton, &QPushButton::pressed, this, &HvTriggerPanel::onBtnSingleClicked);
  connect(loopButton, &QPushButton::pressed, this, &HvTriggerPanel::onBtnLoopClicked);
  connect(seqButton, &QPushButton::pressed, this, &HvTriggerPanel::onBtnSeqClicked);
}

void HvTriggerPanel::enableUI(int item, bool enable) {
  if (item == 4) {
    videoRadio->setEnabled(enable);
    triggerRadio->setEnabled(enable);
    // Only the group of the checked mode comes on: enabling item 4 in video mode leaves the
    // trigger group disabled.
    videoGroup->setEnabled(enable && !isTriggerMode());
    triggerGroup->setEnabled(enable && isTriggerMode());
  } else if (item == 7) {
    timeSlider->setEnabled(enable);
    // The time can be typed only where m_bExpTimeEdit allows it, even when the slider is enabled.
    timeButton->setEnabled(enable && m_bExpTimeEdit);
  } else {
    const std::pair<int, QWidget*> items[] = {
        {6, targetSlider}, {8, gainSlider}, {11, singleButton}, {12, loopButton}, {13, seqButton}};
    for (const auto& [i, w] : items)
      if (i == item) w->setEnabled(enable);
    // Runs for items found in the table as well, so the base class sees every item except 4 and 7.
    HvNCapturePanel::enableUI(item, enable);
  }
}

void HvTriggerPanel::setAutoExp(bool on) {
  // A real change of state emits aexpStateChanged at this point, before the three items below are
  // updated. With auto exposure on, the target is adjustable and time and gain are not; off
  // reverses this.
  autoBox->setChecked(on);
  enableUI(7, !on);
  enableUI(8, !on);
  enableUI(6, on);
}

bool HvTriggerPanel::isAutoExp() const { return autoBox->isChecked(); }
bool HvTriggerPanel::isTriggerMode() const { return triggerRadio->isChecked(); }
void HvTriggerPanel::setExpTgtValue(int value, int min, int max) { moveSlider(targetSlider, value, min, max); }
void HvTriggerPanel::setExpGainValue(int value, int min, int max) { moveSlider(gainSlider, value, min, max); }

// A new range may already clamp the slider, and the distance is then measured from the clamped
// position. With the slider at 40, a position of 41 is ignored and 42 moves it.
void HvTriggerPanel::setExpTimeValue(int pos, int min, int max) {
  if (min != 0 || max != 0) timeSlider->setRange(min, max);
  // A step of one is the slider's own rounding of the time it shows.
  if (qAbs(timeSlider->value() - pos) >= 2) timeSlider->setValue(pos);
}

void HvTriggerPanel::setExpTgtLabel(int value) { targetValue->setText(QString::number(value)); }
void HvTriggerPanel::setExpTimeLabel(unsigned int microseconds) {
  timeButton->setText(HvNExpPanel::expTimeText(microseconds));
}
void HvTriggerPanel::setExpGainLabel(int value) { gainValue->setText(QString::asprintf("%2.1f", value / 100.0)); }

void HvTriggerPanel::enableTriggerPanel(bool enable, const CameraParam& param) {
  // The source comes from the camera parameters, not from the combo box, so the box need not be up
  // to date when this is called.
  const bool sw = isSoftware(int(param[kTriggerSource].value));
  videoRadio->setEnabled(enable);
  triggerRadio->setEnabled(enable);
  singleButton->setEnabled(enable && sw);
  loopButton->setEnabled(enable && sw);
  // Enabled for other sources too; onBtnSeqClicked() ignores the press unless the source is
  // software.
  seqButton->setEnabled(enable);
  optionButton->setEnabled(enable);
  sourceBox->setEnabled(enable && param[kTriggerSource].supported);
  seqCount->setEnabled(enable);
  // Kept for onTriggerSourceChanged(), which restores the fields from it when a source that uses
  // them is chosen.
  m_maxTime = param[kTriggerSwitch].max;
  enableTriggerTimeSpinbox(m_maxTime);
  // Has to follow enableTriggerTimeSpinbox(), which enables fields whatever the state of the
  // panel.
  if (!enable)
    for (QSpinBox* f : timeField) f->setEnabled(false);
  update();
}

void HvTriggerPanel::setVideoModeOn(bool video) {
  (video ? videoRadio : triggerRadio)->setChecked(true);
  // An empty source box reports index -1, which does not count as software.
  const bool sw = isSoftware(sourceBox->currentIndex());
  singleButton->setEnabled(sw);
  loopButton->setEnabled(sw);
  videoGroup->setEnabled(video);
  triggerGroup->setEnabled(!video);
  // In trigger mode the gain is set by hand whatever the auto box says; in video mode only while
  // auto exposure is off.
  gainSlider->setEnabled(!video || !isAutoExp());
  // Sent last, so a receiver that asks isTriggerMode() gets the new mode.
  emit captureModeChanged(video);
}

void HvTriggerPanel::triggerDone() {
  m_bRunning = false;
  // All three captions are reset because m_bRunning does not tell which button started the action.
  singleButton->setText(tr_key("IDD_CAMERATRIGGER.si"));
  loopButton->setText(tr_key("IDD_CAMERATRIGGER.lp"));
  seqButton->setText(tr_key("IDD_CAMERATRIGGER.sq"));
  // Goes out even when nothing was running. A directly connected receiver must not answer
  // eTriggerStop with triggerDone(), or the two would call each other without end.
  emit trigger(eTriggerStop);
}

void HvTriggerPanel::setTriggerTimeValue(long long microseconds, long maxMicroseconds) {
  m_maxTime = maxMicroseconds;
  enableTriggerTimeSpinbox(maxMicroseconds);
  const auto parts = splitTime(static_cast<unsigned long long>(microseconds));
  // Disabled fields are written as well, since getTriggerTimeValue() adds up all five. 1,500,000
  // microseconds gives 0, 0, 1, 500 and 0.
  for (int i = 0; i < 5; ++i) timeField[i]->setValue(int(parts[i]));
}

void HvTriggerPanel::initTriggerSource(unsigned int flags, unsigned int extended) {
  m_bExtended = extended != 0;
  // Without this, clear() and the first addItem() would change the index and emit
  // triggerSourceChange. It also keeps repeated calls from stacking connections, and does nothing
  // on the first call.
  disconnect(sourceBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &HvTriggerPanel::onTriggerSourceChanged);
  sourceBox->clear();
  if (m_bExtended) {
    // The order has to match isSoftware(): with both flag bits set, software lands at index 5 in
    // the extended list and at 0 in the plain one.
    if (flags & 0x100000)
      for (const char* key : kExtendedSources) sourceBox->addItem(tr_key(key));
    if (flags & 0x80000) sourceBox->addItem(tr_key("ids_sw"));
  } else {
    if (flags & 0x80000) sourceBox->addItem(tr_key("ids_sw"));
    if (flags & 0x100000) sourceBox->addItem(tr_key("ids_extrigger"));
  }
  sourceBox->setEnabled(sourceBox->count() > 1);
  connect(sourceBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &HvTriggerPanel::onTriggerSourceChanged);
}

void HvTriggerPanel::setTriggerSourceValue(int index, bool enable) {
  // A different index runs onTriggerSourceChanged() and so emits triggerSourceChange; the same
  // index emits nothing.
  sourceBox->setCurrentIndex(index);
  sourceBox->setEnabled(enable);
}

void HvTriggerPanel::setTriggerNumberValue(int number, bool enable) {
  seqCount->setValue(number);
  // Overrides what onTriggerSourceChanged() chose for the count, so the later of the two calls
  // wins.
  seqCount->setEnabled(enable);
}

int HvTriggerPanel::getExpTimeSliderPos() const { return timeSlider->value(); }
int HvTriggerPanel::getExpGainSliderPos() const { return gainSlider->value(); }

unsigned long long HvTriggerPanel::getTriggerTimeValue() const {
  // Reverses splitTime(), summing in 64 bits since 99 hours alone is 356,400,000,000. Minutes and
  // seconds may go up to 99: 90 minutes counts as 5,400,000,000 and is split again as 1 hour 30
  // minutes.
  return static_cast<unsigned long long>(timeField[0]->value()) * 3600000000ULL +
         static_cast<unsigned long long>(timeField[1]->value()) * 60000000ULL +
         static_cast<unsigned long long>(timeField[2]->value()) * 1000000ULL +
         static_cast<unsigned long long>(timeField[3]->value()) * 1000ULL +
         static_cast<unsigned long long>(timeField[4]->value());
}

bool HvTriggerPanel::isSoftware(int index) const { return index == (m_bExtended ? 5 : 0); }

void HvTriggerPanel::enableTriggerTimeSpinbox(long long maxMicroseconds) {
  // All fields are enabled first, because an earlier, shorter limit may have disabled some of
  // them.
  for (QSpinBox* f : timeField) f->setEnabled(true);
  // A negative limit is raised to 0, as it would turn into a huge unsigned time. 5,000,000 splits
  // into 0, 0, 5, 0, 0, so hours and minutes are disabled; a limit of 0 disables all five.
  const auto parts = splitTime(static_cast<unsigned long long>(std::max(0LL, maxMicroseconds)));
  // The leading fields the longest time does not reach are of no use.
  for (int i = 0; i < 5 && parts[i] == 0; ++i) timeField[i]->setEnabled(false);
}

void HvTriggerPanel::onExpTgtValueChanged(int value) {
  // The target is sent only while auto exposure is on, but the label follows the slider in either
  // case.
  if (isAutoExp()) emit expTgtValueChanged(value);
  setExpTgtLabel(value);
}

void HvTriggerPanel::onExpTimeValueChanged(int value) {
  // Only a drag is sent. Positions set by setExpTimeValue() while the slider is up are not echoed.
  if (timeSlider->isSliderDown() && !isAutoExp()) emit expTimeValueChanged(value);
}

void HvTriggerPanel::onExpGainValueChanged(int value) {
  // In video mode with auto exposure the slider merely displays the gain, so its moves stay here.
  // The label is not touched; setExpGainLabel() is a separate call.
  if (!(isAutoExp() && !isTriggerMode())) emit expGainValueChanged(value);
}

void HvTriggerPanel::onVideoModeClicked(bool) { setVideoModeOn(true); }
void HvTriggerPanel::onTriggerModeClicked(bool) { setVideoModeOn(false); }

void HvTriggerPanel::onTriggerSourceChanged(int index) {
  const bool sw = isSoftware(index);
  for (QPushButton* b : {singleButton, loopButton, seqButton}) b->setEnabled(sw);
  // Extended source 4 takes no trigger time, and sources 3 and 4 take no sequence count. Other
  // sources get back the fields that m_maxTime allows.
  if (m_bExtended && index == 4) {
    for (QSpinBox* f : timeField) f->setEnabled(false);
  } else {
    enableTriggerTimeSpinbox(m_maxTime);
  }
  seqCount->setEnabled(!(m_bExtended && (index == 3 || index == 4)));
  emit triggerSourceChange(index);
}

void HvTriggerPanel::onTriggerTimeChanged(int) { emit triggerTimeChange(getTriggerTimeValue()); }

void HvTriggerPanel::toggleAction(QPushButton* button, const char* idleKey, eTriggerType start) {
  const bool wasRunning = m_bRunning;
  // The running flag decides the direction: the first press shows the stop caption and emits
  // start, the next one restores idleKey and emits eTriggerStop. The caption is set before the
  // signal too, so a triggerDone() called from the receiver is not overwritten.
  button->setText(tr_key(wasRunning ? idleKey : "ids_stop"));
  // Flipped before the signal: a receiver that refuses the start ends it with triggerDone() at once.
  m_bRunning = !wasRunning;
  emit trigger(wasRunning ? eTriggerStop : start);
}

void HvTriggerPanel::onBtnSingleClicked() { toggleAction(singleButton, "IDD_CAMERATRIGGER.si", eTriggerOne); }
void HvTriggerPanel::onBtnLoopClicked() { toggleAction(loopButton, "IDD_CAMERATRIGGER.lp", eTriggerContinuous); }

void HvTriggerPanel::onBtnSeqClicked() {
  // Needed because enableTriggerPanel() leaves this button enabled for other sources.
  if (!isSoftware(sourceBox->currentIndex())) return;
  toggleAction(seqButton, "IDD_CAMERATRIGGER.sq", eTriggerBurst);
}
