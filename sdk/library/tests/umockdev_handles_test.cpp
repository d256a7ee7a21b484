// What the exports answer for cameras as a program finds them on the bus:
// one not attached, one opened twice, one unplugged; and the region of
// interest read back in the sensor's rows with the rows either way up. The shipped library on the
// emulated Jv29 through umockdev and the real libusb; runs under
// umockdev-wrapper.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "brivo/pylvex.h"
#include "testing/camera_emulator.h"
#include "testing/family_device.h"
#include "testing/image_events.h"
#include "testing/umockdev_bus.h"

namespace brivo::testing {
namespace {

constexpr uint16_t kProduct = 0x6310;

// Counts the disconnect event besides the images.
struct Unplugs {
  Images images;
  std::mutex lock;  // guards gone
  std::condition_variable changed;
  bool gone = false;
  static void On(uint32_t event, void* ctx) {
    auto* u = static_cast<Unplugs*>(ctx);
    Images::On(event, &u->images);
    if (event != PYLVEX_EVENT_DISCONNECTED) return;
    std::lock_guard<std::mutex> l(u->lock);
    u->gone = true;
    u->changed.notify_all();
  }
  bool WaitGone() {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, std::chrono::seconds(60), [&] { return gone; });
  }
};

class CameraHandles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UmockdevBus::Available()) GTEST_SKIP() << "needs umockdev-wrapper";
    Pylvex_put_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, 0);  // usbfs nodes have no device memory to map
    bus = std::make_unique<UmockdevBus>();
    cam = MakeEmulatedCamera(*FindEmulatedProduct(kProduct), &device);
    std::snprintf(id, sizeof id, "hv-%u-%u-1351-%u", cam->Identity().bus, cam->Identity().address, kProduct);
  }
  void TearDown() override {
    for (HPylvex h : handles) Pylvex_Close(h);
    bus.reset();
  }
  // Frames go on unpulled (a pull takes the newest), so the images signalled can be counted.
  HPylvex Open() {
    HPylvex h = Pylvex_Open(id);
    if (h) {
      handles.push_back(h);
      Pylvex_put_RealTime(h, 1);
    }
    return h;
  }

  std::unique_ptr<UmockdevBus> bus;
  std::shared_ptr<FamilyDevice> device;
  std::shared_ptr<CameraEmulator> cam;
  char id[64] = {};
  std::vector<HPylvex> handles;
};

// The camera is opened when it starts: the handle comes whether or not it can
// be, and the start says why it cannot.
TEST_F(CameraHandles, AHandleComesForACameraNotAttachedAndItsStartFails) {
  HPylvex h = Open();
  ASSERT_NE(h, nullptr);
  Images images;
  EXPECT_EQ(Pylvex_StartPullModeWithCallback(h, &Images::On, &images), E_FAIL);
  EXPECT_EQ(Pylvex_Stop(h), S_OK);
  // An id of no catalogue model has no handle.
  EXPECT_EQ(Pylvex_Open("hv-1-2-1351-4660"), nullptr);
}

TEST_F(CameraHandles, ASecondHandleOfAStreamingCameraCannotStartItAndTheFirstStreamsOn) {
  ASSERT_TRUE(bus->Add(cam));
  HPylvex first = Open();
  ASSERT_NE(first, nullptr);
  Images images;
  ASSERT_EQ(Pylvex_StartPullModeWithCallback(first, &Images::On, &images), S_OK);
  ASSERT_TRUE(images.WaitFor(2));
  HPylvex second = Open();
  ASSERT_NE(second, nullptr);
  Images none;
  EXPECT_EQ(Pylvex_StartPullModeWithCallback(second, &Images::On, &none), E_ACCESSDENIED);
  Pylvex_Stop(second);
  const unsigned before = images.Count();
  EXPECT_TRUE(images.WaitFor(before + 2)) << "the first handle's stream stopped";
  EXPECT_EQ(none.Count(), 0u);
}

// A setter that reaches the camera only at its next write answers S_OK,
// whatever the camera is doing, also for the value it has.
TEST_F(CameraHandles, ExposureTimeIsTakenOnAnUnpluggedCameraAndForTheValueItHas) {
  ASSERT_TRUE(bus->Add(cam));
  HPylvex h = Open();
  ASSERT_NE(h, nullptr);
  Unplugs events;
  ASSERT_EQ(Pylvex_StartPullModeWithCallback(h, &Unplugs::On, &events), S_OK);
  ASSERT_TRUE(events.images.WaitFor(1));
  Pylvex_put_AutoExpoEnable(h, 0);
  EXPECT_EQ(Pylvex_put_ExpoTime(h, 20000), S_OK);
  EXPECT_EQ(Pylvex_put_ExpoTime(h, 20000), S_OK) << "the value it has";
  ASSERT_TRUE(bus->Remove(cam));
  ASSERT_TRUE(events.WaitGone());
  EXPECT_EQ(Pylvex_put_ExpoTime(h, 30000), S_OK) << "unplugged";
  unsigned t = 0;
  EXPECT_EQ(Pylvex_get_ExpoTime(h, &t), S_OK);
  EXPECT_EQ(t, 30000u);
  EXPECT_EQ(Pylvex_put_ExpoTime(h, 1), E_INVALIDARG);
}

// Mean grey of rows [top, top + rows) and columns [left, left + cols) of a packed RGB24 image.
double MeanOf(const std::vector<uint8_t>& rgb, int width, int left, int top, int cols, int rows) {
  double s = 0;
  for (int y = top; y < top + rows; ++y)
    for (int x = left; x < left + cols; ++x)
      for (int c = 0; c < 3; ++c) s += rgb[(static_cast<size_t>(y) * width + x) * 3 + c];
  return s / (3.0 * rows * cols);
}

// The frame a started camera delivers once `after` have gone by, as packed rows in memory order.
std::vector<uint8_t> Frame(HPylvex h, int* width, int* height, unsigned after = 3) {
  Images images;
  std::vector<uint8_t> rgb;
  if (Pylvex_StartPullModeWithCallback(h, &Images::On, &images) != S_OK || !images.WaitFor(after)) return rgb;
  Pylvex_get_FinalSize(h, width, height);
  rgb.resize(static_cast<size_t>(*width) * *height * 3);
  PylvexFrameInfoV2 info{};
  if (Pylvex_PullImageWithRowPitchV2(h, rgb.data(), 24, -1, &info) != S_OK) rgb.clear();
  Pylvex_Stop(h);
  return rgb;
}

// The region reads back as stored, in the sensor's rows: as put with the
// rows bottom-up (the default), mirrored within the height with
// PYLVEX_OPTION_UPSIDE_DOWN, where put's y counts from the picture's bottom.
// Either way the region's image is the rows y to y + height counted from the
// end of the full image in memory, and the read-back converted to put's rows
// puts back to the same region.
TEST_F(CameraHandles, TheRegionReadsBackInTheSensorsRowsWithTheRowsEitherWayUp) {
  ASSERT_TRUE(bus->Add(cam));
  HPylvex h = Open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Pylvex_put_eSize(h, 1), S_OK);  // 1024 x 768
  int fw = 0, fh = 0;
  ASSERT_FALSE(Frame(h, &fw, &fh, 15).empty());  // auto exposure settles on the whole field
  Pylvex_put_AutoExpoEnable(h, 0);
  for (int upsideDown : {0, 1}) {
    SCOPED_TRACE(upsideDown);
    ASSERT_GE(Pylvex_put_Option(h, PYLVEX_OPTION_UPSIDE_DOWN, upsideDown), 0);
    const std::vector<uint8_t> full = Frame(h, &fw, &fh);
    ASSERT_FALSE(full.empty());
    const unsigned H = static_cast<unsigned>(fh);
    // Edge regions first: the top and bottom rows of the sensor.
    for (const auto& [y, ht] : {std::pair<unsigned, unsigned>{0, 32}, {H - 16, 16}}) {
      ASSERT_EQ(Pylvex_put_Roi(h, 0, y, 64, ht), S_OK);
      unsigned gy = 1;
      ASSERT_EQ(Pylvex_get_Roi(h, nullptr, &gy, nullptr, nullptr), S_OK);
      EXPECT_EQ(gy, upsideDown ? H - y - ht : y) << "put at y = " << y;
    }
    const unsigned x = 64, y = 60, w = 320, ht = 240;
    ASSERT_EQ(Pylvex_put_Roi(h, x, y, w, ht), S_OK);
    unsigned gx = 0, gy = 0, gw = 0, gh = 0;
    ASSERT_EQ(Pylvex_get_Roi(h, &gx, &gy, &gw, &gh), S_OK);
    EXPECT_EQ(std::vector<unsigned>({gx, gy, gw, gh}), std::vector<unsigned>({x, upsideDown ? H - y - ht : y, w, ht}));
    const unsigned stored = gy, putY = upsideDown ? H - gy - gh : gy;
    EXPECT_EQ(putY, y);
    ASSERT_EQ(Pylvex_put_Roi(h, gx, putY, gw, gh), S_OK);
    Pylvex_get_Roi(h, &gx, &gy, &gw, &gh);
    EXPECT_EQ(gy, stored) << "putting back the read-back in put's rows moved the region";
    int rw = 0, rh = 0;
    const std::vector<uint8_t> region = Frame(h, &rw, &rh);
    ASSERT_EQ(rw, static_cast<int>(w));
    ASSERT_EQ(rh, static_cast<int>(ht));
    // Rows y to y + ht counted from the end of the image in memory, either way.
    const int memTop = fh - static_cast<int>(y + ht);
    const int mirrored = static_cast<int>(y);
    const double got = MeanOf(region, rw, 0, 0, rw, rh);
    const double here = MeanOf(full, fw, static_cast<int>(x), memTop, static_cast<int>(w), static_cast<int>(ht));
    const double there = MeanOf(full, fw, static_cast<int>(x), mirrored, static_cast<int>(w), static_cast<int>(ht));
    EXPECT_LT(std::fabs(got - here), std::fabs(got - there) / 4)
        << "region " << got << ", its rows in the full frame " << here << ", the mirrored rows " << there;
    Pylvex_put_Roi(h, 0, 0, 0, 0);
  }
}

}  // namespace
}  // namespace brivo::testing
