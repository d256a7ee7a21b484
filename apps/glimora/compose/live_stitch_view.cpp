/*
 * Shows a live stitching run in an image window. StartLive starts the session, sets up a canvas
 * that is only a header, and then hooks the view into the capture frames; FrameHook passes each
 * frame to the session. The session's statuses come back as window messages, and OnStatus uses
 * them to resize the canvas, mark it for reading and scroll after the live frame. Drawing reads
 * just the part of the mosaic near the visible area into a display buffer, then puts the live
 * picture and its coloured mark on top. stop unhooks the frames before it ends the session, and
 * turns the result into an ordinary image if it is kept.
 */
#include "compose/live_stitch_view.h"

#include <QFontInfo>
#include <QMdiArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

#include "camera/camera_types.h"
#include "capture/capture_ids.h"
#include "capture/video_frame.h"
#include "compose/compose_ids.h"
#include "i18n/i18n.h"
#include "image/dib_convert.h"
#include "picproc/picproc.h"
#include "platform/d2d.h"
#include "platform/dpi.h"
#include "platform/gdi.h"
#include "platform/message.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/undo.h"
#include "view/thumbnail_view.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace compose {

namespace {

// A 24-bit header of the canvas size without pixels: the view's image while the run lasts.
PackedDib CanvasHeader(int width, int height) {
  void* block = std::calloc(1, sizeof(BITMAPINFOHEADER));
  if (!block) return {};
  auto* h = static_cast<BITMAPINFOHEADER*>(block);
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = 24;
  // Computed in 64 bits and capped, so a huge canvas cannot wrap the 32-bit size field. A width of
  // 101 gives (2424 + 31) / 32 * 4 = 304 bytes a row.
  const uint64_t stride = (static_cast<uint64_t>(width) * 24 + 31) / 32 * 4;
  h->biSizeImage = static_cast<DWORD>(std::min<uint64_t>(stride * static_cast<uint64_t>(height), UINT32_MAX));
  return PackedDib::Adopt(block, sizeof(BITMAPINFOHEADER));
}

// The window's menu: the image window's, with "Start/Pa&use" after "S&titch..." in its Process menu.
void RegisterStitchFrameMenu() {
  // Makes repeated calls harmless: the template is built and registered once.
  if (FindMenuTemplate(::ids::kResStitchFrame)) return;
  const MenuTemplate* image = FindMenuTemplate(::ids::kResImageFrame);
  if (!image) return;
  MenuTemplate t = *image;
  t.id = ::ids::kResStitchFrame;
  for (MenuItem& p : t.popups) {
    if (p.text != u"&Process") continue;
    // Without a stitch command in the popup the new item goes first.
    auto at = std::find_if(p.children.begin(), p.children.end(), [](const MenuItem& i) { return i.id == ::ids::kCmdStitch; });
    p.children.insert(at == p.children.end() ? p.children.begin() : at + 1,
                      MenuItem{capture_ids::kCmdStartPause, u"Start/Pa&use", {}});
  }
  RegisterMenuTemplate(std::move(t));
}

unsigned g_stitchWindows = 0;  // the title's counter, one a window since the program started

void startLiveStitching(CScopeApp& app, CVideoFrame& live) {
  StartLiveStitching(app, LiveFeedSourceOf(live), {LiveStitchFlag(live), {}});
}

}  // namespace

// Gives 1 only for a native device with a model whose flag has bit 36 set and bit 2 clear; the
// whole && chain is the condition of the ?:.
int LiveStitchFlag(const CVideoFrame& live) {
  const DeviceEntry& e = live.Source();
  return e.kind == kKindNative && e.model && !(e.model->flag & 4) && (e.model->flag & (1ull << 36)) ? 1 : 0;
}

// ---- the view ----

GL_MESSAGE_MAP(CStitchView, CLiveModeView, [](MessageMapOf<CStitchView>& m) {
  m.On(ids::kMsgLiveViewReady, &CStitchView::OnStatus)
      .On(ids::kMsgLiveStitchError, &CStitchView::OnError)
      .On(ids::kMsgLiveStitchFollow, &CStitchView::OnFollow)
      .Update(::ids::kStatusStitch, &CStitchView::OnUpdateStatusIcon)
      .Update(::ids::kStatusStitchCanvas, &CStitchView::OnUpdateCanvasPane)
      .Update(::ids::kStatusStitchZoom, &CStitchView::OnUpdateZoomPane);
})

CStitchView::CStitchView(QWidget* parent) : CLiveModeView(kStitch, kLockLiveStitch, parent) { BindFeed(&session_.feed()); }

CStitchView::~CStitchView() { stop(false, true); }

// Runs for each captured frame with the view as context, so the view must outlive the hook; stop
// detaches it first. A repaint is asked for only while frames are being fed, so a paused view
// stays quiet.
void CStitchView::FrameHook(void* ctx, void* pixels, int width, int height, int bitsPerChannel) {
  auto* self = static_cast<CStitchView*>(ctx);
  self->session_.OnFrame(pixels, width, height, bitsPerChannel);
  if (self->session_.feed().Feeding()) self->RequestRepaint();
}

// Returns false with nothing started for a missing source, an empty frame size or a run already
// going. The session is started before the hook is attached, so the first frame finds it ready; if
// attaching fails, the session is stopped again and its result dropped.
bool CStitchView::StartLive(CWinApp& profile, const LiveFeedSource& source, LiveStitchOptions options) {
  if (Running() || !source.capture || !source.geometry) return false;
  const int w = source.geometry->FrameWidth(), h = source.geometry->FrameHeight();
  if (w <= 0 || h <= 0) return false;
  options_ = std::move(options);
  follow_ = StitchFollow(w, h);
  scrollMode_ = profile.GetProfileInt(u"Stitch", u"ScrollMode", 1);
  autoCrop_ = profile.GetProfileInt(u"Stitch", u"AutoCrop", 1) != 0;
  // The post callback holds the window handle instead of the view. Statuses and errors travel as
  // messages, so the view's state is changed by its message handlers and not inside the callback.
  const HWND self = m_hWnd;
  const bool started = session_.Start(
      options_.flag, w, h,
      [self](int message, int code, std::unique_ptr<StitchStatus> status) {
        if (status) ::PostMessage(self, ids::kMsgLiveViewReady, 0, 0, MakePayload(std::move(*status)));
        else if (message == kLiveStitchError) ::PostMessage(self, ids::kMsgLiveStitchError, static_cast<WPARAM>(code));
      },
      [this] { RequestRepaint(); });
  if (!started) return false;
  refresh_ = true;
  title = LiveModeTitle("ids_stitch", g_stitchWindows);
  path.clear();
  CStitchView* view = this;
  UndoHistory::Instance().Register(m_hWnd, [view](const uint8_t* d, size_t n) { return view->RestoreImage(d, n); },
                                   i18n_string("ids_open"));
  // The canvas begins at four frames each way: 640 x 480 frames give 2560 x 1920. Later sizes come
  // from the statuses.
  setCanvas(4 * w, 4 * h);
  if (profile.GetProfileInt(u"Stitch", u"Res", 1) != 0 && source.scale > 0) SetResolution(source.scale);
  CMainFrame* main = Main();
  const QSize area = main ? main->MdiArea()->size() : QSize();
  // Fits two frames each way, half the starting canvas, into the window area, so the live frame is
  // not drawn tiny at the start.
  const ZoomRatio z = CalcFitZoom(area.width(), area.height(), 2 * w, 2 * h, false, 0, SIZE{1024, 768});
  SetZoomRatio(z.numerator, z.denominator);
  if (!Attach(source.capture, &CStitchView::FrameHook, this)) {
    session_.Stop(false, false);
    return false;
  }
  // Posted and not called, so the first scroll to the live frame happens after this function has
  // returned to the message loop.
  PostMessage(ids::kMsgLiveStitchFollow);
  return true;
}

void CStitchView::StopLive(bool keep) { stop(keep, false); }

// The common end for StopLive and the destructor. keep asks the session for the finished mosaic;
// destroying limits the work to the view's own state. Each path either frees the result or hands
// it to a PackedDib.
void CStitchView::stop(bool keep, bool destroying) {
  // Read before session_.Stop, which ends the run; a second stop then leaves the image and the
  // windows alone.
  const bool was = Running();
  // The capture library returns from the removal only when no call of the hook is in flight; the session
  // then stops the library and deletes it once no frame is inside.
  Detach();
  void* result = session_.Stop(keep, autoCrop_);
  if (!was) {
    std::free(result);
    return;
  }
  displayDib_ = {};
  display_ = QImage();
  follow_.Clear();
  Unlock();
  if (destroying) {
    // The window and maybe the main window are going: nothing of theirs is touched.
    std::free(result);
    return;
  }
  if (CMainFrame* main = Main()) main->SetStitchStatusIcon(0);
  ResetDisplayCache();
  viewport()->update();
  if (keep) {
    // Adopt takes over the session's block, so this path has no std::free.
    if (PackedDib mosaic = PackedDib::Adopt(result)) {
      CWinApp* app = AfxGetApp();
      const LONG dpi = app ? app->GetProfileInt(u"Settings", u"CaptureDPI", 0) : 0;
      mosaic.header()->biXPelsPerMeter = dpi;
      mosaic.header()->biYPelsPerMeter = dpi;
      ReplaceImage(std::move(mosaic), u"", 0, 255);
    } else {
      // No frame was laid: the header without pixels must not stay as an image.
      DropImage();
      AfxMessageBox(i18n_string("ids_memory"), MB_OK | MB_ICONWARNING);
    }
    UpdateThumbnail(this);
  } else {
    std::free(result);
  }
  TellMainImageFrame();
}

// If the header cannot be allocated the former image stays; the mosaic is read again either way.
void CStitchView::setCanvas(int width, int height) {
  if (PackedDib header = CanvasHeader(width, height)) ReplaceImage(std::move(header), u"", -1, 255);
  refresh_ = true;
}

POINT CStitchView::scroll() const { return {horizontalScrollBar()->value(), verticalScrollBar()->value()}; }
SIZE CStitchView::client() const { return {viewport()->width(), viewport()->height()}; }
RECT CStitchView::visibleRect() const { return StitchVisibleRect(follow_.canvas(), client(), scroll(), zoom()); }

LRESULT CStitchView::OnStatus(WPARAM, LPARAM) {
  // Taken before the running check, so a status that arrives after the stop is still released with
  // its payload.
  const std::unique_ptr<StitchStatus> s = TakePayload<StitchStatus>();
  if (!s || !Running()) return 0;
  const bool follow = follow_.Apply(*s, scrollMode_);
  // A new canvas size replaces the header and already asks for a new read; otherwise changed
  // content marks the image edited and asks for one.
  if (s->canvasResized) {
    setCanvas(s->canvasWidth, s->canvasHeight);
  } else if (s->contentChanged) {
    MarkImageEdited(true);
    refresh_ = true;
  }
  // Scrolls after setCanvas, so the scroll bars are set with the resized canvas in place.
  if (follow) followLiveFrame();
  if (CMainFrame* main = Main()) main->SetStitchStatusIcon(s->state);
  return 0;
}

LRESULT CStitchView::OnError(WPARAM code, LPARAM) {
  if (!Running()) return 0;
  // Stopped before the box opens: the box runs its own message loop, and further errors handled
  // there find the view not running and return. What was stitched so far is kept.
  StopLive(true);
  AfxMessageBox(i18n_string(StitchErrorText(static_cast<int>(code))), MB_OK | MB_ICONWARNING);
  return 0;
}

LRESULT CStitchView::OnFollow(WPARAM, LPARAM) {
  followLiveFrame();
  return 0;
}

// Does nothing while the feed is paused or stopped, so the user can scroll freely then. Followed
// is called only when the view really has to move.
void CStitchView::followLiveFrame() {
  if (!session_.feed().Feeding()) return;
  const POINT at = scroll();
  const POINT to = follow_.FollowTarget(client(), at, zoom(), scrollMode_);
  if (to.x == at.x && to.y == at.y) return;
  follow_.Followed();
  // The after-scroll step follows in scrollContentsBy.
  horizontalScrollBar()->setValue(to.x);
  verticalScrollBar()->setValue(to.y);
}

void CStitchView::scrollContentsBy(int dx, int dy) {
  CScopeView::scrollContentsBy(dx, dy);
  if (!Running()) return;
  const RECT v = visibleRect();
  // The buffer holds more than is visible, so small scrolls need no new read. With read_ spanning
  // 0 to 1000, moving the view from 200-600 to 300-700 stays inside; moving it to 700-1100 sets
  // refresh_.
  if (v.left < read_.left || v.top < read_.top || v.right > read_.right || v.bottom > read_.bottom) refresh_ = true;
}

// Brings the display buffer up to date and returns where it belongs in zoomed canvas coordinates.
// read_ is in canvas pixels and is recomputed only with refresh_ set, so an ordinary repaint
// reuses the buffer and its place.
RECT CStitchView::updateDisplay() {
  const StitchZoom z = zoom();
  if (z.num != readZoom_.num || z.den != readZoom_.den) refresh_ = true;  // a zoom change reads again
  const SIZE canvas = follow_.canvas();
  if (refresh_) {
    visible_ = visibleRect();
    read_ = StitchReadRect(visible_, follow_.frameWidth(), follow_.frameHeight(), canvas);
    readZoom_ = z;
  }
  const RECT d = StitchZoomedRect(read_, z);
  const int dw = d.right - d.left, dh = d.bottom - d.top;
  if (displayDib_ && (displayDib_.width() != dw || displayDib_.height() != dh)) {
    displayDib_ = {};
    display_ = QImage();
  }
  if (!displayDib_ && dw > 0 && dh > 0) {
    displayDib_ = PackedDib::Create(dw, dh, 24);
    // A new buffer has no mosaic pixels yet, so it must be read even if nothing else changed.
    refresh_ = true;
    // Posted because this runs during drawing: the handler stops the run and opens a message box.
    if (!displayDib_) PostMessage(ids::kMsgLiveStitchError, IPEX_LIVE_NO_MEMORY);
  }
  if (refresh_ && displayDib_) {
    refresh_ = false;
    // Refused while the canvas is being enlarged: the next drawing tries again.
    if (session_.Read(displayDib_.bits(), dw, dh, read_.left, canvas.cy - read_.bottom, read_.right - read_.left,
                      read_.bottom - read_.top))
      display_ = DibToQImage(displayDib_.get());
    else
      refresh_ = true;
  }
  return d;
}

// Draws from back to front: mosaic, live picture, then mark and texts. The viewport origin is
// shifted for this and must be put back on each way out.
void CStitchView::DrawLive(RenderTarget& rt) {
  CDC dc(rt.list());
  const QRect all = viewport()->rect();
  const RECT d = updateDisplay();
  // Zoomed canvas coordinates from here: the canvas origin lies where the image view puts the image.
  const RECT ir = GetImageRect();
  const POINT before = dc.SetViewportOrg(dc.GetViewportOrg().x + ir.left, dc.GetViewportOrg().y + ir.top);
  if (!display_.isNull()) dc.StretchImage(display_, d, RECT{0, 0, display_.width(), display_.height()});
  const StitchStatus& s = follow_.status();
  const RECT f = StitchFrameRect(s, follow_.frameWidth(), follow_.frameHeight(), follow_.canvas().cy, zoom());
  if (options_.picture) {
    const QImage live = options_.picture();
    if (!live.isNull()) dc.StretchImage(live, f, RECT{0, 0, live.width(), live.height()});
  } else {
    // Draws through rt and not through dc, so the offset set on dc is added to the rectangle by
    // hand.
    DrawLivePicture(rt, Capture(), RECT{f.left + ir.left, f.top + ir.top, f.right + ir.left, f.bottom + ir.top}, preview_);
  }
  COLORREF colour = 0;
  switch (StitchMarkOf(s.state)) {
    case StitchMark::kGreen: colour = RGB(0, 255, 0); break;
    case StitchMark::kRed: colour = RGB(255, 0, 0); break;
    case StitchMark::kYellow: colour = RGB(255, 255, 0); break;
    // No mark means no texts either, so the origin is restored here and the rest is skipped.
    case StitchMark::kNone:
      dc.SetViewportOrg(before.x, before.y);
      return;
  }
  // The pen grows with the screen's DPI: 2 pixels at 96, 3 at 144. The rectangle is widened by
  // half of it to keep the line at the picture's edge.
  const int pen = MulDiv(2, ScreenDpiX(), 96);
  dc.SelectPen(PS_SOLID, pen, colour);
  dc.SelectNullBrush();
  dc.Rectangle(f.left - pen / 2, f.top - pen / 2, f.right + pen / 2, f.bottom + pen / 2);
  dc.SelectFont(MakeLogFont(QtToW(font().family()), -QFontInfo(font()).pixelSize(), FW_NORMAL));
  dc.SetBkMode(TRANSPARENT);
  const LONG line = dc.GetTextExtent(u"Xg").cy;
  // Lets the text run past a narrow frame to the viewport's edge, in shifted coordinates: a width
  // of 800 with ir.left at -200 gives 1000.
  const LONG right = std::max<LONG>(all.width() - ir.left, f.right);
  constexpr UINT kFlags = DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX | DT_LEFT;
  if (s.similarity > 0) {
    dc.SetTextColor(colour);
    RECT r{f.left, f.top - line, right, f.top};
    dc.DrawText(Format(u"%s: %.1f%%", i18n_string("ids_srp"), static_cast<double>(s.similarity)), r, kFlags);
  }
  if (session_.event() == 3) {
    dc.SetTextColor(RGB(255, 0, 0));
    // One line higher than the similarity text, so both can show together.
    RECT r{f.left, f.top - 2 * line, right, f.top - line};
    dc.DrawText(i18n_string("ids_stitchexpand"), r, kFlags);
  }
  dc.SetViewportOrg(before.x, before.y);
}

void CStitchView::DrawOver(RenderTarget& rt, const QRect&) {
  if (Running()) DrawLive(rt);
}

void CStitchView::OnUpdateStatusIcon(CCmdUI*) {
  if (!Running()) return;
  if (CMainFrame* main = Main()) main->SetStitchStatusIcon(follow_.status().state);
}

void CStitchView::OnUpdateCanvasPane(CCmdUI* ui) {
  // Blanks the pane once the run is over.
  if (!Running()) return ui->SetText(u"");
  ui->SetText(Format(u"%d %s %d", static_cast<int>(follow_.canvas().cx), i18n_string("ids_mul"),
                     static_cast<int>(follow_.canvas().cy)));
}

void CStitchView::OnUpdateZoomPane(CCmdUI* ui) {
  if (!Running()) return ui->SetText(u"");
  // MulDiv rounds to the nearest percent, so a zoom of 2/3 shows as 67%.
  ui->SetText(Format(u"%s: %d%%", i18n_string("ids_zoom"), MulDiv(Zoom().numerator, 100, Zoom().denominator)));
}

// ---- the frame and the command ----

CStitchFrame::CStitchFrame()
    : CLiveModeFrame(::ids::kResStitchFrame, ::ids::kMsgStitchFrame, [](QWidget* p) { return new CStitchView(p); }) {}

// Opens a stitching window and starts it, or returns null. It refuses while another stitching run
// is going or live focus stacking holds its lock. The menu is registered before the frame that
// uses it is made, and a frame whose start fails is closed again.
CStitchFrame* StartLiveStitching(CScopeApp& app, const LiveFeedSource& source, LiveStitchOptions options) {
  CMainFrame* main = app.MainFrame();
  if (!main || CLiveModeView::RunningOf(kLockLiveStitch) || (main->cameraLockMask & kLockLiveEdf)) return nullptr;
  RegisterStitchFrameMenu();
  auto* frame = static_cast<CStitchFrame*>(main->CreateChildFrame([] { return new CStitchFrame; }, ::ids::kResStitchFrame, false));
  if (!frame) return nullptr;
  if (!frame->StitchView()->StartLive(app, source, std::move(options))) {
    frame->CloseFrame(true);
    AfxMessageBox(i18n_string("ids_errgeneric"), MB_OK | MB_ICONWARNING);
    return nullptr;
  }
  ::SendMessage(main->m_hWnd, ::ids::kMsgStitchFrame, 1, 0);
  return frame;
}

void RegisterLiveStitch(CScopeApp&) {
  RegisterLiveMode({::ids::kCmdStitch, kLockLiveStitch, startLiveStitching}, u"S&titch...");
}

}  // namespace compose
