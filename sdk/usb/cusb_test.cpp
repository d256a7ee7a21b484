#include "usb/cusb.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "base/log.h"
#include "base/result.h"
#include "usb/enumerate.h"
#include "usb/usb_test_support.h"

namespace brivo {
namespace {

using testing::CameraEmulator;
using testing::LoggedRequest;
using Bytes = std::array<uint8_t, 8>;

class CUsbRequests : public testing::UsbFixture {};

TEST(UsbErrorToResult, MapsEveryLibusbCode) {
  const std::pair<int, HRESULT> table[] = {
      {-12, E_NOTIMPL},    {-11, E_OUTOFMEMORY}, {-10, E_FAIL},       {-9, E_FAIL},        {-8, E_FAIL},
      {-7, E_GEN_FAILURE}, {-6, E_GEN_FAILURE},  {-5, E_GEN_FAILURE}, {-4, E_GEN_FAILURE}, {-3, E_ACCESSDENIED},
      {-2, E_INVALIDARG},  {-1, E_FAIL},         {-99, E_FAIL},       {-13, E_FAIL},
  };
  for (auto [code, hr] : table) EXPECT_EQ(UsbErrorToResult(code), hr) << code;
}

// Session word 0x1234 gives K = 0x4123 (rotated right by 4 bits).
TEST_F(CUsbRequests, SetupPacketsOfEveryRequestFamily) {
  auto dev = OpenDevice();
  dev->revision = 5;
  ASSERT_EQ(dev->MaskKey(), 0x4123);
  uint8_t buf[256] = {};
  struct Row {
    const char* what;
    std::function<void()> run;
    std::vector<Bytes> packets;  // one per request, in order
  };
  const Row rows[] = {
      {"bSystemInit", [&] { dev->bSystemInit(3); }, {{0x40, 0x01, 0x03, 0x00, 0x0F, 0x00, 0x00, 0x00}}},
      {"bWriteFPGAV2", [&] { dev->bWriteFPGAV2(0x1234, 0x5678); }, {{0xC0, 0x0B, 0x5B, 0x17, 0x17, 0x53, 0x01, 0x00}}},
      {"bWriteFPGAObscure",
       [&] { dev->bWriteFPGAObscure(0xB200, 1); },
       {{0xC0, 0x0D, 0x22, 0x41, 0x23, 0xF3, 0x01, 0x00}}},
      {"ReadFpgaReg",
       [&] {
         int16_t v;
         dev->ReadFpgaReg(0xFEFF, &v);
       },
       {{0xC0, 0x0A, 0x23, 0x41, 0xDC, 0xBF, 0x02, 0x00}, {0xC0, 0x0A, 0x23, 0x41, 0xDC, 0xBF, 0x02, 0x00}}},
      {"bWriteSonyI2C", [&] { dev->bWriteSonyI2C(0x3007, 1); }, {{0xC0, 0x26, 0x22, 0x41, 0x24, 0x71, 0x01, 0x00}}},
      {"bWriteSonySPI", [&] { dev->bWriteSonySPI(0x0352, 60); }, {{0xC0, 0x0B, 0x1F, 0x13, 0x20, 0x51, 0x01, 0x00}}},
      {"sensor write (CMOS)",
       [&] {
         dev->VenReqMasked({1, 11, 0x0001, 0x300C}, buf, 1);
       },
       {{0xC0, 0x0B, 0x22, 0x41, 0x2F, 0x71, 0x01, 0x00}}},
      {"sensor read (CMOS)",
       [&] {
         dev->VenReq({1, 10, 0, 0x300C}, buf, 3);
       },
       {{0xC0, 0x0A, 0x00, 0x00, 0x0C, 0x30, 0x03, 0x00}}},
      {"I2C read",
       [&] {
         dev->VenReq({1, 39, 0, 0x3037}, buf, 2);
       },
       {{0xC0, 0x27, 0x00, 0x00, 0x37, 0x30, 0x02, 0x00}}},
      {"temperature",
       [&] {
         dev->VenReq({1, 40, 0, 0}, buf, 2);
       },
       {{0xC0, 0x28, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00}}},
      {"ReadDeviceStatus", [&] { dev->ReadDeviceStatus(); }, {{0xC0, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}}},
      {"bSysFini", [&] { dev->bSysFini(); }, {{0x40, 0x17, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}},
      {"bDMAClear", [&] { dev->bDMAClear(); }, {{0xC0, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}}},
      {"DeviceReset", [&] { dev->DeviceReset(); }, {{0x40, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}},
      {"ST4PlusGuide", [&] { dev->ST4PlusGuide(0, 1000); }, {{0x40, 0x82, 0x21, 0x00, 0x0A, 0x00, 0x00, 0x00}}},
      {"ST4PlusGuideState", [&] { dev->ST4PlusGuideState(); }, {{0xC0, 0x81, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}}},
      {"ReadEeprom", [&] { dev->ReadEeprom(0x10, buf, 192); }, {{0xC0, 0xEF, 0x10, 0x00, 0x00, 0x00, 0xC0, 0x00}}},
      {"WriteEeprom", [&] { dev->WriteEeprom(0x20, buf, 4); }, {{0x40, 0xEE, 0x20, 0x00, 0x00, 0x00, 0x04, 0x00}}},
      {"bEEPROMRead", [&] { dev->bEEPROMRead(buf, 4, 0x12345); }, {{0xC0, 0x20, 0x45, 0x23, 0x01, 0x00, 0x04, 0x00}}},
      {"bEnableLevelRange", [&] { dev->bEnableLevelRange(1); }, {{0x40, 0xDA, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00}}},
      {"write_UART",
       [&] { dev->write_UART(reinterpret_cast<const uint8_t*>("ab"), 2); },
       {{0x40, 0xEC, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00}}},
      {"read_UART", [&] { dev->read_UART(buf, 4); }, {{0xC0, 0xEB, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00}}},
  };
  for (const Row& row : rows) {
    cam->ClearLog();
    row.run();
    auto log = cam->Log();
    ASSERT_EQ(log.size(), row.packets.size()) << row.what;
    for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].setup.Bytes(), row.packets[i]) << row.what;
  }
  // The emulator unmasked what it got: the registers land where the host meant.
  EXPECT_EQ(cam->Fpga().Value(0x1234), 0x5678);
  EXPECT_EQ(cam->Sensor().Value(0x3007), 1);
  EXPECT_EQ(cam->Sensor().Value(0x0352), 60);  // SPI: chip 3, address 0x52
  EXPECT_EQ(cam->Isp().Value(0x4000), 1);
  // A CMOS camera takes request 11 as its sensor write and answers the 3-byte read.
  cam->SetSensorRequests(10, 11);
  uint8_t st = 0;
  EXPECT_EQ(dev->VenReqMasked({1, 11, 0x0001, 0x300C}, &st, 1), 1);
  EXPECT_EQ(st, 8);
  EXPECT_EQ(cam->Sensor().Value(0x300C), 1);
  uint8_t rd[3] = {};
  EXPECT_EQ(dev->VenReq({1, 10, 0, 0x300C}, rd, 3), 3);
  EXPECT_EQ(rd[1], 1);
}

TEST_F(CUsbRequests, ClosedDeviceSendsNothing) {
  CUsb dev(&resolution, 0, 2, nullptr, testing::kCameraId, 4, 0);
  uint8_t b = 0;
  EXPECT_EQ(dev.VenReq({1, 16, 0, 0}, &b, 1), E_UNEXPECTED);
  EXPECT_EQ(dev.bWriteFPGAV2(1, 2), E_UNEXPECTED);
  EXPECT_EQ(dev.ReadDeviceStatus(), 0);
  EXPECT_FALSE(dev.ST4PlusGuideState());
  EXPECT_EQ(dev.bEEPROMRead(&b, 1, 0), 0u);
  EXPECT_TRUE(cam->Log().empty());
  dev.Close();
  dev.Close();  // harmless twice
}

TEST_F(CUsbRequests, LengthsBeyondSixteenBitsAreRefused) {
  auto dev = OpenDevice();
  std::vector<uint8_t> big(0x10000);
  EXPECT_EQ(dev->VenReq({0, 236, 0, 0}, big.data(), 0x10000), E_INVALIDARG);
  EXPECT_EQ(dev->VenReq({0, 236, 0, 0}, big.data(), 0xFFFF), 0xFFFF);
  ASSERT_EQ(cam->Log().size(), 1u);
  EXPECT_EQ(cam->Log()[0].setup.length, 0xFFFF);
}

TEST_F(CUsbRequests, BusyAnswersAreRetriedForOneSecondOfMonotonicTime) {
  auto dev = OpenDevice();
  const uint64_t t0 = clock->NowMs();
  cam->AnswerBusy(5);
  EXPECT_EQ(dev->bSystemInit(1), S_OK);
  EXPECT_EQ(clock->NowMs() - t0, 50u);  // five 10 ms pauses
  EXPECT_EQ(cam->Log().size(), 1u);

  cam->AnswerBusy(1000000);
  const uint64_t t1 = clock->NowMs();
  const uint32_t before = cam->BusyAnswered();
  EXPECT_EQ(dev->bSystemInit(1), E_GEN_FAILURE);
  EXPECT_EQ(clock->NowMs() - t1, 1000u);
  EXPECT_EQ(cam->BusyAnswered() - before, 101u);  // the answer at the end of the window is final
}

TEST_F(CUsbRequests, FpgaReadKeepsTheSecondAnswerHighByteFirst) {
  auto dev = OpenDevice();
  cam->Fpga().ScriptReads(0xFEFF, {0x1111, 0x0203});
  const uint32_t sleeps = clock->Sleeps();
  int16_t v = 0;
  EXPECT_EQ(dev->ReadFpgaReg(0xFEFF, &v), S_OK);
  EXPECT_EQ(v, 0x0203);
  EXPECT_EQ(clock->Sleeps() - sleeps, 1u);
  EXPECT_EQ(cam->Log().size(), 2u);
}

TEST_F(CUsbRequests, StatusBytesOtherThanEight) {
  auto dev = OpenDevice();
  cam->SetWriteStatus(7);
  EXPECT_EQ(dev->bWriteSonyI2C(0x3000, 1), E_FAIL);
  EXPECT_EQ(dev->bWriteSonySPI(0x0201, 1), E_FAIL);
  EXPECT_EQ(dev->bWriteFPGAObscure(0x10, 1), E_FAIL);
  EXPECT_EQ(dev->bWriteFPGAV2(0x10, 1), E_FAIL);  // a refused FPGA write stops a table too
}

// Writes of several registers send them all and answer the first failure.
TEST_F(CUsbRequests, MultiWriteOperationsAnswerTheirFirstFailure) {
  auto dev = OpenDevice();
  for (size_t failing = 0; failing < 3; ++failing) {
    SCOPED_TRACE(failing);
    std::vector<uint8_t> statuses(3, 8);
    statuses[failing] = 7;
    cam->ScriptWriteStatus(statuses);
    cam->ClearLog();
    EXPECT_EQ(dev->IspSetWB(1, 2, 3), E_FAIL);
    EXPECT_EQ(cam->Log().size(), 3u) << "every gain still goes out";
  }
  EXPECT_EQ(dev->IspSetWB(1, 2, 3), S_OK);

  // The region write with a level range: off, table, on; a failure of any
  // answers it and raises no event 11.
  PylvexModel model{};
  model.flag = 0x20000000000ull | 0x10;
  model.res[0] = {1024, 768};
  CUsb roi(&resolution, 0, 2, &model, testing::kCameraId, 4, 0);
  ASSERT_EQ(roi.OpenInternalHandle(), S_OK);
  static int events;
  events = 0;
  roi.eventCallback = [](uint32_t code, void*) { events += code == 11; };
  for (int failing = 0; failing < 3; ++failing) {
    SCOPED_TRACE(failing);
    int pairs = 0;
    cam->SetExtraRequestHandler([&](uint8_t request, bool, uint16_t, uint16_t, uint8_t*, uint16_t, int* result) {
      if (request != 218 || pairs++ != failing) return false;
      *result = testing::kEmuStall;
      return true;
    });
    cam->ClearLog();
    EXPECT_LT(roi.bWriteRoi({}), 0);
    EXPECT_EQ(cam->Log().size(), 3u) << "off, table and on still go out";
  }
  cam->SetExtraRequestHandler(nullptr);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(roi.bWriteRoi({}), 0);
  EXPECT_EQ(events, 1);
}

TEST_F(CUsbRequests, GammaGoesInChunksOf1024Entries) {
  auto dev = OpenDevice();
  std::vector<uint16_t> table(4096);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(i * 3);
  struct Case {
    uint32_t depth;
    std::vector<uint16_t> indices;
  };
  for (const Case& c : {Case{8, {0x2200}}, Case{12, {0x2200, 0x2400, 0x2600, 0x2800}}}) {
    cam->ClearLog();
    EXPECT_EQ(dev->IspSetGamma(table.data(), c.depth), S_OK);
    auto log = cam->Log();
    ASSERT_EQ(log.size(), c.indices.size()) << c.depth;
    for (size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(log[i].setup.request, 217);
      EXPECT_EQ(log[i].setup.index, c.indices[i]);
      EXPECT_EQ(log[i].setup.length, 2048);
    }
  }
  for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(cam->Gamma()[i], table[i]) << i;
  EXPECT_EQ(dev->IspSetGamma(table.data(), 17), E_INVALIDARG);
}

TEST_F(CUsbRequests, IspMatrixAndWindows) {
  auto dev = OpenDevice();
  const double m[9] = {1.0, -0.5, 0, 0, 1.0, 0, 0, 0, 100.0};
  EXPECT_EQ(dev->IspSetMatrix(m), S_OK);
  EXPECT_EQ(cam->Fpga().Value(0x6000), 1023);
  EXPECT_EQ(static_cast<int16_t>(cam->Fpga().Value(0x6200)), -511);
  EXPECT_EQ(static_cast<int16_t>(cam->Fpga().Value(0x7000)), 32767);  // saturated, not undefined

  cam->ClearLog();
  EXPECT_EQ(dev->IspSetAERect(400, 80, 300, 200), S_OK);
  EXPECT_EQ(cam->Log().size(), 4u);
  EXPECT_EQ(cam->Fpga().Value(0x7200), 100);
  EXPECT_EQ(cam->Fpga().Value(0x7400), 300);
  EXPECT_EQ(cam->Fpga().Value(0x7600), 20);
  EXPECT_EQ(cam->Fpga().Value(0x7800), 200);
  dev->featureLevel = 51;
  cam->ClearLog();
  EXPECT_EQ(dev->IspSetAWBRect(400, 80, 300, 200), S_OK);
  ASSERT_EQ(cam->Log().size(), 1u);
  EXPECT_EQ(cam->Log()[0].setup.request, 218);
  EXPECT_EQ(cam->Isp().Value(0x3600), 20);
}

TEST_F(CUsbRequests, ShortAnswersGiveClearResults) {
  auto dev = OpenDevice();
  uint8_t b[4] = {};
  cam->SetEepromShortAnswer(2, 0);
  EXPECT_EQ(dev->bEEPROMRead(b, 4, 0), 2u);
  // A read request the device answers with nothing: a stall, mapped.
  EXPECT_EQ(dev->VenReq({1, 200, 0, 0}, b, 1), E_FAIL);
}

TEST_F(CUsbRequests, FactoryBlockIsReadWholeOrNotAtAll) {
  auto dev = OpenDevice();
  std::vector<uint8_t> out(0x20000, 0xAA);
  auto& f = cam->FactoryEeprom();
  auto setLength = [&](uint32_t n) {
    for (int i = 0; i < 4; ++i) f[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
  };
  setLength(0);
  EXPECT_EQ(ReadEepromBlock(dev.get(), out.data()), 0u);
  setLength(0x20001);
  EXPECT_EQ(ReadEepromBlock(dev.get(), out.data()), 0u);
  setLength(0x1FFF0);  // capped
  EXPECT_EQ(ReadEepromBlock(dev.get(), out.data()), 0x20000u);
  EXPECT_EQ(std::memcmp(out.data(), f.data(), 0x20000), 0);
  setLength(100);
  cam->ClearLog();
  EXPECT_EQ(ReadEepromBlock(dev.get(), out.data()), 132u);
  EXPECT_EQ(cam->Log().size(), 2u);
  cam->SetEepromShortAnswer(1, 0);  // every piece one byte short
  EXPECT_EQ(ReadEepromBlock(dev.get(), out.data()), 0u);
  // The factory space and the user EEPROM are two spaces.
  cam->SetEepromShortAnswer(0, 0);
  uint8_t u[4] = {};
  EXPECT_EQ(dev->ReadEeprom(0, u, 4), 4);
  EXPECT_EQ(u[0], 0xFF);
  EXPECT_EQ(f[0], 100);
}

TEST_F(CUsbRequests, RoiLevelRangeTableUsesFullResolutionWithoutRoi) {
  PylvexModel model{};
  model.flag = 0x20000000000ull | 0x10;
  model.res[0] = {1024, 768};
  CUsb dev(&resolution, 0, 2, &model, testing::kCameraId, 4, 0);
  ASSERT_EQ(dev.OpenInternalHandle(), S_OK);
  cam->ClearLog();
  EXPECT_EQ(dev.bWriteRoi({}), 0);
  auto log = cam->Log();
  ASSERT_EQ(log.size(), 3u);  // off, table, on
  EXPECT_EQ(log[1].setup.length, 68);
  EXPECT_EQ(cam->Isp().Value(0x3800), 1024);  // pair 11: width
  EXPECT_EQ(cam->Isp().Value(0x3A00), 768);
  dev.PutRoi({5, 3, 1023, 700});
  dev.bWriteRoi({});
  EXPECT_EQ(cam->Isp().Value(0x3C00), 8);         // left rounded up to 4
  EXPECT_EQ(cam->Isp().Value(0x3E00), 3);         // top kept
  EXPECT_EQ(cam->Isp().Value(0x3800), 1020 - 8);  // right rounded down
}

TEST_F(CUsbRequests, TakeRoiHandsOverThePendingRequestOnce) {
  CUsb dev(&resolution, 0, 2, nullptr, testing::kCameraId, 4, 0);
  RoiRect applied{}, hw{};
  dev.PutRoi({2, 4, 102, 84});
  EXPECT_TRUE(dev.TakeRoi(&applied, &hw, false));
  EXPECT_EQ(applied.right, 102);
  dev.SetHardwareRoi({0, 4, 104, 84});
  EXPECT_FALSE(dev.TakeRoi(&applied, &hw, false));
  EXPECT_EQ(hw.right, 104);
  EXPECT_EQ(dev.GetRoi().bottom, 84);
}

// Model classes register which operations they override.
class CFamily : public CUsb {
 public:
  using CUsb::CUsb;
  HRESULT GetTemperature(int16_t* t) override {
    *t = 215;
    return S_OK;
  }
};
class CModel final : public CFamily {
 public:
  CModel() : CFamily(nullptr, 0, 2, nullptr, "", 4, 0) { BRIVO_DEVICE_CLASS(CModel); }
  HRESULT GetFpgaVersion(uint16_t* v) override {
    *v = 0x0102;
    return S_OK;
  }
};

TEST(CUsbDefaults, OverridesOfEveryLevelAreKnown) {
  CModel m;
  EXPECT_FALSE(m.IsDefault(DeviceOp::k_GetTemperature));
  EXPECT_FALSE(m.IsDefault(DeviceOp::k_GetFpgaVersion));
  EXPECT_TRUE(m.IsDefault(DeviceOp::k_Trigger));
  EXPECT_TRUE(m.IsDefault(DeviceOp::k_GetOpt57));
  CUsb plain(nullptr, 0, 0, nullptr, nullptr, 4, 0);
  EXPECT_TRUE(plain.IsDefault(DeviceOp::k_GetTemperature));
}

TEST(CUsbMask, SessionWordIsZeroWhileTracing) {
  const uint32_t saved = PrivateFlags.load();
  PrivateFlags.store(saved | LOG_TRACE);
  CUsb traced(nullptr, 0, 0, nullptr, nullptr, 4, 0);
  PrivateFlags.store(saved);
  EXPECT_EQ(traced.maskWord, 0);
  EXPECT_EQ(traced.MaskKey(), 0);
}

}  // namespace
}  // namespace brivo
