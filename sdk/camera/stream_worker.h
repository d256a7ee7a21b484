// The camera object's stream steps that the start, stop, delivery and still
// files share. Internal to sdk/camera.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "camera/base_impl.h"

namespace brivo {

inline constexpr uint64_t kTriggerFlags = PYLVEX_FLAG_TRIGGER_SOFTWARE | PYLVEX_FLAG_TRIGGER_EXTERNAL;
inline constexpr uint64_t kFlagDeviceEvents = 0x40000000000ull;  // the device reports events on a pipe

inline bool IsZero(const PLRect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// Bits per pixel of output formats 0..5.
inline constexpr uint32_t kOutputBits[] = {24, 48, 32, 8, 16, 64};
inline uint32_t OutputBitsOf(uint8_t outputFormat) { return outputFormat < 6 ? kOutputBits[outputFormat] : 24; }

// Cameras whose Close ran on one of their own stream threads and whose last
// stream thread has not deleted them yet (tests wait for 0).
int32_t SelfClosingCameras();

// Holds streamLock for a start or stop sequence and marks the calling
// thread as its owner meanwhile.
class SequenceGuard {
 public:
  explicit SequenceGuard(BaseImpl& c) : c_(c), lock_(c.streamLock) {
    c_.sequenceOwner.store(std::this_thread::get_id());
  }
  ~SequenceGuard() { c_.sequenceOwner.store(std::thread::id{}); }
  SequenceGuard(const SequenceGuard&) = delete;
  SequenceGuard& operator=(const SequenceGuard&) = delete;
  void Release() {
    c_.sequenceOwner.store(std::thread::id{});
    lock_.unlock();
  }

 private:
  BaseImpl& c_;
  std::unique_lock<std::mutex> lock_;
};

// True inside this camera's own start or stop sequence on this thread.
inline bool InOwnSequence(const BaseImpl& c) { return c.sequenceOwner.load() == std::this_thread::get_id(); }

struct StreamWorker {
  enum Thread { kGrabber = 0, kFillBuffer = 1, kCallback = 2, kEvent = 3 };
  static std::thread* Slot(BaseImpl& c, int which);
  static std::atomic<std::thread::id>* SlotId(BaseImpl& c, int which);

  // ---- start and stop (base_impl_stream.cpp, base_impl_stop.cpp)
  static bool Launch(BaseImpl& c, int which);
  // Holds the threads made from here on at their first step; Release lets
  // them run (ok) or end at once.
  static void HoldLaunches(BaseImpl& c);
  static void ReleaseLaunches(BaseImpl& c, bool ok);
  static HRESULT StartStep(BaseImpl& c, bool openCamera, bool keepRegion);
  // Ends the stream's threads, except one that has retired (a stream thread
  // stopping its own camera), and takes the pool and queues back. With
  // keepCaller the calling thread (the callback thread of a restart) stays
  // in its slot and keeps running.
  static void StopStep(BaseImpl& c, bool keepCaller = false);
  // The callback thread still runs from before this start (a restart asked
  // for on it).
  static bool CallbackThreadKept(BaseImpl& c);
  // Stop, change and start as one sequence under streamLock, so that no stop
  // or start of another thread runs in the gap. A started camera is stopped,
  // changed, marked started and started again with the two flags; a stopped
  // one is only changed. Refused on the threads a stop joins; asked for on
  // the callback thread, that thread keeps running. The start's result.
  template <class Change>
  static HRESULT Restart(BaseImpl& c, bool openCamera, bool keepRegion, Change&& change);
  // The whole stop; with deferBuffers the stream's buffers wait for the
  // retired thread instead of being freed.
  static void StopAll(BaseImpl& c, bool deferBuffers);
  // Moves the calling stream thread's handle to the retired list; false when
  // another thread has already taken it to join it.
  static bool RetireSelf(BaseImpl& c);
  // Joins retired threads (never from a stream thread, never under streamLock).
  static void FinishRetired(BaseImpl& c);
  // Frees deferred buffers once no retired thread is left (under streamLock).
  static void ReleaseDeferred(BaseImpl& c);
  // Runs last on every stream thread.
  static void ThreadExit(BaseImpl& c);
  static void* AllocateBuffer(size_t bytes);

  // ---- grabber (base_impl_stream.cpp)
  static void GrabberFrameWork(BaseImpl& c, FrameNode* node, const PLRect* region);

  // ---- fill-buffer thread (base_impl_delivery.cpp)
  struct ActiveStill {
    uint32_t resolution = 0;
    uint32_t remaining = 0;
    uint32_t tag = 0;
    bool sameResolution = false;  // served from the preview stream
  };
  static void FrameSteps(BaseImpl& c, FrameNode* node, ActiveStill& active);
  static void ReturnNode(BaseImpl& c, FrameNode* node);

  // ---- still capture (base_impl_still.cpp)
  static void StillGrab(BaseImpl& c, const StillRequest& request);
  static size_t StillBufferSize(const BaseImpl& c);
};

template <class Change>
HRESULT StreamWorker::Restart(BaseImpl& c, bool openCamera, bool keepRegion, Change&& change) {
  if (c.RestartRefusedHere()) return E_WRONG_THREAD;
  // The callback thread never joins the retired threads: one of them may be
  // a close waiting for it.
  const bool onCallbackThread = c.callbackThreadId.load() == std::this_thread::get_id();
  if (!onCallbackThread) FinishRetired(c);
  SequenceGuard sequence(c);
  ReleaseDeferred(c);
  const bool wasStarted = c.started.load();
  if (wasStarted) StopStep(c, onCallbackThread);
  change();
  if (!wasStarted || c.closeOnExit.load()) return S_OK;
  c.started.store(true);
  return StartStep(c, openCamera, keepRegion);
}

}  // namespace brivo
