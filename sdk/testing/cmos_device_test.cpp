// The CMOS family's device side: what the sensor registers program becomes
// the readout (window, sampling, exposure, gains, frame time).
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "testing/camera_emulator.h"
#include "testing/family_device.h"

namespace brivo::testing {
namespace {

// Sensor writes as the host sends them (session key 0: unmasked).
void WriteSensor(CameraEmulator& cam, const std::vector<std::pair<uint16_t, uint16_t>>& writes) {
  for (auto [reg, value] : writes) {
    uint8_t status = 0;
    ASSERT_EQ(cam.Control(0xC0, 11, value, reg, &status, 1), 1);
  }
}

// The same with wValue and wIndex masked with a session's key.
void WriteSensorMasked(CameraEmulator& cam, uint16_t key, const std::vector<std::pair<uint16_t, uint16_t>>& writes) {
  for (auto [reg, value] : writes) {
    uint8_t status = 0;
    ASSERT_EQ(cam.Control(0xC0, 11, value ^ key, reg ^ key, &status, 1), 1);
  }
}

struct Fixture {
  explicit Fixture(uint16_t product) : camera(MakeEmulatedCamera(*FindEmulatedProduct(product), &device)) {}
  std::shared_ptr<FamilyDevice> device;
  std::shared_ptr<CameraEmulator> camera;
  CameraEmulator& cam = *camera;
};

TEST(CmosDevice, Jv29WindowClockAndShutterGiveTheReadout) {
  Fixture f(0x6310);
  // Resolution 0 at speed 0: full window, clock divided by 4, blanking 899/100,
  // 340 rows of shutter (94 ms), unity-ish gain code 271 on all four channels.
  WriteSensor(f.cam, {{13, 0},
                      {1, 20},
                      {2, 32},
                      {3, 1535},
                      {4, 2047},
                      {34, 0},
                      {35, 0},
                      {10, 0x8002},
                      {5, 899},
                      {6, 100},
                      {9, 340},
                      {43, 271},
                      {44, 271},
                      {45, 271},
                      {46, 271}});
  const SensorReadout r = f.device->Readout();
  EXPECT_EQ(r.width, 2048u);
  EXPECT_EQ(r.height, 1536u);
  EXPECT_EQ(r.stepX, 1u);
  // Line 899 + 2048 + 369 = 3316 clocks of 4/48 us.
  EXPECT_NEAR(r.exposureMicros, 340 * 3316 * 4 / 48.0, 1);
  EXPECT_NEAR(r.frameMicros, (1536 + 100) * 3316 * 4 / 48.0, 1);
  EXPECT_DOUBLE_EQ(r.gain[0], 15 / 8.0);
  EXPECT_EQ(r.mosaic, Mosaic::kGBRG);

  // Resolution 2: binned by 3 from (4, 2) of the array.
  WriteSensor(f.cam, {{1, 22}, {2, 36}, {3, 1529}, {4, 2039}, {34, 0x22}, {35, 0x22}});
  const SensorReadout b = f.device->Readout();
  EXPECT_EQ(b.width, 680u);
  EXPECT_EQ(b.height, 510u);
  EXPECT_EQ(b.stepX, 3u);
  EXPECT_TRUE(b.binX);
  EXPECT_EQ(b.left, 4u);
  EXPECT_EQ(b.top, 2u);
}

TEST(CmosDevice, Jv30PllSetsThePixelClock) {
  Fixture f(0x6510);
  // Resolution 1 skipped, speed 6: PLL 0x1C01 / 7 gives 42 clocks per us;
  // width 1280, blanking 640: 2560 clocks a row; 1148 rows of shutter.
  WriteSensor(f.cam, {{13, 0},
                      {16, 0x51},
                      {17, 0x1C01},
                      {18, 7},
                      {16, 0x53},
                      {1, 66},
                      {2, 32},
                      {3, 1919},
                      {4, 2559},
                      {34, 1},
                      {35, 1},
                      {5, 640},
                      {8, 0},
                      {9, 1148}});
  const SensorReadout r = f.device->Readout();
  EXPECT_EQ(r.width, 1280u);
  EXPECT_EQ(r.height, 960u);
  EXPECT_FALSE(r.binX);
  EXPECT_NEAR(r.exposureMicros, 1148 * 2560 / 42.0, 1);  // about 70 ms
}

TEST(CmosDevice, StreamsTheChartInTheProgrammedWindow) {
  Fixture f(0x6310);
  WriteSensor(f.cam, {{13, 0}, {1, 20}, {2, 32}, {3, 767}, {4, 1023}, {34, 0x11}, {35, 0x11}, {9, 100}});
  std::vector<uint8_t> buf(512 * 384 + 512);
  BulkAnswer a = f.cam.BulkIn(0x82, buf.data(), static_cast<uint32_t>(buf.size()));
  ASSERT_EQ(a.kind, BulkAnswer::kData);
  EXPECT_EQ(a.length, 512u * 384u);
  // The chart, not the emulator's test pattern: its light ground above the black level.
  const std::vector<uint8_t> pattern = CameraEmulator::ExpectedFrame(0, 512 * 384);
  EXPECT_FALSE(std::equal(pattern.begin(), pattern.end(), buf.begin()));
  EXPECT_GT(buf[5], 20);
  f.device->SetSceneFrames(false);
  a = f.cam.BulkIn(0x82, buf.data(), static_cast<uint32_t>(buf.size()));
  EXPECT_EQ(a.length, 512u * 384u);
  EXPECT_EQ(buf[0], 1) << "the pattern of frame 1";
}

// Each open of the camera masks with a key of its own. When the two keys differ
// only in a bit that maps registers of the map onto each other, the last
// session's key decodes the new writes to other registers of the map (here the
// shutter's lower word to its upper one: a frame of minutes); the device
// learns each session's key afresh.
TEST(CmosDevice, EachSessionIsDecodedWithItsOwnKey) {
  Fixture f(0x6310);
  const uint16_t first = 0x5A30, second = first ^ 1;
  const int a = 0, b = 0;
  ASSERT_EQ(f.cam.ClaimInterface(&a), 0);
  WriteSensorMasked(f.cam, first, {{13, 0}, {1, 20}, {2, 32}, {3, 1535}, {4, 2047}, {34, 0}, {35, 0},
                                   {10, 0x8002}, {5, 899}, {6, 100}, {8, 0}, {9, 340}, {30, 0}});
  const double rowMicros = 3316 * 4 / 48.0;  // blanking 899 + 2048 + 369 clocks of 4/48 us
  ASSERT_NEAR(f.device->Readout().exposureMicros, 340 * rowMicros, 1);
  f.cam.ReleaseInterface(&a);

  ASSERT_EQ(f.cam.ClaimInterface(&b), 0);
  WriteSensorMasked(f.cam, second, {{9, 680}, {5, 899}, {6, 100}, {3, 1535}, {4, 2047}, {30, 0}});
  const SensorReadout r = f.device->Readout();
  EXPECT_EQ(r.width, 2048u);
  EXPECT_NEAR(r.exposureMicros, 680 * rowMicros, 1);
  EXPECT_NEAR(r.frameMicros, (1536 + 100) * rowMicros, 1);
}

// A masked write travels to the address its key makes of its register: with
// the key 0x0100 ^ r the stream register's write lands on r. The chip's id and
// its temperature reading still answer (a changed id failed every later open,
// for the 2630 family's direct twin 0x1188 too), whatever sensor route and map
// the device has.
TEST(CmosDevice, AMaskedWriteLeavesTheChipsReadOnlyRegisters) {
  const struct {
    uint16_t product;
    uint8_t read, write;
    std::vector<uint16_t> registers;
  } kCases[] = {
      {0x4018, 10, 11, {0x0000, 0x30B2}},  // USB3 sensor: id and temperature
      {0x1188, 10, 11, {0x0000}},          // 16-bit register numbers
      {0x6035, 10, 11, {0x0000}},          // a small sensor's map
      {0x6130, 18, 19, {0x0000}},          // requests of its own
      {0x1142, 12, 13, {0x0000, 0x30B2}},  // behind the FPGA and ISP
  };
  for (const auto& c : kCases) {
    for (const uint16_t reg : c.registers) {
      SCOPED_TRACE(::testing::Message() << std::hex << c.product << " register " << reg);
      Fixture f(c.product);
      uint8_t before[3] = {}, after[3] = {}, status = 0;
      ASSERT_EQ(f.cam.Control(0xC0, c.read, 0, reg, before, 3), 3);
      const uint16_t key = 0x0100 ^ reg;
      ASSERT_EQ(f.cam.Control(0xC0, c.write, key, 0x0100 ^ key, &status, 1), 1);  // 0 to register 0x0100
      ASSERT_EQ(f.cam.Control(0xC0, c.read, 0, reg, after, 3), 3);
      EXPECT_EQ(after[0] << 8 | after[1], before[0] << 8 | before[1]);
      EXPECT_NE(before[0] << 8 | before[1], 0);
    }
  }
}

}  // namespace
}  // namespace brivo::testing
