// The extension-unit models against the emulated camera's firmware: what each kind writes to the camera unit
// and the sensor registers, and what it reads back.
#include <gtest/gtest.h>

#include "uvc_control.h"
#include "uvc_test_support.h"
#include "uvc_xu.h"

using brivo::testing::UvcDevice;

namespace {

struct Rig {
  explicit Rig(int model, uint16_t product = 0x510B)
      : device(std::make_shared<UvcDevice>(0xAA47, product)),
        transport(device),
        control(&transport),
        xu(makeWqModel(model), &control) {
    xu.setGeometry(1280, 720, 2560, 1440, 512, 288, 768, 432);
  }
  uint16_t sensor(uint16_t reg) { return device->SensorRegisters().Value(reg); }
  std::vector<uint8_t> lastSet(uint8_t unit, uint8_t selector) {
    std::vector<uint8_t> data;
    for (const auto& e : device->Log())
      if (e.request == kUvcSetCur && e.unit == unit && e.selector == selector) data = e.data;
    return data;
  }
  int sets(uint8_t unit, uint8_t selector) {
    int n = 0;
    for (const auto& e : device->Log()) n += e.request == kUvcSetCur && e.unit == unit && e.selector == selector;
    return n;
  }
  std::shared_ptr<UvcDevice> device;
  DeviceTransport transport;
  UVCCameraControl control;
  HVSCMOSXUUVC xu;
};

}  // namespace

TEST(UvcXuModels, GainsGoToTheSensorRegistersAndReadBack) {
  struct Case {
    int model;
    int64_t gain;
    uint16_t reg, value;
    int64_t readBack;
  };
  const Case cases[] = {
      {5, 250, 0x305E, 0x2018, 250},  // Wq05 (the Wq04 sensor)
      {1, 250, 0x350B, 40, 250},      // Wq01
      {2, 250, 0x3014, 26, 245},      // Wq02: 20 log10 steps of 0.15 dB
      {3, 250, 0x3E09, 39, 244},      // Wq03: coarse 7, fine (250 - 200) / 6.3 + 32
      {7, 400, 0x300A, 0x00, 400},    // Wq07: 1536 in 0x300B/0x300A
      {8, 200, 0x0205, 0x00, 200},    // Wq08: 512 in 0x0204/0x0205
  };
  for (const Case& c : cases) {
    Rig r(c.model);
    r.xu.put(5, c.gain);
    EXPECT_EQ(r.sensor(c.reg), c.value) << "Wq0" << c.model;
    int64_t back = 0;
    r.xu.get(5, &back);
    EXPECT_EQ(back, c.readBack) << "Wq0" << c.model;
  }
}

TEST(UvcXuModels, ExposureBlocksFollowEachSensorsLayout) {
  Rig wq06(6);
  wq06.xu.put(6, 10000);
  EXPECT_EQ(wq06.lastSet(3, 13), (std::vector<uint8_t>{0xE4, 0x0C, 0x00, 0x94, 0x11, 0x00}));
  int64_t t = 0;
  wq06.xu.get(6, &t);
  EXPECT_EQ(t, 10000);

  Rig wq08(8, 0x12AA);
  wq08.xu.put(6, 2000000);  // n + 22 beyond 16 bits
  EXPECT_EQ(wq08.lastSet(3, 13), (std::vector<uint8_t>{0xFF, 0xFF, 0xE9, 0xFF}));

  Rig wq01(1, 0x921B);
  wq01.xu.put(6, 1);  // n of 0 counts as 1
  EXPECT_EQ(wq01.lastSet(3, 13), (std::vector<uint8_t>{0x22, 0x03, 0x01, 0x00}));
}

TEST(UvcXuModels, AZeroLineLengthWritesNoExposure) {
  Rig r(4, 0x310B);
  r.device->SensorRegisters().Set(0x300C, 0);
  r.xu.put(6, 10000);
  EXPECT_EQ(r.sensor(0x3012), 0);
  r.device->SensorRegisters().Set(0x300C, 1650);
  r.xu.put(6, 10000);
  EXPECT_EQ(r.sensor(0x3012), 2319);
}

TEST(UvcXuModels, FlipsKeepOrDropTheOtherDirectionAsEachSensorDoes) {
  // Wq01: vertical on writes 0x3820 without bit 3, so a horizontal flip set before is cleared.
  Rig wq01(1, 0x921B);
  wq01.xu.put(22, 1);
  EXPECT_EQ(wq01.sensor(0x3820), 8);
  wq01.xu.put(21, 1);
  EXPECT_EQ(wq01.sensor(0x3820), 4);
  // Wq07 has no horizontal flip: the write changes nothing and the read leaves its output alone.
  Rig wq07(7, 0x830A);
  wq07.xu.put(22, 1);
  EXPECT_EQ(wq07.sets(4, 5), 0);
  int64_t h = 42;
  wq07.xu.get(22, &h);
  EXPECT_EQ(h, 42);
  // Wq04 mirrors the new value's high byte into the 8-bit register 0x2106.
  Rig wq04(4, 0x310B);
  wq04.xu.put(21, 1);
  EXPECT_EQ(wq04.sensor(0x301D), 0x200);
  EXPECT_EQ(wq04.device->CameraRegisters().Value(0x2106), 2);
}

TEST(UvcXuCommon, TheRegionGoesOutWholeWithItsLastCornerScaledToTheLargestSize) {
  Rig r(6);
  r.xu.put(9, 1281);  // beyond the frame: ignored, the older x1 stays
  r.xu.put(10, 100);
  r.xu.put(11, 700);
  EXPECT_EQ(r.sets(3, 8), 0);
  r.xu.put(12, 300);
  // x1 512 -> 1024, y1 100 -> 200, width 188 -> 376, height 200 -> 400.
  EXPECT_EQ(r.lastSet(3, 8), (std::vector<uint8_t>{0x00, 0x04, 0xC8, 0x00, 0x78, 0x01, 0x90, 0x01}));
  int64_t x2 = 0;
  r.xu.get(11, &x2);
  EXPECT_EQ(x2, 700);
}

TEST(UvcXuCommon, NoRegionIsSentBeforeTheStreamGaveItsSize) {
  Rig r(6);
  r.xu.setGeometry(0, 0, 0, 0, 0, 0, 0, 0);
  r.xu.put(12, 0);
  EXPECT_EQ(r.sets(3, 8), 0);
}

TEST(UvcXuCommon, OnePushSendsItsSixBytesAndGainsChangeOneComponent) {
  Rig r(6);
  r.xu.put(13, 3);
  EXPECT_EQ(r.lastSet(3, 9), (std::vector<uint8_t>{0x80, 0x00, 0x40, 0x00, 0x80, 0x00}));
  r.xu.put(19, 90);
  EXPECT_EQ(r.lastSet(3, 10), (std::vector<uint8_t>{0x80, 0x00, 90, 0x00, 0x80, 0x00}));
  int64_t lo = 0, hi = 0, def = 0;
  r.xu.range(19, &lo, &hi, &def);
  EXPECT_EQ(hi, 255);
  EXPECT_EQ(def, 64);
  r.xu.range(8, &lo, &hi, &def);
  EXPECT_EQ(lo, 16);
  EXPECT_EQ(hi, 208);
  EXPECT_EQ(def, 48);
}
