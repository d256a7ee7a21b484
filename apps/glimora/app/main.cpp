// Glimora: the application's start, its message loop and its end.
//
//   Glimora [image files...]
#include <QApplication>

#include "app/areas.h"
#include "capture/capture_module.h"
#include "shell/app.h"
#include "view/view_module.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Glimora");
  CapdeckLibraries libraries(ShippedMakerLibraries());  // outlives the application
  CScopeApp app;
  RegisterAreas(app);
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
