// The composition sheets' start-up: their templates, the application's commands that run them over the
// open images (focus stacking, stitching, HDR, page layout, image stacking), and the main window's handling
// of the results they send it.
#pragma once

#include <vector>

class CScopeApp;
class CScopeView;

namespace compose {

void RegisterSheetCommands(CScopeApp& app);

// The open still views with an image, in window order (live views are left out).
std::vector<CScopeView*> OpenStillViews(CScopeApp& app);

}  // namespace compose
