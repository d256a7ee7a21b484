// The dark-field and flat-field correction pages (twins), and the denoise and
// sharpness sliders.
#include <windows.h>
// windows.h first: these need its types.
#include <commctrl.h>
#include <commdlg.h>

#include <string>

#include "core/mui.h"
#include "core/pages.h"
#include "core/ui_settings.h"
#include "win/pages.h"
#include "win/usb_view.h"

namespace brivo::twain::win {

namespace {

enum : int { kEnable = 1102, kCapture = 1092, kQuantity = 1041, kSpin = 1447, kProgress = 1453, kImport = 1101,
             kExport = 1131 };

struct FieldKind {
  int resource, option;
  HRESULT (IPylvex::*once)();
  HRESULT (IPylvex::*exportFile)(const char*);
  HRESULT (IPylvex::*importFile)(const char*);
  const char* count;
  const wchar_t* extension;
  const char16_t* filter;
  uintptr_t doneCode;
};

constexpr FieldKind kDark{1348, PYLVEX_OPTION_DFC, &IPylvex::DfcOnce, &IPylvex::DfcExport, &IPylvex::DfcImport,
                          "DfcNum", L"dfc", u"DFC Files (*.dfc)|*.dfc|All Files (*.*)|*.*||", kDarkFieldDone};
constexpr FieldKind kFlat{1565, PYLVEX_OPTION_FFC, &IPylvex::FfcOnce, &IPylvex::FfcExport, &IPylvex::FfcImport,
                          "FfcNum", L"ffc", u"FFC Files (*.ffc)|*.ffc|All Files (*.*)|*.*||", kFlatFieldDone};

// The library takes narrow paths: in the system's code page.
std::string NarrowPath(const wchar_t* path) {
  const int n = WideCharToMultiByte(CP_ACP, 0, path, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? static_cast<size_t>(n) : 1, '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, path, -1, s.data(), n, nullptr, nullptr);
  s.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  return s;
}

class FieldPage : public Page {
 public:
  FieldPage(UsbView& host, const FieldKind& k)
      : Page(host, k.resource, {kCapture, kImport, kExport, kEnable, kQuantity, kSpin}), k_(k) {}

  void OnNotify(uintptr_t code) override {
    if (code == kOpenedOrClosed) CommonOpenedOrClosed();
    if ((code == kRefresh || code == k_.doneCode) && Cam()) {
      int word = 0;
      if (Cam()->get_Option(k_.option, &word) < 0) word = 0;
      const CorrectionView v = CorrectionStateView(static_cast<uint32_t>(word));
      if (v.enableChecked >= 0) Check(kEnable, v.enableChecked != 0);
      if (v.enableEnabled >= 0) Enable(kEnable, v.enableEnabled != 0);
      if (v.exportEnabled >= 0) Enable(kExport, v.exportEnabled != 0);
      Label(kProgress, v.progress);
    }
  }

 protected:
  void OnInit() override {
    SendMessageW(Item(kQuantity), EM_LIMITTEXT, 2, 0);
    SendMessageW(Item(kSpin), UDM_SETRANGE32, 1, 99);
    SetText(Item(kQuantity), MuiInteger(RegGetCount(k_.count)));
    Label(kProgress, u"");
  }

  void OnCommand(int id, int code) override {
    IPylvex* cam = Cam();
    if (!cam || code != BN_CLICKED) return;
    if (id == kCapture) {
      const uint32_t n = CaptureCount(Text(kQuantity));
      RegSetDword(k_.count, n);
      if (cam->put_Option(k_.option, static_cast<int>(0xFF000000u + n)) >= 0) (cam->*k_.once)();
    } else if (id == kEnable) {
      cam->put_Option(k_.option, Checked(kEnable) ? 1 : 0);
    } else if (id == kExport || id == kImport) {
      std::wstring filter(reinterpret_cast<const wchar_t*>(Tr(k_.filter).c_str()));
      for (wchar_t& c : filter)
        if (c == L'|') c = 0;
      wchar_t path[MAX_PATH] = {};
      OPENFILENAMEW ofn{};
      ofn.lStructSize = sizeof ofn;
      ofn.hwndOwner = Handle();
      ofn.lpstrFilter = filter.c_str();
      ofn.lpstrFile = path;
      ofn.nMaxFile = MAX_PATH;
      ofn.lpstrDefExt = k_.extension;
      if (id == kExport) {
        ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLESIZING;
        if (!GetSaveFileNameW(&ofn)) return;
        if ((cam->*k_.exportFile)(NarrowPath(path).c_str()) < 0) Error(u"Failed to export.", MB_ICONERROR);
      } else {
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING;
        if (!GetOpenFileNameW(&ofn)) return;
        const HRESULT r = (cam->*k_.importFile)(NarrowPath(path).c_str());
        if (r < 0) Error(r == E_INVALIDARG ? u"Failed to import, mismatch." : u"Failed to import.", MB_ICONWARNING);
        OnNotify(kRefresh);
      }
    }
  }

 private:
  const FieldKind& k_;
};

// One slider over a camera option.
class OptionSliderPage : public Page {
 public:
  OptionSliderPage(UsbView& host, int resource, int option, int max, bool sharpness)
      : Page(host, resource, {1445}), option_(option), max_(max), sharpness_(sharpness) {}

  void OnNotify(uintptr_t code) override {
    if (code == kOpenedOrClosed) CommonOpenedOrClosed();
    if (code == kRefresh && Cam()) {
      int v = 0;
      if (Cam()->get_Option(option_, &v) < 0) return;
      if (sharpness_) v &= 0xFFFF;
      SliderPos(1445, v);
      Label(1552, SignedLabel(v));
    }
  }

 protected:
  void OnInit() override {
    SliderRange(1445, 0, max_);
    Label(1548, MuiInteger(max_));
  }
  void OnHScroll(int id, int) override {
    if (id != 1445 || !Cam()) return;
    const int p = SliderPos(1445);
    Label(1552, SignedLabel(p));
    Cam()->put_Option(option_, sharpness_ ? SharpnessOption(p) : p);
  }

 private:
  int option_, max_;
  bool sharpness_;
};

}  // namespace

Page* MakeDfcPage(UsbView& host) { return new FieldPage(host, kDark); }
Page* MakeFfcPage(UsbView& host) { return new FieldPage(host, kFlat); }
Page* MakeNrPage(UsbView& host) { return new OptionSliderPage(host, 1546, PYLVEX_OPTION_DENOISE, 100, false); }
Page* MakeUsmPage(UsbView& host) { return new OptionSliderPage(host, 1579, PYLVEX_OPTION_SHARPENING, 500, true); }

}  // namespace brivo::twain::win
