// Stopping and closing: the stream's end, the save of the device state and
// of the pipeline settings into the settings store, the dump of the store,
// closing the device and freeing every streaming buffer.
//
// A stop or close may come from one of the stream's own threads (a data or
// event callback). That thread cannot join itself: it retires (its handle
// moves to the retired list), stops everything else, and leaves what it may
// still touch alone: its buffers wait in deferredBuffers and the next start or
// stop made from outside joins it first. A close from there deletes the
// camera when the last retired thread ends.
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "base/frame_block.h"
#include "camera/base_impl.h"
#include "base/log.h"
#include "base/process.h"
#include "camera/stream_worker.h"
#include "usb/cusb.h"

namespace brivo {

namespace {

// Cameras being deleted by their own stream thread. The process waits for
// them at exit, so no such thread runs while the library's statics go. The
// state itself is never destroyed: a closing thread may still be leaving it.
struct SelfClosing {
  std::mutex mutex;  // guards count
  std::condition_variable done;
  int32_t count = 0;
};

SelfClosing& Closing() {
  static SelfClosing* s = new SelfClosing;
  return *s;
}

void WaitForSelfClosingAtExit() {
  SelfClosing& s = Closing();
  std::unique_lock<std::mutex> lock(s.mutex);
  s.done.wait_for(lock, std::chrono::seconds(2), [&s] { return s.count == 0; });
}

void BeginSelfClose() {
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(&WaitForSelfClosingAtExit); });
  SelfClosing& s = Closing();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.count;
}

void EndSelfClose() {
  SelfClosing& s = Closing();
  std::lock_guard<std::mutex> lock(s.mutex);
  --s.count;
  s.done.notify_all();
}

}  // namespace

int32_t SelfClosingCameras() {
  SelfClosing& s = Closing();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.count;
}

std::thread* StreamWorker::Slot(BaseImpl& c, int which) {
  switch (which) {
    case kGrabber:
      return &c.grabberThread;
    case kFillBuffer:
      return &c.fillBufferThread;
    case kCallback:
      return &c.callbackThread;
    default:
      return &c.eventThread;
  }
}

std::atomic<std::thread::id>* StreamWorker::SlotId(BaseImpl& c, int which) {
  switch (which) {
    case kGrabber:
      return &c.grabberThreadId;
    case kFillBuffer:
      return &c.fillBufferThreadId;
    case kCallback:
      return &c.callbackThreadId;
    default:
      return &c.eventThreadId;
  }
}

void* StreamWorker::AllocateBuffer(size_t bytes) {
  return AllocFrameBlock((std::max<size_t>(bytes, 1) + 1023) / 1024 * 1024);
}

// ---------------------------------------------------------------------------
// Retired threads.

bool StreamWorker::RetireSelf(BaseImpl& c) {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(c.threadsLock);
  for (int i = 0; i < 4; ++i) {
    std::thread* t = Slot(c, i);
    if (t->joinable() && t->get_id() == self) {
      c.retiredThreads.push_back(std::move(*t));
      return true;
    }
  }
  for (const std::thread& t : c.retiredThreads)
    if (t.get_id() == self) return true;
  return false;
}

void StreamWorker::FinishRetired(BaseImpl& c) {
  std::vector<std::thread> ts;
  {
    std::lock_guard<std::mutex> lock(c.threadsLock);
    ts.swap(c.retiredThreads);
  }
  for (std::thread& t : ts) {
    const std::thread::id id = t.get_id();
    t.join();
    for (int i = 0; i < 4; ++i) {
      std::thread::id expected = id;
      SlotId(c, i)->compare_exchange_strong(expected, std::thread::id{});
    }
  }
}

void StreamWorker::ReleaseDeferred(BaseImpl& c) {
  {
    std::lock_guard<std::mutex> lock(c.threadsLock);
    if (!c.retiredThreads.empty()) return;
  }
  std::lock_guard<std::mutex> lock(c.queueMutex);
  for (void* b : c.deferredBuffers) FreeFrameBlock(b);
  c.deferredBuffers.clear();
}

void StreamWorker::ThreadExit(BaseImpl& c) {
  if (!c.closeOnExit.load()) return;
  bool last = false;
  {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(c.threadsLock);
    for (auto it = c.retiredThreads.begin(); it != c.retiredThreads.end(); ++it) {
      if (it->get_id() == self) {
        it->detach();
        c.retiredThreads.erase(it);
        last = c.retiredThreads.empty();
        break;
      }
    }
    for (int i = 0; i < 4 && last; ++i)
      if (Slot(c, i)->joinable()) last = false;
  }
  if (!last) return;
  // Every other stream thread has ended: this one owns the camera now.
  {
    std::lock_guard<std::mutex> lock(c.queueMutex);
    for (void* b : c.deferredBuffers) FreeFrameBlock(b);
    c.deferredBuffers.clear();
  }
  BRIVO_TRACE("%s: -->", "close");
  delete &c;
  EndSelfClose();
}

// ---------------------------------------------------------------------------
// The stop step.

void BaseImpl::stop_step() {
  if (InOwnSequence(*this)) return;  // an event of this camera's own start or stop
  if (OnStreamThread()) {
    if (!StreamWorker::RetireSelf(*this)) {
      // A stop made elsewhere is joining this thread; it finishes the work.
      runState.store(0);
      running.store(0);
      readerRunning.store(0);
      return;
    }
    SequenceGuard sequence(*this);
    StreamWorker::StopStep(*this);
    return;
  }
  StreamWorker::FinishRetired(*this);
  SequenceGuard sequence(*this);
  StreamWorker::ReleaseDeferred(*this);
  StreamWorker::StopStep(*this);
}

bool StreamWorker::CallbackThreadKept(BaseImpl& c) {
  std::lock_guard<std::mutex> lock(c.threadsLock);
  return c.callbackThread.joinable();
}

void StreamWorker::StopStep(BaseImpl& c, bool keepCaller) {
  BRIVO_TRACE("%s: <--", "stop_step");
  c.runState.store(0);
  c.triggerCredits.store(0);
  // Wake every waiting thread before joining it.
  if (c.rawPool.nodeFree) c.rawPool.nodeFree->Set();
  if (c.rawPool.nodeReady) c.rawPool.nodeReady->Set();
  if (c.triggerWait) c.triggerWait->Set();
  if (c.freeBufferWait) c.freeBufferWait->Set();
  if (c.callbackQueueWait) c.callbackQueueWait->Set();
  if (c.parkWait) c.parkWait->Set();
  c.running.store(0);
  c.readerRunning.store(0);
  for (int i = 0; i < 4; ++i) {
    std::thread t;
    {
      std::lock_guard<std::mutex> lock(c.threadsLock);
      t = std::move(*Slot(c, i));
    }
    if (!t.joinable()) continue;  // none, or retired: the retired list keeps it
    if (t.get_id() == std::this_thread::get_id()) {
      std::lock_guard<std::mutex> lock(c.threadsLock);
      if (keepCaller)
        *Slot(c, i) = std::move(t);
      else
        c.retiredThreads.push_back(std::move(t));
      continue;
    }
    t.join();
    SlotId(c, i)->store(std::thread::id{});
  }
  // A kept callback thread goes on taking the queued events.
  if (!keepCaller || !CallbackThreadKept(c)) c.callbackThreadExists.store(false);
  // Every node back on the free list, also one that a failed grabber kept
  // out. A retired fill-buffer thread still holding a node does not give it
  // back once the run state is 0, so no node is listed twice.
  c.rawPool.Rebuild();
  {
    std::lock_guard<std::mutex> lock(c.queueMutex);
    while (!c.readyQueue.empty()) {
      c.freeQueue.push_back(c.readyQueue.back());
      c.readyQueue.pop_back();
    }
    for (QueueRecord& r : c.stillQueue) {
      if (r.poolFlag)
        c.stillBufferPool.push_front(r.buffer);
      else if (r.buffer)
        c.freeQueue.push_back(r);
    }
    c.stillQueue.clear();
  }
  c.TrimFreeQueue();
  if (c.freeBufferWait) c.freeBufferWait->Set();
  BRIVO_TRACE("%s: -->", "stop_step");
}

// ---------------------------------------------------------------------------
// Stop and close.

// The device state and the pipeline settings go into the store, then the
// store to its file or EEPROM block.
void BaseImpl::StopSaveState() {
  const uint64_t f = Flags();
  if (helper) {
    PLHlperBase& h = *helper;
    if (ConfigStore* st = h.store) {
      st->PutInt("Binning", h.PLHlperGetBinning());
      if (f & PYLVEX_FLAG_BINSKIP_SUPPORTED) st->PutInt("Skip", h.skip);
      st->PutShort("FrameRate", h.speed);
      if (f & PYLVEX_FLAG_PRECISE_FRAMERATE) {
        st->PutPrecise(static_cast<int32_t>(h.precise), h.resolutionIndex, h.Pipeline16() != nullptr);
        st->PutByte("Bandwidth", h.bandwidth);
        h.precise = 0;
      }
      if (f & PYLVEX_FLAG_FAN) st->PutShort("Fan", h.fanSpeed);
      if (f & PYLVEX_FLAG_TEC_ONOFF) {
        st->PutInt("TEC", h.tecOn);
        st->PutInt("TECTarget", h.tecTarget);
      }
      if (f & PYLVEX_FLAG_HEAT) st->PutInt("Heat", h.heat);
      if (f & PYLVEX_FLAG_BLACKLEVEL) st->PutShort("BlackLevel", h.blackLevel);
    }
    if (const auto p8 = h.Pipeline8())
      PL_SaveSettings(p8.get());
    else if (const auto p16 = h.Pipeline16())
      PL_SaveSettings(p16.get());
    SaveCurrentBlackBalance(&h, h.format);
  }
  if (ConfigStore* store = store_.get()) {
    if (PreviewCount() > 1) {
      store->PutInt("PreviewSize", static_cast<int32_t>(previewIndex.load()));
      if (StillCount() > 1) store->PutInt("StillSize", static_cast<int32_t>(stillIndex.load()));
    }
    store->Dump(&eeprom_);
  }
}

void StreamWorker::StopAll(BaseImpl& c, bool deferBuffers) {
  BRIVO_TRACE("%s: <--", "stop");
  StopStep(c);
  if (c.lowLatencyHeld && !(c.Flags() & PYLVEX_FLAG_NO_LOW_LATENCY)) {
    SetLowLatency(false);
    c.lowLatencyHeld = false;
  }
  BRIVO_TRACE("%s", "FiniPLHlper");
  if (c.helper) {
    if (c.Flags() & PYLVEX_FLAG_FAN) c.helper->PLHlperSetFanSpeed(0);
    if ((c.Flags() & PYLVEX_FLAG_TEC_ONOFF) && (c.Flags() & PYLVEX_FLAG_TEC)) c.helper->PLHlperSetTecEnable(0);
  }
  try {
    c.StopSaveState();
  } catch (const std::exception& e) {
    // A failed save must not keep the device open.
    BRIVO_ERROR("%s: ex = %s", "stop", e.what());
  }
  c.StopVideo();
  if (c.device) c.device->Close();
  {
    std::lock_guard<std::mutex> lock(c.queueMutex);
    std::vector<void*>& out = c.deferredBuffers;
    auto release = [&](void* b) {
      if (!b) return;
      if (deferBuffers)
        out.push_back(b);
      else
        FreeFrameBlock(b);
    };
    release(c.pushBuffer);
    c.pushBuffer = nullptr;
    c.pushBufferBytes = 0;
    for (void* b : c.stillBufferPool) release(b);
    c.stillBufferPool.clear();
    for (RecordRing<QueueRecord>* q : {&c.freeQueue, &c.readyQueue, &c.stillQueue}) {
      for (QueueRecord& r : *q) release(r.buffer);
      q->clear();
    }
    c.pullBuffersAllocated = 0;
  }
  {
    std::lock_guard<std::mutex> lock(c.stillMutex);
    c.stillRequests.clear();
    c.stillPending.store(false);
  }
  c.started.store(false);
  BRIVO_TRACE("%s: -->", "stop");
}

namespace {

// From a stream thread: retire, then stop everything else.
void StopOnStreamThread(BaseImpl& c) {
  if (!StreamWorker::RetireSelf(c)) {
    // A stop made elsewhere is joining this thread; it finishes the work.
    c.runState.store(0);
    c.running.store(0);
    c.readerRunning.store(0);
    return;
  }
  SequenceGuard sequence(c);
  StreamWorker::StopAll(c, true);
}

void StopFromOutside(BaseImpl& c) {
  StreamWorker::FinishRetired(c);
  SequenceGuard sequence(c);
  StreamWorker::ReleaseDeferred(c);
  StreamWorker::StopAll(c, false);
}

}  // namespace

HRESULT BaseImpl::Stop() {
  // An event raised inside this camera's own start or stop sequence cannot
  // stop it from there; the sequence's caller owns the outcome.
  if (InOwnSequence(*this)) return S_OK;
  if (OnStreamThread()) {
    StopOnStreamThread(*this);
    return S_OK;
  }
  StopFromOutside(*this);
  // A close made on a stream thread while this stop was joining that thread
  // leaves the deletion to this stop.
  if (closeOnExit.load()) {
    bool none;
    {
      std::lock_guard<std::mutex> lock(threadsLock);
      none = retiredThreads.empty();
    }
    if (none) {
      delete this;
      EndSelfClose();
    }
  }
  return S_OK;
}

void BaseImpl::Close() {
  BRIVO_TRACE("%s: <--", "close");
  if (InOwnSequence(*this)) return;
  if (OnStreamThread()) {
    // This thread's end deletes the camera, once every other stream thread is gone.
    if (!closeOnExit.exchange(true)) BeginSelfClose();
    StopOnStreamThread(*this);
    return;
  }
  StopFromOutside(*this);
  const bool selfClosing = closeOnExit.load();
  delete this;
  if (selfClosing) EndSelfClose();
  BRIVO_TRACE("%s: -->", "close");
}

}  // namespace brivo
