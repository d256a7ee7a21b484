#include "testing/trigger_walk.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "camera/balance_dlg.h"
#include "camera/camera_pane.h"
#include "camera/devices.h"
#include "camera/trigger_panel.h"
#include "capture/capture_module.h"
#include "capture/video_frame.h"
#include "widgets/propsheet.h"
#include "testing/live_frame.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "testing/walk_wait.h"
#include "widgets/shot/shot_app.h"

using glimora_testing::Frame;
using glimora_testing::LiveFrame;
using glimora_testing::Shown;

namespace {

// The trigger walk's waits poll every 50 ms.
void Until(std::function<bool()> test, std::function<void()> next, std::function<void()> fail, const char* what) {
  glimora_testing::WaitFor(std::move(test), std::move(next), std::move(fail), what, 50);
}

// The camera pane scrolled so that the group is at its top.
void ScrollTo(QWidget* group) {
  auto* scroll = TheCameraPane()->findChild<QScrollArea*>();
  if (scroll && scroll->widget()) scroll->verticalScrollBar()->setValue(group->mapTo(scroll->widget(), QPoint(0, 0)).y());
}

bool SettingRole(const std::string& r) {
  for (const char* k : {"sampling", "framerate", "bitrate", "codec", "binning", "blacklevel", "sharpen", "denoise"})
    if (r == k) return true;
  return false;
}


// Opens the device-list source whose id holds `idPart`, waits for its frames and the group of `role`, opens
// only that group and pictures the screen as <shot>-<role>.png.
void PictureSource(CScopeApp& app, const QString& shot, const char* idPart, const char* role,
                   std::function<void(bool)> next) {
  const auto& list = CameraDeviceList();
  size_t i = 0;
  while (i < list.size() && WToUtf8(list[i].id).find(idPart) == std::string::npos) ++i;
  if (i == list.size()) {
    std::fprintf(stderr, "walk: no %s source in the device list\n", idPart);
    return next(false);
  }
  const std::string wanted = role;
  auto group = [wanted]() -> CCameraGroup* {
    CCameraPane* pane = TheCameraPane();
    if (pane)
      for (CCameraGroup* g : pane->Groups())
        if (g->spec().role == wanted) return g;
    return nullptr;
  };
  app.MainFrame()->SendMessage(WM_COMMAND, ids::kCmdDeviceFirst + static_cast<UINT>(i));
  auto start = std::make_shared<uint64_t>(Shown());
  Until([=] {
    CCameraGroup* g = group();
    return g && g->isVisible() && Shown() > *start + 5;
  }, [=] {
    for (CCameraGroup* g : TheCameraPane()->Groups()) g->SetCollapsed(g->spec().role != wanted);
    ScrollTo(group());
    QTimer::singleShot(800, [=] {
      QString file = shot;
      file.replace(QStringLiteral(".png"), QStringLiteral("-%1.png").arg(QString::fromStdString(wanted)));
      const bool ok = glimora_shot::SaveScreen(file);
      std::printf("walk: %s group of %s pictured %s\n", wanted.c_str(), idPart, ok ? "saved" : "failed");
      next(ok);
    });
  }, [next] { next(false); }, idPart);
}

// The trigger sheet's image handling chosen as a person does (the panel's Options button, the first page's
// radio; "Save to disk" into `folder`), then applied.
bool ChooseImageHandling(CCameraTriggerDlg* panel, int radio, const QString& folder) {
  bool applied = false;
  SetSheetAnswerer([&](CPropertySheet& sheet) -> INT_PTR {
    CPropertyPage* page = sheet.GetPage(0);
    page->CheckRadioButton(1638, 1495, radio);
    page->SendMessage(WM_COMMAND, static_cast<WPARAM>(radio));
    if (!folder.isEmpty()) page->SetDlgItemText(1039, QtToW(folder));
    applied = sheet.PressOk();
    return applied ? IDOK : IDCANCEL;
  });
  panel->ControlAs<QPushButton>(1478)->click();
  SetSheetAnswerer(nullptr);
  return applied;
}

// The triggered images as the sheet says: three of a sequence saved to disk (every frame the camera
// delivers, none lost), then the image of a Single in a new window; then back to the video window.
void TriggeredImages(CScopeApp& app, CCameraTriggerDlg* panel, std::function<void(bool)> done) {
  auto fail = [done] { done(false); };
  const QString folder = QDir::home().filePath("triggered");
  QDir().mkpath(folder);
  if (!ChooseImageHandling(panel, 1495, folder)) return done(false);
  panel->ControlAs<QLineEdit>(kFieldCount)->setText("3");
  panel->ControlAs<QPushButton>(1471)->click();
  auto files = [folder] { return QDir(folder).entryList(QDir::Files).size(); };
  Until([=] { return Frame().Session().trigger.state == trigger_state::kIdle && files() >= 3 && CaptureServicesOf().saves.Pending() == 0; }, [=, &app] {
    std::printf("walk: a triggered sequence of 3 saved %d files\n", static_cast<int>(files()));
    if (files() != 3) return done(false);
    if (!ChooseImageHandling(panel, 1492, {})) return done(false);
    CMainFrame* main = app.MainFrame();
    const size_t windows = main->Children().size();
    panel->ControlAs<QPushButton>(1467)->click();
    Until([=] { return main->Children().size() == windows + 1 && Frame().Session().trigger.state == trigger_state::kIdle; }, [=] {
      std::printf("walk: a Single's image in a new window (%zu windows)\n", main->Children().size());
      Frame().MDIActivate();
      done(ChooseImageHandling(panel, 1638, {}));
    }, fail, "the Single's image window");
  }, fail, "the saved images of the sequence");
}

}  // namespace

void StartTriggerWalk(CScopeApp& app, const QString& shot, std::function<void(bool)> done) {
  auto fail = [done] { done(false); };
  CScopeApp* self = &app;
  RefreshCameraList();
  if (CameraDeviceList().empty()) {
    std::fprintf(stderr, "walk: the device list is empty\n");
    return done(false);
  }
  app.MainFrame()->SendMessage(WM_COMMAND, ids::kCmdDeviceFirst);
  Until([] { return Shown() >= 5; }, [=] {
    Frame().MDIActivate();
    Frame().SubWindow()->showMaximized();
    CCameraPane* pane = TheCameraPane();
    auto* panel = pane ? dynamic_cast<CCameraTriggerDlg*>(pane->CapturePanelDialog()) : nullptr;
    if (!panel) {
      std::fprintf(stderr, "walk: no trigger panel (variant %d)\n", pane ? pane->PanelVariant() : -1);
      return done(false);
    }
    panel->ControlAs<QRadioButton>(1461)->click();
    if (Frame().Session().trigger.mode != 1) {
      std::fprintf(stderr, "walk: not in software-trigger mode\n");
      return done(false);
    }
    // The frames of video mode still on their way are not the sequence's.
    auto seen = std::make_shared<uint64_t>(0);
    auto settled = std::make_shared<int>(0);
    Until([seen, settled] {
      const uint64_t now = Shown();
      *settled = now == *seen ? *settled + 1 : 0;
      *seen = now;
      return *settled >= 10;
    }, [=] {
      // A short exposure typed as a person would: 0 s 20 ms 0 µs.
      panel->ControlAs<QLineEdit>(kFieldSeconds)->setText("0");
      panel->ControlAs<QLineEdit>(kFieldMillis)->setText("20");
      panel->ControlAs<QLineEdit>(kFieldMicros)->setText("0");
      panel->ControlAs<QLineEdit>(kFieldCount)->setText("4");
      const uint64_t before = Shown();
      panel->ControlAs<QPushButton>(1471)->click();
      // The live view reports each delivered frame to the trigger panel itself.
      Until([=] { return Frame().Session().trigger.state == trigger_state::kIdle; }, [=] {
        std::printf("walk: trigger sequence of %u: %llu frames arrived\n", panel->logic.sequenceDone,
                    static_cast<unsigned long long>(Shown() - before));
        // One more Single for the picture: the panel in trigger mode, idle again.
        panel->ControlAs<QPushButton>(1467)->click();
        Until([=] { return Frame().Session().trigger.state == trigger_state::kIdle; }, [=] {
          for (CCameraGroup* g : pane->Groups())
            if (g->spec().role == "whitebalance") g->SetCollapsed(false);
          QTimer::singleShot(800, [=] {
            const bool ok = glimora_shot::SaveScreen(shot);
            std::printf("walk: trigger panel pictured %s, %llu frames after the sequence\n", ok ? "saved" : "failed",
                        static_cast<unsigned long long>(Shown() - before));
            if (!ok || panel->logic.sequenceDone != 4) return done(false);
            TriggeredImages(*self, panel, [=](bool handled) {
            if (!handled) return done(false);
            // The setting groups the camera offers, open, the others closed.
            QWidget* first = nullptr;
            for (CCameraGroup* g : pane->Groups()) {
              const bool setting = SettingRole(g->spec().role);
              g->SetCollapsed(!setting);
              if (setting && g->isVisible()) {
                std::printf("walk: setting group %s shown\n", g->spec().role.c_str());
                if (!first) first = g;
              }
            }
            if (!first) {
              std::fprintf(stderr, "walk: no setting group shown\n");
              return done(false);
            }
            ScrollTo(first);
            QTimer::singleShot(800, [=] {
              QString settings = shot;
              settings.replace(QStringLiteral(".png"), QStringLiteral("-settings.png"));
              if (!glimora_shot::SaveScreen(settings)) return done(false);
              // The capture library's own cameras: the bit rate of a newer Kfb, the codec of a Kfc.
              PictureSource(*self, shot, "kfb:40", "bitrate", [=](bool kfb) {
                if (!kfb) return done(false);
                PictureSource(*self, shot, "kfc", "codec", done);
              });
            });
            });
          });
        }, fail, "frame of the single trigger");
      }, fail, "end of the sequence");
    }, fail, "quiet after video mode");
  }, fail, "live frames");
}
