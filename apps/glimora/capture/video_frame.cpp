/*
 * Runs the window of the live video, which owns the controller that works the capture source and
 * the view that draws the picture. One message brings in a source and a second, posted one starts
 * it; commands and timers mostly end in the controller, which calls back here for what touches
 * windows, such as the title, status panes, camera pane and dialogs. Grabbed images that are not
 * RAW pass through PrepareCaptureOutput, which adds measurements and the grid, and go on to an
 * image window or to disk. Main frame, view and camera pane can each be missing during a call, so
 * their pointers are tested first.
 */
#include "capture/video_frame.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QProcess>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

#include "brivo/pylvex.hpp"
#include "camera/camera_pane.h"
#include "camera/tool_dialogs.h"
#include "camera/trigger_panel.h"
#include "capture/auto_wizard.h"
#include "capture/capture_files.h"
#include "capture/capture_ids.h"
#include "capture/capture_module.h"
#include "capture/capture_save.h"
#include "capture/live_start.h"
#include "capture/live_texts.h"
#include "capture/live_timers.h"
#include "capture/record_pages.h"
#include "capture/scale_bar.h"
#include "capture/tool_windows.h"
#include "capture/trigger_sheet.h"
#include "i18n/i18n.h"
#include "image/dib_convert.h"
#include "image/imagefile.h"
#include "platform/clock.h"
#include "platform/display_list.h"
#include "platform/gdi.h"
#include "shell/app.h"
#include "shell/helpers.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/resources.h"
#include "view/export_options.h"
#include "view/grid_draw.h"
#include "view/scope_view.h"
#include "widgets/cmdui.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

using namespace capture_ids;

namespace {

std::vector<MenuItem>& ExtraViewItems() {
  // A local static is made on the first call, so an item can be added before this file's own
  // globals would be ready.
  static std::vector<MenuItem> items;
  return items;
}

// The live frame's menu: the main frame's, with the live view's grid and calibration in its View menu.
void RegisterLiveFrameMenu() {
  const MenuTemplate* main = FindMenuTemplate(ids::kResMainFrame);
  // Works on a copy, so the main frame's own menu does not gain the live items. The constructor
  // calls this for each frame, which picks up items added since the last one.
  if (!main) return;
  MenuTemplate t = *main;
  t.id = ids::kResVideoFrame;
  for (MenuItem& popup : t.popups) {
    // The popup is found by its exact text; if the main menu's "&View" is renamed, the live items
    // silently stay out.
    if (popup.text != u"&View") continue;
    popup.children.push_back(MenuItem::Separator());
    popup.children.push_back(MenuItem{vids::kCmdGridNone, u"&No Grid", {}});
    popup.children.push_back(MenuItem{vids::kCmdGridRuler, u"Ruler &Grid", {}});
    popup.children.push_back(MenuItem{vids::kCmdCalibrate, u"&Calibrate...", {}});
    popup.children.push_back(MenuItem::Separator());
    popup.children.push_back(MenuItem{vids::kCmdColorComposite, u"Color &Composite...", {}});
    for (const MenuItem& extra : ExtraViewItems()) popup.children.push_back(extra);
  }
  RegisterMenuTemplate(std::move(t));
}

std::vector<std::function<void(HCAPDECK)>>& ClosingListeners() {
  // Listeners are only ever added, so whatever a listener captures has to last until the last
  // camera has closed.
  static std::vector<std::function<void(HCAPDECK)>> listeners;
  return listeners;
}

}  // namespace

void AddLiveFrameViewItem(UINT id, const char16_t* text) {
  for (const MenuItem& i : ExtraViewItems())
    if (i.id == id) return;
  ExtraViewItems().push_back(MenuItem{id, text, {}});
}

void AddLiveCaptureClosingListener(std::function<void(HCAPDECK)> listener) {
  ClosingListeners().push_back(std::move(listener));
}

// Null without a main frame, without a live frame, or when the frame held there is of another
// class.
CVideoFrame* LiveFrameOf(const CMainFrame* main) { return main ? dynamic_cast<CVideoFrame*>(main->liveFrame) : nullptr; }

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

CVideoFrame::CVideoFrame(CScopeApp& app) : CMDIChildWnd(ids::kResVideoFrame), app_(app), controller_(app, *this) {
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
  // The button sends the command instead of calling the handler, so it takes the same path through
  // the message map as the menu and tool bar.
  connect(pause_, &QToolButton::clicked, this, [this] { SendMessage(WM_COMMAND, kCmdVideoPause); });
  slider_ = new QSlider(Qt::Horizontal, videoBar_);
  slider_->setObjectName("videoSlider");
  slider_->setRange(0, 100);
  slider_->setPageStep(10);
  // Qt emits this signal when sliderPosition() already holds the new place but value() still the
  // old one. OnSliderScroll relies on having both.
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
  // Qt has no slider action for letting go of the thumb, so the end of a drag is reported from
  // here, with the final position first.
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
  // From here on LiveFrameOf finds this frame, and with it the hooks of the camera dialogs.
  if (CMainFrame* f = main()) f->liveFrame = this;
  SetLiveThumbnail(this);
}

CVideoFrame::~CVideoFrame() {
  // When the frame is deleted with its view still alive, the base class deletes the view after
  // this class's members have gone. Without the disconnect the lambda would then write to view_.
  if (view_) QObject::disconnect(view_, &QObject::destroyed, this, nullptr);
  if (LiveThumbnail() == this) SetLiveThumbnail(nullptr);
  // The controller stops while the main frame still knows this frame. The lock bit is cleared
  // last, so the camera dialogs are left unlocked whatever the stop did with it.
  controller_.Stop();
  if (CMainFrame* f = main()) {
    // Clears the entry only if it is still this frame, since a newer one may have taken the place.
    if (f->liveFrame == this) f->liveFrame = nullptr;
    f->LockCameraDialogs(FALSE, lock_bit::kLiveFrame);
  }
}

CMainFrame* CVideoFrame::main() const { return app_.MainFrame(); }

UINT CVideoFrame::ActivationMessage() const { return ids::kMsgImageFrame; }

QSize CVideoFrame::FrameSize() const {
  const LiveVideoState& s = controller_.Geometry();
  return QSize(s.FrameWidth(), s.FrameHeight());
}
QImage CVideoFrame::Picture() const { return view_ ? view_->Picture() : QImage(); }
bool CVideoFrame::HoldsMouse() const { return view_ && QWidget::mouseGrabber() == view_; }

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

void CVideoFrame::MarkAutofocusStart() { Session().autofocusStart = static_cast<uint32_t>(GetTickCount()); }

// ---- the source's messages ----

LRESULT CVideoFrame::OnOpenCamera(WPARAM, LPARAM) {
  std::unique_ptr<DeviceEntry> e = TakePayload<DeviceEntry>();
  // The start is posted, so the current message ends before the source is started. A missing
  // payload or a refused replacement posts nothing.
  if (e && controller_.Replace(std::move(*e))) PostMessage(kMsgStartLive);
  return 0;
}

void CVideoFrame::openNamedSource(int kind) {
  std::unique_ptr<WString> name = TakePayload<WString>();
  if (!name) return;
  DeviceEntry e;
  // Files, URLs and broadcasts have no device entry of their own, so the one text serves as both
  // id and name.
  e.id = *name;
  e.name = *name;
  e.kind = kind;
  if (controller_.Replace(std::move(e))) PostMessage(kMsgStartLive);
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
  // The value travels as an unsigned WPARAM; going through intptr_t brings the sign back, so a -1
  // that was sent arrives as -1.
  controller_.OnCameraNotify(static_cast<int>(static_cast<intptr_t>(value)));
  return 0;
}

LRESULT CVideoFrame::OnCalibrationChanged(WPARAM, LPARAM) {
  controller_.OnCalibrationChanged();
  return 0;
}

LRESULT CVideoFrame::OnStartLive(WPARAM, LPARAM) {
  controller_.Start();
  return 0;
}

LRESULT CVideoFrame::OnTimer(WPARAM id, LPARAM) {
  controller_.OnTimer(id);
  return 0;
}

// ---- what the controller asks of the windows ----

HWND CVideoFrame::ViewWindow() const { return view_ ? view_->m_hWnd : nullptr; }

void CVideoFrame::SetTitle(const WString& title) {
  setWindowTitle(WToQt(title));
  if (QMdiSubWindow* sub = SubWindow()) sub->setWindowTitle(windowTitle());
}

void CVideoFrame::SetPaneText(UINT pane, const WString& text) {
  if (CMainFrame* f = main())
    if (f->StatusBar()) f->StatusBar()->SetPaneText(pane, text);
}

void CVideoFrame::SetExposurePane(const WString& text, int maximum, int percent) {
  if (CMainFrame* f = main()) f->SetExposurePaneText(text, maximum, percent);
}

void CVideoFrame::Lock(bool set, DWORD bit) {
  if (CMainFrame* f = main()) f->LockCameraDialogs(set ? TRUE : FALSE, bit);
}

void CVideoFrame::StartFailed(const WString& name, int code) {
  // Posted, so that whatever the main frame shows for the failure does not run inside the
  // controller's start.
  if (CMainFrame* f = main()) ::PostMessage(f->m_hWnd, ids::kMsgLiveFailed, 0, code, MakePayload(name));
}

void CVideoFrame::SourceChanged() {
  // The rebuild below is sent and runs before this returns, so the layout is brought up to date
  // first.
  if (videoBar_ && layout()) layout()->activate();
  if (CMainFrame* f = main()) ::SendMessage(f->m_hWnd, ids::kMsgRebuildToolbars, 2, 0);
}

void CVideoFrame::SourceGone(const WString& name) {
  // The picture goes and the rebuild of the device list is posted before the message box opens,
  // because the box holds this function until it is answered.
  if (view_) view_->ClearPicture();
  // The device list shows what is attached now.
  if (CMainFrame* f = main()) ::PostMessage(f->m_hWnd, ids::kMsgRebuildDevices, 0, 1);
  AfxMessageBox(Format(u"%s\n%s", CaptureKeyText("ids_livesourcegone"), name), MB_OK | MB_ICONWARNING);
}

void CVideoFrame::CameraOpened(const LiveSession& s, HCAPDECK capture, uint32_t familyFlags) {
  const bool native = s.source.kind == kKindNative;
  // The condition covers both kinds: native and network sources hand over their camera, the others
  // give the pane a null camera along with the capture handle.
  void* camera = native || s.source.kind == kKindNetwork ? s.camera : nullptr;
  if (CCameraPane* pane = TheCameraPane())
    pane->SetCamera(capture, camera, s.source.kind, familyFlags, s.Model(), &Session().trigger);
  if (CMainFrame* f = main(); f && app_.astronomy) f->astronomyPane.SetCamera(s.camera, s.source.kind);
}

// The camera pane and, in the astronomy edition, the astronomy pane: no camera is open.
void CVideoFrame::CameraClosed() {
  // Listeners hear of the handle first, before the panes are told that no camera is open, so they
  // can still let go of what they hold on it.
  if (HCAPDECK h = Capture())
    for (const auto& listener : ClosingListeners()) listener(h);
  if (CCameraPane* pane = TheCameraPane()) pane->SetCamera(nullptr, nullptr, 0, 0, nullptr);
  if (CMainFrame* f = main(); f && app_.astronomy) f->astronomyPane.Clear();
}

const ICapturePanel* CVideoFrame::CapturePanel() const {
  CCameraPane* pane = TheCameraPane();
  return pane ? pane->CapturePanel() : nullptr;
}

bool CVideoFrame::TriggerPanelShown() const {
  CCameraPane* pane = TheCameraPane();
  return pane && dynamic_cast<CCameraTriggerDlg*>(pane->CapturePanelDialog()) != nullptr;
}

void CVideoFrame::TriggerResult(bool frame) { NotifyTriggerResult(frame); }

void CVideoFrame::NetworkParam(int code, int value) {
  if (CCameraPane* pane = TheCameraPane()) pane->OnNetworkParam(code, value);
}

void CVideoFrame::ViewChanged() {
  if (view_) view_->update();
}

void CVideoFrame::FitMeasurements() {
  if (view_) view_->FitMeasurementsToFrame();
}

void CVideoFrame::DropMeasurementsForNewSize() {
  if (view_) view_->DropMeasurementsForNewSize();
}

void CVideoFrame::CloseGreyCalibration() {
  if (view_) CloseGreyCalibrationWindow(view_);
}

bool CVideoFrame::FullScreen() const { return view_ && view_->IsFullScreen(); }

void CVideoFrame::LeaveFullScreen() {
  if (FullScreen()) view_->OnFullScreen();
}

void CVideoFrame::ShowVideoToolBar(bool on) {
  if (!videoBar_) return;
  videoBar_->setVisible(on);
  // Cleared on hiding as well: a drag cut short by the end of its source would otherwise keep
  // UpdateVideoSlider from moving the slider for the next file.
  sliderDragging_ = false;
  if (on) {
    slider_->setValue(0);
    UpdatePauseButtons();
  }
}

std::optional<WString> CVideoFrame::RenameRecording(const WString& name) {
  CRecordRenameDlg dlg(name, this);
  // Cancel gives no value at all, which keeps it apart from a name that was left empty.
  if (dlg.DoModal() != IDOK) return std::nullopt;
  return dlg.name;
}

void CVideoFrame::Tell(const char* key, UINT icon) { AfxMessageBox(CaptureKeyText(key), MB_OK | icon); }

// ---- captures ----

bool CVideoFrame::CaptureImage(bool still) {
  CaptureInfo info;
  PackedDib dib = controller_.Grab(still, info);
  // False covers a failed grab, a cancelled save dialog and a failed save alike; only the failed
  // save of the RAW branch below shows a message here.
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
  args.zoomNumerator = controller_.Geometry().zoomNumerator;
  args.zoomDenominator = controller_.Geometry().zoomDenominator;
  return app_.NewImageFrame(std::move(dib), std::move(args)) != nullptr;
}

void CVideoFrame::PrepareCaptureOutput(PackedDib& dib, std::vector<uint8_t>& measureData, bool still) {
  if (!dib) return;
  // Measurements go in before the grid, so burnt-in measurements end up beneath the grid lines.
  // Stills and the astronomy edition go without measurements.
  if (!still && !app_.astronomy) addMeasurements(dib, measureData);
  // The grid the view shows, at 1:1 over the grab, calibrated for the grab's size. A grab of more than 8
  // bits a sample keeps its depth and goes without.
  if (view_ && view_->gridMode && app_.GetProfileInt(u"Settings", u"CaptureWithGrid", 0) != 0) {
    const GridLines lines = view_->GridLinesFor(dib.width(), std::abs(dib.header()->biHeight), {1, 1}, controller_.GridResolution(still));
    // An empty result means that nothing was drawn, and the image is kept as it was.
    if (PackedDib drawn = DrawGridIntoDib(dib.get(), lines, AppGridPen())) dib = std::move(drawn);
  }
}

void CVideoFrame::addMeasurements(PackedDib& dib, std::vector<uint8_t>& measureData) {
  IMeasureManager* m = view_ ? view_->Measurements() : nullptr;
  if (!m || !m->HasObjects()) return;
  // Mode 0 draws the measurements into the pixels, mode 1, the default, sends them along as data
  // that stays separate from the image, and any other value leaves them out.
  const int mode = app_.GetProfileInt(u"Settings", u"CaptureWithMeasurement", 1);
  if (mode == 0) {
    const int bits = dib.bitCount();
    // These depths are three samples of 10, 12, 14 or 16 bits, for example 36 / 3 = 12. Drawing
    // goes through an 8-bit RGB image and would throw the extra bits away.
    if (bits == 30 || bits == 36 || bits == 42 || bits == 48) return;
    // The label font of the export options for the image's height; cancelled, the image goes as it is.
    const int height = std::abs(dib.header()->biHeight), width = dib.width();
    CExportOptionsDlg options(height, app_, this);
    if (!ConfirmExportOptions(options, app_, true)) return;
    DisplayList list;
    CDC dc(&list);
    dc.StretchImage(DibToQImage(dib.get()), RECT{0, 0, width, height}, RECT{0, 0, width, height});
    // Live pixels onto the captured image (a region or binning change may make them differ).
    const int lw = std::max(1, controller_.Geometry().FrameWidth()), g = std::gcd(width, lw);
    // The scale is passed as a reduced fraction: an image 1920 wide from a live frame 2560 wide
    // has the common divisor 640 and is drawn at 3/4. The lower limit of 1 on the live width keeps
    // the divisor from becoming zero.
    m->DrawGdi(dc, MeasureDrawState{{0, 0}, width / g, lw / g}, true, options.options.fontSize, options.options.FontWeight());
    PackedDib burnt = QImageToDib(list.RenderToImage(width, height).convertToFormat(QImage::Format_RGB888));
    if (!burnt) return;
    // The drawn image is a new DIB, so the resolution of the original has to be carried over by
    // hand.
    burnt.header()->biXPelsPerMeter = dib.header()->biXPelsPerMeter;
    burnt.header()->biYPelsPerMeter = dib.header()->biYPelsPerMeter;
    dib = std::move(burnt);
  } else if (mode == 1) {
    measureData = m->Save();  // empty when the save fails: the image goes without
  }
}

void CVideoFrame::CaptureOrSnap() {
  // A network camera counts only when its session says that it can take stills; for other sources
  // the controller decides whether a separate still is needed. Otherwise the current live frame is
  // grabbed.
  const bool netStill = Source().kind == kKindNetwork && Session().netStillCapable;
  if (netStill || controller_.NeedStillCapture()) controller_.SnapStillImage(0);
  else CaptureImage(false);
}

void CVideoFrame::DeliverNetworkStill(const NetworkStill& still) {
  // The network library has already applied the camera's grey, negative, flips and dark-field correction
  // to the frame the still was taken from.
  PackedDib dib = NetworkStillDib(still);
  if (dib) {
    const LiveVideoState& live = controller_.Geometry();
    // The ratio goes into the calibration below as whole factors on both sides, so nothing is
    // rounded: a still 2560 wide, a live width of 1280 and a ratio of 1/2 give 5120 against 1280.
    const ResolutionRatio ratio = PreviewResolutionRatio(live, nullptr);
    // The calibration of the live size, carried to the still's width.
    const double scale = app_.GetCalibrationScale(dib.width() * ratio.denominator, live.width * ratio.numerator);
    CaptureInfo info = CaptureInfoNow(live);
    info.model = WToUtf8(DisplayName());
    // A frame of the live size is a live grab: it takes the view's measurements.
    std::vector<uint8_t> measureData;
    PrepareCaptureOutput(dib, measureData, dib.width() != live.width || std::abs(dib.header()->biHeight) != live.height);
    // Type 0 opens an image window, 1 asks for a file, 2 saves at once, and 3 saves at once and
    // then opens the file. Any other type is dropped.
    if (still.type == 0) {
      NewImageArgs args;
      args.measureData = std::move(measureData);
      args.info = info;
      args.scale = scale;
      args.zoomNumerator = live.zoomNumerator;
      args.zoomDenominator = live.zoomDenominator;
      app_.NewImageFrame(std::move(dib), std::move(args));
    } else if (still.type >= 1 && still.type <= 3) {
      DeliverStill(std::move(dib), info, still.type, scale);
    }
  }
  // Reached on every path, also when no image could be made or the user cancelled the save, so the
  // controller is not left waiting for the still to end.
  controller_.EndStill();
}

void CVideoFrame::DeliverStill(PackedDib dib, const CaptureInfo& info, int type, double scale) {
  const bool raw = dib.header()->biCompression != 0, wide = dib.bitCount() == 48;
  std::optional<WString> path;
  if (type == 1) {
    FileDialogRequest r;
    r.filter = ImageFileFilter(true);
    r.defaultExt = wide ? u"tif" : u"png";
    // Name format 6 is the one tied to the sequence number, so from 6 on the suggested name falls
    // back to format 4; the user can still change it in the dialog.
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
  // RAW is tested first, so a RAW image gets 1 whatever its depth; of the rest, 48-bit images get
  // 2 and all others 0.
  job.format = raw ? 1 : wide ? 2 : 0;
  job.scale = scale;
  job.path = *path;
  job.image = std::move(dib);
  const bool saved = SaveCapturedImage(job, app_.astronomy, app_.GetProfileInt(u"Settings", u"FitsStretch", 1) != 0);
  // Only a quick save got its path from MakeCaptureFilePath, so only that one is given back. This
  // comes before the failure check so that a failed save releases it too.
  if (type != 1) app_.ReleaseCapturePath(*path);
  if (!saved) {
    Session().lastQuickSave.clear();
    AfxMessageBox(Format(u"%s\n%s", CaptureKeyText("ids_savefilefail3"), *path), MB_ICONERROR);
    return;
  }
  if (type != 1) Session().lastQuickSave = *path;
  // An external program is started detached and runs on when this application ends. Without one,
  // the desktop's default program for the file is used.
  if (type == 3) {
    if (!app_.externalProgram.empty())
      QProcess::startDetached(WToQt(app_.externalProgram), {WToQt(*path)});
    else
      QDesktopServices::openUrl(QUrl::fromLocalFile(WToQt(*path)));
  }
}

void CVideoFrame::ToggleAutoCapture() {
  const int format = controller_.CaptureFormat();
  const bool blocked = Session().snapping || controller_.Batch().Active() || CaptureServicesOf().timeLapse.IsOpen() ||
                       !controller_.Live();
  AutoCaptureSettings& autoSettings = controller_.autoSettings;
  // The settings are gathered only for a start. When a capture is already running, the call goes
  // straight to the controller, and no wizard gets in the way of stopping it.
  if (!controller_.Auto().Active() && !blocked) {
    if (app_.astronomy) {
      // The astronomy edition starts at once from its capture settings.
      autoSettings = AutoCaptureSettings{};
      // These fields are written over freshly reset settings, so nothing from an earlier run
      // carries over.
      autoSettings.everyFrame = app_.autoastroAll != 0;
      autoSettings.limit = app_.autoastroLimitOn != 0;
      autoSettings.total = app_.autoastroTimes;
      autoSettings.intervalSeconds = app_.autoastroInterval;
    } else {
      CAutoSheet wizard(app_, format, autoSettings, this);
      if (wizard.DoModal() != ID_WIZFINISH) return;
    }
  }
  // The controller is called for a blocked start as well and is told so; only a cancelled wizard
  // returns before this point.
  controller_.ToggleAutoCapture(blocked);
}

bool CVideoFrame::QueryClose() {
  // Closing while the view is full screen leaves full screen instead.
  if (FullScreen()) {
    view_->OnFullScreen();
    return false;
  }
  return true;
}

// ---- transport ----

void CVideoFrame::OnStartPause() { controller_.OnStartPause(); }

void CVideoFrame::UpdatePauseButtons() {
  if (!pause_ || !controller_.Live()) return;
  const bool paused = controller_.Source()->State() == CAPDECK_STATE_PAUSED;
  // The icon shows what the next press will do: a paused source gets the play icon, a running one
  // the pause icon.
  pause_->setIcon(style()->standardIcon(paused ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
  pause_->setToolTip(WToQt(CaptureKeyText(paused ? "ids_resume" : "ids_pause")));
}

void CVideoFrame::OnSliderScroll(int code, int thumb) {
  LiveSource* src = controller_.Live() ? controller_.Source() : nullptr;
  if (!src || Source().kind != kKindFile || !slider_) return;
  // value() is still the old position here and thumb the new one. No result means that this scroll
  // code does not move the slider.
  const auto next = FileSliderPosition(code, slider_->value(), thumb, sliderDragging_);
  if (!next) return;
  slider_->setValue(*next);
  // Without a known duration the slider moves but no seek is made. Setting the value above does
  // not raise actionTriggered, so this does not call itself.
  if (const auto duration = src->Duration()) src->PutPosition(FileSeekPosition(*duration, *next));
}

void CVideoFrame::UpdateVideoSlider() {
  LiveSource* src = controller_.Live() ? controller_.Source() : nullptr;
  // During a drag the playback position must not pull the thumb out of the user's hand.
  if (!src || !slider_ || sliderDragging_) return;
  if (const auto duration = src->Duration()) slider_->setValue(FileSliderOf(src->Position(), *duration));
}

// ---- recording ----

void CVideoFrame::OnUpdateRecord(CCmdUI* ui) {
  const bool recording = controller_.Recording();
  ui->SetText(CaptureKeyText(recording ? "ids_videostoprecord" : "ids_videostartrecord"));
  ui->SetCheck(recording ? 1 : 0);  // the record button shows that a recording runs
  // A running recording keeps the command open even when a new one could not start, since the same
  // command stops it.
  ui->Enable(recording || controller_.CanStartRecording());
}

void CVideoFrame::OnUpdateBatchRecord(CCmdUI* ui) {
  const bool batch = controller_.Batch().Active();
  ui->SetCheck(batch);
  // A running batch can be stopped at any time. Starting one needs a native camera and no ordinary
  // recording under way.
  ui->Enable(batch || (controller_.CanStartRecording() && !controller_.Recording() && Source().kind == kKindNative));
}

// ---- the watermark and the marker pane ----

void CVideoFrame::OnWatermark(UINT id) {
  LiveSource* src = controller_.Live() ? controller_.Source() : nullptr;
  if (!src) return;
  HWND owner = AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr;
  // The message map sends the whole id range from kCmdRotateTo to kCmdMoveZero here, so an id in
  // between that is not named falls through to the default and does nothing.
  switch (id) {
    case kCmdMoveTo: src->WatermarkMoveDialog(owner); break;
    case kCmdMoveZero: {
      // Moves are relative, so a move by zero only reads the position. From 40, -15 the second
      // call moves by -40, 15 and ends at the origin.
      const PackedPoint p = UnpackPosition(src->MoveWatermark(0, 0));
      src->MoveWatermark(-p.x, -p.y);
      break;
    }
    case kCmdRotateTo: src->WatermarkRotateDialog(owner); break;
    // The inner call turns by zero and returns the current angle, which the outer call then takes
    // off again.
    case kCmdRotateZero: src->RotateWatermark(-src->RotateWatermark(0)); break;
    default: break;
  }
}

void CVideoFrame::OnUpdateWatermark(CCmdUI* ui) {
  LiveSource* src = controller_.Live() ? controller_.Source() : nullptr;
  bool on = src && src->WatermarkCan();
  // The two reset commands are offered only while there is something to reset, read with the same
  // zero moves that OnWatermark uses.
  if (on && ui->m_nID == kCmdMoveZero) {
    const PackedPoint p = UnpackPosition(src->MoveWatermark(0, 0));
    on = p.x != 0 || p.y != 0;
  } else if (on && ui->m_nID == kCmdRotateZero) {
    on = src->RotateWatermark(0) != 0;
  }
  ui->Enable(on);
}

void CVideoFrame::OnUpdateMarkerPane(CCmdUI* ui) {
  WString text;
  LiveSource* src = controller_.Live() ? controller_.Source() : nullptr;
  // A file shows its position and duration. Other sources show marker and watermark while they
  // run; in all remaining cases the pane is emptied.
  if (src && Source().kind == kKindFile) {
    if (const auto duration = src->Duration()) text = FormatSeekText(src->Position(), *duration);
  } else if (src && src->Running()) {
    const PackedPoint m = UnpackPosition(src->MoveMarker(0, 0));
    const PackedPoint w = UnpackPosition(src->MoveWatermark(0, 0));
    // A translated text serves directly as the format, so it must keep four whole numbers followed
    // by one decimal, in this order.
    const WString form = i18n_has("ids_videomarker") ? WString(i18n_string("ids_videomarker"))
                                                    : WString(u"Marker: %d, %d; Watermark: %d, %d, %.1f\u00b0");
    // The angle is kept in thousandths of a degree: 2500 is shown as 2.5.
    text = Format(form, m.x, m.y, w.x, w.y, src->RotateWatermark(0) / 1000.0);
  }
  // The pane text is limited to 255 UTF-16 units, however long a translation turns out.
  ui->SetText(text.substr(0, 255));
}

INT_PTR CVideoFrame::ShowTriggerSheet(int captureFormat) {
  LiveSession& s = Session();
  const PylvexModel* model = s.Model();
  TriggerSheetInput in;
  in.captureFormat = captureFormat;
  in.camera = controller_.NativeCamera();
  // Without a camera model the count is zero, and the sheet then has no IO page.
  in.ioLines = model ? static_cast<int>(model->ioctrol) : 0;
  in.sequencerSupported = s.sequencerSupported;
  // These are addresses inside the live session, so the sheet's pages work on its values directly.
  // The session has to stay in place until DoModal returns.
  in.sequencerMode = &s.sequencerMode;
  in.record = &s.sequencer;
  in.model = model ? Utf8ToW(model->name) : WString();
  in.uartEnable = &s.uartEnable;
  in.uartBaud = &s.uartBaudRate;
  in.uartLineMode = &s.uartLineMode;
  CTriggerSheet sheet(app_, in, this);
  const INT_PTR answer = sheet.DoModal();
  controller_.UpdateTriggerSaving();  // the sheet may have changed what happens to triggered images
  return answer;
}
