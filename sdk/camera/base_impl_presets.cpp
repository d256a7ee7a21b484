// The preset companion on the camera object and the model name. The list
// itself is the pipeline helper's (its Preset base); loading a preset while
// the camera streams restarts the stream once when the frame geometry or the
// data format changes, and never from the camera's own threads, which the
// restart would have to join.
#include <cstring>

#include "camera/base_impl.h"
#include "camera/stream_worker.h"
#include "base/log.h"
#include "base/result.h"
#include "usb/cusb.h"

namespace brivo {

namespace {

// What decides whether a loaded preset needs a new pipeline.
struct StreamShape {
  uint8_t binning = 0;
  bool quarterTurn = false;
  uint8_t format = 0;
  bool operator==(const StreamShape&) const = default;
};

StreamShape ShapeOf(PLHlperBase& h) {
  StreamShape s;
  s.binning = h.PLHlperGetBinning();
  if (const auto pl = h.Pipeline())
    s.quarterTurn = (pl->SnapshotSettings().featureFlags & (kFeatureRotate90 | kFeatureRotate270)) != 0;
  s.format = h.format;
  return s;
}

}  // namespace

HRESULT BaseImpl::get_ModelName(char name[64]) {
  if (!name) return E_POINTER;
  std::memset(name, 0, 64);
  if (helper)
    std::strncpy(name, helper->PresetModelName(), 63);
  else if (model && model->name)
    std::strncpy(name, model->name, 63);
  return S_OK;
}

HRESULT BaseImpl::get_PresetNumber(unsigned* pNumber) {
  const unsigned n = helper ? static_cast<unsigned>(helper->PresetCount()) : 0;
  if (pNumber) *pNumber = n;
  return static_cast<HRESULT>(n);
}

HRESULT BaseImpl::get_PresetName(unsigned, char name[64]) {
  if (!name) return E_POINTER;
  std::memset(name, 0, kPresetOwnerSize);
  if (helper) std::memcpy(name, helper->PresetOwner().data(), kPresetOwnerSize);
  return S_OK;
}

HRESULT BaseImpl::get_Preset(unsigned index, PresetRecord* pRecord) {
  if (!pRecord) return E_POINTER;
  if (helper)
    *pRecord = helper->PresetAt(index);
  else
    std::memset(pRecord, 0, sizeof *pRecord);
  return S_OK;
}

HRESULT BaseImpl::AddPreset(const char* name) {
  if (!name) return E_POINTER;
  return helper ? helper->Preset::AddPreset(name) : -1;
}

HRESULT BaseImpl::UpdatePreset(unsigned index) { return helper ? helper->Preset::UpdatePreset(index) : -1; }

HRESULT BaseImpl::put_PresetAll(const PresetRecord* pRecords, unsigned count) {
  return helper ? helper->PutPresetAll(pRecords, count) : -1;
}

HRESULT BaseImpl::LoadPreset(int index) {
  if (!helper) return -1;
  if (RestartRefusedHere()) return E_WRONG_THREAD;
  PLHlperBase& h = *helper;
  const StreamShape before = ShapeOf(h);
  const int r = h.Preset::LoadPreset(index);
  if (r < 0) return r;
  if (!started.load()) {
    if (index == -1) ResetResolution();
    return 0;
  }
  if (index >= 0) {
    if (ShapeOf(h) == before) return 0;
    BRIVO_TRACE("%s: restart", "LoadPreset");
    StreamWorker::Restart(*this, false, true, [&] { h.SwitchPipeline(h.format, true, true); });
    return 0;
  }
  // The factory settings go back to the resolution the camera was opened
  // with. At that resolution the device keeps running and takes the whole
  // frame again at the next frame; at another one it is stopped and started
  // again at the opened one.
  const bool atOpened = previewIndex.load() == defaultPreview;
  BRIVO_TRACE("%s: factory restart, %s", "LoadPreset", atOpened ? "same size" : "new size");
  StreamWorker::Restart(*this, !atOpened, false, [&] {
    if (!atOpened) StopVideo();
    started.store(false);
    ResetResolution();
    if (atOpened && device) {
      std::lock_guard<std::mutex> lock(device->roiLock);
      device->roiPending = 1;
    }
    h.SwitchPipeline(h.format, true, true);
  });
  if (Flags() & PYLVEX_FLAG_DDR) DdrRealtime();
  return 0;
}

}  // namespace brivo
