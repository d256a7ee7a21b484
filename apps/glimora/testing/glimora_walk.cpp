// The real program for the tests under Xvfb: the application's own start-up with a hook that works the
// window as a person would and saves pictures of the screen. Built with the tests only; the shipped program
// has no such switches.
//
//   glimora-walk --screenshot FILE [--menu-shot FILE] [--deadline SECONDS] [image files...]
//   glimora-walk --camera-walk FOLDER --screenshot FILE [--deadline SECONDS]
//
// The first picture shows the main frame; --menu-shot opens the File menu and pictures it. With
// --camera-walk the picture shows the first camera of the device list live (camera_walk.h), and the
// captures go to FOLDER. The program quits after the last picture with 0 when every step succeeded.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "camera/camera_module.h"
#include "capture/capture_module.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "testing/camera_walk.h"

namespace {

bool grabScreen(const QString& file) {
  QScreen* screen = QGuiApplication::primaryScreen();
  return !file.isEmpty() && screen && screen->grabWindow(0).save(file, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Glimora");
  QString shot, menuShot, cameraWalk;
  int deadline = 60;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) shot = argv[++i];
    else if (!std::strcmp(argv[i], "--menu-shot") && i + 1 < argc) menuShot = argv[++i];
    else if (!std::strcmp(argv[i], "--deadline") && i + 1 < argc) deadline = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--camera-walk") && i + 1 < argc) cameraWalk = argv[++i];
  }
  CapdeckLibraries libraries(ShippedMakerLibraries());  // outlives the application
  CScopeApp app;
  RegisterCameraArea(app);
  RegisterCaptureArea(app, SaveQueueEnv{{}, {}, {}, {}, [](const WString& path) {
                                          std::printf("walk: saved %s\n", WToUtf8(path).c_str());
                                        }, {}});
  StartupOptions options;
  options.makers = &libraries;
  if (!app.Start(options)) {
    std::fprintf(stderr, "walk: start-up failed\n");
    return 3;
  }
  bool ok = true;
  QTimer::singleShot(deadline * 1000, [] {
    std::fprintf(stderr, "walk: deadline passed\n");
    QCoreApplication::exit(4);
  });
  // Let the window settle (maximised, laid out, painted), then picture it.
  QTimer::singleShot(1500, [&] {
    CMainFrame* f = app.MainFrame();
    if (!cameraWalk.isEmpty()) {
      StartCameraWalk(app, CameraWalk{shot, cameraWalk}, [&ok, f](bool walked) {
        ok = walked && ok;
        f->close();
      });
      return;
    }
    std::printf("walk: main frame %dx%d, panes camera %d folders %d undo %d\n", f->width(), f->height(),
                f->Pane(24) != nullptr, f->Pane(22) != nullptr, f->Pane(23) != nullptr);
    ok = grabScreen(shot) && ok;
    if (menuShot.isEmpty()) {
      f->close();
      return;
    }
    QMenu* file = f->menuBar()->actions().value(0) ? f->menuBar()->actions().value(0)->menu() : nullptr;
    if (!file) {
      ok = false;
      f->close();
      return;
    }
    f->menuBar()->setActiveAction(f->menuBar()->actions().value(0));
    QTimer::singleShot(800, [&, f, file] {
      ok = grabScreen(menuShot) && ok;
      std::printf("walk: file menu \"%s\"\n", f->menuBar()->actions().value(0)->text().toUtf8().constData());
      file->close();
      f->close();
    });
  });
  const int r = QApplication::exec();
  app.ExitInstance();
  std::fflush(stdout);
  return r != 0 ? r : (ok ? 0 : 2);
}
