// What the live focus-stacking and stitching windows share: a view fed by the live video's frame hook while
// it runs (the hook, the camera-dialog lock bit, pause, repaints asked from the capture thread), its frame
// (activation message, close query with the feed held), the application command that starts a live mode on
// the active live video and stops it again, and the stop with keep when the live video closes.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "camera/camera_types.h"
#include "capdeck/capdeck.h"
#include "compose/live_edf_view_session.h"
#include "view/scope_frame.h"
#include "view/scope_view.h"

class CScopeApp;
class CMainFrame;
class CVideoFrame;
class CWinApp;
struct LiveVideoState;

namespace compose {

// The camera-dialog lock bits of the two live modes.
constexpr DWORD kLockLiveStitch = lock_bit::kStitching, kLockLiveEdf = lock_bit::kFocusStacking;

class CLiveModeView : public CScopeView {
  GL_DECLARE_MESSAGE_MAP(CLiveModeView)
 public:
  CLiveModeView(int viewKind, DWORD lockBit, QWidget* parent);
  ~CLiveModeView() override;

  // Stops feeding; with keep the result stays as the window's image. Again is harmless.
  virtual void StopLive(bool keep) = 0;
  bool Running() const { return feed_ && feed_->running(); }
  LiveViewFeed* Feed() const { return feed_; }
  HCAPDECK Capture() const { return capture_; }
  DWORD LockBit() const { return lockBit_; }
  // While running the image is the live mode's, not the image commands' and image lists'.
  bool HasImage() const override { return !Running() && CScopeView::HasImage(); }

  // The views that are attached to a live video now.
  static std::vector<CLiveModeView*> Attached();
  // The running view of a mode (by its lock bit), or null.
  static CLiveModeView* RunningOf(DWORD lockBit);

  // From the capture thread: one repaint message at a time.
  void RequestRepaint();

 protected:
  void BindFeed(LiveViewFeed* feed) { feed_ = feed; }
  // Hooks `hook` (with `context`) into the capture's frames, sets the lock bit; false when the hook is refused.
  bool Attach(HCAPDECK capture, CapdeckFramePreFn hook, void* context);
  // Unhooks (the capture library returns once no call of the hook is in flight) and lets go of the capture;
  // false when it was not attached.
  bool Detach();
  // Clears the lock bit.
  void Unlock();
  // When this view's frame is the active one, the main frame hears that the image frame is active now.
  void TellMainImageFrame();
  CMainFrame* Main() const;

 private:
  void OnStartPause();
  void OnUpdateStartPause(CCmdUI* ui);
  LRESULT OnRepaint(WPARAM, LPARAM);

  DWORD lockBit_;
  LiveViewFeed* feed_ = nullptr;
  HCAPDECK capture_ = nullptr;
  CapdeckFramePreFn hook_ = nullptr;
  std::atomic<bool> repaintPosted_{false};
};

// The frame of a live-mode view: it sends `runningMessage` on activation while the view runs (else the image
// frame's 1134), and holds the feed while its close question is asked.
class CLiveModeFrame : public CScopeFrame {
 public:
  CLiveModeFrame(int resourceId, UINT runningMessage, const ViewMaker& makeView);
  CLiveModeView* LiveView() const { return static_cast<CLiveModeView*>(View()); }
  UINT ActivationMessage() const override;
  bool QueryClose() override;

 private:
  UINT runningMessage_;
};

// What a live mode starts from: the live video's capture, its geometry (GetLiveFrameWidth and -Height) and
// the calibration scale of its preview.
struct LiveFeedSource {
  HCAPDECK capture = nullptr;
  const LiveVideoState* geometry = nullptr;
  double scale = 0;
};
LiveFeedSource LiveFeedSourceOf(CVideoFrame& live);

// A live mode: the application command that starts it on the active live video and stops it.
struct LiveMode {
  UINT command = 0;
  DWORD lockBit = 0;
  std::function<void(CScopeApp&, CVideoFrame&)> start;
};
// Registers the mode, the closing listener (once) and the menu item of the live frame.
void RegisterLiveMode(LiveMode mode, const char16_t* menuText);
// The application's command for the live modes: a running mode stops with keep; on the active live video a
// mode starts unless the other one runs. False when the command is not theirs now (still images take it).
bool LiveModeCommand(CScopeApp& app, UINT command);

// The title "%s%u" of a live-mode window: the key's text and the mode's running counter (from 1).
WString LiveModeTitle(const char* key, unsigned& counter);
// Draws the live picture (the capture library's preview) stretched into `dest`; false without a frame.
bool DrawLivePicture(RenderTarget& rt, HCAPDECK capture, const RECT& dest, std::vector<uint8_t>& buffer);

}  // namespace compose
