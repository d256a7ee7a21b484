// UVC cameras end to end through the real udev, open, ioctl and read calls: the suite runs under
// brivo-emucam with one emulated camera of each control family (elsewhere it skips). Each camera is listed,
// opened, streams through the whole frame path and takes a setting of its family's own route; unplugging
// and plugging again reach the list.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <tuple>

#include <QSignalSpy>

#include "camera_test_support.h"
#include "hv_scamera.h"

namespace {

std::vector<tagHVSCMOSDev> listed() {
  return HvSCameraF::m_pSCam ? HvSCameraF::m_pSCam->enumSCMOSDevice() : std::vector<tagHVSCMOSDev>{};
}

class UvcE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HvSCameraF::instance() || listed().empty()) GTEST_SKIP() << "no UVC camera attached (run under brivo-emucam --uvc)";
  }
  TestCameraHost host;
};

}  // namespace

TEST_F(UvcE2E, EveryFamilyIsListedStreamsAndTakesItsOwnRoute) {
  struct Case {
    const char* id;
    const char* name;
    int family;
    bool extensionUnit;
    int width;
  };
  // The Wq06 camera's first format (Motion-JPEG 1920 x 1080) is not used: it starts in the next.
  const Case cases[] = {{"1e4e0100", "HD USB Camera", 3, false, 1920},
                        {"50010547", "TARVO2P", 4, false, 1920},
                        {"0547abcd", "FENN2A", 5, false, 1920},
                        {"0547ab01", "HD Camera KFD 01", 6, false, 1920},
                        {"aa47510b", "Microscope Camera 510B", 3, true, 1280}};
  const auto devices = listed();
  ASSERT_EQ(devices.size(), std::size(cases));
  for (size_t i = 0; i < devices.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(devices[i].id, c.id);
    EXPECT_EQ(devices[i].name, c.name);
    HvSCamera cam(devices[i].id, QString::fromStdString(devices[i].name));
    ASSERT_EQ(cam.openDevice(), 0) << c.id;
    EXPECT_EQ(cam.camType(), c.family) << c.id;
    EXPECT_EQ(cam.xuCtrl(), c.extensionUnit) << c.id;
    QSignalSpy shown(&cam, &HvCamera::frameDelivered);
    ASSERT_TRUE(spinUntil([&] { return shown.count() >= 3; })) << c.id;
    EXPECT_EQ(cam.frameWidth(), c.width) << c.id;
    HvSCMOS* d = cam.driver();
    // Manual exposure, then one setting by the family's route, read back from the camera.
    cam.onAutoExpStateChanged(0);
    switch (c.family) {
      case 3:
        cam.onExpGainValueChanged(c.extensionUnit ? 300 : 42);
        EXPECT_EQ(d->getGain(), c.extensionUnit ? 291 : 42) << c.id;  // the Wq06 sensor's 0.15 dB steps
        break;
      case 4:
        cam.onExpGainValueChanged(33);  // register 14 behind gamma and hue
        EXPECT_EQ(d->getGain(), 33);
        break;
      case 5:
        cam.onExpTimeValueChanged(20000);  // brightness carries the exposure time
        EXPECT_EQ(d->getExposureTime(), 20000);
        // Its control-code mailbox needs roll, which uvcvideo does not map: those settings are not offered.
        EXPECT_FALSE(cam.currentParams()[kAutoExposureTarget].supported);
        break;
      case 6: {
        // Gains, one a control: the panel shows them as the camera gives them.
        const CameraParam& p = cam.currentParams();
        for (int gain : {kWhiteBalanceR, kWhiteBalanceG, kWhiteBalanceB})
          EXPECT_EQ(std::make_tuple(p[gain].value, p[gain].min, p[gain].max, p[gain].supported),
                    std::make_tuple(int64_t{128}, int64_t{0}, int64_t{255}, true))
              << gain;
        cam.onWBRValueChanged(77);  // focus carries the red gain
        EXPECT_EQ(d->getWBRed(), 77);
        break;
      }
    }
    cam.closeDevice();
  }
}

// A camera unplugged while it streams opens and streams again once it is plugged back, as many times as that
// happens.
TEST_F(UvcE2E, UnpluggedWhileLiveItStreamsAgainOncePluggedBack) {
  const size_t attached = listed().size();
  const std::string id = listed()[0].id;
  QSignalSpy plugged(HvSCameraF::instance(), &HvSCameraF::scmosHotPlug);
  HvSCamera cam(id, "Unplugged camera");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(cam.openDevice(), 0);
    QSignalSpy shown(&cam, &HvCamera::frameDelivered);
    ASSERT_TRUE(spinUntil([&] { return shown.count() >= 3; }));
    const int plugs = static_cast<int>(plugged.count());
    ASSERT_EQ(::kill(::getppid(), SIGUSR1), 0);  // brivo-emucam unplugs its cameras
    ASSERT_TRUE(spinUntil([] { return listed().empty(); }));
    EXPECT_GT(plugged.count(), plugs);
    cam.closeDevice();
    ASSERT_EQ(::kill(::getppid(), SIGUSR2), 0);
    ASSERT_TRUE(spinUntil([&] { return listed().size() == attached; }));
  }
  ASSERT_EQ(cam.openDevice(), 0);
  QSignalSpy shown(&cam, &HvCamera::frameDelivered);
  EXPECT_TRUE(spinUntil([&] { return shown.count() >= 3; }));
  cam.closeDevice();
}
