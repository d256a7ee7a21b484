// The start of a walk over the whole program: `glimora-<name> ARGUMENTS` with every area registered as the
// program registers them and the shipped libraries bound.
#pragma once

#include <QApplication>

#include <cstdio>
#include <functional>

#include "app/areas.h"
#include "capture/capture_module.h"
#include "shell/app.h"
#include "shell/libraries.h"
#include "shell/shot/walk_run.h"

namespace glimora_shot {

struct ProgramWalk {
  const char* name = "walk";       // the walk's name, the prefix of each line it prints
  const char* usage = "PICTURE";   // the arguments, for the usage line
  int arguments = 1;
  int deadline_ms = 240000;
  std::function<int()> beforeStart;              // fixtures, once the application exists; non-zero ends with it
  std::function<void(CScopeApp&)> afterStart;    // e.g. files opened as from the command line
  std::function<void(CScopeApp&)> walk;
};

// Gives 5 for missing arguments, what beforeStart gives when it is not 0, 3 when the program does not start,
// else what RunWalk gives.
inline int RunProgramWalk(int argc, char** argv, const ProgramWalk& w) {
  Outcome().name = w.name;
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Glimora");
  if (argc < 1 + w.arguments) {
    std::fprintf(stderr, "usage: glimora-%s %s\n", w.name, w.usage);
    return 5;
  }
  if (w.beforeStart)
    if (const int r = w.beforeStart()) return r;
  CapdeckLibraries libraries(ShippedMakerLibraries());
  CScopeApp app;
  RegisterAreas(app);
  StartupOptions options;
  options.makers = &libraries;
  if (!app.Start(options)) return 3;
  if (w.afterStart) w.afterStart(app);
  return RunWalk(app, w.deadline_ms, [&] { w.walk(app); });
}

}  // namespace glimora_shot
