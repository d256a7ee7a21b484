/*
 * Puts tool windows over the live and image views and binds their menu commands to the frame, view
 * and main-window command maps. An open window is not recorded anywhere: it is found as a direct
 * child of its view, so the same command opens it or closes it. For grey calibration, the live
 * side keeps its rectangle in the session's overlay and moves it through an event filter, while
 * the image side leaves dragging to the view's region tool. Both pass the finished rectangle to
 * the dialog's SetRect, and both undo their changes to the view in the dialog's onClosed.
 */
#include "capture/tool_windows.h"

#include <QEvent>
#include <QMouseEvent>
#include <QVariant>

#include "camera/camera_types.h"
#include "camera/tool_dialogs.h"
#include "capture/live_state.h"
#include "capture/video_frame.h"
#include "image/dib.h"
#include "platform/dpi.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/region_edit.h"
#include "view/scope_view.h"

namespace {

constexpr uint64_t kModelSt4 = 0x200;

template <typename T>
T* ToolWindowOf(QWidget* owner) {
  // Searches direct children only, so a window of the same type deeper in the widget tree does not
  // count as open here.
  return owner ? owner->findChild<T*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void MarkToolWindow(CDialog* d) { d->setProperty(CScopeView::kToolWindowProperty, true); }

// GreyRect holds four edges, not a size: a QRectF at (30, 20) sized 30 by 20 becomes {30, 20, 60,
// 40}.
GreyRect ToGrey(const QRectF& r) {
  return {static_cast<float>(r.left()), static_cast<float>(r.top()), static_cast<float>(r.right()), static_cast<float>(r.bottom())};
}

// The image view's rectangle, moved by the user, measured again.
class GreyRegionLink : public QObject, public IRegionTool {
 public:
  // The dialog is the parent, so the link never outlives d_; the view's pointer to the link has to
  // be cleared separately when the dialog closes.
  explicit GreyRegionLink(CGreycalibrationDlg* d) : QObject(d), d_(d) {}
  void RegionChanged(const QRectF& r) override {
    const GreyRect g = ToGrey(r);
    d_->SetRect(&g);
  }

 private:
  CGreycalibrationDlg* d_;
};

// The live view's grey rectangle (overlay 4, displayed frame pixels) moved and resized with the mouse while
// the window is open; the library measures the new rectangle once the drag ends.
class LiveGreyDrag : public QObject {
 public:
  // Lives until the window closes (the owner deletes it then); the view hovers with the cursor of a handle.
  LiveGreyDrag(CVideoFrame& f, CGreycalibrationDlg* d) : QObject(d), frame_(f), d_(d) {
    if (CLiveView* v = f.View()) {
      // Without tracking, Qt sends moves only while a button is down, and the hover cursor would
      // not change.
      v->setMouseTracking(true);
      v->installEventFilter(this);
    }
  }

 protected:
  // Returning true keeps the event from the view, which happens only for a press on the rectangle
  // and for the moves and release that follow it.
  bool eventFilter(QObject*, QEvent* e) override {
    CLiveView* v = frame_.View();
    const auto t = e->type();
    if (!v || (t != QEvent::MouseButtonPress && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease)) return false;
    const auto* m = static_cast<QMouseEvent*>(e);
    const QRect target = v->PictureRect();
    const LiveVideoState& live = frame_.Controller().Geometry();
    const int fw = live.FrameWidth(), fh = live.FrameHeight();
    // Both sizes are needed for the scale below; a zero frame size would divide by zero.
    if (target.isEmpty() || fw <= 0 || fh <= 0) return false;
    // Frame pixels to view pixels: the picture's scale (the grey rectangle is not divided by the binning).
    const double sx = static_cast<double>(target.width()) / fw, sy = static_cast<double>(target.height()) / fh;
    // A reference into the session, so at release it reads the rectangle the last move stored.
    const FRect& r = frame_.Session().overlays[live_overlay::kGrey];
    // With a 96-pixel frame shown 192 wide from x 10, sx is 2 and a left edge at 32 lands at view
    // x 74.
    const QRectF box(target.left() + r.left * sx, target.top() + r.top * sy, (r.right - r.left) * sx, (r.bottom - r.top) * sy);
    // The grab distance grows with the screen: 5 pixels at 96 DPI, 8 at 192.
    const double reach = MulDiv(3, ScreenDpiX(), 96) + 2;
    if (t == QEvent::MouseButtonPress) {
      if (m->button() != Qt::LeftButton) return false;
      const int edges = HitRegion(box, m->pos(), reach);
      if (!edges) return false;
      // The starting rectangle and press point stay fixed for the whole drag; each move applies
      // the total offset to them, so rounding does not build up.
      drag_ = {edges, m->pos(), QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom))};
      return true;
    }
    if (t == QEvent::MouseMove) {
      if (!drag_.edges) {
        v->setCursor(RegionCursor(HitRegion(box, m->pos(), reach)));
        return false;
      }
      // The offset is in view pixels and is divided by the scale: 20 pixels at a scale of 2 move
      // the rectangle by 10 frame pixels.
      const QPointF d = m->pos() - drag_.from;
      const QRectF moved = DragRegion(drag_.start, drag_.edges, QPointF(d.x() / sx, d.y() / sy), QRectF(0, 0, fw, fh));
      frame_.Session().overlays[live_overlay::kGrey] = {moved.left(), moved.top(), moved.right(), moved.bottom()};
      v->update();
      return true;
    }
    if (!drag_.edges) return false;
    drag_ = {};
    const GreyRect g = ToGrey(QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom)));
    d_->SetRect(&g);
    return true;
  }

 private:
  CVideoFrame& frame_;
  CGreycalibrationDlg* d_;
  // Zero edges mean that no drag is under way.
  RegionDrag drag_;
};

// Live() comes first, so Source() is followed only for a live controller.
bool Running(const CVideoFrame& f) { return f.Controller().Live() && f.Controller().Source()->Running(); }

// An image the grey calibration can measure: 8, 24 or 32 bits, or high-bit RGB.
bool Measurable(const CScopeView& v) {
  if (!v.HasImage()) return false;
  const int bits = DibHeader(v.Image())->biBitCount;
  return v.IsHighBitRgb() || bits == 8 || bits == 24 || bits == 32;
}

void ToggleLiveGreyCalibration(CVideoFrame& f) {
  QWidget* owner = f.View();
  // Closing comes before the live check, so an open window can still be closed once the source is
  // gone.
  if (auto* open = ToolWindowOf<CGreycalibrationDlg>(owner)) {
    open->Close();
    return;
  }
  if (!f.Controller().Live() || !owner) return;
  FRect& r = f.Session().overlays[live_overlay::kGrey];
  // Closing the window hides the overlay but keeps its rectangle, so the next opening starts from
  // the last position; only an empty one gets the default.
  if (r.right <= r.left || r.bottom <= r.top) {
    const LiveVideoState& live = f.Controller().Geometry();
    const GreyRect third = DefaultGreyRect(live.FrameWidth(), live.FrameHeight());
    r = {static_cast<double>(third.left), static_cast<double>(third.top), static_cast<double>(third.right),
         static_cast<double>(third.bottom)};
  }
  const GreyRect rect{static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
                      static_cast<float>(r.bottom)};
  auto* d = new CGreycalibrationDlg(f.Capture(), rect, nullptr, owner);
  MarkToolWindow(d);
  CVideoFrame* frame = &f;
  auto* drag = new LiveGreyDrag(f, d);
  d->onClosed = [frame, drag] {
    // Deleted here although d is its parent, because the dialog object can outlast its closing.
    delete drag;  // no drag measures after the stop
    frame->Session().showOverlay[live_overlay::kGrey] = false;
    if (frame->View()) {
      frame->View()->unsetCursor();
      frame->View()->update();
    }
  };
  f.Session().showOverlay[live_overlay::kGrey] = true;
  d->Create(owner);
  owner->update();
}

void ToggleImageGreyCalibration(CScopeView& v) {
  if (auto* open = ToolWindowOf<CGreycalibrationDlg>(&v)) {
    open->Close();
    return;
  }
  if (!Measurable(v)) return;
  const BITMAPINFOHEADER* hd = DibHeader(v.Image());
  // A top-down bitmap has a negative height: -480 counts as 480.
  GreyRect rect = DefaultGreyRect(hd->biWidth, hd->biHeight < 0 ? -hd->biHeight : hd->biHeight);
  if (v.selection && !v.selection->isEmpty())
    rect = {static_cast<float>(v.selection->left()), static_cast<float>(v.selection->top()),
            static_cast<float>(v.selection->right()), static_cast<float>(v.selection->bottom())};
  v.CloseToolDialogs();
  CScopeView* view = &v;
  // The callback asks the view each time, so a replaced image is read at its current address and
  // size; with no image the size is 0.
  auto* d = new CGreycalibrationDlg(nullptr, rect, [view]() -> std::pair<const void*, size_t> {
    return {view->Image(), view->HasImage() ? DibBlockSize(view->Image()) : 0};
  }, &v);
  MarkToolWindow(d);
  // The link is destroyed with the dialog, so the view must let go of it here or keep a dangling
  // pointer.
  d->onClosed = [view] {
    view->mouseMode = CScopeView::kTracking;
    view->SetRegionTool(nullptr, {});
  };
  v.mouseMode = CScopeView::kGreyRegion;
  v.SetRegionTool(new GreyRegionLink(d), QRectF(QPointF(qreal(rect.left), qreal(rect.top)), QPointF(qreal(rect.right), qreal(rect.bottom))));
  d->Create(&v);
  v.viewport()->update();
}

}  // namespace

bool St4CommandEnabled(int frameKind, int cameraKind, const PylvexModel* model) {
  // The model is tested for null before its flag is read. Other flag bits do not matter: 0x300
  // passes, 0x100 does not.
  return frameKind == 1 && cameraKind == kKindNative && model && (model->flag & kModelSt4) != 0;
}

CSt4Dlg* ToggleSt4Window(QWidget* owner, const std::function<CSt4Dlg*()>& make) {
  if (auto* open = ToolWindowOf<CSt4Dlg>(owner)) {
    if (open->warning) return open;
    open->Close();
    // Still a child until its deletion, it would be found by the next command, which would close
    // it again instead of opening a new one.
    open->setParent(nullptr);  // gone from the view now; deleted later
    return nullptr;
  }
  CSt4Dlg* d = make();
  if (!d) return nullptr;
  MarkToolWindow(d);
  d->Create(owner);
  return d;
}

void CloseGreyCalibrationWindow(QWidget* owner) {
  if (auto* open = ToolWindowOf<CGreycalibrationDlg>(owner)) open->Close();
}

void RegisterToolWindows() {
  RegisterToolDialogs();
  CVideoFrame::Map()
      .Command(kCmdSt4Test,
               [](CVideoFrame& f) {
                 ToggleSt4Window(f.View(), [&f]() -> CSt4Dlg* {
                   auto* camera = static_cast<IPylvex*>(capdeck_get_interface(f.Capture(), nullptr));
                   return new CSt4Dlg(camera, f.View());
                 });
               })
      .Update(kCmdSt4Test,
              [](CVideoFrame& f, CCmdUI& ui) {
                // An open window keeps the command enabled even if the source no longer qualifies,
                // since the command is also the way to close it.
                ui.Enable(ToolWindowOf<CSt4Dlg>(f.View()) || St4CommandEnabled(f.FrameKind(), f.Source().kind, f.Source().model));
              })
      .Command(kCmdGreyCalibration, [](CVideoFrame& f) { ToggleLiveGreyCalibration(f); })
      .Update(kCmdGreyCalibration, [](CVideoFrame& f, CCmdUI& ui) {
        ui.Enable(ToolWindowOf<CGreycalibrationDlg>(f.View()) || Running(f));
      });
  CScopeView::Map()
      .Command(kCmdGreyCalibration, [](CScopeView& v) { ToggleImageGreyCalibration(v); })
      .Update(kCmdGreyCalibration,
              [](CScopeView& v, CCmdUI& ui) { ui.Enable(ToolWindowOf<CGreycalibrationDlg>(&v) || Measurable(v)); });
  CMainFrame::Map()
      .Command(ids::kCmdVideoWatermark,
               [](CMainFrame& main) {
                 CVideoFrame* f = LiveFrameOf(&main);
                 if (!f || !f->Controller().Live()) return;
                 CWatermarkDlg d(f->Capture(), &main);
                 d.DoModal();
               })
      .Update(ids::kCmdVideoWatermark, [](CMainFrame& main, CCmdUI& ui) {
        CVideoFrame* f = LiveFrameOf(&main);
        ui.Enable(f && Running(*f));
      });
}
