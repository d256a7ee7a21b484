// Jv34 on both boards as the camera receives its programming.
#include "models/cmos/jv34.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "models/cmos/cmos_test_support.h"

namespace brivo {
namespace {

using testing::Cat;
using testing::P;
using testing::Seq;
using testing::W;

class Jv34 : public testing::CmosRig<CJv34> {
 protected:
  Jv34() : CmosRig(0x6014, "Jv34") {}
  void SetUp() override {
    CmosRig::SetUp();
    cam->Sensor().Set(0, 0x2E01);
  }
  // The variant board, whose resolution-mode request answers this status.
  void VariantBoard(uint8_t resModeStatus) {
    cam->SetBoardVariant(1);
    cam->SetExtraRequestHandler(
        [resModeStatus](uint8_t req, bool in, uint16_t, uint16_t, uint8_t* data, uint16_t, int* result) {
          if (req != 47 || !in) return false;
          data[0] = resModeStatus;
          *result = 1;
          return true;
        });
  }
};

TEST_F(Jv34, StartOnThePlainBoard) {
  Open();
  EXPECT_FALSE(dev->VariantBoard());
  helper.resolution = 2;
  helper.speed = 5;
  helper.exposure = 85000;
  ASSERT_EQ(dev->OpenCamera(2), S_OK);
  EXPECT_EQ(Since(), Cat({{"req 10 in 0/0", W(0x0103, 0x100), P(100)},
                          {W(0x30E8, 0x8000), W(0x0112, 0x0C0C), W(0x301A, 0x10), W(0x3064, 0x805), W(0x301E, 0xA8),
                           W(0x31AE, 0x301), W(0x3176, 0x4000)},
                          {W(0x0100, 0), W(0x0104, 0x100), P(10)},
                          {W(0x0300, 8), W(0x0302, 2), W(0x0308, 8), W(0x030A, 4), W(0x0304, 4), W(0x0306, 0x80)},
                          {P(5), W(0x0104, 0), P(20)},
                          {W(0x0100, 0), W(0x0104, 0x100), W(0x0344, 288), W(0x0348, 4377), W(0x0346, 32),
                           W(0x034A, 3313), W(0x3040, 455), W(0x3016, 0x111), W(0x0400, 0), W(0x0404, 16),
                           W(0x034C, 1024), W(0x034E, 822), W(0x300A, 980), W(0x0104, 0)},
                          {W(0x301A, 0x10DE), P(30)},
                          // Line length 2200: 85000 x 48 / 2200 = 1854 lines.
                          {W(0x0100, 0), W(0x300C, 2200), P(20), W(0x0100, 0x100), P(30), W(0x3012, 1854)},
                          {P(10), W(0x0100, 0), P(10), W(0x0100, 0x100), P(10)}}));
  Mark();
  ASSERT_EQ(dev->SetExpoAGain(100), S_OK);
  EXPECT_EQ(Since(), (Seq{W(0x0104, 0x100), W(0x3056, 0x1069), W(0x3058, 0x204F), W(0x305A, 0x2051), W(0x305C, 0x1069),
                          W(0x0104, 0)}));
  Mark();
  dev->StopCamera();
  EXPECT_EQ(Since(), (Seq{W(0x0103, 0x100), P(100)}));
}

TEST_F(Jv34, VariantBoardBinsWithItsOwnClockAndReportsAFailedResolutionMode) {
  for (uint8_t status : {uint8_t{8}, uint8_t{5}}) {
    SCOPED_TRACE(int(status));
    VariantBoard(status);
    Open();
    ASSERT_TRUE(dev->VariantBoard());
    helper.resolution = 1;
    helper.speed = 0;
    helper.mode = 0;  // bin
    helper.exposure = 85000;
    const HRESULT hr = dev->OpenCamera(1);
    EXPECT_EQ(hr, status == 8 ? S_OK : E_FAIL) << "a refused resolution mode reaches the caller";
    const Seq s = Since();
    const Seq window = {"req 47 in 1/0", W(0x0100, 0),    W(0x0104, 0x100), W(0x0344, 286), W(0x0348, 4383),
                        W(0x0346, 32),   W(0x034A, 3317), W(0x3040, 1731),  W(0x0400, 0),   W(0x0404, 16),
                        W(0x034C, 2052), W(0x034E, 1644), W(0x300A, 1800),  W(0x0104, 0)};
    const auto at = std::search(s.begin(), s.end(), window.begin(), window.end());
    EXPECT_NE(at, s.end()) << "the window is written either way";
    // Line 2 x 4200 in bin mode; 85000 x 36 / 8400 = 364 lines.
    const Seq speed = {W(0x300C, 8400), P(20), W(0x3012, 364)};
    EXPECT_NE(std::search(s.begin(), s.end(), speed.begin(), speed.end()), s.end());
    EXPECT_EQ(dev->LineLengthMember(), 8400u);
    Mark();
  }
}

TEST_F(Jv34, ModeAtFullResolutionOnlyStoresIt) {
  Open();
  helper.resolution = 0;
  helper.mode = 1;
  dev->SetMode(0);
  EXPECT_EQ(helper.mode, 0);
  EXPECT_TRUE(Since().empty());
}

TEST_F(Jv34, ASensorThatNeverAnswersItsIdFailsAfterThreeSeconds) {
  cam->Sensor().Set(0, 0x2C00);
  Open();
  const uint32_t before = MonotonicMs();
  EXPECT_EQ(dev->OpenCamera(2), E_GEN_FAILURE);
  EXPECT_GE(MonotonicMs() - before, 3000u);
  EXPECT_LE(MonotonicMs() - before, 3050u);
}

TEST(Jv34Lines, LineTableAndClamp) {
  EXPECT_EQ(jv34::LineLength(false, 5, 2, true), 2200u);
  EXPECT_EQ(jv34::LineLength(true, 0, 1, false), 8400u);
  EXPECT_EQ(jv34::LineLength(true, 6, 2, false), 9000u);
  EXPECT_EQ(jv34::LineLength(true, 6, 0, false), 4500u);
  EXPECT_EQ(jv34::ExposureLines(2000000, 48, 1000), 0xFFFF) << "clamped, not wrapped";
  EXPECT_EQ(jv34::ExposureLines(1000, 48, 0), 0);
}

}  // namespace
}  // namespace brivo
