// Glimora: the application's start, its message loop and its end.
#include <QApplication>

#include "camera/camera_module.h"
#include "capture/capture_module.h"
#include "shell/app.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Glimora");
  CapdeckLibraries libraries(ShippedMakerLibraries());  // outlives the application
  CScopeApp app;
  RegisterCameraArea(app);
  RegisterCaptureArea(app);
  StartupOptions options;
  options.makers = &libraries;
  if (!app.Start(options)) return 1;
  const int result = QApplication::exec();
  app.ExitInstance();
  return result;
}
