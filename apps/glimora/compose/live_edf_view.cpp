/*
 * Runs the live focus-stacking window. StartLive reads the settings, starts the fusion session and
 * last attaches FrameHook, which feeds the session with frames. The session answers through posted
 * messages, so OnReady and OnError run as ordinary window messages. The mouse handlers offer input
 * to the inset first and pass on what it does not take; stop ends the run and stores the inset's
 * corner.
 */
#include "compose/live_edf_view.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "capture/capture_ids.h"
#include "capture/grab_image.h"
#include "capture/video_frame.h"
#include "compose/compose_ids.h"
#include "i18n/i18n.h"
#include "image/dib.h"
#include "platform/d2d.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/thumbnail_view.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace compose {

namespace {

unsigned& windowCounter() {
  static unsigned n = 0;
  return n;
}

POINT pointOf(const QMouseEvent* e) { return POINT{e->pos().x(), e->pos().y()}; }

// Menu 556: the image window's, with "Start/Pa&use" and the command that stops the run.
void registerMenu() {
  // A template that is already registered ends the call, so the extra items are inserted once. The
  // image window's menu must be registered first, and it is copied, so its own template stays as
  // it is.
  if (FindMenuTemplate(::ids::kResEdfFrame)) return;
  const MenuTemplate* image = FindMenuTemplate(::ids::kResImageFrame);
  if (!image) return;
  MenuTemplate t = *image;
  t.id = ::ids::kResEdfFrame;
  for (MenuItem& p : t.popups) {
    if (p.text != u"&Image") continue;
    p.children.insert(p.children.begin(), {MenuItem{capture_ids::kCmdStartPause, u"Start/Pa&use", {}},
                                           MenuItem{::ids::kCmdEdf, u"ED&F...", {}}, MenuItem::Separator()});
  }
  RegisterMenuTemplate(std::move(t));
}

void startLiveEdf(CScopeApp& app, CVideoFrame& live) {
  CMainFrame* main = app.MainFrame();
  if (!main) return;
  registerMenu();
  // The cast holds because the factory passed here creates a CEdfFrame.
  auto* frame = static_cast<CEdfFrame*>(main->CreateChildFrame([] { return new CEdfFrame; }, ::ids::kResEdfFrame, false));
  if (!frame) return;
  if (frame->EdfView()->StartLive(app, LiveFeedSourceOf(live))) {
    ::PostMessage(main->m_hWnd, ::ids::kMsgEdfFrame, 1, 0);
    return;
  }
  frame->CloseFrame(true);
  AfxMessageBox(i18n_string("ids_errgeneric"), MB_ICONWARNING);
}

}  // namespace

GL_MESSAGE_MAP(CEdfView, CLiveModeView, [](MessageMapOf<CEdfView>& m) {
  m.On(ids::kMsgLiveViewReady, &CEdfView::OnReady).On(ids::kMsgLiveEdfError, &CEdfView::OnError).On(::ids::kMsgEdfInsetSize, &CEdfView::OnInsetSize);
})

CEdfView::CEdfView(QWidget* parent) : CLiveModeView(kEdf, kLockLiveEdf, parent) { BindFeed(&session_.feed()); }

CEdfView::~CEdfView() { stop(false, true); }

// The order matters: the image, the frame size and the session must be in place before Attach,
// since FrameHook uses them. With nothing stored, Pos 1 and Size 3 give the bottom-left corner at
// 25 %.
bool CEdfView::StartLive(CWinApp& app, const LiveFeedSource& source) {
  const HCAPDECK capture = source.capture;
  if (!capture || !source.geometry) return false;
  const LiveVideoState& geo = *source.geometry;
  const int w = geo.FrameWidth(), h = geo.FrameHeight();
  if (w <= 0 || h <= 0) return false;
  inset_ = EdfInset(EdfInsetCorner(app.GetProfileInt(u"EDF", u"Pos", 1)), EdfInsetPercent(app.GetProfileInt(u"EDF", u"Size", 3)));
  // The first picture is the live frame now (black when it cannot be had) until the first fusion.
  GrabRequest grab;
  grab.live = &geo;
  PackedDib first = GrabFrameImage(capture, grab, nullptr);
  // OnReady later writes the fused picture into this image's own buffer, so a grab of another size
  // or depth is replaced. The height is compared without its sign, as a DIB may store it negative.
  if (!first || first.bitCount() != 24 || first.width() != w || std::abs(first.height()) != h) first = PackedDib::Create(w, h, 24);
  if (!first) return false;
  frameWidth_ = w;
  frameHeight_ = h;
  // The callback captures the window handle instead of the view and only posts, so it touches no
  // member of the view.
  const HWND self = m_hWnd;
  if (!session_.Start(EdfFusionMethod(app.GetProfileInt(u"EDF", u"Method", 0)),
                      [self](int message, int code) {
                        ::PostMessage(self, message == kLiveViewReady ? ids::kMsgLiveViewReady : ids::kMsgLiveEdfError,
                                      static_cast<WPARAM>(code));
                      }))
    return false;
  // "Res" at 0 gives the image scale 0 in place of the source's scale.
  const double scale = app.GetProfileInt(u"EDF", u"Res", 1) != 0 ? source.scale : 0;
  SetImage(std::move(first), {}, 0, 0, u"*" + LiveModeTitle("ids_edf", windowCounter()), nullptr, 0, scale);
  if (!Attach(capture, &CEdfView::FrameHook, this)) {
    // The session is already running here and has to be ended before the failure is reported.
    session_.Stop();
    return false;
  }
  if (CMainFrame* main = Main()) main->liveEdfView = m_hWnd;
  return true;
}

// A frame of another size is not fed to the session but still asks for a repaint, because DrawOver
// also draws the live picture.
void CEdfView::FrameHook(void* context, void* pixels, int width, int height, int bitsPerChannel) {
  auto* self = static_cast<CEdfView*>(context);
  // The library keeps the size of its first frame; the view's image has the live size.
  if (width == self->frameWidth_ && height == self->frameHeight_) self->session_.OnFrame(pixels, width, height, bitsPerChannel);
  self->RequestRepaint();
}

void CEdfView::StopLive(bool keep) { stop(keep, false); }

// Whether a run was on is noted before Detach. Without one, as when the destructor follows an
// earlier StopLive, the call returns before the lock, the profile and the thumbnail are touched.
void CEdfView::stop(bool keep, bool destroying) {
  const bool was = Running();
  Detach();
  session_.Stop();
  if (CMainFrame* main = Main(); main && main->liveEdfView == m_hWnd) main->liveEdfView = nullptr;
  if (!was) return;
  Unlock();
  inset_.Key();  // a drag in progress ends
  // Key left the corner unchanged, so a drag cut short stores the corner it started from.
  if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(u"EDF", u"Pos", inset_.corner());
  if (destroying) return;  // the window and maybe the main window are going: nothing of theirs is touched
  viewport()->update();
  if (keep) UpdateThumbnail(this);
  TellMainImageFrame();
}

// The layout is renewed on each call, so hit tests and drawing follow the viewport's present size.
EdfInset& CEdfView::Inset() {
  inset_.Layout(RECT{0, 0, viewport()->width(), viewport()->height()}, frameWidth_, frameHeight_);
  return inset_;
}

// The message is posted and can arrive after the run has ended, hence the test. Read fills the
// image's bits in place, so the display cache has to be dropped for the new picture to show.
LRESULT CEdfView::OnReady(WPARAM, LPARAM) {
  void* image = *ImageSlot();
  if (!Running() || !image) return 0;
  if (session_.Read(DibBits(image), static_cast<int>(DibStride(image)))) {
    ResetDisplayCache();
    viewport()->update();
  }
  return 0;
}

LRESULT CEdfView::OnError(WPARAM code, LPARAM) {
  if (!Running()) return 0;
  // The run is stopped before the message box opens, so another error delivered while it is open
  // finds nothing running.
  StopLive(true);
  AfxMessageBox(i18n_string(EdfErrorText(static_cast<int>(code))), MB_ICONWARNING);
  return 0;
}

LRESULT CEdfView::OnInsetSize(WPARAM, LPARAM) {
  if (CWinApp* app = AfxGetApp()) inset_.SetPercent(EdfInsetPercent(app->GetProfileInt(u"EDF", u"Size", 3)));
  viewport()->update();
  return 0;
}

// During a drag the live picture stays at its old corner and only the red outline moves to the
// drop corner.
void CEdfView::DrawOver(RenderTarget& rt, const QRect&) {
  if (!Running() || !Capture()) return;
  const EdfInset& inset = Inset();
  DrawLivePicture(rt, Capture(), inset.Rect(), preview_);
  if (const int corner = inset.OutlinedCorner()) {
    const RECT r = inset.RectAt(corner);
    SolidColorBrush red(D2DColorOf(RGB(255, 0, 0)));
    // The half-pixel shift centres the 1-wide line on whole pixels: edges 600 and 800 become 600.5
    // and 799.5, which covers columns 600 to 799.
    rt.DrawRectangle({static_cast<float>(r.left) + 0.5f, static_cast<float>(r.top) + 0.5f, static_cast<float>(r.right) - 0.5f,
                      static_cast<float>(r.bottom) - 0.5f},
                     red, 1);
  }
}

void CEdfView::applyDrag(EdfInset::Result r) {
  if (r.repaint) viewport()->update();
}

void CEdfView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    const EdfInset::Result r = Inset().ButtonDown(pointOf(e), Running());
    if (r.taken) {
      viewport()->grabMouse(Qt::ClosedHandCursor);
      applyDrag(r);
      return;
    }
  }
  CScopeView::mousePressEvent(e);
}

void CEdfView::mouseMoveEvent(QMouseEvent* e) {
  // Without a drag the arrow cursor marks the inset; during one the closed hand set by grabMouse
  // is kept.
  const bool dragging = inset_.dragging();
  const EdfInset::Result r = Running() ? Inset().MouseMove(pointOf(e)) : EdfInset::Result{};
  if (r.taken) {
    if (!dragging) viewport()->setCursor(Qt::ArrowCursor);
    applyDrag(r);
    return;
  }
  viewport()->unsetCursor();
  CScopeView::mouseMoveEvent(e);
}

void CEdfView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && inset_.dragging()) {
    viewport()->releaseMouse();
    viewport()->setCursor(Qt::ArrowCursor);
    applyDrag(inset_.ButtonUp());
    return;
  }
  CScopeView::mouseReleaseEvent(e);
}

// While a drag is on, any key cancels it and is used up. The button is still down then, so the
// mouse grab must be released here.
void CEdfView::keyPressEvent(QKeyEvent* e) {
  if (inset_.dragging()) {
    viewport()->releaseMouse();
    applyDrag(inset_.Key());
    return;
  }
  CScopeView::keyPressEvent(e);
}

// View() is made by this factory, which is what the cast in EdfView() relies on.
CEdfFrame::CEdfFrame()
    : CLiveModeFrame(::ids::kResEdfFrame, ::ids::kMsgEdfFrame, [](QWidget* parent) { return new CEdfView(parent); }) {}

void RegisterLiveEdf(CScopeApp&) {
  RegisterLiveMode({::ids::kCmdEdf, kLockLiveEdf, startLiveEdf}, u"ED&F...");
}

}  // namespace compose
