#include "capture/video_frame.h"

#include <QDesktopServices>
#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <numeric>
#include <QGuiApplication>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QFileInfo>
#include <QPainter>
#include <QPen>
#include <QProcess>
#include <QStorageInfo>
#include <QUrl>
#include <QVBoxLayout>

#include "brivo/pylvex.hpp"
#include "camera/camera_pane.h"
#include "camera/saved_roi.h"
#include "camera/trigger_panel.h"
#include "i18n/i18n.h"
#include "capture/auto_wizard.h"
#include "capture/capture_files.h"
#include "capture/capture_module.h"
#include "capture/capture_save.h"
#include "capture/grab_image.h"
#include "capture/live_start.h"
#include "capture/live_state.h"
#include "capture/live_texts.h"
#include "capture/live_timers.h"
#include "platform/power.h"
#include "view/calibrate_dlg.h"
#include "view/export_options.h"
#include "view/grid_draw.h"
#include "view/scope_view.h"
#include "view/view_ids.h"
#include "capture/scale_bar.h"
#include "camera/tool_dialogs.h"
#include "camera/trigger.h"
#include "capture/tool_windows.h"
#include "capture/trigger_sheet.h"
#include "image/dib_convert.h"
#include "image/imagefile.h"
#include "platform/d2d.h"
#include "platform/dpi.h"
#include "platform/display_list.h"
#include "platform/gdi.h"
#include "platform/clock.h"
#include "shell/resources.h"
#include "view/measure_hook.h"
#include "widgets/cmdui.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"

namespace {

constexpr UINT kMsgCaptureEvent = 1128, kMsgOpenCamera = 1149, kMsgStartLive = 1130, kMsgLiveSize = 1131, kMsgFrame = 2124, kMsgStill = 2125,
               kMsgCaptureState = 1126, kMsgOpenFileOrUrl = 1150, kMsgOpenBroadcast = 1158;
constexpr UINT_PTR kTimerAuto = 3, kTimerAwake = 62, kTimerSlider = 63, kTimerStatus = 64, kTimerTemperature = 65,
                   kTimerBatch = 66;
constexpr UINT kCmdStartPause = 31246, kCmdVideoPause = 31597;
constexpr int kNetParaFocusZone = 27;
constexpr UINT kCmdRotateTo = 31049, kCmdRotateZero = 31050, kCmdMoveTo = 31051, kCmdMoveZero = 31052;
CVideoFrame* theFrame = nullptr;

CMainFrame* Main(CScopeApp& app) { return app.MainFrame(); }

WString KeyWord(const char* key) { return CaptureKeyText(key); }

// The best size of a capability list (freed here): of the largest area (a later entry strictly larger), or
// for stills wider or taller than the best so far; nullopt for an empty list.
std::optional<std::pair<int, int>> BestCapability(int (*list)(HCAPDECK, CapdeckCapability**), HCAPDECK h, bool byArea) {
  CapdeckCapability* caps = nullptr;
  const int n = list(h, &caps);
  int w = 0, ht = 0;
  for (int i = 0; i < n; ++i) {
    const bool better = byArea ? static_cast<int64_t>(caps[i].width) * caps[i].height > static_cast<int64_t>(w) * ht
                               : caps[i].width > w || caps[i].height > ht;
    if (better) {
      w = caps[i].width;
      ht = caps[i].height;
    }
  }
  capdeck_free_capability(caps);
  if (n <= 0) return std::nullopt;
  return std::pair(w, ht);
}

double FreeGiB(const QString& folder, int* mib = nullptr) {
  const QStorageInfo info(folder);
  const double bytes = info.isValid() ? static_cast<double>(info.bytesAvailable()) : 0;
  if (mib) *mib = static_cast<int>(bytes / 1048576.0);
  return bytes / 1073741824.0;
}

QString FolderOf(const WString& path) { return QFileInfo(WToQt(path)).absolutePath(); }

// The live frame's menu: the main frame's, with the live view's grid and calibration in its View menu.
void RegisterLiveFrameMenu() {
  const MenuTemplate* main = FindMenuTemplate(ids::kResMainFrame);
  if (!main) return;
  MenuTemplate t = *main;
  t.id = ids::kResVideoFrame;
  for (MenuItem& popup : t.popups) {
    if (popup.text != u"&View") continue;
    popup.children.push_back(MenuItem::Separator());
    popup.children.push_back(MenuItem{vids::kCmdGridNone, u"&No Grid", {}});
    popup.children.push_back(MenuItem{vids::kCmdGridRuler, u"Ruler &Grid", {}});
    popup.children.push_back(MenuItem{vids::kCmdCalibrate, u"&Calibrate...", {}});
  }
  RegisterMenuTemplate(std::move(t));
}

}  // namespace

CVideoFrame* TheVideoFrame() { return theFrame; }

// ---- the view ----

GL_MESSAGE_MAP(CLiveView, CWnd, [](MessageMapOf<CLiveView>& m) {
  m.On(kMsgFrame, &CLiveView::OnFrame).On(kMsgLiveSize, &CLiveView::OnLiveSizeChanged).On(kMsgStill, &CLiveView::OnStill);
  m.On(kMsgCaptureState, &CLiveView::OnCaptureState).On(kMsgCaptureEvent, &CLiveView::OnCaptureEvent);
  m.Command(vids::kCmdFullScreen, &CLiveView::OnFullScreen).Update(vids::kCmdFullScreen, &CLiveView::OnUpdateFullScreen);
  m.CommandRange(vids::kCmdGridNone, vids::kCmdGridRuler, &CLiveView::OnGrid)
      .UpdateRange(vids::kCmdGridNone, vids::kCmdGridRuler, &CLiveView::OnUpdateGrid);
  m.Command(vids::kCmdCalibrate, &CLiveView::OnCalibrate).Update(vids::kCmdCalibrate, &CLiveView::OnUpdateCalibrate);
})

void CLiveView::OnUpdateCalibrate(CCmdUI* ui) { ui->Enable(frame_.Capture() != nullptr && !calibrateDlg_); }

void CLiveView::OnCalibrate() {
  if (calibrateDlg_ || !frame_.Capture() || picture_.isNull()) return;
  const LiveVideoState& s = Live();
  // Only the full size calibrates the camera: a smaller one is a ratio of it (the preset is 1 : 1).
  bool full = s.capWidth >= 1 && s.capHeight >= 1 && s.width == s.capWidth && s.height == s.capHeight;
  if (IPylvex* cam = frame_.NativeCamera()) {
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
  if (s.binning > 1) {
    AfxMessageBox(i18n_format(CaptureKeyText("ids_calibratebin"), {number(s.binning)}), MB_ICONINFORMATION);
    return;
  }
  // The video is fitted into the view: the zoom asked about is the one it is shown at.
  const MeasureDrawState st = MeasureState();
  const int percent = st.zoomDenominator ? MulDiv(st.zoomNumerator, 100, st.zoomDenominator) : 100;
  if (percent < 100 &&
      AfxMessageBox(i18n_format(CaptureKeyText("ids_videozoomint"), {number(percent)}), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  // The whole video is shown: the line runs from 10 % to 90 % of its width, halfway down.
  const double w = picture_.width(), h = picture_.height();
  calibrationLine[0] = QPointF(w * 0.1, h * 0.5);
  calibrationLine[1] = QPointF(w * 0.9, h * 0.5);
  CloseMarkedToolWindows(this);
  // The window makes an entry current and tells the live frame (1138), which takes the resolution.
  calibrateDlg_ = new CCalibrateDlg(*this, *this, nullptr);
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
  calibrateDlg_ = nullptr;
  d->Close();
  d->setParent(nullptr);  // gone from the view now; deleted later
}

bool CLiveView::dragCalibrationLine(QMouseEvent* e, bool press) {
  if (!calibrateDlg_ || picture_.isNull()) return false;
  const MeasureDrawState st = MeasureState();
  const double k = static_cast<double>(st.zoomNumerator) / st.zoomDenominator;
  if (press) {
    if (e->button() != Qt::LeftButton) return true;
    const double reach = MulDiv(6, ScreenDpiX(), 96);
    for (int i = 0; i < 2; ++i) {
      const QPointF c(st.origin.x + calibrationLine[i].x() * k, st.origin.y + calibrationLine[i].y() * k);
      if (std::abs(c.x() - e->pos().x()) <= reach && std::abs(c.y() - e->pos().y()) <= reach) dragEnd_ = i;
    }
    return true;
  }
  if (dragEnd_ < 0) return false;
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
  ui->Enable(frame_.Capture() != nullptr);
  ui->SetRadio(ui->m_nID == vids::kCmdGridNone ? gridMode == 0 : gridMode == 1);
}

GridLines CLiveView::GridLinesFor(int width, int height, ZoomRatio zoom, double resolution) const {
  if (!gridMode) return {};
  return ComputeGridLines(gridMode, gridLines, width, height, zoom, resolution, CurrentLengthUnit().ratio);
}

bool CLiveView::IsFullScreen() const { return FullScreenView() == this; }

void CLiveView::OnUpdateFullScreen(CCmdUI* ui) {
  ui->Enable(frame_.Capture() != nullptr);
  ui->SetCheck(IsFullScreen() ? 1 : 0);
}

void CLiveView::OnFullScreen() {
  CWnd* mainWnd = AfxGetMainWnd();
  QWidget* main = mainWnd ? dynamic_cast<QWidget*>(mainWnd) : nullptr;
  if (IsFullScreen()) {
    FullScreenView() = nullptr;
    hide();
    setParent(&frame_, Qt::Widget);
    if (auto* layout = qobject_cast<QBoxLayout*>(frame_.layout())) layout->addWidget(this, 1);
    show();
    if (main) main->show();
    setFocus();
    return;
  }
  if (FullScreenView() || !frame_.Capture()) return;
  frame_.CloseRegionTools();
  FullScreenView() = this;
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
  if (e->key() == Qt::Key_Escape && IsFullScreen()) {
    OnFullScreen();
    return;
  }
  if (measure_ && CurrentMeaType() != 0 && measure_->HasCurrentLayer()) {
    const UINT mods = (e->modifiers() & Qt::ShiftModifier ? MK_SHIFT : 0) | (e->modifiers() & Qt::ControlModifier ? MK_CONTROL : 0);
    measure_->OnInput(WM_KEYDOWN, mods, POINT{static_cast<LONG>(e->key()), 0});
    update();
    return;
  }
  QtWnd<QWidget>::keyPressEvent(e);
}

CLiveView::CLiveView(CVideoFrame& frame, QWidget* parent) : QtWnd<QWidget>(parent), frame_(frame) {
  setObjectName("liveView");
  setAutoFillBackground(true);
  setMouseTracking(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(64, 64, 64));
  setPalette(p);
  if (const auto& make = GetLiveMeasureManagerFactory()) {
    CLiveView* self = this;
    measure_ = make(*this, *this, [self] { self->update(); });
  }
}

MeasureDrawState CLiveView::MeasureState() const {
  // The picture is fitted into the view: live pixel x lies at the picture's left + x × shown ÷ frame width.
  const QRect r = PictureRect();
  const int w = std::max(1, picture_.width()), shown = std::max(1, r.width());
  const int g = std::gcd(shown, w);
  return MeasureDrawState{POINT{r.left(), r.top()}, shown / g, w / g};
}

bool CLiveView::forwardMeasureInput(UINT message, UINT flags, QPoint client) {
  if (!measure_ || CurrentMeaType() == 0 || picture_.isNull()) return false;
  const int type = CurrentMeaType();
  if (type >= 2 && type <= 40 && !measure_->HasCurrentLayer()) measure_->EnsureCurrentLayer();
  if (!measure_->HasCurrentLayer()) return true;
  const MeasureDrawState s = MeasureState();
  measure_->SetDrawState(s);
  const POINT image{MulDiv(client.x() - s.origin.x, s.zoomDenominator, s.zoomNumerator),
                    MulDiv(client.y() - s.origin.y, s.zoomDenominator, s.zoomNumerator)};
  measure_->OnInput(message, flags, image);
  update();
  return true;
}

void CLiveView::mousePressEvent(QMouseEvent* e) {
  if (dragCalibrationLine(e, true)) return;
  if (!forwardMeasureInput(e->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, MouseKeyFlagsOf(e->buttons(), e->modifiers()), e->pos()))
    QtWnd<QWidget>::mousePressEvent(e);
}
void CLiveView::mouseMoveEvent(QMouseEvent* e) {
  if (dragCalibrationLine(e, false)) return;
  if (!forwardMeasureInput(WM_MOUSEMOVE, MouseKeyFlagsOf(e->buttons(), e->modifiers()), e->pos())) QtWnd<QWidget>::mouseMoveEvent(e);
}
void CLiveView::mouseReleaseEvent(QMouseEvent* e) {
  if (dragEnd_ >= 0 || calibrateDlg_) {
    dragEnd_ = -1;
    return;
  }
  if (!forwardMeasureInput(e->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP, MouseKeyFlagsOf(e->buttons(), e->modifiers()), e->pos()))
    QtWnd<QWidget>::mouseReleaseEvent(e);
}
void CLiveView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!forwardMeasureInput(WM_LBUTTONDBLCLK, MouseKeyFlagsOf(e->buttons(), e->modifiers()), e->pos())) QtWnd<QWidget>::mouseDoubleClickEvent(e);
}

void CLiveView::FitMeasurementsToFrame() {
  if (!measure_) return;
  measure_->SetImageRect(RECT{0, 0, GetLiveFrameWidth(), GetLiveFrameHeight()});
  measure_->SetResolution(frame_.PreviewScale());
}

void CLiveView::DropMeasurementsForNewSize() {
  CScopeApp* app = theApp();
  if (!measure_ || (app && app->astronomy)) return;
  const bool had = measure_->HasObjects();
  measure_->DeleteAllLayers();
  FitMeasurementsToFrame();
  update();
  // Objects measured on the old size would be wrong on the new one: they go, and the user is told.
  if (had) AfxMessageBox(CaptureKeyText("ids_livemeasuredropped"), MB_OK | MB_ICONWARNING);
}

LRESULT CLiveView::OnFrame(WPARAM, LPARAM) {
  HCAPDECK h = frame_.Capture();
  if (!h) return 0;
  const size_t need = capdeck_copy_preview(h, nullptr, 0);
  if (need <= 40) return 0;
  buffer_.resize(need);
  if (capdeck_copy_preview(h, buffer_.data(), buffer_.size()) != need) return 0;
  const auto* hd = reinterpret_cast<const CapdeckBitmapHeader*>(buffer_.data());
  const int w = hd->biWidth, ht = hd->biHeight < 0 ? -hd->biHeight : hd->biHeight;
  if (w <= 0 || ht <= 0 || hd->biBitCount != 24) return 0;
  const int stride = ((24 * w + 31) / 32) * 4;
  if (buffer_.size() < 40 + static_cast<size_t>(stride) * static_cast<size_t>(ht)) return 0;
  // Bottom-up BGR rows: mirrored upright into an RGB picture.
  const QImage bgr(buffer_.data() + 40, w, ht, stride, QImage::Format_RGB888);
  picture_ = bgr.rgbSwapped().mirrored(false, hd->biHeight > 0);
  ++frames_;
  frame_.FrameDelivered();
  countTriggerFrame();
  frame_.TriggerResult(true);
  update();
  if (frame_.Auto().EveryFrame()) frame_.Auto().Tick(false);
  return 0;
}

void CLiveView::countTriggerFrame() {
  if (frame_.Source().kind != kKindNative) return;
  const TriggerShared& g = SharedTrigger();
  const ICapturePanel* panel = TheCameraPane() ? TheCameraPane()->CapturePanel() : nullptr;
  const TriggerFrameStep step =
      TriggerFrameAction(g.mode, static_cast<int>(g.state), g.mix, theApp() ? theApp()->seqMode : 0, panel ? panel->CaptureFormat() : 0);
  if (!step.count) return;
  ++frame_.triggerFrames;
  if (step.image) {
    if (frame_.NeedStillCapture()) frame_.SnapStillImage(0);
    else frame_.CaptureImage(false);
  }
  if (step.drain) frame_.DrainTriggerFrameMessages();
  if (step.rateText) frame_.UpdateFrameRateText();
}

size_t CVideoFrame::DrainTriggerFrameMessages() {
  const size_t n = view_ ? MessageQueue::Instance().Remove(view_->m_hWnd, kMsgFrame) : 0;
  triggerFrames += static_cast<uint32_t>(n);
  return n;
}

void CVideoFrame::MarkAutofocusStart() {
  autofocusStart_ = static_cast<uint32_t>(GetTickCount());
}

LRESULT CLiveView::OnLiveSizeChanged(WPARAM w, LPARAM l) {
  HCAPDECK h = frame_.Capture();
  if (h && (w || l)) {
    int vw = 0, vh = 0;
    if (capdeck_video_size(h, &vw, &vh) && vw == Live().width && vh == Live().height) return 0;
  }
  frame_.ReadLiveSizes();
  DropMeasurementsForNewSize();
  return 0;
}

LRESULT CLiveView::OnStill(WPARAM, LPARAM type) {
  frame_.OnStillDelivered(static_cast<int>(type));
  return 0;
}

LRESULT CLiveView::OnCaptureEvent(WPARAM event, LPARAM value) {
  HCAPDECK h = frame_.Capture();
  if (!h) return 0;
  const int code = static_cast<int>(static_cast<intptr_t>(event));
  if (code == -1 && frame_.Source().kind == kKindNative) {
    frame_.StartExposureProgress(0, 0);
  } else if (code == 7 && frame_.Source().kind == kKindNative) {
    frame_.TriggerResult(false);
  } else if (code == 32769) {
    // The size changed: the live sizes are read again.
    frame_.ReadLiveSizes();
    DropMeasurementsForNewSize();
  } else if (code != -1 || frame_.Source().kind != kKindNative) {
    // A network camera's parameter changed: the camera dialogs show it.
    if (frame_.Source().kind == kKindNetwork && code > 0 && code < STRELNET_PARA_COUNT)
      if (CCameraPane* pane = TheCameraPane()) pane->OnNetworkParam(code, static_cast<int>(value));
    return capdeck_notify(h, code, frame_.Source().kind, value);
  }
  return 0;
}

LRESULT CLiveView::OnCaptureState(WPARAM byItself, LPARAM) {
  frame_.OnRecordEnded(byItself == 1);
  return 0;
}

QRect CLiveView::PictureRect() const {
  if (picture_.isNull()) return {};
  const QSize fit = picture_.size().scaled(size(), Qt::KeepAspectRatio);
  return QRect(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
}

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
                                         frame_.GridResolution(false));
    DrawGridD2D(rt, lines, RECT{target.left(), target.top(), target.left() + target.width(), target.top() + target.height()},
                static_cast<double>(target.width()) / picture_.width(), rect(), AppGridPen());
    list.Render(p);
  }
  // The camera's rectangles over the picture, in the picture's scale.
  const double sx = static_cast<double>(target.width()) / std::max(1, GetLiveFrameWidth());
  const double sy = static_cast<double>(target.height()) / std::max(1, GetLiveFrameHeight());
  const struct {
    int index;
    QColor colour;
    const char* key;
  } drawn[] = {{1, QColor(255, 0, 0), "ids_whitebalance"}, {3, QColor(255, 0, 128), "ids_blackbalance"},
               {0, QColor(0, 255, 0), "ids_exposure"}, {2, QColor(0, 0, 255), "ids_roi"},
               {4, QColor(255, 128, 128), "ids_toolbargray"}};
  const LiveVideoState& s = Live();
  for (const auto& d : drawn) {
    if (!frame_.showOverlay[d.index]) continue;
    const FRect& r = frame_.overlays[d.index];
    const double bin = d.index >= 4 || s.binning <= 1 ? 1 : s.binning;
    const QRectF box(target.left() + r.left / bin * sx, target.top() + r.top / bin * sy, (r.right - r.left) / bin * sx,
                     (r.bottom - r.top) / bin * sy);
    p.setPen(QPen(d.colour, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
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
    p.drawText(QPointF(std::max(box.left(), 2.0), box.top() - 3), WToQt(caption));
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

// ---- the frame ----

GL_MESSAGE_MAP(CVideoFrame, CMDIChildWnd, [](MessageMapOf<CVideoFrame>& m) {
  m.On(kMsgOpenCamera, &CVideoFrame::OnOpenCamera).On(kMsgStartLive, &CVideoFrame::OnStartLive).On(WM_TIMER, &CVideoFrame::OnTimer);
  m.On(kMsgOpenFileOrUrl, &CVideoFrame::OnOpenFileOrUrl).On(kMsgOpenBroadcast, &CVideoFrame::OnOpenBroadcast);
  m.On(kMsgCameraNotify, &CVideoFrame::OnCameraNotify).On(ids::kMsgCalibrationChanged, &CVideoFrame::OnCalibrationChanged);
  m.Command(ids::kCmdCaptureImage, &CVideoFrame::OnCaptureCommand)
      .Update(ids::kCmdCaptureImage, &CVideoFrame::OnUpdateCapture)
      .Command(ids::kCmdTimedCapture, &CVideoFrame::OnTimedCaptureCommand)
      .Command(ids::kCmdCaptureOrSnap, &CVideoFrame::OnCaptureOrSnapCommand)
      .Command(ids::kCmdRecord, &CVideoFrame::OnRecordCommand)
      .Update(ids::kCmdRecord, &CVideoFrame::OnUpdateRecord)
      .Command(ids::kCmdBatchRecord, &CVideoFrame::OnBatchRecordCommand)
      .Update(ids::kCmdBatchRecord, &CVideoFrame::OnUpdateBatchRecord)
      .CommandRange(kCmdRotateTo, kCmdMoveZero, &CVideoFrame::OnWatermark)
      .UpdateRange(kCmdRotateTo, kCmdMoveZero, &CVideoFrame::OnUpdateWatermark)
      .Update(ids::kStatusMarker, &CVideoFrame::OnUpdateMarkerPane)
      .Update(ids::kStatusExposure, &CVideoFrame::OnUpdateExposurePane)
      .Command(kCmdStartPause, &CVideoFrame::OnStartPause)
      .Update(kCmdStartPause, &CVideoFrame::OnUpdateStartPause)
      .Command(kCmdVideoPause, &CVideoFrame::OnStartPause)
      .Update(kCmdVideoPause, &CVideoFrame::OnUpdateStartPause);
})

CVideoFrame::CVideoFrame(CScopeApp& app) : CMDIChildWnd(ids::kResVideoFrame), app_(app) {
  theFrame = this;
  RegisterLiveFrameMenu();
  setObjectName("videoFrame");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The video tool bar of a file source: Start/Pause and the position slider.
  videoBar_ = new QWidget(this);
  auto* bar = new QHBoxLayout(videoBar_);
  bar->setContentsMargins(4, 2, 4, 2);
  pause_ = new QToolButton(videoBar_);
  pause_->setObjectName("videoPause");
  connect(pause_, &QToolButton::clicked, this, [this] { SendMessage(WM_COMMAND, kCmdVideoPause); });
  slider_ = new QSlider(Qt::Horizontal, videoBar_);
  slider_->setObjectName("videoSlider");
  slider_->setRange(0, 100);
  slider_->setPageStep(10);
  connect(slider_, &QSlider::actionTriggered, this, [this](int action) {
    const int code = action == QAbstractSlider::SliderSingleStepAdd   ? kSliderLineRight
                     : action == QAbstractSlider::SliderSingleStepSub ? kSliderLineLeft
                     : action == QAbstractSlider::SliderPageStepAdd   ? kSliderPageRight
                     : action == QAbstractSlider::SliderPageStepSub   ? kSliderPageLeft
                     : action == QAbstractSlider::SliderToMinimum     ? kSliderLeft
                     : action == QAbstractSlider::SliderToMaximum     ? kSliderRight
                     : action == QAbstractSlider::SliderMove          ? kSliderThumbTrack
                                                                      : kSliderEndScroll;
    // The slider's own step afterwards lands on the same position (steps 1 and 10, limited to 0 to 100).
    OnSliderScroll(code, slider_->sliderPosition());
  });
  connect(slider_, &QSlider::sliderReleased, this, [this] {
    OnSliderScroll(kSliderThumbPosition, slider_->sliderPosition());
    OnSliderReleased();
  });
  bar->addWidget(pause_);
  bar->addWidget(slider_, 1);
  videoBar_->hide();
  layout->addWidget(videoBar_);
  view_ = new CLiveView(*this, this);
  // Destroying the frame (DestroyWindow) deletes the view before the frame: the frame's end must not use it.
  QObject::connect(view_, &QObject::destroyed, this, [this] { view_ = nullptr; });
  layout->addWidget(view_, 1);
  SetActiveView(view_);
  ResetLiveState();
  AutoCapture::Env env;
  env.canGrab = [this](int format) { return capture_ && capdeck_can_grabber(capture_, format) != 0; };
  env.grab = [this](int format, CaptureInfo* info) {
    GrabRequest q;
    q.format = format;
    q.crop = info != nullptr;  // a time-lapse frame is always the whole frame: the video's size is fixed
    q.dpi = app_.GetProfileInt(u"Settings", u"CaptureDPI", 0);
    return GrabFrameImage(capture_, q, info);
  };
  env.canQueueMore = [] { return CaptureServicesOf().saves.CanQueueMore(); };
  env.queueSave = [this](PackedDib dib, const CaptureInfo& info, int format, uint32_t number) {
    QueueCaptureSave(app_, std::move(dib), info, format, number);
  };
  env.startTimer = [this](int ms) { SetTimer(kTimerAuto, static_cast<UINT>(ms)); };
  env.killTimer = [this] { KillTimer(kTimerAuto); };
  env.lock = [this](bool set) {
    if (CMainFrame* f = Main(app_)) f->LockCameraDialogs(set, lock_bit::kAutoCapture);
  };
  env.tell = [this](const char* key) { CaptureServicesOf().Tell(app_, key); };
  auto_ = std::make_unique<AutoCapture>(std::move(env), CaptureServicesOf().timeLapse);
  BatchRecord::Env batch;
  batch.recording = [this] { return Recording(); };
  batch.qualifies = [this] { return canStartRecording() && source_.kind == kKindNative; };
  batch.makePath = [this] { return nextRecordTarget(false); };
  batch.start = [this](const RecordTarget& t) {
    return capdeck_start_capture_astro(capture_, t.path.c_str(), t.timeLimit, t.frameLimit) >= 0;
  };
  batch.stop = [this] { capdeck_stop_capture(capture_); };
  batch.startTimer = [this](int ms) { SetTimer(kTimerBatch, static_cast<UINT>(ms)); };
  batch.killTimer = [this] { KillTimer(kTimerBatch); };
  batch.lock = [this](bool set) {
    if (CMainFrame* f = Main(app_)) f->LockCameraDialogs(set, lock_bit::kRecording);
  };
  batch.now = [] { return static_cast<uint32_t>(GetTickCount()); };
  batch_ = std::make_unique<BatchRecord>(std::move(batch));
  if (CMainFrame* f = Main(app_)) f->liveFrame = this;
  SetLiveThumbnail(this);
}

CVideoFrame::~CVideoFrame() {
  if (view_) QObject::disconnect(view_, &QObject::destroyed, this, nullptr);
  if (LiveThumbnail() == this) SetLiveThumbnail(nullptr);
  StopSource();
  if (CMainFrame* f = Main(app_)) {
    if (f->liveFrame == this) f->liveFrame = nullptr;
    f->LockCameraDialogs(FALSE, lock_bit::kLiveFrame);
  }
  if (theFrame == this) theFrame = nullptr;
}

QSize CVideoFrame::FrameSize() const { return QSize(GetLiveFrameWidth(), GetLiveFrameHeight()); }
QImage CVideoFrame::Picture() const { return view_ ? view_->Picture() : QImage(); }
bool CVideoFrame::HoldsMouse() const { return view_ && QWidget::mouseGrabber() == view_; }

void CVideoFrame::StopSource() {
  KillTimer(kTimerAwake);
  KillTimer(kTimerSlider);
  SetThreadExecutionState(ES_CONTINUOUS);
  showVideoToolBar(false);
  if (view_ && view_->IsFullScreen()) view_->OnFullScreen();
  KillTimer(kTimerAuto);
  KillTimer(kTimerStatus);
  KillTimer(kTimerTemperature);
  KillTimer(kTimerBatch);
  if (batch_ && batch_->Active()) batch_->Toggle(0, 0);
  if (auto_ && auto_->Active()) auto_->Toggle({}, 0, 0, 0, false);
  // The older Kfb cameras want property 18 cleared, and a moment for it, before they close.
  if (capture_ && source_.kind == kKindCamera && source_.family == CAPDECK_FAMILY_KFB && KfbClearsOnClose(kfbModelCode_)) {
    capdeck_put_kfb(capture_, 18, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (view_) CloseGreyCalibrationWindow(view_);
  camera_ = nullptr;
  tellCameraClosed();
  if (capture_) capdeck_stop(capture_);
  capture_ = nullptr;
  SetLiveSourceActive(false);
}

void CVideoFrame::CloseRegionTools() {
  if (!view_) return;
  view_->CloseCalibration();
  // Each leaves the view at once (it is deleted later), so that the command opens a new one; the ST4
  // window stays while it warns.
  if (auto* grey = view_->findChild<CGreycalibrationDlg*>(QString(), Qt::FindDirectChildrenOnly)) {
    grey->Close();
    grey->setParent(nullptr);
  }
  if (auto* st4 = view_->findChild<CSt4Dlg*>(QString(), Qt::FindDirectChildrenOnly); st4 && !st4->warning) {
    st4->Close();
    st4->setParent(nullptr);
  }
}

LRESULT CVideoFrame::OnOpenCamera(WPARAM, LPARAM) {
  std::unique_ptr<DeviceEntry> e = TakePayload<DeviceEntry>();
  if (!e) return 0;
  CloseRegionTools();
  if (!releaseSource()) return 0;  // busy: the source stays
  source_ = std::move(*e);
  PostMessage(kMsgStartLive);
  return 0;
}

// The camera pane and, in the astronomy edition, the astronomy pane: no camera is open.
void CVideoFrame::tellCameraClosed() {
  if (CCameraPane* pane = TheCameraPane()) pane->SetCamera(nullptr, nullptr, 0, 0, nullptr);
  if (CMainFrame* f = Main(app_); f && app_.astronomy) f->astronomyPane.Clear();
}

bool CVideoFrame::releaseSource() {
  if (!capture_) return true;
  const int state = capdeck_get_state(capture_);
  if (state != CAPDECK_STATE_NONE && state != CAPDECK_STATE_PREVIEW) return false;
  KillTimer(kTimerTemperature);
  KillTimer(kTimerSlider);
  camera_ = nullptr;
  tellCameraClosed();
  capture_ = nullptr;  // the new source opened on the same windows takes its place
  SetLiveSourceActive(false);
  return true;
}

void CVideoFrame::openNamedSource(int kind) {
  std::unique_ptr<WString> name = TakePayload<WString>();
  if (!name) return;
  CloseRegionTools();
  if (!releaseSource()) return;
  DeviceEntry e;
  e.id = *name;
  e.name = *name;
  e.kind = kind;
  source_ = std::move(e);
  PostMessage(kMsgStartLive);
}

LRESULT CVideoFrame::OnOpenFileOrUrl(WPARAM, LPARAM url) {
  openNamedSource(url ? kKindUrl : kKindFile);
  return 0;
}

LRESULT CVideoFrame::OnOpenBroadcast(WPARAM, LPARAM) {
  openNamedSource(kKindBroadcast);
  return 0;
}

LRESULT CVideoFrame::OnCameraNotify(WPARAM value, LPARAM) {
  if (source_.kind == kKindNative && camera_)
    ForwardCameraNotify(static_cast<IPylvex*>(camera_), static_cast<int>(static_cast<intptr_t>(value)));
  return 0;
}

LRESULT CVideoFrame::OnCalibrationChanged(WPARAM, LPARAM) {
  UpdateLiveResolution();
  return 0;
}

LRESULT CVideoFrame::OnStartLive(WPARAM, LPARAM) {
  startSource();
  if (videoBar_ && layout()) layout()->activate();
  if (CMainFrame* f = Main(app_)) ::SendMessage(f->m_hWnd, ids::kMsgRebuildToolbars, 2, 0);
  return 0;
}

void CVideoFrame::startSource() {
  if (source_.kind == kKindFile) {
    capture_ = capdeck_file(m_hWnd, view_->m_hWnd, source_.id.c_str());
  } else {
    const CapdeckDeviceEntry entry = source_.ForCapture();
    capture_ = capdeck_device(m_hWnd, view_->m_hWnd, &entry);
  }
  if (!capture_) return;
  SetLiveSourceActive(true);
  const auto* model = static_cast<const PylvexModel*>(source_.model);
  const bool native = source_.kind == kKindNative;
  if (native && model && (model->flag & model_flag::kTriggerKinds)) {
    TriggerShared& t = SharedTrigger();
    t.state = trigger_state::kIdle;
    t.mode = static_cast<uint8_t>(LiveStartTriggerMode(app_.engineering, app_.GetProfileInt(u"CameraTrigger", u"Trigger", t.mode),
                                                       (model->flag & model_flag::kExternalTrigger) != 0));
    capdeck_put_trigger(capture_, t.mode, 0);
  } else {
    capdeck_put_trigger(capture_, 0, 0);
  }
  std::vector<CapdeckRect> regions;
  if (native && model) regions = LoadSavedRois(app_, Utf8ToW(model->name));
  const CapdeckRoiList list{static_cast<uint32_t>(regions.size()), regions.data()};
  const int started = capdeck_start(capture_, regions.empty() ? nullptr : &list);
  if (started < 0) {
    camera_ = nullptr;
    tellCameraClosed();
    capdeck_stop(capture_);
    capture_ = nullptr;
    if (CMainFrame* f = Main(app_)) ::PostMessage(f->m_hWnd, ids::kMsgLiveFailed, 0, started, MakePayload(displayName_));
    return;
  }
  camera_ = capdeck_get_interface(capture_, nullptr);
  view_->focusZone.reset();
  afParam.reset();
  netStillCapable = false;
  netDevice = {};
  LiveVideoState& live = Live();
  if (native && camera_) {
    auto* cam = static_cast<IPylvex*>(camera_);
    unsigned rx = 0, ry = 0, rw = 0, rh = 0;
    live.roiSupported = cam->get_Roi(&rx, &ry, &rw, &rh) >= 0;
    int on = 0;
    sequencerSupported = cam->get_Option(51, &on) >= 0;
    if (sequencerSupported) {
      uartEnable = app_.GetProfileInt(u"Settings", u"UartEnable", 0) != 0;
      uartBaudRate = static_cast<uint8_t>(std::clamp(app_.GetProfileInt(u"Settings", u"UartBaudrate", 0), 0, 4));
      uartLineMode = app_.GetProfileInt(u"Settings", u"UartLinemode", 0) != 0;
    }
    cam->put_MaxAutoExpoTimeAGain(static_cast<unsigned>(app_.aeMaxExpTime) * 1000, static_cast<unsigned short>(app_.aeMaxGain));
    cam->put_Option(16, app_.autoExpoPolicy);
    cam->put_Option(41, app_.aeThreshold);
    InstallCameraNotify(cam, m_hWnd);
    short t = 0;
    if (cam->get_Temperature(&t) >= 0) SetTimer(kTimerTemperature, 2000);
    if (app_.astronomy) cam->put_HZ(2);
    if (model) view_->focusZone = NativeFocusStart(*cam, model->flag, afParam);
    // The steps in force for a model that triggers.
    sequencer = {};
    if (model && (model->flag & model_flag::kTriggerKinds))
      if (auto stored = app_.GetProfileBinary(u"Sequencer", Utf8ToW(model->name)); stored && stored->size() > 32) {
        auto stepsList = ReadSequencerList(stored->data(), stored->size());
        if (stepsList.size() == 1) sequencer = stepsList[0];
      }
  } else if (source_.kind == kKindNetwork && camera_) {
    auto* net = static_cast<HStrelnet>(camera_);
    if (app_.net.Strelnet_get_Device && app_.net.Strelnet_get_Device(net, &netDevice) >= 0) {
      netStillCapable = (netDevice.flag & STRELNET_FLAG_STILL) != 0;
      int zone = 0;
      if ((netDevice.flag & STRELNET_FLAG_FOCUS_ZONE) && app_.net.Strelnet_get_Para &&
          app_.net.Strelnet_get_Para(net, kNetParaFocusZone, &zone) >= 0)
        view_->focusZone = zone;
    }
  }
  // The family word of the pane; a Kfb camera's sub-model is read first, as the region rule needs it.
  uint32_t familyFlags = 0;
  kfbModelCode_ = 0;
  focusZoneColumns = focusZoneRows = 0;
  if (source_.kind == kKindCamera) {
    if (source_.family == CAPDECK_FAMILY_KFA) {
      familyFlags = family_flag::kKfa;
    } else if (source_.family == CAPDECK_FAMILY_KFC) {
      familyFlags = family_flag::kKfc;
    } else if (source_.family == CAPDECK_FAMILY_KFB) {
      const KfbFamily kfb = ReadKfbFamily(CapdeckKfbReads(capture_));
      familyFlags = kfb.flags;
      kfbModelCode_ = kfb.modelCode;
      focusZoneColumns = kfb.zoneColumns;
      focusZoneRows = kfb.zoneRows;
      if (kfb.focusZone) view_->focusZone = kfb.focusZone;
    }
  }
  if (!(native && camera_) && !(source_.kind == kKindNetwork && camera_))
    live.roiSupported = (source_.kind == kKindCamera && source_.family == CAPDECK_FAMILY_KFC) || kfbModelCode_ != 0;
  if (CCameraPane* pane = TheCameraPane())
    pane->SetCamera(capture_, native || source_.kind == kKindNetwork ? camera_ : nullptr, source_.kind, familyFlags, model);
  if (CMainFrame* f = Main(app_); f && app_.astronomy) f->astronomyPane.SetCamera(camera_, source_.kind);
  ReadLiveSizes();
  UpdateLiveResolution();
  if (view_) view_->FitMeasurementsToFrame();
  showVideoToolBar(source_.kind == kKindFile);
  if (source_.kind == kKindFile) SetTimer(kTimerSlider, 500);
  SetTimer(kTimerStatus, 1000);
  if (CMainFrame* f = Main(app_)) f->LockCameraDialogs(TRUE, lock_bit::kLiveFrame);
}

void CVideoFrame::ReadLiveSizes() {
  LiveVideoState& s = Live();
  if (!capture_) return;
  IPylvex* cam = source_.kind == kKindNative ? static_cast<IPylvex*>(camera_) : nullptr;
  const auto* model = static_cast<const PylvexModel*>(source_.model);
  if (cam && model) {
    s.capWidth = static_cast<int32_t>(model->res[0].width);
    s.capHeight = static_cast<int32_t>(model->res[0].height);
    unsigned index = 0;
    if (cam->get_eSize(&index) >= 0 && index < model->preview) {
      s.width = static_cast<int32_t>(model->res[index].width);
      s.height = static_cast<int32_t>(model->res[index].height);
    }
    UpdateLiveRoiFromCamera(source_.kind, cam);
    int v = 0;
    if (cam->get_Option(24, &v) >= 0) s.rotation = v;
    if (cam->get_Option(23, &v) >= 0) s.binning = (v & 0xF) ? (v & 0xF) : 1;
  } else {
    const auto best = BestCapability(capdeck_get_capability, capture_, true);
    if (best) {
      s.capWidth = best->first;
      s.capHeight = best->second;
    }
    int vw = 0, vh = 0;
    if (capdeck_video_size(capture_, &vw, &vh)) {
      s.width = vw;
      s.height = vh;
      if (!best) {
        s.capWidth = vw;
        s.capHeight = vh;
      }
      UpdateLiveRoiFromCamera(source_.kind, nullptr);
    }
  }
  if (const auto still = BestCapability(capdeck_get_stillimage_capability, capture_, false)) {
    s.stillCapWidth = still->first;
    s.stillCapHeight = still->second;
  }
  int sw = 0, sh = 0;
  if (capdeck_stillimage_size(capture_, &sw, &sh)) {
    s.stillWidth = sw;
    s.stillHeight = sh;
  }
  UpdateLiveScaleBar();
  capdeck_put_size(capture_, GetLiveFrameWidth(), GetLiveFrameHeight());
  UpdateStatus();
}

void CVideoFrame::UpdateLiveResolution() {
  // The calibration refers to the full sensor; the bars scale it to what is delivered.
  LiveVideoState& s = Live();
  const CalibrationEntry* entry = app_.calibration.Current();
  s.resolution = entry && s.capWidth > 0 && s.capHeight > 0 && s.width > 0 && s.height > 0 ? entry->value : 0;
  UpdateLiveScaleBar();
}

void CVideoFrame::UpdateLiveScaleBar() {
  if (!capture_) return;
  const LengthUnitInfo u = CurrentLengthUnit();
  const ScaleUnit unit{u.ratio, u.abbreviation};
  const LiveVideoState& s = Live();
  const LiveScaleBars bars = ComputeLiveScaleBars(s, unit, app_.astronomy, logicalDpiY());
  const CalibrationEntry* entry = app_.calibration.Current();
  capdeck_set_scale(capture_, bars.previewLength, bars.previewLabel.c_str(), bars.stillLength, bars.stillLabel.c_str(),
                    entry);
  capdeck_set_tick(capture_, LiveTickSpacing(s, unit, app_.astronomy, logicalDpiY()));
}

void CVideoFrame::SetLiveSourceActive(bool on) {
  const WString video = i18n_has("ids_video") ? WString(i18n_string("ids_video")) : WString(u"Video");
  if (on) {
    Live().zoomNumerator = Live().zoomDenominator = 1;
    displayName_ = LiveDisplayName(source_.kind, source_.name);
    setWindowTitle(WToQt(Format(u"%s [%s]", video, displayName_)));
    if (QMdiSubWindow* sub = SubWindow()) sub->setWindowTitle(windowTitle());
    if (CMainFrame* f = Main(app_))
      if (f->StatusBar()) f->StatusBar()->SetPaneText(ids::kStatusCapture, displayName_);
    SetTimer(kTimerAwake, 10000);
  } else {
    setWindowTitle(WToQt(video));
    if (QMdiSubWindow* sub = SubWindow()) sub->setWindowTitle(windowTitle());
    displayName_.clear();
    snapping_ = false;
    if (auto_ && auto_->Active()) auto_->Toggle({}, 0, 0, 0, false);
    // The camera's rectangles are not the next source's.
    std::fill(std::begin(showOverlay), std::end(showOverlay), false);
    ResetLiveState();
  }
}

void CVideoFrame::UpdateStatus() {
  CMainFrame* f = Main(app_);
  if (!f || !f->StatusBar()) return;
  f->StatusBar()->SetPaneText(ids::kStatusLiveSize, capture_ ? Format(u"%u x %u", GetLiveFrameWidth(), GetLiveFrameHeight())
                                                           : WString());
}

LRESULT CVideoFrame::OnTimer(WPARAM id, LPARAM) {
  if (id == kTimerAwake)
    KeepAwakeTick(capture_ && (capdeck_fpreviewing(capture_) || capdeck_fcapturing(capture_)),
                  app_.GetProfileInt(u"Settings", u"ScreenSaver", 1) != 0);
  else if (id == kTimerSlider) UpdateVideoSlider();
  else if (id == kTimerAuto) auto_->Tick(snapping_);
  else if (id == kTimerStatus) {
    UpdateStatus();
    UpdateFrameRateText();
    UpdateCaptureStatusText();
  } else if (id == kTimerTemperature) updateTemperature();
  else if (id == kTimerBatch) batch_->OnTimer();
  return 0;
}

bool CVideoFrame::CanCapture() const {
  if (!capture_ || snapping_ || auto_->Active()) return false;
  const ICapturePanel* panel = TheCameraPane() ? TheCameraPane()->CapturePanel() : nullptr;
  return capdeck_can_grabber(capture_, panel ? panel->CaptureFormat() : 0) != 0;
}

void CVideoFrame::OnUpdateCapture(CCmdUI* ui) { ui->Enable(CanCapture()); }

PackedDib CVideoFrame::grab(bool still, CaptureInfo& info) {
  const ICapturePanel* panel = TheCameraPane() ? TheCameraPane()->CapturePanel() : nullptr;
  GrabRequest q;
  q.still = still;
  q.format = panel ? panel->CaptureFormat() : 0;
  q.dpi = app_.GetProfileInt(u"Settings", u"CaptureDPI", 0);
  PackedDib dib = GrabFrameImage(capture_, q, &info);
  if (dib) info.model = WToUtf8(displayName_);
  return dib;
}

bool CVideoFrame::CaptureImage(bool still) {
  CaptureInfo info;
  PackedDib dib = grab(still, info);
  if (!dib) return false;
  if (dib.header()->biCompression != 0) {
    // A RAW capture is saved at once: FITS in the astronomy edition, else a file of the RAW save dialog.
    const bool stretch = app_.GetProfileInt(u"Settings", u"FitsStretch", 1) != 0;
    if (app_.astronomy) return SaveFitsWithDialog(this, dib.get(), info, true, FormatTimeFileName(4) + u".fit", stretch);
    FileDialogRequest r;
    r.filter = ImageFileFilter(true);
    r.defaultExt = u"tif";
    r.initialPath = FormatTimeFileName(4) + u".tif";
    const auto path = FileDialogs().Save(this, r);
    if (!path) return false;
    if (!SaveImageFile(*path, dib.get(), &info, nullptr, 0)) {
      AfxMessageBox(CaptureKeyText("ids_savefilefail3"), MB_ICONERROR);
      return false;
    }
    return true;
  }
  NewImageArgs args;
  PrepareCaptureOutput(dib, args.measureData, still);
  args.info = info;
  args.zoomNumerator = Live().zoomNumerator;
  args.zoomDenominator = Live().zoomDenominator;
  return app_.NewImageFrame(std::move(dib), std::move(args)) != nullptr;
}

IPylvex* CVideoFrame::NativeCamera() const { return source_.kind == kKindNative ? static_cast<IPylvex*>(camera_) : nullptr; }

double CVideoFrame::PreviewScale() const {
  const ResolutionRatio r = PreviewResolutionRatio(Live(), NativeCamera());
  return app_.GetCalibrationScale(r.numerator, r.denominator);
}

double CVideoFrame::GridResolution(bool still) const {
  const LiveVideoState& s = Live();
  if (app_.astronomy || !(s.resolution > 0) || s.capWidth <= 0 || s.capHeight <= 0 || s.width <= 0 || s.height <= 0) return 0;
  if (!still) return PreviewScale();
  const ResolutionRatio r = StillResolutionRatio(s, NativeCamera());
  return app_.GetCalibrationScale(r.numerator, r.denominator);
}

void CVideoFrame::PrepareCaptureOutput(PackedDib& dib, std::vector<uint8_t>& measureData, bool still) {
  if (!dib) return;
  if (!still && !app_.astronomy) addMeasurements(dib, measureData);
  // The grid the view shows, at 1:1 over the grab, calibrated for the grab's size. A grab of more than 8
  // bits a sample keeps its depth and goes without.
  if (view_ && view_->gridMode && app_.GetProfileInt(u"Settings", u"CaptureWithGrid", 0) != 0) {
    const GridLines lines = view_->GridLinesFor(dib.width(), std::abs(dib.header()->biHeight), {1, 1}, GridResolution(still));
    if (PackedDib drawn = DrawGridIntoDib(dib.get(), lines, AppGridPen())) dib = std::move(drawn);
  }
}

void CVideoFrame::addMeasurements(PackedDib& dib, std::vector<uint8_t>& measureData) {
  IMeasureManager* m = view_ ? view_->Measurements() : nullptr;
  if (!m || !m->HasObjects()) return;
  const int mode = app_.GetProfileInt(u"Settings", u"CaptureWithMeasurement", 1);
  if (mode == 0) {
    const int bits = dib.bitCount();
    if (bits == 30 || bits == 36 || bits == 42 || bits == 48) return;
    // The label font of the export options for the image's height; cancelled, the image goes as it is.
    const int height = std::abs(dib.header()->biHeight), width = dib.width();
    CExportOptionsDlg options(height, app_, this);
    if (!ConfirmExportOptions(options, app_, true)) return;
    DisplayList list;
    CDC dc(&list);
    dc.StretchImage(DibToQImage(dib.get()), RECT{0, 0, width, height}, RECT{0, 0, width, height});
    // Live pixels onto the captured image (a region or binning change may make them differ).
    const int lw = std::max(1, GetLiveFrameWidth()), g = std::gcd(width, lw);
    m->DrawGdi(dc, MeasureDrawState{{0, 0}, width / g, lw / g}, true, options.options.fontSize, options.options.FontWeight());
    PackedDib burnt = QImageToDib(list.RenderToImage(width, height).convertToFormat(QImage::Format_RGB888));
    if (!burnt) return;
    burnt.header()->biXPelsPerMeter = dib.header()->biXPelsPerMeter;
    burnt.header()->biYPelsPerMeter = dib.header()->biYPelsPerMeter;
    dib = std::move(burnt);
  } else if (mode == 1) {
    measureData = m->Save();  // empty when the save fails: the image goes without
  }
}

void CVideoFrame::ToggleAutoCapture() {
  const ICapturePanel* panel = TheCameraPane() ? TheCameraPane()->CapturePanel() : nullptr;
  const int format = panel ? panel->CaptureFormat() : 0;
  const bool blocked = snapping_ || batch_->Active() || CaptureServicesOf().timeLapse.IsOpen();
  if (!auto_->Active() && !blocked) {
    if (app_.astronomy) {
      // The astronomy edition starts at once from its capture settings.
      autoSettings = AutoCaptureSettings{};
      autoSettings.everyFrame = app_.autoastroAll != 0;
      autoSettings.limit = app_.autoastroLimitOn != 0;
      autoSettings.total = app_.autoastroTimes;
      autoSettings.intervalSeconds = app_.autoastroInterval;
    } else {
      CAutoSheet wizard(app_, format, autoSettings, this);
      if (wizard.DoModal() != ID_WIZFINISH) return;
    }
  }
  auto_->Toggle(autoSettings, format, GetLiveFrameWidth(), GetLiveFrameHeight(), blocked);
}

// ---- transport ----

bool CVideoFrame::QueryClose() {
  // Closing while the view is full screen leaves full screen instead.
  if (view_ && view_->IsFullScreen()) {
    view_->OnFullScreen();
    return false;
  }
  return true;
}

bool CVideoFrame::CanStartPause() const {
  if (!capture_) return false;
  if (app_.astronomy) return capdeck_fcapturing(capture_) != 0;
  return capdeck_fpreviewing(capture_) || capdeck_fcapturing(capture_);
}

void CVideoFrame::OnStartPause() {
  if (!capture_) return;
  const auto next = StartPauseTarget(capdeck_get_state(capture_), source_.kind == kKindFile);
  if (next) {
    capdeck_put_state(capture_, *next);
    if (*next == CAPDECK_STATE_PAUSED)
      if (CMainFrame* f = Main(app_)) ::PostMessage(f->m_hWnd, ids::kMsgPaused, 1, 0);
  }
  UpdatePauseButtons();
}

void CVideoFrame::UpdatePauseButtons() {
  if (!pause_ || !capture_) return;
  const bool paused = capdeck_get_state(capture_) == CAPDECK_STATE_PAUSED;
  pause_->setIcon(style()->standardIcon(paused ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
  pause_->setToolTip(WToQt(CaptureKeyText(paused ? "ids_resume" : "ids_pause")));
}

void CVideoFrame::showVideoToolBar(bool on) {
  if (!videoBar_) return;
  videoBar_->setVisible(on);
  sliderDragging_ = false;
  if (on) {
    slider_->setValue(0);
    UpdatePauseButtons();
  }
}

void CVideoFrame::OnSliderScroll(int code, int thumb) {
  if (!capture_ || source_.kind != kKindFile || !slider_) return;
  const auto next = FileSliderPosition(code, slider_->value(), thumb, sliderDragging_);
  if (!next) return;
  slider_->setValue(*next);
  uint64_t duration = 0;
  if (capdeck_get_seek(capture_, &duration) && duration)
    capdeck_put_pos(capture_, FileSeekPosition(duration, *next));
}

void CVideoFrame::UpdateVideoSlider() {
  if (!capture_ || !slider_ || sliderDragging_) return;
  uint64_t duration = 0;
  if (capdeck_get_seek(capture_, &duration) && duration)
    slider_->setValue(FileSliderOf(capdeck_get_pos(capture_), duration));
}

// ---- stills ----

bool CVideoFrame::NeedStillCapture() const {
  // The live frame starts its source in video mode (no trigger).
  if (!capture_) return false;
  const LiveVideoState& s = Live();
  return s.stillWidth > 0 && s.stillHeight > 0 && (s.stillWidth != s.width || s.stillHeight != s.height);
}

void CVideoFrame::CaptureOrSnap() {
  const bool netStill = source_.kind == kKindNetwork && netStillCapable;
  if (netStill || NeedStillCapture()) SnapStillImage(0);
  else CaptureImage(false);
}

bool CVideoFrame::SnapStillImage(int type) {
  if (!capture_ || snapping_ || auto_->Active() || batch_->Active() || (view_ && view_->IsFullScreen())) return false;
  const bool netStill = source_.kind == kKindNetwork && netStillCapable && camera_ && app_.net.Strelnet_Capture;
  if (!netStill && !NeedStillCapture()) return false;
  CMainFrame* f = Main(app_);
  if (netStill && !f) return false;  // the copy of the still goes to the main frame
  if (f) f->LockCameraDialogs(TRUE, lock_bit::kStill);
  if (netStill) SetNetworkStillTarget(f->m_hWnd);
  snapping_ = true;
  const bool asked = netStill ? app_.net.Strelnet_Capture(static_cast<HStrelnet>(camera_), 0, NetworkStillCallback,
                                                          NetworkStillContext(type)) >= 0
                              : capdeck_grabber_stillimage(capture_, type) != 0;
  if (!asked) {
    endStill();
    return false;
  }
  return true;
}

void CVideoFrame::endStill() {
  snapping_ = false;
  if (CMainFrame* f = Main(app_)) f->LockCameraDialogs(FALSE, lock_bit::kStill);
}

void CVideoFrame::OnStillDelivered(int type) {
  if (type == 0) {
    CaptureImage(true);
  } else if (type >= 1 && type <= 3) {
    CaptureInfo info;
    const ResolutionRatio ratio =
        StillResolutionRatio(Live(), NativeCamera());
    if (PackedDib dib = grab(true, info))
      deliverStill(std::move(dib), info, type, app_.GetCalibrationScale(ratio.numerator, ratio.denominator));
  }
  endStill();
}

void CVideoFrame::DeliverNetworkStill(const NetworkStill& still) {
  // The network library has already applied the camera's grey, negative, flips and dark-field correction
  // to the frame the still was taken from.
  PackedDib dib = NetworkStillDib(still);
  if (dib) {
    const ResolutionRatio ratio = PreviewResolutionRatio(Live(), nullptr);
    // The calibration of the live size, carried to the still's width.
    const double scale = app_.GetCalibrationScale(dib.width() * ratio.denominator, Live().width * ratio.numerator);
    CaptureInfo info = CaptureInfoNow();
    info.model = WToUtf8(displayName_);
    // A frame of the live size is a live grab: it takes the view's measurements.
    std::vector<uint8_t> measureData;
    PrepareCaptureOutput(dib, measureData, dib.width() != Live().width || std::abs(dib.header()->biHeight) != Live().height);
    if (still.type == 0) {
      NewImageArgs args;
      args.measureData = std::move(measureData);
      args.info = info;
      args.scale = scale;
      args.zoomNumerator = Live().zoomNumerator;
      args.zoomDenominator = Live().zoomDenominator;
      app_.NewImageFrame(std::move(dib), std::move(args));
    } else if (still.type >= 1 && still.type <= 3) {
      deliverStill(std::move(dib), info, still.type, scale);
    }
  }
  endStill();
}

void CVideoFrame::deliverStill(PackedDib dib, const CaptureInfo& info, int type, double scale) {
  const bool raw = dib.header()->biCompression != 0, wide = dib.bitCount() == 48;
  std::optional<WString> path;
  if (type == 1) {
    FileDialogRequest r;
    r.filter = ImageFileFilter(true);
    r.defaultExt = wide ? u"tif" : u"png";
    r.initialPath = FormatTimeFileName(app_.captureNameFormat < 6 ? app_.captureNameFormat : 4) + u"." + r.defaultExt;
    path = FileDialogs().Save(this, r);
    if (!path) return;
  } else {
    // The quick save: the capture naming of the application, written at once.
    path = app_.MakeCaptureFilePath(nullptr, nullptr, raw, wide, 0, nullptr, true);
    if (path->empty()) return;
  }
  SaveJob job;
  job.info = info;
  job.format = raw ? 1 : wide ? 2 : 0;
  job.scale = scale;
  job.path = *path;
  job.image = std::move(dib);
  const bool saved = SaveCapturedImage(job, app_.astronomy, app_.GetProfileInt(u"Settings", u"FitsStretch", 1) != 0);
  if (type != 1) app_.ReleaseCapturePath(*path);
  if (!saved) {
    lastQuickSave_.clear();
    AfxMessageBox(Format(u"%s\n%s", KeyWord("ids_savefilefail3"), *path), MB_ICONERROR);
    return;
  }
  if (type != 1) lastQuickSave_ = *path;
  if (type == 3) {
    if (!app_.externalProgram.empty())
      QProcess::startDetached(WToQt(app_.externalProgram), {WToQt(*path)});
    else
      QDesktopServices::openUrl(QUrl::fromLocalFile(WToQt(*path)));
  }
}

// ---- recording ----

bool CVideoFrame::Recording() const { return capture_ && capdeck_fcapturing(capture_); }

bool CVideoFrame::canStartRecording() const {
  return capture_ && capdeck_fpreviewing(capture_) && capdeck_fsource(capture_) && !snapping_ && !auto_->Active() &&
         !capdeck_fbroadcasting(capture_);
}

std::optional<RecordTarget> CVideoFrame::nextRecordTarget(bool renameAllowed) {
  // The record folder with its scheme, made when missing.
  if (app_.recordFolder.empty()) GetProfileSavePath(this, app_.recordFolder, u"Record", true);
  const WString folder = AppendAstroSubfolder(app_.recordFolder, app_.recordSubdir, app_.targetName);
  QDir().mkpath(WToQt(folder));
  RecordNaming n;
  n.prefix = app_.recordPrefix;
  n.nameFormat = app_.recordFormat;
  n.fileType = app_.recordExt;
  n.renameDialog = app_.recordRenameDlg != 0;
  n.timeLimitOn = app_.recordLimitTimeOn != 0;
  n.frameLimitOn = app_.recordLimitFrameOn != 0;
  n.timeLimit = static_cast<uint32_t>(app_.recordLimitTime);
  n.frameLimit = static_cast<uint32_t>(app_.recordLimitFrame);
  RecordNamingEnv env;
  env.exists = [](const WString& p) { return QFileInfo::exists(WToQt(p)); };
  env.rename = [this](const WString& name) -> std::optional<WString> {
    CRecordRenameDlg dlg(name, this);
    if (dlg.DoModal() != IDOK) return std::nullopt;
    return dlg.name;
  };
  static uint32_t counter = 0;  // the process's record numbers
  return MakeRecordFilePath(n, folder, renameAllowed, counter, env);
}

void CVideoFrame::ToggleRecord() {
  if (!capture_) return;
  if (Recording()) {
    capdeck_stop_capture(capture_);
  } else if (canStartRecording()) {
    freeSpaceMB_ = -1;
    freeSpaceToggle_ = 0;
    if (app_.astronomy) {
      if (auto t = nextRecordTarget(true)) capdeck_start_capture_astro(capture_, t->path.c_str(), t->timeLimit, t->frameLimit);
    } else {
      int showRename = app_.recordRenameDlg;
      if (capdeck_start_capture_micro(capture_, app_.quickRecord, &showRename) >= 0 && showRename != app_.recordRenameDlg) {
        app_.recordRenameDlg = showRename ? 1 : 0;
        app_.WriteProfileInt(u"Record", u"ShowRenameDlg", app_.recordRenameDlg);
      }
    }
  } else {
    return;
  }
  if (CMainFrame* f = Main(app_)) f->LockCameraDialogs(Recording(), lock_bit::kRecording);
  batch_->RecordingStopped();
}

void CVideoFrame::ToggleBatchRecord() {
  if (!capture_) return;
  if (!batch_->Active()) {
    freeSpaceMB_ = -1;
    freeSpaceToggle_ = 0;
  }
  batch_->Toggle(app_.GetProfileInt(u"BatchRecord", u"Number", 10), app_.GetProfileInt(u"BatchRecord", u"Inteval", 10));
}

void CVideoFrame::OnRecordEnded(bool byItself) {
  if (CMainFrame* f = Main(app_)) {
    f->LockCameraDialogs(Recording(), lock_bit::kRecording);
    f->LockCameraDialogs(capture_ && capdeck_fbroadcasting(capture_), lock_bit::kBroadcast);
  }
  if (byItself) batch_->RecordingStopped();
}

void CVideoFrame::OnUpdateRecord(CCmdUI* ui) {
  const bool recording = Recording();
  ui->SetText(KeyWord(recording ? "ids_videostoprecord" : "ids_videostartrecord"));
  ui->Enable(recording || canStartRecording());
}

void CVideoFrame::OnUpdateBatchRecord(CCmdUI* ui) {
  ui->SetCheck(batch_->Active());
  ui->Enable(batch_->Active() || (canStartRecording() && !Recording() && source_.kind == kKindNative));
}

void CVideoFrame::UpdateCaptureStatusText() {
  CMainFrame* f = Main(app_);
  if (!f || !f->StatusBar()) return;
  const KeyText key = KeyWord;
  WString text;
  if (auto_->Active()) {
    std::optional<std::pair<double, double>> avi;
    if (autoSettings.avi && CaptureServicesOf().timeLapse.IsOpen()) {
      const QFileInfo file(WToQt(autoSettings.aviPath));
      if (file.exists()) avi = std::pair(static_cast<double>(file.size()) / 1048576.0, FreeGiB(file.absolutePath()));
    }
    text = FormatAutoCaptureStatus(auto_->Remaining(), auto_->Total(), auto_->Total() != INT_MAX, avi, key);
  } else if (app_.astronomy && batch_->Active()) {
    const QString folder = WToQt(AppendAstroSubfolder(app_.recordFolder, app_.recordSubdir, app_.targetName));
    const double freeGiB = FreeGiB(folder, &freeSpaceMB_);
    if (Recording()) {
      RecordProgress p;
      p.elapsed = (static_cast<uint32_t>(GetTickCount()) - capdeck_get_capstarttime(capture_)) / 1000;
      p.timeLimit = capdeck_get_timelimit(capture_);
      p.frameLimit = capdeck_get_framelimit(capture_);
      p.frames = capdeck_get_framecount(capture_);
      p.fileMiB = capdeck_filesize(capture_) / 1024.0;
      p.freeGiB = freeGiB;
      text = FormatRecordProgress(p, key, std::pair(static_cast<uint32_t>(batch_->Done() + 1), static_cast<uint32_t>(batch_->Number())));
    } else {
      const uint32_t waited = (static_cast<uint32_t>(GetTickCount()) - batch_->StopTick()) / 1000;
      text = FormatBatchWait(batch_->Done(), batch_->Number(), waited, batch_->Interval(), freeGiB, key);
    }
  } else if (Recording()) {
    RecordProgress p;
    p.elapsed = (static_cast<uint32_t>(GetTickCount()) - capdeck_get_capstarttime(capture_)) / 1000;
    p.timeLimit = capdeck_get_timelimit(capture_);
    p.frameLimit = capdeck_get_framelimit(capture_);
    p.frames = capdeck_get_framecount(capture_);
    unsigned kib = capdeck_filesize(capture_);
    char16_t path[1024] = {};
    capdeck_filepath(capture_, path, 1024);
    if (!app_.astronomy && kib == 0) kib = static_cast<unsigned>(QFileInfo(WToQt(path)).size() / 1024);
    p.fileMiB = kib / 1024.0;
    // The free space is read at the start, every second update, and while nothing is written yet.
    if (freeSpaceMB_ < 0 || (freeSpaceToggle_++ & 1) == 0 || kib == 0) FreeGiB(FolderOf(path), &freeSpaceMB_);
    p.freeGiB = freeSpaceMB_ / 1024.0;
    text = FormatRecordProgress(p, key);
  } else {
    text = displayName_;
  }
  f->StatusBar()->SetPaneText(ids::kStatusCapture, text);
}

void CVideoFrame::updateTemperature() {
  if (source_.kind != kKindNative || !camera_) return;
  short t = 0;
  if (static_cast<IPylvex*>(camera_)->get_Temperature(&t) < 0) return;
  if (CMainFrame* f = Main(app_))
    if (f->StatusBar()) f->StatusBar()->SetPaneText(ids::kStatusTemperature, FormatTemperature(t, app_.centigrade != 0, KeyWord));
}

// ---- the watermark and the marker pane ----

void CVideoFrame::OnWatermark(UINT id) {
  if (!capture_) return;
  switch (id) {
    case kCmdMoveTo: capdeck_water_movedlg(capture_, AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr); break;
    case kCmdMoveZero: {
      const PackedPoint p = UnpackPosition(capdeck_water_move(capture_, 0, 0));
      capdeck_water_move(capture_, -p.x, -p.y);
      break;
    }
    case kCmdRotateTo: capdeck_water_rotatedlg(capture_, AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr); break;
    case kCmdRotateZero: capdeck_water_rotate(capture_, -capdeck_water_rotate(capture_, 0)); break;
    default: break;
  }
}

void CVideoFrame::OnUpdateWatermark(CCmdUI* ui) {
  bool on = capture_ && capdeck_water_can(capture_);
  if (on && ui->m_nID == kCmdMoveZero) {
    const PackedPoint p = UnpackPosition(capdeck_water_move(capture_, 0, 0));
    on = p.x != 0 || p.y != 0;
  } else if (on && ui->m_nID == kCmdRotateZero) {
    on = capdeck_water_rotate(capture_, 0) != 0;
  }
  ui->Enable(on);
}

void CVideoFrame::OnUpdateMarkerPane(CCmdUI* ui) {
  WString text;
  if (capture_ && source_.kind == kKindFile) {
    uint64_t duration = 0;
    if (capdeck_get_seek(capture_, &duration) && duration) text = FormatSeekText(capdeck_get_pos(capture_), duration);
  } else if (capture_ && (capdeck_fpreviewing(capture_) || capdeck_fcapturing(capture_))) {
    const PackedPoint m = UnpackPosition(capdeck_markergeo_move(capture_, 0, 0));
    const PackedPoint w = UnpackPosition(capdeck_water_move(capture_, 0, 0));
    const WString form = i18n_has("ids_videomarker") ? WString(i18n_string("ids_videomarker"))
                                                    : WString(u"Marker: %d, %d; Watermark: %d, %d, %.1f\u00b0");
    text = Format(form, m.x, m.y, w.x, w.y, capdeck_water_rotate(capture_, 0) / 1000.0);
  }
  ui->SetText(text.substr(0, 255));
}

// ---- the live geometry ----

Flips CVideoFrame::cameraFlips() const {
  Flips f;
  if (source_.kind == kKindNative && camera_) {
    int h = 0, v = 0;
    auto* cam = static_cast<IPylvex*>(camera_);
    if (cam->get_HFlip(&h) >= 0) f.horizontal = h != 0;
    if (cam->get_VFlip(&v) >= 0) f.vertical = v != 0;
  } else if (capture_ && source_.kind == kKindCamera) {
    const int bits = capdeck_get_flip(capture_);
    f.horizontal = bits > 0 && (bits & 1);
    f.vertical = bits > 0 && (bits & 2);
  }
  return f;
}

LiveGeometryPort CVideoFrame::geometryPort() {
  LiveGeometryPort port;
  auto* cam = source_.kind == kKindNative ? static_cast<IPylvex*>(camera_) : nullptr;
  port.getRoi = [this, cam]() -> std::optional<IRect> {
    if (cam) {
      unsigned x = 0, y = 0, w = 0, h = 0;
      if (cam->get_Roi(&x, &y, &w, &h) < 0) return std::nullopt;
      return IRect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + w), static_cast<int>(y + h)};
    }
    int x = 0, y = 0, w = 0, h = 0;
    if (capdeck_get_roi(capture_, &x, &y, &w, &h) < 0) return std::nullopt;
    return IRect{x, y, x + w, y + h};
  };
  port.putRoi = [this, cam](const IRect& r) {
    if (cam)
      cam->put_Roi(static_cast<unsigned>(r.left), static_cast<unsigned>(r.top), static_cast<unsigned>(r.right - r.left),
                   static_cast<unsigned>(r.bottom - r.top));
    else
      capdeck_put_roi(capture_, r.left, r.top, r.right - r.left, r.bottom - r.top);
  };
  port.getOption = [cam](int option) -> std::optional<int> {
    int v = 0;
    if (!cam || cam->get_Option(option, &v) < 0) return std::nullopt;
    return v;
  };
  port.putOption = [cam](int option, int value) {
    if (cam) cam->put_Option(option, value);
  };
  // Only a native camera takes the size first; other sources size their output from the region.
  if (cam) port.putSize = [this](int w, int h) { capdeck_put_size(capture_, w, h); };
  port.closeRegionTools = [this] {
    CloseGreyCalibrationWindow(view_);
    view_->CloseCalibration();
    showOverlay[4] = false;
  };
  port.reload = [this] {
    LoadCameraAuxRects();
    UpdateLiveScaleBar();
    UpdateStatus();
    view_->update();
  };
  return port;
}

bool CVideoFrame::SetLiveRoi(bool on) {
  const bool native = source_.kind == kKindNative && camera_;
  if (!capture_ || (!native && source_.kind != kKindCamera)) return false;
  if (!on) return RemoveLiveRoi(geometryPort());
  const auto sensor = RoiSelectionToSensor(overlays[2], Live(), cameraFlips());
  if (!sensor) {
    AfxMessageBox(CaptureKeyText("ids_roitosmall"), MB_ICONERROR);
    return false;
  }
  return ApplyLiveRoi(*sensor, geometryPort());
}

bool CVideoFrame::SetLiveBinning(int value, bool force) {
  if (!capture_ || source_.kind != kKindNative || !camera_) return false;
  return ::SetLiveBinning(value, force, geometryPort());
}

bool CVideoFrame::SetLiveRotation(int degrees, bool force) {
  if (!capture_ || source_.kind != kKindNative || !camera_) return false;
  return ::SetLiveRotation(degrees, force, geometryPort());
}

bool CVideoFrame::SetLiveCodec(int codec) {
  if (!capture_ || (source_.kind != kKindNetwork && source_.kind != kKindCamera)) return false;
  if (capdeck_put_codec(capture_, codec) < 0) return false;
  if (source_.kind == kKindNetwork) {
    // The library may hand out a new network handle after a codec change.
    camera_ = capdeck_get_interface(capture_, nullptr);
  netStillCapable = false;
  if (source_.kind == kKindNetwork && camera_ && app_.net.Strelnet_get_Device) {
    StrelnetDevice device{};
    if (app_.net.Strelnet_get_Device(static_cast<HStrelnet>(camera_), &device) >= 0)
      netStillCapable = (device.flag & STRELNET_FLAG_STILL) != 0;
  }
    if (CCameraPane* pane = TheCameraPane())
      pane->SetCamera(capture_, camera_, source_.kind, 0, static_cast<const PylvexModel*>(source_.model));
    if (CMainFrame* f = Main(app_); f && app_.astronomy) f->astronomyPane.SetCamera(camera_, source_.kind);
    }
  return true;
}

void CVideoFrame::LoadCameraAuxRects() {
  LiveVideoState& s = Live();
  const int fw = s.roiActive ? s.roiWidth : s.width, fh = s.roiActive ? s.roiHeight : s.height;
  auto* cam = source_.kind == kKindNative ? static_cast<IPylvex*>(camera_) : nullptr;
  if (cam) {
    const Flips flips = cameraFlips();
    int rot = 0;
    if (cam->get_Option(24, &rot) < 0) rot = 0;
    const FRect region = s.roiActive ? FRect{static_cast<double>(s.roiX), static_cast<double>(s.roiY),
                                             static_cast<double>(s.roiX + s.roiWidth), static_cast<double>(s.roiY + s.roiHeight)}
                                     : FRect{0, 0, static_cast<double>(s.width), static_cast<double>(s.height)};
    using Get = HRESULT (IPylvex::*)(PylvexRect*);
    using Put = HRESULT (IPylvex::*)(const PylvexRect*);
    const struct {
      int index;
      Get get;
      Put put;
    } rects[] = {{1, &IPylvex::get_AWBAuxRect, &IPylvex::put_AWBAuxRect}, {0, &IPylvex::get_AEAuxRect, &IPylvex::put_AEAuxRect}};
    for (const auto& r : rects) {
      PylvexRect got{};
      const bool read = (cam->*r.get)(&got) >= 0;
      FRect f{static_cast<double>(got.left), static_cast<double>(got.top), static_cast<double>(got.right),
              static_cast<double>(got.bottom)};
      // A rectangle outside the region is centred in it and given to the camera.
      if (!read || f.left < region.left || f.right > region.right || f.top < region.top || f.bottom > region.bottom) {
        const FRect c = CentredAuxRect(region);
        const PylvexRect put{static_cast<int32_t>(c.left), static_cast<int32_t>(c.top), static_cast<int32_t>(c.right),
                             static_cast<int32_t>(c.bottom)};
        (cam->*r.put)(&put);
        if ((cam->*r.get)(&got) >= 0)
          f = {static_cast<double>(got.left), static_cast<double>(got.top), static_cast<double>(got.right), static_cast<double>(got.bottom)};
        else
          f = c;
      }
      if (s.roiActive) f = {f.left - s.roiX, f.top - s.roiY, f.right - s.roiX, f.bottom - s.roiY};
      overlays[r.index] = TransformSensorRect(f, s, flips, rot, false);
    }
    const bool turned = s.rotation == 90 || s.rotation == 270;
    overlays[2] = {0, 0, static_cast<double>(turned ? fh : fw), static_cast<double>(turned ? fw : fh)};
  } else {
    overlays[2] = {0, 0, static_cast<double>(fw), static_cast<double>(fh)};
  }
}

int CVideoFrame::StartExposureProgress(uint32_t duration, int state) {
  progress_ = {};
  progress_.state = state;
  if (source_.kind == kKindNative && camera_) {
    const HRESULT field = state == 1 ? static_cast<IPylvex*>(camera_)->get_Field() : 1;
    progress_.count = field > 0 ? static_cast<int>(field) : 1;
    progress_.duration = duration;
    progress_.start = static_cast<uint32_t>(GetTickCount());
  }
  if (progress_.Shown()) {
    UpdateExposureProgress();
  } else if (CMainFrame* f = Main(app_)) {
    f->SetExposurePaneText(u"", 0, -1);
  }
  return 0;
}

void CVideoFrame::FrameDelivered() {
  if (progress_.state == 1) {
    progress_.start = static_cast<uint32_t>(GetTickCount());
    UpdateExposureProgress();
  }
}

void CVideoFrame::TriggerResult(bool frame) {
  const TriggerShared& g = SharedTrigger();
  const bool kfb = source_.kind == kKindCamera && source_.family == CAPDECK_FAMILY_KFB;
  if (!((source_.kind == kKindNative && g.mode != 0) || (frame && kfb))) return;
  NotifyTriggerResult(frame);
  if (frame && g.state == trigger_state::kSequence) UpdateFrameRateText();
}

void CVideoFrame::UpdateFrameRateText() {
  CMainFrame* f = Main(app_);
  if (!f || !f->StatusBar() || !capture_) return;
  char16_t frames[32] = {}, rate[32] = {};
  capdeck_get_property(capture_, frames, rate);
  FrameRateInput in;
  in.frames = frames;
  in.rate = rate;
  const TriggerShared& g = SharedTrigger();
  CCameraPane* pane = TheCameraPane();
  auto* panel = pane ? dynamic_cast<CCameraTriggerDlg*>(pane->CapturePanelDialog()) : nullptr;
  if (panel && g.state == trigger_state::kSequence && (g.mode == 1 || g.mix)) {
    in.sequenceRunning = true;
    in.sequencerMode = sequencerMode;
    in.softwareTrigger = g.mode == 1;
    in.delivered = triggerFrames;
    in.total = triggerTotal;
  }
  f->StatusBar()->SetPaneText(ids::kStatusFrameRate, FormatFrameRate(in, KeyWord));
}

void CVideoFrame::RestartExposureProgress() {
  if (progress_.state == 2 && progress_.duration) StartExposureProgress(progress_.duration, progress_.state);
}

void CVideoFrame::UpdateExposureProgress() {
  const auto t = FormatExposureProgress(progress_, static_cast<uint32_t>(GetTickCount()), KeyWord);
  if (!t) return;
  if (CMainFrame* f = Main(app_)) f->SetExposurePaneText(t->text, 100, t->percent);
}

INT_PTR CVideoFrame::ShowTriggerSheet(int captureFormat) {
  const auto* model = static_cast<const PylvexModel*>(source_.model);
  TriggerSheetInput in;
  in.captureFormat = captureFormat;
  in.camera = source_.kind == kKindNative ? static_cast<IPylvex*>(camera_) : nullptr;
  in.ioLines = model ? static_cast<int>(model->ioctrol) : 0;
  in.sequencerSupported = sequencerSupported;
  in.sequencerMode = &sequencerMode;
  in.record = &sequencer;
  in.model = model ? Utf8ToW(model->name) : WString();
  in.uartEnable = &uartEnable;
  in.uartBaud = &uartBaudRate;
  in.uartLineMode = &uartLineMode;
  CTriggerSheet sheet(app_, in, this);
  return sheet.DoModal();
}
