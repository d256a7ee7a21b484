// The process flags, the application's demosaic, histogram and raw-frame
// callbacks, the frame counters and the helper's read-only parameters.
#include "base/result.h"
#include "camera/base_impl.h"

namespace brivo {

// ---------------------------------------------------------------------------
// Process flags.

HRESULT BaseImpl::put_ProcessFlag(uint32_t flags) {
  const auto pl = Pipe();
  if (!pl || (pl->SampleBytes() == 2 && !ModelHasWideRaw(Flags()))) return E_UNEXPECTED;
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    uint8_t& byte = pl->settings.processFlags;
    const uint8_t given = static_cast<uint8_t>(flags);
    // The worker bits stay the pipeline's: kept while workers exist, never set by the caller otherwise.
    byte = (byte & kProcessWorkersExist) ? static_cast<uint8_t>(given | kProcessWorkersExist)
                                         : static_cast<uint8_t>(given & ~(kProcessWorkersExist | kProcessUseWorkers));
  }
  pl->UpdateToneCurveLut();
  pl->CalcWhiteBalanceLut();
  return S_OK;
}

HRESULT BaseImpl::get_ProcessFlag(uint32_t* pFlags) {
  if (!pFlags) return E_POINTER;
  *pFlags = helper ? helper->GetProcessFlag() : 0;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Application callbacks and counters.

void BaseImpl::put_Demosaic(PylvexDemosaicCallback fn, void* ctx) {
  if (!helper) return;
  helper->demosaic = fn;
  helper->demosaicCtx = ctx;
  if (const auto pl = Pipe()) {
    // A frame reads the pair while it demosaics.
    std::lock_guard<std::recursive_mutex> lock(pl->frameMutex);
    pl->demosaic = fn;
    pl->demosaicCtx = ctx;
  }
}

void BaseImpl::put_HistogramCallback(PylvexHistogramCallback2 fn, void* ctx) {
  if (!helper) return;
  helper->histogram2 = fn;
  helper->histogram2Ctx = ctx;
  if (const auto pl = Pipe()) {
    std::lock_guard<std::recursive_mutex> lock(pl->frameMutex);
    pl->histogram2 = fn;
    pl->histogram2Ctx = ctx;
  }
}

void BaseImpl::put_RawFrameCallback(PylvexRawFrameCallback fn, void* ctx) {
  std::lock_guard<std::mutex> lock(callbackLock);
  rawFrameCallback = fn;
  rawFrameCtx = ctx;
}

HRESULT BaseImpl::get_FrameCounters(uint32_t* pTotal, uint32_t* pGrabbed, uint32_t* pProcessed) {
  if (!pTotal || !pGrabbed || !pProcessed) return E_POINTER;
  {
    std::lock_guard<std::mutex> lock(frameRate.mutex);
    *pTotal = frameRate.trackingStarted ? frameRate.total : 0;
  }
  *pGrabbed = grabbedFrames.load();
  *pProcessed = processedFrames.load();
  return S_OK;
}

HRESULT BaseImpl::get_HelperParams(int32_t* p1, int32_t* p2, int32_t* p3) {
  if (helper) helper->PLHlperGetParams(p1, p2, p3);
  return S_OK;
}

HRESULT BaseImpl::get_AfParam(PylvexAfParam* pAfParam) {
  if (!(Flags() & PYLVEX_FLAG_AUTOFOCUS)) return E_NOTIMPL;
  if (!pAfParam) return E_POINTER;
  *pAfParam = PylvexAfParam{};
  if (helper) helper->PLHlperGetMotorInfo(pAfParam->value);
  return S_OK;
}

}  // namespace brivo
