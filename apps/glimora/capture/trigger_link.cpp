/*
 * Connects the camera pane's trigger panel and the setting dialogs to the live frame. The
 * installed hooks look the frame up at the moment of each call, so they follow one that is closed
 * and replaced, and do nothing or return zero, false or an empty list while there is none. They
 * hold a plain pointer to the application, which must therefore outlive them.
 */
#include "capture/trigger_link.h"

#include "camera/camera_pane.h"
#include "camera/setting_dlg.h"
#include "camera/trigger_panel.h"
#include "capture/video_frame.h"
#include "shell/app.h"
#include "shell/mainframe.h"

void LinkCameraDialogs(CScopeApp& app) {
  CScopeApp* a = &app;
  // The live frame of the application's main frame, when there is one.
  auto live = [a]() -> LiveController* {
    CVideoFrame* v = LiveFrameOf(a->MainFrame());
    return v ? &v->Controller() : nullptr;
  };
  CCameraTriggerDlg::Hooks& h = CCameraTriggerDlg::DefaultHooks();
  h.startProgress = [live](uint32_t tenths, int mode) {
    if (LiveController* c = live()) c->StartExposureProgress(tenths, mode);
  };
  h.repeatProgress = [live] {
    if (LiveController* c = live()) c->RestartExposureProgress();
  };
  h.frameRateText = [live] {
    if (LiveController* c = live()) c->UpdateFrameRateText();
  };
  h.sequencerMode = [live] {
    LiveController* c = live();
    return c ? c->Session().sequencerMode : 0;
  };
  h.sequencerSteps = [live] {
    std::vector<TriggerStep> steps;
    // The panel's step holds the gain in 16 bits, so a larger one is limited first: 70000 arrives
    // as 65535, where a bare cast would wrap it to 4464.
    if (LiveController* c = live())
      for (const SequencerStep& s : c->Session().sequencer.steps)
        steps.push_back({s.exposure, static_cast<uint16_t>(s.gain > 0xFFFF ? 0xFFFF : s.gain), s.delay});
    return steps;
  };
  h.liveCounters = [live](uint32_t wanted, uint32_t done) {
    if (LiveController* c = live()) {
      c->Session().triggerTotal = wanted;
      c->Session().triggerFrames = done;
    }
  };
  h.options = [a](int captureFormat) {
    if (CVideoFrame* v = LiveFrameOf(a->MainFrame())) v->ShowTriggerSheet(captureFormat);
  };
  h.triggerChanged = [live] {
    if (LiveController* c = live()) c->UpdateTriggerSaving();
  };
  h.sequenceStarted = [live] {
    if (LiveController* c = live()) c->OnTriggerSequenceStarted();
  };
  LiveSettingPort& port = SettingLivePort();
  port.setCodec = [live](int codec) {
    LiveController* c = live();
    return c && c->SetLiveCodec(codec);
  };
  port.setBinning = [live](int value, bool force) {
    LiveController* c = live();
    return c && c->SetLiveBinning(value, force);
  };
  // A network camera's own codec change (parameter 24) reaches the live frame through the pane.
  auto previous = app.hooks.mainFrameCreated;
  // The hook set earlier is kept by value and runs first, so linking adds to it instead of
  // replacing it. The pane is looked up in here because it may not exist before the main frame
  // does.
  app.hooks.mainFrameCreated = [previous, live](CMainFrame& frame) {
    if (previous) previous(frame);
    if (CCameraPane* pane = TheCameraPane())
      pane->setLiveCodec = [live](int codec) {
        if (LiveController* c = live()) c->SetLiveCodec(codec);
      };
  };
}
