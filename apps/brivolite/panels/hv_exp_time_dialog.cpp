/*
 * Builds the form for typing an exposure time and checks the entry against the camera's limits.
 * Everything passes through microseconds: split() cuts a time into the parts that fill the fields
 * and the texts, and onAccepted() adds the fields up again and converts back to the caller's unit.
 * The longest allowed time decides which fields are visible. OK leads to onAccepted(), which
 * closes the dialog only when the time is in range; Cancel rejects at once.
 */
#include "hv_exp_time_dialog.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "hv_widgets.h"
#include "map_loader.h"

namespace {
struct Parts {
  unsigned long long h, m, s, ms, us;
};
// Takes microseconds. Hours are a plain quotient, the other parts are remainders: 65000250 gives 0
// h, 1 min, 5 s, 0 ms and 250 us.
Parts split(unsigned long long t) {
  return {t / 3600000000ULL, t / 60000000ULL % 60, t / 1000000 % 60, t / 1000 % 1000, t % 1000};
}
}  // namespace

HvExpTimeEditDialog::HvExpTimeEditDialog(long current, long min, long max, bool ms, QWidget* parent)
    : QDialog(parent), m_expTime(current), minimum(min), maximum(max), msUnit(ms) {
  setWindowTitle(tr_key("ids_expti"));
  setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowMaximizeButtonHint) |
                 Qt::WindowStaysOnTopHint);
  // The limits are in the caller's unit; getExactTime() scales them by msUnit, which the
  // initialiser list has already set.
  minText = getExactTime(static_cast<unsigned>(min));
  maxText = getExactTime(static_cast<unsigned>(max));
  warn = [this](const QString& text) { HvMessageBox(this, text, kMsgOk, kMsgOk).display(); };

  auto* range = new QHBoxLayout;
  range->addWidget(new QLabel(tr_key("ids_range") + ":"));
  range->addStretch();
  range->addWidget(new QLabel("[" + minText + "," + maxText + "]"));

  hours = new QSpinBox;
  hours->setRange(0, 24);
  minutes = new QSpinBox;
  minutes->setRange(0, 59);
  seconds = new QSpinBox;
  seconds->setRange(0, 59);
  millis = new HvDecimalSpinBox;
  millis->setDecimals(2);
  millis->setSingleStep(0.01);
  millis->setRange(0, 1000);
  for (QWidget* f : std::initializer_list<QWidget*>{hours, minutes, seconds, millis}) f->setFixedWidth(100);

  const unsigned long long scale = msUnit ? 1000 : 1;
  const Parts now = split(static_cast<unsigned long long>(current) * scale);
  // From one second up, the largest part that is not zero has its text selected, ready to be typed
  // over: 65 s puts 1 in minutes and 5 in seconds and selects the minutes.
  if (now.h || now.m || now.s) {
    QSpinBox* first = now.h ? hours : now.m ? minutes : seconds;
    if (now.h) hours->setValue(int(now.h));
    if (now.h || now.m) minutes->setValue(int(now.m));
    seconds->setValue(int(now.s));
    millis->setValue(double(now.ms));
    first->selectAll();
  } else {
    millis->setValue(double(now.ms) + double(now.us) / 1000.0);
    millis->selectAll();
  }

  // The maximum, not the current time, picks the fields: a limit of 2000000 us places seconds and
  // milliseconds only.
  const Parts top = split(static_cast<unsigned long long>(max) * scale);
  auto* grid = new QGridLayout;
  grid->setSpacing(5);
  QList<QPair<QWidget*, const char*>> shown;
  if (top.h)
    shown = {{hours, "(h)"}, {minutes, "(min)"}, {seconds, "(s)"}, {millis, "(ms)"}};
  else if (top.m)
    shown = {{minutes, "(min)"}, {seconds, "(s)"}, {millis, "(ms)"}};
  else if (top.s)
    shown = {{seconds, "(s)"}, {millis, "(ms)"}};
  else
    shown = {{millis, "(ms)"}};
  for (int i = 0; i < shown.size(); ++i) {
    auto* unit = new QLabel(QString::fromLatin1(shown[i].second));
    if (top.h || shown.size() == 1) {
      grid->addWidget(shown[i].first, i, 0);
      grid->addWidget(unit, i, 1);
    } else {
      grid->addWidget(shown[i].first, 0, i);
      grid->addWidget(unit, 1, i);
    }
  }
  // Fields the range does not reach stay hidden and still count.
  for (QWidget* f : std::initializer_list<QWidget*>{hours, minutes, seconds, millis}) {
    bool placed = false;
    for (const auto& s : shown) placed = placed || s.first == f;
    if (!placed) {
      // A field outside the grid gets no parent from the layout, so the dialog takes it over and
      // deletes it with itself.
      f->setParent(this);
      f->hide();
    }
  }

  auto* fieldsRow = new QHBoxLayout;
  fieldsRow->addStretch();
  fieldsRow->addLayout(grid);
  auto* groupLayout = new QVBoxLayout;
  groupLayout->setSpacing(20);
  groupLayout->addLayout(range);
  groupLayout->addLayout(fieldsRow);
  auto* group = new QGroupBox;
  group->setLayout(groupLayout);

  auto* cancel = new QPushButton(tr_key("ids_cancel"));
  // Buttons in a QDialog are auto-default, and this one comes first, so Enter could otherwise
  // press Cancel.
  cancel->setAutoDefault(false);
  auto* ok = new QPushButton(tr_key("ids_ok"));
  connect(ok, &QPushButton::released, this, &HvExpTimeEditDialog::onAccepted);
  connect(cancel, &QPushButton::released, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(group);
  outer->addLayout(buttons);
  // The size hint is right only once the layouts are filled, so this stays last.
  setFixedSize(sizeHint());
}

// Read at a glance: from the largest part that is not zero to the smallest, the first without leading zeros,
// minutes and seconds after it with two digits, and the zero parts at the end left out ("0.24ms", "2s", "1m05s",
// "1s500.25ms").
QString HvExpTimeEditDialog::getExactTime(unsigned int time) const {
  const unsigned int t = msUnit ? time * 1000u : time;
  const Parts p = split(t);
  const unsigned long long whole[3] = {p.h, p.m, p.s};
  const char* const units[3] = {"h", "m", "s"};
  const bool hasMs = p.ms || p.us;
  int first = 0;
  while (first < 3 && !whole[first]) ++first;
  // With milliseconds to show, each part after the first is kept even if zero: 3600500000 us gives
  // "1h00m00s500ms". Without them the last nonzero part ends the text, so 3600000000 us gives
  // "1h". For 0, first and end are both 3 and the text becomes "0ms".
  int end = hasMs ? 3 : first;  // past the last part shown before the milliseconds
  for (int i = first; !hasMs && i < 3; ++i)
    if (whole[i]) end = i + 1;
  QString text;
  for (int i = first; i < end; ++i)
    text += (i == first ? QString::number(whole[i]) : QString::asprintf("%.2llu", whole[i])) + units[i];
  if (hasMs || text.isEmpty())
    text += p.us ? QString::asprintf("%.2fms", double(p.ms) + double(p.us) / 1000.0) : QString::number(p.ms) + "ms";
  return text;
}

void HvExpTimeEditDialog::onAccepted() {
  // The LL factors force 64-bit sums; 24 hours are 86400000000 us, far beyond an int.
  const long long whole = hours->value() * 3600000000LL + minutes->value() * 60000000LL + seconds->value() * 1000000LL;
  long long total = whole + static_cast<long long>(millis->value() * 1000.0);
  if (msUnit) total /= 1000;
  // Stored before the range check, so after a refused entry and Cancel it holds the refused time;
  // read it only after acceptance.
  m_expTime = static_cast<long>(total);
  if (minimum <= total && total <= maximum) {
    accept();
    return;
  }
  if (warn) warn(MapLoader::fill(tr_key("ids_exptimeoutofrange"), {minText, maxText}));
}
