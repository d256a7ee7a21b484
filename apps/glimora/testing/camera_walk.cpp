/*
 * Drives the main window through scripted sessions with a camera: it sends the commands a user
 * would give, answers the sheets and dialogs that open, saves pictures of the screen and prints
 * what it finds. The steps form a chain of WaitFor calls, in which a step's continuation starts
 * the next wait, and a failed check or a wait that fails ends the chain with done(false). Steps
 * find the live window anew through Frame() and its sizes through Geo(), so they depend on what
 * earlier steps left behind. The order matters for files too: the recording made midway through
 * the camera walk is the one WalkFileSource plays back at its end.
 */
#include "testing/camera_walk.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "camera/devices.h"
#include "camera/tool_dialogs.h"
#include "capture/capture_module.h"
#include "capture/live_state.h"
#include "capture/sequencer_page.h"
#include "capture/tool_windows.h"
#include "capture/video_frame.h"
#include "testing/live_frame.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "widgets/dialog.h"
#include "widgets/propsheet.h"
#include "view/measure_hook.h"
#include "view/view_ids.h"
#include "view/thumbnail_view.h"
#include "testing/walk_wait.h"
#include "widgets/shot/shot_app.h"

using glimora_testing::Frame;
using glimora_testing::LiveFrame;
using glimora_testing::Geo;

namespace {

using glimora_testing::WaitFor;

// The count is absolute, so a caller that needs fresh frames adds to the current count: with 40
// frames shown, Frames(50) holds after ten more. LiveFrame() is tested first, so Frame() is not
// used while there is no live frame.
std::function<bool()> Frames(uint64_t n) {
  return [n] { return LiveFrame() && Frame().View()->FramesShown() >= n; };
}

// Opens device `index` of the list as the device command does, then next() once the live frame, maximised,
// has shown ten frames.
void OpenLive(CMainFrame* main, size_t index, std::function<void()> next, std::function<void()> fail) {
  // The command number carries the position in the device list, so index must come from the list
  // as it was last refreshed; both walks refresh it just before they choose.
  main->SendMessage(WM_COMMAND, ids::kCmdDeviceFirst + static_cast<UINT>(index));
  WaitFor(Frames(10), [next] {
    CVideoFrame* v = &Frame();
    v->MDIActivate();
    v->SubWindow()->showMaximized();
    next();
  }, fail, "live frames");
}

// Showing, layout and painting arrive as queued events, and handling one can queue another. The
// repeated rounds let a window that was just shown or raised get painted before the screen is
// saved. Timers and other queued work can run in here as well.
bool Picture(const QString& path) {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  return glimora_shot::SaveScreen(path);
}

// A recording played back in the live frame as a video file: shown by its file name, with the video tool
// bar; Start/Pause pauses it and runs it again.
void WalkFileSource(const CameraWalk& w, std::function<void(bool)> done) {
  auto fail = [done] { done(false); };
  CVideoFrame* v = &Frame();
  v->MDIActivate();
  v->SubWindow()->showMaximized();
  // Read before the file is asked for. Camera frames shown until the switch raise this count too,
  // so the wait below also asks for a source of the file kind: from 200, it needs a file source
  // and a count of at least 203.
  const uint64_t before = v->View()->FramesShown();
  // This is the file the camera walk recorded earlier into the same folder, so that recording must
  // have ended before this runs.
  const QString path = QDir(w.outDir).filePath("record.avi");
  // Posted rather than sent, so the file is opened from the message queue after this function has
  // gone on to its wait.
  PostMessage(v->m_hWnd, 1150, 0, 0, MakePayload(QtToW(path)));
  WaitFor([before] {
    CVideoFrame* f = &Frame();
    return f && f->Capture() && f->Source().kind == kKindFile && f->View()->FramesShown() >= before + 3;
  }, [=] {
    CVideoFrame* f = &Frame();
    const QString title = f->windowTitle();
    const bool bar = f->VideoSlider() && f->VideoSlider()->isVisible();
    // The names of the further pictures are made by replacing ".png" in w.shot, so that path has
    // to contain it; otherwise the replacement changes nothing and the pictures would overwrite
    // one another.
    const bool pictured = Picture(QString(w.shot).replace(".png", "-file.png"));
    std::printf("walk: video file \"%s\" %dx%d, tool bar %s, picture %s\n", title.toUtf8().constData(), Geo().FrameWidth(),
                Geo().FrameHeight(), bar ? "shown" : "hidden", pictured ? "saved" : "failed");
    if (!title.endsWith("[record.avi]") || !bar || !pictured) return done(false);
    HCAPDECK h = f->Capture();
    // The state is read before the first press and after both presses. A file that was still
    // running must give paused and then running; for one already in the preview state the two
    // later readings are printed but do not decide the result.
    const int state = capdeck_get_state(h);
    f->SendMessage(WM_COMMAND, 31246);
    const int paused = capdeck_get_state(h);
    f->SendMessage(WM_COMMAND, 31246);
    const int again = capdeck_get_state(h);
    std::printf("walk: video file state %d, Start/Pause %d, again %d\n", state, paused, again);
    // A file that reached its end (3) runs again on the first press.
    done(state == CAPDECK_STATE_RUNNING ? paused == CAPDECK_STATE_PAUSED && again == CAPDECK_STATE_RUNNING
                                        : state == CAPDECK_STATE_PREVIEW);
  }, fail, "frames of the video file");
}

}  // namespace

// Needs a network camera in the device list. The chain goes from a quick-saved still to a still in
// a new window, then full screen with the grey calibration window open beforehand, and back to the
// frame for the last picture. The lambdas capture by value because their waits can outlast this
// call.
void StartNetworkWalk(CScopeApp& app, const CameraWalk& w, std::function<void(bool)> done) {
  auto fail = [done] { done(false); };
  CMainFrame* main = app.MainFrame();
  RefreshCameraList();
  const auto& list = CameraDeviceList();
  // The list's size stands for "none found". The loop runs on after a match, so the last network
  // camera wins: with network cameras at 1 and 3, index ends as 3.
  size_t index = list.size();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].kind == kKindNetwork) index = i;
  if (index == list.size()) {
    std::fprintf(stderr, "walk: no network camera among %zu devices\n", list.size());
    return done(false);
  }
  std::printf("walk: network camera \"%s\"\n", WToUtf8(list[index].name).c_str());
  OpenLive(main, index, [=] {
    CVideoFrame* v = &Frame();
    std::printf("walk: network live %dx%d, stills %s\n", Geo().FrameWidth(), Geo().FrameHeight(),
                v->Session().netStillCapable ? "offered" : "not offered");
    // The capability is tested first, so no still is requested from a camera that does not offer
    // one. A refused request ends the walk here rather than in the wait, whose condition would
    // already hold if no snap were under way.
    if (!v->Session().netStillCapable || !v->Controller().SnapStillImage(2)) return done(false);
    WaitFor([] { return !Frame().Session().snapping; }, [=] {
      std::printf("walk: network still saved %s\n", WToUtf8(Frame().Session().lastQuickSave).c_str());
      // Counted before the second still is requested, so that its new window shows as an increase:
      // with two windows now, the wait needs at least three as well as the end of the snap.
      const size_t windows = main->Children().size();
      if (!Frame().Controller().SnapStillImage(0)) return done(false);
      WaitFor([main, windows] { return !Frame().Session().snapping && main->Children().size() > windows; }, [=] {
        std::printf("walk: network still in a new window (%zu windows)\n", main->Children().size());
        Frame().MDIActivate();
        // Full screen closes the grey calibration window over the view.
        Frame().SendMessage(WM_COMMAND, kCmdGreyCalibration);
        auto greyWindow = [] {
          // Looks at the view's direct children, so the calibration window counts as open just as
          // long as it is parented to the view itself.
          return Frame().View()->findChild<CGreycalibrationDlg*>(QString(), Qt::FindDirectChildrenOnly);
        };
        const bool greyOpen = greyWindow() != nullptr;
        Frame().View()->SendMessage(WM_COMMAND, vids::kCmdFullScreen);
        CLiveView* view = Frame().View();
        std::printf("walk: grey calibration window %s, after full screen %s\n", greyOpen ? "open" : "missing",
                    greyWindow() ? "still open" : "closed");
        // There is no wait between the full-screen command and this test, so the calibration
        // window must have left the view by the time the command returns. The first half keeps a
        // window that never opened from passing as one that was closed.
        if (!greyOpen || greyWindow()) return done(false);
        if (!view->IsFullScreen() || main->isVisible()) return done(false);
        const uint64_t seen = view->FramesShown();
        WaitFor(Frames(seen + 10), [=] {
          const QString fullShot = QString(w.shot).replace(".png", "-fullscreen.png");
          const bool pictured = Picture(fullShot);
          const QSize size = Frame().View()->size();
          // Closing the frame leaves full screen instead.
          const bool closed = Frame().CloseFrame();
          // CloseFrame() must report that the frame was not closed. That is tested first, so the
          // view is not touched after a close that did go through.
          const bool back = !closed && !Frame().View()->IsFullScreen() && main->isVisible();
          std::printf("walk: full screen %dx%d pictured %s, back in the frame %s\n", size.width(), size.height(),
                      pictured ? "saved" : "failed", back ? "yes" : "no");
          if (!pictured || !back) return done(false);
          const uint64_t again = Frame().View()->FramesShown();
          WaitFor(Frames(again + 5), [=] { done(Picture(w.shot)); }, fail, "frames back in the frame");
        }, fail, "frames full screen");
      }, fail, "the network still's window");
    }, fail, "the network still");
  }, fail);
}

// Runs on the first device in the list. Settings made on the way, such as overlays, calibration,
// still size, region and binning, are not undone between steps, so moving a step changes what the
// later ones see and picture.
void StartCameraWalk(CScopeApp& app, const CameraWalk& w, std::function<void(bool)> done) {
  auto fail = [done] { done(false); };
  // The lambdas below capture by value, and capturing the reference app would copy the application
  // object. The pointer keeps the steps writing to the real one. The copy made of w is wanted,
  // since it lets the later steps use the paths and counts after this function has returned.
  CScopeApp* ap = &app;
  CMainFrame* main = app.MainFrame();
  RefreshCameraList();
  const auto& list = CameraDeviceList();
  if (list.empty()) {
    std::fprintf(stderr, "walk: the device list is empty\n");
    return done(false);
  }
  std::printf("walk: camera \"%s\" of %zu\n", WToUtf8(list[0].name).c_str(), list.size());
  OpenLive(main, 0, [=] {
    CVideoFrame* v = &Frame();
    // The overlays: a cross with a circle, the date and the scale bar.
    MarkerGeo geo{5, 0x0000FF00u, 1, 10, 10, 20, 20, 0, 0, 0};
    capdeck_put_markergeo(v->Capture(), &geo);
    MarkerTxt txt{3, 3, 1, 1, 3, 1, 1, 0x00FFFFFFu, 1, 0x0000FFFFu, 0, 0};
    capdeck_put_markertxt(v->Capture(), &txt);
    // The camera's white-balance rectangle over the picture, and a scale bar in micrometres of a
    // calibration of one micrometre a sensor pixel.
    v->Controller().LoadCameraAuxRects();
    v->Session().showOverlay[1] = true;
    // Both factors are 1e6 and cancel out, so a length of 100 sensor pixels reads as 100
    // micrometres.
    SetCurrentUnitProvider([] { return LengthUnitInfo{1e6, u"micrometre", u"\u00b5m"}; });
    ap->calibration.entries[0] = {u"10x", 1e6};
    ap->calibration.current = 0;
    v->Controller().ReadLiveSizes();
    const uint64_t now = v->View()->FramesShown();
    WaitFor(Frames(now + 10), [=] {
      const bool shot = glimora_shot::SaveScreen(w.shot);
      std::printf("walk: live %dx%d, %llu frames shown, picture %s\n", Geo().FrameWidth(), Geo().FrameHeight(),
                  static_cast<unsigned long long>(Frame().View()->FramesShown()), shot ? "saved" : "failed");
      if (!shot) return done(false);
      // The timed capture of image files, one a second, saved in the background.
      // Through the wizard as a user goes: images every second, three in all, the image page pictured.
      CVideoFrame* f = &Frame();
      const QString wizardShot = QString(w.shot).replace(".png", "-wizard.png");
      const int captures = w.captures;
      // The answerer has to be in place before the command, because the wizard opens and is
      // answered inside that SendMessage. It is removed straight afterwards so that it does not
      // answer a later sheet.
      SetSheetAnswerer([wizardShot, captures](CPropertySheet& sheet) -> INT_PTR {
        CPropertyPage* one = sheet.GetPage(0);
        one->CheckDlgButton(1206, 1);
        one->CheckDlgButton(1029, 0);
        one->CheckRadioButton(1197, 1207, 1207);
        // The command is sent as well as the button checked, so that the page's handling of a
        // click runs too and not just the mark changes. The check box 1030 below is treated the
        // same way.
        one->SendMessage(WM_COMMAND, 1207);
        one->SetDlgItemText(1027, u"1");
        one->CheckDlgButton(1030, 1);
        one->SendMessage(WM_COMMAND, 1030);
        one->SetDlgItemInt(1034, captures);
        sheet.PressNext();
        sheet.ShowWindow(SW_SHOW);
        sheet.raise();
        const bool saved = Picture(wizardShot);
        std::printf("walk: wizard page %d pictured %s\n", sheet.GetActiveIndex(), saved ? "saved" : "failed");
        sheet.PressFinish();
        return IDCANCEL;
      });
      f->SendMessage(WM_COMMAND, ids::kCmdTimedCapture);
      SetSheetAnswerer(nullptr);
      // The capture can end while its last images are still being written in the background, so
      // the wait also needs the queue of saves to be empty before the next step starts.
      WaitFor([] { return !Frame().Controller().Auto().Active() && CaptureServicesOf().saves.Pending() == 0; }, [=] {
        std::printf("walk: timed capture %d images\n", Frame().Controller().Auto().Captured());
        // The time-lapse AVI.
        CVideoFrame* g = &Frame();
        const QString avi = QDir(w.outDir).filePath("timelapse.avi");
        const int aviFrames = w.aviFrames;
        // The check boxes 1206 and 1029 are set the opposite way to the image run, which makes
        // this the AVI run. The frame count goes into the same field, 1034, that held the number
        // of images.
        SetSheetAnswerer([avi, aviFrames](CPropertySheet& sheet) -> INT_PTR {
          CPropertyPage* one = sheet.GetPage(0);
          one->CheckDlgButton(1206, 0);
          one->CheckDlgButton(1029, 1);
          one->SetDlgItemInt(1034, aviFrames);
          sheet.PressNext();
          // Fetched after PressNext, because the file name, quality and similar fields filled in
          // below belong to the page that is then active.
          CPropertyPage* three = sheet.GetActivePage();
          three->SetDlgItemText(1035, QtToW(avi));
          three->CheckRadioButton(1197, 1207, 1207);
          three->SendMessage(WM_COMMAND, 1207);
          three->SetDlgItemText(1039, u"85");
          three->SetDlgItemText(1041, u"10");
          sheet.PressFinish();
          return IDCANCEL;
        });
        g->SendMessage(WM_COMMAND, ids::kCmdTimedCapture);
        SetSheetAnswerer(nullptr);
        // Without this test a time-lapse that never started would pass, as the wait below asks
        // just for "not active" and would hold at once. The batch record further down is checked
        // in the same way.
        if (!g->Controller().Auto().Active()) return done(false);
        WaitFor([] { return !Frame().Controller().Auto().Active(); }, [=] {
          std::printf("walk: time-lapse %d frames\n", Frame().Controller().Auto().Captured());
          // A recording of 12 frames.
          const WString path = QtToW(QDir(w.outDir).filePath("record.avi"));
          HCAPDECK h = Frame().Capture();
          // A negative result means failure. The recording ends by itself at 12 frames, so the
          // next wait merely watches for the end of the capture and nothing here stops it.
          if (capdeck_start_capture_astro(h, path.c_str(), 0, 12) < 0) return done(false);
          WaitFor([h] { return !capdeck_fcapturing(h); }, [=] {
            std::printf("walk: recorded %u frames\n", capdeck_get_framecount(h));
            // A still image at another size than the live one, quick-saved.
            CVideoFrame* k = &Frame();
            CapdeckCapability* stills = nullptr;
            const int n = capdeck_get_stillimage_capability(h, &stills);
            // Searches from the last size back to the first and takes the first whose width
            // differs from the live one: with widths 2592, 1296 and 648 and a live width of 1296,
            // index 2 is chosen. If none differs, the still size is left as it is.
            for (int i = n - 1; i >= 0; --i)
              if (stills[i].width != Geo().FrameWidth()) {
                capdeck_put_esize(h, i, 1);
                break;
              }
            // The library allocated the list, so it is handed back here. The device was given an
            // index and not a pointer into the list, so nothing refers to it afterwards.
            capdeck_free_capability(stills);
            // Read again after the size change and before the snap, because Geo() supplies the
            // still's dimensions printed below.
            k->Controller().ReadLiveSizes();
            if (!k->Controller().SnapStillImage(2)) {
              std::fprintf(stderr, "walk: the still was refused (%d sizes)\n", n);
              return done(false);
            }
            WaitFor([] { return !Frame().Session().snapping; }, [=] {
              std::printf("walk: still %dx%d saved %s\n", Geo().stillWidth, Geo().stillHeight,
                          WToUtf8(Frame().Session().lastQuickSave).c_str());
              // A batch record of two recordings of 6 frames each into the walk's folder.
              ap->recordFolder = QtToW(w.outDir);
              ap->recordSubdir = 0;
              ap->recordPrefix = u"batch";
              ap->recordFormat = 6;
              ap->recordExt = 1;
              ap->recordLimitFrameOn = 1;
              ap->recordLimitFrame = 6;
              ap->WriteProfileInt(u"BatchRecord", u"Number", 2);
              ap->WriteProfileInt(u"BatchRecord", u"Inteval", 1);
              Frame().SendMessage(WM_COMMAND, ids::kCmdBatchRecord);
              if (!Frame().Controller().Batch().Active()) return done(false);
              WaitFor([] { return !Frame().Controller().Batch().Active(); }, [=] {
                std::printf("walk: batch record done\n");
                // A region of the middle of the frame, then binning 2: the live view shows the region.
                CVideoFrame* r = &Frame();
                // Held as doubles so the quarters are not cut to whole numbers, and read before
                // the region changes the frame size. A frame of 1280x960 gives the corners 320,240
                // and 960,720, a region of 640x480.
                const double fw = Geo().FrameWidth(), fh = Geo().FrameHeight();
                r->Session().overlays[2] = {fw / 4, fh / 4, fw * 3 / 4, fh * 3 / 4};
                // The call is given no rectangle, so the one in overlays[2] has to be set
                // beforehand.
                if (!r->Controller().SetLiveRoi(true)) return done(false);
                r->Controller().SetLiveBinning(2, false);
                r->Session().showOverlay[2] = true;
                std::printf("walk: region %dx%d at %d,%d binning %d, frame %dx%d of %dx%d (full %dx%d)\n", Geo().roiWidth,
                            Geo().roiHeight, Geo().roiX, Geo().roiY, Geo().binning, Geo().FrameWidth(),
                            Geo().FrameHeight(), Geo().width, Geo().height, Geo().capWidth, Geo().capHeight);
                const uint64_t seen = r->View()->FramesShown();
                WaitFor(Frames(seen + 10), [=] {
                  const QString regionShot = QString(w.shot).replace(".png", "-region.png");
                  const bool shot2 = glimora_shot::SaveScreen(regionShot);
                  std::printf("walk: region picture %s\n", shot2 ? "saved" : "failed");
                  if (!shot2) return done(false);
                  // The trigger sheet on its sequencer page with three steps as a plan, pictured and applied.
                  const QString seqShot = QString(w.shot).replace(".png", "-sequencer.png");
                  SetSheetAnswerer([seqShot](CPropertySheet& sheet) -> INT_PTR {
                    sheet.SetActivePage(1);
                    auto* page = dynamic_cast<CSequencerPage*>(sheet.GetActivePage());
                    // A sheet whose second page is of another type is cancelled, which the check
                    // of the answer after ShowTriggerSheet turns into a failed walk.
                    if (!page) return IDCANCEL;
                    page->SetDlgItemInt(1039, 3);
                    // The step count is applied before the cells are filled, so that the three
                    // rows are there to be written to.
                    page->ApplyStepCount(true);
                    const uint32_t times[] = {10000, 20000, 40000};
                    // Gives the rows 10000 and 100, then 20000, 150 and 1500, then 40000, 200 and
                    // 3000. Column 3 of the first row is left untouched.
                    for (int i = 0; i < 3; ++i) {
                      page->SetCell(i, 1, times[i]);
                      page->SetCell(i, 2, 100 + 50 * static_cast<uint32_t>(i));
                      if (i) page->SetCell(i, 3, 1500 * static_cast<uint32_t>(i));
                    }
                    page->ControlAs<QComboBox>(1143)->setCurrentIndex(1);
                    sheet.ShowWindow(SW_SHOW);
                    sheet.raise();
                    const bool ok = Picture(seqShot);
                    std::printf("walk: sequencer page pictured %s\n", ok ? "saved" : "failed");
                    // The steps saved as a preset, then the presets' management pictured and kept.
                    const QString presetShot = QString(seqShot).replace(".png", "-presets.png");
                    // One answerer serves both dialogs that the two menu calls below bring up and
                    // tells them apart by type: the management dialog is pictured and accepted,
                    // and any other dialog is given the preset's name.
                    SetModalAnswerer([presetShot](CDialog& d) -> INT_PTR {
                      if (dynamic_cast<CSequenceManDlg*>(&d)) {
                        d.show();
                        d.raise();
                        const bool pictured = Picture(presetShot);
                        std::printf("walk: preset management pictured %s\n", pictured ? "saved" : "failed");
                        d.hide();
                        d.OnOK();
                        return IDOK;
                      }
                      d.SetDlgItemText(1039, u"Drei Schritte & mehr");
                      d.OnOK();
                      // OnOK can leave the dialog open, for instance when it refuses the input. It
                      // then has no result to pass on, so the answer is a cancel.
                      return d.Ended() ? d.ResultCode() : IDCANCEL;
                    });
                    page->OnPresetMenu(30398);
                    page->OnPresetMenu(30399);
                    // Removed before PressOk, so that a dialog raised while the sheet is being
                    // applied is not taken for the one asking for a name.
                    SetModalAnswerer(nullptr);
                    return sheet.PressOk() ? IDOK : IDCANCEL;
                  });
                  const INT_PTR answer = Frame().ShowTriggerSheet(0);
                  SetSheetAnswerer(nullptr);
                  std::printf("walk: trigger sheet %s, %zu steps in force\n", answer == IDOK ? "applied" : "cancelled",
                              Frame().Session().sequencer.steps.size());
                  // The count is checked in the session and not on the page, which shows that the
                  // plan was taken over and not just typed in.
                  if (answer != IDOK || Frame().Session().sequencer.steps.size() != 3) return done(false);
                  // A captured image beside the live video in the thumbnail window, its context menu open.
                  if (!Frame().CaptureImage(false)) return done(false);
                  main->SendMessage(WM_COMMAND, ids::kCmdThumbnailView);
                  CThumbnailView* t = TheThumbnailView();
                  // The order matters below: entry 0 is the live video, whose label is printed,
                  // and entry 1 is the image on which the context menu is opened.
                  if (!t || t->Entries().size() < 2 || !t->Entries()[0]->live) {
                    std::fprintf(stderr, "walk: the thumbnail window lacks the live video\n");
                    return done(false);
                  }
                  // The thumbnails on the left, the video and the image on the right (the video shown, so that
                  // its entry follows it).
                  for (CMDIChildWnd* c : main->Children()) {
                    QMdiSubWindow* sub = c->SubWindow();
                    // Children without a subwindow inside the MDI area have no place in the tiling
                    // and are skipped.
                    if (!sub || !sub->mdiArea()) continue;
                    const QSize area = sub->mdiArea()->viewport()->size();
                    // An area 1000 wide gives 450 to the thumbnails and 550 to the other windows.
                    // The lower right window takes the height minus its half, so an odd height of
                    // 701 splits into 350 and 351 with no row lost.
                    const int left = area.width() * 9 / 20;
                    // The live frame was maximised when it was opened, so it is brought back to
                    // normal before it is given a geometry.
                    sub->showNormal();
                    if (c == t->parentWidget()) sub->setGeometry(0, 0, left, area.height());
                    else if (c == LiveFrame()) sub->setGeometry(left, 0, area.width() - left, area.height() / 2);
                    else sub->setGeometry(left, area.height() / 2, area.width() - left, area.height() - area.height() / 2);
                  }
                  t->SelectAll();
                  const uint64_t now2 = Frame().View()->FramesShown();
                  WaitFor(Frames(now2 + 10), [=] {
                    // Looked up again because the thumbnail window could have been closed during
                    // the wait.
                    CThumbnailView* tv = TheThumbnailView();
                    if (!tv) return done(false);
                    const QString thumbShot = QString(w.shot).replace(".png", "-thumbnails.png");
                    // A point 8 pixels in from the corner, in viewport coordinates. For an entry
                    // at 100,0 of 120x90, QRect's bottom right is 219,89, which gives 211,81.
                    const QPoint at = tv->HitRect(1).bottomRight() - QPoint(8, 8);
                    // The timer is started before the click is sent, because a context menu can
                    // run its own event loop and hold up sendEvent until it closes. The timer then
                    // fires inside that loop, while the menu is still on the screen to be
                    // pictured.
                    QTimer::singleShot(500, [=] {
                      const bool ok = glimora_shot::SaveScreen(thumbShot);
                      std::printf("walk: thumbnails %s with \"%s\", picture %s\n", WToUtf8(tv->StatusText()).c_str(),
                                  WToUtf8(CThumbnailView::Label(*tv->Entries()[0])).c_str(), ok ? "saved" : "failed");
                      // The menu is closed before the result is looked at, so a failed picture
                      // does not leave it open.
                      if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
                      if (!ok) return done(false);
                      // Started through a zero timer rather than called directly, so that the
                      // closed menu and the sendEvent that opened it can return before the next
                      // part begins.
                      QTimer::singleShot(0, [=] { WalkFileSource(w, done); });
                    });
                    // On release the right button goes in as the one that caused the event, while
                    // the set of buttons still held is empty. The event can live on the stack,
                    // because sendEvent delivers it at once and does not take ownership.
                    QMouseEvent up(QEvent::MouseButtonRelease, at, tv->viewport()->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                                   Qt::NoModifier);
                    QCoreApplication::sendEvent(tv->viewport(), &up);
                  }, fail, "live frames beside the thumbnails");
                }, fail, "frames of the region");
              }, fail, "end of the batch record");
            }, fail, "the still image");
          }, fail, "end of the recording");
        }, fail, "end of the time-lapse");
      }, fail, "end of the timed capture");
    }, fail, "frames with overlays");
  }, fail);
}
