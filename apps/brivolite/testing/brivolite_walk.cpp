// The real program for the tests under Xvfb: the application's own start-up with a hook that works the
// window as a person would and saves pictures of the screen. It is built only with the tests; the shipped
// program has no such switches.
//
//   brivolite-walk --screenshot FILE [--walk 0|1|2] [--dock-shot FILE] [--file-shot FILE]
//                  [--dialog-shots PREFIX] [--wait-unplug] [--ask-unplug] [--deadline SECONDS]
//                  [--save-into FOLDER] [--replug-uvc] [image files...]
//
// --walk 1 opens the first listed camera; 3 and 4 then walk the dark-field, histogram and trigger panels
// (panel_walk.h); 2 also sets manual exposure, one-push white balance, a flip,
// snaps, changes the resolution, records a few seconds, saves the snapshot by the saving rules and opens that
// file in an image tab, printing what the camera took on. The first picture shows the live tab; --file-shot
// pictures the opened file's tab and --dock-shot the camera column folded into the dock bar with one panel
// popped up; --dialog-shots opens the trigger options (both pages) and the time-lapse dialog as their buttons do
// and pictures each (PREFIX-trigger-options.png, PREFIX-io-control.png, PREFIX-time-lapse.png), cancelling
// them; --wait-unplug takes the picture once the camera has been live and the emulator has unplugged it
// (--ask-unplug, also spelt --unplug-uvc: the walk asks brivo-emucam, its parent, to unplug its cameras once the
// camera is live; --replug-uvc then plugs them back, opens the camera again, and does all that once more).
// --walk 3 takes a dark frame and waits for the live histogram; --walk 4 takes a software-triggered sequence
// (panel_walk.cpp); --walk 6 stitches and --walk 7 focus-stacks from the processing bar, --file-shot picturing
// the running tab (processing_walk.cpp; --preview WxH picks the live size first, --stitch-frames N stitches
// that many frames, 150 by default, --save-type png saves the result as PNG as the save settings would); --walk 8
// --save-into FOLDER writes every kind of file, the Save and the export into FOLDER and the others by the saving
// rules (save_walk.cpp); --qt-texts PREFIX saves the first image tab over its own file through the real save
// dialog, pictures the dialog and Qt's question whether to replace the file (PREFIX-save-dialog.png,
// PREFIX-replace.png), prints their texts and answers No and Cancel. The program quits after the last picture.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "hv_bars.h"
#include "hv_camera.h"
#include "hv_camera_panels.h"
#include "hv_ctrl_panel.h"
#include "hv_tab_widget.h"
#include "hv_trigger_dialogs.h"
#include "hv_view.h"
#include "main_window.h"
#include "panel_walk.h"
#include "startup.h"

namespace {

struct Options {
  QString screenshot, dockShot, fileShot, dialogShots, saveInto, qtTexts;
  ProcessingWalkOptions processing;
  int walk = 0;
  bool waitUnplug = false;
  bool askUnplug = false;
  bool replug = false;
};

struct Step {
  std::function<bool()> ready;  // waited for, up to a generous limit
  std::function<void()> run;
  int delayMs;  // waited at least, before ready is asked
};

bool grabScreen(const QString& file) {
  QScreen* screen = QGuiApplication::primaryScreen();
  return !file.isEmpty() && screen && screen->grabWindow(0).save(file, "PNG");
}

// Ends the run: 0 when every picture was saved.
void finish(MainWindow& w, bool ok) {
  printf("screenshot: tabs %d\n", w.viewTabs->count());
  fflush(stdout);
  // Nobody is there to answer whether to keep an unsaved image: it is not saved.
  w.viewTabs->ask = [](const QString&, unsigned, unsigned) { return 1u; };
  w.close();
  QCoreApplication::exit(ok ? 0 : 2);
}

// Runs the steps one after another, checking every 100 ms, then quits.
// With `last` false the run goes on after the last step (a step handed it on).
void runSteps(MainWindow& w, std::vector<Step> list, std::shared_ptr<bool> ok, bool last = true) {
  auto steps = std::make_shared<std::vector<Step>>(std::move(list));
  auto index = std::make_shared<size_t>(0);
  auto waited = std::make_shared<int>(0);
  auto* poll = new QTimer(&w);
  QObject::connect(poll, &QTimer::timeout, &w, [&w, steps, index, waited, poll, ok, last] {
    if (*index >= steps->size()) {
      poll->stop();
      if (last) finish(w, *ok);
      return;
    }
    Step& st = (*steps)[*index];
    *waited += 100;
    if (*waited < st.delayMs) return;
    if (!st.ready() && *waited < st.delayMs + 15000) return;
    // Run outside this timer's slot: a step that ends in a modal message would otherwise stop the timer,
    // which Qt does not fire again while its slot is still running.
    QTimer::singleShot(0, &w, st.run);
    ++*index;
    *waited = 0;
  });
  // The camera opens early, well before a test's emulator unplugs it.
  QTimer::singleShot(200, poll, [poll] { poll->start(100); });
}

void say(const QString& what) {
  printf("%s\n", qPrintable(what));
  fflush(stdout);
}

// The text of a widget's labels and buttons, in their order.
QStringList textsOf(QWidget* w) {
  QStringList out;
  for (QWidget* c : w->findChildren<QWidget*>()) {
    if (!c->isVisible()) continue;
    if (auto* l = qobject_cast<QLabel*>(c); l && !l->text().isEmpty()) out << l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(c); b && !b->text().isEmpty()) out << b->text();
  }
  return out;
}

// Saves the first image tab over its own file through the save dialog of a new image: the dialog, then Qt's
// question whether to replace the file, each pictured and printed; No, then Cancel. Qt's texts still in English under
// another language fail the walk.
void walkQtTexts(MainWindow& w, const QString& prefix, std::shared_ptr<bool> ok) {
  HvImageView* image = nullptr;
  for (int i = 0; i < w.viewTabs->count() && !image; ++i)
    if ((image = qobject_cast<HvImageView*>(w.viewTabs->viewAt(i)))) {
      w.viewTabs->setCurrentIndex(i);
      w.onCurTabChanged(i);
    }
  if (!image) {
    *ok = false;
    return;
  }
  const bool english = w.settings().language == "en";
  auto* poll = new QTimer(&w);
  auto stage = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, &w, [poll, stage, prefix, ok, english, file = image->filePath] {
    QWidget* modal = QApplication::activeModalWidget();
    if (*stage == 0) {
      auto* d = qobject_cast<QFileDialog*>(modal);
      if (!d || !d->isVisible()) return;
      if (auto* name = d->findChild<QLineEdit*>("fileNameEdit")) name->setText(file);
      *stage = 1;
      QTimer::singleShot(400, d, [d, prefix, ok] {
        if (!grabScreen(prefix + "-save-dialog.png")) *ok = false;
        say("qt texts: save dialog \"" + textsOf(d).join("\" \"") + "\"");
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept asks whether to replace the file
      });
    } else if (*stage == 1) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box || !box->isVisible()) return;
      *stage = 2;
      QTimer::singleShot(300, box, [box, prefix, ok, english] {
        if (!grabScreen(prefix + "-replace.png")) *ok = false;
        const QStringList texts = textsOf(box);
        say("qt texts: replace \"" + texts.join("\" \"") + "\"");
        if (!english && (texts.contains("&Yes") || texts.join(' ').contains("Do you want to replace it?"))) {
          say("qt texts: Qt's own texts are English");
          *ok = false;
        }
        box->button(QMessageBox::No)->click();
      });
    } else if (auto* d = qobject_cast<QFileDialog*>(modal); d && d->isVisible()) {
      poll->stop();
      d->reject();
    }
  });
  poll->start(100);
  // The dialog a new image's Save asks with (one opened from a file saves over it without asking).
  image->HvView::getSavePath();  // returns once the dialog is answered
}

void walkWindow(MainWindow& w, const Options& opt) {
  // Without a window manager nothing maximises the window: give it the screen, and show the measurement dock
  // too so that the picture holds every dock.
  if (QScreen* screen = QGuiApplication::primaryScreen()) w.setGeometry(screen->availableGeometry());
  if (w.bottomDock->isHidden()) w.onInfoBtnClicked();
  auto ok = std::make_shared<bool>(true);
  auto camera = [&w] { return w.ctrlPanel->camera; };
  auto always = [] { return true; };
  auto shoot = [ok](const QString& file) {
    return [ok, file] {
      if (!grabScreen(file)) *ok = false;
    };
  };
  std::vector<Step> steps;
  if (opt.walk >= 1) {
    steps.push_back({always,
                     [&w] {
                       const QList<HVCamList> cams = w.ctrlPanel->camListPanel()->getCamList();
                       if (!cams.isEmpty()) w.ctrlPanel->onCamClicked(cams[0]);
                       for (HvPanel* p : {static_cast<HvPanel*>(w.ctrlPanel->expPanel()),
                                          static_cast<HvPanel*>(w.ctrlPanel->wbPanel()),
                                          static_cast<HvPanel*>(w.ctrlPanel->flipPanel())})
                         if (p->isCollapse()) p->changePanelStatus();
                     },
                     0});
  }
  if (opt.waitUnplug) {
    // The emulator unplugs the camera: the picture waits until it has been live and is gone again.
    auto live = std::make_shared<bool>(false);
    steps.push_back({[camera] { return camera() && camera()->totalFrames() > 3; },
                     [camera, live, opt] {
                       *live = camera() != nullptr;
                       if (opt.askUnplug) ::kill(::getppid(), SIGUSR1);
                     },
                     0});
    steps.push_back({[camera] { return !camera(); },
                     [live] {
                       printf("walk: live before unplug %d\n", *live ? 1 : 0);
                       fflush(stdout);
                     },
                     0});
    if (opt.replug) {
      // Plugged back in (SIGUSR2 to brivo-emucam), it is listed again and opened with a click, twice over.
      for (int round = 1; round <= 2; ++round) {
        steps.push_back({always, [] { ::kill(::getppid(), SIGUSR2); }, 300});
        steps.push_back({[&w] { return !w.ctrlPanel->camListPanel()->getCamList().isEmpty(); },
                         [&w] { w.ctrlPanel->onCamClicked(w.ctrlPanel->camListPanel()->getCamList()[0]); }, 0});
        steps.push_back({[camera] { return camera() && camera()->totalFrames() > 3; },
                         [camera, round] {
                           printf("walk: live after replug %d: %d\n", round, camera() && camera()->totalFrames() > 3);
                           fflush(stdout);
                           if (round == 1) ::kill(::getppid(), SIGUSR1);
                         },
                         0});
        if (round == 1) steps.push_back({[camera] { return !camera(); }, [] {}, 0});
      }
    }
  }
  if (opt.walk >= 3) {
    // The panel walks take over once the camera is open and end with the picture.
    steps.push_back(
        {always,
         [&w, opt] {
           auto end = [&w, file = opt.screenshot] { finish(w, grabScreen(file)); };
           const QFileInfo shot(opt.screenshot);
           if (opt.walk == 8)
             scheduleSaveWalk(w, opt.saveInto, end);
           else if (opt.walk >= 6)
             scheduleProcessingWalk(w, opt.walk, opt.fileShot, end, opt.processing);
           else
             schedulePanelWalk(w, opt.walk, shot.path() + "/" + shot.completeBaseName(), end);
         },
         0});
    runSteps(w, std::move(steps), ok, false);
    return;
  }
  if (opt.walk == 2) {
    auto widthBefore = std::make_shared<int>(0);
    auto snapshot = std::make_shared<QString>();
    steps.push_back({[camera] { return camera() && camera()->totalFrames() > 3; },
                     [&w] {
                       HvNExpPanel* exp = w.ctrlPanel->expPanel();
                       if (exp->autoBox->isChecked()) exp->autoBox->click();
                       exp->timeSlider->setValue(exp->timeSlider->value() +
                                                 (exp->timeSlider->maximum() - exp->timeSlider->value()) / 12);
                       w.ctrlPanel->wbPanel()->onePushButton->click();
                       w.ctrlPanel->flipPanel()->vBox->click();
                     },
                     0});
    steps.push_back({always, [&w] { w.ctrlPanel->capturePanel()->snapButton->click(); }, 1300});
    steps.push_back({[&w] { return w.viewTabs->count() >= 2; },
                     [&w, camera, widthBefore] {
                       if (camera()) *widthBefore = camera()->frameWidth();
                       QComboBox* res = w.ctrlPanel->capturePanel()->previewBox;
                       if (res->count() > 1) res->setCurrentIndex((res->currentIndex() + 1) % res->count());
                     },
                     0});
    // A few seconds of video at the new resolution.
    steps.push_back({[camera, widthBefore] { return camera() && camera()->frameWidth() != *widthBefore; },
                     [&w] { w.ctrlPanel->capturePanel()->recordButton->click(); }, 0});
    steps.push_back({[camera] { return camera() && camera()->isRecording(); },
                     [&w] { w.ctrlPanel->capturePanel()->recordButton->click(); }, 3000});
    steps.push_back({[camera] { return camera() && !camera()->isRecording(); },
                     [&w, camera, snapshot] {
                       HvCamera* cam = camera();
                       if (!cam) return;
                       const CameraParam& p = cam->currentParams();
                       printf("walk: auto %lld exposure %lld vflip %lld resolution %lld tabs %d frame %dx%d\n",
                              static_cast<long long>(p[kAutoExposureEnable].value),
                              static_cast<long long>(p[kExposureTime].value), static_cast<long long>(p[kVFlip].value),
                              static_cast<long long>(p[kPreviewResolution].value), w.viewTabs->count(),
                              cam->frameWidth(), cam->frameHeight());
                       printf("record: %s\n", qPrintable(cam->recordFile()));
                       // The snapshot's tab is saved by the saving rules, and the file opens in a tab of its own.
                       for (int i = 0; i < w.viewTabs->count(); ++i) {
                         HvView* v = w.viewTabs->viewAt(i);
                         if (v && v->type() == eViewImage) {
                           *snapshot = v->saveImage(true, false);
                           break;
                         }
                       }
                       const bool opened = !snapshot->isEmpty() && w.openImageFile(*snapshot);
                       printf("saved: %s opened %d tab %s\n", qPrintable(*snapshot), opened ? 1 : 0,
                              qPrintable(w.viewTabs->tabText(w.viewTabs->currentIndex())));
                       fflush(stdout);
                     },
                     0});
    if (!opt.fileShot.isEmpty()) steps.push_back({always, shoot(opt.fileShot), 800});
    steps.push_back({always, [&w] { w.viewTabs->setCurrentIndex(0); }, 0});
  }
  steps.push_back({always, shoot(opt.screenshot),
                   opt.waitUnplug  ? 1000
                   : opt.walk >= 1 ? (opt.walk == 2 ? 1700 : 3700)
                                   : 1300});
  if (!opt.dialogShots.isEmpty()) {
    steps.push_back({always,
                     [&w, ok, prefix = opt.dialogShots] {
                       w.runDialog = [ok, prefix](QDialog& d) {
                         d.show();
                         QCoreApplication::processEvents();
                         auto save = [&](const char* name) {
                           if (!d.grab().save(prefix + name, "PNG")) *ok = false;
                         };
                         if (auto* tabs = d.findChild<QTabWidget*>()) {
                           save("-trigger-options.png");
                           // The emulated camera has no IO lines: the page is put in for its picture only.
                           auto& trigger = static_cast<HvTriggerOptionDlg&>(d);
                           const bool io = trigger.ioShown();
                           trigger.setIOSupp(true);
                           tabs->setCurrentIndex(tabs->count() - 1);
                           QCoreApplication::processEvents();
                           save("-io-control.png");
                           trigger.setIOSupp(io);
                         } else {
                           save("-time-lapse.png");
                         }
                         d.reject();
                         return int(QDialog::Rejected);
                       };
                       emit w.ctrlPanel->openTriggerOptionDlg();
                       w.timeLapseAction->setEnabled(true);
                       w.timeLapseAction->trigger();
                       w.runDialog = [](QDialog& d) { return d.exec(); };
                     },
                     300});
  }
  if (!opt.qtTexts.isEmpty()) {
    // The save's dialog runs its own event loop: the next step waits until it has been answered.
    auto answered = std::make_shared<bool>(false);
    steps.push_back({[&w] { return w.viewTabs->count() > 0; },
                     [&w, ok, answered, prefix = opt.qtTexts] {
                       walkQtTexts(w, prefix, ok);
                       *answered = true;
                     },
                     300});
    steps.push_back({[answered] { return *answered; }, [] {}, 0});
  }
  if (!opt.dockShot.isEmpty()) {
    // The column folds into the dock bar; the exposure panel pops up beside its icon.
    steps.push_back({always, [&w] { w.onHideSideDocks(); }, 0});
    steps.push_back({always,
                     [&w] {
                       const QList<QAction*> actions = w.dockBar->panelActions();
                       const int at = static_cast<int>(w.ctrlPanel->visiblePanels().indexOf(w.ctrlPanel->expPanel()));
                       if (at >= 0 && at < actions.size()) actions[at]->trigger();
                     },
                     500});
    steps.push_back({always, shoot(opt.dockShot), 800});
  }
  runSteps(w, std::move(steps), ok);
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  // A walk that hangs ends the program, so that no test leaves it and its X server behind.
  int deadline = 100;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const bool value = i + 1 < argc;
    if (value && std::strcmp(argv[i], "--screenshot") == 0) {
      opt.screenshot = QString::fromLocal8Bit(argv[++i]);
    } else if (value && std::strcmp(argv[i], "--dock-shot") == 0) {
      opt.dockShot = QString::fromLocal8Bit(argv[++i]);
    } else if (value && std::strcmp(argv[i], "--file-shot") == 0) {
      opt.fileShot = QString::fromLocal8Bit(argv[++i]);
    } else if (value && std::strcmp(argv[i], "--save-into") == 0) {
      opt.saveInto = QString::fromLocal8Bit(argv[++i]);
    } else if (value && std::strcmp(argv[i], "--qt-texts") == 0) {
      opt.qtTexts = QString::fromLocal8Bit(argv[++i]);
    } else if (value && std::strcmp(argv[i], "--dialog-shots") == 0) {
      opt.dialogShots = QString::fromLocal8Bit(argv[++i]);
    } else if (std::strcmp(argv[i], "--wait-unplug") == 0) {
      opt.waitUnplug = true;
    } else if (std::strcmp(argv[i], "--ask-unplug") == 0 || std::strcmp(argv[i], "--unplug-uvc") == 0) {
      opt.waitUnplug = opt.askUnplug = true;
    } else if (std::strcmp(argv[i], "--replug-uvc") == 0) {
      opt.waitUnplug = opt.askUnplug = opt.replug = true;
    } else if (value && std::strcmp(argv[i], "--deadline") == 0) {
      deadline = std::atoi(argv[++i]);
    } else if (value && std::strcmp(argv[i], "--preview") == 0) {
      opt.processing.preview = QString::fromLocal8Bit(argv[++i]);
    } else if (value && std::strcmp(argv[i], "--stitch-frames") == 0) {
      opt.processing.stitchFrames = std::atoi(argv[++i]);
    } else if (value && std::strcmp(argv[i], "--save-type") == 0) {
      opt.processing.saveType = QString::fromLocal8Bit(argv[++i]);
    } else if (value && std::strcmp(argv[i], "--walk") == 0) {
      opt.walk = std::atoi(argv[++i]);
    } else {
      rest.push_back(argv[i]);
    }
  }
  rest.push_back(nullptr);
  return exe_main(static_cast<int>(rest.size()) - 1, rest.data(), [opt, deadline](MainWindow& w) {
    QTimer::singleShot(deadline * 1000, &w, [] {
      fprintf(stderr, "brivolite-walk: the walk did not end in time\n");
      fflush(stdout);
      std::_Exit(3);
    });
    walkWindow(w, opt);
  });
}
