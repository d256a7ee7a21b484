// The six calls through which the measurement and image-processing code reaches the application: installed
// at start-up (and the profile call by the image view when it is first shown). Each may be empty; callers
// test it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/wstr.h"

class CWnd;

// One profile sample: red, green, blue.
struct COLORREF16 {
  uint16_t red = 0, green = 0, blue = 0;
  friend bool operator==(const COLORREF16&, const COLORREF16&) = default;
};

struct AppCallbackTable {
  // A measurement event (code 0–30) of a view's manager (view null for global events).
  std::function<void(int event, CWnd* view, const void* info)> measureEvent;
  // Opens a copy of the packed DIB in a new image window; the caller keeps its image.
  std::function<void(const void* dib, int flag)> openDib;
  // Records an undo step of the view (a copy of the DIB and the text).
  std::function<void(CWnd* view, WStringView text, const void* dib)> undoPush;
  // Hands the view its current undo state back; 1 when it took it.
  std::function<int(CWnd* view)> undoRestore;
  // Drops the view's last undo step.
  std::function<void(CWnd* view)> undoDrop;
  // The samples along the view's current measurement shape; their maximum, 0 without samples, -1 when the
  // view cannot give any.
  std::function<int(CWnd* view, std::vector<COLORREF16>& samples)> profileData;
};

AppCallbackTable& AppCallbacks();
