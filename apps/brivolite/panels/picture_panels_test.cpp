// The colour, chroma and miscellaneous panels headless: setters that move sliders like a drag, signed
// limits through the unsigned setters, slider press and release, and the colour/grey/negative choice.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>

#include "hv_picture_panels.h"

namespace {

TEST(ColorPanel, SettersMoveTheSlidersLikeADragAndKeepSignedLimits) {
  HvColorPanel p(nullptr);
  EXPECT_EQ(p.satValue->text(), "128");
  QSignalSpy bri(&p, &HvColorPanel::valueBriChanged);
  p.setBriValue(10, 0, 0);
  EXPECT_EQ(p.briSlider->minimum(), -64);
  ASSERT_EQ(bri.count(), 1);
  EXPECT_EQ(bri[0][0].toInt(), 10);
  EXPECT_EQ(p.briValue->text(), "10");
  p.setBriValue(10, 0, 0);
  EXPECT_EQ(bri.count(), 1);

  p.setHueValue(0, 0, 10);
  p.setHueValue(static_cast<unsigned>(-20), static_cast<unsigned>(-180), 180u);
  EXPECT_EQ(p.hueSlider->minimum(), -180);
  EXPECT_EQ(p.getHueSliderPos(), -20);
  EXPECT_EQ(p.hueValue->text(), "-20");

  QSignalSpy dft(&p, &HvColorPanel::clickedColorDft);
  p.defaultsButton->click();
  EXPECT_EQ(dft.count(), 1);
}

TEST(ColorPanel, EachSliderForwardsItsPressAndRelease) {
  HvColorPanel p(nullptr);
  for (QSlider* s : {p.hueSlider, p.satSlider, p.briSlider, p.conSlider, p.gamSlider}) {
    QSignalSpy pressed(&p, &HvColorPanel::sliderPressed), released(&p, &HvColorPanel::sliderReleased);
    emit s->sliderPressed();
    emit s->sliderReleased();
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 1);
  }
}

TEST(ChromaPanel, ModesSelectTheirRadioAndOnlyClicksEmit) {
  HvChromaPanel two(nullptr, false), three(nullptr, true);
  two.show();
  three.show();
  EXPECT_FALSE(two.negRadio->isVisible());
  EXPECT_TRUE(three.negRadio->isVisible());
  EXPECT_TRUE(two.IsPolyMode());
  QSignalSpy spy(&two, &HvChromaPanel::clickedColorMode);
  two.setColorMode(2);
  EXPECT_FALSE(two.colorRadio->isChecked());
  EXPECT_FALSE(two.grayRadio->isChecked());
  two.setColorMode(7);
  EXPECT_TRUE(two.IsPolyMode());
  two.setColorModeChecked(false);
  EXPECT_TRUE(two.grayRadio->isChecked());
  EXPECT_EQ(spy.count(), 0);
  two.colorRadio->click();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0], QVariantList({0, true}));
  three.negRadio->click();
  EXPECT_FALSE(three.IsPolyMode());
  // Collapsing emits nothing.
  two.hideGroupBox();
  EXPECT_EQ(spy.count(), 1);
}

TEST(MiscPanel, SlidersReportTheirValueThenShowIt) {
  HvMiscPanel p(nullptr);
  QSignalSpy srp(&p, &HvMiscPanel::valueSharpnessChanged), den(&p, &HvMiscPanel::valueDenoiseChanged),
      dft(&p, &HvMiscPanel::clickedMiscDefault);
  p.setSharpnessValue(300, 0, 500);
  EXPECT_EQ(p.srpSlider->maximum(), 500);
  EXPECT_EQ(srp[0][0].toInt(), 300);
  EXPECT_EQ(p.srpValue->text(), "300");
  p.denSlider->setValue(4);
  EXPECT_EQ(den[0][0].toInt(), 4);
  p.defaultsButton->click();
  EXPECT_EQ(dft.count(), 1);
}

}  // namespace
