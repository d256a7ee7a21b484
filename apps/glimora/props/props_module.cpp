/*
 * Hooks the property pane and the measurement defaults sheet into the application: it wraps the
 * pane creation hook, installs the text dialog and the defaults sheet, and maps three commands to
 * sheet pages 0, 1 and 2.
 */
#include "props/props_module.h"

#include "measure/services.h"
#include "props/optionsheet.h"
#include "props/pane.h"
#include "props/unitpage.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "table/pane.h"

namespace props {

void RegisterPropertyPane(CScopeApp& app) {
  RegisterOptionSheetTemplates();
  // The earlier hook is copied before being replaced and runs first, so what it makes is there
  // when the property pane is docked; if it fails, no property pane is made.
  auto measurePanes = app.hooks.createMeasurePanes;
  app.hooks.createMeasurePanes = [measurePanes](CMainFrame& frame, CDockablePane* tabHost, int width) {
    if (measurePanes && !measurePanes(frame, tabHost, width)) return false;
    return CreatePropertyPane(frame, tabHost) != nullptr;
  };
  SetTextDialog(RunTextDialog);
  table::SetMeasureDefaultsSheet([](int page, QWidget* parent) { ShowMeasureDefaults(page, parent); });
  const auto sheet = [](int page) {
    return [page](CMainFrame& f) { ShowMeasureDefaults(page, &f); };
  };
  const auto enabled = [](CMainFrame&, CCmdUI& ui) { ui.Enable(TRUE); };
  CMainFrame::Map()
      .Command(ids::kCmdMeasureDefaults, sheet(0))
      .Command(ids::kCmdUnitCustomize, sheet(1))
      .Command(ids::kCmdAngleUnit, sheet(2))
      .Update(ids::kCmdMeasureDefaults, enabled)
      .Update(ids::kCmdUnitCustomize, enabled)
      .Update(ids::kCmdAngleUnit, enabled);
}

}  // namespace props
