/*
 * Joins the capture library, the save queue and the time-lapse writer to the application's main
 * window. RegisterCaptureArea completes the queue's callbacks, creates the shared services and
 * installs the main frame's handlers; it has to run before CapdeckInit, which installs the
 * triggered-frame callback only when the services exist. Failed saves and closed time-lapses come
 * back as messages posted to the main frame, whose handlers tell the user. QueueCaptureSave
 * reserves a path that the queue's done callback releases, while the batch saves write directly
 * and release their paths themselves.
 */
#include "capture/capture_module.h"

#include <QCoreApplication>
#include <QLayout>

#include <algorithm>

#include "camera/capdeck_settings.h"
#include "camera/devices.h"
#include "capture/auto_wizard.h"
#include "capture/batch_dialogs.h"
#include "capture/capture_ids.h"
#include "capture/capture_save.h"
#include "capture/io_pages.h"
#include "capture/record_pages.h"
#include "capture/save_pages.h"
#include "capture/sequencer_page.h"
#include "capture/overlay_sheet.h"
#include "capture/preferences.h"
#include "capture/tool_windows.h"
#include "capture/trigger_link.h"
#include "capture/trigger_sheet.h"
#include "image/imagefile.h"
#include "platform/profile.h"
#include "view/scope_view.h"
#include "view/thumbnail_view.h"
#include "capture/video_frame.h"
#include "i18n/i18n.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "widgets/msgbox.h"

namespace {

using capture_ids::kMsgOpenCamera;
using capture_ids::kMsgSaveFailed;
using capture_ids::kMsgTimeLapseClosed;
// Empty until RegisterCaptureArea fills it. CaptureServicesOf and QueueCaptureSave need it filled;
// TriggeredFrame and CapdeckInit test it first.
std::unique_ptr<CaptureServices> services;

int PostFromLibrary(CapdeckWindow window, unsigned message, uintptr_t w, intptr_t l, void*) {
  return ::PostMessage(static_cast<HWND>(window), message, w, l);  // forwards the library's numbers
}

WString Text(const char* key, WStringView english) { return i18n_has(key) ? WString(i18n_string(key)) : WString(english); }

// The capture library's frame callback: a triggered frame to be saved is grabbed here, on the frame thread.
void TriggeredFrame(void*, const void*, int width, int height, int) {
  // The queue is asked through a function, so the answer is the one at the moment OnFrame calls
  // it.
  if (CaptureServices* s = services.get()) s->triggerSaver.OnFrame(width, height, [s] { return s->saves.CanQueueMore(); });
}

}  // namespace

int CapdeckLibraries::CapdeckInit(CaptureFrameFn frame, void* context) {
  capdeck_set_library_folder(QCoreApplication::applicationDirPath().toUtf8().constData());
  // The library's own settings (marker, overlay, recording options, quick-record folder, name and counter)
  // last beside the profile.
  const std::string settings = CaptureSettingsFileFor(ProfileStore::Instance().Path());
  // An empty settings path is handed on as null, not as an empty string. Like the folder and the
  // poster, it is set before capdeck_init so that the library has it from its start.
  capdeck_set_settings_file(settings.empty() ? nullptr : settings.c_str());
  capdeck_set_poster(&PostFromLibrary, nullptr);
  // Without a callback of the application's own, the triggered images to be saved are taken there.
  if (!frame && services) return capdeck_init(&TriggeredFrame, nullptr);
  return capdeck_init(frame, context);
}

void CapdeckLibraries::CapdeckRegisterMessages(HWND mainWindow, const std::vector<UINT>& numbers) {
  capdeck_register_messages(mainWindow, numbers.data(), static_cast<int>(numbers.size()));
}

// The poster stays set until the library has shut down, so a message it posts while finishing
// still has a way out.
void CapdeckLibraries::CapdeckFini() {
  capdeck_fini();
  capdeck_set_poster(nullptr, nullptr);
}

// The time-lapse callback only posts, leaving the work to the kMsgTimeLapseClosed handler, with
// wParam 1 for a failed file and 0 for a normal close. The main frame is looked up at each call,
// and without one nothing is posted. app is held by reference and must outlive the services.
CaptureServices::CaptureServices(CScopeApp& app, SaveQueueEnv env)
    : saves(app.captureWorkers, std::move(env)), timeLapse(app.captureWorkers, [&app](bool failed) {
        if (CMainFrame* f = app.MainFrame()) ::PostMessage(f->m_hWnd, kMsgTimeLapseClosed, failed ? 1 : 0);
      }) {}

// A key without a translation is shown as the key itself; a detail goes on a line of its own below
// the text.
void CaptureServices::Tell(CScopeApp&, const char* key, WStringView detail) {
  WString text = Text(key, Utf8ToW(key));
  if (!detail.empty()) text += u"\n" + WString(detail);
  AfxMessageBox(text, MB_ICONWARNING);
}

CaptureServices& CaptureServicesOf() { return *services; }

// False means that no path could be made or that the queue refused the job. The image is taken
// over by the call in either case, so a caller cannot queue it again.
bool QueueCaptureSave(CScopeApp& app, PackedDib image, const CaptureInfo& info, int format, uint32_t number) {
  SaveJob job;
  job.image = std::move(image);
  job.info = info;
  job.format = format;
  job.scale = app.astronomy ? 0 : app.GetCalibrationScale(1, 1);
  job.path = app.MakeCaptureFilePath(nullptr, nullptr, format == CAPDECK_FORMAT_RAW, format == CAPDECK_FORMAT_RGB48,
                                     number, nullptr, true);
  if (job.path.empty()) return false;
  return services->saves.Queue(std::move(job));
}

int BatchSaveOpenImages(CScopeApp& app, CMainFrame& main) {
  if (!RunBatchSaveDialog(app, &main)) return -1;
  // Read after the dialog has closed, so that the folder settled there is the one used.
  WString folder = app.GetProfileString(u"Auto", u"Path", u"");
  int saved = 0;
  for (CMDIChildWnd* child : main.Children()) {
    auto* view = dynamic_cast<CScopeView*>(child->GetActiveView());
    // Windows without an image and views of another kind are passed over without a message.
    if (!view || !view->HasImage() || view->kind != CScopeView::kImage) continue;
    const WString path = app.MakeCaptureFilePath(&folder, nullptr, false, view->IsHighBitRgb(), 0, nullptr, true);
    if (path.empty()) continue;
    const std::vector<uint8_t> measurements = view->MeasureDataToSave();
    std::string why;
    // A failed file is reported and the loop goes on: three images with one failure give 2. The
    // reserved path is released either way.
    if (SaveImageFile(path, view->Image(), &view->Info(), &measurements, view->resolution(), &why)) ++saved;
    else CaptureServicesOf().Tell(app, "ids_savefilefail2", path);
    app.ReleaseCapturePath(path);
  }
  return saved;
}

// A changed picture is enough in both editions. With only the measurements changed in the standard
// edition, flags 0 gives true, flags 4 gives true with layers and false without them.
bool NeedsBatchSave(const CScopeApp& app, const CScopeView& v) {
  if (!v.HasImage()) return false;
  if (v.modifiedImage) return true;
  // Measurements count outside the astronomy edition, unless the view keeps them out of batch saves (flag 4)
  // without any layer.
  return !app.astronomy && v.modifiedMeasure && (!(v.flags & 4) || (v.Manager() && v.Manager()->HasLayers()));
}

// The dialog appears only if some view has no file, and before anything is written, so cancelling
// it also leaves the views with files unsaved. Null entries are dropped, and a list with nothing
// to save returns 0 without a dialog.
int BatchSaveViews(CScopeApp& app, QWidget* owner, const std::vector<CScopeView*>& views) {
  std::vector<CScopeView*> todo;
  for (CScopeView* v : views)
    if (v && v->HasImage() && (v->modifiedImage || v->modifiedMeasure)) todo.push_back(v);
  const bool unnamed = std::any_of(todo.begin(), todo.end(), [](const CScopeView* v) { return !v->fileBacked || v->path.empty(); });
  WString folder;
  if (unnamed) {
    if (!RunBatchSaveDialog(app, owner)) return -1;
    folder = Trim(app.GetProfileString(u"Auto", u"Path", u""));
  }
  int saved = 0;
  for (CScopeView* v : todo) {
    if (v->fileBacked && !v->path.empty()) {
      if (v->Save()) ++saved;
      continue;
    }
    const WString path = app.MakeCaptureFilePath(folder.empty() ? nullptr : &folder, nullptr, false, v->IsHighBitRgb(), 0, nullptr, true);
    if (path.empty()) continue;
    if (v->SaveToFile(path)) ++saved;
    app.ReleaseCapturePath(path);
  }
  return saved;
}

// env is completed step by step and then moved into the services, so its callbacks must be in
// place before that point. The callbacks and handlers keep app by reference, so it must outlive
// them.
void RegisterCaptureArea(CScopeApp& app, SaveQueueEnv env) {
  RegisterBatchDialogs();
  RegisterAutoWizard();
  RegisterSequencerPage();
  RegisterIoPages();
  RegisterTriggerSheet();
  RegisterRecordPages();
  RegisterSavePages();
  RegisterToolWindows();
  RegisterOverlaySheet();
  RegisterPreferences(app);
  // The first function answers whether any selected still needs saving, the second does the
  // saving; its count of written images is not used here.
  RegisterThumbnailCommand(ids::kCmdBatchSave,
                           {[&app](const CThumbnailView& t) {
                              const auto views = t.SelectedStillViews();
                              return std::any_of(views.begin(), views.end(), [&app](const CScopeView* v) { return NeedsBatchSave(app, *v); });
                            },
                            [&app](CThumbnailView& t) { BatchSaveViews(app, &t, t.SelectedStillViews()); }});
  LinkCameraDialogs(app);
  if (!env.failed)
    env.failed = [&app](const WString& path) {
      // The path travels with the message as its payload, and the message box is left to the
      // handler, so the callback does not wait for the user.
      if (CMainFrame* f = app.MainFrame()) ::PostMessage(f->m_hWnd, kMsgSaveFailed, 0, 0, MakePayload(path));
    };
  // The capture copies the caller's done before the assignment replaces it; an empty one is simply
  // not called.
  env.done = [&app, then = env.done](const WString& path) {
    app.ReleaseCapturePath(path);
    if (then) then(path);
  };
  if (!env.write)
    env.write = [&app](const SaveJob& job) {
      return SaveCapturedImage(job, app.astronomy, app.GetProfileInt(u"Settings", u"FitsStretch", 1) != 0);
    };
  if (!env.timestampList) env.timestampList = [&app] { return app.GetProfileInt(u"Timestamp", u"Txt", 0) != 0; };
  services = std::make_unique<CaptureServices>(app, std::move(env));
  // At exit the queued captures are written before the workers stop, the main window showing how far.
  app.hooks.finishCaptureSaves = [&app] {
    CMainFrame* f = app.MainFrame();
    // The status pane counts up as in "3 / 10"; without a main frame or status bar the captures
    // are still written, just without the display.
    services->saves.Finish([f](size_t done, size_t total) {
      if (f && f->StatusBar()) f->StatusBar()->SetPaneText(ids::kStatusCapture, Format(u"%u / %u", done, total));
    });
  };
  CMainFrame::Map()
      .CommandRange(ids::kCmdDeviceFirst, ids::kCmdDeviceLast,
                    [&app](CMainFrame& f, UINT id) {
                      const auto& list = CameraDeviceList();
                      // The command's offset is the index in the device list. The list can be
                      // shorter than the command range, so an index past its end is ignored.
                      const size_t i = id - ids::kCmdDeviceFirst;
                      if (i >= list.size()) return;
                      CWnd* frame = f.liveFrame;
                      if (!frame)
                        frame = f.CreateChildFrame([&app] { return new CVideoFrame(app); }, ids::kResVideoFrame, true);
                      // An existing live frame is reused for the new device. The open request is
                      // posted, so it is handled after this command has returned.
                      if (frame) ::PostMessage(frame->m_hWnd, kMsgOpenCamera, 0, 0, MakePayload(list[i]));
                    })
      .On(kMsgSaveFailed,
          [](CMainFrame&, WPARAM, LPARAM) -> LRESULT {
            // The unique_ptr owns the payload and frees it on return; the path shown is cut to its
            // first 2047 characters.
            std::unique_ptr<WString> path = TakePayload<WString>();
            if (path) {
              WString text = Text("ids_savefilefail2", u"The file could not be saved:") + u"\n" + path->substr(0, 2047);
              AfxMessageBox(text, MB_ICONWARNING);
            }
            return 0;
          })
      .Command(ids::kCmdBatchSave, [&app](CMainFrame& f) { BatchSaveOpenImages(app, f); })
      .Command(ids::kCmdDiagnose,
               [](CMainFrame& f) {
                 // Without a live frame the diagnosis runs with a null capture handle.
                 CVideoFrame* v = LiveFrameOf(&f);
                 capdeck_diagnose(v ? v->Capture() : nullptr, f.m_hWnd);
               })
      .On(ids::kMsgNetworkStill,
          [](CMainFrame& f, WPARAM, LPARAM) -> LRESULT {
            // The payload is taken before the live frame is checked, so the still is freed even
            // when no frame can receive it.
            std::unique_ptr<NetworkStill> still = TakePayload<NetworkStill>();
            if (CVideoFrame* v = LiveFrameOf(&f); v && still) v->DeliverNetworkStill(*still);
            return 0;
          })
      .On(ids::kMsgSelectResolution,
          [](CMainFrame& f, WPARAM index, LPARAM still) -> LRESULT {
            // wParam is the resolution's index and lParam chooses between still and live; the
            // overlay message below has its index in lParam instead.
            if (CVideoFrame* v = LiveFrameOf(&f)) v->Controller().SelectResolution(static_cast<int>(index), still != 0);
            return 0;
          })
      .On(ids::kMsgLiveLayout,
          [](CMainFrame& f, WPARAM, LPARAM) -> LRESULT {
            // The live view's layout and picture again (a setting changed what it shows).
            if (CVideoFrame* v = LiveFrameOf(&f)) {
              if (v->layout()) v->layout()->activate();
              if (v->View()) v->View()->update();
            }
            return 0;
          })
      .On(ids::kMsgRebuildToolbars,
          [](CMainFrame& f, WPARAM, LPARAM) -> LRESULT {
            // The tool bars take the live frame's commands at once, not at the next idle pass.
            f.UpdateCommandUI();
            return 0;
          })
      .On(ids::kMsgOverlayState,
          [](CMainFrame& f, WPARAM on, LPARAM index) -> LRESULT {
            if (CVideoFrame* v = LiveFrameOf(&f)) v->Controller().ShowOverlay(static_cast<int>(index), on != 0);
            return 0;
          })
      .On(capture_ids::kMsgTriggeredImage,
          [&app](CMainFrame& f, WPARAM, LPARAM) -> LRESULT {
            // An image that arrives after the live frame has closed is dropped here. The number is
            // asked for only once both image and frame are present.
            std::unique_ptr<TriggeredImage> t = TakePayload<TriggeredImage>();
            CVideoFrame* v = LiveFrameOf(&f);
            if (!t || !v) return 0;
            const uint32_t number = v->Controller().NextTriggeredNumber();
            if (!QueueCaptureSave(app, std::move(t->image), t->info, t->format, number))
              services->Tell(app, "ids_savefilefail2");
            return 0;
          })
      .On(kMsgTimeLapseClosed, [&app](CMainFrame& f, WPARAM failed, LPARAM) -> LRESULT {
        // OnClosed comes before the message box, which blocks until it is dismissed, so the
        // automatic capture already knows that its file is closed.
        if (CVideoFrame* v = LiveFrameOf(&f)) v->Controller().Auto().OnClosed();
        // The run ended because its video could not be written: the user is told.
        if (failed) services->Tell(app, "ids_timelapsewritefail");
        return 0;
      });
}
