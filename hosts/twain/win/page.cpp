/*
 * Routes a settings page's messages to its virtual handlers and keeps its camera controls in step
 * with the camera. Broadcast codes arrive as the posted message 0x8064 and end in OnNotify, which
 * initialisation also calls once, so a page starts out matching whether a camera is open.
 */
#include "win/page.h"

#include "core/mui.h"
#include "win/usb_view.h"

namespace brivo::twain::win {

IPylvex* Page::Cam() const { return host_.Camera(); }

void Page::OnNotify(uintptr_t code) {
  if (code == kOpenedOrClosed) CommonOpenedOrClosed();
}

void Page::CommonOpenedOrClosed() {
  const bool open = Cam() != nullptr;
  for (int id : cameraControls_) Enable(id, open);
  // NotifyPages posts its messages, so the refresh runs only after this handler has returned.
  if (open) host_.Device().NotifyPages(kRefresh);
}

INT_PTR Page::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_INITDIALOG:
      Translate(false);
      // Comes before OnInit, so a page's own set-up has the last word on its controls.
      OnNotify(kOpenedOrClosed);
      OnInit();
      // FALSE keeps the dialog manager from moving the focus into the page.
      return FALSE;
    case 0x8064: OnNotify(wParam); return 0;
    case 0x8067: OnNotify(kSectionToggled); return 0;
    case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_HSCROLL: OnHScroll(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), LOWORD(wParam)); return 0;
    case WM_VSCROLL: OnVScroll(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), LOWORD(wParam)); return 0;
    case WM_TIMER: OnTimer(wParam); return 0;
    default: return OnOther(message, wParam, lParam, handled);
  }
}

void Page::ComboReset(int id, const std::vector<std::u16string>& items, int select) const {
  HWND c = Item(id);
  SendMessageW(c, CB_RESETCONTENT, 0, 0);
  for (const std::u16string& s : items) SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  SendMessageW(c, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

void Page::Error(const char16_t* text, UINT icon, std::initializer_list<std::u16string_view> args) const {
  MuiMessageBox(0, Handle(), text, u"Error", icon, args);
}

}  // namespace brivo::twain::win
