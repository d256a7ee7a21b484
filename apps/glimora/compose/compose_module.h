// The composition area's start-up: the colour composite of the thumbnail view's selected images, its
// result window, and the dialogs' resources.
#pragma once

class CScopeApp;

namespace compose {

void RegisterComposeArea(CScopeApp& app);
// The still composite window while it is open, else null (tests).
class CDialogColorComposite;
CDialogColorComposite* StillCompositeWindow();

}  // namespace compose
