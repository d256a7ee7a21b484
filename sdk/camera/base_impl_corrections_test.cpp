// Dark-field and flat-field correction on the camera object: learning runs
// over emulated raw frames, the status values, and the correction files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "camera/camera_test_support.h"
#include "formats/correction_file.h"
#include "testing/camera_emulator.h"

namespace brivo {
namespace {

using camtest::CameraFixture;
using camtest::CameraHandle;
using camtest::MakeTestModel;

constexpr int32_t kW = 640, kH = 480;
constexpr size_t kPixels = size_t{kW} * kH;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class Corrections : public CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    dir = std::filesystem::temp_directory_path() /
          ("brivo-corr-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    cam.h = Build(MakeTestModel(0));
    ASSERT_NE(cam.get(), nullptr);
    impl = Impl(cam.get());
    // The chain's notifications reach the camera object, which raises the events.
    impl->helper->InstallNotifications(impl);
    std::lock_guard<std::mutex> lock(impl->callbackLock);
    impl->callbacks.eventSink = [](uint32_t code, void* ctx) {
      static_cast<Corrections*>(ctx)->events.push_back(code);
    };
    impl->callbacks.eventSinkCtx = this;
  }
  void TearDown() override {
    if (cam.h) cam.release()->Close();
    std::filesystem::remove_all(dir);
  }
  std::string Path(const char* name) const { return (dir / name).string(); }

  // One raw frame through the camera's processing chain, as the fill-buffer thread runs it.
  void Process(std::vector<uint8_t> raw) {
    std::vector<uint8_t> out(kPixels * 4 + 4096);
    ASSERT_EQ(impl->helper->ProcessFrameByte(raw.data(), out.data(), nullptr, nullptr, 1, 0), S_OK);
  }
  int Status(bool dark) {
    int v = -1;
    EXPECT_EQ(dark ? cam->get_DfcStatus(&v) : cam->get_FfcStatus(&v), S_OK);
    return v;
  }
  // A dark frame learnt over three emulated frames, and its expected bytes.
  std::vector<uint8_t> LearnDark() {
    impl->started.store(true);
    EXPECT_EQ(cam->put_DfcStatus(static_cast<int>(0xFF000003)), S_OK);
    EXPECT_EQ(cam->DfcOnce(), S_OK);
    std::vector<uint32_t> sum(kPixels, 0);
    for (uint32_t n = 0; n < 3; ++n) {
      const auto frame = testing::CameraEmulator::ExpectedFrame(n + 7, static_cast<uint32_t>(kPixels));
      for (size_t i = 0; i < kPixels; ++i) sum[i] += frame[i];
      Process(frame);
    }
    std::vector<uint8_t> dark(kPixels);
    for (size_t i = 0; i < kPixels; ++i) dark[i] = static_cast<uint8_t>(sum[i] / 3);
    return dark;
  }

  std::filesystem::path dir;
  CameraHandle cam;
  BaseImpl* impl = nullptr;
  std::vector<uint32_t> events;
};

TEST_F(Corrections, DarkFrameLearntOverThreeFramesIsTheirMeanAndExportsAsTheFileLayout) {
  EXPECT_EQ(Status(true), 0);
  impl->started.store(true);
  EXPECT_EQ(cam->put_DfcStatus(static_cast<int>(0xFF000004)), S_OK);
  EXPECT_EQ(cam->DfcOnce(), S_OK);
  Process(testing::CameraEmulator::ExpectedFrame(1, kPixels));
  Process(testing::CameraEmulator::ExpectedFrame(2, kPixels));
  EXPECT_EQ(Status(true), 0x40200);  // four to average, two counted

  const std::vector<uint8_t> dark = LearnDark();
  EXPECT_EQ(Status(true), 2);  // present, off
  EXPECT_EQ(cam->put_DfcStatus(1), S_OK);
  EXPECT_EQ(Status(true), 1);

  ASSERT_EQ(cam->DfcExport(Path("dark.dfc").c_str()), S_OK);
  const auto file = ReadFile(Path("dark.dfc"));
  ASSERT_EQ(file.size(), kCorrectionHeaderSize + kPixels);
  EXPECT_TRUE(std::equal(kDarkFieldMagic.begin(), kDarkFieldMagic.end(), file.begin()));
  EXPECT_EQ(file[16] | (file[17] << 8), kW);
  EXPECT_EQ(file[20] | (file[21] << 8), kH);
  EXPECT_EQ(file[24], 8);
  EXPECT_TRUE(std::equal(dark.begin(), dark.end(), file.begin() + kCorrectionHeaderSize));
}

TEST_F(Corrections, FlatFieldGainsBringEveryPixelToTheMeanOfItsColour) {
  // Each colour site sees as many pixels of 100 as of 120 (columns in pairs),
  // whatever the Bayer order, so every colour's mean is the same.
  impl->started.store(true);
  EXPECT_EQ(cam->put_FfcStatus(static_cast<int>(0xFF000002)), S_OK);
  EXPECT_EQ(cam->FfcOnce(), S_OK);
  std::vector<uint32_t> own(kPixels, 0);
  uint64_t total = 0;
  for (uint8_t k = 0; k < 2; ++k) {
    std::vector<uint8_t> frame(kPixels);
    for (size_t i = 0; i < kPixels; ++i) frame[i] = static_cast<uint8_t>((i % 4 < 2 ? 100 : 120) + 3 * k);
    for (size_t i = 0; i < kPixels; ++i) {
      own[i] += frame[i];
      total += frame[i];
    }
    Process(frame);
  }
  EXPECT_EQ(Status(false), 2);
  ASSERT_EQ(cam->FfcExport(Path("flat.ffc").c_str()), S_OK);
  const auto file = ReadFile(Path("flat.ffc"));
  ASSERT_EQ(file.size(), kCorrectionHeaderSize + 4 * kPixels);
  for (size_t i : {size_t{0}, size_t{2}, size_t{641}, kPixels - 1}) {
    const uint64_t expected = total * 65536 / (kPixels * uint64_t{own[i]});
    uint32_t gain;
    std::memcpy(&gain, file.data() + kCorrectionHeaderSize + 4 * i, 4);
    EXPECT_EQ(gain, expected) << "pixel " << i;
  }
}

TEST_F(Corrections, ANewRegionDiscardsBothCorrectionsWithTheirEvents) {
  LearnDark();
  EXPECT_EQ(cam->put_FfcStatus(static_cast<int>(0xFF000001)), S_OK);
  EXPECT_EQ(cam->FfcOnce(), S_OK);
  std::vector<uint8_t> flat(kPixels);
  for (size_t i = 0; i < kPixels; ++i) flat[i] = static_cast<uint8_t>(100 + i % 7);
  Process(flat);
  ASSERT_EQ(Status(true), 2);
  ASSERT_EQ(Status(false), 2);
  impl->started.store(false);
  events.clear();
  EXPECT_EQ(cam->put_Roi(0, 0, 320, 240), S_OK);
  EXPECT_EQ(Status(true), 0);
  EXPECT_EQ(Status(false), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), PYLVEX_EVENT_DFC), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), PYLVEX_EVENT_FFC), 1);
  // The same region again changes nothing.
  events.clear();
  EXPECT_EQ(cam->put_Roi(0, 0, 320, 240), S_OK);
  EXPECT_TRUE(events.empty());
}

TEST_F(Corrections, FilesRoundTripAndASecondImportOnlyReplaces) {
  const std::vector<uint8_t> dark = LearnDark();
  ASSERT_EQ(cam->DfcExport(Path("a.dfc").c_str()), S_OK);
  events.clear();
  EXPECT_EQ(cam->put_DfcStatus(-1), S_OK);  // discard
  EXPECT_EQ(Status(true), 0);
  EXPECT_EQ(cam->DfcImport(Path("a.dfc").c_str()), S_OK);
  EXPECT_EQ(Status(true), 2);  // present, still off: an import does not switch it on
  EXPECT_EQ(cam->DfcImport(Path("a.dfc").c_str()), S_FALSE);
  EXPECT_EQ(events, (std::vector<uint32_t>{PYLVEX_EVENT_DFC, PYLVEX_EVENT_DFC}));  // discard, first import
  ASSERT_EQ(cam->DfcExport(Path("b.dfc").c_str()), S_OK);
  EXPECT_EQ(ReadFile(Path("a.dfc")), ReadFile(Path("b.dfc")));
}

TEST_F(Corrections, BadFilesAreRefusedAndLeaveTheCorrectionAsItWas) {
  const std::vector<uint8_t> dark = LearnDark();
  ASSERT_EQ(cam->put_DfcStatus(1), S_OK);
  ASSERT_EQ(cam->DfcExport(Path("good.dfc").c_str()), S_OK);
  const auto good = ReadFile(Path("good.dfc"));

  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<uint8_t> garbage(good.size());
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
  std::vector<uint8_t> otherSize = good;
  otherSize[16] = 0x20;  // width 544
  std::vector<uint8_t> otherDepth = good;
  otherDepth[24] = 12;
  std::vector<uint8_t> flatMagic = good;
  std::copy(kFlatFieldMagic.begin(), kFlatFieldMagic.end(), flatMagic.begin());
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + kCorrectionHeaderSize);
  // Bytes that differ from the learnt frame, so a partial overwrite would show.
  for (size_t i = kCorrectionHeaderSize; i < truncated.size(); ++i) truncated[i] ^= 0xFF;

  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {{"truncated", truncated},
               {"garbage", garbage},
               {"other size", otherSize},
               {"other depth", otherDepth},
               {"flat magic", flatMagic},
               {"header only", headerOnly},
               {"empty", {}}};
  for (const auto& c : cases) {
    WriteFile(Path("bad.dfc"), c.bytes);
    EXPECT_EQ(cam->DfcImport(Path("bad.dfc").c_str()), E_INVALIDARG) << c.name;
    EXPECT_EQ(Status(true), 1) << c.name;
    ASSERT_EQ(cam->DfcExport(Path("now.dfc").c_str()), S_OK);
    EXPECT_EQ(ReadFile(Path("now.dfc")), good) << c.name;
  }
  EXPECT_EQ(cam->DfcImport(Path("missing/none.dfc").c_str()), E_INVALIDARG);
  EXPECT_EQ(cam->FfcImport(Path("good.dfc").c_str()), E_INVALIDARG);  // a dark-field file is no flat field
}

TEST_F(Corrections, NothingLearntExportsNothing) {
  EXPECT_EQ(cam->DfcExport(Path("none.dfc").c_str()), E_UNEXPECTED);
  EXPECT_EQ(cam->FfcExport(Path("none.ffc").c_str()), E_UNEXPECTED);
  EXPECT_FALSE(std::filesystem::exists(Path("none.dfc")));
  EXPECT_FALSE(std::filesystem::exists(Path("none.ffc")));
  LearnDark();
  EXPECT_EQ(cam->DfcExport(Path("no/such/dir.dfc").c_str()), E_INVALIDARG);
}

TEST_F(Corrections, StartsNeedAStreamAndCommandsFollowTheirTable) {
  EXPECT_EQ(cam->DfcOnce(), E_UNEXPECTED);  // not started
  EXPECT_EQ(cam->FfcOnce(), E_UNEXPECTED);
  EXPECT_EQ(cam->put_DfcStatus(1), E_UNEXPECTED);  // nothing to switch on
  EXPECT_EQ(cam->put_DfcStatus(-1), S_FALSE);      // nothing to discard
  EXPECT_EQ(cam->put_FfcStatus(static_cast<int>(0xFF000000)), E_INVALIDARG);
  EXPECT_EQ(cam->put_FfcStatus(static_cast<int>(0xFF000100)), E_INVALIDARG);
  EXPECT_EQ(cam->get_DfcStatus(nullptr), E_POINTER);
  EXPECT_EQ(cam->get_FfcStatus(nullptr), E_POINTER);
}

TEST_F(Corrections, FilesFitTheBuffersSizeWhereTheOutputSizeDiffers) {
  LearnDark();
  ASSERT_EQ(cam->DfcExport(Path("full.dfc").c_str()), S_OK);
  ASSERT_EQ(cam->put_DfcStatus(-1), S_OK);
  // A model whose output is smaller than the frame it corrects.
  impl->helper->outWidth = kW / 2;
  impl->helper->outHeight = kH / 2;
  EXPECT_EQ(cam->DfcImport(Path("full.dfc").c_str()), S_OK);
  ASSERT_EQ(cam->DfcExport(Path("again.dfc").c_str()), S_OK);
  EXPECT_EQ(ReadFile(Path("full.dfc")), ReadFile(Path("again.dfc")));
}

}  // namespace
}  // namespace brivo
