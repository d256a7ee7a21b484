/*
 * Binds the libraries, then builds the string map and the window, runs the event loop and takes
 * things down in reverse. The loader is a local, so it outlives the window and the application
 * object. When binding fails, neither map nor window is made and the reason goes to stderr.
 */
#include "startup.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QStringList>

#include <cstdio>

#include "identity.h"
#include "lib_loader.h"
#include "main_window.h"
#include "map_loader.h"
#ifdef Q_OS_WIN
#include <memory>

#include "hv_scamera.h"
#include "win_uvc_factory.h"
#endif

int exe_main(int argc, char** argv, const StartupHook& shown) {
  g_langcnt = 18;
  g_zoomcnt = 12;
  // Qt derives the default settings location from these names, so they are set before anything
  // that could open it.
  QCoreApplication::setOrganizationName(QString::fromLatin1(get__APP_ORG_NAME()));
  QCoreApplication::setOrganizationDomain(QString::fromLatin1(get__APP_ORG_DOMAIN()));
  QCoreApplication::setApplicationName(QString::fromLatin1(get__APP_NAME()));
  QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

  int code = -1;
  auto* app = new QApplication(argc, argv);
  HVLibLoader loader;
  if (loader.initLoader()) {
#ifdef Q_OS_WIN
    // The UVC cameras over DirectShow; their Motion-JPEG frames go through the network-camera library's decoder.
    HvSCameraF::install(std::make_unique<HVSCMOSCAMERAWIN>(
        UvcBrandNames{get__TARVO2P(), get__FENN2B(), get__FENN2A()},
        MjpegDecoderApi{loader.net.MJPGDecoderOpen, loader.net.MJPGDecoderDecode, loader.net.MJPGDecoderClose}));
#endif
    auto* map = new MapLoader;
    auto* window = new MainWindow;
    const QRect desktop = QApplication::desktop()->geometry();
    // Centres a 1000 x 800 window: a 1920 x 1080 desktop gives (460, 140).
    window->move((desktop.width() - 1000) / 2, (desktop.height() - 800) / 2);
    window->setWindowState(Qt::WindowMaximized);
    app->installEventFilter(window);
    QStringList files;
    // QApplication has already removed the options it recognises from argc and argv; argv[0] is
    // the program itself.
    for (int i = 1; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);
    window->openImageFiles(files);
    window->show();
    if (shown) shown(*window);
    code = app->exec();
    // Widgets must be gone before the QApplication is deleted.
    delete window;
    delete map;
  } else {
    // No window and no message box; one line for whoever started the program from a shell.
    fprintf(stderr, "%s: %s\n", get__APP_NAME(), qPrintable(loader.failure()));
  }
  delete app;
  return code;
}
