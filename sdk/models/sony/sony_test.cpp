// The family's request protocol against the emulated Sony camera: the masked
// FPGA, I2C and SPI requests, status handling, reads, the table player, the
// ready check, the temperature and TEC reads and the trailer stamp.
#include <gtest/gtest.h>

#include "models/sony/jv05.h"
#include "models/sony/sony_test_support.h"

namespace brivo::testing {
namespace {

// Opens the camera before the test body runs, so Since() and Log() hold just the requests that the
// test itself makes.
class SonyProtocol : public SonyRig<CJv05> {
 protected:
  SonyProtocol() : SonyRig<CJv05>(0x12CB) {}
  void SetUp() override {
    SonyRig<CJv05>::SetUp();
    ASSERT_EQ(dev->bOpenDevice(false), S_OK);
    // Drops whatever opening left in the log and the pause list; the exact log sizes and sequences
    // expected below count from here.
    Mark();
  }
  uint16_t K() const { return dev->MaskKey(); }
};

TEST_F(SonyProtocol, RequestsTravelMaskedAsTheWorkedExamplesSay) {
  ASSERT_EQ(dev->bWriteSonySPI(0x0352, 60), S_OK);
  ASSERT_EQ(dev->bWriteSonyI2C(0x3007, 1), S_OK);
  ASSERT_EQ(dev->bWriteSonyMode(1), S_OK);
  ASSERT_EQ(dev->bWriteSonyBitdepth(1), S_OK);
  int16_t v = 0;
  ASSERT_EQ(dev->ReadFpgaReg(0xFEFF, &v), S_OK);
  uint8_t ready = 0;
  ASSERT_EQ(dev->bReadSonyI2C(0x3037, &ready), S_OK);
  EXPECT_EQ(ready, 7);
  const auto log = cam->Log();
  // Four writes, two transfers for the one FPGA read and one for the I2C read make seven.
  ASSERT_EQ(log.size(), 7u);
  // Register 0x0352 with value 60 (0x3C) is split over both fields: the high byte 03 joins 0x1000
  // in the index, and the low byte 52 goes in front of the value, giving 0x523C. The key is
  // applied after that packing.
  EXPECT_EQ(log[0].setup.index, 0x1003 ^ K());
  EXPECT_EQ(log[0].setup.value, 0x523C ^ K());
  EXPECT_EQ(log[1].setup.request, 38);
  EXPECT_EQ(log[1].setup.index, 0x3007 ^ K());
  // The FPGA read sends the key itself as wValue; both reads, the second answer kept.
  EXPECT_EQ(log[4].setup.value, K());
  EXPECT_EQ(log[4].setup.length, 2);
  EXPECT_EQ(v, 0x0510);
  // The I2C read is not masked.
  EXPECT_EQ(log[6].setup.request, 39);
  EXPECT_EQ(log[6].setup.index, 0x3037);
  // Describe() prints a request it has no short form for in decimal, so register 0x3037 appears as
  // 12343.
  EXPECT_EQ(Since(), (Seq{S(0x0352, 60), I(0x3007, 1), F(0x2000, 1), F(0x0200, 1), R(0xFEFF), P(1), R(0xFEFF),
                          "req 39 in 0/12343"}));
}

TEST_F(SonyProtocol, EveryWriteFailsOnABadStatus) {
  // Status 7 counts as a refusal and 8 as acceptance, whichever of the five write paths carries
  // the request.
  cam->SetWriteStatus(7);
  EXPECT_EQ(dev->bWriteSonyI2C(0x3000, 1), E_FAIL);
  EXPECT_EQ(dev->bWriteSonySPI(0x0201, 1), E_FAIL);
  EXPECT_EQ(dev->bWriteSonyMode(0), E_FAIL);
  EXPECT_EQ(dev->bWriteSonyBitdepth(0), E_FAIL);
  EXPECT_EQ(dev->bWriteFPGAV2(0x0A00, 0), E_FAIL);
  cam->SetWriteStatus(8);
  EXPECT_EQ(dev->bWriteFPGAV2(0x0A00, 0), S_OK);
}

TEST_F(SonyProtocol, TablesStopAtTheFirstRefusedWrite) {
  // clang-format off
  static constexpr uint16_t kTable[] = {0x1000, 0x0300, kTablePause, 5, 0x1000, 0x0400, 0x1000, 0x0500};
  // clang-format on
  cam->ScriptWriteStatus({8, 7});
  // The first write gets status 8 and the second 7, so the pause between them runs and the third
  // pair, 0x1000/0x0500, is not sent.
  EXPECT_EQ(dev->WriteFpgaTable(kTable), E_FAIL);
  EXPECT_EQ(Since(), (Seq{S(0x0003, 0), P(5), S(0x0004, 0)}));
  Mark();
  // The pause of 0 still shows up as P(0) in the expected sequence, so the player does not skip
  // it.
  static constexpr uint16_t kSpi[] = {0x0003, 0x00, kTablePause, 0, 0x0004, 0x00, 0x0005, 0x03};
  cam->ScriptWriteStatus({8, 7});
  EXPECT_EQ(dev->WriteSonySPITable(kSpi), E_FAIL);
  EXPECT_EQ(Since(), (Seq{S(0x0003, 0), P(0), S(0x0004, 0)}));
  Mark();
  static constexpr uint16_t kI2c[] = {0x3001, 1, 0x3028, 0xE8, 0x3001, 0};
  cam->ScriptWriteStatus({8, 7});
  EXPECT_EQ(dev->WriteSonyI2CTable(kI2c), E_FAIL);
  EXPECT_EQ(Since(), (Seq{I(0x3001, 1), I(0x3028, 0xE8)}));
}

TEST_F(SonyProtocol, TemperatureInEighthsOfADegreeReportedInTenths) {
  struct Case {
    uint8_t b0, b1;
    double degrees;
    int16_t tenths;
  };
  // The word's top 11 bits are a signed count of eighths: 0xFFE0 is -32, divided by 32 gives -1,
  // hence -0.125 degrees. Tenths are cut toward zero, so -1.25 becomes -1 and 1278.75 becomes
  // 1278.
  for (const Case& c : {Case{0xFF, 0xE0, -0.125, -1}, Case{0x19, 0x00, 25.0, 250}, Case{0x7F, 0xE0, 127.875, 1278},
                        Case{0xE7, 0x00, -25.0, -250}}) {
    cam->SetTemperatureWord(c.b0, c.b1);
    EXPECT_DOUBLE_EQ(dev->ReadTemperature(), c.degrees);
    int16_t t = 0;
    EXPECT_EQ(dev->GetTemperature(&t), S_OK);
    EXPECT_EQ(t, c.tenths);
  }
  cam->SetExtraRequestHandler([](uint8_t req, bool, uint16_t, uint16_t, uint8_t*, uint16_t, int* result) {
    if (req != 40) return false;
    *result = kEmuStall;
    return true;
  });
  // With request 40 stalled, the direct read reports failure through its return value, while
  // GetTemperature returns E_FAIL and leaves the caller's 123 untouched.
  EXPECT_EQ(dev->ReadTemperature(), -2732);
  int16_t t = 123;
  EXPECT_EQ(dev->GetTemperature(&t), E_FAIL);
  EXPECT_EQ(t, 123);
}

TEST_F(SonyProtocol, TecValueResetsTheRegisterTwiceUnlessSkipped) {
  cam->Fpga().Set(0x7200, 0x8123);
  // The top bit is set on purpose: the 16-bit register must come back as positive 0x8123, not
  // sign-extended, which keeps -1 free to mean failure.
  EXPECT_EQ(dev->GetOpt32(), 0x8123);
  EXPECT_EQ(Since(), (Seq{F(0x7200, 0), P(1), F(0x7200, 0), P(1), R(0x7200), P(1), R(0x7200)}));
  Mark();
  dev->registerResetSkip = 1;
  cam->Fpga().Set(0x7200, 5);
  EXPECT_EQ(dev->GetOpt32(), 5);
  EXPECT_EQ(Since(), (Seq{R(0x7200), P(1), R(0x7200)}));
  // The reset writes have to be on again here, because with the skip set no write would be sent
  // that status 7 could refuse.
  dev->registerResetSkip = 0;
  cam->SetWriteStatus(7);
  EXPECT_EQ(dev->GetOpt32(), -1);
}

TEST(SonyTrailer, StampIsTicksOverTheTickRateAndTheSequenceNumber) {
  const uint8_t t[12] = {0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x2A, 0x00, 0x00, 0x01};
  // Both numbers are little-endian: bytes 0 to 7 are the ticks and bytes 8 to 11 the sequence
  // number, so 2A 00 00 01 reads as 0x0100002A.
  const FrameStamp s = ParseTrailerStamp(t, 100.802);
  EXPECT_EQ(s.flag, 3u);
  EXPECT_EQ(s.seq, 0x0100002Au);
  // 0x8000000000001000 ticks at 100.802 MHz, unsigned.
  EXPECT_EQ(s.timestamp, static_cast<uint64_t>(static_cast<long double>(0x8000000000001000ull) / static_cast<long double>(100.802)));
  // A second bound without long double: dividing by 101 instead of 100.802 must give a smaller
  // result.
  EXPECT_GT(s.timestamp, 0x8000000000000000ull / 101);
}

// Leaves the device closed after SetUp, so that the tests see the requests of OpenDevice from the
// first poll on.
class SonyReadyCheck : public SonyRig<CJv05> {
 protected:
  SonyReadyCheck() : SonyRig<CJv05>(0x12CB) {}
};

TEST_F(SonyReadyCheck, ReadsRevisionAndVersionOnceTheIdentityAnswers) {
  cam->Fpga().ScriptReads(0xFFFF, {0, 0, 0, 0});  // two polls of two reads each before the identity
  cam->SetDeviceStatus(57);
  ASSERT_EQ(dev->OpenDevice(), S_OK);
  EXPECT_EQ(dev->fpgaVersion, 0x0510);
  EXPECT_EQ(dev->featureLevel, 57);
  const Seq s = Since();
  const Seq poll{P(100), R(0xFFFF), P(1), R(0xFFFF)};
  // The last eight entries are the successful third poll, request 16, which delivers the 57 for
  // featureLevel, and the double read of the version.
  EXPECT_EQ(Seq(s.end() - 8, s.end()), Cat({poll, {"req 16 in 0/0", R(0xFEFF), P(1), R(0xFEFF)}}));
  EXPECT_EQ(std::count(s.begin(), s.end(), P(100)), 3);
  Mark();
  EXPECT_EQ(dev->OpenDevice(), S_OK);  // opened: nothing more
  EXPECT_TRUE(Since().empty());
}

TEST_F(SonyReadyCheck, GivesUpAfterTwoSecondsWithNotReady) {
  cam->Fpga().Set(0xFFFF, 0x1234);
  const uint32_t start = MonotonicMs();
  EXPECT_EQ(dev->OpenDevice(), kSensorNotReady);
  const uint32_t waited = MonotonicMs() - start;
  // A poll pauses 100 ms and then 1 ms, so the limit of 2000 ms is overrun by part of a poll; the
  // upper bound leaves room for that.
  EXPECT_GE(waited, 2000u);
  EXPECT_LE(waited, 2200u);
  EXPECT_EQ(dev->hrUsb, kSensorNotReady);
  EXPECT_EQ(dev->fpgaVersion, 0xFFFF);
}

}  // namespace
}  // namespace brivo::testing

namespace brivo::testing {
namespace {

TEST_F(SonyProtocol, AFrameThatWouldOverrunTheBufferIsBadAndNeverRead) {
  std::vector<uint8_t> buffer(1000);
  std::atomic<uint8_t> running{1};
  FrameStamp stamp;
  uint32_t trailer = 0;
  EXPECT_EQ(dev->ReadTrailedFrame(buffer.data(), 1000, 960, dev->blockLength, jv05::kTrailer, &running, 100, &stamp,
                                  &trailer),
            0);
  // 960 image bytes and a trailer of 60 need 1020 bytes, more than the 1000 given. The frame
  // counts as bad, and the stamp's flag stays 0 where a parsed trailer sets 3.
  EXPECT_EQ(trailer, 60u);
  EXPECT_EQ(dev->BadFrames(), 1u);
  EXPECT_EQ(stamp.flag, 0u);
  EXPECT_EQ(cam->FrameCounter(), 0u) << "nothing was read";
}

}  // namespace
}  // namespace brivo::testing

namespace brivo::testing {
namespace {

TEST_F(SonyProtocol, IspGammaAndWindowsReachTheirSinks) {
  std::vector<uint16_t> table(4096);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(4095 - i);
  ASSERT_EQ(dev->IspSetGamma(table.data(), 12), S_OK);
  const auto log = cam->Log();
  ASSERT_EQ(log.size(), 4u) << "4096 entries in chunks of 1024";
  EXPECT_EQ(log[3].setup.request, 217);
  // The index advances by half the entry number: the last chunk starts at entry 3072, so its index
  // is 0x2200 + 1536 = 0x2800.
  EXPECT_EQ(log[3].setup.index, 0x2200 + 3072 / 2);
  EXPECT_EQ(cam->Gamma()[0], 4095);
  EXPECT_EQ(cam->Gamma()[4095], 0);
  // Firmware above 50: the window in one request 218 of four pairs.
  dev->featureLevel = 60;
  Mark();
  ASSERT_EQ(dev->IspSetAWBRect(400, 200, 300, 100), S_OK);
  EXPECT_EQ(cam->Isp().Writes(),
            (std::vector<std::pair<uint16_t, uint16_t>>{{0x3200, 100}, {0x3400, 300}, {0x3600, 50}, {0x3800, 100}}));
  // Older firmware: four FPGA writes.
  dev->featureLevel = 50;
  Mark();
  ASSERT_EQ(dev->IspSetAERect(400, 200, 300, 100), S_OK);
  // Level 50 itself still takes the old route. The same arguments give the same four numbers as
  // the AWB window above, now at registers 0x7200 to 0x7800.
  EXPECT_EQ(Since(), (Seq{F(0x7200, 100), F(0x7400, 300), F(0x7600, 50), F(0x7800, 100)}));
}

}  // namespace
}  // namespace brivo::testing
