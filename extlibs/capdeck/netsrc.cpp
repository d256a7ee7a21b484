// Network cameras, stream URLs and video files through the network-camera library: push delivery of
// bottom-up 24-bit bitmaps; a file is stepped frame by frame at its pace by a thread of its own.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "libs.h"
#include "recorder.h"
#include "source.h"

namespace capdeck {

namespace {

class NetSource;

// The library's one event callback reaches the source of the camera it names.
std::mutex registryLock;  // guards registry
// Holds plain pointers without owning them: each source enters itself when built and leaves in its
// destructor, before its handle closes.
std::map<HStrelnet, NetSource*> registry;

void OnNetEvent(unsigned event, unsigned value, void* ctx, StrelnetEventExtra* extra);

// The callback is registered once for the whole process, however many cameras are opened, which is
// why events need the registry to find their source.
void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    const BrinetApi& net = Brinet();
    if (net.Strelnet_Init) net.Strelnet_Init(&OnNetEvent, nullptr);
  });
}

// Owns one library handle for a camera, a stream or a file. Frames come in through Frame_ and go
// to the sink; for a file, the stepper thread asks for each of them, and stepLock_ guards the
// flags it shares with Seek, Pause and the callbacks.
class NetSource final : public Source {
 public:
  NetSource(HStrelnet h, int kind) : h_(h), kind_(kind) {
    std::lock_guard<std::mutex> lock(registryLock);
    registry[h_] = this;
  }
  ~NetSource() override {
    // The order matters: first the stepper and the delivery end, then events can no longer find
    // the source, and only then is the handle closed. The registry lock is released before the
    // close, so an event callback waiting for it is not held up.
    Stop();
    {
      std::lock_guard<std::mutex> lock(registryLock);
      registry.erase(h_);
    }
    Brinet().Strelnet_Close(h_);
  }

  int Kind() const override { return kind_; }
  bool IsCamera() const override { return kind_ == CAPDECK_KIND_NETWORK; }
  void* Interface() override { return kind_ == CAPDECK_KIND_NETWORK ? h_ : nullptr; }

  int Start(FrameSink* sink) override {
    sink_ = sink;
    const int r = Brinet().Strelnet_StartPushMode(h_, &NetSource::Frame_, &NetSource::PushEvent, this);
    // A stream that cannot be delivered in push mode is reported to the caller as a format error.
    if (r < 0) return r == STRELNET_E_UNEXPECTED ? CAPDECK_E_FORMAT : r;
    started_ = true;
    if (kind_ == CAPDECK_KIND_FILE) {
      // Cleared before the thread exists; a value left by an earlier Stop would end Step at once.
      quit_ = false;
      paused_ = false;
      stepper_ = std::thread([this] { Step(); });
    }
    return CAPDECK_OK;
  }
  void Stop() override {
    if (stepper_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(stepLock_);
        // Set under the lock so that the stepper cannot miss the wake-up between its test and its
        // wait. The join comes after the lock is released, because Step needs the lock to see the
        // flag, and before Strelnet_Stop, so that no step runs on a stopped stream.
        quit_ = true;
      }
      stepCv_.notify_all();
      stepper_.join();
    }
    if (started_) Brinet().Strelnet_Stop(h_);
    started_ = false;
  }
  bool VideoSize(Size& s) override {
    int w = 0, h = 0;
    // A width of 0 counts as no size, even when the call succeeds.
    if (Brinet().Strelnet_get_Size(h_, &w, &h) < 0 || w <= 0) return false;
    s = {w, h};
    return true;
  }
  std::vector<CapdeckCapability> Capabilities() override {
    std::vector<CapdeckCapability> out;
    int w = 0, h = 0;
    // This function is optional in the library, so its pointer is tested. The list has one entry
    // at most, with index 0.
    if (Brinet().Strelnet_get_CapSize && Brinet().Strelnet_get_CapSize(h_, &w, &h) >= 0 && w > 0) {
      CapdeckCapability c{};
      c.width = w;
      c.height = h;
      c.bits = 24;
      out.push_back(c);
    }
    return out;
  }
  int Chrome() override {
    int mono = 0;
    return Brinet().Strelnet_get_Chrome && Brinet().Strelnet_get_Chrome(h_, &mono) >= 0 && mono ? 1 : 0;
  }
  int PutCodec(int codec) override {
    return Brinet().Strelnet_put_Para ? Brinet().Strelnet_put_Para(h_, STRELNET_PARA_CODEC, codec) : CAPDECK_E_NOTIMPL;
  }
  bool Duration(uint64_t& ms) override {
    unsigned d = 0;
    if (kind_ != CAPDECK_KIND_FILE || Brinet().Strelnet_get_Duration(h_, &d) < 0) return false;
    ms = d;
    return true;
  }
  bool Position(uint64_t& ms) override {
    unsigned p = 0;
    if (kind_ != CAPDECK_KIND_FILE || Brinet().Strelnet_get_Pos(h_, &p) < 0) return false;
    ms = p;
    return true;
  }
  int Seek(uint64_t ms) override {
    if (kind_ != CAPDECK_KIND_FILE) return CAPDECK_E_NOTIMPL;
    std::lock_guard<std::mutex> lock(stepLock_);
    // Lets a file that had reached its end be stepped again from the new position.
    ended_ = false;
    return Brinet().Strelnet_put_Pos(h_, static_cast<unsigned>(ms));
  }
  int Pause(bool on) override {
    if (kind_ != CAPDECK_KIND_FILE) return CAPDECK_E_NOTIMPL;
    {
      std::lock_guard<std::mutex> lock(stepLock_);
      paused_ = on;
      // Resuming also clears the end mark. The stepper acts on the change at its next tick, since
      // its wait ends early only for quit_.
      if (!on) ended_ = false;
    }
    stepCv_.notify_all();
    return CAPDECK_OK;
  }
  int Notify(int, intptr_t) override { return CAPDECK_OK; }

  void Parameter(unsigned code) {
    int v = 0;
    // The event names only the parameter, so its value is read here. Before the first Start there
    // is no sink and the change is dropped.
    if (Brinet().Strelnet_get_Para(h_, static_cast<int>(code), &v) >= 0 && sink_) sink_->OnEvent(static_cast<int>(code), v);
  }

 private:
  static void Frame_(const void* pixels, const StrelnetBitmapHeader* header, void* ctx) {
    auto* self = static_cast<NetSource*>(ctx);
    // A call without pixels or header means the end of the stream. The lock is released before
    // OnEnded, so the sink may call Seek or Pause, which take it too.
    if (!pixels || !header) {
      {
        std::lock_guard<std::mutex> lock(self->stepLock_);
        self->ended_ = true;
      }
      self->sink_->OnEnded();
      return;
    }
    Frame f;
    f.Allocate(header->biWidth, header->biHeight, 24);
    // A header may leave its image size at 0, and then the whole frame is copied: 640 by 480 gives
    // 480 rows of 1920 bytes, or 921600. Otherwise the smaller size wins, so the copy cannot run
    // past the frame's rows.
    std::memcpy(f.rows.data(), pixels, std::min<size_t>(f.rows.size(), header->biSizeImage ? header->biSizeImage : f.rows.size()));
    f.frameNumber = self->count_++;
    self->sink_->OnFrame(std::move(f));
  }
  static void PushEvent(unsigned event, void* ctx) {
    auto* self = static_cast<NetSource*>(ctx);
    if (event == STRELNET_EVENT_EOF) {
      {
        std::lock_guard<std::mutex> lock(self->stepLock_);
        self->ended_ = true;
      }
      self->sink_->OnEnded();
    } else if (event == STRELNET_EVENT_ERROR) {
      self->sink_->OnError(CAPDECK_E_FAIL);
    }
  }
  // A file's frames at 25 a second while not paused and not at the end.
  void Step() {
    auto next = std::chrono::steady_clock::now();
    for (;;) {
      std::unique_lock<std::mutex> lock(stepLock_);
      // Sleeps until the tick is due or Stop sets quit_; the lock is free during the sleep.
      stepCv_.wait_until(lock, next, [&] { return quit_; });
      if (quit_) return;
      if (std::chrono::steady_clock::now() < next) continue;
      next += std::chrono::milliseconds(40);
      // After a delay the schedule starts afresh, with no burst to catch up. If a step begun at 0
      // ms lasts until 100 ms, the next tick would be set to 80 ms and is moved to 100 ms.
      if (next < std::chrono::steady_clock::now()) next = std::chrono::steady_clock::now();
      // Ticks go on while paused, so the pace is already right when stepping resumes.
      if (paused_ || ended_) continue;
      // Released before the step, because reaching the end calls back into code that takes this
      // lock.
      lock.unlock();
      Brinet().Strelnet_Step(h_);
    }
  }

  HStrelnet h_;
  const int kind_;
  FrameSink* sink_ = nullptr;
  bool started_ = false;
  std::atomic<uint32_t> count_{0};
  std::mutex stepLock_;  // guards quit_, paused_, ended_
  std::condition_variable stepCv_;
  std::thread stepper_;  // a file's stepping: Start to Stop
  bool quit_ = false, paused_ = false, ended_ = false;
};

void OnNetEvent(unsigned event, unsigned value, void*, StrelnetEventExtra* extra) {
  if (event != STRELNET_EVENT_PARA || !extra || !extra->handle) return;
  // Held until Parameter returns, so the source cannot leave the registry and be destroyed in the
  // middle of the call.
  std::lock_guard<std::mutex> lock(registryLock);
  auto it = registry.find(static_cast<HStrelnet>(extra->handle));
  if (it != registry.end()) it->second->Parameter(value);
}

}  // namespace

std::unique_ptr<Source> MakeNetSource(const std::u16string& idOrUrl, int kind) {
  const BrinetApi& net = Brinet();
  if (!net.loaded) return nullptr;
  InitOnce();
  const std::string utf8 = ToUtf8(idOrUrl);
  HStrelnet h = net.Strelnet_Open(utf8.c_str());
  if (!h) return nullptr;
  return std::make_unique<NetSource>(h, kind);
}

std::unique_ptr<Source> MakeFileSource(const std::u16string& path) {
  const BrinetApi& net = Brinet();
  if (!net.loaded) return nullptr;
  HStrelnet h = net.Strelnet_Open(("*" + ToUtf8(path)).c_str());
  if (!h) return nullptr;
  return std::make_unique<NetSource>(h, CAPDECK_KIND_FILE);
}

void ListNetDevices(std::vector<CapdeckDeviceInfo>& out) {
  const BrinetApi& net = Brinet();
  if (!net.loaded || !net.Strelnet_Enum) return;
  std::vector<StrelnetDevice> list(16);
  // At most 16 entries are read, the length of the list; a negative result lists nothing.
  const int n = std::min(net.Strelnet_Enum(list.data(), static_cast<int>(list.size())), 16);
  for (int i = 0; i < n; ++i) {
    CapdeckDeviceInfo d = DeviceInfoOf(list[i].id, list[i].displayname, CAPDECK_KIND_NETWORK);
    out.push_back(d);
  }
}

}  // namespace capdeck
