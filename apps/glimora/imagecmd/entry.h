// The entry operations of the image commands that change the image through a dialog or at once: each takes
// the view's image slot and the view, runs its dialog, applies the engine's operation and records one undo
// step; 1 when the image changed, 0 otherwise (nothing recorded, the image as it was).
#pragma once

#include "platform/wstr.h"

class CScopeView;

namespace imagecmd {

int QuantizeColorsWithUndo(void** slot, CScopeView* view);
// 90, 180 and 270 at once; other angles through the rotate dialog.
int RotateImageWithUndo(void** slot, CScopeView* view, int angle);
int ResizeImageWithUndo(void** slot, CScopeView* view);
int PseudoColorWithUndo(void** slot, CScopeView* view);
// The selection (edges + 0.5, truncated; right and bottom inclusive) cut out.
int CropImageWithUndo(void** slot, CScopeView* view);

// The undo texts of the exact rotations: "Rotation: 90°" and its likes.
WString QuarterTurnText(int angle);

void RegisterEntryCommands();
void RegisterEntryTemplates();

}  // namespace imagecmd
