// Still capture and the software trigger. A still at the preview resolution
// is simply the next preview frame marked as a still (base_impl_delivery.cpp);
// a still at another resolution parks the grabber, switches the sensor, reads
// the stills here on the fill-buffer thread and switches back. In trigger
// mode on a model that cannot count triggers itself, the library lets
// exactly the triggered number of frames through the grabber.
#include <algorithm>
#include <cstdlib>

#include "camera/base_impl.h"
#include "base/clock.h"
#include "base/log.h"
#include "camera/stream_worker.h"
#include "usb/cusb.h"

namespace brivo {

HRESULT BaseImpl::SnapN(unsigned nResolutionIndex, unsigned nNumber, unsigned tag) {
  if (nNumber == 0) return E_INVALIDARG;
  if ((device && device->triggerMode) || !started.load()) return E_UNEXPECTED;
  uint32_t index = nResolutionIndex == 0xFFFFFFFFu ? stillIndex.load() : nResolutionIndex;
  if (index != previewIndex.load()) {
    if (StillCount() == 0) return E_NOTIMPL;
    if (index >= StillCount()) return E_INVALIDARG;
  }
  std::lock_guard<std::mutex> lock(stillMutex);
  stillRequests.push_back({index, nNumber, tag});
  stillPending.store(true);
  return S_OK;
}

HRESULT BaseImpl::Trigger(unsigned short nNumber) {
  BRIVO_TRACE("%s: %hx", "trigger", nNumber);
  if ((Flags() & PYLVEX_FLAG_TRIGGER_SINGLE) && nNumber > 1) return E_INVALIDARG;
  if (!started.load() || !device || !device->triggerMode) return E_UNEXPECTED;
  if (Flags() & kTriggerFlags) return device->Trigger(nNumber);
  // Frames owed by an earlier trigger and images still waiting are dropped:
  // what comes now belongs to this trigger.
  Flush();
  triggerCredits.store(nNumber == 0xFFFF ? 0x7FFFFFFF : static_cast<int32_t>(nNumber));
  if (triggerWait) triggerWait->Set();
  return S_OK;
}

size_t StreamWorker::StillBufferSize(const BaseImpl& c) {
  const size_t w = c.resolutions ? static_cast<size_t>(std::max(c.resolutions[0].width, 0)) : 0;
  const size_t h = c.resolutions ? static_cast<size_t>(std::max(c.resolutions[0].height, 0)) : 0;
  if (c.rawMode) return w * h * 8;
  const uint32_t b = OutputBitsOf(c.helper ? c.helper->outputFormat : 0);
  const size_t upright = (w * b + 31) / 32 * 4 * h;
  const size_t sideways = w * ((h * b + 31) / 32 * 4);
  return std::max(upright, sideways);
}

namespace {

// The region of a model with a region in the device, taken over again at the
// preview size after the sensor was in still mode.
void RegionTakeOver(CUsb* dev, int32_t width, int32_t height) {
  if (!dev) return;
  RoiRect applied{}, hardware{};
  dev->TakeRoi(&applied, &hardware, true);
  const RoiRect aligned = dev->AlignRoi(applied);
  if (dev->blockScheme2630 && (aligned.right - aligned.left) * (aligned.bottom - aligned.top) == width * height) return;
  dev->SetHardwareRoi(aligned);
  dev->bWriteRoi(aligned);
}

bool Sideways(const BaseImpl& c) {
  if (!c.helper) return false;
  const std::shared_ptr<PipeLineBase> pl = c.helper->Pipeline();
  if (!pl) return false;
  const uint32_t f = pl->SnapshotSettings().featureFlags;
  if (f & kFeatureRotate90) return true;
  if (f & kFeatureRotate180) return false;
  return (f & kFeatureRotate270) != 0;
}

}  // namespace

void BaseImpl::EndStillGrab() {
  BRIVO_TRACE("%s", "end_to_still_grabber");
  const uint32_t preview = previewIndex.load();
  BRIVO_TRACE("SetResolution: %u, false", preview);
  SetResolution(preview, 0);
  if ((Flags() & PYLVEX_FLAG_ROI_HARDWARE) && resolutions)
    RegionTakeOver(device, resolutions[preview].width, resolutions[preview].height);
  uint32_t expected = 2;
  runState.compare_exchange_strong(expected, 3);
}

void StreamWorker::StillGrab(BaseImpl& c, const StillRequest& req) {
  const uint32_t i = req.resolution;
  const uint32_t n = req.count;
  BRIVO_TRACE("%s: snapsize = %u, num = %u", "still_grabber", i, n);
  if (!c.resolutions || i >= std::max<uint32_t>(c.PreviewCount(), c.StillCount())) return;
  const int32_t w = c.resolutions[i].width;
  const int32_t h = c.resolutions[i].height;
  const uint8_t fmt = c.helper && c.helper->format < kPixelFormatCount ? c.helper->format : 0;
  const bool raw = c.rawMode;
  const uint32_t bits = raw ? kPixelFormatBitDepth[fmt] : OutputBitsOf(c.helper ? c.helper->outputFormat : 0);
  const uint32_t fourcc = raw ? c.RawFourCC() : 0;
  const uint32_t imageSize =
      raw ? static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * kPixelFormatBytes[fmt]
          : static_cast<uint32_t>((static_cast<size_t>(w) * bits + 31) / 32 * 4 * static_cast<size_t>(h));

  BRIVO_TRACE("%s", "begin_to_still_grabber");
  // Park the grabber; a stop (run state 0) always wins over this hand-over.
  if (c.parkWait) c.parkWait->Reset();
  uint32_t expected = 3;
  if (!c.runState.compare_exchange_strong(expected, 1)) return;
  if (c.rawPool.nodeFree) c.rawPool.nodeFree->Set();
  // The grabber parks between two reads, each bounded by its frame wait; one
  // that has not parked a second after that is held in a read that does not
  // end: the still is given up and the stream goes on.
  const uint32_t limit = (c.helper ? std::min<uint32_t>(c.helper->GetFrameTimeout(), 60000u) : 10000u) + 1000u;
  while (c.runState.load() == 1) {
    if (!c.parkWait) {
      SleepMs(50);
      continue;
    }
    if (c.parkWait->WaitFor(limit)) continue;
    uint32_t parking = 1;
    if (c.runState.compare_exchange_strong(parking, 3)) {
      BRIVO_ERROR("%s: the grabber did not park within %u ms", "still_grabber", limit);
      return;
    }
  }
  if (c.runState.load() != 2) return;
  // The frame the grabber finished while parking is older than the stills.
  c.rawPool.Drain();

  BRIVO_TRACE("SetResolution: %u, true", i);
  c.SetResolution(i, 1);
  bool stillMode = true;
  for (uint32_t k = 0; k < n && c.runState.load() != 0; ++k) {
    void* image = nullptr;
    void* rawCopy = nullptr;
    void* second = nullptr;
    bool fromPool = false;
    if (c.bufferRequest) {
      c.bufferRequest(1, &image, &rawCopy, &second, c.dataCtx);
      if (!image) continue;
    } else {
      {
        std::lock_guard<std::mutex> lock(c.queueMutex);
        if (!c.stillBufferPool.empty()) {
          image = c.stillBufferPool.front();
          c.stillBufferPool.pop_front();
        }
      }
      if (!image) image = AllocateBuffer(StillBufferSize(c));
      if (!image) continue;
      fromPool = true;
    }
    GrabPullResult res;
    if (raw)
      c.GrabPull(&res, second ? second : image, rawCopy, 0, &c.running, w, h, w, h, i);
    else if (second)
      c.GrabPull(&res, second, rawCopy, 48, &c.running, w, h, w, h, i);
    else
      c.GrabPull(&res, image, rawCopy, 24, &c.running, w, h, w, h, i);
    if (n == 1) {
      // One still: the preview resumes before the still is delivered.
      c.EndStillGrab();
      stillMode = false;
    }
    if (res.status <= 0) {
      if (ErrorLogOn()) LogPrint("%s: StillFrame: %d", "still_grabber", res.status);
      if (fromPool) c.ReturnStillBuffer(image);
      if (res.status < 0) {
        // The stream ends with this status; the fill-buffer thread reports
        // it (events 128 to 130) at its next pass, as for a grabber error.
        c.grabStatus.store(res.status);
        break;
      }
      continue;
    }
    BRIVO_TRACE("%s: StillFrame: %d", "still_grabber", res.status);
    PylvexImageHeader hd{};
    hd.biSize = sizeof hd;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = static_cast<uint16_t>(bits);
    hd.biCompression = fourcc;
    hd.biSizeImage = imageSize;
    if (Sideways(c)) std::swap(hd.biWidth, hd.biHeight);
    PylvexFrameInfoV2 info{};
    info.width = static_cast<uint32_t>(hd.biWidth);
    info.height = static_cast<uint32_t>(hd.biHeight);
    info.flag = res.flag;
    info.seq = res.seq;
    info.timestamp = static_cast<uint64_t>(res.timestampHigh) << 32 | res.timestampLow;
    const uint8_t frameFormat = static_cast<uint8_t>(res.pixelFormat);
    if (c.dataV1) {
      c.dataV1(image, &hd, 1, c.dataCtx);
    } else if (c.dataV2) {
      c.dataV2(image, &info, 1, c.dataCtx);
    } else if (c.dataEx) {
      c.dataEx(image, &hd, 1, rawCopy, second, &info, frameFormat, c.RawFourCC(), req.tag, c.dataCtx);
    } else if (fromPool && c.TakeCallbacks().eventSink) {
      c.QueueStill(image, info, frameFormat, 1);
      c.RaiseEvent(PYLVEX_EVENT_STILLIMAGE);
      continue;  // the pull gives the buffer back to the pool
    }
    if (fromPool) c.ReturnStillBuffer(image);
  }
  if (stillMode) c.EndStillGrab();
}

}  // namespace brivo
