#include "capture/video_frame.h"

#include <QPainter>
#include <QVBoxLayout>

#include "brivo/pylvex.hpp"
#include "camera/camera_pane.h"
#include "camera/saved_roi.h"
#include "i18n/i18n.h"
#include "capture/capture_module.h"
#include "capture/grab_image.h"
#include "capture/live_state.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"

namespace {

constexpr UINT kMsgOpenCamera = 1149, kMsgStartLive = 1130, kMsgLiveSize = 1131, kMsgFrame = 2124, kMsgStill = 2125;
constexpr UINT_PTR kTimerAuto = 3, kTimerStatus = 64;
CVideoFrame* theFrame = nullptr;

CMainFrame* Main(CScopeApp& app) { return app.MainFrame(); }

}  // namespace

CVideoFrame* TheVideoFrame() { return theFrame; }

// ---- the view ----

GL_MESSAGE_MAP(CLiveView, CWnd, [](MessageMapOf<CLiveView>& m) {
  m.On(kMsgFrame, &CLiveView::OnFrame).On(kMsgLiveSize, &CLiveView::OnLiveSizeChanged).On(kMsgStill, &CLiveView::OnStill);
})

CLiveView::CLiveView(CVideoFrame& frame, QWidget* parent) : QtWnd<QWidget>(parent), frame_(frame) {
  setObjectName("liveView");
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(64, 64, 64));
  setPalette(p);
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
  update();
  if (frame_.Auto().EveryFrame()) frame_.Auto().Tick(false);
  return 0;
}

LRESULT CLiveView::OnLiveSizeChanged(WPARAM w, LPARAM l) {
  HCAPDECK h = frame_.Capture();
  if (h && (w || l)) {
    int vw = 0, vh = 0;
    if (capdeck_video_size(h, &vw, &vh) && vw == Live().width && vh == Live().height) return 0;
  }
  frame_.ReadLiveSizes();
  return 0;
}

LRESULT CLiveView::OnStill(WPARAM, LPARAM type) {
  if (type == 0) frame_.CaptureImage(true);
  return 0;
}

void CLiveView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (picture_.isNull()) return;
  // The whole frame fitted into the view, centred.
  const QSize fit = picture_.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, picture_);
}

// ---- the frame ----

GL_MESSAGE_MAP(CVideoFrame, CMDIChildWnd, [](MessageMapOf<CVideoFrame>& m) {
  m.On(kMsgOpenCamera, &CVideoFrame::OnOpenCamera).On(kMsgStartLive, &CVideoFrame::OnStartLive).On(WM_TIMER, &CVideoFrame::OnTimer);
  m.Command(ids::kCmdCaptureImage, &CVideoFrame::OnCaptureCommand)
      .Update(ids::kCmdCaptureImage, &CVideoFrame::OnUpdateCapture)
      .Command(ids::kCmdTimedCapture, &CVideoFrame::OnTimedCaptureCommand);
})

CVideoFrame::CVideoFrame(CScopeApp& app) : CMDIChildWnd(ids::kResVideoFrame), app_(app) {
  theFrame = this;
  setObjectName("videoFrame");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new CLiveView(*this, this);
  layout->addWidget(view_);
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
  if (CMainFrame* f = Main(app_)) f->liveFrame = this;
}

CVideoFrame::~CVideoFrame() {
  StopSource();
  if (CMainFrame* f = Main(app_)) {
    if (f->liveFrame == this) f->liveFrame = nullptr;
    f->LockCameraDialogs(FALSE, lock_bit::kLiveFrame);
  }
  if (theFrame == this) theFrame = nullptr;
}

void CVideoFrame::StopSource() {
  KillTimer(kTimerAuto);
  KillTimer(kTimerStatus);
  if (auto_ && auto_->Active()) auto_->Toggle({}, 0, 0, 0, false);
  camera_ = nullptr;
  if (CCameraPane* pane = TheCameraPane()) pane->SetCamera(nullptr, nullptr, 0, 0, nullptr);
  if (capture_) capdeck_stop(capture_);
  capture_ = nullptr;
  SetLiveSourceActive(false);
}

LRESULT CVideoFrame::OnOpenCamera(WPARAM, LPARAM) {
  std::unique_ptr<DeviceEntry> e = TakePayload<DeviceEntry>();
  if (!e) return 0;
  if (capture_) {
    const int state = capdeck_get_state(capture_);
    if (state != CAPDECK_STATE_NONE && state != CAPDECK_STATE_PREVIEW) return 0;  // busy: the source stays
    camera_ = nullptr;
    if (CCameraPane* pane = TheCameraPane()) pane->SetCamera(nullptr, nullptr, 0, 0, nullptr);
    capture_ = nullptr;  // the new source opened on the same windows takes its place
    SetLiveSourceActive(false);
  }
  source_ = std::move(*e);
  PostMessage(kMsgStartLive);
  return 0;
}

LRESULT CVideoFrame::OnStartLive(WPARAM, LPARAM) {
  const CapdeckDeviceEntry entry = source_.ForCapture();
  capture_ = capdeck_device(m_hWnd, view_->m_hWnd, &entry);
  if (!capture_) return 0;
  SetLiveSourceActive(true);
  capdeck_put_trigger(capture_, 0, 0);
  std::vector<CapdeckRect> regions;
  if (source_.kind == kKindNative && source_.model)
    regions = LoadSavedRois(app_, Utf8ToW(static_cast<const PylvexModel*>(source_.model)->name));
  const CapdeckRoiList list{static_cast<uint32_t>(regions.size()), regions.data()};
  const int started = capdeck_start(capture_, regions.empty() ? nullptr : &list);
  if (started < 0) {
    if (CCameraPane* pane = TheCameraPane()) pane->SetCamera(nullptr, nullptr, 0, 0, nullptr);
    capdeck_stop(capture_);
    capture_ = nullptr;
    if (CMainFrame* f = Main(app_))
      ::PostMessage(f->m_hWnd, ids::kMsgLiveFailed, 0, started, MakePayload(displayName_));
    return 0;
  }
  camera_ = capdeck_get_interface(capture_, nullptr);
  uint32_t familyFlags = 0;
  if (source_.kind == kKindCamera) {
    if (source_.family == CAPDECK_FAMILY_KFA) familyFlags = family_flag::kKfa;
    else if (source_.family == CAPDECK_FAMILY_KFC) familyFlags = family_flag::kKfc;
    else if (source_.family == CAPDECK_FAMILY_KFB) familyFlags = family_flag::kKfb;
  }
  Live().roiSupported = source_.kind == kKindNative || (source_.kind == kKindCamera && source_.family == CAPDECK_FAMILY_KFC);
  if (CCameraPane* pane = TheCameraPane())
    pane->SetCamera(capture_, source_.kind == kKindNative || source_.kind == kKindNetwork ? camera_ : nullptr,
                    source_.kind, familyFlags, static_cast<const PylvexModel*>(source_.model));
  ReadLiveSizes();
  SetTimer(kTimerStatus, 1000);
  if (CMainFrame* f = Main(app_)) f->LockCameraDialogs(TRUE, lock_bit::kLiveFrame);
  return 0;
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
    CapdeckCapability* caps = nullptr;
    const int n = capdeck_get_capability(capture_, &caps);
    int bestW = 0, bestH = 0;
    for (int i = 0; i < n; ++i)
      if (static_cast<int64_t>(caps[i].width) * caps[i].height > static_cast<int64_t>(bestW) * bestH) {
        bestW = caps[i].width;
        bestH = caps[i].height;
      }
    capdeck_free_capability(caps);
    int vw = 0, vh = 0;
    if (capdeck_video_size(capture_, &vw, &vh)) {
      s.width = vw;
      s.height = vh;
      if (n <= 0) bestW = vw, bestH = vh;
      UpdateLiveRoiFromCamera(source_.kind, nullptr);
    }
    s.capWidth = bestW;
    s.capHeight = bestH;
  }
  int sw = 0, sh = 0;
  if (capdeck_stillimage_size(capture_, &sw, &sh)) {
    s.stillWidth = sw;
    s.stillHeight = sh;
  }
  capdeck_put_size(capture_, GetLiveFrameWidth(), GetLiveFrameHeight());
  UpdateStatus();
}

void CVideoFrame::SetLiveSourceActive(bool on) {
  if (on) {
    displayName_ = source_.name;
    const WString video = i18n_has("ids_video") ? WString(i18n_string("ids_video")) : WString(u"Video");
    setWindowTitle(WToQt(Format(u"%s [%s]", video, displayName_)));
    if (QMdiSubWindow* sub = SubWindow()) sub->setWindowTitle(windowTitle());
    if (CMainFrame* f = Main(app_))
      if (f->StatusBar()) f->StatusBar()->SetPaneText(ids::kStatusCapture, displayName_);
  } else {
    displayName_.clear();
    snapping_ = false;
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
  if (id == kTimerAuto) auto_->Tick(snapping_);
  else if (id == kTimerStatus) UpdateStatus();
  return 0;
}

bool CVideoFrame::CanCapture() const {
  if (!capture_ || snapping_ || auto_->Active()) return false;
  const ICapturePanel* panel = TheCameraPane() ? TheCameraPane()->CapturePanel() : nullptr;
  return capdeck_can_grabber(capture_, panel ? panel->CaptureFormat() : 0) != 0;
}

void CVideoFrame::OnUpdateCapture(CCmdUI* ui) { ui->Enable(CanCapture()); }

bool CVideoFrame::CaptureImage(bool still) {
  const ICapturePanel* panel = TheCameraPane() ? TheCameraPane()->CapturePanel() : nullptr;
  GrabRequest q;
  q.still = still;
  q.format = panel ? panel->CaptureFormat() : 0;
  q.dpi = app_.GetProfileInt(u"Settings", u"CaptureDPI", 0);
  CaptureInfo info;
  PackedDib dib = GrabFrameImage(capture_, q, &info);
  if (!dib) return false;
  info.model = WToUtf8(displayName_);
  NewImageArgs args;
  args.info = info;
  args.zoomNumerator = Live().zoomNumerator;
  args.zoomDenominator = Live().zoomDenominator;
  return app_.NewImageFrame(std::move(dib), std::move(args)) != nullptr;
}

void CVideoFrame::ToggleAutoCapture() {
  const ICapturePanel* panel = TheCameraPane() ? TheCameraPane()->CapturePanel() : nullptr;
  auto_->Toggle(autoSettings, panel ? panel->CaptureFormat() : 0, GetLiveFrameWidth(), GetLiveFrameHeight(), snapping_);
}
