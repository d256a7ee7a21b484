// What an image view does with measurement input: mouse and keys to the tool of the current type (with the
// layer made current first), the Shift/Ctrl step, the edit commands, and the paint of objects, handles,
// labels and the tool's band. The image view's measurement hook calls it.
#pragma once

#include "measure/draw.h"
#include "platform/win32.h"

class CMeasureManager;

// The view's edit commands.
constexpr int kViewCmdDelete = 57632, kViewCmdCut = 57635, kViewCmdCopy = 57634, kViewCmdPaste = 57637, kViewCmdSelectAll = 30778,
              kViewCmdSelectTool = 30864;

class MeasureViewInput {
 public:
  explicit MeasureViewInput(CMeasureManager& m) : m_(m) {}
  void LButtonDown(UINT flags, POINT client);
  void LButtonUp(UINT flags, POINT client);
  void MouseMove(UINT flags, POINT client);
  void RButtonDown(UINT flags, POINT client);
  void RButtonUp(UINT flags, POINT client);
  // Keys to the tool; a Shift or Ctrl press sends the tool a move at the cursor with the step flag.
  bool KeyDown(UINT vk, UINT repeat, UINT flags, POINT cursor);
  // True when the command was one of the edit commands and acted.
  bool Command(int id);
  // Objects, the selection's handles, labels and the tool's band, in the renderer of the view.
  void Paint(ShapeDrawing& out, bool d2d);

 private:
  // The layer the tools work on; false when there is none to work on.
  bool Prepare();
  CMeasureManager& m_;
};
