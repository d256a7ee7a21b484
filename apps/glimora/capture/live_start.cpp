/*
 * Works out what a camera starts with and carries its notifications between threads. ReadKfbFamily
 * asks its questions through the two functions of KfbReads, which CapdeckKfbReads binds to a
 * capture handle. A notification runs from CameraNotifyCallback through a posted message to the
 * frame, and ForwardCameraNotify gives the value back to the camera.
 */
#include "capture/live_start.h"

#include "camera/camera_types.h"
#include "platform/message.h"

namespace {

constexpr int kKfbSubModel = 20, kKfbFocusZone = 35;

// The notification companion of a camera, released by its holder.
IPylvexInternalInternal* NotifyCompanion(IUnknown* camera) {
  void* p = nullptr;
  if (!camera || camera->QueryInterface(IID_IPylvexInternalInternal, &p) < 0 || !p) return nullptr;
  return static_cast<IPylvexInternalInternal*>(p);
}

}  // namespace

KfbFamily ReadKfbFamily(const KfbReads& reads) {
  KfbFamily out;
  const std::optional<int> sub = reads.get(kKfbSubModel);
  if (sub && *sub > 0) out.modelCode = static_cast<uint8_t>(*sub);
  const int s = out.modelCode;
  if (s >= 40) {
    out.flags = 50;
    if (const std::optional<int> top = reads.rangeMax(kKfbFocusZone)) {
      // A largest value of 0x0304 gives 4 columns and 3 rows.
      out.zoneColumns = *top & 0xFF;
      out.zoneRows = (*top >> 8) & 0xFF;
    }
    // The zone is read only when both counts are nonzero, and 114 also needs its answer; otherwise
    // the flags stay at 50.
    if (out.zoneColumns && out.zoneRows)
      if ((out.focusZone = reads.get(kKfbFocusZone))) out.flags = 114;
  } else if (s >= 11) {
    out.flags = 50;
  } else if (s == 10) {
    out.flags = 18;
  } else {
    out.flags = s >= 2 ? 6 : 2;
  }
  return out;
}

KfbReads CapdeckKfbReads(HCAPDECK h) {
  KfbReads r;
  // Both functions keep a copy of the handle, so they must not be called once the source is
  // stopped.
  r.get = [h](int property) -> std::optional<int> {
    int v = 0;
    if (capdeck_get_kfb(h, property, &v) < 0) return std::nullopt;
    return v;
  };
  r.rangeMax = [h](int property) -> std::optional<int> {
    int lo = 0, hi = 0, def = 0;
    if (capdeck_range_kfb(h, property, &lo, &hi, &def) < 0) return std::nullopt;
    return hi;
  };
  return r;
}

std::optional<int> NativeFocusStart(IPylvex& camera, uint64_t modelFlags, std::optional<PylvexAfParam>& afParam) {
  // Cleared first, so that an earlier camera's parameters don't survive an early return or a
  // failed read.
  afParam.reset();
  if (!(modelFlags & model_flag::kFocusMotor)) return std::nullopt;
  PylvexAfParam p{};
  if (camera.get_AfParam(&p) >= 0) afParam = p;
  int zone = 0;
  if ((modelFlags & model_flag::kAutofocus) && camera.get_Option(38, &zone) >= 0) return zone;
  return std::nullopt;
}

bool InstallCameraNotify(IUnknown* camera, HWND frame) {
  IPylvexInternalInternal* in = NotifyCompanion(camera);
  if (!in) return false;
  // The callback is in place before the device changes its mode.
  in->put_Values(&CameraNotifyCallback, frame);
  in->SetDeviceFlag(-4);
  in->Release();
  return true;
}

void CameraNotifyCallback(void* frameWindow, int32_t value) {
  const HWND frame = static_cast<HWND>(frameWindow);
  // Posting doesn't wait for the frame. The value is widened with its sign, so -4 comes back as -4
  // when the receiver casts through intptr_t.
  if (IsWindow(frame)) PostMessage(frame, kMsgCameraNotify, static_cast<WPARAM>(static_cast<intptr_t>(value)), 0);
}

bool ForwardCameraNotify(IUnknown* camera, int value) {
  IPylvexInternalInternal* in = NotifyCompanion(camera);
  if (!in) return false;
  in->put_DeviceEvent(value);
  in->Release();
  return true;
}

WString LiveDisplayName(int kind, const WString& sourceName) {
  if (kind != kKindFile) return sourceName;
  // A path of either form of separator shows its last part.
  const size_t cut = sourceName.find_last_of(u"\\/");
  // A path that ends in a separator gives an empty name.
  return cut == WString::npos ? sourceName : sourceName.substr(cut + 1);
}
