#include "win/window.h"

#include <set>

#include "core/mui.h"
#include "win/module.h"

namespace brivo::twain::win {

Window::~Window() {
  if (hwnd_ && IsWindow(hwnd_)) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

HWND Window::Create(const wchar_t* className, DWORD style, DWORD exStyle, HWND parent, const RECT& r, UINT_PTR id) {
  static std::set<std::wstring> registered;
  if (!registered.count(className)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &Window::Proc;
    wc.hInstance = ModuleHandle();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = className;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    registered.insert(className);
  }
  return CreateWindowExW(exStyle, className, L"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                         reinterpret_cast<HMENU>(id), ModuleHandle(), this);
}

LRESULT CALLBACK Window::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  bool handled = false;
  const LRESULT r = self->OnMessage(message, wParam, lParam, &handled);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
  }
  return handled ? r : DefWindowProcW(hwnd, message, wParam, lParam);
}

Dialog::~Dialog() {
  if (hwnd_ && !modal_ && IsWindow(hwnd_)) {
    SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
    DestroyWindow(hwnd_);
  }
}

HWND Dialog::CreateModeless(HWND parent, int resource) {
  modal_ = false;
  return CreateDialogParamW(ModuleHandle(), MAKEINTRESOURCEW(resource), parent, &Dialog::Proc,
                            reinterpret_cast<LPARAM>(this));
}

INT_PTR Dialog::RunModal(HWND owner, int resource) {
  modal_ = true;
  return DialogBoxParamW(ModuleHandle(), MAKEINTRESOURCEW(resource), owner, &Dialog::Proc,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK Dialog::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<Dialog*>(lParam);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
  }
  auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (!self) return FALSE;
  bool handled = false;
  const INT_PTR r = self->OnMessage(message, wParam, lParam, &handled);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    self->hwnd_ = nullptr;
  }
  if (!handled) return FALSE;
  // These answer with their value itself; the others through DWLP_MSGRESULT.
  switch (message) {
    case WM_INITDIALOG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORLISTBOX:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON: return r;
    default: SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, r); return TRUE;
  }
}

void Dialog::Translate(bool caption) {
  MuiInit(0);
  if (!MuiHasTable()) return;
  if (caption) MuiTranslateWindow(hwnd_);
  EnumChildWindows(
      hwnd_,
      [](HWND child, LPARAM) -> BOOL {
        return MuiTranslateChildProc(child, 0) ? TRUE : FALSE;
      },
      0);
}

Subclass::~Subclass() { Detach(); }

void Subclass::Attach(HWND control, const wchar_t* property) {
  Detach();
  if (!control) return;
  control_ = control;
  property_ = property;
  SetPropW(control, property, this);
  previous_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass::Proc)));
}

void Subclass::Detach() {
  if (!control_) return;
  if (IsWindow(control_)) {
    SetWindowLongPtrW(control_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    RemovePropW(control_, property_);
  }
  control_ = nullptr;
  previous_ = nullptr;
}

LRESULT Subclass::Previous(UINT message, WPARAM wParam, LPARAM lParam) const {
  return CallWindowProcW(previous_, control_, message, wParam, lParam);
}

LRESULT CALLBACK Subclass::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Every subclass of ours keeps its record under one of our properties.
  for (const wchar_t* p : {EditEnterSubclass::kProperty, L"{02B45186-1647-4e16-8E77-A9BA99703F1D}",
                           L"{5554140C-FFA2-4E7C-90FE-D8C2DE197C63}"}) {
    if (auto* self = static_cast<Subclass*>(GetPropW(hwnd, p))) {
      if (message == WM_NCDESTROY) {
        const WNDPROC previous = self->previous_;
        RemovePropW(hwnd, p);
        self->control_ = nullptr;
        return CallWindowProcW(previous, hwnd, message, wParam, lParam);
      }
      return self->OnMessage(message, wParam, lParam);
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void EditEnterSubclass::Attach(HWND edit, HWND page, UINT message) {
  page_ = page;
  message_ = message;
  Subclass::Attach(edit, kProperty);
}

LRESULT EditEnterSubclass::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_RETURN) {
    SendMessageW(page_, message_, 0, 0);
    return 0;
  }
  if (message == WM_GETDLGCODE) return Previous(message, wParam, lParam) | DLGC_WANTALLKEYS;
  return Previous(message, wParam, lParam);
}

std::u16string TextOf(HWND w) {
  const int n = GetWindowTextLengthW(w);
  std::u16string s(static_cast<size_t>(n) + 1, u'\0');
  const int got = GetWindowTextW(w, reinterpret_cast<wchar_t*>(s.data()), n + 1);
  s.resize(static_cast<size_t>(got > 0 ? got : 0));
  return s;
}

void SetText(HWND w, const std::u16string& text) { SetWindowTextW(w, reinterpret_cast<const wchar_t*>(text.c_str())); }

void SetTextIfChanged(HWND w, const std::u16string& text) {
  if (TextOf(w) != text) SetText(w, text);
}

std::u16string Tr(const char16_t* english) { return MuiString(0, english); }

int Dpi() {
  static const int dpi = [] {
    HDC dc = GetDC(nullptr);
    const int d = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return d;
  }();
  return dpi;
}

int TextHeight(HWND w, HFONT font) {
  HDC dc = GetDC(w);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(w, dc);
  return tm.tmHeight;
}

}  // namespace brivo::twain::win
