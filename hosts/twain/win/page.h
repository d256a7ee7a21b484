// The settings pages: modeless child dialogs of the task panel that translate
// their controls at creation, enable the camera's controls only while a
// camera is open, write every change straight to the camera and read its
// values again when the host broadcasts a page notification.
#pragma once
#include <windows.h>
// windows.h first: commctrl.h needs its types.
#include <commctrl.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "brivo/pylvex.hpp"
#include "win/window.h"

namespace brivo::twain::win {

class UsbView;

// The dialog resources and the notification codes of the pages.
enum PageCode : uintptr_t {
  kNewStream = 0,
  kCameraLost = 1,
  kZoomChanged = 2,
  kStillBegins = 3,
  kStillEnds = 4,
  kOpenedOrClosed = 5,
  kDevicesChanged = 6,
  kRefresh = 7,
  kPowerFrequency = 8,
  kColourOrGrey = 9,
  kFlatFieldDone = 10,
  kDarkFieldDone = 11,
  kExposureEvent = 12,
  kWhiteBalanceEvent = 13,
  kLevelRangeEvent = 14,
  kSectionToggled = 15,
};

class Page : public Dialog {
 public:
  Page(UsbView& host, int resource, std::initializer_list<int> cameraControls)
      : host_(host), resource_(resource), cameraControls_(cameraControls) {}
  int Resource() const { return resource_; }
  // CBasePage::OnPageNotify.
  virtual void OnNotify(uintptr_t code);

 protected:
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;
  virtual void OnInit() {}
  virtual void OnCommand(int /*id*/, int /*code*/) {}
  virtual void OnHScroll(int /*id*/, int /*code*/) {}
  virtual void OnVScroll(int /*id*/, int /*code*/) {}
  virtual void OnTimer(UINT_PTR /*id*/) {}
  virtual INT_PTR OnOther(UINT, WPARAM, LPARAM, bool* handled) {
    *handled = false;
    return 0;
  }
  // The common part of code 5: the camera's controls follow whether a camera
  // is open; with one, every shown page reads its values (code 7).
  void CommonOpenedOrClosed();

  IPylvex* Cam() const;
  UsbView& Host() const { return host_; }
  template <typename I>
  I* Companion(const PylvexGuid& iid) const {
    void* p = nullptr;
    IPylvex* c = Cam();
    return c && c->QueryInterface(iid, &p) >= 0 ? static_cast<I*>(p) : nullptr;
  }

  // Controls.
  void Enable(int id, bool on) const { EnableWindow(Item(id), on ? TRUE : FALSE); }
  void Check(int id, bool on) const { CheckDlgButton(Handle(), id, on ? BST_CHECKED : BST_UNCHECKED); }
  bool Checked(int id) const { return IsDlgButtonChecked(Handle(), id) == BST_CHECKED; }
  void SliderRange(int id, int lo, int hi, bool redraw = true) const {
    SendMessageW(Item(id), TBM_SETRANGEMIN, FALSE, lo);
    SendMessageW(Item(id), TBM_SETRANGEMAX, redraw ? TRUE : FALSE, hi);
  }
  void SliderPos(int id, int pos) const { SendMessageW(Item(id), TBM_SETPOS, TRUE, pos); }
  int SliderPos(int id) const { return static_cast<int>(SendMessageW(Item(id), TBM_GETPOS, 0, 0)); }
  void Label(int id, const std::u16string& text) const { SetTextIfChanged(Item(id), text); }
  std::u16string Text(int id) const { return TextOf(Item(id)); }
  void ComboReset(int id, const std::vector<std::u16string>& items, int select) const;
  int ComboSelection(int id) const { return static_cast<int>(SendMessageW(Item(id), CB_GETCURSEL, 0, 0)); }
  // A message box owned by the page (translated, caption "Error").
  void Error(const char16_t* text, UINT icon, std::initializer_list<std::u16string_view> args = {}) const;

 private:
  UsbView& host_;
  int resource_;
  std::vector<int> cameraControls_;
};

// The 24 pages in panel order, made for a host.
struct PageEntry {
  const char16_t* title;
  const char* key;
  Page* page;
};
std::vector<PageEntry> MakePages(UsbView& host);

}  // namespace brivo::twain::win
