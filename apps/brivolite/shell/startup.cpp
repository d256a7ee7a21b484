#include "startup.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QDockWidget>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#include "identity.h"
#include "lib_loader.h"
#include "main_window.h"
#include "map_loader.h"

namespace {
void scheduleScreenshot(MainWindow& w) {
  const QString target = qEnvironmentVariable("BRIVOLITE_SCREENSHOT");
  if (target.isEmpty()) return;
  // Without a window manager nothing maximises the window: give it the screen, and show the measurement dock
  // too so that the picture holds every dock.
  if (QScreen* screen = QGuiApplication::primaryScreen()) w.setGeometry(screen->availableGeometry());
  if (w.bottomDock->isHidden()) w.onInfoBtnClicked();
  QTimer::singleShot(1500, &w, [&w, target] {
    QScreen* screen = QGuiApplication::primaryScreen();
    const bool ok = screen && screen->grabWindow(0).save(target, "PNG");
    w.close();
    QCoreApplication::exit(ok ? 0 : 2);
  });
}
}  // namespace

int exe_main(int argc, char** argv) {
  g_langcnt = 18;
  g_zoomcnt = 12;
  QCoreApplication::setOrganizationName(QString::fromLatin1(get__APP_ORG_NAME()));
  QCoreApplication::setOrganizationDomain(QString::fromLatin1(get__APP_ORG_DOMAIN()));
  QCoreApplication::setApplicationName(QString::fromLatin1(get__APP_NAME()));
  QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

  int code = -1;
  auto* app = new QApplication(argc, argv);
  HVLibLoader loader;
  if (loader.initLoader()) {
    auto* map = new MapLoader;
    auto* window = new MainWindow;
    const QRect desktop = QApplication::desktop()->geometry();
    window->move((desktop.width() - 1000) / 2, (desktop.height() - 800) / 2);
    window->setWindowState(Qt::WindowMaximized);
    app->installEventFilter(window);
    for (int i = 1; i < argc; ++i) window->openImageFile(QString::fromLocal8Bit(argv[i]));
    window->show();
    scheduleScreenshot(*window);
    code = app->exec();
    delete window;
    delete map;
  } else {
    // No window and no message box; one line for whoever started the program from a shell.
    fprintf(stderr, "%s: %s\n", get__APP_NAME(), qPrintable(loader.failure()));
  }
  delete app;
  return code;
}
