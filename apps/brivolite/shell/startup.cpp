#include "startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QDesktopWidget>
#include <QDockWidget>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "hv_camera.h"
#include "hv_camera_panels.h"
#include "hv_ctrl_panel.h"
#include "identity.h"
#include "lib_loader.h"
#include "main_window.h"
#include "hv_tab_widget.h"
#include "map_loader.h"
#include "panel_walk.h"

namespace {
void scheduleScreenshot(MainWindow& w) {
  const QString target = qEnvironmentVariable("BRIVOLITE_SCREENSHOT");
  if (target.isEmpty()) return;
  // Without a window manager nothing maximises the window: give it the screen, and show the measurement dock
  // too so that the picture holds every dock.
  if (QScreen* screen = QGuiApplication::primaryScreen()) w.setGeometry(screen->availableGeometry());
  if (w.bottomDock->isHidden()) w.onInfoBtnClicked();
  // BRIVOLITE_OPEN_CAMERA=1 opens the first listed camera, so that the picture shows it live; 2 also works
  // its panels as a person would (exposure, one-push white balance, flip, resolution, snapshot) and prints
  // what the camera took on.
  int wait = 1500;
  const int open = qEnvironmentVariableIntValue("BRIVOLITE_OPEN_CAMERA");
  if (open >= 1) {
    wait = 4000;
    QTimer::singleShot(300, &w, [&w] {
      const QList<HVCamList> cams = w.ctrlPanel->camListPanel()->getCamList();
      if (!cams.isEmpty()) w.ctrlPanel->onCamClicked(cams[0]);
      for (HvPanel* p : {static_cast<HvPanel*>(w.ctrlPanel->expPanel()), static_cast<HvPanel*>(w.ctrlPanel->wbPanel()),
                         static_cast<HvPanel*>(w.ctrlPanel->flipPanel())})
        if (p->isCollapse()) p->changePanelStatus();
    });
  }
  // The screenshot closes the program; the walk takes it itself once its last step is done.
  auto screenshot = [&w, target] {
    QScreen* screen = QGuiApplication::primaryScreen();
    const bool ok = screen && screen->grabWindow(0).save(target, "PNG");
    printf("screenshot: tabs %d\n", w.viewTabs->count());
    fflush(stdout);
    // Nobody is there to answer whether to keep a snapshot: it is not saved.
    w.viewTabs->ask = [](const QString&, unsigned, unsigned) { return 1u; };
    w.close();
    QCoreApplication::exit(ok ? 0 : 2);
  };
  if (open >= 3) {
    schedulePanelWalk(w, open, screenshot);
    return;
  }
  if (open == 2) {
    // Each step waits for what the one before it brought about (a loaded machine opens the camera late),
    // checking every 100 ms and going on after a generous limit anyway.
    struct Step {
      std::function<bool()> ready;
      std::function<void()> run;
      int delayMs;
    };
    auto camera = [&w] { return w.ctrlPanel->camera; };
    auto widthBefore = std::make_shared<int>(0);
    auto steps = std::make_shared<std::vector<Step>>(std::vector<Step>{
        {[camera] { return camera() && camera()->totalFrames() > 3; },
         [&w] {
           HvNExpPanel* exp = w.ctrlPanel->expPanel();
           if (exp->autoBox->isChecked()) exp->autoBox->click();
           exp->timeSlider->setValue(exp->timeSlider->value() +
                                     (exp->timeSlider->maximum() - exp->timeSlider->value()) / 12);
           w.ctrlPanel->wbPanel()->onePushButton->click();
           w.ctrlPanel->flipPanel()->vBox->click();
         },
         0},
        {[] { return true; }, [&w] { w.ctrlPanel->capturePanel()->snapButton->click(); }, 1300},
        {[&w] { return w.viewTabs->count() >= 2; },
         [&w, camera, widthBefore] {
           if (camera()) *widthBefore = camera()->frameWidth();
           QComboBox* res = w.ctrlPanel->capturePanel()->previewBox;
           if (res->count() > 1) res->setCurrentIndex((res->currentIndex() + 1) % res->count());
         },
         0},
        {[camera, widthBefore] { return camera() && camera()->frameWidth() != *widthBefore; },
         [&w] {
           const CameraParam* p = w.ctrlPanel->camera ? &w.ctrlPanel->camera->currentParams() : nullptr;
           if (!p) return;
           printf("walk: auto %lld exposure %lld vflip %lld resolution %lld tabs %d frame %dx%d\n",
                  static_cast<long long>((*p)[kAutoExposureEnable].value),
                  static_cast<long long>((*p)[kExposureTime].value), static_cast<long long>((*p)[kVFlip].value),
                  static_cast<long long>((*p)[kPreviewResolution].value), w.viewTabs->count(),
                  w.ctrlPanel->camera->frameWidth(), w.ctrlPanel->camera->frameHeight());
           fflush(stdout);
           w.viewTabs->setCurrentIndex(0);
         },
         1700},
    });
    auto index = std::make_shared<size_t>(0);
    auto waited = std::make_shared<int>(0);
    auto poll = new QTimer(&w);
    QObject::connect(poll, &QTimer::timeout, &w, [steps, index, waited, poll, screenshot] {
      if (*index >= steps->size()) {
        poll->stop();
        QTimer::singleShot(500, poll, screenshot);
        return;
      }
      Step& st = (*steps)[*index];
      *waited += 100;
      if (*waited < st.delayMs) return;
      if (!st.ready() && *waited < st.delayMs + 15000) return;
      st.run();
      ++*index;
      *waited = 0;
    });
    QTimer::singleShot(1200, poll, [poll] { poll->start(100); });
    return;
  }
  QTimer::singleShot(wait, &w, screenshot);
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
