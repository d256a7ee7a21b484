// The UVC camera object headless, over the real driver: cameras from a factory of the test's, either the
// emulated camera's V4L2 node opened in process (frames) or its firmware by raw class requests (every route
// of every family reachable).
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cstring>
#include <map>

#include "camera_test_support.h"
#include "hv_scamera.h"
#include "testing/scene.h"
#include "uvc_driver.h"
#include "uvc_ids.h"
#include "uvc_test_support.h"
#include "v4l2_capture.h"

using brivo::testing::UvcDevice;
using brivo::testing::UvcV4l2Node;

namespace {

// Both enumeration and creation work from what add() registered under the id text of vendor and
// product. Adding the same pair twice replaces the camera in the map but lists it twice.
class TestFactory : public HVSCMOSCAMERA {
 public:
  struct Camera {
    std::shared_ptr<UvcDevice> device;
    std::shared_ptr<UvcV4l2Node> node;  // null: controls only, by raw requests
  };
  std::vector<tagHVSCMOSDev> enumSCMOSDevice() override { return list; }
  // The id has to be one that add() registered: operator[] would make an entry without a device
  // for any other.
  std::unique_ptr<HvSCMOS> createSCMOSCamera(const std::string& id) override {
    Camera& c = cameras[id];
    // The missing node decides the route: controls go to the emulated firmware as raw requests and
    // no frame ever comes, so tests that wait for frames must add the camera with frames set.
    if (!c.node)
      return std::make_unique<HVSCMOSUVC>(id, std::make_unique<ControlOnlyCapture>(std::make_unique<DeviceTransport>(c.device)));
    return std::make_unique<HVSCMOSUVC>(id, HVSCMOSV4L2::open(id, "/dev/video0", {}, nodeOpener(c.node)));
  }
  // Returns the device so that a test can change or read the firmware's registers behind the
  // driver's back.
  std::shared_ptr<UvcDevice> add(uint16_t vendor, uint16_t product, bool frames) {
    const std::string id = uvcIdText(vendor, product);
    auto d = std::make_shared<UvcDevice>(vendor, product);
    cameras[id] = {d, frames ? std::make_shared<UvcV4l2Node>(d, UvcV4l2Node::Options{}) : nullptr};
    list.push_back({id, d->ProductName()});
    return d;
  }
  std::map<std::string, Camera> cameras;
  std::vector<tagHVSCMOSDev> list;
};

// Declared ahead of the camera in each test, so the camera is destroyed first and the factory is
// removed after it.
struct Rig {
  Rig() {
    auto f = std::make_unique<TestFactory>();
    // The raw pointer is taken before the move, because ownership passes to HvSCameraF; it is good
    // until the destructor installs null.
    factory = f.get();
    HvSCameraF::install(std::move(f));
  }
  ~Rig() { HvSCameraF::install(nullptr); }
  TestCameraHost host;
  TestFactory* factory = nullptr;
};

// Counts from the total at the call, so frames that came earlier do not satisfy the wait.
bool framesArrive(HvSCamera& cam, int n) {
  const uint32_t start = cam.totalFrames();
  return spinUntil([&] { return cam.totalFrames() >= start + uint32_t(n); });
}

}  // namespace

TEST(SCamera, OpensAStandardCameraAndShowsItsFramesInRgb) {
  Rig rig;
  rig.factory->add(0x1E4E, 0x0100, true);
  HvSCamera cam("1e4e0100", "HD USB Camera");
  ASSERT_EQ(cam.openDevice(), 0);
  EXPECT_EQ(cam.camType(), 3);
  EXPECT_TRUE(cam.displayName().endsWith("[HD USB Camera]"));
  EXPECT_EQ(cam.resolutions().size(), 3);
  ASSERT_TRUE(framesArrive(cam, 3));
  ASSERT_EQ(cam.frameWidth(), 1920);
  // The chart's red patch, now red first; the last row repeats the one above it.
  brivo::testing::ChartPatch red{};
  for (const auto& p : brivo::testing::Scene::ChartPatches())
    if (p.r > 150 && p.g < 80 && p.b < 80) red = p;
  const int stride = HvCamera::stride24(1920);
  // The patch's edges are fractions of the picture: their middle times 1080 gives the row and
  // times 1920 the column, at three bytes a pixel.
  const unsigned char* px = cam.frameData() + size_t(int((red.y0 + red.y1) / 2 * 1080) * stride) +
                            size_t(int((red.x0 + red.x1) / 2 * 1920) * 3);
  // The patch picked has red above 150 and blue below 80, so with the two channels exchanged both
  // checks would fail despite the tolerance of 12.
  EXPECT_NEAR(px[0], red.r, 12);
  EXPECT_NEAR(px[2], red.b, 12);
  EXPECT_EQ(std::memcmp(cam.frameData() + size_t(stride) * 1079, cam.frameData() + size_t(stride) * 1078, size_t(stride)), 0);
  cam.closeDevice();
  EXPECT_EQ(cam.frameData(), nullptr);
}

TEST(SCamera, EachFamilyGetsTheRecordsItsRoutesAnswer) {
  struct Case {
    uint16_t vendor, product;
    int family;
    bool flips, hue, brightness, green, sharpness, denoise;
    int64_t awbMax;
  };
  const Case cases[] = {
      {0x1E4E, 0x0100, 3, false, true, true, false, false, false, 1},
      {0x5001, 0x0547, 4, true, false, false, false, true, true, 2},
      {0x0547, 0xABCD, 5, true, false, false, false, false, true, 2},
      {0x0547, 0xAB01, 6, true, false, true, true, true, false, 2},
      {0xAA47, 0x510B, 3, true, true, true, true, false, false, 3},
  };
  for (const Case& c : cases) {
    // A fresh rig in each pass leaves one camera in the factory.
    Rig rig;
    rig.factory->add(c.vendor, c.product, false);
    // Settings persist under the device's name, so each product gets its own and one case cannot
    // load what another stored.
    HvSCamera cam(uvcIdText(c.vendor, c.product), QString("Family camera %1").arg(c.product));
    ASSERT_EQ(cam.openDevice(), 0) << c.product;
    const CameraParam& p = cam.currentParams();
    const std::string at = uvcIdText(c.vendor, c.product);
    EXPECT_EQ(cam.camType(), c.family) << at;
    EXPECT_EQ(p[kHFlip].supported, c.flips) << at;
    EXPECT_EQ(p[kHue].supported, c.hue) << at;
    EXPECT_EQ(p[kBrightness].supported, c.brightness) << at;
    EXPECT_EQ(p[kWhiteBalanceG].supported, c.green) << at;
    EXPECT_EQ(p[kSharpness].supported, c.sharpness) << at;
    EXPECT_EQ(p[kDenoise].supported, c.denoise) << at;
    EXPECT_TRUE(p[kAutoWhiteBalance].supported) << at;
    EXPECT_EQ(p[kAutoWhiteBalance].max, c.awbMax) << at;
    EXPECT_TRUE(p[kExposureTime].supported) << at;
    cam.closeDevice();
  }
}

TEST(SCamera, TheExposureSliderOfAStandardCameraStepsInLogTwo) {
  Rig rig;
  rig.factory->add(0x1E4E, 0x0100, false);
  HvSCamera cam("1e4e0100", "Slider camera");
  ASSERT_EQ(cam.openDevice(), 0);
  int lo = 0, hi = 0;
  // Each step doubles the time, so the way back is not exact: 10000 goes to step 7, and step 7
  // gives 7816.
  cam.getExpSliderRange(100, 1000000, &lo, &hi);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 13);
  EXPECT_EQ(cam.real2Slider(10000), 7);
  EXPECT_EQ(cam.slider2Real(7), 7816);
  cam.closeDevice();
}

TEST(SCamera, AnotherResolutionRestartsTheStreamAtItsSizeAndTheSameOneChangesNothing) {
  Rig rig;
  rig.factory->add(0x1E4E, 0x0100, true);
  HvSCamera cam("1e4e0100", "Resolution camera");
  ASSERT_EQ(cam.openDevice(), 0);
  ASSERT_TRUE(framesArrive(cam, 1));
  QSignalSpy events(&cam, &HvCamera::sendEvent);
  // Index 0 is already in force after opening, so the call has to return before it sends anything.
  cam.onCurPreviewResIndexChanged(0);
  EXPECT_EQ(events.count(), 0);
  cam.onCurPreviewResIndexChanged(2);
  ASSERT_GE(events.count(), 1);
  EXPECT_EQ(events.last().at(0).value<eEvent>(), evPreviewResolution);
  ASSERT_TRUE(framesArrive(cam, 2));
  EXPECT_EQ(cam.frameWidth(), 640);
  EXPECT_EQ(cam.currentParams()[kPreviewResolution].value, 2);
  cam.closeDevice();
}

// The mirror here is 1920 - x: the right edge 300 becomes the left edge 1620 and the left edge 100
// becomes 1820, while top and bottom stay at 100 and 200.
TEST(SCamera, AfterAHorizontalFlipTheExposureRegionShownIsTheCamerasMirrored) {
  Rig rig;
  rig.factory->add(0xAA47, 0x510B, false);
  HvSCamera cam("aa47510b", "Flip camera");
  ASSERT_EQ(cam.openDevice(), 0);
  ASSERT_TRUE(cam.isEXPROISupp());
  cam.onAuxRectChanged(QRect(QPoint(100, 100), QPoint(300, 200)), eAuxRectExp);
  // Made after the region is set, so the one signal counted is the flip's.
  QSignalSpy redraw(&cam, &HvCamera::auxRectChanged);
  cam.onHFlipClicked(true);
  EXPECT_EQ(redraw.count(), 1);
  QRect exp, wb;
  cam.getRects(exp, wb);
  EXPECT_EQ(exp, QRect(QPoint(1620, 100), QPoint(1820, 200)));
  cam.closeDevice();
}

TEST(SCamera, ThePollReportsWhatAutoExposureChangedAndSettingsOutliveTheCamera) {
  Rig rig;
  auto device = rig.factory->add(0x1E4E, 0x0100, false);
  {
    HvSCamera cam("1e4e0100", "Poll camera");
    ASSERT_EQ(cam.openDevice(), 0);
    ASSERT_EQ(cam.currentParams()[kAutoExposureEnable].value, 1);
    QSignalSpy events(&cam, &HvCamera::sendEvent);
    device->SetCurrent(1, 0x04, 300);  // the camera's own exposure: step 8
    cam.onMonitor();
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events.at(0).at(0).value<eEvent>(), evExposureTimeByCamera);
    EXPECT_EQ(events.at(0).at(1).toInt(), 31265);
    cam.onSatValueChanged(33);
    cam.closeDevice();
  }
  // Moves the device's saturation away from 33, so that finding 33 there after the next opening
  // proves the stored value was loaded and sent to the camera.
  device->SetCurrent(2, 0x07, 64);
  HvSCamera again("1e4e0100", "Poll camera");
  ASSERT_EQ(again.openDevice(), 0);
  EXPECT_EQ(again.currentParams()[kSaturation].value, 33);
  EXPECT_EQ(device->Current(2, 0x07), 33);
  again.closeDevice();
}
