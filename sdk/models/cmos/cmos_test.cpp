/*
 * Checks the request-level behaviour that CMOS models share: masked register writes, plain reads,
 * table players, gain conversions and sensor regions. The Family tests open a device on an
 * emulated camera, then compare the camera's request log, register contents and virtual clock with
 * exact expectations. The remaining tests need no open device: they call the conversion functions
 * directly, or build device objects from catalogue models and record the windows these would
 * write. Since the log is cumulative, a test that checks several steps marks or clears it in
 * between.
 */
#include "models/cmos/cmos.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "models/cmos/cmos_test_support.h"

namespace brivo {
namespace {

using testing::P;
using testing::Seq;
using testing::W;

// A family device with the other request codes, and one that records the
// window it is asked to write.
class OtherCodes final : public CCmos {
 public:
  using CCmos::CCmos;
  // The family's own codes are 10 for reads and 11 for writes, as the masked-write and read tests
  // check, so 18 and 19 show that the overrides are really consulted.
  uint8_t GetSensorReadRequest() override { return 18; }
  uint8_t GetSensorWriteRequest() override { return 19; }
};

class RecordingWindow final : public CCmos {
 public:
  RecordingWindow(const uint8_t* res, const PylvexModel* m, const char* id, uint8_t layout2630)
      : CCmos(res, 0x10000, 2, m, id, 4, layout2630) {
    BRIVO_DEVICE_CLASS(RecordingWindow);
  }
  // Replaces the register writes with a record, so the region tests can count writes and read the
  // exact edges without an open device.
  HRESULT WriteSensorRoi(const RoiRect& r) override {
    windows.push_back(r);
    return S_OK;
  }
  std::vector<RoiRect> windows;
};

// The family class alone, as the rig builds model classes.
class PlainCmos final : public CCmos {
 public:
  PlainCmos(const uint8_t* res, uint32_t block, uint8_t ep, const PylvexModel* m, const char* id, uint32_t slots)
      : CCmos(res, block, ep, m, id, slots, 0) {}
  // Gives the tests an entry point to the one-time open step of the family class.
  HRESULT OpenDevice() { return OpenDeviceOnce(true); }
  HRESULT SetExpoTime(uint32_t) { return S_OK; }
};

class Family : public testing::CmosRig<PlainCmos> {
 protected:
  Family() : CmosRig(0x6310, "Jv29") {}
};

// The value travels in the setup value field and the register in the index field, both XORed with
// the key and sent low byte first: 0x0001 ^ 0x4123 = 0x4122 goes out as 22 41, and 0x300C ^ 0x4123
// = 0x712F as 2F 71.
TEST_F(Family, SensorWriteIsMaskedWithTheRotatedSessionWord) {
  Open();
  ASSERT_EQ(dev->MaskKey(), 0x4123);
  EXPECT_EQ(dev->bWriteSensor(0x300C, 0x0001), S_OK);
  auto log = cam->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].setup.Bytes(), (std::array<uint8_t, 8>{0xC0, 11, 0x22, 0x41, 0x2F, 0x71, 1, 0}));
  EXPECT_EQ(cam->Sensor().Value(0x300C), 1);

  dev->maskWord = 0;  // tracing sessions travel unmasked
  // Both sides must drop the key together; an emulator still holding the old one would unmask a
  // plain request into a wrong register and value.
  cam->SetMaskKey(0);
  cam->ClearLog();
  EXPECT_EQ(dev->bWriteSensor(0x300C, 0x0001), S_OK);
  EXPECT_EQ(cam->Log()[0].setup.Bytes(), (std::array<uint8_t, 8>{0xC0, 11, 0x01, 0x00, 0x0C, 0x30, 1, 0}));
}

TEST_F(Family, SensorWriteFailures) {
  EXPECT_EQ(dev->bWriteSensor(1, 1), E_UNEXPECTED) << "closed";
  EXPECT_TRUE(cam->Log().empty());
  Open();
  cam->SetWriteStatus(0x07);
  EXPECT_EQ(dev->bWriteSensor(1, 1), E_FAIL);
  // Back to the accepted status 8, so the next failure can come from the lost connection alone.
  cam->SetWriteStatus(8);
  cam->Disconnect();
  EXPECT_EQ(dev->bWriteSensor(1, 1), E_GEN_FAILURE) << "a transfer error passes unchanged";
}

TEST_F(Family, SensorReadIsUnmaskedAndKeepsTheValueOnFailure) {
  Open();
  cam->Sensor().Set(0x3000, 0x2A81);
  uint16_t v = 0;
  EXPECT_EQ(dev->ReadSensor(0x3000, &v), S_OK);
  EXPECT_EQ(v, 0x2A81);
  auto log = cam->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].setup.Bytes(), (std::array<uint8_t, 8>{0xC0, 10, 0, 0, 0x00, 0x30, 3, 0}));
  cam->Disconnect();
  // A marker value that differs from the register's 0x2A81, so a failed read that touched the
  // output would show.
  v = 0x1111;
  EXPECT_LT(dev->ReadSensor(0x3000, &v), 0);
  EXPECT_EQ(v, 0x1111);
}

TEST_F(Family, ModelsMayChangeTheRequestCodes) {
  RegisterAllModels();
  OtherCodes other(&helper.resolution, 0x10000, 2, nullptr, testing::CameraId(0x6310).c_str(), 4, 0);
  // The emulated camera has to unmask with the key derived from this word, otherwise the write
  // would land in another register and the unmasked read of 9 would not return 340. Rotating
  // 0x1234 by four bits to the right gives 0x4123, the key checked in the first test.
  other.maskWord = 0x1234;
  ASSERT_EQ(other.OpenInternalHandle(), S_OK);
  cam->SetSensorRequests(18, 19);
  cam->ClearLog();
  EXPECT_EQ(other.bWriteSensor(0x0009, 340), S_OK);
  uint16_t v = 0;
  EXPECT_EQ(other.ReadSensor(0x0009, &v), S_OK);
  EXPECT_EQ(v, 340);
  auto log = cam->Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].setup.request, 19);
  EXPECT_EQ(log[1].setup.request, 18);
}

TEST_F(Family, TablePlayerPausesAndStopsAtTheFirstFailure) {
  Open();
  // A pause entry of 0 ms is still carried out as a pause and sends no request.
  const uint16_t onlyYield[] = {kTablePause, 0};
  EXPECT_EQ(dev->WriteSensorTable(onlyYield, 2), S_OK);
  EXPECT_EQ(Since(), (Seq{P(0)}));

  const uint16_t table[] = {1, 10, kTablePause, 25, 2, 20, 3, 30, 4, 40};
  Mark();
  const uint64_t before = clock.NowNs();
  // Statuses are used up by writes, not by the pause: registers 1 and 2 are accepted, register 3
  // is refused. That refused write is still in the log, while register 4 is never sent.
  cam->ScriptWriteStatus({8, 8, 0});
  EXPECT_EQ(dev->WriteSensorTable(table, 10), E_FAIL);
  EXPECT_EQ(Since(), (Seq{W(1, 10), P(25), W(2, 20), W(3, 30)}));
  EXPECT_EQ(clock.NowNs() - before, 25000000u);
  EXPECT_EQ(cam->Sensor().Value(2), 20) << "earlier pairs stay written";
  EXPECT_EQ(cam->Sensor().Value(4), 0);

  // The length counts words, so 3 covers the pair 1, 10 and a pause marker without its duration,
  // which is ignored.
  EXPECT_EQ(dev->WriteSensorTable(table, 3), S_OK) << "a lone last word is not a pair";
}

// The FPGA walk goes over request 11 (bad statuses answered as success); the
// I2C walk over request 38 stops at a bad status.
TEST_F(Family, FpgaAndI2CTablePlayers) {
  Open();
  const uint16_t table[] = {0xF200, 1, kTablePause, 5, 0xF400, 2};
  EXPECT_EQ(WriteFpgaTable(dev.get(), table, 6), S_OK);
  EXPECT_EQ(Since(), (Seq{W(0xF200, 1), P(5), W(0xF400, 2)}));
  Mark();
  cam->ScriptWriteStatus({0, 8});
  EXPECT_EQ(WriteFpgaTable(dev.get(), table, 6), E_FAIL) << "a refused FPGA write ends the table";
  EXPECT_EQ(Since(), (Seq{W(0xF200, 1)}));
  Mark();
  cam->ScriptWriteStatus({0});
  EXPECT_EQ(WriteSonyI2CTable(dev.get(), table, 6), E_FAIL);
  auto log = cam->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.back().setup.request, 38);
  EXPECT_EQ(log.back().index, 0xF200);
}

// Each switch costs one request; the two enables write 1, the Bayer and debayer setters pass their
// argument through.
TEST_F(Family, IspSwitchesAreSingleFpgaWrites) {
  Open();
  EXPECT_EQ(dev->IspEn(), S_OK);
  EXPECT_EQ(dev->IspEnGamma(), S_OK);
  EXPECT_EQ(dev->IspSetBayer(2), S_OK);
  EXPECT_EQ(dev->IspSetDebayer(1), S_OK);
  EXPECT_EQ(Since(), (Seq{W(0xF200, 1), W(0xFA00, 1), W(0xF400, 2), W(0xF600, 1)}));
}

TEST(GainCodes, TheThreeConversions) {
  // The gain is scaled by 1.05 and truncated to d: 100 gives 105 = 0x69. Above 126, d is divided
  // and the multiplier goes into the bits from 0x80 up: 300 gives 315, and 315 / 4 = 78 = 0x4E,
  // with 0x180 for the multiplier of 4.
  EXPECT_EQ(GainToGlobalGainCode(100), 0x1069);
  EXPECT_EQ(GainToGlobalGainCode(300), 0x11CE);
  EXPECT_EQ(GainToGlobalGainCode(120), 0x107E);  // d = 126, the top of the first range
  EXPECT_EQ(GainToGlobalGainCode(121), 0x10BF);  // d = 127: multiplier 2
  EXPECT_EQ(GainToGlobalGainCode(474), 0x11FC);  // d = 497
  EXPECT_EQ(GainToGlobalGainCode(5000), 0x11FE) << "stays in the top range";

  // Integer division comes before the shift by 128: 140 * 64 / 100 = 89, and 89 * 128 + 9 =
  // 0x2C89. With the flag set b is halved to 70, giving 44 * 128 + 9 = 0x1609.
  EXPECT_EQ(GainToStageCode(100, false), 0x2C89);  // b = 140
  EXPECT_EQ(GainToStageCode(100, true), 0x1609);   // b = 70
  EXPECT_EQ(GainToStageCode(200, false), (250 * 64 / 200) * 128 + 0x0A);
  EXPECT_EQ(GainToStageCode(300, false), (360 * 64 / 300) * 128 + 0x0E);
  EXPECT_EQ(GainToStageCode(500, false), (580 * 64 / 400) * 128 + 0x7A);

  EXPECT_EQ(GainToSonyCode(100), 0);
  // The code counts tenths of a decibel over gain 100, rounded to nearest: 200 * log10(50) = 339.8
  // becomes 340, and a gain of 200 gives 60.2, hence 60.
  EXPECT_EQ(GainToSonyCode(5000), 340);
  EXPECT_EQ(GainToSonyCode(200), 60);
  EXPECT_LT(GainToSonyCode(0), 0) << "no logarithm of 0";
}

TEST(UsbLink, UsbTwoWithoutTheUsbThreeBit) {
  RegisterAllModels();
  const ModelEntry* usb3 = FindModelByProductId(0x3310);
  const ModelEntry* usb2 = FindModelByProductId(0x4310);
  const ModelEntry* plain = FindModelByProductId(0x6310);
  ASSERT_TRUE(usb3 && usb2 && plain);
  uint8_t res = 0;
  // The last device has no model at all and must still answer as a USB 2 link.
  CCmos a(&res, 0, 1, usb3->model, "", 4, 0), b(&res, 0, 1, usb2->model, "", 4, 0),
      c(&res, 0, 1, plain->model, "", 4, 0), d(&res, 0, 1, nullptr, "", 4, 0);
  EXPECT_FALSE(IsUsb2Link(&a));
  EXPECT_TRUE(IsUsb2Link(&b)) << "the (USB2.0) entry of a USB3 model";
  EXPECT_TRUE(IsUsb2Link(&c));
  EXPECT_TRUE(IsUsb2Link(&d));
}

TEST(RegionReapply, AlignsStoresAndWrites) {
  RegisterAllModels();
  const PylvexModel* model = FindModelByProductId(0x6310)->model;  // hardware region bit
  uint8_t res = 0;
  RecordingWindow plain(&res, model, "", 0), layout(&res, model, "", 1);
  for (RecordingWindow* dev : {&plain, &layout}) {
    dev->PutRoi(RoiRect{1, 3, 101, 51});
    // The requested region measures 100 x 48, just like the frame passed here, yet both layouts
    // write: edges move outward to even numbers first, which makes the window 102 x 50.
    ReapplyRoi(dev, 100, 48);
    ASSERT_EQ(dev->windows.size(), 1u);
    EXPECT_EQ(dev->windows[0].left, 0);
    EXPECT_EQ(dev->windows[0].right, 102);
    EXPECT_EQ(dev->windows[0].top, 2);
    EXPECT_EQ(dev->windows[0].bottom, 52);
    RoiRect applied{}, hardware{};
    dev->TakeRoi(&applied, &hardware, false);
    EXPECT_EQ(hardware.right, 102) << "stored as the hardware region";
    // The applied region keeps the odd edge that was asked for; alignment affects the hardware
    // region alone.
    EXPECT_EQ(applied.right, 101);
  }
  // On the 2630 layout a region already of the frame size is not rewritten.
  layout.windows.clear();
  plain.windows.clear();
  for (RecordingWindow* dev : {&plain, &layout}) {
    // These edges are already even, so alignment changes nothing and the region matches the 100 x
    // 50 frame exactly.
    dev->PutRoi(RoiRect{0, 0, 100, 50});
    ReapplyRoi(dev, 100, 50);
  }
  EXPECT_EQ(plain.windows.size(), 1u);
  EXPECT_TRUE(layout.windows.empty());
}

TEST(RegionStep, WritesOnlyAPendingRegion) {
  RegisterAllModels();
  const PylvexModel* model = FindModelByProductId(0x6310)->model;
  uint8_t res = 0;
  RecordingWindow dev(&res, model, "", 0);
  RoiRect applied{}, hardware{};
  // With nothing pending the step succeeds without a write.
  EXPECT_EQ(dev.ApplyPendingRoi(&applied, &hardware), 0);
  EXPECT_TRUE(dev.windows.empty());
  dev.PutRoi(RoiRect{3, 4, 9, 10});
  EXPECT_EQ(dev.ApplyPendingRoi(&applied, &hardware), 0);
  ASSERT_EQ(dev.windows.size(), 1u);
  EXPECT_EQ(applied.left, 3);
  EXPECT_EQ(hardware.left, 2);
  EXPECT_EQ(hardware.right, 10);
  RoiRect a2{}, h2{};
  // The earlier call consumed the pending region, so this one writes nothing and fills fresh
  // rectangles from what was stored: 3 as applied left edge, 2 as the aligned one.
  EXPECT_EQ(dev.ApplyPendingRoi(&a2, &h2), 0);
  EXPECT_EQ(dev.windows.size(), 1u);
  EXPECT_EQ(h2.left, 2) << "the stored regions come back";
  EXPECT_EQ(a2.left, 3);
}

}  // namespace
}  // namespace brivo
