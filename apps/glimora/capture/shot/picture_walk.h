// The start of a walk over one picture: `glimora-<name> FOLDER PICTURE` writes its picture into FOLDER, starts the
// real program with the capture library and the areas the walk needs, opens the picture from the command line
// and runs the walk, which pictures the window as PICTURE.
#pragma once

#include <QApplication>
#include <QImage>
#include <QString>

#include <cstdio>
#include <functional>

#include "capture/capture_module.h"
#include "platform/wstr.h"
#include "shell/app.h"
#include "shell/libraries.h"
#include "shell/shot/walk_run.h"
#include "view/view_module.h"

namespace glimora_shot {

struct PictureWalk {
  const char* name = "walk";  // the walk's name, the prefix of each line it prints
  const char* file = "picture.png";  // the picture's file name in FOLDER
  int deadline_ms = 180000;
  std::function<QImage()> picture;                // made once the application exists (it may draw text)
  std::function<void(CScopeApp&)> areas;          // registers every area the walk uses
  std::function<void(CScopeApp&, const QString& folder, const QString& picture)> walk;
};

// Gives 5 for missing arguments, 6 when the picture cannot be written, 3 when the program does not start, else
// what RunWalk gives.
inline int RunPictureWalk(int argc, char** argv, const PictureWalk& w) {
  Outcome().name = w.name;
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Glimora");
  if (argc < 3) {
    std::fprintf(stderr, "usage: glimora-%s FOLDER PICTURE\n", w.name);
    return 5;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]), picture = QString::fromLocal8Bit(argv[2]);
  const QString file = WriteFixture(folder, w.file, w.picture());
  if (file.isEmpty()) return 6;
  CapdeckLibraries libraries(ShippedMakerLibraries());
  CScopeApp app;
  w.areas(app);
  StartupOptions options;
  options.makers = &libraries;
  if (!app.Start(options)) return 3;
  OpenCommandLineFiles({QtToW(file)});
  return RunWalk(app, w.deadline_ms, [&] { w.walk(app, folder, picture); });
}

}  // namespace glimora_shot
