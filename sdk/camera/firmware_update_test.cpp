// Firmware update, FPGA programming over JTAG and the flash primitives, all
// against the emulated camera's programming bridge (its flash memories and
// its FPGA's JTAG port), in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "camera/camera_test_support.h"
#include "camera/entry.h"
#include "formats/firmware_image.h"
#include "formats/fpga_image.h"
#include "testing/flash_target.h"
#include "testing/jtag_target.h"

namespace brivo {
namespace {

using camtest::CameraFixture;
using camtest::CameraHandle;
using camtest::CreateImplTest;
using camtest::kCameraId;
using camtest::MakeTestModel;
using camtest::ScopedCatalogueFactory;

std::vector<uint8_t> Payload(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
  return v;
}

// An update image: digest, then the scrambled body of header and payload area.
std::vector<uint8_t> UpdateImage(const std::string& header, const std::vector<uint8_t>& payloads) {
  std::vector<uint8_t> body(kImageHeaderSize, 0);
  std::memcpy(body.data(), header.data(), std::min(header.size(), kImageHeaderSize - 1));
  body.insert(body.end(), payloads.begin(), payloads.end());
  UnscrambleImageBody(body);  // the same exclusive or scrambles
  const auto digest = Md5(body);
  std::vector<uint8_t> file(digest.size() + body.size());
  std::copy(digest.begin(), digest.end(), file.begin());
  std::copy(body.begin(), body.end(), file.begin() + static_cast<std::ptrdiff_t>(digest.size()));
  return file;
}

void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
}

// An FPGA programming image with one component of three 128-bit records:
// header, block table at 64 (blocks 5 and 8, and key block 6 when keyed),
// the record count, the records, the key, CRC-16.
constexpr size_t kCountAt = 82;  // without key
constexpr size_t kRecordsAt = 85;
void SealFpgaImage(std::vector<uint8_t>& img) { Put16(img, img.size() - 2, FpgaCrc16({img.data(), img.size() - 2})); }
std::vector<uint8_t> FpgaProgrammingImage(bool keyed = false) {
  const size_t entries = keyed ? 3 : 2;
  const size_t count = 64 + 9 * entries, records = count + 3, key = records + 48;
  std::vector<uint8_t> img(key + (keyed ? 32 : 0) + 2, 0);
  std::memcpy(img.data(), "Desi", 4);
  img[24] = 64;
  Put32(img, 25, static_cast<uint32_t>(img.size()));
  Put32(img, 37, 0x0F8101CF);  // device id
  Put32(img, 41, 0x0FFF0FFF);  // its mask
  Put16(img, 53, 1);
  Put16(img, 55, 1);
  Put16(img, 57, 1);
  img[63] = static_cast<uint8_t>(entries);
  const std::pair<uint8_t, size_t> table[] = {{5, count}, {8, records}, {6, key}};
  for (size_t e = 0; e < entries; ++e) {
    img[64 + 9 * e] = table[e].first;
    Put32(img, 65 + 9 * e, static_cast<uint32_t>(table[e].second));
  }
  img[count] = 3;  // 22-bit record count of component 1
  for (size_t i = 0; i < 48; ++i) img[records + i] = static_cast<uint8_t>(0xA0 + i);
  if (keyed)
    for (size_t i = 0; i < 32; ++i) img[key + i] = static_cast<uint8_t>(0x10 + i);
  SealFpgaImage(img);
  return img;
}

class Programming : public CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    bridge.Attach(*emu);
    bridge.SetTarget(0, &firmwareFlash);
    bridge.SetTarget(1, &fpgaFlash);
    imagePath = (std::filesystem::temp_directory_path() /
                 ("brivo-fw-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".bin"))
                    .string();
  }
  void TearDown() override { std::filesystem::remove(imagePath); }

  std::string ModelName() const { return catalogue.Model() ? catalogue.Model()->name : ""; }
  HRESULT Update(const std::vector<uint8_t>& file) {
    {
      std::ofstream f(imagePath, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    progress.clear();
    return UpdateFirmware(
        kCameraId, imagePath.c_str(),
        [](int32_t pct, void* ctx) { static_cast<Programming*>(ctx)->progress.push_back(pct); }, this);
  }
  bool DeviceSaw(uint8_t request) const {
    const auto log = emu->Log();
    return std::any_of(log.begin(), log.end(), [&](const auto& r) { return r.setup.request == request; });
  }

  ScopedCatalogueFactory catalogue{0x6310, CreateImplTest};

 public:
  testing::ProgBridge bridge;
  testing::FlashTarget firmwareFlash;
  testing::FlashTarget fpgaFlash;
  std::string imagePath;
  std::vector<int32_t> progress;
};

// ---- firmware update

TEST_F(Programming, UpdateWritesPaddedPagesVerifiesReloadsAndResets) {
  const auto fw = Payload(5000, 1);
  const auto fpga = Payload(70000, 2);
  std::vector<uint8_t> area = fw;
  area.insert(area.end(), fpga.begin(), fpga.end());
  const std::string header = "MODEL " + ModelName() + "\nFIRMWARE 1.2.3.4 0 5000\nFPGA 1.2 5000 70000\n";
  ASSERT_EQ(Update(UpdateImage(header, area)), S_OK);

  // Firmware: sector 0 erased twice, two pages (the second padded with 0xFF), both read back.
  EXPECT_EQ(firmwareFlash.Erases(), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(firmwareFlash.Writes(), (std::vector<uint32_t>{0, 4096}));
  EXPECT_EQ(firmwareFlash.Reads(), (std::vector<uint32_t>{0, 4096}));
  const auto& mem = firmwareFlash.Memory();
  EXPECT_TRUE(std::equal(fw.begin(), fw.end(), mem.begin()));
  EXPECT_TRUE(std::all_of(mem.begin() + 5000, mem.begin() + 8192, [](uint8_t b) { return b == 0xFF; }));
  // FPGA: the sectors covering 70000 bytes, then its 18 pages.
  EXPECT_EQ(fpgaFlash.Erases(), (std::vector<uint8_t>{0, 0, 1}));
  EXPECT_EQ(fpgaFlash.Writes().size(), 18u);
  EXPECT_TRUE(std::equal(fpga.begin(), fpga.end(), fpgaFlash.Memory().begin()));

  EXPECT_EQ(bridge.Selections(), (std::vector<uint8_t>{0, 1, 0}));
  EXPECT_EQ(bridge.FpgaReloads(), 1u);
  EXPECT_EQ(bridge.DeviceResets(), 1u);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::all_of(progress.begin(), progress.end(), [](int32_t p) { return p >= 0 && p <= 100; }));
}

TEST_F(Programming, AFailedVerifyIsRetriedOnceAfterThePause) {
  const std::string header = "MODEL " + ModelName() + "\nFIRMWARE 1.2.3.4 0 5000\n";
  firmwareFlash.CorruptReads(1);
  const uint64_t before = clock->NowMs();
  ASSERT_EQ(Update(UpdateImage(header, Payload(5000, 3))), S_OK);
  EXPECT_GE(clock->NowMs() - before, 5000u + 2000u);
  EXPECT_EQ(firmwareFlash.Erases(), (std::vector<uint8_t>{0, 0, 0, 0}));  // both rounds erase
  EXPECT_EQ(firmwareFlash.Writes().size(), 4u);
  EXPECT_EQ(bridge.DeviceResets(), 1u);
  EXPECT_EQ(progress.back(), 100);
}

TEST_F(Programming, FailuresOfTheFlashAreReportedAndNeverAsSuccess) {
  const std::string header = "MODEL " + ModelName() + "\nFIRMWARE 1.2.3.4 0 5000\n";
  const auto image = UpdateImage(header, Payload(5000, 4));
  struct Case {
    const char* name;
    void (*arrange)(testing::FlashTarget&);
    HRESULT expected;
  } cases[] = {
      {"verify fails in both rounds", [](testing::FlashTarget& f) { f.CorruptReads(1000); }, E_CRC},
      {"busy never clears", [](testing::FlashTarget& f) { f.SetStuckBusy(true); }, E_GEN_FAILURE},
      {"busy poll fails", [](testing::FlashTarget& f) { f.SetBusyStalls(true); }, 0},
  };
  for (const Case& c : cases) {
    testing::FlashTarget flash;
    bridge.SetTarget(0, &flash);
    c.arrange(flash);
    const HRESULT hr = Update(image);
    EXPECT_LT(hr, 0) << c.name;
    if (c.expected) {
      EXPECT_EQ(hr, c.expected) << c.name;
    }
    EXPECT_EQ(bridge.DeviceResets(), 0u) << c.name;
    EXPECT_LE(flash.BusyPollsAnswered(), 2u * 2u * kFlashBusyPolls) << c.name;  // bounded in both rounds
  }
  bridge.SetTarget(0, &firmwareFlash);
}

TEST_F(Programming, ABadImageIsRefusedBeforeAnythingReachesTheFlash) {
  const std::string good = "MODEL " + ModelName() + "\nFIRMWARE 1.2.3.4 0 4096\n";
  auto tampered = UpdateImage(good, Payload(4096, 5));
  tampered[16 + 1024 + 100] ^= 0x01;
  auto shortFile = UpdateImage(good, Payload(4096, 5));
  shortFile.resize(1040);
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"tampered body", tampered},
      {"1040 bytes", shortFile},
      {"another model", UpdateImage("MODEL Other\nFIRMWARE 1.2.3.4 0 4096\n", Payload(4096, 5))},
      {"payload outside the body",
       UpdateImage("MODEL " + ModelName() + "\nFIRMWARE 1.2.3.4 0 8192\n", Payload(4096, 5))},
  };
  for (const auto& c : cases) {
    emu->ClearLog();
    EXPECT_EQ(Update(c.file), E_INVALIDARG) << c.name;
    for (int request : {49, 51, 53})
      EXPECT_FALSE(DeviceSaw(static_cast<uint8_t>(request))) << c.name << ", request " << request;
    EXPECT_TRUE(firmwareFlash.Writes().empty()) << c.name;
  }
  EXPECT_EQ(UpdateFirmware(kCameraId, "/nonexistent/image.bin", nullptr, nullptr), E_INVALIDARG);
}

TEST_F(Programming, AnFpgaPayloadMarkedForJtagIsProgrammedWithoutFlashRequests) {
  testing::JtagTarget jtag;
  bridge.SetTarget(1, &jtag);
  const auto fpga = FpgaProgrammingImage();
  const std::string header = "MODEL " + ModelName() + "\nFPGA 1.2 0 " + std::to_string(fpga.size()) + "\nMPFSPI 1\n";
  const uint64_t before = clock->NowMs();
  ASSERT_EQ(Update(UpdateImage(header, fpga)), S_OK);
  EXPECT_EQ(jtag.records.size(), 3u);
  EXPECT_FALSE(DeviceSaw(51));
  EXPECT_TRUE(firmwareFlash.Writes().empty());
  EXPECT_EQ(bridge.DeviceResets(), 0u);  // no firmware written
  EXPECT_GE(clock->NowMs() - before, 2000u);
  EXPECT_EQ(progress.back(), 100);
}

// ---- FPGA programming over JTAG

TEST_F(Programming, ProgramFpgaSendsTheRecordsWithTheInstructionSequence) {
  testing::JtagTarget jtag;
  bridge.SetTarget(1, &jtag);
  CameraHandle h(Build(MakeTestModel(0)));
  const auto img = FpgaProgrammingImage();
  progress.clear();
  ASSERT_EQ(h->ProgramFpga(
                4, img.data(), static_cast<unsigned>(img.size()),
                [](int32_t pct, void* ctx) { static_cast<Programming*>(ctx)->progress.push_back(pct); }, this),
            S_OK);
  EXPECT_EQ(jtag.Instructions(),
            (std::vector<uint8_t>{0x0F, 0xB8, 0xF2, 0x0B, 0xAE, 0xEE, 0xEE, 0xEE, 0x0C, 0x23, 0x23}));
  ASSERT_EQ(jtag.records.size(), 3u);
  for (size_t r = 0; r < 3; ++r)
    EXPECT_TRUE(std::equal(jtag.records[r].begin(), jtag.records[r].end(),
                           img.begin() + static_cast<long>(kRecordsAt + 16 * r)));
  EXPECT_EQ(jtag.shifts[3].data, (std::vector<uint8_t>{1, 0, 0, 0x29}));  // enable
  EXPECT_EQ(jtag.shifts[4].data, (std::vector<uint8_t>{1}));              // mode of action 4
  EXPECT_EQ(progress, (std::vector<int32_t>{33, 66, 99}));
  EXPECT_EQ(bridge.Selections(), (std::vector<uint8_t>{1, 0}));
  // Every shift is preceded by state 1; read-backs by state 3.
  EXPECT_EQ(std::count(jtag.statePolls.begin(), jtag.statePolls.end(), 1), 11);
  EXPECT_EQ(std::count(jtag.statePolls.begin(), jtag.statePolls.end(), 3), 3);
}

TEST_F(Programming, ProgramFpgaChecksDeviceAndImageBeforeProgramming) {
  CameraHandle h(Build(MakeTestModel(0)));
  struct Case {
    const char* name;
    int action;
    void (*arrange)(testing::JtagTarget&, std::vector<uint8_t>&);
    std::vector<uint8_t> instructions;
  } cases[] = {
      {"another FPGA", 4, [](testing::JtagTarget& j, std::vector<uint8_t>&) { j.idcode = 0x0F8101CE; }, {0x0F}},
      {"bad action code", 9, [](testing::JtagTarget&, std::vector<uint8_t>&) {}, {0x0F}},
      {"check only", 2, [](testing::JtagTarget&, std::vector<uint8_t>&) {}, {0x0F, 0x23, 0x23}},
      {"crc mismatch", 4, [](testing::JtagTarget&, std::vector<uint8_t>& i) { i[90] ^= 1; }, {0x0F, 0x23, 0x23}},
      {"unknown signature",
       4,
       [](testing::JtagTarget&, std::vector<uint8_t>& i) {
         i[0] = 'X';
         SealFpgaImage(i);
       },
       {0x0F, 0x23, 0x23}},
      {"device id",
       4,
       [](testing::JtagTarget&, std::vector<uint8_t>& i) {
         Put32(i, 37, 0x0F8201CF);
         SealFpgaImage(i);
       },
       {0x0F, 0x23, 0x23}},
      {"length beyond the image",
       4,
       [](testing::JtagTarget&, std::vector<uint8_t>& i) { Put32(i, 25, 4000); },
       {0x0F, 0x23, 0x23}},
      {"record count beyond the data",
       4,
       [](testing::JtagTarget&, std::vector<uint8_t>& i) {
         i[kCountAt] = 9;
         SealFpgaImage(i);
       },
       {0x0F, 0xB8, 0xF2, 0x0B, 0xAE, 0xEE, 0xEE, 0xEE, 0x0C, 0x23, 0x23}},
      {"failed record",
       4,
       [](testing::JtagTarget& j, std::vector<uint8_t>&) { j.failRecord = 1; },
       {0x0F, 0xB8, 0xF2, 0x0B, 0xAE, 0xEE, 0xEE, 0xD8, 0x0C, 0x23, 0x23}},
  };
  for (const Case& c : cases) {
    testing::JtagTarget jtag;
    bridge.SetTarget(1, &jtag);
    auto img = FpgaProgrammingImage();
    c.arrange(jtag, img);
    EXPECT_EQ(h->ProgramFpga(c.action, img.data(), static_cast<unsigned>(img.size()), nullptr, nullptr), E_FAIL)
        << c.name;
    EXPECT_EQ(jtag.Instructions(), c.instructions) << c.name;
    EXPECT_EQ(bridge.Selected(), 0) << c.name;
  }
  bridge.SetTarget(1, &fpgaFlash);
}

TEST_F(Programming, AKeyedFpgaGetsTheImagesKeyWhenTheImageHasOne) {
  CameraHandle h(Build(MakeTestModel(0)));
  for (bool keyed : {true, false}) {
    testing::JtagTarget jtag;
    jtag.deviceData[7] = 0x02;
    bridge.SetTarget(1, &jtag);
    const auto img = FpgaProgrammingImage(keyed);
    ASSERT_EQ(h->ProgramFpga(4, img.data(), static_cast<unsigned>(img.size()), nullptr, nullptr), S_OK) << keyed;
    const std::vector<uint8_t> withKey = {0x0F, 0xB8, 0xF2, 0xEB, 0xEC, 0xA8, 0x0B,
                                          0xAE, 0xEE, 0xEE, 0xEE, 0x0C, 0x23, 0x23};
    const std::vector<uint8_t> without = {0x0F, 0xB8, 0xF2, 0x0B, 0xAE, 0xEE, 0xEE, 0xEE, 0x0C, 0x23, 0x23};
    EXPECT_EQ(jtag.Instructions(), keyed ? withKey : without);
    if (keyed) {
      EXPECT_TRUE(std::equal(jtag.shifts[3].data.begin(), jtag.shifts[3].data.end(), img.end() - 34));
      EXPECT_TRUE(std::equal(jtag.shifts[4].data.begin(), jtag.shifts[4].data.end(), img.end() - 18));
    }
  }
  // A key the FPGA does not accept ends it.
  testing::JtagTarget jtag;
  jtag.deviceData[7] = 0x02;
  jtag.keyCheck = 0x02;
  bridge.SetTarget(1, &jtag);
  const auto img = FpgaProgrammingImage(true);
  EXPECT_EQ(h->ProgramFpga(4, img.data(), static_cast<unsigned>(img.size()), nullptr, nullptr), E_FAIL);
  EXPECT_EQ(jtag.records.size(), 0u);
  bridge.SetTarget(1, &fpgaFlash);
}

// ---- flash primitives

TEST_F(Programming, FlashPrimitivesReachTheSelectedTarget) {
  CameraHandle h(Build(MakeTestModel(0)));
  ASSERT_EQ(h->SelectProgTarget(0), S_OK);
  ASSERT_EQ(h->FlashEraseSector(1), S_OK);
  EXPECT_EQ(firmwareFlash.Erases(), (std::vector<uint8_t>{1}));
  const auto page = Payload(4096, 9);
  firmwareFlash.SetBusyPolls(2);
  ASSERT_EQ(h->FlashWritePage(page.data(), 4096, 0x100), S_OK);  // address 65536
  EXPECT_EQ(h->FlashBusy(), E_PENDING);
  EXPECT_EQ(h->FlashBusy(), E_PENDING);
  EXPECT_EQ(h->FlashBusy(), S_OK);
  std::vector<uint8_t> back(4096);
  EXPECT_EQ(h->FlashReadPage(back.data(), 4096, 0x100), 4096);
  EXPECT_EQ(back, page);

  // Target 1 holds nothing here: its requests fail, and a failed busy poll reads as busy.
  bridge.SetTarget(1, nullptr);
  ASSERT_EQ(h->SelectProgTarget(1), S_OK);
  EXPECT_EQ(h->FlashBusy(), E_PENDING);
  EXPECT_EQ(h->FlashReadPage(back.data(), 4096, 0), 0);
  EXPECT_LT(h->FlashEraseSector(0), 0);

  const uint64_t before = clock->NowMs();
  ASSERT_EQ(h->ReloadFpga(), S_OK);
  EXPECT_GE(clock->NowMs() - before, 30u);
  EXPECT_EQ(bridge.FpgaReloads(), 1u);
}

}  // namespace
}  // namespace brivo
