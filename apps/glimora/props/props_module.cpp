#include "props/props_module.h"

#include "props/optionsheet.h"
#include "props/pane.h"
#include "shell/app.h"
#include "shell/mainframe.h"

namespace props {

void RegisterPropertyPane(CScopeApp& app) {
  RegisterOptionSheetTemplates();
  auto measurePanes = app.hooks.createMeasurePanes;
  app.hooks.createMeasurePanes = [measurePanes](CMainFrame& frame, CDockablePane* tabHost, int width) {
    if (measurePanes && !measurePanes(frame, tabHost, width)) return false;
    return CreatePropertyPane(frame, tabHost) != nullptr;
  };
}

}  // namespace props
