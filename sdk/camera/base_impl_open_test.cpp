// The open path end to end in process: an id string with its store
// parameter, settings changed, the camera closed and the settings found in
// the file or EEPROM block; a second open restores them.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "camera/base_impl.h"
#include "camera/camera_test_support.h"
#include "camera/open.h"

namespace brivo {
namespace {

using camtest::CameraFixture;
using camtest::CameraHandle;

// A file that cannot be opened yields an empty string, so a missing file shows up as a failed
// search in the test.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Each test works in its own temporary directory. ChangeSettings and ExpectRestored are a pair: a
// value changed in the first must be checked in the second with the same number.
class CameraOpenClose : public CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    static std::atomic<int> counter{0};
    // The process id keeps parallel test processes apart, the counter the tests within one
    // process.
    dir = std::filesystem::temp_directory_path() /
          ("brivo_camera_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // With an error_code the removal reports a failure instead of throwing from the teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Changes one setting of each kind the stop saves.
  static void ChangeSettings(IPylvex* h) {
    // A failed ASSERT leaves only this helper; the calling test goes on after it.
    ASSERT_EQ(h->put_eSize(1), S_OK);
    IPylvexStillImage* still = nullptr;
    ASSERT_EQ(h->QueryInterface(IID_IPylvexStillImage, reinterpret_cast<void**>(&still)), S_OK);
    ASSERT_EQ(still->put_eStillSize(2), S_OK);
    ASSERT_EQ(h->put_Hue(30), S_OK);
    ASSERT_EQ(h->put_Contrast(-20), S_OK);
    // Auto exposure goes off before the time is set, so that it cannot replace the 5000.
    ASSERT_EQ(h->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(h->put_ExpoTime(5000), S_OK);
    ASSERT_EQ(h->put_Speed(4), S_OK);
    ASSERT_EQ(h->put_VFlip(1), S_OK);
  }
  static void ExpectRestored(IPylvex* h) {
    unsigned index = 0;
    // The comma runs the getter first and then yields the variable it wrote, so call and
    // comparison fit in one expectation.
    EXPECT_EQ((h->get_eSize(&index), index), 1u);
    IPylvexStillImage* still = nullptr;
    ASSERT_EQ(h->QueryInterface(IID_IPylvexStillImage, reinterpret_cast<void**>(&still)), S_OK);
    EXPECT_EQ((still->get_eStillSize(&index), index), 2u);
    int v = 0;
    EXPECT_EQ((h->get_Hue(&v), v), 30);
    EXPECT_EQ((h->get_Contrast(&v), v), -20);
    EXPECT_EQ((h->get_AutoExpoEnable(&v), v), 0);
    EXPECT_EQ((h->get_VFlip(&v), v), 1);
    unsigned t = 0;
    EXPECT_EQ((h->get_ExpoTime(&t), t), 5000u);
    unsigned short s = 0;
    EXPECT_EQ((h->get_Speed(&s), s), 4);
  }

  std::filesystem::path dir;
  camtest::ScopedCatalogueFactory route{0x6310, camtest::CreateImplTest};
};

TEST_F(CameraOpenClose, IniFileGetsTheSettingsAtCloseAndGivesThemBack) {
  const auto path = dir / "camera.ini";
  const std::string id = std::string(camtest::kCameraId) + ";ini=" + path.string();
  {
    // The handle lives only in this block. Its end closes the camera, which writes the file that
    // is read below.
    CameraHandle h(OpenInternal(id.c_str()));
    ASSERT_NE(h.get(), nullptr);
    ChangeSettings(h.get());
  }
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("Hue=30"), std::string::npos) << text;
  EXPECT_NE(text.find("PreviewSize=1"), std::string::npos) << text;
  EXPECT_NE(text.find("StillSize=2"), std::string::npos) << text;
  EXPECT_NE(text.find("FrameRate=4"), std::string::npos) << text;
  EXPECT_NE(text.find("ExposureTime=5000"), std::string::npos) << text;
  // ChangeSettings never touches binning, so this shows that the save also writes a setting left
  // alone.
  EXPECT_NE(text.find("Binning=1"), std::string::npos) << text;

  CameraHandle again(OpenInternal(id.c_str()));
  ASSERT_NE(again.get(), nullptr);
  ExpectRestored(again.get());
}

TEST_F(CameraOpenClose, JsonFileGetsTheSettingsAtCloseAndGivesThemBack) {
  const auto path = dir / "camera.json";
  // The leading @ checks that an id with this prefix opens and still has its store parameter read.
  const std::string id = "@" + std::string(camtest::kCameraId) + ";json=" + path.string();
  {
    CameraHandle h(OpenInternal(id.c_str()));
    ASSERT_NE(h.get(), nullptr);
    ChangeSettings(h.get());
  }
  const std::string text = ReadFile(path);
  // Numbers are written as quoted strings in the JSON file.
  EXPECT_NE(text.find("\"Hue\": \"30\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"PreviewSize\": \"1\""), std::string::npos) << text;

  CameraHandle again(OpenInternal(id.c_str()));
  ASSERT_NE(again.get(), nullptr);
  ExpectRestored(again.get());
}

TEST_F(CameraOpenClose, EepromBlockGetsTheSettingsAtCloseAndGivesThemBack) {
  // The parameter is an offset into the user's part of the EEPROM, so the block is expected at
  // byte 192 + 256 = 448.
  const std::string id = std::string(camtest::kCameraId) + ";eeprom=256";
  {
    CameraHandle h(OpenInternal(id.c_str()));
    ASSERT_NE(h.get(), nullptr);
    ChangeSettings(h.get());
  }
  // The block lies behind the library's 192 bytes.
  EXPECT_EQ(std::memcmp(emu->UserEeprom().data() + 192 + 256, "CFBZ", 4), 0);
  CameraHandle again(OpenInternal(id.c_str()));
  ASSERT_NE(again.get(), nullptr);
  ExpectRestored(again.get());
}

TEST_F(CameraOpenClose, StopSavesWithoutAStartAndLeavesTheDeviceClosed) {
  const auto path = dir / "camera.ini";
  const std::string id = std::string(camtest::kCameraId) + ";ini=" + path.string();
  CameraHandle h(OpenInternal(id.c_str()));
  ASSERT_NE(h.get(), nullptr);
  // The camera is never started; the value must reach the file through Stop alone.
  ASSERT_EQ(h->put_Hue(-45), S_OK);
  EXPECT_EQ(h->Stop(), S_OK);
  EXPECT_EQ(h->Stop(), S_OK);  // a second stop does nothing harmful
  EXPECT_FALSE(CameraFixture::Impl(h.get())->CUsb::IsOpen());
  EXPECT_EQ(CameraFixture::Impl(h.get())->CUsb::hrUsb, E_UNEXPECTED);
  // The handle is still alive here, so it was Stop and not the closing that wrote the file.
  EXPECT_NE(ReadFile(path).find("Hue=-45"), std::string::npos);
  EXPECT_EQ(bus->OpenHandles(), 0);
}

TEST_F(CameraOpenClose, MissingFileOpensWithDefaultsAndCreatesIt) {
  const auto path = dir / "none.ini";
  const std::string id = std::string(camtest::kCameraId) + ";ini=" + path.string();
  {
    CameraHandle h(OpenInternal(id.c_str()));
    ASSERT_NE(h.get(), nullptr);
    // Starting from -1 proves that the 0 came from the getter.
    int v = -1;
    EXPECT_EQ((h->get_Hue(&v), v), 0);
  }
  // No setting was changed, yet closing the camera must still create the file.
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace brivo
