#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "usb/enumerate.h"
#include "usb/usb_test_support.h"

namespace brivo {
namespace {

using testing::CameraEmulator;
using testing::UsbIdentity;

struct Calls {
  std::atomic<int> count{0};
  std::atomic<uint64_t> lastMs{0};
};

void OnPlug(void* ctx) {
  auto* c = static_cast<Calls*>(ctx);
  c->lastMs.store(CurrentClock().NowNs() / 1000000u);
  c->count.fetch_add(1);
}

// The watcher runs its own thread; virtual time moves as it waits, so the test
// waits in real time for virtual moments.
class HotPlugWatcher : public testing::UsbFixture {
 protected:
  void TearDown() override { HotPlug(nullptr, nullptr); }
  bool WaitFor(const std::function<bool()>& cond) {
    // Generous: the machine may be loaded; the conditions are in virtual time.
    for (int i = 0; i < 30000; ++i) {
      if (cond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void WaitVirtual(uint64_t ms) {
    const uint64_t until = clock->NowMs() + ms;
    ASSERT_TRUE(WaitFor([&] { return clock->NowMs() >= until; }));
  }
  std::shared_ptr<CameraEmulator> Camera(uint16_t product, uint8_t address) {
    UsbIdentity id;
    id.productId = product;
    id.address = address;
    return std::make_shared<CameraEmulator>(id);
  }
};

TEST_F(HotPlugWatcher, OneCallbackPerBurstAfterHalfASecondOfQuiet) {
  Calls calls;
  auto c = Camera(0x6310, 9);
  // Both events are scheduled before the watcher runs: its waits move the
  // virtual clock, so scheduling them apart could let time pass in between.
  const uint64_t t0 = clock->NowMs();
  bus->Plug(c, 50);
  bus->Unplug(c, 150);
  HotPlug(&OnPlug, &calls);
  ASSERT_TRUE(WaitFor([&] { return calls.count.load() == 1; }));
  const uint64_t after = calls.lastMs.load() - (t0 + 150);
  EXPECT_GE(after, 500u);
  EXPECT_LE(after, 760u);
  WaitVirtual(2000);
  EXPECT_EQ(calls.count.load(), 1);

  // A product id the catalogue does not list: no callback.
  bus->Plug(Camera(0xC52B, 10), 0);
  WaitVirtual(2000);
  EXPECT_EQ(calls.count.load(), 1);
}

TEST_F(HotPlugWatcher, StopsAndStartsAgainWithTheNewCallback) {
  Calls first, second, third;
  HotPlug(&OnPlug, &first);
  HotPlug(&OnPlug, &third);  // a callback is installed: nothing changes
  bus->Plug(Camera(0x1142, 11), 0);
  ASSERT_TRUE(WaitFor([&] { return first.count.load() == 1; }));
  HotPlug(nullptr, nullptr);
  EXPECT_EQ(bus->LiveContexts(), 0);
  HotPlug(&OnPlug, &second);
  bus->Plug(Camera(0x6310, 12), 0);
  ASSERT_TRUE(WaitFor([&] { return second.count.load() == 1; }));
  EXPECT_EQ(first.count.load(), 1);
  EXPECT_EQ(third.count.load(), 0);
}

}  // namespace
}  // namespace brivo
