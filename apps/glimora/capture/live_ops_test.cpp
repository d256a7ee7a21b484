// The live geometry changes and overlay rules headless: the order of the calls, the conversions between
// sensor and display, the zone grid and the exposure progress.
#include <gtest/gtest.h>

#include "capture/exposure_progress.h"
#include "capture/live_ops.h"

namespace {

struct Port {
  std::vector<std::string> log;
  std::optional<IRect> roi;
  std::optional<int> option;
  LiveGeometryPort port;
  Port() {
    port.getRoi = [this] { return roi; };
    port.putRoi = [this](const IRect& r) {
      log.push_back("roi " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                    std::to_string(r.bottom));
    };
    port.getOption = [this](int) { return option; };
    port.putOption = [this](int o, int v) { log.push_back("option " + std::to_string(o) + "=" + std::to_string(v)); };
    port.putSize = [this](int w, int h) { log.push_back("size " + std::to_string(w) + "x" + std::to_string(h)); };
    port.closeRegionTools = [this] { log.push_back("close"); };
    port.reload = [this] { log.push_back("reload"); };
  }
};

WString Key(const char* key) { return Utf8ToW(std::string(key).substr(4)); }

}  // namespace

TEST(LiveGeometry, TheSizeGoesToTheLibraryBeforeTheOptionGoesToTheCamera) {
  LiveVideoState live;
  live.width = 2592;
  live.height = 1944;
  Port p;
  p.option = 1;
  EXPECT_TRUE(SetLiveBinning(live, 2, false, p.port));
  EXPECT_EQ(p.log, (std::vector<std::string>{"close", "size 1296x972", "option 23=2", "reload"}));
  p.log.clear();
  p.option = 2;
  EXPECT_FALSE(SetLiveBinning(live, 2, false, p.port));  // unchanged
  p.option.reset();
  EXPECT_FALSE(SetLiveRotation(live, 90, false, p.port));  // unreadable
  EXPECT_TRUE(p.log.empty());
  live.binning = 1;
  EXPECT_TRUE(SetLiveRotation(live, 90, true, p.port));
  EXPECT_EQ(p.log, (std::vector<std::string>{"close", "size 1944x2592", "option 24=90", "reload"}));
  // A region the camera already has changes nothing; another is stored, sent after the size.
  live.rotation = 0;
  p.log.clear();
  p.roi = IRect{100, 100, 612, 484};
  EXPECT_FALSE(ApplyLiveRoi(live, {100, 100, 612, 484}, p.port));
  EXPECT_TRUE(p.log.empty());
  EXPECT_TRUE(ApplyLiveRoi(live, {0, 0, 512, 384}, p.port));
  EXPECT_EQ(p.log, (std::vector<std::string>{"close", "size 512x384", "roi 0,0,512,384", "reload"}));
  EXPECT_TRUE(live.roiActive);
  p.log.clear();
  EXPECT_TRUE(RemoveLiveRoi(live, p.port));
  EXPECT_EQ(p.log, (std::vector<std::string>{"close", "size 2592x1944", "roi 0,0,0,0", "reload"}));
  EXPECT_FALSE(RemoveLiveRoi(live, p.port));  // none active: nothing
}

TEST(LiveGeometry, SelectionsAndRectanglesBetweenSensorAndDisplay) {
  LiveVideoState s;
  s.width = 2000;
  s.height = 1000;
  // Even edges, and the size test after them.
  EXPECT_EQ(*RoiSelectionToSensor({11, 21, 200, 300}, s, {}), (IRect{10, 20, 200, 300}));
  EXPECT_EQ(RoiSelectionToSensor({10, 20, 43, 300}, s, {})->right, 44);  // 33 wide becomes 34
  EXPECT_FALSE(RoiSelectionToSensor({10, 20, 42, 300}, s, {}));          // 32 wide is refused
  // Rotation 90 without a region: (10, 20, 110, 220) goes back as (20, H - 110, 220, H - 10).
  s.rotation = 90;
  EXPECT_EQ(*RoiSelectionToSensor({10, 20, 110, 220}, s, {}), (IRect{20, 890, 220, 990}));
  // Inside a region, with a horizontal flip the offset is mirrored.
  s.rotation = 0;
  s.roiActive = true;
  s.roiX = 100;
  s.roiY = 50;
  s.roiWidth = 800;
  s.roiHeight = 600;
  EXPECT_EQ(*RoiSelectionToSensor({0, 0, 100, 100}, s, {true, false}), (IRect{2000 - 1200, 50, 2000 - 1100, 150}));
  // Sensor to display and back is the identity for every rotation and flip.
  for (int rot : {0, 90, 180, 270})
    for (Flips f : {Flips{}, Flips{true, false}, Flips{false, true}, Flips{true, true}}) {
      const FRect r{10, 20, 110, 220};
      EXPECT_EQ(TransformSensorRect(TransformSensorRect(r, s, f, rot, false), s, f, rot, true), r) << rot;
    }
  EXPECT_EQ(TransformSensorRect({10, 20, 110, 220}, s, {}, 180, false), (FRect{690, 380, 790, 580}));
  EXPECT_EQ(CentredAuxRect({0, 0, 1000, 500}), (FRect{400, 200, 600, 300}));
  EXPECT_EQ(CentredAuxRect({0, 0, 50, 500}), (FRect{5, 50, 45, 450}));
}

TEST(LiveOverlays, ViewRectanglesZoneCellsAndCaptions) {
  LiveVideoState s;
  s.width = 1200;
  s.height = 900;
  s.binning = 2;
  EXPECT_EQ(LiveOverlayToView({100, 100, 300, 200}, 1, s), (IRect{50, 50, 150, 100}));
  EXPECT_EQ(LiveOverlayToView({100, 100, 300, 200}, 4, s), (IRect{100, 100, 300, 200}));  // grey calibration
  EXPECT_EQ(GetZoneIndex(10, 10, 0, 3, s), -1);
  // Frame 600 x 450 at binning 2: cells of 200 x 150; the right edge stays in the last column.
  EXPECT_EQ(GetZoneIndex(600, 10, 3, 3, s), 2);
  EXPECT_EQ(GetZoneIndex(250, 160, 3, 3, s), 4);
  EXPECT_EQ(GetZoneIndex(-5, 1000, 3, 3, s), 6);
  s.binning = 3;
  s.rotation = 90;
  const auto size = RoiCaptionSize({0, 0, 900, 600}, s);
  EXPECT_EQ(size.first, 200);  // the sensor height ÷ 3, even
  EXPECT_EQ(size.second, 300);
}

// Rectangles at one place (white balance and exposure at their default places): their captions side by side
// on the top edge, or a line up where the view ends; captions apart from the others stay where they are.
TEST(LiveOverlays, CaptionsOfRectanglesAtOnePlaceStandApart) {
  const FRect at{100, 80, 190, 95};  // 90 wide, 15 high
  const std::vector<FRect> placed = SeparateCaptions({at, at, at, {400, 300, 450, 315}}, 1000);
  EXPECT_EQ(placed[0], at);
  EXPECT_EQ(placed[1], (FRect{196, 80, 286, 95}));
  EXPECT_EQ(placed[2], (FRect{292, 80, 382, 95}));
  EXPECT_EQ(placed[3], (FRect{400, 300, 450, 315}));
  // Without room to the right, a line up.
  const std::vector<FRect> narrow = SeparateCaptions({at, at}, 250);
  EXPECT_EQ(narrow[1], (FRect{100, 64, 190, 79}));
}

TEST(ExposureProgress, ShownFromThreeSecondsInTheFormTheTotalNeeds) {
  ExposureProgress p{1, 29, 1, 0};
  EXPECT_FALSE(FormatExposureProgress(p, 1000, Key));
  p.duration = 30;
  auto t = FormatExposureProgress(p, 1500, Key);
  ASSERT_TRUE(t);
  EXPECT_EQ(WToUtf8(t->text), "exposure: 50%; 1.5 / 3.0");
  p.duration = 950 * 60;  // 95 minutes: the hours form from the first second
  EXPECT_EQ(WToUtf8(FormatExposureProgress(p, 1000, Key)->text), "exposure: 0%; 0:00:01.0 / 1:35:00.0");
  p.duration = 6000;  // ten minutes
  EXPECT_EQ(WToUtf8(FormatExposureProgress(p, 75500, Key)->text), "exposure: 12%; 01:15.5 / 10:00.0");
  p.duration = 1200;
  EXPECT_EQ(WToUtf8(FormatExposureProgress(p, 5000, Key)->text), "exposure: 4%; 0:05.0 / 2:00.0");
  p.duration = 150;
  p.count = 2;
  p.state = 3;
  t = FormatExposureProgress(p, 999999, Key);  // past the end: one duration at most
  EXPECT_EQ(t->percent, 50);
  EXPECT_EQ(WToUtf8(t->text), "delay: 50%; 15.0 / (15.0 mul 2)");
}
