// The grey calibration: the mean grey inside the view's grey rectangle, on a live source measured by the
// capture library on every frame (posted to the window), on a still image computed once.
#pragma once

#include <cstdint>

#include "camera/camera_ids.h"
#include "capdeck/capdeck.h"
#include "platform/wstr.h"

// Left, top, right, bottom in image pixels (for a live view, displayed frame pixels).
struct GreyRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};
// The middle third of an image.
GreyRect DefaultGreyRect(int width, int height);

using camera_ids::kMsgGreyValue;

class GreyCalibration {
 public:
  // handle null: a still image.
  GreyCalibration(HCAPDECK handle, CapdeckWindow window) : h_(handle), window_(window) {}
  ~GreyCalibration() { Stop(); }
  bool Live() const { return h_ != nullptr; }
  // Live: the library measures this rectangle from now on and posts kMsgGreyValue.
  void SetRect(const GreyRect& r);
  // The text of a posted value (the library's mean × 1000).
  static WString ValueText(uintptr_t wParam);
  // A still image (a packed DIB): the text of its mean grey in the rectangle; "ids_na" for depths that
  // cannot be measured.
  static WString StillText(const void* dib, size_t size, const GreyRect& r);
  // Live: the all-zero rectangle stops the library's messages.
  void Stop();
  const GreyRect& Rect() const { return rect_; }

 private:
  HCAPDECK h_;
  CapdeckWindow window_;
  GreyRect rect_;
  bool started_ = false;
};
