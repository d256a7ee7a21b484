// A camera of the catalogue opened by its WinUSB id and streamed in pull mode
// under Wine: the whole library above the transport, the stand-in WinUsb.dll
// with the model's emulated device side below it.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/catalogue.h"
#include "brivo/pylvex.hpp"
#include "camera/base_impl.h"
#include "camera/library_load.h"
#include "camera/open.h"
#include "models/cmos/register.h"
#include "platform/windows/win_ops.h"
#include "platform/windows/wine/standin_client.h"
#include "testing/family_device.h"
#include "testing/image_events.h"

namespace brivo::win {
namespace {

using brivo::testing::Images;

// The library on the stand-in's files, with a camera of the product plugged
// at a WinUSB id of its own.
class PullModeUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Stand().module, nullptr);
    LibraryLoad();
    RegisterCmosModels();
    SetOps(&ops);
  }
  void TearDown() override { SetOps(nullptr); }
  IPylvex* PlugAndOpen(uint16_t product, const char* instance) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", product);
    const std::string id = std::string("\\\\?\\usb#vid_0547&pid_") + hex + "#" + instance;
    const std::wstring path = std::wstring(id.begin(), id.end()) + L"#{05476310-0000-0000-0000-000000000000}";
    if (!Stand().plug(path.c_str(), product)) return nullptr;
    return OpenInternal(id.c_str());
  }
  WinOps ops = WithStandInFiles();
};

TEST_F(PullModeUnderWine, ACatalogueCameraStreamsStopsAndStreamsAgain) {
  IPylvex* cam = PlugAndOpen(0x6014, "pull&1");
  ASSERT_NE(cam, nullptr);
  const PylvexModel* m = static_cast<BaseImpl*>(cam)->Model();
  const uint32_t r = m->preview - 1;  // the smallest resolution
  ASSERT_EQ(cam->put_eSize(r), S_OK);
  std::vector<uint8_t> image(static_cast<size_t>(m->res[r].width) * m->res[r].height * 3 + 4 * m->res[r].height);
  for (unsigned run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const unsigned wanted = run == 0 ? 200 : 20;
    Images images;
    ASSERT_EQ(cam->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &Images::On, &images, 0), S_OK);
    unsigned pulled = 0;
    while (pulled < wanted && images.WaitFor(pulled + 1, std::chrono::seconds(60))) {
      PylvexFrameInfoV2 info{};
      if (cam->PullImageWithRowPitchV2(image.data(), 24, 0, &info) != S_OK) continue;
      EXPECT_EQ(info.width, m->res[r].width);
      EXPECT_EQ(info.height, m->res[r].height);
      ++pulled;
    }
    EXPECT_EQ(pulled, wanted);
    EXPECT_EQ(cam->Stop(), S_OK);
  }
  cam->Close();
  EXPECT_EQ(Stand().openInterfaces(), 0u);
}

// The stand-in's camera sends its frames at its own rate, never faster than
// its link carries them, so that a program under test meets the frame rate a
// real camera gives it (unpaced, the emulator sends a frame at memory speed,
// and a program that keeps up with cameras drowns in frames). From before the
// start, n frames take at least n times a frame's bytes over the link.
TEST_F(PullModeUnderWine, FramesComeNoFasterThanTheCamerasLinkCarriesThem) {
  const uint16_t product = 0x6310;
  IPylvex* cam = PlugAndOpen(product, "rate&1");
  ASSERT_NE(cam, nullptr);
  const PylvexModel* m = static_cast<BaseImpl*>(cam)->Model();
  ASSERT_EQ(cam->put_eSize(0), S_OK);  // the full resolution: 8-bit samples at least
  const double frameBytes = static_cast<double>(m->res[0].width) * m->res[0].height;
  const double spanMs = 1000.0 * frameBytes / testing::LinkBytesPerSecond(*testing::FindEmulatedProduct(product));
  constexpr unsigned kFrames = 12;
  std::vector<uint8_t> image(static_cast<size_t>(m->res[0].width) * m->res[0].height * 3 + 4 * m->res[0].height);
  Images images;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(cam->Start(nullptr, nullptr, nullptr, nullptr, nullptr, &Images::On, &images, 0), S_OK);
  unsigned pulled = 0;
  while (pulled < kFrames && images.WaitFor(pulled + 1, std::chrono::seconds(60))) {
    PylvexFrameInfoV2 info{};
    if (cam->PullImageWithRowPitchV2(image.data(), 24, 0, &info) == S_OK) ++pulled;
  }
  ASSERT_EQ(pulled, kFrames);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(ms, kFrames * spanMs) << kFrames << " frames of " << frameBytes << " bytes";
  EXPECT_EQ(cam->Stop(), S_OK);
  cam->Close();
}

}  // namespace
}  // namespace brivo::win
