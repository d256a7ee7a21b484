// The small window framework of the data source's windows (mingw has no
// ATL): a window of a class of ours and a dialog from the module's resources,
// each keeping `this` in the window and routing messages to one virtual
// handler, and the subclassing of controls through a window property.
#pragma once
#include <windows.h>

#include <string>

namespace brivo::twain::win {

class Window {
 public:
  Window() = default;
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  HWND Handle() const { return hwnd_; }
  // Registers the class once per process and creates the window.
  HWND Create(const wchar_t* className, DWORD style, DWORD exStyle, HWND parent, const RECT& r, UINT_PTR id);

 protected:
  // handled false: the default window procedure answers.
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) = 0;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
};

class Dialog {
 public:
  Dialog() = default;
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;
  HWND Handle() const { return hwnd_; }
  HWND CreateModeless(HWND parent, int resource);
  INT_PTR RunModal(HWND owner, int resource);

 protected:
  // handled false: the dialog manager's default processing follows.
  virtual INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) = 0;
  HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
  // Translates the caption and every control (when a translation is loaded).
  void Translate(bool caption);

 private:
  static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
  bool modal_ = false;
};

// A control's procedure replaced by OnMessage; the record lives in a window
// property of the control and the previous procedure answers what it passes on.
class Subclass {
 public:
  Subclass() = default;
  virtual ~Subclass();
  Subclass(const Subclass&) = delete;
  Subclass& operator=(const Subclass&) = delete;
  void Attach(HWND control, const wchar_t* property);
  void Detach();
  HWND Control() const { return control_; }
  LRESULT Previous(UINT message, WPARAM wParam, LPARAM lParam) const;

 protected:
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND control_ = nullptr;
  WNDPROC previous_ = nullptr;
  const wchar_t* property_ = nullptr;
};

// The edit subclass of the pages: Enter sends a message to the page, and the
// dialog lets Enter reach the edit.
class EditEnterSubclass : public Subclass {
 public:
  static constexpr const wchar_t* kProperty = L"{0DC45DC8-27AD-4415-BB1B-8749A159A200}";
  void Attach(HWND edit, HWND page, UINT message);

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  HWND page_ = nullptr;
  UINT message_ = 0;
};

// Text helpers of the pages.
std::u16string TextOf(HWND w);
void SetText(HWND w, const std::u16string& text);
void SetTextIfChanged(HWND w, const std::u16string& text);
std::u16string Tr(const char16_t* english);  // the translation of an English text
int Dpi();
// The height of a line of text in this font, as drawn in the window.
int TextHeight(HWND w, HFONT font);

}  // namespace brivo::twain::win
