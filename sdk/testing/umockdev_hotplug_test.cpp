// Plugging and unplugging an emulated camera under umockdev: the uevents
// reach libusb's hot-plug watcher inside the shipped library, and a camera
// unplugged while it streams gives one disconnect event and closes cleanly.
// Runs under umockdev-wrapper.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "brivo/pylvex.h"
#include "testing/camera_emulator.h"
#include "testing/family_device.h"
#include "testing/umockdev_bus.h"

namespace brivo::testing {
namespace {

using namespace std::chrono_literals;

// Counts of what the library reported, with a wait.
struct Counter {
  // Both callbacks write the counts under this lock and WaitFor reads them under it, so a test
  // that reads a count directly must take it too.
  std::mutex lock;  // guards the counts
  std::condition_variable changed;
  int hotplugs = 0, images = 0, disconnects = 0, others = 0;

  // Runs p with the lock held, so p reads the counts straight from its argument and must not lock
  // again. A condition that already holds returns true at once, so an event that came before the
  // call is not missed; false means the limit passed first.
  template <typename Pred>
  bool WaitFor(Pred p, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, limit, [&] { return p(*this); });
  }
  static void OnHotPlug(void* ctx) {
    auto* c = static_cast<Counter*>(ctx);
    std::lock_guard<std::mutex> l(c->lock);
    ++c->hotplugs;
    c->changed.notify_all();
  }
  // Sorts each event into exactly one count, so an event of another kind can wake a waiter but
  // never pass for an image or a disconnect.
  static void OnEvent(uint32_t event, void* ctx) {
    auto* c = static_cast<Counter*>(ctx);
    std::lock_guard<std::mutex> l(c->lock);
    if (event == PYLVEX_EVENT_IMAGE)
      ++c->images;
    else if (event == PYLVEX_EVENT_DISCONNECTED)
      ++c->disconnects;
    else
      ++c->others;
    c->changed.notify_all();
  }
};

// The product lookup is dereferenced unchecked, so productId must be one that FindEmulatedProduct
// knows.
std::shared_ptr<CameraEmulator> StreamingCamera(uint16_t productId, std::shared_ptr<FamilyDevice>* device) {
  return MakeEmulatedCamera(*FindEmulatedProduct(productId), device);
}

// Each test gets its own empty bus, which is why the tests can expect exactly one camera after one
// Add.
class HotPlugThroughUsbfs : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves bus null; TearDown still runs, and resetting a null pointer does nothing.
    if (!UmockdevBus::Available()) GTEST_SKIP() << "needs umockdev-wrapper";
    Pylvex_put_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, 0);
    bus = std::make_unique<UmockdevBus>();
  }
  void TearDown() override {
    Pylvex_HotPlug(nullptr, nullptr);
    bus.reset();
  }
  std::unique_ptr<UmockdevBus> bus;
};

TEST_F(HotPlugThroughUsbfs, ArrivalAndRemovalReachTheCallback) {
  Counter c;
  // Registered before the camera is added, so that its arrival is counted.
  Pylvex_HotPlug(&Counter::OnHotPlug, &c);
  std::shared_ptr<FamilyDevice> device;
  auto cam = StreamingCamera(0x6310, &device);
  ASSERT_TRUE(bus->Add(cam));
  ASSERT_TRUE(c.WaitFor([](Counter& k) { return k.hotplugs >= 1; }, 5s)) << "arrival";
  PylvexDeviceV2 arr[PYLVEX_MAX] = {};
  EXPECT_EQ(Pylvex_EnumV2(arr), 1u);
  ASSERT_TRUE(bus->Remove(cam));
  // The count runs on from the arrival, hence 2 here. The callback does not say which way the
  // camera went; the enumeration does, with 1 camera before and 0 after.
  ASSERT_TRUE(c.WaitFor([](Counter& k) { return k.hotplugs >= 2; }, 5s)) << "removal";
  EXPECT_EQ(Pylvex_EnumV2(arr), 0u);
}

TEST_F(HotPlugThroughUsbfs, UnplugWhileStreamingGivesOneDisconnectAndCloseWorks) {
  std::shared_ptr<FamilyDevice> device;
  auto cam = StreamingCamera(0x6310, &device);
  ASSERT_TRUE(bus->Add(cam));
  PylvexDeviceV2 arr[PYLVEX_MAX] = {};
  ASSERT_EQ(Pylvex_EnumV2(arr), 1u);
  HPylvex h = Pylvex_Open(arr[0].id);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(Pylvex_put_eSize(h, 2), S_OK);  // the smallest frames
  Counter c;
  ASSERT_EQ(Pylvex_StartPullModeWithCallback(h, &Counter::OnEvent, &c), S_OK);
  // Two images show that the stream is running, so the removal hits a camera in use and not one
  // still starting.
  ASSERT_TRUE(c.WaitFor([](Counter& k) { return k.images >= 2; }, 20s)) << "frames arrive";
  ASSERT_TRUE(bus->Remove(cam));
  EXPECT_TRUE(c.WaitFor([](Counter& k) { return k.disconnects >= 1; }, 10s)) << "the disconnect event";
  std::this_thread::sleep_for(500ms);  // a second one would come by now
  {
    // The stream has not been closed yet, so OnEvent may still be changing the counts.
    std::lock_guard<std::mutex> l(c.lock);
    EXPECT_EQ(c.disconnects, 1);
  }
  const auto t0 = std::chrono::steady_clock::now();
  Pylvex_Close(h);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s) << "Close does not hang";
  EXPECT_EQ(Pylvex_EnumV2(arr), 0u);
}

}  // namespace
}  // namespace brivo::testing
