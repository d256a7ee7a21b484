// Glimora: the application's start, its message loop and its end.
//
//   Glimora [image files...]
#include <QApplication>

#include "camera/camera_module.h"
#include "capture/capture_module.h"
#include "filters/filters_module.h"
#include "imagecmd/imagecmd_module.h"
#include "measureview/view_manager.h"
#include "props/props_module.h"
#include "shell/app.h"
#include "table/table_module.h"
#include "view/view_module.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Glimora");
  CapdeckLibraries libraries(ShippedMakerLibraries());  // outlives the application
  CScopeApp app;
  RegisterImageViews(app);
  filters::RegisterFilterArea();
  imagecmd::RegisterImageCommands(app);
  RegisterCameraArea(app);
  RegisterCaptureArea(app);
  table::RegisterMeasureTable(app);
  props::RegisterPropertyPane(app);
  RegisterMeasureArea(&app);
  StartupOptions options;
  options.makers = &libraries;
  if (!app.Start(options)) return 1;
  std::vector<WString> files;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) files.push_back(QtToW(args[i]));
  OpenCommandLineFiles(files);
  const int result = QApplication::exec();
  app.ExitInstance();
  return result;
}
