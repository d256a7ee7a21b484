#include "formats/fpga_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/clock.h"

namespace brivo {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(FpgaCrc, IsTheReflectedCcittWithZeroStart) {
  const std::string check = "123456789";
  EXPECT_EQ(FpgaCrc16({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0x2189);
  EXPECT_EQ(FpgaCrc16({}), 0);
}

TEST(FpgaSignature, KnownWords) {
  auto word = [](const char* s) {
    uint32_t w;
    std::memcpy(&w, s, 4);
    return w;
  };
  for (const char* yes : {"Acte", "Desi", "RTG4", "G4M-", "G5M-"}) EXPECT_TRUE(FpgaSignatureKnown(word(yes))) << yes;
  for (const char* no : {"desi", "G6M-", "G4M_", "RTG5", "\0\0\0\0"}) EXPECT_FALSE(FpgaSignatureKnown(word(no))) << no;
}

// ---- an emulated FPGA behind the bridge ----

struct Shift {
  uint8_t code;
  std::vector<uint8_t> data;
};

class FakeJtag final : public JtagPort {
 public:
  HRESULT SelectProgTarget(uint8_t target) override {
    targets.push_back(target);
    return selectResult;
  }
  HRESULT ProgState(uint16_t state, uint8_t* answer) override {
    if (state == 1) {
      const bool fail = !recordFailed_ && failRecord != 0 && pendingRecords_ + 1 == failRecord;
      recordFailed_ = recordFailed_ || fail;
      *answer = fail ? 0x99 : 0;
      stage_ = kShift;
    } else if (state == 3) {
      if (stage_ != kRead) ++violations;
      *answer = 0;
      stage_ = kReadBack;
    } else {
      ++violations;
    }
    return S_OK;
  }
  HRESULT WriteProgData(const uint8_t* data, uint16_t length) override {
    if (stage_ != kShift || length == 0) ++violations;
    shifts.push_back({data[0], std::vector<uint8_t>(data + 1, data + length)});
    if (data[0] == 0xEE) ++pendingRecords_;
    stage_ = kRead;
    return S_OK;
  }
  int ReadProgData(uint8_t* data, uint16_t length) override {
    if (stage_ != kReadBack) ++violations;
    stage_ = kIdle;
    std::vector<uint8_t> answer(17, 0);
    switch (shifts.back().code) {
      case 0x0F:
        std::memcpy(answer.data() + 1, &idcode, 4);
        break;
      case 0xF2:
        std::memcpy(answer.data() + 1, deviceData, 16);
        break;
      case 0xA8:
      case 0xAA:
        answer[1] = keyAnswer;
        break;
      case 0x0B:
        answer[1] = enableAnswer;
        break;
      case 0xBC:
        answer[2] = checkAnswer;
        break;
      default:
        break;
    }
    reads.push_back(length);
    std::memcpy(data, answer.data(), std::min<size_t>(length, answer.size()));
    return length;
  }

  std::vector<uint8_t> Codes() const {
    std::vector<uint8_t> out;
    for (const auto& s : shifts)
      if (s.code != 0xEE || out.empty() || out.back() != 0xEE) out.push_back(s.code);
    return out;
  }
  std::vector<std::vector<uint8_t>> Records() const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& s : shifts)
      if (s.code == 0xEE) out.push_back(s.data);
    return out;
  }

  uint32_t idcode = 0x1F8111CF;
  uint8_t deviceData[16] = {};
  uint8_t keyAnswer = 1, enableAnswer = 0, checkAnswer = 0;
  uint32_t failRecord = 0;  // 1-based record whose state answer fails (once)
  HRESULT selectResult = S_OK;
  std::vector<uint8_t> targets;
  std::vector<Shift> shifts;
  std::vector<uint16_t> reads;
  int violations = 0;

 private:
  enum Stage { kIdle, kShift, kRead, kReadBack };
  Stage stage_ = kIdle;
  uint32_t pendingRecords_ = 0;
  bool recordFailed_ = false;
};

// A programming image laid out as the tools write it.
struct ImageSpec {
  std::string signature = "Desi";
  uint32_t deviceId = 0x0F8101CF;
  uint32_t deviceMask = 0x0FFF0FFF;
  uint16_t components = 0;       // at 53
  uint16_t dataComponents = 0;   // at 55
  uint16_t backComponents = 0;   // at 57
  std::vector<uint32_t> counts;  // block 5: 22-bit record counts
  std::map<uint8_t, std::vector<uint8_t>> blocks;
};

std::vector<uint8_t> Records(size_t n, uint8_t seed) {
  std::vector<uint8_t> r(16 * n);
  for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<uint8_t>(i * 11 + seed);
  return r;
}

std::vector<uint8_t> BuildImage(ImageSpec spec) {
  std::vector<uint8_t> bits((spec.counts.size() * 22 + 7) / 8 + 4, 0);
  for (size_t c = 0; c < spec.counts.size(); ++c)
    for (int b = 0; b < 22; ++b)
      if (spec.counts[c] >> b & 1) bits[(c * 22 + b) / 8] |= static_cast<uint8_t>(1 << ((c * 22 + b) % 8));
  spec.blocks[5] = bits;
  const uint32_t d = 64;
  const auto blockCount = static_cast<uint8_t>(spec.blocks.size());
  std::vector<uint8_t> img(d + 9u * blockCount, 0);
  std::memcpy(img.data(), spec.signature.data(), 4);
  img[24] = d;
  std::memcpy(img.data() + 37, &spec.deviceId, 4);
  std::memcpy(img.data() + 41, &spec.deviceMask, 4);
  std::memcpy(img.data() + 53, &spec.components, 2);
  std::memcpy(img.data() + 55, &spec.dataComponents, 2);
  std::memcpy(img.data() + 57, &spec.backComponents, 2);
  img[d - 1] = blockCount;
  size_t entry = d;
  for (const auto& [id, data] : spec.blocks) {
    const auto offset = static_cast<uint32_t>(img.size());
    img[entry] = id;
    std::memcpy(img.data() + entry + 1, &offset, 4);
    entry += 9;
    img.insert(img.end(), data.begin(), data.end());
  }
  const auto length = static_cast<uint32_t>(img.size() + 2);
  std::memcpy(img.data() + 25, &length, 4);
  const uint16_t crc = FpgaCrc16(img);
  img.push_back(static_cast<uint8_t>(crc));
  img.push_back(static_cast<uint8_t>(crc >> 8));
  return img;
}

class SleepCounter final : public Clock {
 public:
  uint64_t NowNs() override { return ms * 1000000u; }
  void SleepMs(int32_t n) override { ms += static_cast<uint64_t>(n); }
  void Yield() override {}
  uint64_t ms = 0;
};

class FpgaProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { SetClock(&clock_); }
  void TearDown() override { SetClock(nullptr); }
  HRESULT Program(int action, const std::vector<uint8_t>& image) {
    percents_.clear();
    return ProgramFpga(jtag_, action, image, &FpgaProgramTest::OnProgress, this);
  }
  static void OnProgress(int32_t percent, void* ctx) {
    static_cast<FpgaProgramTest*>(ctx)->percents_.push_back(percent);
  }

  ImageSpec TwoComponents() {
    ImageSpec s;
    s.dataComponents = 2;
    s.counts = {3, 1000};
    s.blocks[8] = Records(1003, 1);
    return s;
  }

  SleepCounter clock_;
  FakeJtag jtag_;
  std::vector<int32_t> percents_;
};

TEST_F(FpgaProgramTest, ProgramsTheRecordsWithTheInstructionSequence) {
  const ImageSpec spec = TwoComponents();
  ASSERT_EQ(Program(4, BuildImage(spec)), S_OK);
  EXPECT_THAT(jtag_.Codes(), ElementsAre(0x0F, 0xB8, 0xF2, 0x0B, 0xAE, 0xEE, 0x0C, 0x23, 0x23));
  EXPECT_EQ(jtag_.violations, 0);
  EXPECT_THAT(jtag_.targets, ElementsAre(1, 0));
  EXPECT_EQ(clock_.ms, 10u);
  // Data of each instruction: none, 128 zero bits, the enable word, the mode byte.
  EXPECT_TRUE(jtag_.shifts[0].data.empty());
  EXPECT_EQ(jtag_.shifts[2].data, std::vector<uint8_t>(16, 0));
  EXPECT_THAT(jtag_.shifts[3].data, ElementsAre(1, 0, 0, 0x29));
  EXPECT_THAT(jtag_.shifts[4].data, ElementsAre(1));
  // Read-backs: IDCODE 32 bits, device data 128, enable 32 (status byte first).
  EXPECT_THAT(jtag_.reads, ElementsAre(5, 17, 5));
  // Every record in order, 128 bits each.
  const auto records = jtag_.Records();
  ASSERT_EQ(records.size(), 1003u);
  for (size_t i = 0; i < records.size(); ++i)
    ASSERT_THAT(records[i],
                ElementsAreArray(spec.blocks.at(8).begin() + 16 * i, spec.blocks.at(8).begin() + 16 * (i + 1)));
  // 33, 66, 99 for the first component; 1..99 once each for the second; never 0.
  std::vector<int32_t> expected = {33, 66, 99};
  for (int p = 1; p <= 99; ++p) expected.push_back(p);
  EXPECT_EQ(percents_, expected);
}

TEST_F(FpgaProgramTest, KeyBlocksAreCheckedWhenTheDeviceAsks) {
  ImageSpec spec = TwoComponents();
  spec.blocks[6] = Records(2, 60);
  spec.blocks[7] = Records(2, 70);
  jtag_.deviceData[7] = 0x06;
  ASSERT_EQ(Program(4, BuildImage(spec)), S_OK);
  EXPECT_THAT(jtag_.Codes(),
              ElementsAre(0x0F, 0xB8, 0xF2, 0xEB, 0xEC, 0xA8, 0xEB, 0xEC, 0xAA, 0x0B, 0xAE, 0xEE, 0x0C, 0x23, 0x23));
  EXPECT_THAT(jtag_.shifts[3].data, ElementsAreArray(spec.blocks[6].begin(), spec.blocks[6].begin() + 16));
  EXPECT_THAT(jtag_.shifts[4].data, ElementsAreArray(spec.blocks[6].begin() + 16, spec.blocks[6].end()));
  EXPECT_THAT(jtag_.shifts[6].data, ElementsAreArray(spec.blocks[7].begin(), spec.blocks[7].begin() + 16));

  // Asked for, but the image has no key block: skipped.
  jtag_ = FakeJtag();
  jtag_.deviceData[7] = 0x02;
  ASSERT_EQ(Program(4, BuildImage(TwoComponents())), S_OK);
  EXPECT_THAT(jtag_.Codes(), ElementsAre(0x0F, 0xB8, 0xF2, 0x0B, 0xAE, 0xEE, 0x0C, 0x23, 0x23));

  // A failed key check ends before programming is entered.
  jtag_ = FakeJtag();
  jtag_.deviceData[7] = 0x02;
  jtag_.keyAnswer = 3;
  EXPECT_EQ(Program(4, BuildImage(spec)), E_FAIL);
  EXPECT_THAT(jtag_.Codes(), ElementsAre(0x0F, 0xB8, 0xF2, 0xEB, 0xEC, 0xA8, 0x23, 0x23));
  EXPECT_THAT(jtag_.targets, ElementsAre(1, 0));
}

TEST_F(FpgaProgramTest, OtherActions) {
  struct Case {
    int action;
    std::vector<uint8_t> codes;
    uint8_t mode;
    size_t records;
  } cases[] = {
      {3, {0x0F, 0xB8, 0xF2, 0x0B, 0xAE, 0xEE, 0x0C, 0x23, 0x23}, 1, 5 + 7},  // components 2..3 of block 9
      {5, {0x0F, 0xB8, 0xF2, 0x0B, 0xAE, 0xEE, 0x0C, 0x23, 0x23}, 2, 1 + 5},
      {6, {0x0F, 0xB8, 0xF2, 0x0B, 0xAE, 0xEE, 0x0C, 0x23, 0x23}, 0, 1 + 5},
      {7, {0x0F, 0xB8, 0xF2, 0x0B, 0xF2, 0xBC, 0x0C, 0x23, 0x23}, 0, 0},
  };
  ImageSpec spec;
  spec.components = 3;
  spec.backComponents = 2;
  spec.dataComponents = 2;
  spec.counts = {1, 5, 7};
  spec.blocks[8] = Records(6, 2);
  spec.blocks[9] = Records(12, 3);
  const auto image = BuildImage(spec);
  for (const Case& c : cases) {
    jtag_ = FakeJtag();
    EXPECT_EQ(Program(c.action, image), S_OK) << c.action;
    EXPECT_EQ(jtag_.Codes(), c.codes) << c.action;
    EXPECT_EQ(jtag_.Records().size(), c.records) << c.action;
    if (c.action != 7) {
      EXPECT_THAT(jtag_.shifts[4].data, ElementsAre(c.mode)) << c.action;
    }
    if (c.action == 3) {
      EXPECT_THAT(jtag_.Records()[0], ElementsAreArray(spec.blocks[9].begin(), spec.blocks[9].begin() + 16));
    }
  }
}

TEST_F(FpgaProgramTest, FailuresEndTheSameWay) {
  const std::vector<uint8_t> kChecksOnly = {0x0F, 0x23, 0x23};
  const std::vector<uint8_t> kIdOnly = {0x0F};
  const std::vector<uint8_t> kAfterRecords = {0x0F, 0xB8, 0xF2, 0x0B, 0xAE, 0xEE, 0x0C, 0x23, 0x23};
  using Setup = std::function<void(ImageSpec&, FakeJtag&)>;
  using Damage = std::function<void(std::vector<uint8_t>&)>;
  const Setup none = [](ImageSpec&, FakeJtag&) {};
  struct Case {
    const char* what;
    int action;
    Setup setup;
    Damage damage;
    std::vector<uint8_t> codes;
  } cases[] = {
      {"idcode family", 4, [](ImageSpec&, FakeJtag& j) { j.idcode = 0x1F8111CE; }, nullptr, kIdOnly},
      {"idcode part", 4, [](ImageSpec&, FakeJtag& j) { j.idcode = 0x1F8211CF; }, nullptr, kIdOnly},
      {"action 0", 0, none, nullptr, kIdOnly},
      {"action 8", 8, none, nullptr, kIdOnly},
      {"action 1 only checks", 1, none, nullptr, kChecksOnly},
      {"action 2 only checks", 2, none, nullptr, kChecksOnly},
      {"signature", 4, [](ImageSpec& s, FakeJtag&) { s.signature = "Xesi"; }, nullptr, kChecksOnly},
      {"crc", 4, none, [](auto& img) { img[100] ^= 1; }, kChecksOnly},
      {"device id", 4, [](ImageSpec& s, FakeJtag&) { s.deviceId = 0x0F8201CF; }, nullptr, kChecksOnly},
      {"length beyond the image", 4, none, [](auto& img) { img.resize(img.size() - 1); }, kChecksOnly},
      {"image of 20 bytes", 4, none, [](auto& img) { img.resize(20); }, kChecksOnly},
      {"enable refused",
       4,
       [](ImageSpec&, FakeJtag& j) { j.enableAnswer = 1; },
       nullptr,
       {0x0F, 0xB8, 0xF2, 0x0B, 0x0C, 0x23, 0x23}},
      {"record refused",
       4,
       [](ImageSpec&, FakeJtag& j) { j.failRecord = 2; },
       nullptr,
       {0x0F, 0xB8, 0xF2, 0x0B, 0xAE, 0xEE, 0xD8, 0x0C, 0x23, 0x23}},
      {"records beyond the data", 4,
       [](ImageSpec& s, FakeJtag&) {
         s.counts = {3, 100000};
       },
       nullptr, kAfterRecords},
      {"counts beyond the image", 4, [](ImageSpec& s, FakeJtag&) { s.dataComponents = 400; }, nullptr, kAfterRecords},
      {"no data block",
       4,
       [](ImageSpec& s, FakeJtag&) { s.blocks.erase(8); },
       nullptr,
       {0x0F, 0xB8, 0xF2, 0x0B, 0xAE, 0x0C, 0x23, 0x23}},
      {"table offset 0",
       4,
       none,
       [](auto& img) {
         img[24] = 0;
         const uint16_t crc = FpgaCrc16(std::span(img).first(img.size() - 2));
         img[img.size() - 2] = static_cast<uint8_t>(crc);
         img[img.size() - 1] = static_cast<uint8_t>(crc >> 8);
       },
       {0x0F, 0xB8, 0xF2, 0x0B, 0xAE, 0x0C, 0x23, 0x23}},
      {"device locked (action 7)",
       7,
       [](ImageSpec&, FakeJtag& j) { j.deviceData[1] = 0x04; },
       nullptr,
       {0x0F, 0xB8, 0xF2, 0x0B, 0xF2, 0x0C, 0x23, 0x23}},
      {"check answer 64 (action 7)",
       7,
       [](ImageSpec&, FakeJtag& j) { j.checkAnswer = 64; },
       nullptr,
       {0x0F, 0xB8, 0xF2, 0x0B, 0xF2, 0xBC, 0x0C, 0x23, 0x23}},
  };
  for (const Case& c : cases) {
    jtag_ = FakeJtag();
    ImageSpec spec = TwoComponents();
    c.setup(spec, jtag_);
    auto image = BuildImage(spec);
    if (c.damage) c.damage(image);
    EXPECT_EQ(Program(c.action, image), E_FAIL) << c.what;
    EXPECT_EQ(jtag_.Codes(), c.codes) << c.what;
    EXPECT_THAT(jtag_.targets, ElementsAre(1, 0)) << c.what;
    EXPECT_EQ(jtag_.violations, 0) << c.what;
  }
}

// Kept from fuzzing (regressions/fpga_image_fuzz): a short image whose block
// table offset lies beyond its end; the entry count before it was read outside.
TEST_F(FpgaProgramTest, BlockTableBeyondTheImageIsRefused) {
  std::vector<uint8_t> img(62, 0);
  std::memcpy(img.data(), "Desi", 4);
  img[24] = 64;
  const uint32_t length = 62, id = 0x0F8101CF, mask = 0x0FFF0FFF;
  const uint16_t components = 1;
  std::memcpy(img.data() + 25, &length, 4);
  std::memcpy(img.data() + 37, &id, 4);
  std::memcpy(img.data() + 41, &mask, 4);
  std::memcpy(img.data() + 55, &components, 2);
  const uint16_t crc = FpgaCrc16(std::span(img).first(60));
  std::memcpy(img.data() + 60, &crc, 2);
  EXPECT_FALSE(FpgaImage(img).BlockOffset(5).has_value());
  EXPECT_EQ(Program(4, img), E_FAIL);
  EXPECT_THAT(jtag_.Codes(), ElementsAre(0x0F, 0xB8, 0xF2, 0x0B, 0xAE, 0x0C, 0x23, 0x23));
  EXPECT_THAT(jtag_.targets, ElementsAre(1, 0));
}

TEST_F(FpgaProgramTest, TargetOneRefusedIsReturnedAsItIs) {
  jtag_.selectResult = E_GEN_FAILURE;
  EXPECT_EQ(Program(4, BuildImage(TwoComponents())), E_GEN_FAILURE);
  EXPECT_TRUE(jtag_.shifts.empty());
  EXPECT_THAT(jtag_.targets, ElementsAre(1));
}

}  // namespace
}  // namespace brivo
