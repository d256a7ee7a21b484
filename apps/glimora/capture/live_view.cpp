/*
 * Shows a frame's live video fitted into the view and lets the user calibrate, measure and move
 * the camera's rectangles on it. Messages from the source arrive here and go on to the frame's
 * LiveController; OnFrame also copies the preview into picture_, which paintEvent draws with the
 * overlays on top. MeasureState turns the place of the picture into an origin and a zoom, which
 * both painting and mouse input use, so that drawn and clicked points meet. A press or move is
 * offered to the calibration line first, then to the camera's rectangles, then to the measurement
 * manager.
 */
#include "capture/live_view.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScreen>

#include <algorithm>
#include <numeric>
#include <utility>

#include "brivo/pylvex.hpp"
#include "capture/capture_files.h"
#include "capture/capture_ids.h"
#include "capture/live_ops.h"
#include "capture/video_frame.h"
#include "i18n/i18n.h"
#include "picfile/dib_layout.h"
#include "platform/d2d.h"
#include "platform/display_list.h"
#include "platform/dpi.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "view/calibrate_dlg.h"
#include "view/grid_draw.h"
#include "view/live_thumbnail.h"
#include "view/scope_view.h"
#include "widgets/cmdui.h"
#include "widgets/msgbox.h"

using namespace capture_ids;

GL_MESSAGE_MAP(CLiveView, CWnd, [](MessageMapOf<CLiveView>& m) {
  m.On(kMsgFrame, &CLiveView::OnFrame).On(kMsgLiveSize, &CLiveView::OnLiveSizeChanged).On(kMsgStill, &CLiveView::OnStill);
  m.On(kMsgCaptureState, &CLiveView::OnCaptureState).On(kMsgCaptureEvent, &CLiveView::OnCaptureEvent);
  m.On(kMsgSourceError, &CLiveView::OnSourceError).On(kMsgPlayed, &CLiveView::OnPlayed);
  m.Update(ids::kStatusCalibration, &CLiveView::OnUpdateCalibrationPane);
  m.Command(vids::kCmdFullScreen, &CLiveView::OnFullScreen).Update(vids::kCmdFullScreen, &CLiveView::OnUpdateFullScreen);
  // One handler serves the whole id range, so a command id placed between these two ends up in
  // OnGrid as well.
  m.CommandRange(vids::kCmdGridNone, vids::kCmdGridRuler, &CLiveView::OnGrid)
      .UpdateRange(vids::kCmdGridNone, vids::kCmdGridRuler, &CLiveView::OnUpdateGrid);
  m.Command(vids::kCmdCalibrate, &CLiveView::OnCalibrate).Update(vids::kCmdCalibrate, &CLiveView::OnUpdateCalibrate);
})

void CLiveView::OnUpdateCalibrationPane(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetText(CScopeView::CalibrationPaneText());
}

void CLiveView::OnUpdateCalibrate(CCmdUI* ui) { ui->Enable(frame_.Controller().Live() && !calibrateDlg_); }

void CLiveView::OnCalibrate() {
  // A second window is refused while one is open, and without a picture there is no width to lay
  // the line on.
  if (calibrateDlg_ || !frame_.Controller().Live() || picture_.isNull()) return;
  const LiveVideoState& s = frame_.Controller().Geometry();
  // Only the full size calibrates the camera: a smaller one is a ratio of it (the preset is 1 : 1).
  bool full = s.capWidth >= 1 && s.capHeight >= 1 && s.width == s.capWidth && s.height == s.capHeight;
  // For a native camera its resolution ratio decides instead of the sizes above. If either query
  // fails, n = d = 1 counts as full size.
  if (IPylvex* cam = frame_.Controller().NativeCamera()) {
    unsigned index = 0;
    int n = 1, d = 1;
    if (cam->get_eSize(&index) < 0 || cam->get_ResolutionRatio(index, &n, &d) < 0) n = d = 1;
    full = n == d;
  }
  auto number = [](int v) { return Format(u"%d", v); };
  if (!full) {
    AfxMessageBox(i18n_format(CaptureKeyText("ids_videocalibratemax1"), {number(s.width), number(s.height), number(s.capWidth), number(s.capHeight)}),
                  MB_ICONINFORMATION);
    return;
  }
  // With binning 2 one image pixel covers two sensor pixels, so the length per pixel is not that
  // of the full size.
  if (s.binning > 1) {
    AfxMessageBox(i18n_format(CaptureKeyText("ids_calibratebin"), {number(s.binning)}), MB_ICONINFORMATION);
    return;
  }
  // The video is fitted into the view: the zoom asked about is the one it is shown at.
  const MeasureDrawState st = MeasureState();
  // A 2000-pixel picture shown 1000 wide has the zoom 1/2, so the question names 50 %. No is the
  // default button and leaves everything as it was; from 100 % on nothing is asked.
  const int percent = st.zoomDenominator ? MulDiv(st.zoomNumerator, 100, st.zoomDenominator) : 100;
  if (percent < 100 &&
      AfxMessageBox(i18n_format(CaptureKeyText("ids_videozoomint"), {number(percent)}), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  // The whole video is shown: the line runs from 10 % to 90 % of its width, halfway down.
  const double w = picture_.width(), h = picture_.height();
  // Kept in image pixels, so the line stays on the same spot of the picture when the view is
  // resized. A picture of 1000 x 800 gets (100, 400) and (900, 400).
  calibrationLine[0] = QPointF(w * 0.1, h * 0.5);
  calibrationLine[1] = QPointF(w * 0.9, h * 0.5);
  CloseMarkedToolWindows(this);
  // The window makes an entry current and tells the live frame (1138), which takes the resolution.
  calibrateDlg_ = new CCalibrateDlg(*this, *this, nullptr);
  // Painting and mouse handling take a non-null calibrateDlg_ to mean that the line is active, so
  // the pointer has to go when the window closes. Setting dragEnd_ to -1 keeps an unfinished drag
  // from going on in the next calibration.
  calibrateDlg_->onClosed = [this] {
    calibrateDlg_ = nullptr;
    dragEnd_ = -1;
    update();
  };
  calibrateDlg_->Create(this);
  calibrateDlg_->SetLine(calibrationLine[0], calibrationLine[1]);
  update();
}

void CLiveView::CloseCalibration() {
  if (!calibrateDlg_) return;
  CCalibrateDlg* d = calibrateDlg_;
  // Cleared before Close, so that whatever runs during it already finds no calibration open. The
  // local pointer is still needed for setParent.
  calibrateDlg_ = nullptr;
  d->Close();
  d->setParent(nullptr);  // gone from the view now; deleted later
}

// Returns true when the event is used up. While the window is open every press is taken, even one
// that misses both ends, so no measurement starts under the line. A move is taken only while an
// end is held.
bool CLiveView::dragCalibrationLine(QMouseEvent* e, bool press) {
  if (!calibrateDlg_ || picture_.isNull()) return false;
  const MeasureDrawState st = MeasureState();
  // View pixels per image pixel. MeasureState returns at least 1 for both parts, so k is never 0
  // in the divisions below.
  const double k = static_cast<double>(st.zoomNumerator) / st.zoomDenominator;
  if (press) {
    if (e->button() != Qt::LeftButton) return true;
    // 6 pixels at 96 dpi and 12 at 192, so the ends stay equally easy to grab on dense screens.
    const double reach = MulDiv(6, ScreenDpiX(), 96);
    // The loop does not stop at a hit: with both ends in reach the second one is taken.
    for (int i = 0; i < 2; ++i) {
      const QPointF c(st.origin.x + calibrationLine[i].x() * k, st.origin.y + calibrationLine[i].y() * k);
      if (std::abs(c.x() - e->pos().x()) <= reach && std::abs(c.y() - e->pos().y()) <= reach) dragEnd_ = i;
    }
    return true;
  }
  if (dragEnd_ < 0) return false;
  // Back to image pixels: with the origin at 50 and k = 0.5, the mouse at 350 gives (350 - 50) /
  // 0.5 = 600. The clamp stops an end at the picture's border when the mouse goes beyond it.
  calibrationLine[dragEnd_] = QPointF(std::clamp((e->pos().x() - st.origin.x) / k, 0.0, static_cast<double>(picture_.width())),
                                      std::clamp((e->pos().y() - st.origin.y) / k, 0.0, static_cast<double>(picture_.height())));
  calibrateDlg_->SetLine(calibrationLine[0], calibrationLine[1]);
  update();
  return true;
}

void CLiveView::SetGridMode(int mode) {
  gridMode = std::clamp(mode, 0, 3);
  if (gridMode == 2 && !gridLines.empty() && (gridLines.front().flags & 2)) gridLines.clear();
  if (CScopeApp* app = theApp()) app->WriteProfileInt(u"Ruler", u"Grid", gridMode);
  update();
}

void CLiveView::OnUpdateGrid(CCmdUI* ui) {
  ui->Enable(frame_.Controller().Live());
  ui->SetRadio(ui->m_nID == vids::kCmdGridNone ? gridMode == 0 : gridMode == 1);
}

GridLines CLiveView::GridLinesFor(int width, int height, ZoomRatio zoom, double resolution) const {
  if (!gridMode) return {};
  return ComputeGridLines(gridMode, gridLines, width, height, zoom, resolution, CurrentLengthUnit().ratio);
}

bool CLiveView::IsFullScreen() const { return FullScreenView() == this; }

void CLiveView::OnUpdateFullScreen(CCmdUI* ui) {
  ui->Enable(frame_.Controller().Live());
  ui->SetCheck(IsFullScreen() ? 1 : 0);
}

// Toggles by moving this same widget between the frame's layout and a window of its own, so the
// picture and the measurements stay with it. FullScreenView() holds the view now shown full
// screen; while that is another one, the call does nothing.
void CLiveView::OnFullScreen() {
  CWnd* mainWnd = AfxGetMainWnd();
  QWidget* main = mainWnd ? dynamic_cast<QWidget*>(mainWnd) : nullptr;
  if (IsFullScreen()) {
    // Cleared first, so IsFullScreen is already false for any event that the hiding and moving set
    // off.
    FullScreenView() = nullptr;
    hide();
    setParent(&frame_, Qt::Widget);
    if (auto* layout = qobject_cast<QBoxLayout*>(frame_.layout())) layout->addWidget(this, 1);
    // setParent leaves a widget hidden, so it has to be shown again.
    show();
    if (main) main->show();
    setFocus();
    return;
  }
  if (FullScreenView() || !frame_.Controller().Live()) return;
  frame_.CloseRegionTools();
  FullScreenView() = this;
  // Taken from the main window, so the video fills the screen that window is on.
  QScreen* screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
  frame_.layout()->removeWidget(this);
  setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
  setGeometry(screen ? screen->geometry() : QRect(0, 0, 1024, 768));
  setFocusPolicy(Qt::StrongFocus);  // for Escape
  show();
  if (main) main->hide();
  activateWindow();
  setFocus();
}

void CLiveView::keyPressEvent(QKeyEvent* e) {
  // Tested before the measurement input, so Escape leaves full screen even while a layer is
  // current.
  if (e->key() == Qt::Key_Escape && IsFullScreen()) {
    OnFullScreen();
    return;
  }
  if (measure_ && CurrentMeaType() != 0 && measure_->HasCurrentLayer()) {
    const UINT mods = (e->modifiers() & Qt::ShiftModifier ? MK_SHIFT : 0) | (e->modifiers() & Qt::ControlModifier ? MK_CONTROL : 0);
    // A key press has no position; x carries the Qt key code instead.
    measure_->OnInput(WM_KEYDOWN, mods, POINT{static_cast<LONG>(e->key()), 0});
    update();
    return;
  }
  QtWnd<QWidget>::keyPressEvent(e);
}

CLiveView::CLiveView(CVideoFrame& frame, QWidget* parent) : QtWnd<QWidget>(parent), frame_(frame) {
  setObjectName("liveView");
  setAutoFillBackground(true);
  // Without tracking Qt sends moves only while a button is down, and the cursor over a camera
  // rectangle would not change on hovering.
  setMouseTracking(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(64, 64, 64));
  setPalette(p);
  // Without a factory measure_ stays empty, which is why the methods test it before use.
  if (const auto& make = GetLiveMeasureManagerFactory()) {
    CLiveView* self = this;
    measure_ = make(*this, *this, [self] { self->update(); });
  }
}

MeasureDrawState CLiveView::MeasureState() const {
  // The picture is fitted into the view: live pixel x lies at the picture's left + x × shown ÷ frame width.
  const QRect r = PictureRect();
  // The lower limit of 1 keeps zeros out of the ratio while there is no picture.
  const int w = std::max(1, picture_.width()), shown = std::max(1, r.width());
  // 1920 pixels shown 1280 wide have the divisor 640 and give the zoom 2/3. The fraction is exact,
  // while a rounded percentage would shift points further the further they lie from the origin.
  const int g = std::gcd(shown, w);
  return MeasureDrawState{POINT{r.left(), r.top()}, shown / g, w / g};
}

// Returns true when the event is used up. That includes a measuring type without a current layer,
// so the default handling stays out while a type is chosen.
bool CLiveView::forwardMeasureInput(UINT message, UINT flags, QPoint client) {
  if (!measure_ || CurrentMeaType() == 0 || picture_.isNull()) return false;
  const int type = CurrentMeaType();
  if (type >= 2 && type <= 40 && !measure_->HasCurrentLayer()) measure_->EnsureCurrentLayer();
  if (!measure_->HasCurrentLayer()) return true;
  const MeasureDrawState s = MeasureState();
  // Set before the input, so that the manager has the same zoom the point below is converted with.
  measure_->SetDrawState(s);
  // The ratio is turned round to get from view to image: at 2/3 with the picture's left at 40,
  // view x 240 becomes (240 - 40) * 3 / 2 = 300.
  const POINT image{MulDiv(client.x() - s.origin.x, s.zoomDenominator, s.zoomNumerator),
                    MulDiv(client.y() - s.origin.y, s.zoomDenominator, s.zoomNumerator)};
  measure_->OnInput(message, flags, image);
  update();
  return true;
}

// Converts an overlay from pixels before binning to view pixels. With binning 2, a frame 960 wide
// and the picture shown 480 wide, left 400 lands 400 / 2 * 0.5 = 100 pixels from the picture's
// edge. An overlay not shown gives an empty box, which dragCameraRect treats as nothing to hit.
QRectF CLiveView::cameraRectBox(int index) const {
  const LiveSession& session = frame_.Controller().Session();
  const LiveVideoState& s = session.geometry;
  const QRect target = PictureRect();
  if (target.isEmpty() || !session.showOverlay[index]) return {};
  const double sx = static_cast<double>(target.width()) / std::max(1, s.FrameWidth());
  const double sy = static_cast<double>(target.height()) / std::max(1, s.FrameHeight());
  const double bin = s.binning <= 1 ? 1 : s.binning;
  const FRect& r = session.overlays[index];
  return QRectF(target.left() + r.left / bin * sx, target.top() + r.top / bin * sy, (r.right - r.left) / bin * sx,
                (r.bottom - r.top) / bin * sy);
}

// The phase is 0 for a press, 1 for a move and 2 for a release. True means the event is used up;
// hovering sets the cursor but returns false, so measuring still gets the move.
bool CLiveView::dragCameraRect(QMouseEvent* e, int phase) {
  LiveController& c = frame_.Controller();
  if (!c.Live() || picture_.isNull() || calibrateDlg_) return false;
  const LiveVideoState& s = c.Geometry();
  const QRect target = PictureRect();
  if (target.isEmpty()) return false;
  // The way back from the view multiplies by the binning where cameraRectBox divides. With binning
  // 2, a frame 960 wide and the picture shown 480 wide, one view pixel is 2 * 960 / 480 = 4 units.
  const double bin = s.binning <= 1 ? 1 : s.binning;
  // Rectangle units (the frame's, before binning) per view pixel.
  const double ux = bin * std::max(1, s.FrameWidth()) / target.width(), uy = bin * std::max(1, s.FrameHeight()) / target.height();
  const double reach = MulDiv(3, ScreenDpiX(), 96) + 2;
  if (phase == 0) {
    if (e->button() != Qt::LeftButton) return false;
    // The balance rectangles first (they start where the exposure rectangle is, and are the ones put on a
    // particular area), then the exposure rectangle, the region last.
    for (int index : {live_overlay::kWhiteBalance, live_overlay::kBlackBalance, live_overlay::kExposure, live_overlay::kRegion}) {
      const QRectF box = cameraRectBox(index);
      const int edges = box.isEmpty() ? 0 : HitRegion(box, e->pos(), reach);
      if (!edges) continue;
      const FRect& r = c.Session().overlays[index];
      dragRect_ = index;
      // Each move is worked out from this start and not from the previous step, so rounding does
      // not add up over a long drag.
      rectDrag_ = {edges, e->pos(), QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom))};
      return true;
    }
    return false;
  }
  if (phase == 1 && dragRect_ < 0) {
    // Hovering: the handle's cursor over a rectangle, the view's own elsewhere.
    int edges = 0;
    for (int index : {live_overlay::kWhiteBalance, live_overlay::kBlackBalance, live_overlay::kExposure, live_overlay::kRegion})
      if (const QRectF box = cameraRectBox(index); !edges && !box.isEmpty()) edges = HitRegion(box, e->pos(), reach);
    if (edges) setCursor(RegionCursor(edges));
    else if (rectCursor_) unsetCursor();
    // Remembers that the cursor was changed here, so it is reset once on leaving a rectangle and
    // not at every move.
    rectCursor_ = edges != 0;
    return false;
  }
  if (dragRect_ < 0) return false;
  const QPointF d = e->pos() - rectDrag_.from;
  // Built from the rounded frame size, so it can fall a little short of the full one: 2590 pixels
  // at binning 3 give 862 * 3 = 2586.
  const QRectF bounds(0, 0, s.FrameWidth() * bin, s.FrameHeight() * bin);
  const QRectF moved = DragRegion(rectDrag_.start, rectDrag_.edges, QPointF(d.x() * ux, d.y() * uy), bounds);
  c.Session().overlays[dragRect_] = {moved.left(), moved.top(), moved.right(), moved.bottom()};
  update();
  if (phase == 2) {
    // The drag is ended before the controller is called, so nothing that call sets off finds it
    // still active. The camera gets the rectangle once, on release, while the moves change only
    // the session's copy.
    const int index = std::exchange(dragRect_, -1);
    c.PutCameraAuxRect(index);  // the camera balances and exposes on it from now on
  }
  return true;
}

void CLiveView::mousePressEvent(QMouseEvent* e) {
  if (dragCalibrationLine(e, true) || dragCameraRect(e, 0)) return;
  if (!forwardMeasureInput(e->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, MouseKeyFlagsOf(e->buttons(), e->modifiers()), e->pos()))
    QtWnd<QWidget>::mousePressEvent(e);
}
void CLiveView::mouseMoveEvent(QMouseEvent* e) {
  if (dragCalibrationLine(e, false) || dragCameraRect(e, 1)) return;
  if (!forwardMeasureInput(WM_MOUSEMOVE, MouseKeyFlagsOf(e->buttons(), e->modifiers()), e->pos())) QtWnd<QWidget>::mouseMoveEvent(e);
}
void CLiveView::mouseReleaseEvent(QMouseEvent* e) {
  // dragCalibrationLine took the press, so the release must end here too; otherwise measuring
  // would get a release without its press.
  if (dragEnd_ >= 0 || calibrateDlg_) {
    dragEnd_ = -1;
    return;
  }
  if (dragCameraRect(e, 2)) return;
  if (!forwardMeasureInput(e->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP, MouseKeyFlagsOf(e->buttons(), e->modifiers()), e->pos()))
    QtWnd<QWidget>::mouseReleaseEvent(e);
}
void CLiveView::mouseDoubleClickEvent(QMouseEvent* e) {
  // Qt sends this in place of the second press, so a double click grabs neither the calibration
  // line nor a camera rectangle with it.
  if (!forwardMeasureInput(WM_LBUTTONDBLCLK, MouseKeyFlagsOf(e->buttons(), e->modifiers()), e->pos())) QtWnd<QWidget>::mouseDoubleClickEvent(e);
}

void CLiveView::FitMeasurementsToFrame() {
  if (!measure_) return;
  const LiveVideoState& s = frame_.Controller().Geometry();
  // The area is the frame after region, rotation and binning, so it has to be set again whenever
  // one of these changes the size.
  measure_->SetImageRect(RECT{0, 0, s.FrameWidth(), s.FrameHeight()});
  measure_->SetResolution(frame_.Controller().PreviewScale());
}

void CLiveView::DropMeasurementsForNewSize() {
  CScopeApp* app = theApp();
  if (!measure_ || (app && app->astronomy)) return;
  // Asked before the layers go, since afterwards there is nothing left to find. The message comes
  // last because it is modal: the view can repaint behind it, and by then the measurements already
  // fit the new frame.
  const bool had = measure_->HasObjects();
  measure_->DeleteAllLayers();
  FitMeasurementsToFrame();
  update();
  // Objects measured on the old size would be wrong on the new one: they go, and the user is told.
  if (had) AfxMessageBox(CaptureKeyText("ids_livemeasuredropped"), MB_OK | MB_ICONWARNING);
}

LRESULT CLiveView::OnFrame(WPARAM, LPARAM) {
  LiveController& c = frame_.Controller();
  if (!c.Live()) return 0;
  // This call without a buffer only asks for the size. If the second one returns another size, the
  // frame changed in between and is skipped, and the old picture stays.
  const size_t need = c.Source()->CopyPreview(nullptr, 0);
  if (need <= 40) return 0;
  buffer_.resize(need);
  if (c.Source()->CopyPreview(buffer_.data(), buffer_.size()) != need) return 0;
  const auto* hd = reinterpret_cast<const CapdeckBitmapHeader*>(buffer_.data());
  const int w = hd->biWidth, ht = hd->biHeight < 0 ? -hd->biHeight : hd->biHeight;
  if (w <= 0 || ht <= 0 || hd->biBitCount != 24) return 0;
  // Bitmap rows are padded to 4 bytes: 5 pixels need 15 and take 16. The test below keeps QImage
  // from reading past the end of the buffer.
  const size_t stride = static_cast<size_t>(dib_layout::Stride(w, 24));
  if (buffer_.size() < 40 + static_cast<size_t>(stride) * static_cast<size_t>(ht)) return 0;
  // Bottom-up BGR rows: mirrored upright into an RGB picture.
  const QImage bgr(buffer_.data() + 40, w, ht, static_cast<int>(stride), QImage::Format_RGB888);
  // The image above only points into buffer_, which the next frame overwrites; rgbSwapped makes a
  // copy that picture_ can keep. Only a positive height means bottom-up rows, so a negative one is
  // not mirrored.
  picture_ = bgr.rgbSwapped().mirrored(false, hd->biHeight > 0);
  ++frames_;
  update();
  // Called only for a frame that passed the checks above, with picture_ already replaced.
  c.OnFrameShown();
  return 0;
}

void CLiveView::ClearPicture() {
  picture_ = QImage();
  update();
}

LRESULT CLiveView::OnLiveSizeChanged(WPARAM w, LPARAM l) {
  // The controller goes first, because dropping the measurements reads its geometry to set the new
  // area.
  if (frame_.Controller().OnSizeChanged(w || l)) DropMeasurementsForNewSize();
  return 0;
}

LRESULT CLiveView::OnStill(WPARAM, LPARAM type) {
  frame_.Controller().OnStillDelivered(static_cast<int>(type));
  return 0;
}

LRESULT CLiveView::OnCaptureEvent(WPARAM event, LPARAM value) {
  return frame_.Controller().OnCaptureEvent(static_cast<int>(static_cast<intptr_t>(event)), value);
}

LRESULT CLiveView::OnCaptureState(WPARAM byItself, LPARAM failure) {
  frame_.Controller().OnCaptureState(byItself == 1, static_cast<int>(failure));
  return 0;
}

LRESULT CLiveView::OnPlayed(WPARAM, LPARAM) {
  frame_.Controller().OnPlayed();
  return 0;
}

LRESULT CLiveView::OnSourceError(WPARAM, LPARAM code) {
  frame_.Controller().OnSourceError(static_cast<int>(code));
  return 0;
}

QRect CLiveView::PictureRect() const {
  if (picture_.isNull()) return {};
  // The spare room is split evenly: 1920 x 1080 in a view of 800 x 600 becomes 800 x 450 at (0,
  // 75).
  const QSize fit = picture_.size().scaled(size(), Qt::KeepAspectRatio);
  return QRect(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
}

// Draws from back to front: picture, grid, camera rectangles, their captions, measurements,
// calibration line. What is drawn later covers what came before, so the order of the blocks
// matters.
void CLiveView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (picture_.isNull()) return;
  LiveThumbnailPainted();
  const QRect target = PictureRect();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, picture_);
  if (gridMode) {
    // The grid at the zoom the video is shown at, as an image view draws it.
    const MeasureDrawState st = MeasureState();
    DisplayList list;
    RenderTarget rt(&list);
    const GridLines lines = GridLinesFor(picture_.width(), picture_.height(), {st.zoomNumerator, st.zoomDenominator},
                                         frame_.Controller().GridResolution(false));
    DrawGridD2D(rt, lines, RECT{target.left(), target.top(), target.left() + target.width(), target.top() + target.height()},
                static_cast<double>(target.width()) / picture_.width(), rect(), AppGridPen());
    list.Render(p);
  }
  // The camera's rectangles over the picture, in the picture's scale.
  const LiveSession& session = frame_.Controller().Session();
  const LiveVideoState& s = session.geometry;
  // A frame size can be 0 while the geometry is not filled in; the limit of 1 avoids a division by
  // zero.
  const double sx = static_cast<double>(target.width()) / std::max(1, s.FrameWidth());
  const double sy = static_cast<double>(target.height()) / std::max(1, s.FrameHeight());
  const struct {
    int index;
    QColor colour;
    const char* key;
  } drawn[] = {{1, QColor(255, 0, 0), "ids_whitebalance"}, {3, QColor(255, 0, 128), "ids_blackbalance"},
               {0, QColor(0, 255, 0), "ids_exposure"}, {2, QColor(0, 0, 255), "ids_roi"},
               {4, QColor(255, 128, 128), "ids_toolbargray"}};
  const QFontMetricsF metrics(p.font());
  std::vector<FRect> captionAt;
  std::vector<QString> captions;
  std::vector<QColor> captionColours;
  for (const auto& d : drawn) {
    if (!session.showOverlay[d.index]) continue;
    const FRect& r = session.overlays[d.index];
    // Index 4 is not divided, so its rectangle counts in binned frame pixels, while 0 to 3 count
    // in pixels before binning.
    const double bin = d.index >= 4 || s.binning <= 1 ? 1 : s.binning;
    const QRectF box(target.left() + r.left / bin * sx, target.top() + r.top / bin * sy, (r.right - r.left) / bin * sx,
                     (r.bottom - r.top) / bin * sy);
    p.setPen(QPen(d.colour, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    // Half a handle: each one is 2 * 3 + 1 = 7 wide and sits on a corner or the middle of a side.
    const double h = 3;
    for (QPointF c : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight(), QPointF(box.center().x(), box.top()),
                      QPointF(box.center().x(), box.bottom()), QPointF(box.left(), box.center().y()),
                      QPointF(box.right(), box.center().y())})
      p.drawRect(QRectF(c.x() - h, c.y() - h, 2 * h + 1, 2 * h + 1));
    WString caption = CaptureKeyText(d.key);
    if (d.index == 2) {
      const auto size = RoiCaptionSize({static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                                        static_cast<int>(r.bottom)}, s);
      caption = Format(u"%s (%u%s%u)", caption, size.first, CaptureKeyText("ids_mul"), size.second);
    }
    // The caption's baseline 3 pixels above the top edge.
    const QString text = WToQt(caption);
    const double left = std::max(box.left(), 2.0), baseline = box.top() - 3;
    // The captions are gathered first and drawn after the loop, since SeparateCaptions needs the
    // boxes of all of them to keep them apart.
    captionAt.push_back({left, baseline - metrics.ascent(), left + metrics.horizontalAdvance(text), baseline + metrics.descent()});
    captions.push_back(text);
    captionColours.push_back(d.colour);
  }
  // Texts and colours are matched to the boxes by index below, so the boxes have to come back in
  // the order they went in.
  captionAt = SeparateCaptions(std::move(captionAt), width());
  for (size_t i = 0; i < captions.size(); ++i) {
    p.setPen(QPen(captionColours[i], 1));
    // drawText wants the baseline, which is the box's bottom less the descent added above.
    p.drawText(QPointF(captionAt[i].left, captionAt[i].bottom - metrics.descent()), captions[i]);
  }
  if (measure_) {
    const MeasureDrawState st = MeasureState();
    CScopeApp* app = theApp();
    if (measure_->NeedsRedraw() && !(app && app->astronomy)) measure_->LayoutLabels(st);
    DisplayList list;
    RenderTarget rt(&list);
    measure_->DrawD2D(rt, st);
    list.Render(p);
  }
  if (calibrateDlg_) {
    const MeasureDrawState st = MeasureState();
    // The same scale as in dragCalibrationLine, so the ends are drawn where a press looks for
    // them.
    const double k = static_cast<double>(st.zoomNumerator) / st.zoomDenominator;
    auto client = [&](QPointF q) { return QPointF(st.origin.x + q.x() * k, st.origin.y + q.y() * k); };
    DisplayList list;
    RenderTarget rt(&list);
    DrawCalibrationLineD2D(rt, client(calibrationLine[0]), client(calibrationLine[1]),
                           RECT{target.left(), target.top(), target.left() + target.width(), target.top() + target.height()},
                           calibrateDlg_->FormatResult(), font());
    list.Render(p);
  }
}

