// Stopping and closing: the stream's end, the save of the device state and
// of the pipeline settings into the settings store, the dump of the store,
// closing the device and freeing every streaming buffer.
#include <cstdlib>
#include <exception>

#include "core/base_impl.h"
#include "core/log.h"
#include "core/process.h"
#include "core/usb/cusb.h"

namespace brivo {

// Ends the streaming threads and leaves the buffers reusable. The events are set first because a
// thread blocked on one would never return and the join below would hang.
void BaseImpl::stop_step() {
  BRIVO_TRACE("%s: <--", "stop_step");
  runState.store(0);
  triggerCredits.store(0);
  // Wake every waiting thread before joining it.
  if (rawPool.nodeFree) rawPool.nodeFree->Set();
  if (rawPool.nodeReady) rawPool.nodeReady->Set();
  if (triggerWait) triggerWait->Set();
  if (freeBufferWait) freeBufferWait->Set();
  if (callbackQueueWait) callbackQueueWait->Set();
  running.store(0);
  // A thread that never ran or was joined before is not joinable, so a second call passes over it.
  // The pool and queues are rebuilt only after these joins.
  for (std::thread* t : {&grabberThread, &fillBufferThread, &callbackThread, &eventThread})
    if (t->joinable()) t->join();
  fillBufferThreadId.store(std::thread::id{});
  callbackThreadExists.store(false);
  rawPool.Rebuild();
  {
    // Ready frames go back to the free queue unread, while still frames lose their buffers at
    // once. With queueLength 4, three free and three ready records make six, so two are freed from
    // the back.
    std::lock_guard<std::mutex> lock(queueMutex);
    while (!readyQueue.empty()) {
      freeQueue.push_back(readyQueue.back());
      readyQueue.pop_back();
    }
    for (QueueRecord& r : stillQueue) std::free(r.buffer);
    stillQueue.clear();
    while (freeQueue.size() > queueLength) {
      std::free(freeQueue.back().buffer);
      freeQueue.pop_back();
    }
  }
  if (freeBufferWait) freeBufferWait->Set();
  BRIVO_TRACE("%s: -->", "stop_step");
}

// The device state and the pipeline settings go into the store, then the
// store to its file or EEPROM block.
void BaseImpl::StopSaveState() {
  // Flags() decides which keys are written, so a model without a fan or cooler leaves no such
  // entry in its store.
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
        // Cleared only after PutPrecise has taken the value.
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
    // An index is worth storing only when there is a choice of sizes; the still index also depends
    // on the outer preview test.
    if (PreviewCount() > 1) {
      store->PutInt("PreviewSize", static_cast<int32_t>(previewIndex.load()));
      if (StillCount() > 1) store->PutInt("StillSize", static_cast<int32_t>(stillIndex.load()));
    }
    store->Dump(&eeprom_);
  }
}

// The order matters: threads end first, then the state is saved while the device is open, since an
// EEPROM store is written through the camera, and only then is the device closed. A failed save
// does not change the S_OK result.
HRESULT BaseImpl::Stop() {
  BRIVO_TRACE("%s: <--", "stop");
  stop_step();
  if (lowLatencyHeld && !(Flags() & PYLVEX_FLAG_NO_LOW_LATENCY)) {
    SetLowLatency(false);
    lowLatencyHeld = false;
  }
  BRIVO_TRACE("%s", "FiniPLHlper");
  if (helper) {
    if (Flags() & PYLVEX_FLAG_FAN) helper->PLHlperSetFanSpeed(0);
    if ((Flags() & PYLVEX_FLAG_TEC_ONOFF) && (Flags() & PYLVEX_FLAG_TEC)) helper->PLHlperSetTecEnable(0);
  }
  try {
    StopSaveState();
  } catch (const std::exception& e) {
    // A failed save must not keep the device open.
    BRIVO_ERROR("%s: ex = %s", "stop", e.what());
  }
  StopVideo();
  if (device) device->Close();
  {
    // Every pointer is nulled or its container cleared after the free, so a repeated Stop frees
    // nothing twice.
    std::lock_guard<std::mutex> lock(queueMutex);
    std::free(pushBuffer);
    pushBuffer = nullptr;
    for (void* b : stillBufferPool) std::free(b);
    stillBufferPool.clear();
    for (std::deque<QueueRecord>* q : {&freeQueue, &readyQueue, &stillQueue}) {
      for (QueueRecord& r : *q) std::free(r.buffer);
      q->clear();
    }
    pullBuffersAllocated = 0;
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);
  {
    std::lock_guard<std::mutex> lock(stillMutex);
    stillRequests.clear();
    stillPending = false;
  }
  started.store(false);
  BRIVO_TRACE("%s: -->", "stop");
  return S_OK;
}

// The object must come from new, and the caller's pointer is dead afterwards. The last trace
// touches no member.
void BaseImpl::Close() {
  BRIVO_TRACE("%s: <--", "close");
  Stop();
  delete this;
  BRIVO_TRACE("%s: -->", "close");
}

}  // namespace brivo
