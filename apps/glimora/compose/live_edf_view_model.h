// The live focus-stacking view's state that needs no window: the stored settings as the view reads them,
// the live inset's place in the client area, and its drag from corner to corner.
#pragma once

#include "platform/win32.h"

namespace compose {

// Inset corners, in client coordinates.
enum EdfCorner { kCornerBottomLeft = 1, kCornerBottomRight = 2, kCornerTopLeft = 3, kCornerTopRight = 4 };

// "EDF"/"Size" 0..6 gives 40 % down to 10 % in steps of 5; any other value 25 %.
int EdfInsetPercent(int size);
// "EDF"/"Pos": 0 reads as bottom-left, negative values and values above 4 as top-right.
int EdfInsetCorner(int pos);
// "EDF"/"Method" clamped to the library's three fusion methods.
int EdfFusionMethod(int method);
// The warning of a library event that stops the view: "ids_memory" for running out of memory.
const char* EdfErrorText(int code);

// The inset of the live frame (frameWidth x frameHeight) at a corner of the client area.
RECT EdfInsetRect(const RECT& client, int corner, int percent, int frameWidth, int frameHeight);

// The inset and its drag. Each handler answers whether the view must repaint; the mouse and key handlers
// also say whether they took the input (otherwise it goes on to the image view).
class EdfInset {
 public:
  EdfInset(int corner, int percent) : corner_(corner), percent_(percent) {}

  void SetPercent(int percent) { percent_ = percent; }
  int corner() const { return corner_; }
  int percent() const { return percent_; }
  bool dragging() const { return dragging_; }
  int dropCorner() const { return dropCorner_; }

  // The frame size and client area the inset is laid out in.
  void Layout(const RECT& client, int frameWidth, int frameHeight) {
    client_ = client;
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
  }
  RECT Rect() const { return RectAt(corner_); }
  RECT RectAt(int corner) const { return EdfInsetRect(client_, corner, percent_, frameWidth_, frameHeight_); }
  // The corner outlined as the drop place while dragging, 0 for none.
  int OutlinedCorner() const { return dragging_ ? dropCorner_ : 0; }

  struct Result {
    bool taken = false;
    bool repaint = false;
  };
  Result ButtonDown(POINT p, bool running);
  // Over the inset without a drag the move is taken too (the view shows the arrow cursor).
  Result MouseMove(POINT p);
  Result ButtonUp();
  // Any key cancels a drag; the corner stays.
  Result Key();

 private:
  int corner_;
  int percent_;
  bool dragging_ = false;
  int dropCorner_ = 0;
  RECT client_{};
  int frameWidth_ = 0;
  int frameHeight_ = 0;
};

}  // namespace compose
