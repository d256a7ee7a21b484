/*
 * Drives the program through live-camera scenarios with the commands, clicks and drags a person
 * would make, then judges the result from the state of the window, panel and camera. Each walk is
 * a chain of callbacks handed to WaitFor: a condition, the step that follows it, and a failure
 * path that reports false through done. A source is opened by its position in CameraDeviceList,
 * added to kCmdDeviceFirst, so the list is refreshed before a position is looked up. The steps run
 * after the function that started them may have returned, so locals are captured by value or held
 * in a shared_ptr, while the app itself must live until done is called.
 */
#include "testing/source_walk.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <csignal>
#include <unistd.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "camera/camera_pane.h"
#include "camera/capture_panel.h"
#include "camera/devices.h"
#include "capture/capture_files.h"
#include "capture/video_frame.h"
#include "testing/live_frame.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/statusbar.h"
#include "testing/walk_wait.h"
#include "widgets/shot/shot_app.h"

using glimora_testing::Frame;
using glimora_testing::LiveFrame;
using glimora_testing::Shown;

namespace {

// Linux lists one directory per thread of the process under /proc/self/task, so counting the
// entries counts the threads.
int ThreadCount() { return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }


// Carried from one Step to the next by shared_ptr, since no stack frame spans the whole walk.
struct SwitchState {
  CScopeApp* app = nullptr;
  // Positions in the device list, found once and used for all the switches.
  size_t camera = 0, synthetic = 0;
  // One round is two steps: the camera on an even step, the synthetic source on an odd one. Ten
  // rounds are therefore 20 steps.
  int round = 0, steps = 0;
  // Stays -1 until the first round is over.
  int threadsAfterFirst = -1;
  std::function<void(bool)> done;
};

// Opens entry `index` as the device command does and waits until the live frame shows that source's frames.
void Step(std::shared_ptr<SwitchState> s) {
  constexpr int kRounds = 10;
  if (s->round == kRounds) {
    const int threads = ThreadCount();
    std::printf("walk: %d source switches, threads %d after the first round, %d at the end\n", s->steps,
                s->threadsAfterFirst, threads);
    // Two threads more than after the first round are tolerated: with 14 then, 16 at the end
    // passes and 17 fails.
    return s->done(threads <= s->threadsAfterFirst + 2);
  }
  // Step 0 opens the camera, step 1 the synthetic source, step 2 the camera again.
  const bool second = s->steps % 2 == 1;
  const size_t index = second ? s->synthetic : s->camera;
  // A copy of the id, so the callbacks below do not depend on the list staying as it is.
  const WString id = CameraDeviceList()[index].id;
  s->app->MainFrame()->SendMessage(WM_COMMAND, ids::kCmdDeviceFirst + static_cast<UINT>(index));
  // The value of Shown when the new source was first seen, and whether that has happened. Both are
  // shared because the condition runs many times and must remember them between runs.
  auto from = std::make_shared<uint64_t>(0);
  auto seen = std::make_shared<bool>(false);
  glimora_testing::WaitFor([id, from, seen] {
    CVideoFrame* f = &Frame();
    if (!f || !f->Capture() || f->Source().id != id) return false;
    // The count starts at the first check that finds the new source in place, so frames of the
    // previous source are not credited to it. If Shown is 120 then, the wait ends at 125.
    if (!*seen) {
      *seen = true;
      *from = Shown();
    }
    return Shown() >= *from + 5;
  }, [s, second] {
    ++s->steps;
    if (second) {
      ++s->round;
      // Measured once both sources have been opened, so threads that stay after a first opening
      // belong to the baseline and only later growth counts against the walk.
      if (s->round == 1) s->threadsAfterFirst = ThreadCount();
    }
    Step(s);
  }, [s, id] {
    std::fprintf(stderr, "walk: no frames of \"%s\" after %d switches (threads %d)\n", WToUtf8(id).c_str(), s->steps,
                 ThreadCount());
    s->done(false);
  }, "frames of the new source", 50);
}

}  // namespace

void StartSourceSwitchWalk(CScopeApp& app, std::function<void(bool)> done) {
  RefreshCameraList();
  const auto& list = CameraDeviceList();
  auto s = std::make_shared<SwitchState>();
  s->app = &app;
  s->done = std::move(done);
  // The list's size means "not found", as no entry has that position. An empty list fails the
  // check below in the same way.
  s->camera = s->synthetic = list.size();
  for (size_t i = 0; i < list.size(); ++i) {
    // The second condition keeps the first native entry; later ones do not replace it.
    if (list[i].kind == kKindNative && s->camera == list.size()) s->camera = i;
    if (list[i].id == u"synthetic:uvc") s->synthetic = i;
  }
  if (s->camera == list.size() || s->synthetic == list.size()) {
    std::fprintf(stderr, "walk: the device list lacks the emulated or the synthetic camera (%zu entries)\n", list.size());
    return s->done(false);
  }
  std::printf("walk: switching between \"%s\" and \"%s\"\n", WToUtf8(list[s->camera].name).c_str(),
              WToUtf8(list[s->synthetic].name).c_str());
  Step(s);
}

namespace {

// Asks the frame's command routing for the state a menu item or button would show. If no handler
// sets it, enabled stays empty and the command counts as disabled.
bool CommandEnabled(CMainFrame* main, UINT id) {
  CCmdUI ui(id);
  main->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui);
  return ui.enabled.value_or(false);
}

// The device list's first emulated camera opened live as the device command does; then next() once it shows
// frames.
void OpenEmulatedCamera(CScopeApp& app, uint64_t frames, std::function<void()> next, std::function<void(bool)> done) {
  RefreshCameraList();
  const auto& list = CameraDeviceList();
  size_t index = list.size();
  // The loop ends at the first match, because index then no longer equals the list's size.
  for (size_t i = 0; i < list.size() && index == list.size(); ++i)
    if (list[i].kind == kKindNative) index = i;
  if (index == list.size()) {
    std::fprintf(stderr, "walk: no emulated camera in the device list\n");
    return done(false);
  }
  app.MainFrame()->SendMessage(WM_COMMAND, ids::kCmdDeviceFirst + static_cast<UINT>(index));
  // The condition compares the total of Shown with frames, not the number shown since the command
  // was sent.
  glimora_testing::WaitFor([frames] { return Shown() >= frames; }, std::move(next), [done] { done(false); }, "live frames");
}

// Reads the list as it stands, without refreshing it. The unplug walk relies on this: the camera
// must leave the list by the program's own doing.
bool NativeListed() {
  for (const DeviceEntry& e : CameraDeviceList())
    if (e.kind == kKindNative) return true;
  return false;
}

}  // namespace

// Records from the camera, checks the status bar and the record button, has the camera unplugged,
// answers the message box and then tries the capture and record commands on the ended video.
void StartUnplugWalk(CScopeApp& app, const QString& shot, std::function<void(bool)> done) {
  auto fail = [done] { done(false); };
  CMainFrame* main = app.MainFrame();
  OpenEmulatedCamera(app, 10, [=, &app] {
    Frame().MDIActivate();
    Frame().SubWindow()->showMaximized();
    // A quick recording, as the Record command makes it.
    app.quickRecord = 1;
    // SendMessage returns after the command has been handled, so Recording can be checked straight
    // away.
    main->SendMessage(WM_COMMAND, ids::kCmdRecord);
    LiveController& c = Frame().Controller();
    if (!c.Recording()) {
      std::fprintf(stderr, "walk: the recording did not start\n");
      return done(false);
    }
    // The path and the name are taken while the camera is live; the last step prints the one and
    // looks for the other in the message.
    const WString path = c.Source()->RecordPath();
    const QString name = WToQt(Frame().DisplayName());
    // The status bar of live video: the recording's progress, the size, the marker, the frame rate and the
    // calibration, once the status timer has run.
    CMFCStatusBar* bar = main->StatusBar();
    const QString recordText = WToQt(CaptureKeyText("ids_record"));
    auto panesFilled = [bar, recordText] {
      return bar->Layout() == StatusLayout::Live && WToQt(bar->PaneText(ids::kStatusCapture)).startsWith(recordText) &&
             !bar->PaneText(ids::kStatusLiveSize).empty() && !bar->PaneText(ids::kStatusFrameRate).empty() &&
             !bar->PaneText(ids::kStatusMarker).empty() && !bar->PaneText(ids::kStatusCalibration).empty();
    };
    // Frames and panes are awaited together, as the panes are filled by a timer and may lag behind
    // the recording.
    glimora_testing::WaitFor([panesFilled] { return Frame().Controller().Source()->FrameCount() >= 5 && panesFilled(); }, [=] {
      for (UINT id : {ids::kStatusCapture, ids::kStatusLiveSize, ids::kStatusMarker, ids::kStatusFrameRate, ids::kStatusCalibration})
        std::printf("walk: status pane %u \"%s\"\n", id, WToUtf8(bar->PaneText(id)).c_str());
      bool recordChecked = false;
      // Every action that carries the record command is looked at; one that is checked is enough.
      for (QAction* a : main->findChildren<QAction*>())
        if (a->property("cmdId").toUInt() == ids::kCmdRecord && a->isChecked()) recordChecked = true;
      // "unplug.png" gives "unplug-status.png". The shot's name must contain ".png", or both
      // pictures would go to the same file.
      const QString barShot = QString(shot).replace(".png", "-status.png");
      const bool barPictured = bar->grab().save(barShot);
      std::printf("walk: record button %s, status bar pictured %s (main frame %dx%d)\n", recordChecked ? "pressed" : "up",
                  barPictured ? "saved" : "failed", main->width(), main->height());
      if (!recordChecked || !barPictured) return done(false);
      // The box the user gets: pictured, read and answered.
      auto told = std::make_shared<QString>();
      // Polling starts before the unplug, because a modal box can hold up its caller in an event
      // loop of its own. Timers still fire there, so the box can be answered from inside it.
      auto* poll = new QTimer;
      QObject::connect(poll, &QTimer::timeout, [poll, told, shot] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        // Stopped at the first sight of the box, so that it is pictured and answered once.
        poll->stop();
        poll->deleteLater();
        QTimer::singleShot(500, [box, told, shot] {
          // The picture and the text are taken before the click, since answering closes the box.
          const bool pictured = glimora_shot::SaveScreen(shot);
          *told = box->text();
          std::printf("walk: told \"%s\", picture %s\n", told->toUtf8().constData(), pictured ? "saved" : "failed");
          if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
          else box->accept();
        });
      });
      poll->start(50);
      // The signal goes to the direct parent process. With a shell in between, the shell would get
      // it and the camera would stay.
      std::printf("walk: unplugging the camera while it records\n");
      ::kill(::getppid(), SIGUSR1);
      // Waits for both effects, whichever comes first: the box's text has been read and the list
      // holds no native camera.
      glimora_testing::WaitFor([told] { return !told->isEmpty() && !NativeListed(); }, [=] {
        CVideoFrame& f = Frame();
        // Counted before the commands are sent, so that a window opened by any of them shows as a
        // difference.
        const size_t windows = main->Children().size();
        f.MDIActivate();
        const bool capture = CommandEnabled(main, ids::kCmdCaptureImage), record = CommandEnabled(main, ids::kCmdRecord);
        // Called directly and then sent as commands, so the handlers are tried even though the
        // commands should show as disabled.
        const bool captured = f.CaptureImage(false);
        main->SendMessage(WM_COMMAND, ids::kCmdCaptureOrSnap);
        main->SendMessage(WM_COMMAND, ids::kCmdRecord);
        // Lets work posted by the commands run, so that a late window or recording is seen by the
        // checks below.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        const bool live = f.Controller().Live(), recording = f.Controller().Recording();
        std::printf("walk: after the unplug: live %d, recording %d, capture %s, record %s, new windows %zu\n", live,
                    recording, capture ? "enabled" : "disabled", record ? "enabled" : "disabled",
                    main->Children().size() - windows);
        std::printf("walk: unplugged recording %s\n", WToUtf8(path).c_str());
        done(!live && !recording && !capture && !record && !captured && main->Children().size() == windows &&
             told->contains(name));
      }, fail, "the message and the device list without the camera");
    }, fail, "frames of the recording");
  }, done);
}

void StartExposureWalk(CScopeApp& app, const QString& mode, std::function<void(bool)> done) {
  auto fail = [done] { done(false); };
  OpenEmulatedCamera(app, 5, [=] {
    CCameraPane* pane = TheCameraPane();
    auto* panel = pane ? dynamic_cast<CCameraCaptureDlg*>(pane->CapturePanelDialog()) : nullptr;
    IPylvex* cam = Frame().Controller().NativeCamera();
    if (!panel || !cam) {
      std::fprintf(stderr, "walk: no capture panel for the camera\n");
      return done(false);
    }
    // Starting values that fail the checks of "set" if a getter leaves them untouched: on must
    // become 0, time and gain must become nonzero.
    int on = -1;
    unsigned time = 0;
    unsigned short gain = 0;
    if (mode == "set") {
      // As a person does: auto exposure off, then both sliders moved.
      auto* automatic = panel->ControlAs<QCheckBox>(1129);
      // click, unlike setChecked, emits the clicked signal as a mouse press would.
      if (automatic->isChecked()) automatic->click();
      auto* timeSlider = panel->ControlAs<QSlider>(1409);
      auto* gainSlider = panel->ControlAs<QSlider>(1410);
      // A third of the way for the time and half for the gain: a range of 100 to 1000 gives a time
      // of 400, one of 100 to 500 a gain of 300.
      timeSlider->setValue(timeSlider->minimum() + (timeSlider->maximum() - timeSlider->minimum()) / 3);
      gainSlider->setValue(gainSlider->minimum() + (gainSlider->maximum() - gainSlider->minimum()) / 2);
      // Read back from the camera, not from the sliders, so the values prove that the panel passed
      // them on.
      cam->get_AutoExpoEnable(&on);
      cam->get_ExpoTime(&time);
      cam->get_ExpoAGain(&gain);
      std::printf("walk: exposure set %u %u (auto %d)\n", time, gain, on);
      if (on != 0 || time == 0 || gain == 0) return done(false);
      // Another live size chosen in the panel's list: the live video takes it.
      auto* sizes = panel->ControlAs<QComboBox>(1147);
      const int width = Frame().Controller().Geometry().FrameWidth();
      if (!sizes || sizes->count() < 2) return done(false);
      // Picks an entry other than the current one: 1 if the first is chosen, else the first.
      sizes->setCurrentIndex(sizes->currentIndex() == 0 ? 1 : 0);
      const uint64_t seen = Shown();
      return glimora_testing::WaitFor([width, seen] {
        // The new width alone could be seen before any picture of that size, so more than three
        // further frames are required too.
        return Frame().Controller().Geometry().FrameWidth() != width && Shown() > seen + 3;
      }, [done, width] {
        std::printf("walk: live size %d chosen for %d\n", Frame().Controller().Geometry().FrameWidth(), width);
        done(true);
      }, [done] { done(false); }, "the chosen live size");
    }
    // "check:20000:150" splits into three parts: time 20000 and gain 150 are expected. Any other
    // number of parts fails.
    const QStringList want = mode.split(':');
    if (want.size() != 3) return done(false);
    cam->get_AutoExpoEnable(&on);
    cam->get_ExpoTime(&time);
    cam->get_ExpoAGain(&gain);
    std::printf("walk: exposure after the restart %u %u (auto %d), panel %u %u (auto %s)\n", time, gain, on, panel->time,
                panel->gain, panel->AutoExposureTicked() ? "ticked" : "off");
    // Camera and panel are compared separately, as the panel could show old values while the
    // camera holds the right ones, or the reverse.
    done(on == 0 && time == want[1].toUInt() && gain == want[2].toUInt() && panel->time == time && panel->gain == gain &&
         !panel->AutoExposureTicked());
  }, done);
}

void StartWhiteBalanceAreaWalk(CScopeApp& app, const QString& shot, std::function<void(bool)> done) {
  auto fail = [done] { done(false); };
  OpenEmulatedCamera(app, 5, [=] {
    Frame().MDIActivate();
    Frame().SubWindow()->showMaximized();
    CCameraGroup* white = nullptr;
    for (CCameraGroup* g : TheCameraPane()->Groups())
      if (g->spec().role == "whitebalance") white = g;
    if (!white || white->isHidden()) {
      std::fprintf(stderr, "walk: no white-balance group for the camera\n");
      return done(false);
    }
    // Opening the group is what brings up the rectangle; the wait below watches for its overlay
    // flag.
    white->SetCollapsed(false);
    glimora_testing::WaitFor([] { return Frame().Session().showOverlay[live_overlay::kWhiteBalance]; }, [=] {
      // Three more frames, so the rectangle is drawn over live video before it is dragged.
      const uint64_t seen = Shown();
      glimora_testing::WaitFor([seen] { return Shown() >= seen + 3; }, [=] {
        IPylvex* cam = Frame().Controller().NativeCamera();
        CLiveView* view = Frame().View();
        PylvexRect before{}, after{};
        cam->get_AWBAuxRect(&before);
        // The rectangle's middle on the screen, and a drag of a sixth of the picture to the right and down.
        const LiveVideoState& g = Frame().Controller().Geometry();
        const FRect r = Frame().Session().overlays[live_overlay::kWhiteBalance];
        const QRect pic = view->PictureRect();
        // Screen pixels per frame pixel. With a picture 600 wide and a frame of 2400, sx is 0.25;
        // a rectangle from 1000 to 1400 has its middle at 1200, which is 300 pixels from the
        // picture's left edge.
        const double sx = static_cast<double>(pic.width()) / g.FrameWidth(), sy = static_cast<double>(pic.height()) / g.FrameHeight();
        const QPoint from(pic.left() + static_cast<int>((r.left + r.right) / 2 * sx), pic.top() + static_cast<int>((r.top + r.bottom) / 2 * sy));
        const QPoint by(pic.width() / 6, pic.height() / 6);
        glimora_testing::Drag(view, from, from + by);
        cam->get_AWBAuxRect(&after);
        const double dx = after.left - before.left, dy = after.top - before.top;
        // The drag turned back into frame pixels, the unit of the camera's rectangle: 100 screen
        // pixels at 0.25 are 400.
        const double wantX = by.x() / sx, wantY = by.y() / sy;
        std::printf("walk: white-balance rectangle moved by %.0f, %.0f (dragged %.0f, %.0f), size %dx%d kept %dx%d\n", dx, dy,
                    wantX, wantY, before.right - before.left, before.bottom - before.top, after.right - after.left,
                    after.bottom - after.top);
        // The allowance of 4 is in frame pixels and absorbs rounding to whole screen pixels; at a
        // scale of 0.25 it is just one of them.
        const bool moved = std::abs(dx - wantX) <= 4 && std::abs(dy - wantY) <= 4 &&
                           after.right - after.left == before.right - before.left;
        // Gives the view time to repaint the moved rectangle before the screen is saved.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        const bool pictured = glimora_shot::SaveScreen(shot);
        // Closed only after the picture is taken, since closing the group hides the rectangle.
        white->SetCollapsed(true);
        glimora_testing::WaitFor([] { return !Frame().Session().showOverlay[live_overlay::kWhiteBalance]; }, [=] {
          std::printf("walk: white-balance rectangle pictured %s, hidden with its group\n", pictured ? "saved" : "failed");
          // The drag's result is reported only here, so the hiding is tested even after a drag
          // that missed.
          done(moved && pictured);
        }, fail, "the rectangle hidden");
      }, fail, "frames with the rectangle");
    }, fail, "the white-balance rectangle");
  }, done);
}
