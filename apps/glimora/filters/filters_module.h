// The filters' place in the application: the image view's eight filter dialogs and four one-shot filters
// over the image-processing library, as commands of the image view and a pop-up of the image window's menu.
#pragma once

class CScopeView;

namespace filters {

// Once, before the application starts and after the image views are registered.
void RegisterFilterArea();

// The view's command (a dialog command or a one-shot one): what the menu item does.
void RunFilterCommand(CScopeView& view, unsigned command);

}  // namespace filters
