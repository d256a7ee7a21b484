// Resolution, region of interest, speed and sampling mode; the still
// resolutions of the still-image companion; the reset to the default
// geometry and the change of the sensor data format.
#include <algorithm>

#include "camera/base_impl.h"
#include "camera/stream_worker.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/result.h"
#include "usb/cusb.h"

namespace brivo {

namespace {

bool SameRect(const RoiRect& a, const RoiRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IsZero(const RoiRect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// First row of the table matching both sizes, or the one given; -1 for none.
int FindRow(const ResolutionEntry* rows, uint32_t count, int width, int height) {
  if (!rows || (width == 0 && height == 0)) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    const bool w = width == 0 || rows[i].width == width;
    const bool h = height == 0 || rows[i].height == height;
    if (w && h) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Preview resolutions.

HRESULT BaseImpl::get_ResolutionNumber() { return static_cast<HRESULT>(PreviewCount()); }

HRESULT BaseImpl::get_Resolution(unsigned nResolutionIndex, int* pWidth, int* pHeight) {
  if (nResolutionIndex >= PreviewCount()) return E_INVALIDARG;
  if (pWidth) *pWidth = resolutions[nResolutionIndex].width;
  if (pHeight) *pHeight = resolutions[nResolutionIndex].height;
  return S_OK;
}

HRESULT BaseImpl::get_ResolutionRatio(unsigned nResolutionIndex, int* pNumerator, int* pDenominator) {
  if (nResolutionIndex >= PreviewCount()) return E_INVALIDARG;
  if (pNumerator) *pNumerator = resolutions[nResolutionIndex].numerator;
  if (pDenominator) *pDenominator = resolutions[nResolutionIndex].denominator;
  return S_OK;
}

HRESULT BaseImpl::get_eSize(unsigned* pnResolutionIndex) {
  if (!pnResolutionIndex) return E_POINTER;
  *pnResolutionIndex = previewIndex.load();
  return S_OK;
}

HRESULT BaseImpl::put_eSize(unsigned nResolutionIndex) {
  if (nResolutionIndex >= PreviewCount()) return E_INVALIDARG;
  // The stream threads read the index; it changes only while none exists.
  if (started.load() || grabberThread.joinable() || fillBufferThread.joinable() || callbackThread.joinable())
    return E_UNEXPECTED;
  if (nResolutionIndex == previewIndex.load()) return S_OK;
  TakePreviewIndex(nResolutionIndex);
  return S_OK;
}

void BaseImpl::TakePreviewIndex(uint32_t index) {
  if (device) {
    std::lock_guard<std::mutex> lock(device->roiLock);
    device->roiPending = 0;
    device->roiRequested = device->roiApplied = device->roiHardware = RoiRect{};
  }
  previewIndex.store(index);
}

HRESULT BaseImpl::get_Size(int* pWidth, int* pHeight) { return get_Resolution(previewIndex.load(), pWidth, pHeight); }

HRESULT BaseImpl::put_Size(int nWidth, int nHeight) {
  const int row = FindRow(resolutions, PreviewCount(), nWidth, nHeight);
  if (row < 0) return E_INVALIDARG;
  return put_eSize(static_cast<unsigned>(row));
}

HRESULT BaseImpl::get_FinalSize(int* pWidth, int* pHeight) {
  if (!pWidth || !pHeight) return E_POINTER;
  unsigned w = 0, h = 0;
  get_Roi(nullptr, nullptr, &w, &h);
  int factor = helper ? (helper->PLHlperGetBinning() & 0x7F) : 1;
  if (factor < 1) factor = 1;
  int fw = (static_cast<int>(w) / factor) & ~1;
  int fh = (static_cast<int>(h) / factor) & ~1;
  if (const auto pl = Pipe()) {
    const uint32_t f = pl->SnapshotSettings().featureFlags;
    if (f & (kFeatureRotate90 | kFeatureRotate270)) std::swap(fw, fh);
  }
  *pWidth = fw;
  *pHeight = fh;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Region of interest.

HRESULT BaseImpl::put_Roi(unsigned xOffset, unsigned yOffset, unsigned xWidth, unsigned yHeight) {
  BRIVO_TRACE("%s: %u, %u, %u, %u", "put_Roi", xOffset, yOffset, xWidth, yHeight);
  if ((xOffset | yOffset | xWidth | yHeight) & 1) return E_INVALIDARG;
  if (!device) return E_UNEXPECTED;
  int w = 0, h = 0;
  get_Resolution(previewIndex.load(), &w, &h);
  const uint64_t W = static_cast<uint64_t>(std::max(w, 0));
  const uint64_t H = static_cast<uint64_t>(std::max(h, 0));
  RoiRect r{};
  if (xOffset || yOffset || xWidth || yHeight) {
    // 64-bit sums: an offset and a size near the 32-bit limit must not wrap into range.
    if (xWidth < 16 || yHeight < 16 || xOffset >= W || yOffset >= H || xWidth > W || yHeight > H ||
        uint64_t{xOffset} + xWidth > W || uint64_t{yOffset} + yHeight > H)
      return E_INVALIDARG;
    if (!(xOffset == 0 && yOffset == 0 && xWidth == W && yHeight == H)) {
      r.left = static_cast<int32_t>(xOffset);
      r.right = static_cast<int32_t>(xOffset + xWidth);
      if (helper && helper->upsideDown) {
        r.top = static_cast<int32_t>(H - yOffset - yHeight);
        r.bottom = static_cast<int32_t>(H - yOffset);
      } else {
        r.top = static_cast<int32_t>(yOffset);
        r.bottom = static_cast<int32_t>(yOffset + yHeight);
      }
    }
  }
  ConfigStore* store = store_.get();
  const bool god = store && store->God();
  if (!god && RestartRefusedHere()) return E_WRONG_THREAD;
  {
    std::lock_guard<std::mutex> lock(device->roiLock);
    if (SameRect(device->roiRequested, r)) return S_OK;
    device->roiPending = 1;
    device->roiRequested = r;
  }
  device->OnRoiChanged();
  // A dark frame and gains learnt over another region no longer fit.
  if (helper) {
    helper->SetDfcStatus(0xFFFFFFFFu);
    helper->SetFfcStatus(0xFFFFFFFFu);
  }

  if (god) {
    if (device->triggerMode && started.load() && runState.load() != 0) {
      // Ends a pending trigger-mode frame wait so the grabber reaches the region.
      running.store(0);
      for (;;) {
        bool pending;
        {
          std::lock_guard<std::mutex> lock(device->roiLock);
          pending = device->roiPending != 0;
        }
        if (runState.load() == 0 || !pending) break;
        SleepMs(10);
      }
      if (runState.load() != 0) running.store(1);
    }
    if ((Flags() & PYLVEX_FLAG_ISP) && helper) helper->UpdateIspRects();
  } else if (started.load()) {
    StreamWorker::Restart(*this, false, true, [] {});
  }
  return S_OK;
}

HRESULT BaseImpl::get_Roi(unsigned* pxOffset, unsigned* pyOffset, unsigned* pxWidth, unsigned* pyHeight) {
  const RoiRect r = device ? device->GetRoi() : RoiRect{};
  if (IsZero(r)) {
    int w = 0, h = 0;
    get_Resolution(previewIndex.load(), &w, &h);
    if (pxOffset) *pxOffset = 0;
    if (pyOffset) *pyOffset = 0;
    if (pxWidth) *pxWidth = static_cast<unsigned>(w);
    if (pyHeight) *pyHeight = static_cast<unsigned>(h);
    return S_OK;
  }
  // The stored rows: with the bottom-up-rows flag these are mirrored from put_Roi's, and callers convert.
  if (pxOffset) *pxOffset = static_cast<unsigned>(r.left);
  if (pyOffset) *pyOffset = static_cast<unsigned>(r.top);
  if (pxWidth) *pxWidth = static_cast<unsigned>(r.right - r.left);
  if (pyHeight) *pyHeight = static_cast<unsigned>(r.bottom - r.top);
  return S_OK;
}

HRESULT BaseImpl::put_RoiMode(int, int, int) { return E_NOTIMPL; }
HRESULT BaseImpl::get_RoiMode(int*, int*, int*) { return E_NOTIMPL; }

// ---------------------------------------------------------------------------
// Speed and sampling mode.

HRESULT BaseImpl::get_MaxSpeed() { return model ? static_cast<HRESULT>(model->maxspeed) : 0; }

HRESULT BaseImpl::get_Speed(unsigned short* pSpeed) {
  if (get_MaxSpeed() <= 0) return E_UNEXPECTED;
  if (!pSpeed) return E_POINTER;
  *pSpeed = helper ? helper->speed.load() : 0;
  return S_OK;
}

HRESULT BaseImpl::put_Speed(unsigned short nSpeed) {
  const HRESULT maximum = get_MaxSpeed();
  if (maximum <= 0) return E_UNEXPECTED;
  const uint16_t s = static_cast<uint16_t>(std::min<int32_t>(nSpeed, maximum));
  ConfigStore* store = store_.get();
  if (store && store->HasTree()) store->PutShort("FrameRate", s);
  if (helper) helper->PLHlperSetSpeed(s, false);
  return S_OK;
}

HRESULT BaseImpl::get_Mode(int* bSkip) {
  if (!(Flags() & PYLVEX_FLAG_BINSKIP_SUPPORTED)) return E_NOTIMPL;
  if (!bSkip) return E_POINTER;
  *bSkip = helper ? helper->skip : 0;
  return S_OK;
}

HRESULT BaseImpl::put_Mode(int bSkip) {
  if (!(Flags() & PYLVEX_FLAG_BINSKIP_SUPPORTED)) return E_NOTIMPL;
  if (!helper) return E_UNEXPECTED;
  helper->PLHlperSetSkip(bSkip);
  ConfigStore* store = store_.get();
  if (store && store->HasTree()) store->PutInt("Skip", helper->skip);
  return S_OK;
}

// ---------------------------------------------------------------------------
// Still resolutions: still resolution n is preview row n.

HRESULT BaseImpl::get_StillResolutionNumber() { return static_cast<HRESULT>(StillCount()); }

HRESULT BaseImpl::get_StillResolution(unsigned nResolutionIndex, int* pWidth, int* pHeight) {
  if (nResolutionIndex >= StillCount()) return E_INVALIDARG;
  return get_Resolution(nResolutionIndex, pWidth, pHeight);
}

HRESULT BaseImpl::get_eStillSize(unsigned* pnResolutionIndex) {
  if (StillCount() == 0) return E_INVALIDARG;
  if (!pnResolutionIndex) return E_POINTER;
  *pnResolutionIndex = stillIndex.load();
  return S_OK;
}

HRESULT BaseImpl::put_eStillSize(unsigned nResolutionIndex) {
  if (nResolutionIndex >= StillCount()) return E_INVALIDARG;
  stillIndex.store(nResolutionIndex);
  return S_OK;
}

HRESULT BaseImpl::get_StillSize(int* pWidth, int* pHeight) {
  unsigned index = 0;
  const HRESULT hr = get_eStillSize(&index);
  if (Failed(hr)) return hr;
  return get_StillResolution(index, pWidth, pHeight);
}

HRESULT BaseImpl::put_StillSize(int nWidth, int nHeight) {
  const int row = FindRow(resolutions, PreviewCount(), nWidth, nHeight);
  if (row < 0) return E_INVALIDARG;
  return put_eStillSize(static_cast<unsigned>(row));
}

// ---------------------------------------------------------------------------
// Back to the default geometry.

void BaseImpl::ResetResolution() {
  realTimeOption.store(0);
  // The grabber and fill-buffer threads that read the index are stopped:
  // the caller is stopped or stopped them (a restart on the callback thread
  // keeps that one, which does not read it).
  if (!grabberThread.joinable() && !fillBufferThread.joinable() && !started.load()) TakePreviewIndex(defaultPreview);
  put_eStillSize(0);
  if (device) {
    std::lock_guard<std::mutex> lock(device->roiLock);
    device->roiPending = 0;
    device->roiRequested = device->roiApplied = device->roiHardware = RoiRect{};
  }
  if (helper) helper->PLHlperSetBinning(1);
  if ((Flags() & kTriggerFlags) && device && helper) {
    device->triggerMode = 0;
    helper->ReapplyExpoTime();
  }
  RaiseEvent(PYLVEX_EVENT_FACTORY);
}

// ---------------------------------------------------------------------------
// Sensor data format.

void SetPixelFormat(PLHlperBase* helper, uint8_t format, bool presetLoad, bool second) {
  BRIVO_TRACE("%s: eformat = %hhu, bPrestLoad = %s", "SetPixelFormat", format, presetLoad ? "true" : "false");
  if (!helper || format >= kPixelFormatCount) return;
  bool switched = false;
  if (helper->supportedCount == 2) {
    const bool wide = (format >= 1 && format <= 4) || format == 10;
    if (helper->Pipeline8() && wide) {
      helper->SwitchPipeline(format, presetLoad, second);
      helper->PLHlperSetBitDepth(1);
      switched = true;
    } else if (helper->Pipeline16() && (format == 0 || format == 9)) {
      helper->SwitchPipeline(format, presetLoad, second);
      helper->PLHlperSetBitDepth(0);
      switched = true;
    }
  } else if (helper->supportedCount >= 3) {
    if (helper->supported[format] && format != helper->format) {
      helper->SwitchPipeline(format, presetLoad, second);
      helper->PLHlperSetPixelFormat(format);
      switched = true;
    }
  }
  if (switched) helper->SetBlackLevel(helper->blackLevel);
}

}  // namespace brivo
