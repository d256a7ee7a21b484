#include "capture/video_frame.h"

#include <QDesktopServices>
#include <climits>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStorageInfo>
#include <QUrl>
#include <QVBoxLayout>

#include "brivo/pylvex.hpp"
#include "camera/camera_pane.h"
#include "camera/saved_roi.h"
#include "i18n/i18n.h"
#include "capture/capture_module.h"
#include "capture/grab_image.h"
#include "capture/live_state.h"
#include "capture/live_texts.h"
#include "capture/scale_bar.h"
#include "image/imagefile.h"
#include "platform/clock.h"
#include "shell/resources.h"
#include "view/measure_hook.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"

namespace {

constexpr UINT kMsgOpenCamera = 1149, kMsgStartLive = 1130, kMsgLiveSize = 1131, kMsgFrame = 2124, kMsgStill = 2125,
               kMsgCaptureState = 1126;
constexpr UINT_PTR kTimerAuto = 3, kTimerStatus = 64, kTimerTemperature = 65, kTimerBatch = 66;
constexpr UINT kCmdRotateTo = 31049, kCmdRotateZero = 31050, kCmdMoveTo = 31051, kCmdMoveZero = 31052;
CVideoFrame* theFrame = nullptr;

CMainFrame* Main(CScopeApp& app) { return app.MainFrame(); }

// The language's text of a key; the key's word when the language has none.
WString KeyWord(const char* key) {
  if (i18n_has(key)) return i18n_string(key);
  const std::string k = key;
  return Utf8ToW(k.rfind("ids_", 0) == 0 ? k.substr(4) : k);
}

double FreeGiB(const QString& folder, int* mib = nullptr) {
  const QStorageInfo info(folder);
  const double bytes = info.isValid() ? static_cast<double>(info.bytesAvailable()) : 0;
  if (mib) *mib = static_cast<int>(bytes / 1048576.0);
  return bytes / 1073741824.0;
}

QString FolderOf(const WString& path) { return QFileInfo(WToQt(path)).absolutePath(); }

}  // namespace

CVideoFrame* TheVideoFrame() { return theFrame; }

// ---- the view ----

GL_MESSAGE_MAP(CLiveView, CWnd, [](MessageMapOf<CLiveView>& m) {
  m.On(kMsgFrame, &CLiveView::OnFrame).On(kMsgLiveSize, &CLiveView::OnLiveSizeChanged).On(kMsgStill, &CLiveView::OnStill);
  m.On(kMsgCaptureState, &CLiveView::OnCaptureState);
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
  frame_.OnStillDelivered(static_cast<int>(type));
  return 0;
}

LRESULT CLiveView::OnCaptureState(WPARAM byItself, LPARAM) {
  frame_.OnRecordEnded(byItself == 1);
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
      .Command(ids::kCmdTimedCapture, &CVideoFrame::OnTimedCaptureCommand)
      .Command(ids::kCmdCaptureOrSnap, &CVideoFrame::OnCaptureOrSnapCommand)
      .Command(ids::kCmdRecord, &CVideoFrame::OnRecordCommand)
      .Update(ids::kCmdRecord, &CVideoFrame::OnUpdateRecord)
      .Command(ids::kCmdBatchRecord, &CVideoFrame::OnBatchRecordCommand)
      .Update(ids::kCmdBatchRecord, &CVideoFrame::OnUpdateBatchRecord)
      .CommandRange(kCmdRotateTo, kCmdMoveZero, &CVideoFrame::OnWatermark)
      .UpdateRange(kCmdRotateTo, kCmdMoveZero, &CVideoFrame::OnUpdateWatermark)
      .Update(ids::kStatusMarker, &CVideoFrame::OnUpdateMarkerPane);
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
  KillTimer(kTimerTemperature);
  KillTimer(kTimerBatch);
  if (batch_ && batch_->Active()) batch_->Toggle(0, 0);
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
  if (source_.kind == kKindNative && camera_) {
    short t = 0;
    if (static_cast<IPylvex*>(camera_)->get_Temperature(&t) >= 0) SetTimer(kTimerTemperature, 2000);
  }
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
  const ResolutionRatio ratio = PreviewResolutionRatio(s, cam);
  s.resolution = app_.GetCalibrationScale(ratio.numerator, ratio.denominator);
  UpdateLiveScaleBar();
  UpdateStatus();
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
  else if (id == kTimerStatus) {
    UpdateStatus();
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

// ---- stills ----

bool CVideoFrame::NeedStillCapture() const {
  // The live frame starts its source in video mode (no trigger).
  if (!capture_) return false;
  const LiveVideoState& s = Live();
  return s.stillWidth > 0 && s.stillHeight > 0 && (s.stillWidth != s.width || s.stillHeight != s.height);
}

void CVideoFrame::CaptureOrSnap() {
  if (NeedStillCapture()) SnapStillImage(0);
  else CaptureImage(false);
}

bool CVideoFrame::SnapStillImage(int type) {
  if (!capture_ || snapping_ || auto_->Active() || batch_->Active() || !NeedStillCapture()) return false;
  CMainFrame* f = Main(app_);
  if (f) f->LockCameraDialogs(TRUE, lock_bit::kStill);
  snapping_ = true;
  if (!capdeck_grabber_stillimage(capture_, type)) {
    snapping_ = false;
    if (f) f->LockCameraDialogs(FALSE, lock_bit::kStill);
    return false;
  }
  return true;
}

void CVideoFrame::OnStillDelivered(int type) {
  if (type == 0) {
    CaptureImage(true);
  } else if (type >= 1 && type <= 3) {
    CaptureInfo info;
    if (PackedDib dib = grab(true, info)) deliverStill(std::move(dib), info, type);
  }
  snapping_ = false;
  if (CMainFrame* f = Main(app_)) f->LockCameraDialogs(FALSE, lock_bit::kStill);
}

void CVideoFrame::deliverStill(PackedDib dib, const CaptureInfo& info, int type) {
  const ResolutionRatio ratio = StillResolutionRatio(Live(), source_.kind == kKindNative ? static_cast<IPylvex*>(camera_) : nullptr);
  const double scale = app_.GetCalibrationScale(ratio.numerator, ratio.denominator);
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
  std::string why;
  const bool saved = SaveImageFile(*path, dib.get(), &info, nullptr, scale, &why);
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
