#include "compose/live_stitch_view.h"

#include <QFontInfo>
#include <QMdiArea>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

#include "camera/camera_types.h"
#include "capture/capture_ids.h"
#include "capture/live_view.h"
#include "capture/video_frame.h"
#include "compose/compose_ids.h"
#include "i18n/i18n.h"
#include "image/dib_convert.h"
#include "picproc/picproc.h"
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

using ids::kMsgStitchError;
using ids::kMsgStitchFollow;
using ids::kMsgStitchRepaint;
using ids::kMsgStitchStatus;

namespace {

// The main frame, while it is the main window: not while it is being destroyed, taking its children with it.
CMainFrame* mainFrame() {
  CScopeApp* app = theApp();
  CMainFrame* main = app ? app->MainFrame() : nullptr;
  return main && AfxGetMainWnd() == main ? main : nullptr;
}

int profileInt(const char16_t* section, const char16_t* key, int fallback) {
  CWinApp* app = AfxGetApp();
  return app ? static_cast<int>(app->GetProfileInt(section, key, fallback)) : fallback;
}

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
  const uint64_t stride = (static_cast<uint64_t>(width) * 24 + 31) / 32 * 4;
  h->biSizeImage = static_cast<DWORD>(std::min<uint64_t>(stride * static_cast<uint64_t>(height), UINT32_MAX));
  return PackedDib::Adopt(block, sizeof(BITMAPINFOHEADER));
}

// The window's menu: the image window's, with "Start/Pa&use" after "S&titch..." in its Process menu.
void RegisterStitchFrameMenu() {
  const MenuTemplate* image = FindMenuTemplate(::ids::kResImageFrame);
  if (!image) return;
  MenuTemplate t = *image;
  t.id = ::ids::kResStitchFrame;
  for (MenuItem& p : t.popups) {
    if (p.text != u"&Process") continue;
    auto at = std::find_if(p.children.begin(), p.children.end(), [](const MenuItem& i) { return i.id == ::ids::kCmdStitch; });
    p.children.insert(at == p.children.end() ? p.children.begin() : at + 1,
                      MenuItem{capture_ids::kCmdStartPause, u"Start/Pa&use", {}});
  }
  RegisterMenuTemplate(std::move(t));
}

unsigned g_stitchWindows = 0;  // the title's counter, one a window since the program started

}  // namespace

LiveStitchSource LiveStitchSourceOf(CVideoFrame& frame) {
  LiveStitchSource s;
  const LiveVideoState& geo = frame.Controller().Geometry();
  s.capture = frame.Capture();
  s.width = geo.FrameWidth();
  s.height = geo.FrameHeight();
  const DeviceEntry& e = frame.Source();
  s.flag = e.kind == kKindNative && e.model && !(e.model->flag & 4) && (e.model->flag & (1ull << 36)) ? 1 : 0;
  s.scale = frame.Controller().PreviewScale();
  QPointer<CVideoFrame> live(&frame);
  s.picture = [live] {
    const CVideoFrame* f = live.data();
    const CLiveView* v = f ? f->View() : nullptr;
    return v ? v->Picture() : QImage();
  };
  return s;
}

// ---- the view ----

GL_MESSAGE_MAP(CStitchView, CScopeView, [](MessageMapOf<CStitchView>& m) {
  m.On(kMsgStitchStatus, &CStitchView::OnStatus)
      .On(kMsgStitchError, &CStitchView::OnError)
      .On(kMsgStitchFollow, &CStitchView::OnFollow)
      .On(kMsgStitchRepaint, &CStitchView::OnRepaint)
      .Command(capture_ids::kCmdStartPause, &CStitchView::OnStartPause)
      .Update(capture_ids::kCmdStartPause, &CStitchView::OnUpdateStartPause)
      .Update(::ids::kStatusStitch, &CStitchView::OnUpdateStatusIcon)
      .Update(::ids::kStatusStitchCanvas, &CStitchView::OnUpdateCanvasPane)
      .Update(::ids::kStatusStitchZoom, &CStitchView::OnUpdateZoomPane);
})

CStitchView::CStitchView() : CScopeView(kStitch) {}

CStitchView::~CStitchView() { stop(false, true); }

bool CStitchView::HasImage() const { return !running() && CScopeView::HasImage(); }

void CStitchView::FrameHook(void* ctx, void* pixels, int width, int height, int bitsPerChannel) {
  auto* self = static_cast<CStitchView*>(ctx);
  self->session_.OnFrame(pixels, width, height, bitsPerChannel);
  // One repaint waits in the queue at a time, however fast the frames come.
  if (self->feed().Feeding() && !self->repaintQueued_.exchange(true)) ::PostMessage(self->self_, kMsgStitchRepaint);
}

bool CStitchView::Start(LiveStitchSource source) {
  if (running() || !source.capture || source.width <= 0 || source.height <= 0) return false;
  source_ = std::move(source);
  self_ = m_hWnd;
  const int w = source_.width, h = source_.height;
  follow_ = StitchFollow(w, h);
  scrollMode_ = profileInt(u"Stitch", u"ScrollMode", 1);
  autoCrop_ = profileInt(u"Stitch", u"AutoCrop", 1) != 0;
  const HWND self = m_hWnd;
  const bool started = session_.Start(
      source_.flag, w, h,
      [self](int message, int code, std::unique_ptr<StitchStatus> status) {
        // The session names the message: kMsgStitchStatus with a status, kMsgStitchError with a code.
        const UINT m = static_cast<UINT>(message);
        if (status) ::PostMessage(self, m, static_cast<WPARAM>(code), 0, MakePayload(std::move(*status)));  // forwards
        else ::PostMessage(self, m, static_cast<WPARAM>(code));  // forwards
      },
      [this] {
        if (!repaintQueued_.exchange(true)) ::PostMessage(self_, kMsgStitchRepaint);
      });
  if (!started) {
    source_ = {};
    return false;
  }
  refresh_ = true;
  if (CMainFrame* main = mainFrame()) main->LockCameraDialogs(TRUE, lock_bit::kStitching);
  title = Format(u"%s%u", i18n_string("ids_stitch"), ++g_stitchWindows);
  path.clear();
  CStitchView* view = this;
  UndoHistory::Instance().Register(m_hWnd, [view](const uint8_t* d, size_t n) { return view->RestoreImage(d, n); },
                                   i18n_string("ids_open"));
  setCanvas(4 * w, 4 * h);
  if (profileInt(u"Stitch", u"Res", 1) != 0 && source_.scale > 0) SetResolution(source_.scale);
  CMainFrame* main = mainFrame();
  const QSize area = main ? main->MdiArea()->size() : QSize();
  const ZoomRatio z = CalcFitZoom(area.width(), area.height(), 2 * w, 2 * h, false, 0, SIZE{1024, 768});
  SetZoomRatio(z.numerator, z.denominator);
  hooked_ = capdeck_reg_frame_pre(source_.capture, 1, &CStitchView::FrameHook, this) >= 0;
  if (!hooked_) {
    stop(false, false);
    return false;
  }
  PostMessage(kMsgStitchFollow);
  return true;
}

void CStitchView::StopLive(bool keep) { stop(keep, false); }

void CStitchView::stop(bool keep, bool destroying) {
  const bool was = running();
  // The capture library returns from the removal only when no call of the hook is in flight; the session
  // then stops the library and deletes it once no frame is inside.
  if (hooked_) capdeck_reg_frame_pre(source_.capture, 0, &CStitchView::FrameHook, this);
  hooked_ = false;
  void* result = session_.Stop(keep, autoCrop_);
  source_ = {};
  if (!was) {
    std::free(result);
    return;
  }
  CMainFrame* main = mainFrame();
  displayDib_ = {};
  display_ = QImage();
  follow_.Clear();
  if (main) {
    main->SetStitchStatusIcon(0);
    main->LockCameraDialogs(FALSE, lock_bit::kStitching);
    if (main->liveStitchFrame == ParentFrame()) main->liveStitchFrame = nullptr;
  }
  if (destroying) {
    std::free(result);
    return;
  }
  ResetDisplayCache();
  viewport()->update();
  if (keep) {
    if (PackedDib mosaic = PackedDib::Adopt(result)) {
      const LONG dpi = profileInt(u"Settings", u"CaptureDPI", 0);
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
  if (main && main->MDIGetActive() && main->MDIGetActive() == ParentFrame()) main->SendMessage(::ids::kMsgImageFrame, 1, 0);
}

void CStitchView::setCanvas(int width, int height) {
  if (PackedDib header = CanvasHeader(width, height)) ReplaceImage(std::move(header), u"", -1, 255);
  refresh_ = true;
}

POINT CStitchView::scroll() const { return {horizontalScrollBar()->value(), verticalScrollBar()->value()}; }
SIZE CStitchView::client() const { return {viewport()->width(), viewport()->height()}; }
RECT CStitchView::visibleRect() const { return StitchVisibleRect(follow_.canvas(), client(), scroll(), zoom()); }

LRESULT CStitchView::OnStatus(WPARAM, LPARAM) {
  const std::unique_ptr<StitchStatus> s = TakePayload<StitchStatus>();
  if (!s || !running()) return 0;
  const bool follow = follow_.Apply(*s, scrollMode_);
  if (s->canvasResized) {
    setCanvas(s->canvasWidth, s->canvasHeight);
  } else if (s->contentChanged) {
    MarkImageEdited(true);
    refresh_ = true;
  }
  if (follow) followLiveFrame();
  if (CMainFrame* main = mainFrame()) main->SetStitchStatusIcon(s->state);
  return 0;
}

LRESULT CStitchView::OnError(WPARAM code, LPARAM) {
  if (!running()) return 0;
  StopLive(true);
  AfxMessageBox(i18n_string(StitchErrorText(static_cast<int>(code))), MB_OK | MB_ICONWARNING);
  return 0;
}

LRESULT CStitchView::OnFollow(WPARAM, LPARAM) {
  followLiveFrame();
  return 0;
}

LRESULT CStitchView::OnRepaint(WPARAM, LPARAM) {
  repaintQueued_ = false;
  viewport()->update();
  return 0;
}

void CStitchView::followLiveFrame() {
  if (!feed().Feeding()) return;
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
  if (!running()) return;
  const RECT v = visibleRect();
  if (v.left < read_.left || v.top < read_.top || v.right > read_.right || v.bottom > read_.bottom) refresh_ = true;
}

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
    refresh_ = true;
    if (!displayDib_) PostMessage(kMsgStitchError, IPEX_LIVE_NO_MEMORY);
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

void CStitchView::DrawLive(CDC& dc) {
  const QColor back = palette().color(QPalette::Dark);
  const QRect all = viewport()->rect();
  dc.FillSolidRect(RECT{0, 0, all.width(), all.height()}, RGB(back.red(), back.green(), back.blue()));
  const RECT d = updateDisplay();
  // Zoomed canvas coordinates from here: the canvas origin lies where the image view puts the image.
  const RECT ir = GetImageRect();
  const POINT before = dc.SetViewportOrg(dc.GetViewportOrg().x + ir.left, dc.GetViewportOrg().y + ir.top);
  if (!display_.isNull()) dc.StretchImage(display_, d, RECT{0, 0, display_.width(), display_.height()});
  const StitchStatus& s = follow_.status();
  const RECT f = StitchFrameRect(s, follow_.frameWidth(), follow_.frameHeight(), follow_.canvas().cy, zoom());
  if (source_.picture) {
    const QImage live = source_.picture();
    if (!live.isNull()) dc.StretchImage(live, f, RECT{0, 0, live.width(), live.height()});
  }
  COLORREF colour = 0;
  switch (StitchMarkOf(s.state)) {
    case StitchMark::kGreen: colour = RGB(0, 255, 0); break;
    case StitchMark::kRed: colour = RGB(255, 0, 0); break;
    case StitchMark::kYellow: colour = RGB(255, 255, 0); break;
    case StitchMark::kNone:
      dc.SetViewportOrg(before.x, before.y);
      return;
  }
  const int pen = MulDiv(2, ScreenDpiX(), 96);
  dc.SelectPen(PS_SOLID, pen, colour);
  dc.SelectNullBrush();
  dc.Rectangle(f.left - pen / 2, f.top - pen / 2, f.right + pen / 2, f.bottom + pen / 2);
  dc.SelectFont(MakeLogFont(QtToW(font().family()), -QFontInfo(font()).pixelSize(), FW_NORMAL));
  dc.SetBkMode(TRANSPARENT);
  const LONG line = dc.GetTextExtent(u"Xg").cy;
  const LONG right = std::max<LONG>(all.width() - ir.left, f.right);
  constexpr UINT kFlags = DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX | DT_LEFT;
  if (s.similarity > 0) {
    dc.SetTextColor(colour);
    RECT r{f.left, f.top - line, right, f.top};
    dc.DrawText(Format(u"%s: %.1f%%", i18n_string("ids_srp"), static_cast<double>(s.similarity)), r, kFlags);
  }
  if (session_.event() == 3) {
    dc.SetTextColor(RGB(255, 0, 0));
    RECT r{f.left, f.top - 2 * line, right, f.top - line};
    dc.DrawText(i18n_string("ids_stitchexpand"), r, kFlags);
  }
  dc.SetViewportOrg(before.x, before.y);
}

void CStitchView::paintEvent(QPaintEvent* e) {
  if (!running()) {
    CScopeView::paintEvent(e);
    return;
  }
  DisplayList list;
  CDC dc(&list);
  DrawLive(dc);
  QPainter p(viewport());
  list.Render(p);
}

void CStitchView::OnUpdateStartPause(CCmdUI* ui) {
  ui->Enable(running());
  ui->SetCheck(!running() || feed().paused() ? 1 : 0);
}

void CStitchView::OnUpdateStatusIcon(CCmdUI*) {
  if (!running()) return;
  if (CMainFrame* main = mainFrame()) main->SetStitchStatusIcon(follow_.status().state);
}

void CStitchView::OnUpdateCanvasPane(CCmdUI* ui) {
  if (!running()) return ui->SetText(u"");
  ui->SetText(Format(u"%d %s %d", static_cast<int>(follow_.canvas().cx), i18n_string("ids_mul"),
                     static_cast<int>(follow_.canvas().cy)));
}

void CStitchView::OnUpdateZoomPane(CCmdUI* ui) {
  if (!running()) return ui->SetText(u"");
  ui->SetText(Format(u"%s: %d%%", i18n_string("ids_zoom"), MulDiv(Zoom().numerator, 100, Zoom().denominator)));
}

// ---- the frame ----

CStitchFrame::CStitchFrame() : CScopeFrame(::ids::kResStitchFrame, new CStitchView) {}

CStitchFrame::~CStitchFrame() {
  // Closing the window stops without keeping, before the frame's parts go.
  StitchView()->stop(false, true);
  if (CMainFrame* main = mainFrame(); main && main->liveStitchFrame == this) main->liveStitchFrame = nullptr;
}

UINT CStitchFrame::ActivationMessage() const {
  return StitchView()->running() ? ::ids::kMsgStitchFrame : ::ids::kMsgImageFrame;
}

bool CStitchFrame::QueryClose() {
  CStitchView* v = StitchView();
  v->feed().EnableFeed(false);
  const bool close = CScopeFrame::QueryClose();
  if (!close) v->feed().EnableFeed(true);
  return close;
}

// ---- the commands ----

CStitchFrame* StartLiveStitching(CScopeApp& app, LiveStitchSource source) {
  CMainFrame* main = app.MainFrame();
  if (!main || main->liveStitchFrame || (main->cameraLockMask & lock_bit::kFocusStacking)) return nullptr;
  RegisterStitchFrameMenu();
  CStitchFrame* frame = nullptr;
  main->CreateChildFrame([&frame] { return frame = new CStitchFrame; }, ::ids::kResStitchFrame, false);
  if (!frame) return nullptr;
  if (!frame->StitchView()->Start(std::move(source))) {
    frame->DestroyWindow();
    AfxMessageBox(i18n_string("ids_errgeneric"), MB_OK | MB_ICONWARNING);
    return nullptr;
  }
  main->liveStitchFrame = frame;
  main->SendMessage(::ids::kMsgStitchFrame, 1, 0);
  return frame;
}

bool StopLiveStitching(CScopeApp& app) {
  CMainFrame* main = app.MainFrame();
  auto* frame = main ? dynamic_cast<CStitchFrame*>(main->liveStitchFrame) : nullptr;
  if (!frame) return false;
  frame->StitchView()->StopLive(true);
  return true;
}

void RegisterLiveStitch(CScopeApp&) {
  static bool mapped = false;
  if (mapped) return;
  mapped = true;
  // The live video's command: starts live stitching, or stops it while it runs.
  CVideoFrame::Map()
      .Command(::ids::kCmdStitch, std::function<void(CVideoFrame&)>([](CVideoFrame& f) {
                 CScopeApp* app = theApp();
                 if (!app || StopLiveStitching(*app) || !f.Capture() || !f.Controller().Live()) return;
                 StartLiveStitching(*app, LiveStitchSourceOf(f));
               }))
      .Update(::ids::kCmdStitch, std::function<void(CVideoFrame&, CCmdUI&)>([](CVideoFrame& f, CCmdUI& ui) {
                const CMainFrame* main = mainFrame();
                const bool running = main && main->liveStitchFrame;
                const bool other = main && (main->cameraLockMask & lock_bit::kFocusStacking);
                ui.Enable(running || (!other && f.Capture() && f.Controller().Live()));
              }));
  // Closing the live video stops the stitching over it and keeps the mosaic, while its handle is good.
  AddLiveCaptureClosingListener([](HCAPDECK h) {
    CMainFrame* main = mainFrame();
    auto* frame = main ? dynamic_cast<CStitchFrame*>(main->liveStitchFrame) : nullptr;
    if (frame && frame->StitchView()->capture() == h) frame->StitchView()->StopLive(true);
  });
}

}  // namespace compose
