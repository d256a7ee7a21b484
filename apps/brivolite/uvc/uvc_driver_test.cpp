// The driver's routes by family against the emulated camera's firmware reached by raw class requests: the
// standard controls, the register mailbox, the control-code mailbox and the extension-unit models.
#include <gtest/gtest.h>

#include <cstring>

#include "uvc_driver.h"
#include "uvc_ids.h"
#include "uvc_test_support.h"

using brivo::testing::UvcDevice;

namespace {

// Unit numbers of the emulated camera's camera terminal and processing unit. The selectors used
// with them below are those of the UVC standard, such as 0x06 for focus and 0x0B for zoom on the
// terminal.
constexpr uint8_t kCt = 1, kPu = 2;

// Joins a camera to an emulated device through raw control requests. The device must be declared
// before the camera, whose initializer uses it; shared ownership lets a test inspect the device
// while the transport holds it too.
struct Rig {
  explicit Rig(uint16_t vendor, uint16_t product)
      : device(std::make_shared<UvcDevice>(vendor, product)),
        camera(uvcIdText(vendor, product), std::make_unique<ControlOnlyCapture>(std::make_unique<DeviceTransport>(device))) {}
  std::shared_ptr<UvcDevice> device;
  HVSCMOSUVC camera;
};

}  // namespace

TEST(UvcDriver, FamilyFourReachesItsRegistersThroughGammaAndHue) {
  Rig r(0x5001, 0x0547);
  EXPECT_EQ(r.camera.family(), 4);
  EXPECT_TRUE(r.camera.isAutoExposureSupport());
  r.camera.setGain(20);
  // The rectangle is x, y, width, height, but the registers hold edges: 10 + 100 = 110 on the
  // right and 20 + 50 = 70 at the bottom.
  r.camera.setROI({10, 20, 100, 50});
  EXPECT_EQ(r.device->CameraRegisters().Value(14), 20);
  EXPECT_EQ(r.device->CameraRegisters().Value(113), 10);
  EXPECT_EQ(r.device->CameraRegisters().Value(114), 110);
  EXPECT_EQ(r.device->CameraRegisters().Value(115), 20);
  EXPECT_EQ(r.device->CameraRegisters().Value(116), 70);
  r.device->CameraRegisters().Set(12, 333);
  EXPECT_EQ(r.camera.getExposureTime(), 333);
  int64_t lo = 0, hi = 0, def = 0;
  r.camera.getDefaultExposureTime(&lo, &hi, &def);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 999);
  EXPECT_EQ(def, 16);
}

TEST(UvcDriver, FamilyFiveKeepsRedAndBlueInTheTwoBytesOfFocus) {
  Rig r(0x0547, 0xABCD);
  EXPECT_EQ(r.camera.family(), 5);
  // Both bytes start non-zero and different, so a write that disturbed the other colour would
  // show.
  r.device->SetCurrent(kCt, 0x06, 0x1234);
  r.camera.setWBRed(0x30);
  EXPECT_EQ(r.device->Current(kCt, 0x06), 0x1230);
  r.camera.setWBBlue(0x56);
  EXPECT_EQ(r.device->Current(kCt, 0x06), 0x5630);
  EXPECT_EQ(r.camera.getWBBlue(), 0x56);
}

TEST(UvcDriver, TheCodeMailboxSelectsItsCodeWithRollAndCarriesTheValueInZoom) {
  Rig r(0x0547, 0xAB01);
  EXPECT_EQ(r.camera.family(), 6);
  r.camera.setAutoExposure(false);
  EXPECT_EQ(r.device->CodeValue(19), 0);
  r.camera.setSaturation(77);
  EXPECT_EQ(r.device->CodeValue(23), 77);
  int64_t lo = 0, hi = 0, def = 0;
  // The three limits come from three different controls, so distinct values also prove that none
  // was swapped.
  r.camera.getDefaultTarget(&lo, &hi, &def);
  EXPECT_EQ(lo, 16);
  EXPECT_EQ(hi, 240);
  EXPECT_EQ(def, 128);
  // Codes with a control of their own go there: 17 brightness is the exposure time.
  r.camera.setExposureTime(12345);
  EXPECT_EQ(r.device->Current(kPu, 0x02), 12345);
}

TEST(UvcDriver, AutomaticWhiteBalanceOnRewritesCodeTenOnlyWhenItHoldsAValue) {
  for (const double held : {0.0, 480.0}) {
    Rig r(0x0547, 0xABCE);
    r.camera.setROI({0, 0, 640, held});  // code 10 is the region's height
    // setROI writes through zoom too; clearing the log leaves only the writes caused by the mode
    // change.
    r.device->ClearLog();
    r.camera.setWBMode(eWBOnePush);
    int zoomWrites = 0;
    for (const auto& e : r.device->Log()) zoomWrites += e.request == kUvcSetCur && e.unit == kCt && e.selector == 0x0B;
    // One write carries the 2 for code 16; the second, present only for 480, puts code 10 back.
    // Code 16 must still hold 2 afterwards.
    EXPECT_EQ(zoomWrites, held > 0 ? 2 : 1) << held;
    EXPECT_EQ(r.device->CodeValue(16), 2);
  }
}

TEST(UvcDriver, PowerFrequencyTakesEachFamilysValues) {
  Rig f6(0x0547, 0xAB02);
  f6.camera.setPowerFrequency(ePower50Hz);
  EXPECT_EQ(f6.device->CodeValue(27), 1);
  f6.camera.setPowerFrequency(ePower60Hz);
  EXPECT_EQ(f6.device->CodeValue(27), 0);
  Rig f3(0x1E4E, 0x0100);
  for (const auto& [p, uvc] : {std::pair{ePower50Hz, 1}, {ePower60Hz, 2}, {ePowerNone, 0}}) {
    f3.camera.setPowerFrequency(p);
    EXPECT_EQ(f3.device->Current(kPu, 0x05), uvc);
    // The round trip shows that the getter undoes the setter's mapping, including the 0 on the
    // device that reads back as ePowerNone.
    EXPECT_EQ(f3.camera.getPowerFrequency(), p);
  }
}

TEST(UvcDriver, AStandardCameraTakesMicrosecondsAsLogTwoSteps) {
  Rig r(0x1E4E, 0x0100);
  EXPECT_EQ(r.camera.family(), 3);
  EXPECT_FALSE(r.camera.hasExtensionUnit());
  // Asking whether the switches exist turned them on.
  EXPECT_TRUE(r.camera.isAutoExposureSupport());
  // In the UVC standard, exposure mode 8 is aperture priority, where the camera picks the exposure
  // time itself.
  EXPECT_EQ(r.device->Current(kCt, 0x02), 8);
  r.camera.setExposureTime(10000);  // log2(81.88) = 6 -> 64
  EXPECT_EQ(r.device->Current(kCt, 0x04), 64);
  EXPECT_EQ(r.camera.getExposureTime(), 7816);  // 2^6 x 1000 / 8.188
  int64_t lo = 0, hi = 0, def = 0;
  // The limits match powers of two in the same conversion: 2^0 x 1000 / 8.188 = 122 and 2^13 x
  // 1000 / 8.188 = 1000488.
  r.camera.getDefaultExposureTime(&lo, &hi, &def);
  EXPECT_EQ(lo, 122);
  EXPECT_EQ(hi, 1000488);
  EXPECT_EQ(r.camera.getExpROI(), UvcRect{});
  EXPECT_TRUE(r.camera.isTemptureSupported());
  EXPECT_TRUE(r.camera.isWBSupp());
}

TEST(UvcDriver, AnExtensionUnitCameraSendsItsDefaultRegionWhenItStarts) {
  Rig r(0xAA47, 0x510B);
  EXPECT_TRUE(r.camera.hasExtensionUnit());
  ASSERT_TRUE(r.camera.startSCMOSCamera());
  // 40 % to 60 % of 1920 x 1080 in the coordinates of the same, largest size.
  std::vector<uint8_t> region;
  // Later matches overwrite earlier ones, so the region compared is the last one sent.
  for (const auto& e : r.device->Log())
    if (e.request == kUvcSetCur && e.unit == 3 && e.selector == 8) region = e.data;
  // Four little-endian 16-bit words: 768, 432, 384, 216. The driver passes right and bottom edges,
  // but the device receives width and height: 1152 - 768 = 384 and 648 - 432 = 216.
  EXPECT_EQ(region, (std::vector<uint8_t>{0x00, 0x03, 0xB0, 0x01, 0x80, 0x01, 0xD8, 0x00}));
  // The expected figure fits 10 x log10(3) = 4.77 dB, or 31.8 steps, cut to 31; 4.65 dB then gives
  // 291.
  r.camera.setGain(300);
  EXPECT_EQ(r.camera.getGain(), 291);  // 31 steps of 0.15 dB
  r.camera.setFlipMode(eFlipVertical, 1);
  EXPECT_EQ(r.device->SensorRegisters().Value(0x304F), 1);
}

TEST(UvcDriver, WithoutACaptureNothingIsSentAndTheAnswersAreEmpty) {
  HVSCMOSUVC plain("1e4e0100", nullptr), coded("0547abcd", nullptr);
  EXPECT_FALSE(plain.startSCMOSCamera());
  EXPECT_TRUE(plain.getSupportResolution().empty());
  EXPECT_EQ(plain.getResolution(), UvcSize{});
  // No control reads as 0, which is neither 50 nor 60 Hz, hence 2.
  EXPECT_EQ(plain.getPowerFrequency(), 2);
  EXPECT_EQ(coded.getPowerFrequency(), 0);
  int64_t lo = 7;
  plain.getDefaultGain(&lo, nullptr, nullptr);
  // The 7 survives because the range getter returns before writing.
  EXPECT_EQ(lo, 7);
}

TEST(UvcDriver, EveryFrameReachesTheSinkAs24BitWithItsLastRowRepeated) {
  Rig r(0x1E4E, 0x0100);
  const int w = 3, h = 3;
  std::vector<uint8_t> bgra(w * h * 4);
  // Each byte holds its own index, so a value in the output tells which source byte it came from.
  for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> got;
  r.camera.setImageSink([&](void* p, int width, int height) {
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    got.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + 12 * h);
  });
  // Calls the callback directly with the camera as its context, just as the constructor registers
  // it, so no capture has to stream.
  HvSCMOS::eventCallback(&r.camera, w, h, bgra.data());
  ASSERT_EQ(got.size(), 36u);
  // Blue, green, red of the first pixel, rows padded to 12 bytes; row 2 repeats row 1.
  EXPECT_EQ((std::vector<uint8_t>(got.begin(), got.begin() + 3)), (std::vector<uint8_t>{0, 1, 2}));
  // The second source row starts at byte 3 x 4 = 12, and the second output row also starts at 12
  // because 9 bytes of pixels are padded.
  EXPECT_EQ(got[12], 12);
  EXPECT_TRUE(std::memcmp(got.data() + 24, got.data() + 12, 12) == 0);
}
