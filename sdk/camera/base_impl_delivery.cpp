// The fill-buffer thread and image delivery: each filled raw node is
// counted (and maybe refused by the frame-rate limit), given an output
// buffer, prepared (region, binning) and processed, then handed out: to the
// data callbacks in push mode, or queued with event 4 in pull mode. Also the
// pull operations the application calls from its own threads, flush, pause
// and the frame-rate counter.
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/frame_block.h"
#include "camera/base_impl.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/process.h"
#include "camera/stream_worker.h"
#include "usb/cusb.h"
#include "kernels/binning.h"
#include "kernels/convert.h"
#include "kernels/tables.h"
#include "pipeline/raw_fit.h"

namespace brivo {

namespace {

// The first character lands in the lowest byte, so on a little-endian machine the code reads in
// order in memory: 'R' (0x52) first for RGGB.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Rounds a row up to a whole number of 32-bit words, as bitmap rows need: 5 pixels of 24 bits are
// 120 bits, so (120 + 31) / 32 * 4 gives 16 bytes, not 15.
size_t PaddedRow(size_t width, uint32_t bits) { return (width * bits + 31) / 32 * 4; }

// An odd quotient loses one more pixel, so a binned size stays even: 1283 / 2 is 641, returned as
// 640.
int32_t EvenDiv(int32_t v, int32_t d) {
  const int32_t r = v / d;
  return r & 1 ? r - 1 : r;
}

bool SameRect(const PLRect& a, const PLRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// True when the pipeline's rotation exchanges width and height.
bool RotatesSideways(const BaseImpl& c) {
  const PLHlperBase* h = c.helper;
  if (!h) return false;
  const std::shared_ptr<PipeLineBase> pl = h->Pipeline();
  if (!pl) return false;
  // The settings are read as a snapshot and the flags tested in a fixed order: with several set,
  // 90 wins over 180 and 180 wins over 270, so one rotation counts.
  const uint32_t f = pl->SnapshotSettings().featureFlags;
  if (f & kFeatureRotate90) return true;
  if (f & kFeatureRotate180) return false;
  return (f & kFeatureRotate270) != 0;
}

bool InTriggerMode(const BaseImpl& c) { return c.device && c.device->triggerMode != 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Sizes and the raw FourCC.

uint32_t BaseImpl::PullBufferSize() const {
  // The rotation can change while buffers are in use, so the larger of both orientations is
  // returned. They differ through row padding: 641 x 480 at 24 bits needs 1924 * 480 = 923520
  // bytes upright and 641 * 1440 = 923040 sideways. An index outside the preview list, or no list,
  // gives 0; a result beyond 32 bits is held at UINT32_MAX.
  const uint32_t idx = previewIndex.load();
  const int64_t w = resolutions && idx < PreviewCount() ? resolutions[idx].width : 0;
  const int64_t ht = resolutions && idx < PreviewCount() ? resolutions[idx].height : 0;
  const uint32_t b = OutputBitsOf(helper ? helper->outputFormat : 0);
  const uint64_t upright = PaddedRow(static_cast<size_t>(w), b) * static_cast<uint64_t>(ht);
  const uint64_t sideways = static_cast<uint64_t>(w) * PaddedRow(static_cast<size_t>(ht), b);
  return static_cast<uint32_t>(std::min<uint64_t>(std::max(upright, sideways), UINT32_MAX));
}

size_t BaseImpl::OutputBufferSize() const {
  size_t bytes = PullBufferSize();
  // In raw mode the buffer must hold unpadded samples, which can take more room than the processed
  // image, so the larger size wins. A format outside the table is sized as format 0.
  if (rawMode) {
    const uint32_t idx = previewIndex.load();
    const size_t w = resolutions && idx < PreviewCount() ? static_cast<size_t>(resolutions[idx].width) : 0;
    const size_t ht = resolutions && idx < PreviewCount() ? static_cast<size_t>(resolutions[idx].height) : 0;
    const uint8_t fmt = helper && helper->format < kPixelFormatCount ? helper->format : 0;
    bytes = std::max(bytes, w * ht * kPixelFormatBytes[fmt]);
  }
  return bytes;
}

uint32_t BaseImpl::RawFourCC() const {
  // The mono flag is tested before the pixel format, so a mono camera reports YYYY whatever format
  // is set.
  if (Flags() & PYLVEX_FLAG_MONO) return FourCC('Y', 'Y', 'Y', 'Y');
  const uint8_t fmt = helper ? helper->format : 0;
  switch (fmt) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      // Only formats 0 to 4 depend on the colour filter layout. Layout 4 has no code and yields 0;
      // a value not listed here, 3 included, yields GRBG.
      switch (helper ? helper->bayer : 0) {
        case 0:
          return FourCC('G', 'B', 'R', 'G');
        case 1:
          return FourCC('R', 'G', 'G', 'B');
        case 2:
          return FourCC('B', 'G', 'G', 'R');
        case 4:
          return 0;
        default:
          return FourCC('G', 'R', 'B', 'G');
      }
    case 5:
      return FourCC('Y', '4', '1', '1');
    case 6:
      return FourCC('V', 'U', 'Y', 'Y');
    case 7:
      return FourCC('Y', '4', '4', '4');
    case 8:
      return FourCC('R', 'G', 'B', '8');
    case 9:
    case 10:
      return FourCC('R', 'G', 'G', 'B');
    case 11:
      return FourCC('U', 'Y', 'V', 'Y');
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// The frame-rate counter.

void CFrameRate::Clear() {
  // Only the counters and the sample window start over; the limit and its schedule keep their
  // values. The old samples can stay in the array because a count of 0 hides them.
  std::lock_guard<std::mutex> lock(mutex);
  firstFrameTime = 0;
  total = 0;
  droppedByLimit = 0;
  sequenceGaps = 0;
  lastSequence = 0;
  trackingStarted = 0;
  oldest = nextSlot = count = 0;
}

bool CFrameRate::Account(uint32_t now, bool still, uint32_t frameFlag, uint32_t sequence) {
  std::lock_guard<std::mutex> lock(mutex);
  // Sequence numbers are looked at only when bit 0 of the flag is set. The first such frame just
  // sets the reference, so a stream that begins at a high number is not taken for a gap. The
  // unsigned difference survives the wrap from 0xFFFFFFFF to 0.
  if (frameFlag & 1) {
    if (!trackingStarted) {
      trackingStarted = 1;
    } else {
      const uint32_t d = sequence - lastSequence;
      if (d > 1) sequenceGaps += d;
    }
    lastSequence = sequence;
  }
  // Zero doubles as the mark for no frame yet, which get_FrameRateV2 tests as well.
  if (firstFrameTime == 0) firstFrameTime = now;
  // Counting comes before the limit decision, so the total and the measured rate include frames
  // that are then refused.
  ++total;
  if (count == 0) {
    window[0] = {now, total};
    oldest = 0;
    nextSlot = 1;
    count = 1;
  } else {
    // nextSlot is where the next sample goes, so the newest lies one slot behind it; adding 7
    // modulo 8 steps back without going negative, from slot 0 to slot 7.
    const Sample& newest = window[(nextSlot + 7) % 8];
    // A sample is stored only when more than a second has passed since the last one. The eight
    // slots therefore span at least seven seconds once full.
    if (now - newest.timeMs > 1000) {
      window[nextSlot] = {now, total};
      nextSlot = (nextSlot + 1) % 8;
      // With all eight slots in use the new sample has just overwritten the oldest, so the start
      // moves on by one; before that only the count grows.
      if (count == 8)
        oldest = (oldest + 1) % 8;
      else
        ++count;
    }
  }
  // Stills must not be lost to the preview limit. They pass here, as do frames with the bypass on
  // or a limit of 0, without moving the schedule.
  if (still || limitBypass.load() || limit == 0) return true;

  // The signed difference keeps the comparison right when the 32-bit millisecond clock wraps.
  const int32_t ahead = static_cast<int32_t>(dueMs - now);
  // dueFrac is the part of a millisecond still to go, in units of 1/limit. When the milliseconds
  // are equal but a fraction is left, the due time has not quite come and the frame is refused.
  if (paced && (ahead > 0 || (ahead == 0 && dueFrac != 0))) {
    ++droppedByLimit;
    return false;
  }
  if (!paced) {
    paced = true;
    dueMs = now;
    dueFrac = 0;
    return true;
  }
  // The remainder is carried so that rounding does not add up. At 30 frames per second the step is
  // 33 ms with 10/30 left over: from 1000 the due times are 1033 (10/30), 1066 (20/30) and 1100
  // (0), three frames in exactly 100 ms.
  dueMs += 1000 / limit;
  dueFrac += 1000 % limit;
  if (dueFrac >= limit) {
    dueFrac -= limit;
    ++dueMs;
  }
  // Behind the schedule (a pause, a slow camera): the next frame is due now,
  // never a burst to catch up.
  if (static_cast<int32_t>(now - dueMs) > 0) {
    dueMs = now;
    dueFrac = 0;
  }
  return true;
}

// Clearing paced discards the old schedule: the next frame that reaches the limit check is
// accepted and sets a new starting time. Zero switches the limit off.
void CFrameRate::SetLimit(uint32_t framesPerSecond) {
  limit = framesPerSecond;
  limitWindow = framesPerSecond ? 100 / framesPerSecond : 0;
  paced = false;
  dueMs = 0;
  dueFrac = 0;
}

HRESULT BaseImpl::get_FrameRate(unsigned* nFrame, unsigned* nTime, unsigned* nTotalFrame) {
  return get_FrameRateV2(nFrame, nTime, nTotalFrame, nullptr);
}

HRESULT BaseImpl::get_FrameRateV2(unsigned* nFrame, unsigned* nTime, unsigned* nTotalFrame, unsigned* nDropped) {
  // nDropped is not part of this test, so a call that passes only nDropped is refused too.
  if (!nFrame && !nTime && !nTotalFrame) return E_POINTER;
  const uint32_t now = MonotonicMs();
  std::lock_guard<std::mutex> lock(frameRate.mutex);
  const CFrameRate& f = frameRate;
  if (nTotalFrame) *nTotalFrame = f.total;
  if (nDropped) *nDropped = f.droppedByLimit;
  uint32_t frames, time;
  // One sample spans no time, so until a second exists the figures run from the first frame to
  // now.
  if (f.count < 2) {
    frames = f.total;
    time = f.firstFrameTime ? now - f.firstFrameTime : 0;
  } else {
    // Later the figures run between the oldest and newest samples, not up to now: totals of 100 at
    // 1000 ms and 130 at 2001 ms give 30 frames in 1001 ms. The answer thus changes only when a
    // sample is added.
    const CFrameRate::Sample& o = f.window[f.oldest];
    const CFrameRate::Sample& n = f.window[(f.nextSlot + 7) % 8];
    frames = n.frames - o.frames;
    time = n.timeMs - o.timeMs;
  }
  if (nFrame) *nFrame = frames;
  if (nTime) *nTime = time;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Queues.

void BaseImpl::TrimFreeQueue() {
  std::lock_guard<std::mutex> lock(queueMutex);
  // Only buffers lying in the free queue can go. Those being filled, queued or copied to the
  // application stay allocated and counted, so after a cut in queueLength the count may remain
  // above it until a later call.
  while (pullBuffersAllocated > queueLength && !freeQueue.empty() && freeQueue.back().buffer) {
    FreeFrameBlock(freeQueue.back().buffer);
    freeQueue.pop_back();
    --pullBuffersAllocated;
  }
}

// poolFlag decides where the buffer goes after the pull: nonzero sends it to stillBufferPool
// through ReturnStillBuffer, zero to the free queue.
void BaseImpl::QueueStill(void* buffer, const PylvexFrameInfoV2& info, uint8_t pixelFormat, uint8_t poolFlag) {
  QueueRecord r;
  r.buffer = buffer;
  r.info = info;
  r.pixelFormat = pixelFormat;
  r.poolFlag = poolFlag;
  std::lock_guard<std::mutex> lock(queueMutex);
  stillQueue.push_back(r);
}

void BaseImpl::ReturnStillBuffer(void* buffer) {
  if (!buffer) return;
  std::lock_guard<std::mutex> lock(queueMutex);
  stillBufferPool.push_front(buffer);
}

HRESULT BaseImpl::PeekFrame(RecordRing<QueueRecord>& queue, PylvexFrameInfoV2* info) {
  std::lock_guard<std::mutex> lock(queueMutex);
  if (queue.empty()) return E_PENDING;
  // In real-time mode 1 the older images are given up here, under the same lock that reads the
  // info, so the peek describes the newest image. With three queued, two move to the free queue
  // and count as dropped. Triggered images are kept, since each was asked for.
  if (realTimeMode.load() == 1 && !InTriggerMode(*this)) {
    while (queue.size() > 1) {
      freeQueue.push_back(queue.front());
      queue.pop_front();
      droppedFrames.fetch_add(1);
    }
  }
  if (info) *info = queue.front().info;
  return S_OK;
}

// Bit 2 clears the host side: raw frames not yet processed and images not yet pulled. Bit 1
// reaches the camera's own memory, and only on models with the DDR flag. Queued stills are not
// touched.
HRESULT BaseImpl::FlushFrames(uint32_t bits) {
  if (bits & 2) {
    rawPool.Drain();
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      while (!readyQueue.empty()) {
        freeQueue.push_back(readyQueue.back());
        readyQueue.pop_back();
        droppedFrames.fetch_add(1);
      }
    }
    // The emptied images are now free buffers, and the fill thread may be asleep in TakeOutput
    // waiting for one.
    if (freeBufferWait) freeBufferWait->Set();
  }
  if ((bits & 1) && (Flags() & PYLVEX_FLAG_DDR) && device) return device->Flush();
  return S_OK;
}

HRESULT BaseImpl::Flush() { return FlushFrames(3); }

HRESULT BaseImpl::Pause(int bPause) {
  // Only the flag changes here. The fill thread acts on it by draining the raw pool, so frames
  // that arrive during a pause are discarded and do not appear after it.
  pauseState.store(bPause ? 1 : 0);
  return S_OK;
}

// ---------------------------------------------------------------------------
// The fill-buffer thread.

namespace {

void ReportStreamError(BaseImpl& c, int32_t status) {
  // A stream that is being stopped can fail its last reads; that is no error for the application,
  // so nothing is reported.
  if (c.runState.load() == 0) return;
  // The push callbacks learn of the error through a null image. The event then gives the kind: -3
  // is a disconnect, -5 a timeout, and other values, such as the -1 set by TakeOutput, a general
  // error.
  if (c.dataV1) c.dataV1(nullptr, nullptr, 0, c.dataCtx);
  if (c.dataV2) c.dataV2(nullptr, nullptr, 0, c.dataCtx);
  if (c.dataEx) c.dataEx(nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, 0, c.dataCtx);
  c.RaiseEvent(status == -3 ? PYLVEX_EVENT_DISCONNECTED : status == -5 ? PYLVEX_EVENT_TIMEOUT : PYLVEX_EVENT_ERROR);
}

// The next filled node: the newest in real-time mode (older ones are dropped).
FrameNode* TakeNode(BaseImpl& c) {
  // Outside real-time mode, and for triggered frames, nodes are taken one at a time in order and
  // none is skipped.
  if (c.realTimeMode.load() == 0 || InTriggerMode(c)) return c.rawPool.TakeReady();
  FrameNode* newest = c.rawPool.TakeReady();
  if (!newest) return nullptr;
  // With three nodes ready the first two go straight back to the grabber as free nodes and count
  // as dropped, and the third is returned.
  while (FrameNode* n = c.rawPool.TakeReady()) {
    c.rawPool.PushFreeFrame(newest);
    c.droppedFrames.fetch_add(1);
    newest = n;
  }
  return newest;
}

struct Output {
  void* image = nullptr;
  void* rawCopy = nullptr;
  void* second = nullptr;
  size_t capacity = SIZE_MAX;  // unknown for the application's own buffers
  // True while the record belongs to this frame. It must then end either in a delivery queue or
  // back in the free queue through GiveBackOutput, otherwise the pool is one buffer short for
  // good.
  bool fromPull = false;
  QueueRecord record;
};

bool PushMode(const BaseImpl& c) { return c.dataV1 || c.dataV2 || c.dataEx; }

// The output buffer of one frame; false drops the frame.
bool TakeOutput(BaseImpl& c, bool still, Output* out) {
  // The application supplies its own buffers here. Leaving the image pointer null is its way to
  // skip this frame.
  if (c.bufferRequest) {
    c.bufferRequest(still ? 1 : 0, &out->image, &out->rawCopy, &out->second, c.dataCtx);
    return out->image != nullptr;
  }
  const size_t needed = c.OutputBufferSize();
  // In push mode one buffer serves all frames, so an image handed to a callback is overwritten by
  // the next frame.
  if (PushMode(c)) {
    std::lock_guard<std::mutex> lock(c.queueMutex);
    // Made at the first frame, and again only after a change of format made
    // the frames larger.
    if (!c.pushBuffer || c.pushBufferBytes < needed) {
      FreeFrameBlock(c.pushBuffer);
      c.pushBuffer = StreamWorker::AllocateBuffer(needed);
      c.pushBufferBytes = c.pushBuffer ? needed : 0;
      if (!c.pushBuffer) {
        // The negative status makes the thread loop report an error and end, instead of failing
        // the same allocation at each frame.
        c.grabStatus.store(-1);
        return false;
      }
    }
    out->image = c.pushBuffer;
    out->capacity = c.pushBufferBytes;
    return true;
  }
  // Each round tries a free buffer first, then a new one if the queue length allows, and otherwise
  // sleeps until one is returned. In real-time mode an image not yet pulled can be sacrificed
  // before that.
  for (;;) {
    bool grow = false;
    {
      std::lock_guard<std::mutex> lock(c.queueMutex);
      if (c.freeQueue.empty() && c.realTimeMode.load() != 0 && !InTriggerMode(c) && !c.readyQueue.empty()) {
        // The new frame takes the buffer of the oldest image the application has
        // not pulled: taking the newest's left a pull in the meantime with only
        // older images, one of them possibly dozens of frames old.
        c.freeQueue.push_back(c.readyQueue.front());
        c.readyQueue.pop_front();
        c.droppedFrames.fetch_add(1);
      }
      if (!c.freeQueue.empty()) {
        out->record = c.freeQueue.back();
        c.freeQueue.pop_back();
        out->fromPull = true;
      } else {
        grow = c.pullBuffersAllocated < c.queueLength;
        // The buffer is counted under the lock before it is allocated, since allocation runs
        // unlocked. A failed allocation takes the count back.
        if (grow) ++c.pullBuffersAllocated;
      }
    }
    if (out->fromPull) {
      if (!out->record.buffer) {
        // A record whose buffer could not be had: it goes, and so does this frame.
        return false;
      }
      // The record may date from a smaller resolution or format. If the larger buffer cannot be
      // had, the record is not returned to any queue, so the count falls by one.
      if (out->record.capacity < needed) {
        FreeFrameBlock(out->record.buffer);
        out->record.buffer = StreamWorker::AllocateBuffer(needed);
        out->record.capacity = out->record.buffer ? static_cast<uint32_t>(needed) : 0;
        if (!out->record.buffer) {
          std::lock_guard<std::mutex> lock(c.queueMutex);
          --c.pullBuffersAllocated;
          return false;
        }
      }
      out->image = out->record.buffer;
      out->capacity = out->record.capacity;
      return true;
    }
    if (grow) {
      // The queue length was raised while streaming: one more buffer.
      QueueRecord r;
      r.buffer = StreamWorker::AllocateBuffer(needed);
      r.capacity = r.buffer ? static_cast<uint32_t>(needed) : 0;
      std::lock_guard<std::mutex> lock(c.queueMutex);
      if (!r.buffer) {
        --c.pullBuffersAllocated;
        return false;
      }
      c.freeQueue.push_back(r);
      // The new buffer is taken from the free queue in the next round like any other, so the
      // capacity check and the hand-over exist only once.
      continue;
    }
    if (c.freeBufferWait) c.freeBufferWait->Wait();
    // Checked after each wake, so that a stop can end a wait for a buffer that the application
    // would never give back.
    if (c.runState.load() == 0) return false;
  }
}

void GiveBackOutput(BaseImpl& c, Output& out) {
  if (!out.fromPull) return;
  {
    std::lock_guard<std::mutex> lock(c.queueMutex);
    c.freeQueue.push_back(out.record);
  }
  if (c.freeBufferWait) c.freeBufferWait->Set();
}

struct Prepared {
  PylvexImageHeader header{};
  PylvexFrameInfoV2 info{};
  uint8_t pixelFormat = 0;
};

void ShowRawFrame(BaseImpl& c, const void* raw, const PLRect* region, uint8_t format) {
  PylvexRawFrameCallback fn;
  void* ctx;
  {
    // The function and its context are copied together under the lock, so they belong to the same
    // registration, and the lock is not held while application code runs.
    std::lock_guard<std::mutex> lock(c.callbackLock);
    fn = c.rawFrameCallback;
    ctx = c.rawFrameCtx;
  }
  if (!fn) return;
  if (region) {
    const PylvexRect r = {region->left, region->top, region->right, region->bottom};
    fn(raw, &r, format, ctx);
  } else {
    fn(raw, nullptr, format, ctx);
  }
}

// Region cropping, binning, and the raw copy or the processing into out.
// False when the frame does not fit the output buffer (it is dropped).
bool PrepareFrame(BaseImpl& c, FrameNode* node, Output& out, bool still, bool processOnly, Prepared* p) {
  const uint32_t idx = c.previewIndex.load();
  const int32_t W = c.resolutions ? c.resolutions[idx].width : 0;
  const int32_t H = c.resolutions ? c.resolutions[idx].height : 0;
  const uint8_t fmt = node->pixelFormat < kPixelFormatCount ? node->pixelFormat : 0;
  const size_t bps = kPixelFormatBytes[fmt];
  const int sampleBits = kPixelFormatBitDepth[fmt];
  const int d = node->binFactor > 1 ? node->binFactor : 1;
  const bool average = node->binMode != 0;
  const bool colour = !(c.Flags() & PYLVEX_FLAG_MONO);
  // A process-only pass, used for frames the rate limit refused, has no output buffer, so it must
  // not enter the branches that copy raw samples to dst.
  const bool raw = c.rawMode && !processOnly;
  uint8_t* frame = node->image;
  auto* dst = static_cast<uint8_t*>(out.image);

  // A mode read at another size than its output (the field CCDs' binned
  // modes): raw samples are fitted to the output size first, so that the
  // delivered frame is the image its header describes.
  if (raw && c.helper && c.helper->procWidth > 0 && c.helper->procHeight > 0 &&
      (c.helper->procWidth != W || c.helper->procHeight != H) && W > 0 && H > 0) {
    c.rawFitBuffer.resize(static_cast<size_t>(W) * static_cast<size_t>(H) * bps);
    FitRawOutputSize(frame, c.helper->procWidth, c.helper->procHeight, c.rawFitBuffer.data(), W, H,
                     static_cast<int>(bps));
    frame = c.rawFitBuffer.data();
  }

  int32_t width = W, height = H;
  PLRect region{};
  const PLRect* regionPtr = nullptr;
  // Without a region the whole frame is treated: samples are preprocessed at full size first and
  // binned after. Both work in place, so the node's own image changes unless the fitted copy took
  // its place.
  if (!node->roiFlag) {
    c.PreprocessRaw(frame, W, H, fmt);
    if (d > 1) {
      BinRaw(frame, W, H, d, average, sampleBits, colour);
      width = EvenDiv(W, d);
      height = EvenDiv(H, d);
    }
    if (raw) {
      const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * bps;
      if (bytes > out.capacity) return false;
      std::memcpy(dst, frame, bytes);
    }
  } else {
    PLRect dev = node->deviceRoi;
    // An all-zero device region means the camera sent the whole frame.
    if (IsZero(dev)) dev = PLRect{0, 0, W, H};
    const PLRect roi = node->roi;
    width = roi.right - roi.left;
    height = roi.bottom - roi.top;
    if (width <= 0 || height <= 0) return false;
    c.PreprocessRaw(frame, width, height, fmt);
    const int32_t devWidth = dev.right - dev.left;
    if (!raw) {
      // The camera may send a larger rectangle than was asked for; the surplus is cut away before
      // binning. Offsets are relative to what was sent: a region from column 20 in data from
      // column 16 starts at sample 4.
      if (!SameRect(roi, dev))
        CropImageInPlace(frame, devWidth, dev.bottom - dev.top, width, height, roi.left - dev.left, roi.top - dev.top,
                         static_cast<int>(bps), node->trailerLength);
      region = roi;
      // The region must follow an image that is turned upside down. In 480 rows, rows 100 to 200
      // become 280 to 380.
      if (c.helper && c.helper->upsideDown) {
        region.top = H - roi.bottom;
        region.bottom = H - roi.top;
      }
      regionPtr = &region;
      if (d > 1) {
        BinRaw(frame, width, height, d, average, sampleBits, colour);
        width = EvenDiv(width, d);
        height = EvenDiv(height, d);
      }
    } else {
      const size_t rowBytes = static_cast<size_t>(width) * bps;
      // Tested against the size before binning, because the full region is copied to dst first and
      // binned there.
      if (rowBytes * static_cast<size_t>(height) > out.capacity) return false;
      if (SameRect(roi, dev)) {
        std::memcpy(dst, frame, rowBytes * static_cast<size_t>(height));
      } else {
        for (int32_t r = roi.top - dev.top, i = 0; r < roi.bottom - dev.top; ++r, ++i) {
          // Source rows are as wide as the device region, not the wanted one. With 8-bit data 64
          // wide from (16, 8) and a region from (20, 10), the first row starts at 2 * 64 + 4 =
          // 132.
          const size_t from =
              (static_cast<size_t>(r) * static_cast<size_t>(devWidth) + static_cast<size_t>(roi.left - dev.left)) * bps;
          std::memcpy(dst + static_cast<size_t>(i) * rowBytes, frame + from, rowBytes);
        }
      }
      if (d > 1) {
        BinRaw(dst, width, height, d, average, sampleBits, colour);
        width = EvenDiv(width, d);
        height = EvenDiv(height, d);
      }
    }
  }

  p->pixelFormat = fmt;
  // Only the raw callback is served here; no header or info is filled, and the caller needs none.
  if (processOnly) {
    ShowRawFrame(c, frame, regionPtr, fmt);
    return true;
  }
  PylvexImageHeader& hd = p->header;
  hd.biSize = sizeof(PylvexImageHeader);
  hd.biPlanes = 1;
  if (raw) {
    // The bit count is the depth of a sample, while the image size below uses its storage bytes,
    // so the one cannot be worked out from the other for depths that do not fill their bytes.
    hd.biBitCount = static_cast<uint16_t>(sampleBits);
    hd.biCompression = c.RawFourCC();
  } else {
    // The callback and the raw copy come before ProcessFrame, so they get the samples as they are
    // after cropping and binning but before image processing.
    ShowRawFrame(c, frame, regionPtr, fmt);
    if (out.rawCopy) std::memcpy(out.rawCopy, frame, static_cast<size_t>(width) * static_cast<size_t>(height) * bps);
    c.ProcessFrame(frame, fmt, out.image, out.second, regionPtr, static_cast<uint8_t>(d), still ? 1 : 0);
    c.processedFrames.fetch_add(1);
    hd.biBitCount = static_cast<uint16_t>(OutputBitsOf(c.helper ? c.helper->outputFormat : 0));
    hd.biCompression = 0;
  }
  // The swap comes before the size is computed, because padding depends on the final width: 100 x
  // 50 at 24 bits takes 300 * 50 = 15000 bytes, but 50 x 100 takes 152 * 100 = 15200.
  if (RotatesSideways(c)) std::swap(width, height);
  hd.biWidth = width;
  hd.biHeight = height;
  hd.biSizeImage =
      raw ? static_cast<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height) * bps)
          : static_cast<uint32_t>(PaddedRow(static_cast<size_t>(width), hd.biBitCount) * static_cast<size_t>(height));
  p->info.width = static_cast<uint32_t>(width);
  p->info.height = static_cast<uint32_t>(height);
  p->info.flag = node->flag;
  p->info.seq = node->seq;
  p->info.timestamp = node->timestamp;
  return true;
}

// A thread cannot join itself, so a thread found among the retired ones was stopped while it was
// still running. Comparing ids tells a stop made inside one of this thread's callbacks from one
// made elsewhere.
bool StoppedOnThisThread(BaseImpl& c) {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(c.threadsLock);
  for (const std::thread& t : c.retiredThreads)
    if (t.get_id() == self) return true;
  return false;
}

void Deliver(BaseImpl& c, Output& out, const Prepared& p, bool still) {
  const int snap = still ? 1 : 0;
  // A callback may stop the stream from here; what would come after it is
  // then not delivered. (A stop from outside lets this frame finish.)
  const auto stopped = [&c] { return c.runState.load() == 0 && StoppedOnThisThread(c); };
  if (c.dataV1) c.dataV1(out.image, &p.header, snap, c.dataCtx);
  if (c.dataV2 && !stopped()) c.dataV2(out.image, &p.info, snap, c.dataCtx);
  if (c.dataEx && !stopped()) {
    const uint32_t fourcc = c.RawFourCC();
    c.dataEx(out.image, &p.header, snap, out.rawCopy, out.second, &p.info, p.pixelFormat, fourcc, 0, c.dataCtx);
  }
  // With the extended callback the image has already been delivered, and without an event sink
  // nobody would be told to pull it, so the buffer goes back at once and no event is raised.
  if (c.dataEx || stopped() || !c.TakeCallbacks().eventSink) {
    GiveBackOutput(c, out);
    return;
  }
  if (!PushMode(c) && out.fromPull) {
    QueueRecord r = out.record;
    r.info = p.info;
    r.pixelFormat = p.pixelFormat;
    {
      std::lock_guard<std::mutex> lock(c.queueMutex);
      // The record is queued before the event, so a pull made from the event
      // callback finds it.
      if (still) {
        // This buffer came from the free queue, so the pull must return it there and not to the
        // still pool.
        r.poolFlag = 0;
        c.stillQueue.push_back(r);
      } else {
        c.readyQueue.push_back(r);
      }
    }
    // The queue owns the record now; with this cleared, GiveBackOutput below does nothing.
    // Otherwise the buffer would be listed as free while it holds an image waiting to be pulled.
    out.fromPull = false;
  }
  GiveBackOutput(c, out);
  c.RaiseEvent(still ? PYLVEX_EVENT_STILLIMAGE : PYLVEX_EVENT_IMAGE);
}

}  // namespace

void StreamWorker::ReturnNode(BaseImpl& c, FrameNode* node) {
  // Once the stream is stopping, the stop's rebuild takes every node back; a
  // node given back after it would be listed twice.
  if (c.runState.load() == 0) return;
  c.rawPool.PushFreeFrame(node);
}

void StreamWorker::FrameSteps(BaseImpl& c, FrameNode* node, ActiveStill& active) {
  // A still at the preview resolution is simply one of the next streamed frames, marked as a
  // still, so the camera need not be switched over.
  const bool still = active.sameResolution && active.remaining > 0;
  if (!c.frameRate.Account(MonotonicMs(), still, node->flag, node->seq)) {
    c.droppedFrames.fetch_add(1);
    bool show;
    {
      std::lock_guard<std::mutex> lock(c.callbackLock);
      show = c.rawFrameCallback != nullptr;
    }
    // The raw callback also sees the frames that the limit refuses. Such a frame takes no output
    // buffer and skips the costly processing.
    if (show) {
      Output none;
      Prepared p;
      PrepareFrame(c, node, none, false, true, &p);
    }
    ReturnNode(c, node);
    return;
  }
  Output out;
  // A frame dropped here or below does not reduce the remaining stills; a later frame takes its
  // place, so the requested number is still delivered.
  if (!TakeOutput(c, still, &out)) {
    ReturnNode(c, node);
    return;
  }
  Prepared p;
  if (!PrepareFrame(c, node, out, still, false, &p)) {
    GiveBackOutput(c, out);
    ReturnNode(c, node);
    return;
  }
  Deliver(c, out, p, still);
  if (still) --active.remaining;
  ReturnNode(c, node);
}

int BaseImpl::thread_fillbuffer(BaseImpl* camera) {
  BaseImpl& c = *camera;
  BRIVO_TRACE("%s: <--", "thread_fillbuffer");
  if (c.threadPriority >= 0) ApplyThreadPriority(pthread_self(), c.threadPriority);
  StreamWorker::ActiveStill active;
  for (;;) {
    if (c.runState.load() == 0) break;
    const int32_t status = c.grabStatus.load();
    if (status < 0) {
      // Frames read whole before the error still go out; then the error, once.
      FrameNode* node = c.pauseState.load() != 1 ? TakeNode(c) : nullptr;
      if (node) {
        StreamWorker::FrameSteps(c, node, active);
        continue;
      }
      ReportStreamError(c, status);
      break;
    }
    // A new request is looked at only after the current one has all its frames, so two requests
    // never mix. The atomic flag spares the loop the mutex when nothing is pending.
    if (!(active.sameResolution && active.remaining > 0)) {
      active.sameResolution = false;
      if (c.stillPending.load()) {
        StillRequest req;
        bool have = false;
        {
          std::lock_guard<std::mutex> lock(c.stillMutex);
          if (c.stillRequests.empty()) {
            c.stillPending.store(false);
          } else {
            req = c.stillRequests.front();
            c.stillRequests.pop_front();
            c.stillPending.store(!c.stillRequests.empty());
            have = true;
          }
        }
        if (have && req.count > 0) {
          if (req.resolution == c.previewIndex.load()) {
            active = {req.resolution, req.count, req.tag, true};
          } else {
            // A still of another resolution cannot come from the stream. Preview frames already
            // read are discarded and StillGrab handles the request, after which the loop starts
            // afresh.
            c.rawPool.Drain();
            StreamWorker::StillGrab(c, req);
            continue;
          }
        }
      }
    }
    if (c.pauseState.load() == 1) {
      c.rawPool.Drain();
    } else if (FrameNode* node = TakeNode(c)) {
      StreamWorker::FrameSteps(c, node, active);
      continue;
    }
    // No frame is ready, so the rest of the request goes back to the head of the queue before the
    // thread sleeps: of three stills with one delivered, two return under the same tag. On waking
    // the request is compared again with the preview resolution, which may have changed meanwhile.
    if (active.sameResolution && active.remaining > 0) {
      std::lock_guard<std::mutex> lock(c.stillMutex);
      c.stillRequests.push_front({active.resolution, active.remaining, active.tag});
      c.stillPending.store(true);
      active = {};
    }
    if (c.rawPool.nodeReady) c.rawPool.nodeReady->Wait();
  }
  BRIVO_TRACE("%s: -->", "thread_fillbuffer");
  return 0;
}

// ---------------------------------------------------------------------------
// Pulls.

namespace {

// Bytes of a packed destination row, 0 when the bits cannot come from b.
size_t PackedRow(bool raw, int bits, uint32_t w, uint8_t pixelFormat) {
  // Raw rows follow the stored pixel format, so the caller's bits value has no effect.
  if (raw) return static_cast<size_t>(w) * kPixelFormatBytes[pixelFormat < kPixelFormatCount ? pixelFormat : 0];
  switch (bits) {
    case 8:
      return w;
    case 16:
      return 2u * static_cast<size_t>(w);
    case 24:
      return 3u * static_cast<size_t>(w);
    case 32:
      return 4u * static_cast<size_t>(w);
    default:
      return 0;
  }
}

// Lists which stored output format b can serve the requested depth. Stored 24-bit (0) and 32-bit
// (2) images convert to each other and to 8 bits; 16 bits can come only from formats 1, 4 and 5.
bool BitsAllowed(int bits, uint8_t b) {
  switch (bits) {
    case 24:
    case 32:
      return b == 0 || b == 2;
    case 16:
      return b == 1 || b == 4 || b == 5;
    case 8:
      return b == 0 || b == 2 || b == 3;
    default:
      return false;
  }
}

void CopyImage(const QueueRecord& rec, bool raw, int bits, uint8_t b, bool mono, uint8_t* dst, size_t pitch) {
  const uint32_t w = rec.info.width, h = rec.info.height;
  const auto* src = static_cast<const uint8_t*>(rec.buffer);
  if (raw) {
    const size_t row = PackedRow(true, bits, w, rec.pixelFormat);
    if (pitch == row) {
      std::memcpy(dst, src, row * h);
    } else {
      for (uint32_t y = 0; y < h; ++y) std::memcpy(dst + y * pitch, src + y * row, row);
    }
    return;
  }
  // Format 5 rows hold 8 bytes per pixel without padding; the others use the padded stride.
  // Reading with the wrong one would slant the image.
  const size_t srcPitch =
      b == 5 ? static_cast<size_t>(w) * 8 : OutputStride(static_cast<int>(w), kOutputSamples[b], kOutputSampleBits[b]);
  const bool same = (bits == 8 && b == 3) || (bits == 16 && b == 4) || (bits == 24 && b == 0) || (bits == 32 && b == 2);
  if (same) {
    const size_t row = PackedRow(false, bits, w, 0);
    // Equal pitches allow one copy, padding included. Otherwise only the pixel bytes of a row are
    // copied, so the caller's bytes between rows stay as they were.
    if (pitch == srcPitch) {
      std::memcpy(dst, src, srcPitch * h);
    } else {
      for (uint32_t y = 0; y < h; ++y) std::memcpy(dst + y * pitch, src + y * srcPitch, row);
    }
    return;
  }
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + y * srcPitch;
    uint8_t* d = dst + y * pitch;
    // Colour pixels are stored blue, green, red, hence the order of the luma tables. A mono camera
    // needs no weighting and gives its first sample.
    if (bits == 8) {
      const int step = b == 2 ? 4 : 3;
      for (uint32_t x = 0; x < w; ++x, s += step)
        d[x] = mono ? s[0] : static_cast<uint8_t>(LumaBInt[s[0]] + LumaGInt[s[1]] + LumaRInt[s[2]]);
    } else if (bits == 16) {
      const int step = b == 1 ? 6 : 8;
      // Takes the first 16-bit sample of each pixel and skips the rest: 6 bytes per pixel for
      // three samples, 8 for four.
      for (uint32_t x = 0; x < w; ++x, s += step) std::memcpy(d + 2 * x, s, 2);
    } else if (bits == 24) {  // from RGB32
      for (uint32_t x = 0; x < w; ++x, s += 4) std::memcpy(d + 3 * x, s, 3);
    } else {  // 32 from RGB24
      for (uint32_t x = 0; x < w; ++x, s += 3) {
        std::memcpy(d + 4 * x, s, 3);
        d[4 * x + 3] = 0;
      }
    }
  }
}

HRESULT Pull(BaseImpl& c, RecordRing<QueueRecord>& queue, bool stills, void* buffer, int bits, int rowPitch,
             PylvexFrameInfoV2* info) {
  // A null buffer turns the call into a peek: the info is filled and the image stays queued for
  // the real pull.
  if (!buffer) {
    if (!info) return E_POINTER;
    return c.PeekFrame(queue, info);
  }
  const bool raw = c.rawMode;
  const uint8_t b = c.helper ? c.helper->outputFormat : 0;
  if (!raw && !BitsAllowed(bits, b)) return E_INVALIDARG;
  // -1 means packed rows; any other negative pitch would walk backwards
  // through memory that is not the caller's.
  if (rowPitch < -1) return E_INVALIDARG;
  QueueRecord rec;
  size_t pitch = 0;
  {
    std::lock_guard<std::mutex> lock(c.queueMutex);
    if (!queue.empty() && c.realTimeMode.load() == 1 && !InTriggerMode(c)) {
      while (queue.size() > 1) {
        c.freeQueue.push_back(queue.front());
        queue.pop_front();
        c.droppedFrames.fetch_add(1);
      }
    }
    if (queue.empty()) return E_PENDING;
    const QueueRecord& front = queue.front();
    if (front.buffer && front.info.width && front.info.height) {
      // The pitch is checked before the image leaves the queue, so a pull
      // with a pitch too small loses nothing and a retry gets the image.
      const size_t packed = PackedRow(raw, bits, front.info.width, front.pixelFormat);
      // For 8-bit rows 641 pixels wide, -1 gives a pitch of 641 and 0 gives 644, while 640 is
      // refused. Raw rows stay packed in both of the first two cases.
      if (rowPitch == -1)
        pitch = packed;
      else if (rowPitch == 0)
        pitch = raw ? packed : (packed + 3) / 4 * 4;
      else if (static_cast<size_t>(rowPitch) < packed)
        return E_OUTOFMEMORY;
      else
        pitch = static_cast<size_t>(rowPitch);
    }
    rec = front;
    // Once the record is off the queue no other pull can reach its buffer, so the long copy runs
    // without the lock and does not hold up the fill thread.
    queue.pop_front();
  }
  // A record without a buffer or with a zero size is used up all the same, and the caller is told
  // that no image is ready.
  HRESULT hr = E_PENDING;
  if (rec.buffer && rec.info.width && rec.info.height) {
    if (info) *info = rec.info;
    CopyImage(rec, raw, bits, b, (c.Flags() & PYLVEX_FLAG_MONO) != 0, static_cast<uint8_t*>(buffer), pitch);
    hr = S_OK;
  }
  // The buffer goes back even when nothing was copied. Those from the free queue also wake the
  // fill thread, which may be waiting in TakeOutput.
  if (stills && rec.poolFlag) {
    c.ReturnStillBuffer(rec.buffer);
  } else {
    {
      std::lock_guard<std::mutex> lock(c.queueMutex);
      c.freeQueue.push_back(rec);
    }
    if (c.freeBufferWait) c.freeBufferWait->Set();
  }
  return hr;
}

}  // namespace

HRESULT BaseImpl::PullImageWithRowPitchV2(void* pImageData, int bits, int rowPitch, PylvexFrameInfoV2* pInfo) {
  return Pull(*this, readyQueue, false, pImageData, bits, rowPitch, pInfo);
}

HRESULT BaseImpl::PullStillImageWithRowPitchV2(void* pImageData, int bits, int rowPitch, PylvexFrameInfoV2* pInfo) {
  return Pull(*this, stillQueue, true, pImageData, bits, rowPitch, pInfo);
}

}  // namespace brivo
