// The live geometry: displayed sizes under region, binning and rotation, the zoom, and the region rule.
#include <gtest/gtest.h>

#include "camera/camera_types.h"
#include "capture/live_state.h"

namespace {

// Gives each test its own default state, since gtest builds a new fixture object for every TEST_F.
struct LiveState : ::testing::Test {
  LiveVideoState live;
};

}  // namespace

TEST_F(LiveState, ResetIsEmptyWithUnitZoomAndBinning) {
  live.width = 640;
  live.binning = 4;
  live.zoomNumerator = 3;
  // Assigning empty braces brings back the member initialisers, so the zoom is 1 : 1 again rather
  // than 3 : 1.
  live = {};
  const LiveVideoState& s = live;
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(s.binning, 1);
  EXPECT_EQ(s.zoomNumerator, 1);
  EXPECT_EQ(s.zoomDenominator, 1);
  EXPECT_FALSE(s.roiActive);
  EXPECT_EQ(s.FrameWidth(), 0);
  EXPECT_EQ(s.DisplayHeight(), 0);
}

TEST_F(LiveState, FrameSizeTakesRegionRotationAndBinningRoundedDownToEven) {
  // The rounding comes after the swap: 1920 x 1081 at 90 has the base width 1081, which becomes
  // 1080. In the row with region 801 and binning 2 the integer division already gives 400, so
  // clearing the lowest bit changes nothing.
  const struct {
    int width, height, binning, rotation;
    bool roi;
    int roiW, roiH;
    int frameW, frameH;
  } cases[] = {
      {2592, 1944, 3, 0, false, 0, 0, 864, 648},
      {2590, 1944, 3, 0, false, 0, 0, 862, 648},  // 863 is odd
      {1920, 1081, 1, 90, false, 0, 0, 1080, 1920},
      {1920, 1081, 1, 270, false, 0, 0, 1080, 1920},
      {1920, 1080, 1, 180, false, 0, 0, 1920, 1080},
      {1920, 1080, 2, 0, true, 801, 600, 400, 300},
      {1920, 1080, 1, 90, true, 800, 601, 600, 800},
      {1920, 1080, 0, 0, false, 0, 0, 1920, 1080},  // binning not set yet counts as 1
  };
  for (const auto& c : cases) {
    LiveVideoState s;
    s.width = c.width;
    s.height = c.height;
    s.binning = c.binning;
    s.rotation = c.rotation;
    // Written directly and not through SetRoiFields, so roiActive alone decides whether the region
    // sizes count.
    s.roiActive = c.roi;
    s.roiWidth = c.roiW;
    s.roiHeight = c.roiH;
    EXPECT_EQ(s.FrameWidth(), c.frameW) << c.width << "x" << c.height << " rot " << c.rotation;
    EXPECT_EQ(s.FrameHeight(), c.frameH) << c.width << "x" << c.height << " rot " << c.rotation;
  }
}

TEST_F(LiveState, DisplaySizeIsTheFrameAtTheZoomRoundedToNearest) {
  LiveVideoState& s = live;
  s.width = 1000;
  s.height = 750;
  s.zoomNumerator = 1;
  s.zoomDenominator = 3;
  // 1000 / 3 is 333.33 and goes down; 750 / 3 is exact.
  EXPECT_EQ(s.DisplayWidth(), 333);
  EXPECT_EQ(s.DisplayHeight(), 250);
  s.zoomNumerator = 2;
  EXPECT_EQ(s.DisplayWidth(), 667);  // 666.67 rounds up
}

TEST_F(LiveState, RegionOfTheWholeFrameAtTheOriginTurnsTheRegionOff) {
  LiveVideoState& s = live;
  s.width = 1280;
  s.height = 960;
  s.SetRoiFields(640, 480, 10, 20);
  EXPECT_TRUE(s.roiActive);
  EXPECT_EQ(s.roiX, 10);
  EXPECT_EQ(s.roiY, 20);
  EXPECT_EQ(s.roiWidth, 640);
  EXPECT_EQ(s.roiHeight, 480);
  // The whole frame but moved is still a region.
  s.SetRoiFields(1280, 960, 2, 0);
  EXPECT_TRUE(s.roiActive);
  s.SetRoiFields(1280, 960, 0, 0);
  EXPECT_FALSE(s.roiActive);
  // The fields held 1280, 960 and 2 just before, so a zero sum shows that they are wiped along
  // with the flag.
  EXPECT_EQ(s.roiX + s.roiY + s.roiWidth + s.roiHeight, 0);
}

TEST_F(LiveState, CameraRegionOfAnotherKindOrWithoutInterfaceClearsTheRegion) {
  LiveVideoState& s = live;
  s.width = 1280;
  s.height = 960;
  // A region has to be in force first; a cleared state looks like the default one and would prove
  // nothing.
  s.SetRoiFields(640, 480, 10, 20);
  s.UpdateRoiFromCamera(kKindCamera, nullptr);
  EXPECT_FALSE(s.roiActive);
  EXPECT_EQ(s.roiWidth, 0);
  s.SetRoiFields(640, 480, 10, 20);
  // The kind matches here, so the null pointer alone leads to ClearRoi.
  s.UpdateRoiFromCamera(kKindNative, nullptr);
  EXPECT_FALSE(s.roiActive);
}

TEST(LiveStartTrigger, EngineeringModeTakesTheStoredModeWithinWhatTheCameraHas) {
  // The stored 3 and -1 fall back to 0, and 2 becomes 1 without an external trigger.
  const struct {
    bool engineering;
    int stored;
    bool external;
    int mode;
  } cases[] = {{false, 2, true, 0}, {true, 2, true, 2}, {true, 2, false, 1}, {true, 3, true, 0},
               {true, 1, false, 1}, {true, -1, true, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(LiveStartTriggerMode(c.engineering, c.stored, c.external), c.mode)
        << c.engineering << " " << c.stored << " " << c.external;
}
