// Glimora: the application's start, its message loop and its end.
#include <QApplication>

#include "shell/app.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Glimora");
  CScopeApp app;
  StartupOptions options;
  if (!app.Start(options)) return 1;
  const int result = QApplication::exec();
  app.ExitInstance();
  return result;
}
