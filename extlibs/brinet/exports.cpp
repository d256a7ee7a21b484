// The Strelnet_ exports: handles, events and dispatch to the sources.
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "brinet/strelnet.h"
#include "events.h"
#include "file_source.h"
#include "guard.h"
#include "log.h"
#include "network.h"

extern "C" {
#include <libavutil/log.h>
}

namespace brinet {

namespace {

// Never destroyed: threads that end at the program's exit may still emit.
struct Callbacks {
  std::shared_mutex lock;  // guards callback and ctx
  StrelnetEventCallback callback = nullptr;
  void* ctx = nullptr;
};
Callbacks& TheCallbacks() {
  static auto* c = new Callbacks;
  return *c;
}

// Open handles: a call on a closed handle fails instead of touching freed memory.
std::mutex g_handlesLock;  // guards g_handles
// The key is the source's own address, which is also the handle given out; the value is the map's
// share in its ownership.
std::map<const void*, std::shared_ptr<Source>> g_handles;

// Hands out a share of the source, so one that another thread closes meanwhile lives until the
// caller is done. The lock covers the lookup alone: a slow call on one source does not hold up the
// others.
std::shared_ptr<Source> Find(HStrelnet h) {
  std::lock_guard<std::mutex> hold(g_handlesLock);
  auto it = g_handles.find(h);
  return it == g_handles.end() ? nullptr : it->second;
}

}  // namespace

void SetEventCallback(StrelnetEventCallback cb, void* ctx) {
  auto& c = TheCallbacks();
  // Waits until every callback running in EmitEvent has returned, so the old callback is not
  // called again once this returns. For the same reason it must not be called from inside the
  // callback, whose thread still holds the shared lock.
  std::unique_lock<std::shared_mutex> hold(c.lock);
  c.callback = cb;
  c.ctx = ctx;
}

void EmitEvent(unsigned event, unsigned value, void* ctx, StrelnetEventExtra* extra) {
  auto& c = TheCallbacks();
  // Shared and held through the call: several threads may be in the callback at once, so it has to
  // do its own locking.
  std::shared_lock<std::shared_mutex> hold(c.lock);
  if (c.callback) c.callback(event, value, ctx ? ctx : c.ctx, extra);
}

}  // namespace brinet

using brinet::Find;

extern "C" {

int Strelnet_Init(StrelnetEventCallback callback, void* ctx) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    // Set before the watcher starts, so that nothing the watcher emits can miss the callback.
    brinet::SetEventCallback(callback, ctx);
    brinet::StartWatcher();
    return STRELNET_OK;
  });
}

void Strelnet_Fini(void) {
  brinet::GuardVoid(__func__, [&] {
    // The reverse order of Strelnet_Init. Open handles stay in the map; what their sources emit
    // after the callback is cleared is dropped.
    brinet::StopWatcher();
    brinet::SetEventCallback(nullptr, nullptr);
  });
}

unsigned Strelnet_PriFlag(unsigned value, unsigned mask) {
  return brinet::Guard(__func__, 0u, [&]() -> unsigned {
    unsigned old = brinet::g_priFlag.load();
    // A failed exchange reloads old, so the new value is worked out again from what another thread
    // stored. Only the bits in mask change: old 5, mask 3, value 2 gives (5 & ~3) | (2 & 3) = 6.
    while (!brinet::g_priFlag.compare_exchange_weak(old, (old & ~mask) | (value & mask))) {
    }
    // After the exchange succeeds old still holds the replaced value, so this is what was stored,
    // even if another thread has changed the flags since.
    const unsigned now = (old & ~mask) | (value & mask);
    // Bit 0 of the merged flags decides, not that of value: a call whose mask leaves bit 0 out
    // keeps the level as it was. The level holds for all FFmpeg use in the process.
    av_log_set_level(now & 1u ? AV_LOG_INFO : AV_LOG_QUIET);
    return now;
  });
}

int Strelnet_Enum(StrelnetDevice* list, int capacity) {
  return brinet::Guard(__func__, 0, [&]() -> int {
    if (!list || capacity <= 0) return 0;
    return brinet::EnumNetwork(list, capacity);
  });
}

HStrelnet Strelnet_Open(const char* identity) {
  return brinet::Guard(__func__, nullptr, [&]() -> HStrelnet {
    if (!identity || !*identity) return nullptr;
    std::shared_ptr<brinet::Source> s;
    if (identity[0] == '*')
      s = brinet::FileSource::Open(identity + 1);
    else
      s = brinet::OpenNetwork(identity);
    if (!s) return nullptr;
    // Taken before s is moved into the map, which leaves s null.
    auto* h = reinterpret_cast<HStrelnet>(s.get());
    // Runs before the handle is in the map and without its lock, so until it returns a call with
    // this handle fails as on a closed one.
    s->Opened();
    std::lock_guard<std::mutex> hold(brinet::g_handlesLock);
    brinet::g_handles[h] = std::move(s);
    return h;
  });
}

void Strelnet_Close(HStrelnet h) {
  brinet::GuardVoid(__func__, [&] {
    std::shared_ptr<brinet::Source> s;
    {
      std::lock_guard<std::mutex> hold(brinet::g_handlesLock);
      auto it = brinet::g_handles.find(h);
      // A null, unknown or already closed handle is ignored; of two threads closing the same one,
      // only the first gets further.
      if (it == brinet::g_handles.end()) return;
      s = std::move(it->second);
      brinet::g_handles.erase(it);
    }
    // Called with the map's lock released: stopping may wait for a playback thread, and a callback
    // on that thread may itself need the lock for a Strelnet_ call. The local share keeps the
    // source alive through both calls.
    s->Stop();
    s->Closing();
  });
}

int Strelnet_get_Device(HStrelnet h, StrelnetDevice* device) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    auto s = Find(h);
    // The handle is checked before the pointer, so a closed handle with a null device gives
    // STRELNET_E_UNEXPECTED.
    if (!s) return STRELNET_E_UNEXPECTED;
    if (!device) return STRELNET_E_POINTER;
    *device = s->device();
    return STRELNET_OK;
  });
}

int Strelnet_StartPullModeWithCallback(HStrelnet h, void* ctx) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    auto s = Find(h);
    return s ? s->StartPull(ctx) : STRELNET_E_UNEXPECTED;
  });
}

int Strelnet_StartPushMode(HStrelnet h, StrelnetFrameCallback frame, StrelnetPushEventCallback event, void* ctx) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    auto s = Find(h);
    return s ? s->StartPush(frame, event, ctx) : STRELNET_E_UNEXPECTED;
  });
}

int Strelnet_Stop(HStrelnet h) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    auto s = Find(h);
    // Unlike Strelnet_Close this leaves the handle in the map, so it stays valid for further
    // calls.
    return s ? s->Stop() : STRELNET_E_UNEXPECTED;
  });
}

int Strelnet_Step(HStrelnet h) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    auto s = Find(h);
    return s ? s->Step() : STRELNET_E_UNEXPECTED;
  });
}

int Strelnet_get_Pos(HStrelnet h, unsigned* ms) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    auto s = Find(h);
    return s ? s->GetPos(ms) : STRELNET_E_UNEXPECTED;
  });
}

int Strelnet_put_Pos(HStrelnet h, unsigned ms) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    auto s = Find(h);
    // A file that is not playing seeks on the calling thread before this returns; a playing one
    // leaves the seek to its playback thread.
    return s ? s->PutPos(ms) : STRELNET_E_UNEXPECTED;
  });
}

int Strelnet_get_Duration(HStrelnet h, unsigned* ms) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    auto s = Find(h);
    // A file whose duration is not known answers STRELNET_E_NOTIMPL and leaves ms untouched.
    return s ? s->GetDuration(ms) : STRELNET_E_UNEXPECTED;
  });
}

int Strelnet_get_Size(HStrelnet h, int* width, int* height) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    auto s = Find(h);
    if (!s) return STRELNET_E_UNEXPECTED;
    // Both pointers are required, and neither is written when one is null.
    if (!width || !height) return STRELNET_E_POINTER;
    *width = s->width();
    *height = s->height();
    return STRELNET_OK;
  });
}

int Strelnet_get_CapSize(HStrelnet h, int* width, int* height) { return Strelnet_get_Size(h, width, height); }

int Strelnet_get_Resolution(const char* identity, StrelnetResolution* resolution) {
  return brinet::Guard(__func__, 0, [&]() -> int {
    // Works by identity, without an open handle, and answers bad arguments with 0 instead of an
    // error code.
    if (!identity || !resolution) return 0;
    return brinet::NetworkResolutions(identity, resolution);
  });
}

int Strelnet_PullImage(HStrelnet h, void* buffer, int bits, int* width, int* height) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    auto s = Find(h);
    return s ? s->Pull(buffer, bits, width, height) : STRELNET_E_UNEXPECTED;
  });
}

int Strelnet_get_Para(HStrelnet h, int code, int* value) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    auto s = Find(h);
    return s ? s->GetPara(code, value) : STRELNET_E_UNEXPECTED;
  });
}

int Strelnet_put_Para(HStrelnet h, int code, int value) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    auto s = Find(h);
    return s ? s->PutPara(code, value) : STRELNET_E_UNEXPECTED;
  });
}

int Strelnet_get_Chrome(HStrelnet h, int* mono) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    auto s = Find(h);
    return s ? s->GetChrome(mono) : STRELNET_E_UNEXPECTED;
  });
}

int Strelnet_get_Codec(HStrelnet h, uint32_t* fourcc, int capacity) {
  return brinet::Guard(__func__, 0, [&]() -> int {
    auto s = Find(h);
    // A closed handle gives 0 here, not STRELNET_E_UNEXPECTED as in the calls that return a
    // status.
    if (!s || !fourcc || capacity <= 0) return 0;
    return s->GetCodecs(fourcc, capacity);
  });
}

int Strelnet_Capture(HStrelnet h, int resolutionIndex, StrelnetStillCallback callback, void* ctx) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    (void)resolutionIndex;  // stills come at the stream's size
    auto s = Find(h);
    return s ? s->Capture(callback, ctx) : STRELNET_E_UNEXPECTED;
  });
}

int Strelnet_Dfc(HStrelnet h, int action, void* pixels, const StrelnetBitmapHeader* header) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    auto s = Find(h);
    return s ? s->Dfc(action, pixels, header) : STRELNET_E_UNEXPECTED;
  });
}

int Strelnet_Record(HStrelnet h, const char* pathUtf8) {
  return brinet::Guard(__func__, STRELNET_E_FAIL, [&]() -> int {
    auto s = Find(h);
    // The path is passed on unchecked, null included; what null means is up to the source.
    return s ? s->Record(pathUtf8) : STRELNET_E_UNEXPECTED;
  });
}

}  // extern "C"
