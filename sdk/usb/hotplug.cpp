// The hot-plug watcher behind Pylvex_HotPlug: its own USB context and one
// watcher thread, started by HotPlug and ended by StopHotPlug (or the library's
// unload). The application's callback runs on the watcher thread, once per
// burst of catalogue-device events, after 500 ms without a new one.
//
// The callback may stop the watcher (HotPlug with no callback) from the
// watcher thread itself. That thread cannot join itself, and a stop from
// another thread may be joining it while holding the lock: so there the stop
// only ends the loop; the join and the release of the context are done by the
// next HotPlug or StopHotPlug from another thread (the library's unload at the
// latest).
#include <atomic>
#include <mutex>
#include <thread>

#include "base/catalogue.h"
#include "base/clock.h"
#include "usb/enumerate.h"

namespace brivo {
namespace {

struct HotPlugState {
  std::mutex lock;  // guards the fields below against concurrent HotPlug/StopHotPlug
  std::unique_ptr<usb::Context> context;
  std::thread thread;
  PylvexHotPlugCallback callback = nullptr;
  void* callbackContext = nullptr;
  int handle = -1;
  // Written inside event handling on the watcher thread, read there too.
  std::atomic<bool> running{false};
  std::atomic<int> pendingEvent{0};
  std::atomic<uint32_t> lastEventMs{0};
  std::atomic<std::thread::id> watcher{};
  std::atomic<bool> stoppedByCallback{false};  // the watcher was stopped from its own thread
};

HotPlugState& State() {
  static HotPlugState s;
  return s;
}

int HotPlugArrived(usb::Device& device, int, void*) {
  usb::DeviceDescriptor dd;
  if (device.GetDescriptor(&dd) < 0 || dd.idProduct == 0) return 0;
  if (FindSlotByProductId(dd.idProduct) < 0) return 0;  // not a camera of ours; any vendor
  HotPlugState& s = State();
  s.lastEventMs.store(MonotonicMs());
  s.pendingEvent.store(1);
  return 0;
}

void HotPlugThread(usb::Context* ctx, PylvexHotPlugCallback cb, void* cbCtx) {
  HotPlugState& s = State();
  s.watcher.store(std::this_thread::get_id());
  while (s.running.load()) {
    ctx->HandleEvents(250, nullptr);
    const uint32_t now = MonotonicMs();
    int expected = 1;
    if (now - s.lastEventMs.load() >= 500 && s.pendingEvent.compare_exchange_strong(expected, 0)) cb(cbCtx);
  }
}

bool OnWatcherThread(const HotPlugState& s) { return s.watcher.load() == std::this_thread::get_id(); }

// From the watcher thread: end the loop, nothing else.
void StopFromWatcher(HotPlugState& s) {
  s.running.store(false);
  s.pendingEvent.store(0);
  s.stoppedByCallback.store(true);
}

void StopLocked(HotPlugState& s) {
  s.running.store(false);
  s.pendingEvent.store(0);
  if (s.context) s.context->InterruptEventHandler();
  if (s.thread.joinable()) s.thread.join();
  s.watcher.store(std::thread::id{});
  if (s.context) {
    if (s.handle >= 0) {
      s.context->DeregisterHotplug(s.handle);
      s.handle = -1;
    }
    s.context.reset();
  }
}

}  // namespace

void StopHotPlug() {
  HotPlugState& s = State();
  if (OnWatcherThread(s)) {
    StopFromWatcher(s);
    return;
  }
  std::lock_guard<std::mutex> l(s.lock);
  StopLocked(s);
}

void HotPlug(PylvexHotPlugCallback callback, void* ctx) {
  HotPlugState& s = State();
  if (OnWatcherThread(s)) {
    // A new callback cannot be installed from the watcher it would replace.
    if (!callback) StopFromWatcher(s);
    return;
  }
  std::lock_guard<std::mutex> l(s.lock);
  if (s.stoppedByCallback.exchange(false)) {
    // The callback stopped the watcher: finish that stop now.
    StopLocked(s);
    s.callback = nullptr;
    s.callbackContext = nullptr;
  }
  if (!callback) {
    StopLocked(s);
    s.callback = nullptr;
    s.callbackContext = nullptr;
    return;
  }
  if (s.callback) return;  // the first callback stays
  std::unique_ptr<usb::Context> c;
  if (usb::CreateContext(&c) < 0 || !c) return;
  s.context = std::move(c);
  s.callback = callback;
  s.callbackContext = ctx;
  if (!s.context->HasHotplug() ||
      s.context->RegisterHotplug(usb::kHotplugArrived | usb::kHotplugLeft, &HotPlugArrived, nullptr, &s.handle) < 0) {
    s.handle = -1;
    return;  // no watcher without a registration
  }
  s.pendingEvent.store(0);
  s.running.store(true);
  // Owner: the hot-plug state; started here, ended by StopHotPlug.
  s.thread = std::thread(HotPlugThread, s.context.get(), callback, ctx);
}

}  // namespace brivo
