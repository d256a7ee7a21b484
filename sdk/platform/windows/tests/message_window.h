// A message-only window that receives the events a test has posted to it.
#pragma once
#include <windows.h>

namespace brivo::win {

class MessageWindow {
 public:
  MessageWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"BrivoTestSink";
    RegisterClassW(&wc);  // fails harmlessly when the class exists
    window_ = CreateWindowExW(0, L"BrivoTestSink", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  ~MessageWindow() {
    if (window_) DestroyWindow(window_);
  }
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;
  HWND Handle() const { return window_; }

 private:
  HWND window_ = nullptr;
};

}  // namespace brivo::win
