/*
 * Carries what the live modes share: a view that hooks into a capture's frames, its frame window,
 * and the registry that starts and stops modes by command. Attach registers the hook, lists the
 * view and locks the camera dialogs; Detach undoes the first two and Unlock the third, as separate
 * steps. Through the list of attached views RunningOf finds a running mode and the closing of a
 * capture reaches the views over it. LiveModeCommand works as a switch: it stops the mode if it
 * runs, or else starts it over the active live window.
 */
#include "compose/live_view_common.h"

#include <algorithm>

#include "capture/capture_ids.h"
#include "capture/video_frame.h"
#include "compose/compose_ids.h"
#include "i18n/i18n.h"
#include "image/dib.h"
#include "image/dib_convert.h"
#include "platform/d2d.h"
#include "platform/message.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"

namespace compose {

namespace {

// Plain pointers that own nothing: Detach and the destructor take a view out, so no entry outlives
// its view.
std::vector<CLiveModeView*>& attached() {
  static std::vector<CLiveModeView*> views;
  return views;
}

std::vector<LiveMode>& modes() {
  static std::vector<LiveMode> list;
  return list;
}

DWORD allModeBits() {
  DWORD bits = 0;
  for (const LiveMode& m : modes()) bits |= m.lockBit;
  return bits;
}

}  // namespace

GL_MESSAGE_MAP(CLiveModeView, CScopeView, [](MessageMapOf<CLiveModeView>& m) {
  m.On(ids::kMsgLiveRepaint, &CLiveModeView::OnRepaint)
      .Command(capture_ids::kCmdStartPause, &CLiveModeView::OnStartPause)
      .Update(capture_ids::kCmdStartPause, &CLiveModeView::OnUpdateStartPause);
})

CLiveModeView::CLiveModeView(int viewKind, DWORD lockBit, QWidget* parent) : CScopeView(viewKind, parent), lockBit_(lockBit) {}

CLiveModeView::~CLiveModeView() {
  auto& list = attached();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<CLiveModeView*> CLiveModeView::Attached() { return attached(); }

CLiveModeView* CLiveModeView::RunningOf(DWORD lockBit) {
  for (CLiveModeView* v : attached())
    if (v->lockBit_ == lockBit && v->Running()) return v;
  return nullptr;
}

void CLiveModeView::RequestRepaint() {
  // One message stands for all requests until it is handled: ten calls in a row post once.
  if (repaintPosted_.exchange(true)) return;
  // Without this reset a failed post would leave the flag set and block later repaints.
  if (!::PostMessage(m_hWnd, ids::kMsgLiveRepaint)) repaintPosted_ = false;
}

LRESULT CLiveModeView::OnRepaint(WPARAM, LPARAM) {
  // Cleared before the update, so a request arriving from here on posts anew.
  repaintPosted_ = false;
  viewport()->update();
  return 0;
}

bool CLiveModeView::Attach(HCAPDECK capture, CapdeckFramePreFn hook, void* context) {
  capture_ = capture;
  hook_ = hook;
  if (capdeck_reg_frame_pre(capture, 1, hook, context) < 0) {
    capture_ = nullptr;
    hook_ = nullptr;
    return false;
  }
  attached().push_back(this);
  if (CMainFrame* main = Main()) main->LockCameraDialogs(TRUE, lockBit_);
  return true;
}

bool CLiveModeView::Detach() {
  if (!capture_) return false;
  capdeck_reg_frame_pre(capture_, 0, hook_, nullptr);
  capture_ = nullptr;
  hook_ = nullptr;
  auto& list = attached();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  return true;
}

void CLiveModeView::Unlock() {
  if (CMainFrame* main = Main()) main->LockCameraDialogs(FALSE, lockBit_);
}

void CLiveModeView::TellMainImageFrame() {
  CMainFrame* main = Main();
  if (main && main->MDIGetActive() == ParentFrame()) ::SendMessage(main->m_hWnd, ::ids::kMsgImageFrame, 1, 0);
}

CMainFrame* CLiveModeView::Main() const {
  CScopeApp* app = theApp();
  CMainFrame* main = app ? app->MainFrame() : nullptr;
  // Not while it is being destroyed, taking the live windows with it.
  return main && AfxGetMainWnd() == main ? main : nullptr;
}

void CLiveModeView::OnStartPause() {
  if (feed_ && Running()) feed_->TogglePause();
}

void CLiveModeView::OnUpdateStartPause(CCmdUI* ui) {
  ui->Enable(Running());
  ui->SetCheck(!Running() || (feed_ && feed_->paused()) ? 1 : 0);
}

CLiveModeFrame::CLiveModeFrame(int resourceId, UINT runningMessage, const ViewMaker& makeView)
    : CScopeFrame(resourceId, makeView), runningMessage_(runningMessage) {}

UINT CLiveModeFrame::ActivationMessage() const {
  return LiveView()->Running() ? runningMessage_ : ::ids::kMsgImageFrame;
}

bool CLiveModeFrame::QueryClose() {
  LiveViewFeed* feed = LiveView()->Feed();
  // Frames are held back while the base class decides; a refused close lets them in again, an
  // accepted one leaves them off.
  if (feed) feed->EnableFeed(false);
  const bool close = CScopeFrame::QueryClose();
  if (!close && feed) feed->EnableFeed(true);
  return close;
}

void RegisterLiveMode(LiveMode mode, const char16_t* menuText) {
  AddLiveFrameViewItem(mode.command, menuText);
  auto& list = modes();
  // Only the first mode adds the listener; it goes by the attached views, so it serves modes
  // registered later too.
  if (list.empty())
    // The live video closing stops the modes over its capture and keeps their results, while the handle is good.
    AddLiveCaptureClosingListener([](HCAPDECK h) {
      // Goes over a copy, because StopLive can detach the view and so shrink the list during the
      // loop.
      for (CLiveModeView* v : CLiveModeView::Attached())
        if (v->Capture() == h) v->StopLive(true);
    });
  for (LiveMode& m : list)
    if (m.command == mode.command) {
      m = std::move(mode);
      return;
    }
  list.push_back(std::move(mode));
}

// True also when nothing started because another mode holds its lock or the video is not live;
// false when the mode is unknown, there is no main window, or the mode is not running and the live
// window is not the active one.
bool LiveModeCommand(CScopeApp& app, UINT command) {
  const auto it = std::find_if(modes().begin(), modes().end(), [command](const LiveMode& m) { return m.command == command; });
  CMainFrame* main = app.MainFrame();
  if (it == modes().end() || !main) return false;
  if (CLiveModeView* running = CLiveModeView::RunningOf(it->lockBit)) {
    running->StopLive(true);
    return true;
  }
  CVideoFrame* live = LiveFrameOf(main);
  if (!live || main->MDIGetActive() != live) return false;
  // The other live mode runs: nothing starts.
  if (main->cameraLockMask & allModeBits() & ~it->lockBit) return true;
  if (live->Capture() && live->Controller().Live() && it->start) it->start(app, *live);
  return true;
}

LiveFeedSource LiveFeedSourceOf(CVideoFrame& live) {
  // Holds the address of the controller's geometry, so it must not be used once the live window is
  // gone.
  return {live.Capture(), &live.Controller().Geometry(), live.Controller().PreviewScale()};
}

// Counts up before use: a counter at 0 gives the first title the number 1.
WString LiveModeTitle(const char* key, unsigned& counter) { return Format(u"%s%u", i18n_string(key), ++counter); }

bool DrawLivePicture(RenderTarget& rt, HCAPDECK capture, const RECT& dest, std::vector<uint8_t>& buffer) {
  if (!capture || dest.right <= dest.left || dest.bottom <= dest.top) return false;
  // Answers the size the picture needs; the caller's buffer only grows, so later frames of that
  // size are copied in one call.
  size_t need = capdeck_copy_preview(capture, buffer.data(), buffer.size());
  if (need > buffer.size()) {
    buffer.resize(need);
    need = capdeck_copy_preview(capture, buffer.data(), buffer.size());
  }
  // The picture may have grown again between the two calls; this drawing is then skipped rather
  // than reading a cut-off DIB.
  if (need == 0 || need > buffer.size() || !DibIsValid(buffer.data(), need)) return false;
  const QImage picture = DibToQImage(buffer.data());
  if (picture.isNull()) return false;
  rt.DrawBitmap(picture,
                {static_cast<float>(dest.left), static_cast<float>(dest.top), static_cast<float>(dest.right),
                 static_cast<float>(dest.bottom)},
                1, true, {0, 0, static_cast<float>(picture.width()), static_cast<float>(picture.height())});
  return true;
}

}  // namespace compose
