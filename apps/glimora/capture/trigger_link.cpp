#include "capture/trigger_link.h"

#include "camera/camera_pane.h"
#include "camera/setting_dlg.h"
#include "camera/trigger_panel.h"
#include "capture/video_frame.h"
#include "shell/app.h"
#include "shell/mainframe.h"

void LinkCameraDialogs(CScopeApp& app) {
  CCameraTriggerDlg::Hooks& h = CCameraTriggerDlg::DefaultHooks();
  h.startProgress = [](uint32_t tenths, int mode) {
    if (CVideoFrame* v = TheVideoFrame()) v->StartExposureProgress(tenths, mode);
  };
  h.repeatProgress = [] {
    if (CVideoFrame* v = TheVideoFrame()) v->RestartExposureProgress();
  };
  h.frameRateText = [] {
    if (CVideoFrame* v = TheVideoFrame()) v->UpdateFrameRateText();
  };
  h.sequencerMode = [] {
    CVideoFrame* v = TheVideoFrame();
    return v ? v->sequencerMode : 0;
  };
  h.sequencerSteps = [] {
    std::vector<TriggerStep> steps;
    if (CVideoFrame* v = TheVideoFrame())
      for (const SequencerStep& s : v->sequencer.steps)
        steps.push_back({s.exposure, static_cast<uint16_t>(s.gain > 0xFFFF ? 0xFFFF : s.gain), s.delay});
    return steps;
  };
  h.liveCounters = [](uint32_t wanted, uint32_t done) {
    if (CVideoFrame* v = TheVideoFrame()) {
      v->triggerTotal = wanted;
      v->triggerFrames = done;
    }
  };
  h.options = [](int captureFormat) {
    if (CVideoFrame* v = TheVideoFrame()) v->ShowTriggerSheet(captureFormat);
  };
  LiveSettingPort& live = SettingLivePort();
  live.setCodec = [](int codec) {
    CVideoFrame* v = TheVideoFrame();
    return v && v->SetLiveCodec(codec);
  };
  live.setBinning = [](int value, bool force) {
    CVideoFrame* v = TheVideoFrame();
    return v && v->SetLiveBinning(value, force);
  };
  // A network camera's own codec change (parameter 24) reaches the live frame through the pane.
  auto previous = app.hooks.mainFrameCreated;
  app.hooks.mainFrameCreated = [previous](CMainFrame& frame) {
    if (previous) previous(frame);
    if (CCameraPane* pane = TheCameraPane())
      pane->setLiveCodec = [](int codec) {
        if (CVideoFrame* v = TheVideoFrame()) v->SetLiveCodec(codec);
      };
  };
}
