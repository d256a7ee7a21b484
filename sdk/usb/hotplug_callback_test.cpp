// The hot-plug callback may stop the watcher it runs on, and a stop from
// another thread may meet a callback that stops it too: neither hangs, and
// a later start installs the new callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "usb/enumerate.h"
#include "usb/usb_test_support.h"

namespace brivo {
namespace {

using testing::CameraEmulator;
using testing::UsbIdentity;

struct Probe {
  std::atomic<int> calls{0};
  std::atomic<bool> stopInside{true};
  std::atomic<bool> returned{false};
};

void StopsItself(void* ctx) {
  auto* p = static_cast<Probe*>(ctx);
  p->calls.fetch_add(1);
  if (p->stopInside.load()) HotPlug(nullptr, nullptr);
  // Slow enough that a stop from outside can meet it here.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  p->returned.store(true);
}

class HotPlugFromItsCallback : public testing::UsbFixture {
 protected:
  void TearDown() override { HotPlug(nullptr, nullptr); }
  static bool WaitFor(const std::function<bool()>& cond) {
    for (int i = 0; i < 20000; ++i) {
      if (cond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::shared_ptr<CameraEmulator> Camera(uint8_t address) {
    UsbIdentity id;
    id.productId = 0x6310;
    id.address = address;
    return std::make_shared<CameraEmulator>(id);
  }
};

TEST_F(HotPlugFromItsCallback, StoppingTheWatcherFromItsCallbackEndsItAndAStartWorksAgain) {
  Probe first;
  HotPlug(&StopsItself, &first);
  bus->Plug(Camera(20), 0);
  ASSERT_TRUE(WaitFor([&] { return first.returned.load(); }));
  bus->Plug(Camera(21), 0);

  Probe second;
  second.stopInside = false;
  HotPlug(&StopsItself, &second);  // finishes the first stop, then starts again
  EXPECT_EQ(bus->LiveContexts(), 1);
  bus->Plug(Camera(22), 0);
  ASSERT_TRUE(WaitFor([&] { return second.calls.load() == 1; }));
  EXPECT_EQ(first.calls.load(), 1) << "the watcher ended with the callback";
  HotPlug(nullptr, nullptr);  // before the probes go
}

TEST_F(HotPlugFromItsCallback, AStopFromOutsideMeetsAStopInsideWithoutDeadlock) {
  for (int i = 0; i < 5; ++i) {
    Probe p;
    HotPlug(&StopsItself, &p);
    bus->Plug(Camera(static_cast<uint8_t>(30 + i)), 0);
    ASSERT_TRUE(WaitFor([&] { return p.calls.load() == 1; }));
    HotPlug(nullptr, nullptr);  // joins the watcher while its callback stops it
    EXPECT_TRUE(p.returned.load());
    EXPECT_EQ(bus->LiveContexts(), 0);
  }
}

}  // namespace
}  // namespace brivo
