// Streaming start and the stream's threads. A frame reads one way:
//
//   device --(grabber)--> raw-frame pool --(fill-buffer thread)--> pipeline --> delivery
//
// The grabber only reads and does the per-frame work that must see every
// frame (region changes, defective pixels, auto exposure) so the next read
// starts at once; processing and delivery are the fill-buffer thread's
// (base_impl_delivery.cpp). The stop and its rules for a stream thread that
// stops its own camera are in base_impl_stop.cpp.
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "camera/base_impl.h"
#include "kernels/darkfield.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/process.h"
#include "base/result.h"
#include "camera/stream_worker.h"
#include "usb/cusb.h"
#include "pipeline/autoexposure.h"

namespace brivo {

bool (*StreamThreadCreateFails)(int) = nullptr;

namespace {

// The frame-read hook with its trace lines.
int32_t GrabFrame(PLHlperBase* h, FrameNode* node, int32_t w, int32_t ht, const PLRect* roi,
                  const std::atomic<int32_t>* running, uint8_t flag) {
  BRIVO_TRACE("%s: <--", "GrabFrame");
  const int32_t r = h->PLHlperReadFrame(node, static_cast<uint32_t>(w), static_cast<uint32_t>(ht), roi, running, flag);
  BRIVO_TRACE("%s: -->, %d", "GrabFrame", r);
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Threads.

bool BaseImpl::OnStreamThread() const {
  const std::thread::id self = std::this_thread::get_id();
  return fillBufferThreadId.load() == self || grabberThreadId.load() == self || callbackThreadId.load() == self ||
         eventThreadId.load() == self || sequenceOwner.load() == self;
}

bool BaseImpl::RestartRefusedHere() const {
  const std::thread::id self = std::this_thread::get_id();
  return fillBufferThreadId.load() == self || grabberThreadId.load() == self || eventThreadId.load() == self ||
         sequenceOwner.load() == self;
}

bool StreamWorker::Launch(BaseImpl& c, int which) {
  if (StreamThreadCreateFails && StreamThreadCreateFails(which)) return false;
  std::thread* slot = Slot(c, which);
  std::atomic<std::thread::id>* id = SlotId(c, which);
  static constexpr int (*kBodies[])(BaseImpl*) = {&BaseImpl::thread_grabber, &BaseImpl::thread_fillbuffer,
                                                  &BaseImpl::thread_callback, &BaseImpl::thread_event};
  int (*body)(BaseImpl*) = kBodies[which];
  BaseImpl* cam = &c;
  try {
    // The handle is in its slot before the thread can look for it (a stop
    // from its first callback retires it by its handle), and the thread
    // records its own id first, so a callback it runs is known as the
    // stream's at once.
    std::lock_guard<std::mutex> lock(c.threadsLock);
    *slot = std::thread([cam, id, body] {
      id->store(std::this_thread::get_id());
      bool run;
      {
        std::unique_lock<std::mutex> gate(cam->launchLock);
        cam->launchOpened.wait(gate, [cam] { return cam->launchGate != 0; });
        run = cam->launchGate == 1;
      }
      if (run) body(cam);
      ThreadExit(*cam);
    });
    id->store(slot->get_id());
  } catch (const std::system_error& e) {
    BRIVO_ERROR("%s: thread %d: %s", "start_step", which, e.what());
    return false;
  }
  return true;
}

void StreamWorker::HoldLaunches(BaseImpl& c) {
  std::lock_guard<std::mutex> gate(c.launchLock);
  c.launchGate = 0;
}

void StreamWorker::ReleaseLaunches(BaseImpl& c, bool ok) {
  {
    std::lock_guard<std::mutex> gate(c.launchLock);
    c.launchGate = ok ? 1 : 2;
  }
  c.launchOpened.notify_all();
}

// ---------------------------------------------------------------------------
// Start.

HRESULT BaseImpl::Start(PylvexDataCallback fnV1, PylvexDataCallbackV2 fnV2, PylvexDataCallbackEx fnEx,
                        PylvexBufferCallback fnBuffer, void* ctxData, PylvexEventCallback fnEvent, void* ctxEvent,
                        int startPaused) {
  BRIVO_TRACE("%s", "start");
  // Already started answers so from any thread, a callback of this stream too.
  if (started.load()) return E_UNEXPECTED;
  // A start from a callback would have to join the thread it runs on.
  if (OnStreamThread()) return E_WRONG_THREAD;
  if (closeOnExit.load()) return E_UNEXPECTED;
  StreamWorker::FinishRetired(*this);
  SequenceGuard sequence(*this);
  StreamWorker::ReleaseDeferred(*this);
  if (started.load()) return E_UNEXPECTED;
  if (device && device->hrUsb < 0 && device->hrUsb != E_UNEXPECTED) {
    if (ErrorLogOn()) LogPrint("%s: hrUsb = 0x%08x", "start", static_cast<uint32_t>(device->hrUsb));
    return device->hrUsb;
  }
  frameRate.Clear();

  started.store(true);
  droppedFrames.store(0);
  {
    std::lock_guard<std::mutex> cb(callbackLock);
    callbacks.tempTint = nullptr;
    callbacks.tempTintCtx = nullptr;
    callbacks.whiteBalance = nullptr;
    callbacks.whiteBalanceCtx = nullptr;
  }
  pauseState.store(startPaused ? 1 : 2);
  // 0: the grabber takes the frame-timeout switch over at its first pass, so
  // a switch set before the start is in force.
  rearm.store(0);
  dataV1 = fnV1;
  dataV2 = fnV2;
  dataEx = fnEx;
  bufferRequest = fnBuffer;
  dataCtx = ctxData;
  bool sink;
  {
    std::lock_guard<std::mutex> cb(callbackLock);
    if (fnEvent) {
      callbacks.eventSink = &BaseImpl::EVENT_CALLBACK;
      callbacks.eventSinkCtx = this;
      callbacks.event = fnEvent;
      callbacks.eventCtx = ctxEvent;
    }
    sink = callbacks.eventSink != nullptr;
  }
  if (!fnV1 && !fnV2 && !fnEx && sink) {
    {
      std::lock_guard<std::mutex> cb(callbackLock);
      callbacks.expo = nullptr;
      callbacks.expoCtx = nullptr;
      callbacks.chrome = nullptr;
      callbacks.chromeCtx = nullptr;
    }
    const size_t bytes = OutputBufferSize();
    std::lock_guard<std::mutex> q(queueMutex);
    freeQueue.reserve(queueLength);
    readyQueue.reserve(queueLength);
    stillQueue.reserve(queueLength);
    for (uint32_t i = 0; i < queueLength; ++i) {
      QueueRecord r;
      r.buffer = StreamWorker::AllocateBuffer(bytes);
      if (r.buffer) {
        r.capacity = static_cast<uint32_t>(bytes);
        ++pullBuffersAllocated;
      }
      freeQueue.push_back(r);
    }
    freeBufferWait = WaitState::Create(1);
  }

  if (helper) {
    helper->SetAeRectVisible(0);
    helper->InstallNotifications(this);
    helper->eventCallback = sink ? &BaseImpl::EVENT_CALLBACK : nullptr;
    helper->eventCtx = sink ? this : nullptr;
  }
  if (device) {
    device->eventCallback = sink ? &BaseImpl::EVENT_CALLBACK : nullptr;
    device->eventContext = sink ? this : nullptr;
  }

  const HRESULT hr = StreamWorker::StartStep(*this, true, false);
  if (!Failed(hr)) return hr;
  runState.store(0);
  sequence.Release();
  Stop();
  return hr;
}

HRESULT BaseImpl::start_step(bool openCamera, bool keepRegion) {
  if (OnStreamThread()) return E_WRONG_THREAD;
  if (closeOnExit.load()) return E_UNEXPECTED;
  StreamWorker::FinishRetired(*this);
  SequenceGuard sequence(*this);
  StreamWorker::ReleaseDeferred(*this);
  return StreamWorker::StartStep(*this, openCamera, keepRegion);
}

HRESULT StreamWorker::StartStep(BaseImpl& c, bool openCamera, bool keepRegion) {
  BRIVO_TRACE("%s: opencamera = %s, roi = %s", "start_step", openCamera ? "1" : "0", keepRegion ? "1" : "0");
  {
    std::lock_guard<std::mutex> lock(c.stillMutex);
    c.stillRequests.clear();
    c.stillPending.store(false);
  }
  c.triggerCredits.store(0);
  c.grabErrorKind.store(0);
  c.lastPollTime.store(0);
  c.lastFrameTime.store(0);
  c.rawPool.Rebuild();
  if (c.rawPool.nodeFree) c.rawPool.nodeFree->Set();
  if (c.rawPool.nodeReady) c.rawPool.nodeReady->Reset();
  if (c.triggerWait) c.triggerWait->Reset();
  c.running.store(1);
  c.readerRunning.store(1);
  // With the callback thread, events raised from here on (the device and
  // model start raise some) wait in its queue instead of running here.
  const PylvexEventCallback appEvent = c.TakeCallbacks().event;
  const bool callbackThread = c.callbackThreadOn && appEvent;
  if (callbackThread) {
    if (!c.callbackQueueWait) c.callbackQueueWait = WaitState::Create(0);
    c.callbackThreadExists.store(c.callbackQueueWait != nullptr);
  }

  const uint64_t f = c.Flags();
  HRESULT result = S_OK;
  if (openCamera) {
    if (!c.lowLatencyHeld && !(f & PYLVEX_FLAG_NO_LOW_LATENCY)) {
      SetLowLatency(true);
      c.lowLatencyHeld = true;
    }
    if (c.helper) c.helper->PLHlperOpenDevice();
    const HRESULT hrUsb = c.device ? c.device->hrUsb : E_UNEXPECTED;
    if (hrUsb < 0) {
      if (ErrorLogOn()) LogPrint("%s: hrUsb = 0x%08x", "start_step", static_cast<uint32_t>(hrUsb));
      c.running.store(0);
      c.readerRunning.store(0);
      c.callbackThreadExists.store(false);
      return hrUsb;
    }
    result = c.StartVideo(c.previewIndex.load());
    if (Failed(result)) {
      if (ErrorLogOn()) LogPrint("%s, opencamera = 0x%08x", "start_step", static_cast<uint32_t>(result));
      c.running.store(0);
      c.readerRunning.store(0);
      c.callbackThreadExists.store(false);
      return result;
    }
    if (f & PYLVEX_FLAG_DDR) c.DdrRealtime();
    if (c.helper) c.helper->InitPipeLineStep2();
    if (!c.device->IsDefault(DeviceOp::k_PreStart)) c.device->PreStart();
    c.device->bSystemInit(3);
  }
  if (keepRegion) {
    if ((f & PYLVEX_FLAG_ISP) && c.helper) c.helper->UpdateIspRects();
  } else if (c.device) {
    const RoiRect r = c.device->GetRoi();
    if (r.left || r.top || r.right || r.bottom) {
      {
        std::lock_guard<std::mutex> lock(c.device->roiLock);
        c.device->roiPending = 1;
      }
      if (c.helper) {
        if (f & PYLVEX_FLAG_ISP) c.helper->UpdateIspRects();
        c.helper->SetDfcStatus(0xFFFFFFFFu);
        c.helper->SetFfcStatus(0xFFFFFFFFu);
      }
    }
  }

  c.runState.store(3);
  c.grabStatus.store(1);
  const bool sink = c.TakeCallbacks().eventSink != nullptr;
  // Any thread that cannot be made fails the start as a whole: a stream
  // without its grabber or its delivery would look started and give nothing.
  HoldLaunches(c);
  bool ok = Launch(c, kGrabber);
  if (ok && (c.dataV1 || c.dataV2 || c.dataEx || sink)) ok = Launch(c, kFillBuffer);
  if (ok && callbackThread && !CallbackThreadKept(c)) {
    ok = Launch(c, kCallback);
    if (!ok) c.callbackThreadExists.store(false);
  }
  if (ok && (f & kFlagDeviceEvents)) {
    if ((f & PYLVEX_FLAG_AUTOFOCUS) && c.helper) {
      int32_t record[7] = {};
      c.helper->PLHlperGetMotorInfo(record);
      c.motorState.store(static_cast<uint16_t>(record[2]));
    }
    ok = Launch(c, kEvent);
  }
  ReleaseLaunches(c, ok);
  if (!ok) {
    StopStep(c);
    return E_OUTOFMEMORY;
  }
  return result;
}

// ---------------------------------------------------------------------------
// The grabber: one raw frame per pass into a free node of the pool.

int BaseImpl::thread_grabber(BaseImpl* camera) {
  BaseImpl& c = *camera;
  BRIVO_TRACE("%s: <--", "thread_grabber");
  if (c.threadPriority >= 0) ApplyThreadPriority(pthread_self(), c.threadPriority);
  PLHlperBase* const h = c.helper;
  const uint8_t bin = h ? h->PLHlperGetBinning() : 1;
  const uint8_t binFactor = static_cast<uint8_t>(bin & 0x7F);
  const uint8_t binMode = static_cast<uint8_t>(bin >> 7);
  const bool libraryTrigger = !(c.Flags() & kTriggerFlags);

  for (;;) {
    const uint32_t rs = c.runState.load();
    if (rs == 0) break;
    if (rs == 1) {
      uint32_t expected = 1;
      if (c.runState.compare_exchange_strong(expected, 2) && c.parkWait) c.parkWait->Set();
      SleepMs(100);
      continue;
    }
    const uint32_t ps = c.pauseState.load();
    if (ps == 0) {
      uint32_t expected = 0;
      if (c.pauseState.compare_exchange_strong(expected, 2)) {
        c.lastPollTime.store(0);
        c.lastFrameTime.store(0);
      }
      continue;
    }
    if (c.rearm.load() == 0) {
      uint32_t expected = 0;
      if (c.rearm.compare_exchange_strong(expected, 1)) {
        c.lastPollTime.store(0);
        c.lastFrameTime.store(0);
        c.frameTimeoutArmed = c.frameTimeout;
      }
    }
    if (ps == 1 || rs == 2) {
      SleepMs(100);
      continue;
    }
    bool credit = false;
    if (libraryTrigger && c.device && c.device->triggerMode) {
      credit = true;
      if (c.triggerCredits.fetch_sub(1) <= 0) {
        if (c.triggerWait) c.triggerWait->Wait();
        continue;
      }
    }
    FrameNode* node = c.rawPool.TakeFree();
    if (!node) {
      // The credit stays owed: a wait for a node must not use one up.
      if (credit) c.triggerCredits.fetch_add(1);
      if (c.rawPool.nodeFree) c.rawPool.nodeFree->Wait();
      continue;
    }
    if (!node->ownBuffer) {
      // A slot whose memory could not be had stays out until the next rebuild.
      if (credit) c.triggerCredits.fetch_add(1);
      continue;
    }
    node->image = node->ownBuffer;
    node->roiFlag = 0;
    node->trailerLength = 0;
    node->pixelFormat = 12;
    node->binFactor = binFactor;
    node->binMode = binMode;
    node->flag = 0;
    node->seq = 0;
    node->timestamp = 0;

    BRIVO_TRACE("%s: <--", "ImplPreviewFrame");
    const uint32_t t0 = MonotonicMs();
    PLRect region{};
    const PLRect* regionPtr = nullptr;
    int32_t r = 0;
    if (h) {
      h->PLHlperSetRoi(node);
      if (!IsZero(node->roi)) {
        node->roiFlag = 1;
        if (!IsZero(node->deviceRoi)) {
          region = node->deviceRoi;
          regionPtr = &region;
        }
      }
      node->pixelFormat = h->format;
      r = GrabFrame(h, node, h->outWidth, h->outHeight, regionPtr, &c.readerRunning, 1);
    }

    if (r >= 1) {
      if (r == 1) {
        StreamWorker::GrabberFrameWork(c, node, regionPtr ? &region : nullptr);
        c.grabErrorKind.store(0);
        c.lastPollTime.store(t0);
        c.lastFrameTime.store(t0);
      }
      BRIVO_TRACE("%s: -->, %d", "ImplPreviewFrame", r);
      c.grabbedFrames.fetch_add(1);
      c.rawPool.PushReady(node);
      if (c.rawPool.nodeReady) c.rawPool.nodeReady->Set();
      continue;
    }
    if (r == 0 || r == -6) {
      if (r == -6) {
        if (ErrorLogOn()) LogPrint("%s: no packet timeout: %d", "ImplPreviewFrame", r);
        c.RaiseEvent(PYLVEX_EVENT_TRIGGER_NOPACKET);
      }
      c.lastPollTime.store(t0);
      if (c.lastFrameTime.load() == 0) c.lastFrameTime.store(t0);
      bool timedOut = false;
      if (c.frameTimeoutArmed && !(c.device && c.device->triggerMode)) {
        const uint32_t expo = h ? h->GetExpoTime() : 0;
        const uint32_t limit = std::max<uint32_t>(10000u, 2u * expo / 1000u + 2000u);
        timedOut = t0 - c.lastFrameTime.load() > limit;
      }
      if (!timedOut) {
        BRIVO_TRACE("%s: -->, %d", "ImplPreviewFrame", 0);
        c.rawPool.PushFreeFrame(node);
        if (credit) c.triggerCredits.fetch_add(1);
        continue;
      }
      c.grabErrorKind.store(1);
      r = -5;
    } else if (r == -4) {
      if (ErrorLogOn()) LogPrint("%s: -->, %d", "ImplPreviewFrame", r);
      c.rawPool.PushFreeFrame(node);
      if (credit) c.triggerCredits.fetch_add(1);
      const BaseImpl::Callbacks cb = c.TakeCallbacks();
      if (cb.frameError) cb.frameError(cb.frameErrorCtx, -4);
      continue;
    } else if (r == -2) {
      if (ErrorLogOn()) LogPrint("%s: -->, %d", "ImplPreviewFrame", r);
      c.grabStatus.store(0);
      c.rawPool.PushFreeFrame(node);
      if (credit) c.triggerCredits.fetch_add(1);
      continue;
    } else if (r == -1) {
      c.grabErrorKind.store(2);
    } else if (r == -3) {
      c.grabErrorKind.store(3);
    }
    // The stream ends on this error; the fill-buffer thread reports it once.
    // The node stays out of both lists until the next rebuild.
    if (ErrorLogOn()) LogPrint("%s: -->, %d", "ImplPreviewFrame", r);
    c.grabStatus.store(r);
    if (c.rawPool.nodeReady) c.rawPool.nodeReady->Set();
    break;
  }
  BRIVO_TRACE("%s: -->", "thread_grabber");
  return 0;
}

void StreamWorker::GrabberFrameWork(BaseImpl& c, FrameNode* node, const PLRect* region) {
  PLHlperBase* const h = c.helper;
  if (!h) return;
  const uint64_t f = c.Flags();
  const bool wideModel = (f & (0xF000ull | PYLVEX_FLAG_GMCY12)) != 0;
  const bool wide = IsWideFormat(node->pixelFormat);
  std::shared_ptr<PipeLineBase> pl;
  if (wideModel && wide) {
    pl = h->Pipeline16();
  } else if (!wide) {
    pl = h->Pipeline8();
  }
  // Defective pixels of the camera's factory table, on the instance chosen
  // above, before auto exposure sees the frame.
  if (pl) {
    const std::shared_ptr<const std::vector<FaultPoint>> points = h->ActiveFaultPoints();
    if (points && !points->empty()) {
      FaultPointParams params;
      params.rawFormat = node->pixelFormat;
      params.colour = (f & PYLVEX_FLAG_MONO) == 0;
      RegionRect rect;
      const RegionRect* roi = nullptr;
      if (region) {
        rect = RegionRect{region->left, region->top, region->right, region->bottom};
        roi = &rect;
      }
      const int count = static_cast<int>(points->size());
      if (wide)
        PL_CorrectFaultPoints(params, count, points->data(), h->procWidth, h->procHeight,
                              reinterpret_cast<uint16_t*>(node->image), roi);
      else
        PL_CorrectFaultPoints(params, count, points->data(), h->procWidth, h->procHeight, node->image, roi);
    }
  }

  if (!pl || h->PLHlperIsTriggerMode()) return;
  if (!pl->SnapshotSettings().autoExposure) return;
  PLRect mirrored{};
  const PLRect* roi = region;
  if (region && h->upsideDown) {
    mirrored = *region;
    mirrored.top = h->outHeight - region->bottom;
    mirrored.bottom = h->outHeight - region->top;
    roi = &mirrored;
  }
  PL_AutoExposureFrame(pl.get(), node->image, roi);
}

// ---------------------------------------------------------------------------
// The callback thread: events on a thread of their own (option 48).

int BaseImpl::thread_callback(BaseImpl* camera) {
  BaseImpl& c = *camera;
  BRIVO_TRACE("%s: <--", "thread_callback");
  while (c.runState.load() != 0) {
    bool have = false;
    uint32_t code = 0;
    {
      std::lock_guard<std::mutex> lock(c.callbackQueueMutex);
      if (!c.callbackEvents.empty()) {
        code = c.callbackEvents.front();
        c.callbackEvents.pop_front();
        have = true;
      }
    }
    if (have) {
      const Callbacks cb = c.TakeCallbacks();
      if (cb.event) cb.event(code, cb.eventCtx);
      continue;
    }
    if (c.callbackQueueWait) c.callbackQueueWait->Wait();
  }
  BRIVO_TRACE("%s: -->", "thread_callback");
  return 0;
}

// ---------------------------------------------------------------------------
// The event thread: device events from the event pipe (models that report them).

namespace {

// One read of the event pipe that gives up after a while, so the thread sees
// a stop within that time: 0 when nothing came, else bytes or a failure. The
// transfer's state lives on the heap: a read that does not end even after its
// cancel is reported (E_FAIL) and left to the device object, never freed
// while the transport may still complete it.
int32_t ReadEventPipe(CUsb* dev, uint8_t* buffer, unsigned length) {
  if (!dev || !dev->deviceHandle || !dev->usbContext) return E_UNEXPECTED;
  struct PipeRead {
    std::unique_ptr<usb::Transfer> transfer;
    std::atomic<int> done{0};
    std::vector<uint8_t> data;
  };
  auto read = std::make_shared<PipeRead>();
  read->transfer = dev->deviceHandle->AllocTransfer();
  if (!read->transfer) return E_OUTOFMEMORY;
  read->data.resize(length);
  usb::Transfer* t = read->transfer.get();
  t->endpoint = 0x81;
  t->buffer = read->data.data();
  t->length = static_cast<int>(length);
  t->timeoutMs = 250;
  t->userData = &read->done;
  t->callback = [](usb::Transfer* x) { static_cast<std::atomic<int>*>(x->userData)->store(1); };
  const int r = t->Submit();
  if (r < 0) return UsbErrorToResult(r);
  // Cancelled after two seconds without an answer, given up two seconds later.
  const uint32_t start = MonotonicMs();
  bool cancelled = false;
  while (!read->done.load()) {
    dev->usbContext->HandleEvents(100, &read->done);
    if (read->done.load()) break;
    const uint32_t waited = MonotonicMs() - start;
    if (!cancelled && waited >= 2000) {
      t->Cancel();
      cancelled = true;
    }
    if (waited >= 4000) {
      BRIVO_ERROR("%s: the event pipe read does not end", "thread_event");
      dev->strandedReads.push_back(std::move(read));
      return E_FAIL;
    }
  }
  if (t->status == usb::TransferStatus::kTimedOut || t->status == usb::TransferStatus::kCancelled) return 0;
  if (t->status == usb::TransferStatus::kNoDevice) return UsbErrorToResult(usb::kErrorNoDevice);
  if (t->status != usb::TransferStatus::kCompleted) return UsbErrorToResult(usb::kErrorIo);
  const int32_t n = std::min<int32_t>(t->actualLength, static_cast<int32_t>(length));
  if (n > 0) std::memcpy(buffer, read->data.data(), static_cast<size_t>(n));
  return n;
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

int BaseImpl::thread_event(BaseImpl* camera) {
  BaseImpl& c = *camera;
  BRIVO_TRACE("%s: <--", "thread_event");
  uint8_t buf[256];
  while (c.runState.load() != 0) {
    std::memset(buf, 0, sizeof buf);
    const int32_t r = ReadEventPipe(c.device, buf, sizeof buf);
    if (r < 0) {
      // A device that answers nothing useful must not make this a busy loop.
      SleepMs(100);
      continue;
    }
    if (r == 0 || buf[0] == 0xFF) continue;
    if (c.Flags() & PYLVEX_FLAG_AUTOFOCUS) {
      const uint16_t state = c.device->IsDefault(DeviceOp::k_CheckMotorState) ? 0 : c.device->CheckMotorState();
      BRIVO_TRACE("%s: CheckMotorState, %hu", "thread_event", state);
      if (state != c.motorState.load()) {
        c.motorState.store(state);
        c.RaiseEvent(0x84);
      }
      continue;
    }
    switch (buf[0]) {
      case 1:
        BRIVO_TRACE("%s: expo start, %u", "thread_event", Le32(buf + 1));
        c.RaiseEvent(0x4000);
        break;
      case 2:
        BRIVO_TRACE("%s: expo stop, %u", "thread_event", Le32(buf + 1));
        c.RaiseEvent(0x4001);
        break;
      case 3:
        BRIVO_TRACE("%s: trigger allow", "thread_event");
        c.RaiseEvent(0x4002);
        break;
      default:
        break;
    }
  }
  BRIVO_TRACE("%s: -->", "thread_event");
  return 0;
}

}  // namespace brivo
