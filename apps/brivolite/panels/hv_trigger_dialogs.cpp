/*
 * Builds two modal dialogs, each with an HvSavePanel inside: one for trigger options, one for
 * time-lapse capture. In the first, setIOParam() loads numbers into the boxes, and the line,
 * direction and output-mode boxes enable the fields that fit, each choice passing down to the
 * next. Its OK button gathers the boxes into io before the dialog closes. The second keeps no
 * copy: interval() and count() read the boxes directly and use their enabled state as the on/off
 * switch.
 */
#include "hv_trigger_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <initializer_list>

#include "hv_save_panel.h"
#include "map_loader.h"

namespace {
// CustomizeWindowHint drops the default title bar buttons, so just the hints named here apply.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;

// The order of the keys fixes the index of each entry, and onAccept() stores those indexes as
// parameter values. Insert or move a key only together with the code that reads the number.
QComboBox* comboOf(std::initializer_list<const char*> keys, QWidget* parent) {
  auto* box = new QComboBox(parent);
  for (const char* key : keys) box->addItem(tr_key(key));
  return box;
}

// The range also limits later setValue() calls: with 0 to 20000, a loaded 25000 becomes 20000, and
// that is what OK would store.
QSpinBox* spinOf(int low, int high, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setRange(low, high);
  return box;
}

// A row with a stretch, then Cancel and OK; both act on release.
QHBoxLayout* buttonRow(QDialog* dialog, QPushButton** ok, QPushButton** cancel) {
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addStretch();
  *cancel = new QPushButton(tr_key("ids_cancel"), dialog);
  *ok = new QPushButton(tr_key("ids_ok"), dialog);
  row->addWidget(*cancel);
  row->addWidget(*ok);
  return row;
}
}  // namespace

HvTriggerOptionDlg::HvTriggerOptionDlg(QWidget* parent) : QDialog(parent, kDialogFlags) {
  // Both pages must exist before they are added as tabs below.
  initSequencePanel();
  initControlPanel();
  tabs = new QTabWidget(this);
  tabs->setStyleSheet(
      "QTabBar::tab{background-color:white; color:black;}QTabBar:tab:selected{background-color:qlineargradient("
      "spread:pad,x1:0,y1:0,x2:0,y2:1,stop:0 rgb(64, 132, 235),stop:1 rgb(20, 94, 205));}");
  tabs->addTab(sequencePage, tr_key("ids_seqopt"));
  tabs->addTab(ioPage, tr_key("ids_ioctrl"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  // Fills okButton and cancelButton through the pointers, so the connections have to follow it.
  layout->addLayout(buttonRow(this, &okButton, &cancelButton));
  // OK goes through onAccept() so that io is filled before exec() returns; Cancel leaves io
  // untouched.
  connect(okButton, &QPushButton::released, this, &HvTriggerOptionDlg::onAccept);
  connect(cancelButton, &QPushButton::released, this, &QDialog::reject);
  // Comes last because the size hint depends on the finished contents.
  setFixedSize(sizeHint());
}

void HvTriggerOptionDlg::initSequencePanel() {
  sequencePage = new QWidget(this);
  modeGroup = new QButtonGroup(this);
  auto* layout = new QVBoxLayout(sequencePage);
  layout->setSpacing(10);
  int id = 0;
  QRadioButton* radios[3];
  // The ids 0, 1 and 2 follow this order and are later cast to eTriggerShowMode, so the order has
  // to match the values of that enum.
  for (const char* key : {"IDD_AUTO.sv", "IDD_AUTO.sw", "IDD_AUTO.sd"}) {
    radios[id] = new QRadioButton(tr_key(key), sequencePage);
    modeGroup->addButton(radios[id], id);
    ++id;
  }
  save = new HvSavePanel(false, sequencePage);
  layout->addWidget(radios[0]);
  layout->addWidget(radios[1]);
  auto* saving = new QVBoxLayout;
  saving->setSpacing(5);
  saving->addWidget(radios[2]);
  saving->addWidget(save);
  layout->addLayout(saving);
  // No mode is checked until the window hands one in.
  checkModeRadio(-1);
  save->setEnabled(false);
  // idClicked comes from clicks and not from setChecked(), so checkModeRadio() can set the buttons
  // without calling back into this slot.
  connect(modeGroup, &QButtonGroup::idClicked, this, &HvTriggerOptionDlg::onTriggerModeClicked);
}

void HvTriggerOptionDlg::initControlPanel() {
  ioPage = new QWidget(this);
  auto* grid = new QGridLayout(ioPage);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(15);
  grid->setContentsMargins(10, 10, 10, 10);
  QWidget* p = ioPage;
  lineBox = comboOf({"ids_ioctrlii", "ids_ioctrlio", "ids_ioctrlg0"}, p);
  gpioModeBox = comboOf({"ids_ioctrlip", "ids_ioctrlop"}, p);
  inputActivationBox = comboOf({"ids_ioctrlpo", "ids_ioctrlne"}, p);
  outputInverterBox = comboOf({"ids_yes", "ids_no"}, p);
  outputModeBox = comboOf({"ids_ioctrlft", "ids_ioctrlea", "ids_ioctrlsb", "ids_ioctrluo"}, p);
  strobeDelayModeBox = comboOf({"ids_ioctrlpd", "ids_ioctrldl"}, p);
  counterSourceBox = comboOf({"ids_ioctrlii", "ids_ioctrlg0", "ids_ioctrlg1"}, p);
  pwmSourceBox = comboOf({"ids_ioctrlii", "ids_ioctrlg0", "ids_ioctrlg1"}, p);
  debouncerBox = spinOf(0, 20000, p);
  triggerDelayBox = spinOf(0, 15000000, p);
  strobeDelayTimeBox = spinOf(0, 15000000, p);
  strobeDurationBox = spinOf(0, 15000000, p);
  userValueBox = spinOf(0, 99, p);
  counterValueBox = spinOf(1, 1023, p);
  formatLabel = new QLabel(p);
  resetButton = new QPushButton(tr_key("ids_reset"), p);

  const QString us = tr_key("ids_us");
  // Left half from column 0, right half from column 7: a label over 3 columns, then a selection box (or the
  // format label, or the reset button) over 4, or a number box and its range over 2 each.
  auto label = [&](const char* key, int row, int col) { grid->addWidget(new QLabel(tr_key(key), p), row, col, 1, 3); };
  auto wide = [&](QWidget* w, int row, int col) { grid->addWidget(w, row, col + 3, 1, 4); };
  // For the right half, col is 7: the box takes columns 10 and 11 and its range text 12 and 13,
  // which fills the 14 columns the separator line spans.
  auto number = [&](QSpinBox* box, const QString& range, int row, int col) {
    grid->addWidget(box, row, col + 3, 1, 2);
    grid->addWidget(new QLabel(range, p), row, col + 5, 1, 2);
  };
  label("IDD_IOCONTROL.ls", 0, 0);
  wide(lineBox, 0, 0);
  label("IDD_IOCONTROL.om", 0, 7);
  wide(outputModeBox, 0, 7);
  label("IDD_IOCONTROL.gm", 1, 0);
  wide(gpioModeBox, 1, 0);
  label("IDD_IOCONTROL.td", 1, 7);
  // The range shown is plain text, separate from the limits given to spinOf() above; change both
  // together.
  number(triggerDelayBox, "[0,15000000]" + us, 1, 7);
  label("ids_format", 2, 0);
  wide(formatLabel, 2, 0);
  label("IDD_IOCONTROL.sdt", 2, 7);
  wide(strobeDelayModeBox, 2, 7);
  label("IDD_IOCONTROL.dt", 3, 0);
  number(debouncerBox, "[0,20000]" + us, 3, 0);
  label("IDD_IOCONTROL.sdm", 3, 7);
  number(strobeDelayTimeBox, "[0,15000000]" + us, 3, 7);
  label("IDD_IOCONTROL.ia", 4, 0);
  wide(inputActivationBox, 4, 0);
  label("IDD_IOCONTROL.sd", 4, 7);
  number(strobeDurationBox, "[0,15000000]" + us, 4, 7);
  label("IDD_IOCONTROL.oi", 5, 0);
  wide(outputInverterBox, 5, 0);
  label("IDD_IOCONTROL.uv", 5, 7);
  number(userValueBox, QString(), 5, 7);
  auto* line = new QFrame(p);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  grid->addWidget(line, 6, 0, 1, 14);
  label("IDD_IOCONTROL.cs", 7, 0);
  wide(counterSourceBox, 7, 0);
  label("IDD_IOCONTROL.ps", 7, 7);
  wide(pwmSourceBox, 7, 7);
  label("IDD_IOCONTROL.cv", 8, 0);
  number(counterValueBox, "[1,1023]", 8, 0);
  label("IDD_IOCONTROL.cr", 8, 7);
  wide(resetButton, 8, 7);

  gpioModeBox->setEnabled(false);
  setGpioMode(0);
  formatLabel->setText(tr_key("ids_ioctrloc"));
  outputInverterBox->setCurrentIndex(1);
  debouncerBox->setValue(io.debouncerTimeIso);

  // Connected only after the boxes are filled and preset, so that building the page does not run
  // the slots.
  connect(lineBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &HvTriggerOptionDlg::onLsComboIndexChanged);
  connect(gpioModeBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &HvTriggerOptionDlg::onGmComboIndexChanged);
  connect(outputModeBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &HvTriggerOptionDlg::onOmComboIndexChanged);
  // Forwards one signal to another: the reset goes out at the click, while the dialog is still
  // open, and does not wait for OK.
  connect(resetButton, &QPushButton::clicked, this, &HvTriggerOptionDlg::counterReset);
}

void HvTriggerOptionDlg::setParams(const SSParam& params) { save->setParams(params); }

void HvTriggerOptionDlg::checkModeRadio(int mode) {
  // An exclusive group keeps one radio checked; clearing them all needs it open for a moment.
  modeGroup->setExclusive(false);
  // An id of -1 matches none of the buttons, whose ids are 0 to 2, and so clears them all.
  for (QAbstractButton* b : modeGroup->buttons()) b->setChecked(modeGroup->id(b) == mode);
  modeGroup->setExclusive(true);
}

void HvTriggerOptionDlg::setTriggerShowMode(const eTriggerShowMode& mode) {
  showMode = mode;
  checkModeRadio(mode);
  // The saving rules can be edited only in the mode that saves images.
  save->setEnabled(mode == eTriggerShowSave);
}

// A click takes the same path as a mode handed in by the window, so buttons, showMode and the
// saving page stay in step.
void HvTriggerOptionDlg::onTriggerModeClicked(int id) { setTriggerShowMode(static_cast<eTriggerShowMode>(id)); }

void HvTriggerOptionDlg::setIOSupp(const bool& supported) {
  // Keeps the tab from being added or removed twice. ioFlag starts true because the constructor
  // adds the tab.
  if (supported == ioFlag) return;
  if (supported) {
    tabs->addTab(ioPage, tr_key("ids_ioctrl"));
  } else {
    // removeTab() does not delete the page, so its boxes stay valid for setIOParam() and
    // onAccept() while hidden, and the same page can be added again.
    tabs->removeTab(tabs->indexOf(ioPage));
  }
  ioFlag = supported;
}

void HvTriggerOptionDlg::setIOParam(const IOParam& param) {
  io = param;
  // One box serves two stored times, picked by the selected line. With index 2 selected, times of
  // 50 for G0 and 1000 for Iso show 50.
  debouncerBox->setValue(lineBox->currentIndex() == 2 ? io.debouncerTimeG0 : io.debouncerTimeIso);
  triggerDelayBox->setValue(io.triggerDelay);
  strobeDelayTimeBox->setValue(io.strobeDelayTime);
  strobeDurationBox->setValue(io.strobeDuration);
  userValueBox->setValue(io.userValue);
  counterValueBox->setValue(io.counterValue);
}

// An index outside 0 to 2, such as the -1 of an empty selection, changes nothing.
void HvTriggerOptionDlg::setLineSelect(int line) {
  if (line == 0 || line == 1) {
    gpioModeBox->setEnabled(false);
    setGpioMode(line);
    formatLabel->setText(tr_key("ids_ioctrloc"));
    outputInverterBox->setCurrentIndex(1);
    debouncerBox->setValue(line == 0 ? io.debouncerTimeIso : 0);
  } else if (line == 2) {
    gpioModeBox->setEnabled(true);
    // The fields follow the direction the GPIO-mode box shows, so the two never disagree.
    setGpioMode(gpioModeBox->currentIndex());
    formatLabel->setText("TTL");
    outputInverterBox->setCurrentIndex(0);
    debouncerBox->setValue(io.debouncerTimeG0);
  }
}

void HvTriggerOptionDlg::setGpioMode(int mode) {
  if (mode == 0 || mode == 1) {
    // Input and output fields are enabled in opposition: mode 0 opens debouncer, activation and
    // trigger delay, mode 1 opens inverter and output mode.
    const bool input = mode == 0;
    for (QWidget* w : {static_cast<QWidget*>(debouncerBox), static_cast<QWidget*>(inputActivationBox),
                       static_cast<QWidget*>(triggerDelayBox)})
      w->setEnabled(input);
    outputInverterBox->setEnabled(!input);
    outputModeBox->setEnabled(!input);
  }
  // Everything that depends on the output mode is switched off first, and the last line of the
  // method reopens what applies. Going from a strobe output to an input thus leaves no strobe
  // field enabled; going back with output mode 2 still selected reopens the three strobe fields.
  for (QWidget* w : {static_cast<QWidget*>(strobeDelayModeBox), static_cast<QWidget*>(strobeDelayTimeBox),
                     static_cast<QWidget*>(strobeDurationBox), static_cast<QWidget*>(userValueBox)})
    w->setEnabled(false);
  if (outputModeBox->isEnabled()) setOutputMode(outputModeBox->currentIndex());
}

// Mode 2 opens the three strobe fields, mode 3 the user value, and modes 0 and 1 neither. Other
// values leave the fields as they are.
void HvTriggerOptionDlg::setOutputMode(int mode) {
  if (mode < 0 || mode > 3) return;
  const bool strobe = mode == 2;
  for (QWidget* w : {static_cast<QWidget*>(strobeDelayModeBox), static_cast<QWidget*>(strobeDelayTimeBox),
                     static_cast<QWidget*>(strobeDurationBox)})
    w->setEnabled(strobe);
  userValueBox->setEnabled(mode == 3);
}

void HvTriggerOptionDlg::onAccept() {
  // Disabled boxes are read as well, since they keep their index or value; which fields matter
  // follows from the line and modes stored beside them.
  io.lineSelection = lineBox->currentIndex();
  io.gpioMode = gpioModeBox->currentIndex();
  io.outputInverter = outputInverterBox->currentIndex();
  io.inputActivation = inputActivationBox->currentIndex();
  (io.lineSelection == 2 ? io.debouncerTimeG0 : io.debouncerTimeIso) = debouncerBox->value();
  io.triggerDelay = triggerDelayBox->value();
  io.outputMode = outputModeBox->currentIndex();
  io.strobeDelayMode = strobeDelayModeBox->currentIndex();
  io.strobeDelayTime = strobeDelayTimeBox->value();
  io.strobeDuration = strobeDurationBox->value();
  io.counterSource = counterSourceBox->currentIndex();
  io.counterValue = counterValueBox->value();
  io.userValue = userValueBox->value();
  io.pwmSource = pwmSourceBox->currentIndex();
  // Must stay last: it ends exec(), after which the window reads ioParam().
  accept();
}

HvAutoCaptureDlg::HvAutoCaptureDlg(QWidget* parent) : QDialog(parent, kDialogFlags) {
  setWindowTitle(tr_key("IDD_AUTO.tl"));
  initPanel();
}

void HvAutoCaptureDlg::initPanel() {
  auto* layout = new QVBoxLayout(this);
  auto* savingGroup = new QGroupBox(this);
  auto* savingBox = new QVBoxLayout(savingGroup);
  save = new HvSavePanel(false, savingGroup);
  savingBox->addWidget(save);
  layout->addWidget(savingGroup);

  auto* modeGroup = new QGroupBox(tr_key("IDD_AUTO.cm"), this);
  auto* grid = new QGridLayout(modeGroup);
  everyFrameRadio = new QRadioButton(tr_key("IDD_AUTO.ef"), modeGroup);
  intervalRadio = new QRadioButton(tr_key("IDD_AUTO.time"), modeGroup);
  // Both number boxes start at 1, so the -1 returned by interval() and count() can never be a real
  // entry.
  intervalBox = spinOf(1, 3600, modeGroup);
  intervalBox->setValue(5);
  countCheck = new QCheckBox(tr_key("IDD_AUTO.tt"), modeGroup);
  countBox = spinOf(1, 9999, modeGroup);
  countBox->setValue(10);
  grid->addWidget(everyFrameRadio, 0, 0);
  grid->addWidget(intervalRadio, 1, 0);
  grid->addWidget(intervalBox, 1, 1);
  grid->addWidget(countCheck, 2, 0);
  grid->addWidget(countBox, 2, 1);
  layout->addWidget(modeGroup);
  layout->addLayout(buttonRow(this, &okButton, &cancelButton));

  // Both number boxes start enabled, which already fits these two checks, so the slots need not
  // run during setup.
  intervalRadio->setChecked(true);
  countCheck->setChecked(true);
  // Switching toggles both radios and runs the slot twice. It reads the state of intervalRadio
  // instead of an argument, so the last run settles the result.
  connect(everyFrameRadio, &QRadioButton::toggled, this, &HvAutoCaptureDlg::capRadioToggled);
  connect(intervalRadio, &QRadioButton::toggled, this, &HvAutoCaptureDlg::capRadioToggled);
  connect(countCheck, &QCheckBox::toggled, this, &HvAutoCaptureDlg::capNumCkbToggled);
  connect(okButton, &QPushButton::released, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::released, this, &QDialog::reject);
  setFixedSize(sizeHint());
}

void HvAutoCaptureDlg::setParams(const SSParam& params) { save->setParams(params); }

void HvAutoCaptureDlg::capRadioToggled() { intervalBox->setEnabled(intervalRadio->isChecked()); }

void HvAutoCaptureDlg::capNumCkbToggled(bool on) { countBox->setEnabled(on); }

// Gives 5 with the starting values and -1 once every frame is chosen. isEnabled() is also false
// while a parent widget is disabled, so disabling the whole dialog would turn a set interval into
// -1.
int HvAutoCaptureDlg::interval() const { return intervalBox->isEnabled() ? intervalBox->value() : -1; }

// Works the same way: 10 at the start, -1 when the count check is cleared.
int HvAutoCaptureDlg::count() const { return countBox->isEnabled() ? countBox->value() : -1; }
