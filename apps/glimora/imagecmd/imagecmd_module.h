// The image view's image commands: colour and tone, geometry, the filter sheet, histogram, line profile and
// grid divide, each in the view's menus; the main frame's automatic-correction settings.
#pragma once

#include "platform/wstr.h"

class CScopeView;
class CScopeApp;

namespace imagecmd {

// The commands, their update handlers, menu items and dialog templates (once, at start-up; again only adds
// the menu when it was replaced).
void RegisterImageCommands(CScopeApp& app);

// What every command that changes the image does first: the view must accept image commands (and, when
// refuseDeep, hold an image of at most 8 bits a channel); the undo history's first state takes the image as
// it is. False when the command ends here.
bool BeginImageEdit(CScopeView& view, bool refuseDeep);
// What it does after a change: one undo step with the text, the view refreshed (with changeFlags) and marked
// edited.
void EndImageEdit(CScopeView& view, WStringView undoText, int changeFlags);

}  // namespace imagecmd
