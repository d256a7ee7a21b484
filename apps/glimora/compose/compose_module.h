// The composition area's start-up: the colour composite of the thumbnail view's selected images, its
// result window, and the dialogs' resources.
#pragma once

#include <vector>

class CScopeApp;
class CScopeView;

namespace compose {

void RegisterComposeArea(CScopeApp& app);
// The still composite window while it is open, else null (tests).
class CDialogColorComposite;
CDialogColorComposite* StillCompositeWindow();
CDialogColorComposite* LiveCompositeWindow();
// The window showing the open composite's result, else null.
CScopeView* CompositeResultView();
// Opens the still composite over copies of these views' images, in this order (nothing while it is open).
void OpenStillComposite(CScopeApp& app, const std::vector<CScopeView*>& views);

}  // namespace compose
