// The histogram, white-balance, trigger and dark-field panels on their own: what each control emits, what
// each setter shows, and the edge cases of their ranges and modes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "hv_dfc_panel.h"
#include "hv_hist_panel.h"
#include "hv_trigger_panel.h"
#include "hv_wb_panels.h"
#include "map_loader.h"

namespace {

// Whether the widget itself is enabled, whatever its group does.
bool ownEnabled(const QWidget* w) { return w->isEnabledTo(w->parentWidget()); }

void mouse(QWidget* w, QEvent::Type type, int x, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(x, 60), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

using Levels = std::vector<std::pair<int, int>>;

Levels levelsOf(const HvHistWidget& w) {
  Levels out;
  for (int i = 0; i < 4; ++i) out.emplace_back(w.low(i), w.high(i));
  return out;
}

// Records each levelChanged as (low, high) per index, checking that the arrays hold low <= high.
struct LevelSpy {
  explicit LevelSpy(HvHistWidget* w) {
    QObject::connect(w, &HvHistWidget::levelChanged, &context, [this](unsigned short* lo, unsigned short* hi) {
      Levels l;
      for (int i = 0; i < 4; ++i) l.emplace_back(lo[i], hi[i]);
      seen.push_back(l);
    });
  }
  QObject context;  // ends the connection with the spy
  std::vector<Levels> seen;
};

TEST(HistWidget, ColoursShareOneScaleAndGreyHasItsOwn) {
  HvHistWidget w;
  float h[4][256] = {};
  h[0][10] = 2000;
  h[2][20] = 500;
  h[1][30] = -100;  // below the axis, never the scale
  h[3][40] = 8;
  w.setHistogram(h);
  EXPECT_FLOAT_EQ(w.bin(0, 10), 1.0f);
  EXPECT_FLOAT_EQ(w.bin(2, 20), 0.25f);
  EXPECT_FLOAT_EQ(w.bin(1, 30), -0.05f);
  EXPECT_FLOAT_EQ(w.bin(3, 40), 1.0f);

  // An empty set falls back to the smallest normal divisor: every bin stays 0, nothing is NaN.
  float empty[4][256] = {};
  w.setHistogram(empty);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(w.bin(c, 0), 0.0f);
}

TEST(HistWidget, TheRgbViewMergesTheColourLevelsAndEmitsOnce) {
  HvHistWidget w;
  const unsigned short lo[4] = {10, 20, 5, 30}, hi[4] = {200, 250, 240, 220};
  LevelSpy spy(&w);
  w.setLevel(lo, hi);
  EXPECT_TRUE(spy.seen.empty());
  w.setHistogramChannel(1);
  EXPECT_TRUE(spy.seen.empty());
  w.setHistogramChannel(3);
  ASSERT_EQ(spy.seen.size(), 1u);
  const Levels merged = {{5, 250}, {5, 250}, {5, 250}, {30, 220}};
  EXPECT_EQ(spy.seen[0], merged);
  EXPECT_EQ(levelsOf(w), merged);
}

TEST(HistWidget, DraggingAHandlePastTheOtherSwapsThemAndMovesOnlyTheShownPair) {
  HvHistWidget w;
  w.resize(255, 120);
  w.show();
  struct Case {
    unsigned char channel;
    QList<int> moved;  // the pairs a drag changes
  };
  for (const Case& c : {Case{0, {0}}, Case{4, {3}}, Case{3, {0, 1, 2}}}) {
    const unsigned short lo[4] = {50, 50, 50, 50}, hi[4] = {100, 100, 100, 100};
    w.setLevel(lo, hi);
    w.setHistogramChannel(c.channel);
    LevelSpy spy(&w);
    mouse(&w, QEvent::MouseButtonPress, 50, Qt::LeftButton);
    mouse(&w, QEvent::MouseMove, 150, Qt::LeftButton);
    mouse(&w, QEvent::MouseButtonRelease, 150, Qt::NoButton);
    ASSERT_FALSE(spy.seen.empty()) << int(c.channel);
    for (const Levels& l : spy.seen)
      for (const auto& [low, high] : l) EXPECT_LE(low, high);
    for (int i = 0; i < 4; ++i) {
      const std::pair<int, int> expect = c.moved.contains(i) ? std::pair{100, 150} : std::pair{50, 100};
      EXPECT_EQ(std::pair(int(w.low(i)), int(w.high(i))), expect) << int(c.channel) << " pair " << i;
    }
  }
  // A press three pixels or more from both handles drags nothing; the move only changes the cursor.
  LevelSpy spy(&w);
  mouse(&w, QEvent::MouseButtonPress, 125, Qt::LeftButton);
  mouse(&w, QEvent::MouseMove, 200, Qt::LeftButton);
  EXPECT_TRUE(spy.seen.empty());
  EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
  mouse(&w, QEvent::MouseMove, 150, Qt::LeftButton);
  EXPECT_EQ(w.cursor().shape(), Qt::SizeHorCursor);
}

TEST(HistPanel, ModesRefillTheChannelBoxAndCollapsingReportsNine) {
  HvHistPanel panel(nullptr);
  QSignalSpy index(&panel, &HvHistPanel::currentIndexChanged);
  QSignalSpy hidden(&panel, &HvHistPanel::histPanelHideStatusChanged);
  EXPECT_EQ(panel.channelBox->count(), 4);
  EXPECT_EQ(panel.channelBox->currentIndex(), 3);
  EXPECT_EQ(panel.widget->channel(), 3);
  panel.setHistMode(1);
  EXPECT_EQ(panel.channelBox->count(), 1);
  EXPECT_EQ(panel.channelBox->itemText(0), tr_key("ids_gray"));
  EXPECT_EQ(panel.widget->channel(), 4);
  ASSERT_EQ(index.count(), 2);  // cleared, then the first item
  EXPECT_EQ(index[0][0].toInt(), -1);
  EXPECT_EQ(index[1][0].toInt(), 0);
  panel.setHistMode(5);
  EXPECT_EQ(panel.channelBox->count(), 0);
  EXPECT_EQ(panel.widget->channel(), 4);
  panel.setHistMode(0);
  EXPECT_EQ(panel.channelBox->currentIndex(), 3);
  EXPECT_EQ(panel.widget->channel(), 3);

  panel.changePanelStatus();
  panel.changePanelStatus();
  EXPECT_EQ(hidden.count(), 2);
  EXPECT_EQ(hidden[0][0].toInt(), 9);
  panel.reset(true);
  panel.changePanelStatus();
  EXPECT_EQ(hidden.count(), 2);
}

TEST(WbPanels, EveryFormEmitsItsOwnSignalsAndKeepsTheBaseDefaults) {
  HvRGBWBPanel twoMode(nullptr, true), plain(nullptr, false);
  HvROIWBPanel roi(nullptr);
  HvAWBPanel awb(nullptr);

  // The two-mode form: gains move in manual mode only, one push only with the (hidden) region mode.
  twoMode.enableWBR(true);
  EXPECT_FALSE(twoMode.gainSlider[0]->isEnabled());
  twoMode.enableBtns(true);
  EXPECT_FALSE(twoMode.onePushButton->isEnabled());
  twoMode.setWBMode(2);
  twoMode.enableBtns(true);
  EXPECT_TRUE(twoMode.onePushButton->isEnabled());
  QSignalSpy mode(&twoMode, &HvWBPanel::wbMode);
  QSignalSpy autoRgb(&twoMode, &HvWBPanel::stateAutoWBChanged);
  twoMode.setWBMode(5);
  EXPECT_TRUE(twoMode.regionRadio->isChecked());
  twoMode.setWBMode(0);
  EXPECT_TRUE(twoMode.isManual());
  EXPECT_EQ(mode.count(), 0);
  twoMode.enableWBR(true);
  EXPECT_TRUE(twoMode.gainSlider[0]->isEnabled());
  twoMode.autoRadio->click();
  ASSERT_EQ(mode.count(), 1);
  EXPECT_EQ(mode[0][0].toInt(), 1);
  EXPECT_EQ(autoRgb.count(), 0);
  EXPECT_TRUE(twoMode.gainSlider[1]->isHidden());  // green exists, never shown
  plain.enableWBR(true);
  EXPECT_TRUE(plain.gainSlider[0]->isEnabled());

  // The region form: a click sets its mode and emits the automatic state, never wbMode.
  QSignalSpy roiAuto(&roi, &HvWBPanel::stateAutoWBChanged);
  QSignalSpy roiMode(&roi, &HvWBPanel::wbMode);
  roi.regionRadio->click();
  ASSERT_EQ(roiAuto.count(), 1);
  EXPECT_EQ(roiAuto[0][0].toInt(), 2);
  EXPECT_EQ(roiMode.count(), 0);
  for (QSlider* s : roi.gainSlider) EXPECT_FALSE(s->isEnabled());
  EXPECT_TRUE(roi.isROi());
  roi.setAutoWB(0);
  EXPECT_TRUE(roi.isManual());
  for (QSlider* s : roi.gainSlider) EXPECT_TRUE(s->isEnabled());

  // Setters move the slider like a drag: a changed position reaches the camera, an equal one does not.
  QSignalSpy red(&roi, &HvWBPanel::valueWBRChanged);
  roi.setWBRValue(unsigned(-101), 0, 0);
  EXPECT_EQ(red.count(), 0);
  roi.setWBRValue(unsigned(-20), unsigned(-120), 120);
  EXPECT_EQ(roi.gainSlider[0]->minimum(), -120);
  ASSERT_EQ(red.count(), 1);
  EXPECT_EQ(red[0][0].toInt(), -20);
  EXPECT_EQ(roi.gainValue[0]->text(), "-20");

  // The automatic form: its box reports 1 or 0, and automatic mode locks the temperature.
  QSignalSpy awbState(&awb, &HvWBPanel::stateAutoWBChanged);
  QSignalSpy temp(&awb, &HvWBPanel::valueWBTempChanged);
  awb.setTempValue(7000, 3000, 9000);
  EXPECT_EQ(awb.tempSlider->maximum(), 9000);
  EXPECT_EQ(temp.count(), 1);
  awb.setAutoWB(3);
  EXPECT_TRUE(awb.isAutoWB());
  EXPECT_FALSE(awb.tempSlider->isEnabled());
  ASSERT_EQ(awbState.count(), 1);
  EXPECT_EQ(awbState[0][0].toInt(), 1);
  // What a form does not have does nothing.
  awb.setTintValue(500, 0, 0);
  EXPECT_TRUE(awb.isManual());
  EXPECT_TRUE(awb.isROi());
  EXPECT_FALSE(plain.isAutoWB());

  QSignalSpy hidden(&awb, &HvWBPanel::wbPanelHideStatusChanged);
  awb.changePanelStatus();
  ASSERT_EQ(hidden.count(), 1);
  EXPECT_EQ(hidden[0][0].toInt(), 2);
}

TEST(TriggerPanel, SourcesDecideWhichActionsAndTimeFieldsCanBeUsed) {
  HvTriggerPanel panel(nullptr);
  QSignalSpy sourceChanges(&panel, &HvTriggerPanel::triggerSourceChange);
  panel.initTriggerSource(0, 0);
  EXPECT_EQ(panel.sourceBox->count(), 0);
  EXPECT_FALSE(ownEnabled(panel.sourceBox));
  panel.initTriggerSource(0x80000, 0);
  EXPECT_EQ(panel.sourceBox->count(), 1);
  EXPECT_FALSE(ownEnabled(panel.sourceBox));
  panel.initTriggerSource(0x80000 | 0x100000, 0);
  EXPECT_EQ(panel.sourceBox->itemText(1), tr_key("ids_extrigger"));
  EXPECT_TRUE(ownEnabled(panel.sourceBox));
  EXPECT_EQ(sourceChanges.count(), 0);  // rebuilding reports no source

  // An external source: the sequence button is usable yet does nothing.
  QList<int> triggers;
  QObject::connect(&panel, &HvTriggerPanel::trigger, [&triggers](eTriggerType t) { triggers << t; });
  panel.triggerRadio->click();
  panel.setTriggerSourceValue(1, true);
  EXPECT_EQ(sourceChanges.count(), 1);
  panel.seqButton->setEnabled(true);
  QTest::mousePress(panel.seqButton, Qt::LeftButton);
  EXPECT_TRUE(triggers.isEmpty());
  EXPECT_EQ(panel.seqButton->text(), tr_key("IDD_CAMERATRIGGER.sq"));

  // With the IO lines listed, the counter source has no count and PWM no time either.
  panel.initTriggerSource(0x80000 | 0x100000, 1);
  EXPECT_EQ(panel.sourceBox->count(), 6);
  EXPECT_TRUE(panel.isSoftware(5));
  panel.setTriggerTimeValue(1000, 10000000);
  panel.setTriggerSourceValue(3, true);
  EXPECT_FALSE(ownEnabled(panel.seqCount));
  EXPECT_TRUE(ownEnabled(panel.timeField[2]));
  panel.setTriggerSourceValue(4, true);
  EXPECT_FALSE(ownEnabled(panel.seqCount));
  for (QSpinBox* f : panel.timeField) EXPECT_FALSE(ownEnabled(f));

  struct Longest {
    long long max;
    std::array<bool, 5> enabled;
  };
  for (const Longest& c : {Longest{10000000, {false, false, true, true, true}},
                           Longest{3600000000LL, {true, true, true, true, true}}, Longest{0, {}}}) {
    panel.enableTriggerTimeSpinbox(c.max);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ownEnabled(panel.timeField[i]), c.enabled[i]) << c.max << " field " << i;
  }
}

TEST(TriggerPanel, ActionsStartAndStopAndTheFieldsAddUpToTheTriggerTime) {
  HvTriggerPanel panel(nullptr);
  panel.initTriggerSource(0x80000, 0);
  panel.setTriggerSourceValue(0, false);
  panel.triggerRadio->click();
  QList<int> types;
  QObject::connect(&panel, &HvTriggerPanel::trigger, [&types](eTriggerType t) { types << t; });
  QSignalSpy times(&panel, &HvTriggerPanel::triggerTimeChange);
  QTest::mousePress(panel.loopButton, Qt::LeftButton);
  EXPECT_TRUE(panel.running());
  EXPECT_EQ(panel.loopButton->text(), tr_key("ids_stop"));
  QTest::mousePress(panel.loopButton, Qt::LeftButton);
  EXPECT_FALSE(panel.running());
  QTest::mousePress(panel.singleButton, Qt::LeftButton);
  panel.triggerDone();
  EXPECT_EQ(panel.singleButton->text(), tr_key("IDD_CAMERATRIGGER.si"));
  EXPECT_EQ(types, QList<int>({3, 0, 1, 0}));

  panel.setTriggerTimeValue(3725001002LL, 3725001002L);
  EXPECT_EQ(panel.getTriggerTimeValue(), 3725001002ULL);
  ASSERT_FALSE(times.isEmpty());
  EXPECT_EQ(times.last()[0].toULongLong(), 3725001002ULL);
  panel.setExpTimeLabel(3725000000u);
  EXPECT_EQ(panel.timeButton->text(), "01h02m05s0.00ms");
  panel.setExpGainLabel(150);
  EXPECT_EQ(panel.gainValue->text(), "1.5");

  // The slider keeps a position one step from the reported one.
  panel.setExpTimeValue(40, 0, 100);
  panel.setExpTimeValue(41, 0, 0);
  EXPECT_EQ(panel.getExpTimeSliderPos(), 40);
  panel.setExpTimeValue(42, 0, 0);
  EXPECT_EQ(panel.getExpTimeSliderPos(), 42);

  // Modes: each swaps the groups and reports itself.
  QSignalSpy modes(&panel, &HvTriggerPanel::captureModeChanged);
  panel.videoRadio->click();
  EXPECT_TRUE(panel.videoGroup->isEnabled());
  panel.triggerRadio->click();
  EXPECT_TRUE(panel.isTriggerMode());
  EXPECT_FALSE(panel.videoGroup->isEnabled());
  EXPECT_TRUE(panel.triggerGroup->isEnabled());
  ASSERT_EQ(modes.count(), 2);
  EXPECT_TRUE(modes[0][0].toBool());
  EXPECT_FALSE(modes[1][0].toBool());
  panel.setRecordState(true);
  panel.setRecordState(false);
  EXPECT_EQ(panel.recordButton->text(), tr_key("ids_reco"));
  EXPECT_EQ(panel.recordButton->shortcut(), QKeySequence(Qt::Key_F9));
}

// The capture panels' buttons carry their pictures (the record button one for each state), and the trigger
// panel's exact-time button shows its text on the panel's own background, not in a dark box.
TEST(TriggerPanel, ButtonsShowTheirIconsAndTheExactTimeButtonItsText) {
  HvTriggerPanel panel(nullptr);
  panel.resize(340, 600);
  panel.show();
  const auto picture = [](const QAbstractButton* b) { return b->icon().pixmap(QSize(24, 24)).toImage(); };
  EXPECT_FALSE(picture(panel.snapButton).isNull());
  const QImage start = picture(panel.recordButton);
  panel.setRecordState(true);
  const QImage stop = picture(panel.recordButton);
  EXPECT_FALSE(start.isNull());
  EXPECT_FALSE(stop.isNull());
  EXPECT_NE(start, stop);

  panel.setExpTimeLabel(350000);
  QCoreApplication::processEvents();
  const QImage button = panel.timeButton->grab().toImage();
  const QImage behind = panel.grab(QRect(panel.timeButton->mapTo(&panel, QPoint(0, 0)) - QPoint(4, 0), QSize(2, 2))).toImage();
  // Its middle row is mostly the background's colour; text pixels are few.
  const QRgb ground = behind.pixel(0, 0);
  int same = 0;
  const int y = button.height() / 2;
  for (int x = 0; x < button.width(); ++x) same += qGray(button.pixel(x, y)) >= qGray(ground) - 40;
  EXPECT_GT(same, button.width() / 2) << "background " << qGray(ground);
  EXPECT_GE(panel.timeButton->width(), panel.timeButton->fontMetrics().horizontalAdvance(panel.timeButton->text()));
}

TEST(DfcPanel, TheCountRunsFromOneToNinetyNineAndTheWaitCountsDown) {
  HvDfcPanel panel(nullptr);
  EXPECT_EQ(panel.getCurrentNums(), 10);
  EXPECT_EQ(panel.countBox->minimum(), 1);
  EXPECT_EQ(panel.countBox->maximum(), 99);
  EXPECT_FALSE(panel.enableBox->isEnabled());
  QSignalSpy status(&panel, &HvDfcPanel::dfcStatusChanged);
  panel.setCheckBoxEnabled(true);
  panel.enableBox->click();
  ASSERT_EQ(status.count(), 1);
  EXPECT_TRUE(status[0][0].toBool());

  HvTimerDialog wait;
  wait.startTimer(3);
  EXPECT_EQ(wait.countLabel()->text(), "3");
  QStringList shown;
  for (int i = 0; i < 3; ++i) {
    wait.onTimeout();
    shown << wait.countLabel()->text();
  }
  EXPECT_EQ(shown, QStringList({"2", "1", "0"}));
  EXPECT_EQ(wait.result(), QDialog::Accepted);
  HvTimerDialog none;
  none.startTimer(0);
  none.onTimeout();
  EXPECT_EQ(none.result(), QDialog::Accepted);
}

}  // namespace
