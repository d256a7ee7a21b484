// The camera page: which camera, its live and snap resolutions, the zoom,
// the "Snap" button, and the camera list kept current on device changes.
#include <windows.h>
// windows.h first: dbt.h needs its types.
#include <dbt.h>

#include <cstring>

#include "core/pages.h"
#include "core/preview.h"
#include "win/pages.h"
#include "win/usb_view.h"

namespace brivo::twain::win {

namespace {

enum : int { kList = 1144, kLive = 1143, kSnapSize = 1147, kZoom = 1152, kSnap = 1092, kZoomEdit = 1001 };
constexpr UINT kRebuild = 0x8002;

class ZoomEntry : public Subclass {
 public:
  explicit ZoomEntry(UsbView& host) : host_(host) {}

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_GETDLGCODE) return Previous(message, wParam, lParam) | DLGC_WANTALLKEYS;
    if (message == WM_KEYDOWN && wParam == VK_RETURN && host_.Camera()) {
      const std::u16string text = TextOf(Control());
      if (!text.empty()) {
        if (const auto n = ParseZoomEntry(text)) host_.SetZoom(*n, 1000);
        return 0;
      }
    }
    return Previous(message, wParam, lParam);
  }

 private:
  UsbView& host_;
};

bool SameRecord(const DsCameraRecord& a, const DsCameraRecord& b) {
  return std::memcmp(a.id, b.id, sizeof a.id) == 0 && std::memcmp(a.displayname, b.displayname, sizeof a.displayname) == 0 &&
         a.model == b.model;
}

}  // namespace

class CameraPage : public Page {
 public:
  explicit CameraPage(UsbView& host) : Page(host, 145, {kSnap, kLive, kSnapSize, kZoom}), zoomEntry_(host) {
    count_ = host.Device().Library().Enum(list_);
  }

  void OnNotify(uintptr_t code) override {
    switch (code) {
      case kDevicesChanged: {
        DsCameraRecord fresh[PYLVEX_MAX];
        const unsigned n = Host().Device().Library().Enum(fresh);
        bool same = n == count_;
        for (unsigned i = 0; same && i < n; ++i) same = SameRecord(fresh[i], list_[i]);
        if (same) return;
        std::memcpy(list_, fresh, sizeof fresh);
        count_ = n;
        PostMessageW(Handle(), kRebuild, 0, 0);
        return;
      }
      case kOpenedOrClosed:
        CommonOpenedOrClosed();
        if (Cam()) Resolutions();
        return;
      case kNewStream: Enable(kSnap, true); return;
      case kCameraLost: Enable(kSnap, false); return;
      case kZoomChanged: ShowZoom(); return;
      case kStillBegins:
      case kStillEnds: {
        const bool on = code == kStillEnds && Cam();
        for (int id : {kSnap, kZoom, kLive}) Enable(id, on);
        if (Stills() > 0) Enable(kSnapSize, on);
        return;
      }
      default: return;
    }
  }

  // Lists the cameras and opens the selected one (message 0x8002).
  void Rebuild() {
    std::vector<std::u16string> names;
    for (unsigned i = 0; i < count_; ++i) names.emplace_back(list_[i].displayname);
    // The first camera, or the current one again (none when it is gone).
    int select = hasCurrent_ || count_ == 0 ? -1 : 0;
    if (hasCurrent_)
      for (unsigned i = 0; i < count_; ++i)
        if (std::u16string(list_[i].id) == std::u16string(current_.id)) select = static_cast<int>(i);
    ComboReset(kList, names, select);
    OpenSelected();
  }

 protected:
  void OnInit() override {
    std::vector<std::u16string> zooms;
    for (int32_t s : kZoomSteps) zooms.push_back(ZoomText({s, 100}));
    zooms.push_back(Tr(u"Fit to Window"));
    zooms.push_back(Tr(u"Full Screen"));
    ComboReset(kZoom, zooms, 6);
    zoomEntry_.Attach(GetDlgItem(Item(kZoom), kZoomEdit), PreviewHook::kProperty);
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    notify_ = RegisterDeviceNotificationW(Handle(), &filter,
                                          DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
  }

  void OnCommand(int id, int code) override {
    if (id == kList && code == CBN_SELCHANGE) OpenSelected();
    if (id == kLive && code == CBN_SELCHANGE) {
      const int sel = ComboSelection(kLive);
      if (sel >= 0 && Host().Device().ChangeResolution(static_cast<unsigned>(sel), false)) {
        if (Stills() == 0) SendMessageW(Item(kSnapSize), CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
        Host().Device().NotifyPages(kRefresh);
      }
    }
    if (id == kSnapSize && code == CBN_SELCHANGE) {
      const int sel = ComboSelection(kSnapSize);
      if (auto* s = Companion<IPylvexStillImage>(IID_IPylvexStillImage); s && sel >= 0)
        s->put_eStillSize(static_cast<unsigned>(sel));
    }
    if (id == kZoom && code == CBN_SELCHANGE && Cam()) {
      const int sel = ComboSelection(kZoom);
      if (sel >= 0 && sel < 10) Host().SetZoom(kZoomSteps[static_cast<size_t>(sel)], 100);
      if (sel == 10) Host().FitZoom();
      if (sel == 11) Host().ToggleFullScreen();
    }
    if (id == kSnap && code == BN_CLICKED) PostMessageW(Host().DialogWindow(), 0x8066, 0, 0);
  }

  void OnTimer(UINT_PTR id) override {
    KillTimer(Handle(), id);
    if (timers_.OnTimer(static_cast<uint32_t>(id))) Host().NotifyPages(kDevicesChanged);
  }

  INT_PTR OnOther(UINT message, WPARAM wParam, LPARAM, bool* handled) override {
    *handled = true;
    if (message == kRebuild) {
      Rebuild();
      return 0;
    }
    if (message == WM_DEVICECHANGE &&
        (wParam == DBT_DEVNODES_CHANGED || wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
      const uint32_t start = timers_.OnDeviceChange();
      for (uint32_t i = 0; i < 3; ++i)
        if (start & (1u << i)) SetTimer(Handle(), i + 1, DeviceChangeTimers::kDelays[i], nullptr);
      return TRUE;
    }
    if (message == WM_DESTROY) {
      zoomEntry_.Detach();
      if (notify_) UnregisterDeviceNotification(notify_);
      notify_ = nullptr;
    }
    *handled = false;
    return 0;
  }

 private:
  int Stills() const {
    auto* s = Companion<IPylvexStillImage>(IID_IPylvexStillImage);
    return s ? static_cast<int>(s->get_StillResolutionNumber()) : 0;
  }

  void OpenSelected() {
    const int sel = ComboSelection(kList);
    if (sel < 0 || static_cast<unsigned>(sel) >= count_) return;
    const DsCameraRecord& r = list_[sel];
    if (Cam() && hasCurrent_ && std::u16string(r.id) == std::u16string(current_.id)) return;
    if (Host().Device().OpenCamera(r.id)) {
      current_ = r;
      hasCurrent_ = true;
    }
  }

  void Resolutions() {
    IPylvex* cam = Cam();
    const int n = static_cast<int>(cam->get_ResolutionNumber());
    const int s = Stills();
    unsigned current = 0;
    if (cam->get_eSize(&current) < 0) current = 0;
    std::vector<std::u16string> live, snap;
    for (int i = 0; i < n; ++i) {
      int w = 0, h = 0;
      cam->get_Resolution(static_cast<unsigned>(i), &w, &h);
      live.push_back(ResolutionText(w, h));
    }
    if (s == 0) {
      ComboReset(kLive, live, static_cast<int>(current));
      ComboReset(kSnapSize, live, static_cast<int>(current));
      Enable(kSnapSize, false);
      return;
    }
    auto* still = Companion<IPylvexStillImage>(IID_IPylvexStillImage);
    for (int i = 0; i < s; ++i) {
      int w = 0, h = 0;
      still->get_StillResolution(static_cast<unsigned>(i), &w, &h);
      snap.push_back(ResolutionText(w, h));
    }
    unsigned selected = 0;
    if (still->get_eStillSize(&selected) < 0) selected = 0;
    ComboReset(kLive, live, static_cast<int>(current));
    ComboReset(kSnapSize, snap, static_cast<int>(selected));
  }

  void ShowZoom() {
    const Zoom z = Host().CurrentZoom();
    const int step = ZoomStepIndex(z);
    if (step >= 0) {
      SendMessageW(Item(kZoom), CB_SETCURSEL, static_cast<WPARAM>(step), 0);
      return;
    }
    SendMessageW(Item(kZoom), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetText(Item(kZoom), ZoomText(z));
  }

  DsCameraRecord list_[PYLVEX_MAX] = {};
  unsigned count_ = 0;
  DsCameraRecord current_{};
  bool hasCurrent_ = false;
  ZoomEntry zoomEntry_;
  HDEVNOTIFY notify_ = nullptr;
  DeviceChangeTimers timers_;
};

Page* MakeCameraPage(UsbView& host) { return new CameraPage(host); }

void OpenFirstListedCamera(Page* cameraPage) { static_cast<CameraPage*>(cameraPage)->Rebuild(); }

}  // namespace brivo::twain::win
