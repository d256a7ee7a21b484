#include "formats/firmware_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/clock.h"

namespace brivo {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// An update image as the producer makes it: header text, payload, scrambled
// body, digest of the scrambled body.
std::vector<uint8_t> MakeImage(const std::string& header, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> body(kImageHeaderSize, 0);
  std::memcpy(body.data(), header.data(), std::min(header.size(), kImageHeaderSize));
  body.insert(body.end(), payload.begin(), payload.end());
  UnscrambleImageBody(body);
  const auto digest = Md5(body);
  std::vector<uint8_t> file(digest.begin(), digest.end());
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

std::vector<uint8_t> Payload(size_t n, uint8_t seed) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>((i * 37 + seed) ^ (i >> 8));
  return p;
}

TEST(FirmwareHeader, Grammar) {
  const uint64_t body = 1024 + 10000;
  struct Case {
    const char* what;
    std::string text;
    HRESULT hr;
    int recognised;
    uint32_t fwOffset, fwLength, fpgaLength;
    bool jtag;
    std::vector<std::string> models;
  } cases[] = {
      {"blank-separated lines", "MODEL A B\nFIRMWARE 1.2.3.4 0 4096", S_OK, 2, 0, 4096, 0, false, {"A", "B"}},
      {"six tokens",
       "MODEL A\nFIRMWARE x y 1.2.3.4 100 200\nFPGA x y 3.1 300 400",
       S_OK,
       3,
       100,
       200,
       400,
       false,
       {"A"}},
      {"names without regard to case", "model A\nFirmware 1.2.3.4 0 1", S_OK, 2, 0, 1, 0, false, {"A"}},
      {"colons and tabs cut", "MODEL:A\tB\nFPGA:1.2:0:16", S_OK, 2, 0, 0, 16, false, {"A", "B"}},
      {"colon then blank stops", "MODEL A\nFIRMWARE: 1.2.3.4 0 4096", E_INVALIDARG, 1, 0, 0, 0, false, {"A"}},
      {"empty token is offset 0", "MODEL A\nFIRMWARE 1.2.3.4  4096", S_OK, 2, 0, 4096, 0, false, {"A"}},
      {"payload at the body's end", "MODEL A\nFIRMWARE 1.2.3.4 5000 5000", S_OK, 2, 5000, 5000, 0, false, {"A"}},
      {"payload beyond the body", "MODEL A\nFIRMWARE 1.2.3.4 5000 5001", E_INVALIDARG, 1, 0, 0, 0, false, {"A"}},
      {"offset overflowing 32 bits", "MODEL A\nFIRMWARE 1.2.3.4 4294967296 1", E_INVALIDARG, 1, 0, 0, 0, false, {"A"}},
      {"offset plus length wrapping", "MODEL A\nFIRMWARE 1.2.3.4 4294967295 2", E_INVALIDARG, 1, 0, 0, 0, false, {"A"}},
      {"offset not a number", "MODEL A\nFIRMWARE 1.2.3.4 0x10 1", E_INVALIDARG, 1, 0, 0, 0, false, {"A"}},
      {"firmware version of three parts", "MODEL A\nFIRMWARE 1.2.3 0 1", E_INVALIDARG, 1, 0, 0, 0, false, {"A"}},
      {"fpga version of one part", "MODEL A\nFPGA 1 0 1", E_INVALIDARG, 1, 0, 0, 0, false, {"A"}},
      {"MODEL alone stops", "MODEL\nMODEL A\nFIRMWARE 1.2.3.4 0 1", E_INVALIDARG, 0, 0, 0, 0, false, {}},
      {"lines after a stop are not read",
       "MODEL A\nFPGA 1.2 0 10\nMODEL\nFIRMWARE 1.2.3.4 0 10",
       S_OK,
       2,
       0,
       0,
       10,
       false,
       {"A"}},
      {"other and empty lines skipped", "# note\n\nMODEL A\nVERSION 7\nFPGA 1.2 0 10", S_OK, 2, 0, 0, 10, false, {"A"}},
      {"jtag flag", "MODEL A\nFPGA 1.2 0 10\nMPFSPI 1", S_OK, 2, 0, 0, 10, true, {"A"}},
      {"jtag flag only for 1", "MODEL A\nFPGA 1.2 0 10\nMPFSPI 01", S_OK, 2, 0, 0, 10, false, {"A"}},
      {"MPFSPI alone stops", "MODEL A\nMPFSPI\nFPGA 1.2 0 10", E_INVALIDARG, 1, 0, 0, 0, false, {"A"}},
      {"one line", "MODEL A B", E_INVALIDARG, 1, 0, 0, 0, false, {"A", "B"}},
      {"empty", "", E_INVALIDARG, 0, 0, 0, 0, false, {}},
  };
  for (const Case& c : cases) {
    FirmwareImage img;
    EXPECT_EQ(ParseFirmwareHeader(c.text, body, img), c.hr) << c.what;
    EXPECT_EQ(img.recognised, c.recognised) << c.what;
    EXPECT_EQ(img.firmwareOffset, c.fwOffset) << c.what;
    EXPECT_EQ(img.firmwareLength, c.fwLength) << c.what;
    EXPECT_EQ(img.fpgaLength, c.fpgaLength) << c.what;
    EXPECT_EQ(img.jtag, c.jtag) << c.what;
    EXPECT_EQ(img.models, c.models) << c.what;
  }
}

TEST(FirmwareHeader, NumberPairs) {
  uint32_t o = 7, l = 7;
  EXPECT_TRUE(ParseNumberPair("", "12", &o, &l));
  EXPECT_EQ(o, 0u);
  EXPECT_EQ(l, 12u);
  for (const char* bad : {"12a", "-1", "+1", " 1", "4294967296"})
    EXPECT_FALSE(ParseNumberPair("0", bad, &o, &l)) << bad;
}

TEST(FirmwareImageFile, SizeDigestAndUnscrambling) {
  const auto payload = Payload(1, 9);
  auto file = MakeImage("MODEL A\nFIRMWARE 1.2.3.4 0 1", payload);
  ASSERT_EQ(file.size(), 1041u);
  FirmwareImage img;
  ASSERT_EQ(LoadFirmwareImage(file, img), S_OK);
  EXPECT_THAT(img.Firmware(), ElementsAreArray(payload));
  EXPECT_TRUE(img.Fpga().empty());

  file.pop_back();  // 1040 bytes
  EXPECT_EQ(LoadFirmwareImage(file, img), E_INVALIDARG);

  const auto big = Payload(9000, 1);
  const auto good = MakeImage("MODEL A\nFIRMWARE 1.2.3.4 0 5000\nFPGA 1.0 5000 4000", big);
  ASSERT_EQ(LoadFirmwareImage(good, img), S_OK);
  EXPECT_THAT(img.Firmware(), ElementsAreArray(big.begin(), big.begin() + 5000));
  EXPECT_THAT(img.Fpga(), ElementsAreArray(big.begin() + 5000, big.end()));
  for (size_t at : {size_t{0}, size_t{15}, size_t{16}, size_t{100}, good.size() - 1}) {
    auto tampered = good;
    tampered[at] ^= 0x01;
    EXPECT_EQ(LoadFirmwareImage(tampered, img), E_INVALIDARG) << at;
  }
}

TEST(FirmwareImageFile, ReadFromPath) {
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "-brivo_update_image.bin";
  const auto file = MakeImage("MODEL A\nFPGA 1.0 0 300", Payload(300, 4));
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  FirmwareImage img;
  EXPECT_EQ(ReadFirmwareImageFile(path.c_str(), img), S_OK);
  EXPECT_THAT(img.Fpga(), ElementsAreArray(Payload(300, 4)));
  std::remove(path.c_str());
  EXPECT_EQ(ReadFirmwareImageFile(path.c_str(), img), E_INVALIDARG);
  EXPECT_EQ(ReadFirmwareImageFile(nullptr, img), E_INVALIDARG);
}

TEST(FirmwareImageFile, HeaderTextStaysInItsArea) {
  // No NUL in the header area: the payload bytes are not read as header lines.
  std::string header = "MODEL A\nFPGA 1.0 0 16\n";
  header.resize(kImageHeaderSize, '#');
  std::string tail = "\nFIRMWARE 1.2.3.4 0 16";
  std::vector<uint8_t> payload(tail.begin(), tail.end());
  payload.resize(32, 0);
  FirmwareImage img;
  ASSERT_EQ(LoadFirmwareImage(MakeImage(header, payload), img), S_OK);
  EXPECT_EQ(img.firmwareLength, 0u);
  EXPECT_EQ(img.fpgaLength, 16u);
}

TEST(FirmwareImageFile, ModelMatch) {
  FirmwareImage img;
  img.models = {"XCAM", "YCAM"};
  for (const char* yes : {"XCAM", "YCAM", "XCAM(USB3.0)", "YCAM(USB2.0)"}) EXPECT_TRUE(ImageFitsModel(img, yes)) << yes;
  for (const char* no : {"XCAM(USB1.1)", "XCAM2", "XCA", "ZCAM", "XCAM(USB3.0)x", ""})
    EXPECT_FALSE(ImageFitsModel(img, no)) << no;
  EXPECT_FALSE(ImageFitsModel(FirmwareImage{}, "XCAM"));
}

TEST(FlashPlanTest, PagesPaddedAndSectorZeroTwice) {
  FlashPlan plan;
  const auto payload = Payload(5000, 3);
  ASSERT_EQ(MakeFlashPlan(payload, 0, plan), S_OK);
  EXPECT_EQ(plan.PageCount(), 2u);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), plan.pages.begin()));
  EXPECT_TRUE(std::all_of(plan.pages.begin() + 5000, plan.pages.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_THAT(plan.erases, ElementsAre(0, 0));
  ASSERT_EQ(MakeFlashPlan(Payload(65536, 0), 0, plan), S_OK);
  EXPECT_THAT(plan.erases, ElementsAre(0, 0));
  ASSERT_EQ(MakeFlashPlan(Payload(65537, 0), 1, plan), S_OK);
  EXPECT_THAT(plan.erases, ElementsAre(0, 0, 1));
  EXPECT_EQ(FlashPlan::PageIndex(17), 272);
  ASSERT_EQ(MakeFlashPlan({}, 0, plan), S_OK);
  EXPECT_TRUE(plan.erases.empty());
  EXPECT_EQ(plan.PageCount(), 0u);
  // A byte-wide sector index cannot address more than 16 MiB.
  std::vector<uint8_t> huge(kFlashMaxLength + 1);
  EXPECT_EQ(MakeFlashPlan(huge, 0, plan), E_INVALIDARG);
}

// ---- the update against an emulated programming bridge, in virtual time ----

class LogClock final : public Clock {
 public:
  explicit LogClock(std::vector<std::string>& log) : log_(log) {}
  uint64_t NowNs() override { return nowMs_ * 1000000u; }
  void SleepMs(int32_t ms) override {
    nowMs_ += static_cast<uint64_t>(ms);
    log_.push_back("sleep " + std::to_string(ms));
  }
  void Yield() override {}
  uint64_t nowMs_ = 0;

 private:
  std::vector<std::string>& log_;
};

class FakeFlash final : public FlashPort {
 public:
  explicit FakeFlash(std::vector<std::string>& log) : log_(log) {}

  HRESULT SelectProgTarget(uint8_t target) override {
    log_.push_back("select " + std::to_string(target));
    target_ = target;
    return S_OK;
  }
  HRESULT FlashEraseSector(uint8_t sector) override {
    log_.push_back("erase " + std::to_string(sector));
    for (uint32_t p = 0; p < 16; ++p)
      flash_[{target_, static_cast<uint16_t>((sector * 16 + p) * 16)}].assign(4096, 0xFF);
    return S_OK;
  }
  HRESULT FlashWritePage(const uint8_t* page, uint16_t index) override {
    log_.push_back("write " + std::to_string(index));
    flash_[{target_, index}].assign(page, page + 4096);
    busyLeft_ = busyPerWrite;
    return S_OK;
  }
  HRESULT FlashBusy() override {
    ++busyPolls;
    if (busyFails) return E_FAIL;
    if (busyForever) return E_PENDING;
    if (busyLeft_ > 0) {
      --busyLeft_;
      log_.push_back("busy");
      return E_PENDING;
    }
    log_.push_back("idle");
    return S_OK;
  }
  int FlashReadPage(uint8_t* page, uint16_t index) override {
    log_.push_back("read " + std::to_string(index));
    if (readFails) return -1;
    auto& stored = flash_[{target_, index}];
    stored.resize(4096, 0xFF);
    std::memcpy(page, stored.data(), 4096);
    if (badReads > 0 && index == 0) {
      --badReads;
      page[0] ^= 0xFF;
    }
    return 4096;
  }
  HRESULT ReloadFpga() override {
    log_.push_back("reload");
    return S_OK;
  }
  HRESULT DeviceReset() override {
    log_.push_back("reset");
    return S_OK;
  }
  HRESULT PutLedState(uint16_t led, uint16_t state, uint16_t period) override {
    log_.push_back("led " + std::to_string(led) + " " + std::to_string(state) + " " + std::to_string(period));
    return S_OK;
  }
  HRESULT ProgramFpga(int action, std::span<const uint8_t> image, PylvexProgressCallback, void*) override {
    log_.push_back("jtag " + std::to_string(action) + " " + std::to_string(image.size()));
    return jtagResult;
  }

  // Flash content of a target from address 0.
  std::vector<uint8_t> Content(uint8_t target, uint32_t length) {
    std::vector<uint8_t> out;
    for (uint32_t p = 0; out.size() < length; ++p) {
      auto& page = flash_[{target, static_cast<uint16_t>(p * 16)}];
      page.resize(4096, 0xFF);
      out.insert(out.end(), page.begin(), page.end());
    }
    out.resize(length);
    return out;
  }

  int busyPerWrite = 1;
  bool busyFails = false, busyForever = false, readFails = false;
  int badReads = 0;  // read-backs of page 0 that come back damaged
  int busyPolls = 0;
  HRESULT jtagResult = S_OK;

 private:
  std::vector<std::string>& log_;
  std::map<std::pair<int, uint16_t>, std::vector<uint8_t>> flash_;
  uint8_t target_ = 0;
  int busyLeft_ = 0;
};

class FirmwareUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override { SetClock(&clock_); }
  void TearDown() override { SetClock(nullptr); }

  HRESULT Run(const std::string& header, const std::vector<uint8_t>& payload, FlashPort* port = nullptr) {
    percents_.clear();
    return UpdateFromImage(port ? *port : flash_, MakeImage(header, payload), "XCAM(USB3.0)",
                           &FirmwareUpdateTest::OnProgress, this);
  }
  static void OnProgress(int32_t percent, void* ctx) {
    static_cast<FirmwareUpdateTest*>(ctx)->percents_.push_back(percent);
  }
  int Count(const std::string& what) const { return static_cast<int>(std::count(log_.begin(), log_.end(), what)); }

  std::vector<std::string> log_;
  LogClock clock_{log_};
  FakeFlash flash_{log_};
  std::vector<int32_t> percents_;
};

TEST_F(FirmwareUpdateTest, FirmwareRoundWritesPaddedPagesVerifiesAndResets) {
  const auto payload = Payload(5000, 5);
  ASSERT_EQ(Run("MODEL XCAM\nFIRMWARE 1.2.3.4 0 5000", payload), S_OK);
  EXPECT_THAT(log_, ElementsAre("select 0", "sleep 10", "erase 0", "sleep 10", "erase 0", "sleep 10", "led 0 2 500",
                                "write 0", "sleep 10", "busy", "sleep 1", "idle",   //
                                "write 16", "sleep 10", "busy", "sleep 1", "idle",  //
                                "read 0", "sleep 10", "read 16", "sleep 10",        //
                                "sleep 2000", "sleep 10", "reset", "led 0 0 0"));
  auto written = flash_.Content(0, 8192);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), written.begin()));
  EXPECT_TRUE(std::all_of(written.begin() + 5000, written.end(), [](uint8_t b) { return b == 0xFF; }));
  ASSERT_FALSE(percents_.empty());
  EXPECT_EQ(percents_.back(), 100);
  EXPECT_TRUE(std::is_sorted(percents_.begin(), percents_.end()));
}

TEST_F(FirmwareUpdateTest, FlashFpgaPhaseSelectsTargetOneAndReloads) {
  // Whole sectors, so each phase's progress ends just below 100.
  const auto payload = Payload(65536 + 131072, 8);
  ASSERT_EQ(Run("MODEL XCAM\nFIRMWARE 1.2.3.4 0 65536\nFPGA 2.1 65536 131072", payload), S_OK);
  const auto fpgaStart = std::find(log_.begin(), log_.end(), "select 1");
  ASSERT_NE(fpgaStart, log_.end());
  EXPECT_THAT(std::vector<std::string>(fpgaStart, fpgaStart + 9),
              ElementsAre("select 1", "led 0 2 1500", "erase 0", "sleep 10", "erase 0", "sleep 10", "erase 1",
                          "sleep 10", "led 0 2 500"));
  EXPECT_EQ(Count("write 496"), 1);  // 131072 bytes: pages 0..31
  EXPECT_EQ(Count("write 512"), 0);
  const auto reload = std::find(log_.begin(), log_.end(), "reload");
  ASSERT_NE(reload, log_.end());
  EXPECT_THAT(std::vector<std::string>(reload - 2, reload + 1), ElementsAre("select 0", "sleep 10", "reload"));
  EXPECT_EQ(flash_.Content(1, 131072), std::vector<uint8_t>(payload.begin() + 65536, payload.end()));
  EXPECT_EQ(flash_.Content(0, 65536), std::vector<uint8_t>(payload.begin(), payload.begin() + 65536));
  EXPECT_EQ(Count("reset"), 1);
  EXPECT_EQ(log_.back(), "led 0 0 0");
  // Each phase starts again from 0 and ends at 98 or 99; 100 comes once, at the end.
  ASSERT_GE(percents_.size(), 2u);
  EXPECT_EQ(std::count(percents_.begin(), percents_.end(), 100), 1);
  EXPECT_EQ(percents_.back(), 100);
  EXPECT_GE(percents_[percents_.size() - 2], 98);
  // First erase: 6553.6 steps of 99 / (2.1 L): 4 for the firmware, 2 for the FPGA phase.
  EXPECT_EQ(percents_.front(), 4);
  const auto drop = std::is_sorted_until(percents_.begin(), percents_.end());
  ASSERT_NE(drop, percents_.end());
  EXPECT_EQ(*drop, 2);
  EXPECT_GE(*(drop - 1), 98);
}

TEST_F(FirmwareUpdateTest, FailedVerifyIsRetriedOnceAfterThePause) {
  flash_.badReads = 1;
  ASSERT_EQ(Run("MODEL XCAM\nFIRMWARE 1.2.3.4 0 5000", Payload(5000, 1)), S_OK);
  EXPECT_EQ(Count("sleep 5000"), 1);
  EXPECT_EQ(Count("select 0"), 2);
  EXPECT_EQ(Count("erase 0"), 4);
  EXPECT_EQ(Count("reset"), 1);
  // The second round starts after the pause.
  const auto pause = std::find(log_.begin(), log_.end(), "sleep 5000");
  EXPECT_EQ(*(pause - 1), "sleep 10");  // after the last read-back
  EXPECT_EQ(*(pause + 1), "select 0");
}

TEST_F(FirmwareUpdateTest, FailuresOfBothRoundsAreReported) {
  struct Case {
    const char* what;
    void (*fault)(FakeFlash&);
    HRESULT hr;
  } cases[] = {
      {"verify differs", [](FakeFlash& f) { f.badReads = 2; }, E_CRC},
      {"read-back fails", [](FakeFlash& f) { f.readFails = true; }, E_CRC},
      {"busy poll fails", [](FakeFlash& f) { f.busyFails = true; }, E_FAIL},
      {"flash stays busy", [](FakeFlash& f) { f.busyForever = true; }, E_GEN_FAILURE},
  };
  for (const Case& c : cases) {
    log_.clear();
    FakeFlash flash(log_);
    c.fault(flash);
    EXPECT_EQ(Run("MODEL XCAM\nFIRMWARE 1.2.3.4 0 5000\nFPGA 1.0 0 100", Payload(5000, 1), &flash), c.hr) << c.what;
    EXPECT_EQ(Count("sleep 5000"), 1) << c.what;
    EXPECT_EQ(Count("select 1"), 0) << c.what;  // the FPGA phase never ran
    EXPECT_EQ(Count("reset"), 0) << c.what;
    EXPECT_EQ(log_.back(), "led 0 0 0") << c.what;
    EXPECT_EQ(Count("sleep 2000"), 0) << c.what;  // the finish was never reached
    EXPECT_LE(flash.busyPolls, 2 * kFlashBusyPolls) << c.what;
  }
}

TEST_F(FirmwareUpdateTest, JtagFpgaSendsNoFlashRequest) {
  ASSERT_EQ(Run("MODEL XCAM\nFPGA 1.0 0 3000\nMPFSPI 1", Payload(3000, 2)), S_OK);
  EXPECT_THAT(log_, ElementsAre("led 0 2 500", "jtag 4 3000", "sleep 2000", "led 0 0 0"));
  EXPECT_THAT(percents_, ElementsAre(100));

  log_.clear();
  flash_.jtagResult = E_FAIL;
  EXPECT_EQ(Run("MODEL XCAM\nFPGA 1.0 0 3000\nMPFSPI 1", Payload(3000, 2)), E_FAIL);
  EXPECT_THAT(log_, ElementsAre("led 0 2 500", "jtag 4 3000", "led 0 0 0"));
}

TEST_F(FirmwareUpdateTest, RefusedImagesReachNoFlash) {
  auto good = MakeImage("MODEL XCAM\nFIRMWARE 1.2.3.4 0 5000", Payload(5000, 1));
  auto tampered = good;
  tampered[16 + 1024 + 4000] ^= 0x20;
  EXPECT_EQ(UpdateFromImage(flash_, tampered, "XCAM", nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(UpdateFromImage(flash_, good, "OTHER", nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(UpdateFromImage(flash_, MakeImage("MODEL XCAM\nFIRMWARE 1.2.3.4 0 5001", Payload(5000, 1)), "XCAM", nullptr,
                            nullptr),
            E_INVALIDARG);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(UpdateFromImage(flash_, good, "XCAM", nullptr, nullptr), S_OK);
}

}  // namespace
}  // namespace brivo
