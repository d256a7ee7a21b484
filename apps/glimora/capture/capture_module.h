// Capture's place in the application: the capture library joined to the message queue and the program's
// folder, the device commands that open the live frame, the save queue and the time-lapse writer on the
// application's capture workers, and the queued captures written at exit.
#pragma once

#include <memory>

#include "capture/auto_capture.h"
#include "capture/save_queue.h"
#include "capture/trigger_saving.h"
#include "shell/libraries.h"

class CScopeApp;

// The shipped libraries with the capture library's calls made for real.
class CapdeckLibraries : public MakerLibraries {
 public:
  explicit CapdeckLibraries(MakerLibraries& base) : base_(base) {}
  int I18nLoad(const std::string& folder, const std::string& language) override { return base_.I18nLoad(folder, language); }
  void UpdaterInit() override { base_.UpdaterInit(); }
  int IpexInit() override { return base_.IpexInit(); }
  int CapdeckInit(CaptureFrameFn frame, void* context) override;
  void CapdeckRegisterMessages(HWND mainWindow, const std::vector<UINT>& numbers) override;
  void CapdeckFini() override;
  void IpexFini() override { base_.IpexFini(); }

 private:
  MakerLibraries& base_;
};

struct CaptureServices {
  CaptureServices(CScopeApp& app, SaveQueueEnv env);
  SaveQueue saves;
  TimeLapseWriter timeLapse;
  TriggerSaver triggerSaver;
  // Shows the text of a key (a capture that failed, a file that cannot be written).
  void Tell(CScopeApp& app, const char* key, WStringView detail = {});
};
// The services of the registered application.
CaptureServices& CaptureServicesOf();

// A captured image to the save queue with a name reserved for it.
bool QueueCaptureSave(CScopeApp& app, PackedDib image, const CaptureInfo& info, int format, uint32_t number);

// The "Batch Save..." command: the batch-save dialog, then every open image window saved by its naming into
// its folder. The images written, -1 when the dialog was cancelled.
class CMainFrame;
int BatchSaveOpenImages(CScopeApp& app, CMainFrame& main);
// Saves the views of the list that have an image and are modified (or have modified measurements): those with
// a file into it, the others, after the batch-save dialog, by its naming into its folder (each then shows its
// new file). The images written, -1 when the dialog was cancelled.
class CScopeView;
class QWidget;
int BatchSaveViews(CScopeApp& app, QWidget* owner, const std::vector<CScopeView*>& views);
// Whether the thumbnail view's batch save has something to save in the view.
bool NeedsBatchSave(const CScopeApp& app, const CScopeView& view);

// Once, before the application starts (after RegisterCameraArea). env: the save queue's machine figures
// (tests); empty members take the real ones; its done is called after the name is released.
void RegisterCaptureArea(CScopeApp& app, SaveQueueEnv env = {});
