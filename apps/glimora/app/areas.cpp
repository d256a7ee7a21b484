/*
 * Hooks the application's areas into one CScopeApp by calling their registration functions in a
 * fixed sequence. It has to run before the application starts, and once per process, because a
 * second run would enter the handlers again. Links between areas are made here too, through hooks
 * and a callback.
 */
#include "app/areas.h"

#include "batch/batch_module.h"
#include "browser/browser_area.h"
#include "camera/camera_module.h"
#include "capture/capture_module.h"
#include "compose/compose_module.h"
#include "compose/edf_sheet_area.h"
#include "count/count_module.h"
#include "dbview/db_frame.h"
#include "dbview/db_module.h"
#include "edf/edf.h"
#include "filters/filters_module.h"
#include "imagecmd/imagecmd_module.h"
#include "measureview/view_manager.h"
#include "props/props_module.h"
#include "report/report_menu.h"
#include "shell/app.h"
#include "table/table_module.h"
#include "view/view_module.h"

void RegisterAreas(CScopeApp& app) {
  RegisterImageViews(app);
  filters::RegisterFilterArea();
  imagecmd::RegisterImageCommands(app);
  RegisterCameraArea(app);
  RegisterCaptureArea(app);
  table::RegisterMeasureTable(app);
  props::RegisterPropertyPane(app);
  RegisterMeasureArea(&app);
  RegisterBrowserArea(app);
  count::RegisterCountArea();
  compose::RegisterComposeArea(app);
  compose::RegisterSheetCommands(app);
  report::RegisterReportArea(app);
  // The focus-stacking worker lives from start-up to exit.
  app.hooks.edfStartWorker = EdfStartWorker;
  app.hooks.edfStopWorker = EdfStopWorker;
  RegisterDatabaseArea(app);
  // Lets the database area update the report menu through a callback; the templates are fetched at
  // each update, not once at registration.
  SetDbReportMenuUpdate([](CCmdUI& ui, bool enabled) { report::UpdateReportMenu(ui, report::ReportTemplates(), enabled); });
  batch::RegisterBatchArea(app);
}
