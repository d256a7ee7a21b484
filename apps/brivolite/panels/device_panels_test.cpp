// The device-setting panels headless: the values and limits their setters show, what each control emits,
// and the radio codes.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

#include "hv_device_panels.h"
#include "map_loader.h"

namespace {

TEST(TecPanel, TemperaturesInTenthsCoolingDrivesTheFanAndOnlyApplySendsTheTarget) {
  HvTecPanel p(nullptr);
  p.setTemp(-155, -400, 300);
  EXPECT_EQ(p.tempBox->minimum(), -40);
  EXPECT_EQ(p.tempBox->maximum(), 30);
  EXPECT_EQ(p.getTempValue(), -15);
  p.setTemp(-55, 0, 0);  // the range stays, the remainder drops towards zero
  EXPECT_EQ(p.getTempValue(), -5);
  EXPECT_EQ(p.tempBox->minimum(), -40);

  p.setFanSpeedValue(1, 0, 3);
  QSignalSpy status(&p, &HvTecPanel::tecStatusChanged), temp(&p, &HvTecPanel::tecTempChanged),
      fan(&p, &HvTecPanel::fanSpeedLevelChanged);
  p.onRadio->click();
  ASSERT_EQ(status.count(), 1);
  EXPECT_EQ(status[0], QVariantList({true, -5}));
  EXPECT_EQ(p.getFanSpeedSliderPos(), 3);
  EXPECT_EQ(fan.count(), 1);
  EXPECT_TRUE(p.tempBox->isEnabled());

  p.tempBox->setValue(-20);
  EXPECT_EQ(temp.count(), 0);
  p.applyButton->click();
  ASSERT_EQ(temp.count(), 1);
  EXPECT_EQ(temp[0][0].toInt(), -20);

  // The fan stopped switches cooling off: the cleared and the set radio each report.
  status.clear();
  p.fanSlider->setValue(0);
  EXPECT_TRUE(p.offRadio->isChecked());
  EXPECT_EQ(status.last(), QVariantList({false, 0}));
  EXPECT_FALSE(p.applyButton->isEnabled());
  EXPECT_EQ(fan.last()[0].toInt(), 0);

  p.enableTecOn(false);
  EXPECT_FALSE(p.onRadio->isEnabled());
  EXPECT_FALSE(p.tempBox->isEnabled());
}

TEST(GainPanel, MaxModeSetsAvailabilityAndModeTheCheck) {
  HvGainPanel p(nullptr);
  p.setGainMode(1, 2, true);
  EXPECT_FALSE(p.hdrRadio->isEnabled());
  EXPECT_TRUE(p.hdrRadio->isChecked());
  EXPECT_EQ(p.GetGainMode(), 2);
  p.setGainMode(2, 0, true);
  EXPECT_TRUE(p.hdrRadio->isEnabled());
  EXPECT_EQ(p.GetGainMode(), 0);
  QSignalSpy spy(&p, &HvGainPanel::clickedGain);
  p.hcgRadio->click();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0], QVariantList({1, true}));
  EXPECT_TRUE(p.groupBox()->isEnabled());
  p.setGainMode(0, 0, true);
  EXPECT_FALSE(p.groupBox()->isEnabled());
  p.setGainMode(2, 1, true);  // no setter enables the box again
  EXPECT_FALSE(p.groupBox()->isEnabled());
}

TEST(FramePanel, EveryPositionChangeGoesOut) {
  HvFramePanel p(nullptr);
  EXPECT_EQ(p.speedSlider->maximum(), 3);
  QSignalSpy spy(&p, &HvFramePanel::valueFrameSpeedChanged);
  p.setFrameSpeedValue(1, 0, 2);
  EXPECT_EQ(p.speedSlider->maximum(), 2);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toInt(), 1);
  p.setFrameSpeedValue(1, 0, 0);
  EXPECT_EQ(spy.count(), 1);
}

TEST(PowerPanel, EachLightSourceGivesItsCodeAndExposureStep) {
  struct Case {
    int index;
    int code;
    float step;
  } cases[] = {{1, 1, 10.0f}, {0, 0, 25.0f / 3.0f}, {2, 2, 0.001f}};
  HvPowerPanel p(nullptr);
  EXPECT_EQ(p.GetCheckedIndex(), -1);
  for (const Case& c : cases) {
    QSignalSpy freq(&p, &HvPowerPanel::clickedLightFrequency), step(&p, &HvPowerPanel::expTimeStepChanged);
    p.setChecked(c.index, true);
    ASSERT_EQ(freq.count(), 1) << c.index;
    EXPECT_EQ(freq[0], QVariantList({c.code, true}));
    ASSERT_EQ(step.count(), 1);
    EXPECT_EQ(step[0][0].toFloat(), c.step);
    EXPECT_EQ(p.GetCheckedIndex(), c.code);
    p.setChecked(c.index, true);  // already checked: nothing
    p.setChecked(7, true);
    EXPECT_EQ(freq.count(), 1);
  }
}

TEST(SamplePanel, ModesCheckTheirRadioAndOthersDisableThePanel) {
  HvSamplePanel p(nullptr);
  EXPECT_EQ(p.GetSubSampleMode(), -1);
  p.setSubSampleMode(1, true);
  EXPECT_TRUE(p.skipRadio->isChecked());
  QSignalSpy spy(&p, &HvSamplePanel::clickedSubSample);
  p.binRadio->click();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0], QVariantList({0, true}));
  p.setSubSampleMode(5, true);
  EXPECT_FALSE(p.groupBox()->isEnabled());
}

TEST(BitdepthPanel, TheHighDepthRadioFollowsTheCamerasBits) {
  MapLoader ml;
  ml.insert("ids_bits", "%d bits", false);
  HvBitdepthPanel p(nullptr);
  EXPECT_EQ(p.lowRadio->text(), "8 bits");
  p.setBitdepthMode(8, 0, true);
  EXPECT_FALSE(p.highRadio->isEnabled());
  EXPECT_EQ(p.highRadio->text(), "16 bits");
  EXPECT_TRUE(p.lowRadio->isChecked());
  p.setBitdepthMode(12, 1, true);
  EXPECT_TRUE(p.highRadio->isEnabled());
  EXPECT_EQ(p.highRadio->text(), "12 bits");
  EXPECT_EQ(p.GetBitdepthMode(), 1);
  p.setBitdepthMode(9, 0, true);  // unknown depth: texts and availability stay
  EXPECT_EQ(p.highRadio->text(), "12 bits");
  EXPECT_EQ(p.GetBitdepthMode(), 0);
  QSignalSpy spy(&p, &HvBitdepthPanel::clickedBitdepth);
  p.highRadio->click();
  EXPECT_EQ(spy[0], QVariantList({1, true}));
  // A translation's own percent signs are text, not a format.
  ml.insert("ids_bits", "%s %d%%", false);
  EXPECT_EQ(HvBitdepthPanel::bitsText(10), "%s 10%%");
}

}  // namespace
