/*
 * Shows one image in a scrolling window and ties zoom, mouse tools, measurement objects, undo,
 * saving and printing to it. The view owns the image as a packed DIB block; after the block is
 * replaced or edited, OnImageChanged drops the display caches and repaints. Zoom and the scroll
 * bars hold the position: Geometry() builds a snapshot from them for each conversion, and the
 * measurement manager is told whenever they change. Screen and export drawing both record a
 * display list first. A mouse event goes to the first tool that claims it, and the plain selection
 * comes last.
 */
#include "view/scope_view.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QScreen>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <numeric>
#include <cstdlib>
#include <cstring>

#include "base/md5.h"
#include "i18n/i18n.h"
#include "image/dib_convert.h"
#include "image/imagefile.h"
#include "platform/clipboard.h"
#include "platform/d2d.h"
#include "platform/dpi.h"
#include "platform/gdi.h"
#include "platform/win32.h"
#include "platform/shellops.h"
#include "shell/app.h"
#include "shell/helpers.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/undo.h"
#include "view/calibrate_dlg.h"
#include "view/export_options.h"
#include "view/grid_draw.h"
#include "widgets/dialog.h"
#include "view/print.h"
#include "view/thumbnail_view.h"
#include "view/measure_tools.h"
#include "view/view_ids.h"
#include "widgets/cmdui.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"

using namespace vids;

namespace {

// Numbers the images that come without a path or title: 0001, 0002 and so on, counted over the
// whole process.
unsigned g_titleCounter = 0;
constexpr double kEpsilon = 2.220446049250313e-16;

// Image blocks come from PackedDib::release() and end in std::free, so PackedDib must allocate
// with the matching function. A null pointer is fine.
void freeBlock(void*& p) {
  std::free(p);
  p = nullptr;
}

}  // namespace

// Returned by reference so that the full-screen code can set it; null while no view fills the
// screen. There is one for the process, so two views can't be full screen at once.
QWidget*& FullScreenView() {
  static QWidget* view = nullptr;
  return view;
}

GL_MESSAGE_MAP(CScopeView, CWnd, [](MessageMapOf<CScopeView>& m) {
  using namespace ids;
  // Several commands share one update handler, which tells them apart by m_nID. An id added to
  // such an entry must also be handled there.
  m.Command(kCmdEditUndo, &CScopeView::OnEditUndo)
      .Update(kCmdEditUndo, &CScopeView::OnUpdateEditUndo)
      .Command(kCmdEditRedo, &CScopeView::OnEditRedo)
      .Update(kCmdEditRedo, &CScopeView::OnUpdateEditRedo)
      .Command(kCmdEditCopy, &CScopeView::OnEditCopy)
      .Update(kCmdEditCopy, &CScopeView::OnUpdateEditCopy)
      .Command(kCmdEditPaste, &CScopeView::OnEditPaste)
      .Update(kCmdEditPaste, &CScopeView::OnUpdateMeasureEdit)
      .Command(kCmdEditClear, &CScopeView::OnEditDelete)
      .Update(kCmdEditClear, &CScopeView::OnUpdateMeasureEdit)
      .Command(kCmdEditCut, &CScopeView::OnEditCut)
      .Update(kCmdEditCut, &CScopeView::OnUpdateMeasureEdit)
      .Command(kCmdSelectAll, &CScopeView::OnSelectAll)
      .Update(kCmdSelectAll, &CScopeView::OnUpdateMeasureEdit)
      .CommandRange(kCmdOrderTop, kCmdOrderDown, &CScopeView::OnOrder)
      .CommandRange(kCmdMeasureImport, kCmdMeasureExport, &CScopeView::OnMeasureFile)
      .UpdateRange(kCmdOrderTop, kCmdOrderDown, &CScopeView::OnUpdateOrder)
      .CommandRange(kCmdLayerNew, kCmdLayerNew, &CScopeView::OnLayerCommand)
      .CommandRange(kCmdLayerRename, kCmdLayerRename, &CScopeView::OnLayerCommand)
      .CommandRange(kCmdLayerShowHide, kCmdLayerCurrent, &CScopeView::OnLayerCommand)
      .Update(kCmdLayerNew, &CScopeView::OnUpdateLayerCommand)
      .Update(kCmdLayerRename, &CScopeView::OnUpdateLayerCommand)
      .UpdateRange(kCmdLayerShowHide, kCmdLayerCurrent, &CScopeView::OnUpdateLayerCommand)
      .CommandRange(kCmdMeaobjFirst, kCmdMeaobjLast, &CScopeView::OnUserType)
      .UpdateRange(kCmdMeaobjFirst, kCmdMeaobjLast, &CScopeView::OnUpdateUserType)
      .Command(kCmdSelectTool, &CScopeView::OnSelectTool)
      .Update(kCmdSelectTool, &CScopeView::OnUpdateMeaType)
      .CommandRange(kCmdMeaTypeFirst, kCmdMeaTypeLast, &CScopeView::OnMeaType)
      .UpdateRange(kCmdMeaTypeFirst, kCmdMeaTypeLast, &CScopeView::OnUpdateMeaType)
      .Command(kCmdScaleBar, &CScopeView::OnScaleBar)
      .Update(kCmdScaleBar, &CScopeView::OnUpdateMeaType)
      .CommandRange(kCmdFlipHorizontal, kCmdFlipVertical, &CScopeView::OnFlip)
      .UpdateRange(kCmdFlipHorizontal, kCmdFlipVertical, &CScopeView::OnUpdateImageEdit)
      .CommandRange(kCmdZoomIn, kCmdZoomActual, &CScopeView::OnZoom)
      .UpdateRange(kCmdZoomIn, kCmdZoomActual, &CScopeView::OnUpdateZoom)
      .Notify(kComboZoom, CBN_SELENDOK, &CScopeView::OnZoomBox)
      .Update(kComboZoom, &CScopeView::OnUpdateZoomBox)
      .CommandRange(kCmdGridNone, kCmdGridRuler, &CScopeView::OnGrid)
      .UpdateRange(kCmdGridNone, kCmdGridRuler, &CScopeView::OnUpdateGrid)
      .Command(kCmdCalibrate, &CScopeView::OnCalibrateCommand)
      .Update(kCmdCalibrate, &CScopeView::OnUpdateCalibrate)
      .Command(kCmdTracking, &CScopeView::OnTracking)
      .Command(kCmdFullScreen, &CScopeView::OnFullScreen)
      .Update(kCmdFullScreen, &CScopeView::OnUpdateFullScreen)
      .Command(kCmdFileSave, &CScopeView::OnSave)
      .Update(kCmdFileSave, &CScopeView::OnUpdateSave)
      .Command(kCmdFileSaveAs, &CScopeView::OnSaveAs)
      .Update(kCmdFileSaveAs, &CScopeView::OnUpdateSave)
      .Command(kCmdFilePrint, &CScopeView::OnFilePrint)
      .Update(kCmdFilePrint, &CScopeView::OnUpdatePrint)
      .Command(kCmdFilePrintPreview, &CScopeView::OnFilePrintPreview)
      .Update(kCmdFilePrintPreview, &CScopeView::OnUpdatePrint)
      .CommandRange(kCmdSerNext, kCmdSerPrevious, &CScopeView::OnSerStep)
      .UpdateRange(kCmdSerNext, kCmdSerPrevious, &CScopeView::OnUpdateSerStep)
      .Update(kStatusCalibration, &CScopeView::OnUpdateCalibrationPane)
      .Update(kStatusDefault, &CScopeView::OnUpdateCursorPane)
      .On(kMsgMeasureBroadcast, &CScopeView::OnMeasureBroadcast)
      .On(kMsgCancelTools, &CScopeView::OnMeasureCancel)
      .On(kMsgOpenFile, &CScopeView::OnOpenFile);
})

CScopeView::CScopeView(int k, QWidget* parent) : QtWnd<QAbstractScrollArea>(parent), kind(k) {
  setFrameShape(QFrame::NoFrame);
  // Without tracking, moves arrive only while a button is held, and the ruler marks, the pixel
  // readout and the region cursor would stand still.
  viewport()->setMouseTracking(true);
  // DrawDirect2D fills the background itself.
  viewport()->setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  // With no factory registered manager_ stays null and the view works as a plain image viewer, so
  // code that uses the manager has to test it first.
  if (const auto& make = GetMeasureManagerFactory()) {
    CScopeView* self = this;
    manager_ = make(*this, [self] {
      // The view's modified callback: the measurement bit, and a "*" in the title the first time.
      const bool was = self->modifiedMeasure;
      // Set before the title is rebuilt, since FrameTitle reads this flag for the star.
      self->modifiedMeasure = true;
      if (!was) self->UpdateTitle();
    });
  }
  // Other kinds, such as kLive and kSer, register as well, with false here.
  const bool imageKind = kind == kImage || kind == kStitch || kind == kEdf;
  CScopeView* self = this;
  RegisterMeasureView(this, [self](int event, const void* info) {
    if (self->manager_) self->manager_->OnMeasureEvent(event, info);
    self->viewport()->update();
  }, imageKind);
}

CScopeView::~CScopeView() {
  // The other areas' tool windows over the view reach into it as they end (their previews put the image
  // back): they end now, while it is whole, not among the children Qt deletes after its image is gone.
  for (CDialog* d : findChildren<CDialog*>(QString(), Qt::FindDirectChildrenOnly))
    if (d->property(kToolWindowProperty).toBool()) delete d;
  // From here on the view leaves the places that know it by pointer or window handle, and the
  // image block goes last.
  if (FullScreenView() == this) FullScreenView() = nullptr;
  if (calibrateDlg_) {
    delete calibrateDlg_;
    calibrateDlg_ = nullptr;
  }
  UnregisterMeasureView(this);
  OnImageViewDestroyed(this);
  // The history holds a restore callback with this view's pointer in it (see SetImage), so it has
  // to let go before the view ends.
  UndoHistory::Instance().Forget(m_hWnd);
  if (UndoPaneView() == m_hWnd) SetUndoPaneView(nullptr);
  freeBlock(image_);
}

// ---- the image ----

void CScopeView::SetImage(PackedDib dib, std::vector<uint8_t> measureData, int displayWidth, int displayHeight,
                          WStringView pathOrTitle, const CaptureInfo* info, uint8_t flag, double resolution) {
  freeBlock(image_);
  image_ = dib.release();
  if (info) info_ = *info;
  focusFlag = flag;
  if (resolution >= 2.220446049250313e-16 * 1024 || resolution > kEpsilon) resolution_ = resolution;
  // `*Snap` gives the title Snap and no path; an empty string gives the next number, such as 0001;
  // anything else is a path whose file name becomes the title.
  if (pathOrTitle.empty()) {
    title = Format(u"%04u", ++g_titleCounter);
    path.clear();
  } else if (pathOrTitle[0] == u'*') {
    title = WString(pathOrTitle.substr(1));
    path.clear();
  } else {
    path = WString(pathOrTitle);
    title = QtToW(QFileInfo(WToQt(path)).fileName());
    // A path without a suffix doesn't count as a file to write back to, so Save will ask for a
    // name.
    fileBacked = !QFileInfo(WToQt(path)).suffix().isEmpty();
  }
  CScopeView* self = this;
  // Gives the undo history its way back into the view: it passes the bytes of a stored DIB to
  // RestoreImage.
  UndoHistory::Instance().Register(m_hWnd, [self](const uint8_t* d, size_t n) { return self->RestoreImage(d, n); },
                                   i18n_string("ids_open"));
  if (manager_) {
    // The manager needs the image before the objects that lie on it. The view's resolution is set
    // last, after whatever the loaded data brought with it.
    manager_->SetImage(image_);
    if (!measureData.empty()) manager_->LoadData(measureData.data(), measureData.size());
    manager_->SetResolution(resolution_);
  }
  ResetDisplayCache();
  // A display width of 500 for an image 1000 wide asks for the zoom 500/1000; the height only has
  // to be positive. Without a display size the zoom is found by fitting, at once or when the view
  // is first shown.
  if (displayWidth > 0 && displayHeight > 0 && HoldsImage()) {
    zoom_ = ClampZoom({displayWidth, DibHeader(image_)->biWidth});
  } else {
    fitOnShow_ = true;
    fitIfPending();
  }
  // The digest of the picture as opened lets RestoreImage tell when undo has come back to it.
  savedDigest_ = HoldsImage() ? std::optional(brivo::Md5(image_, DibContentSize(image_))) : std::nullopt;
  // FITS data of 16 bits often fill a small part of the range: they are shown stretched to it.
  stretchDisplay_ = KindOfPath(path) == ImageFileKind::Fits;
  // 255 sets all the flag bits, bit 0 among them, because the size may be new.
  OnImageChanged(255);
  UpdateTitle();
}

void CScopeView::ReplaceImage(PackedDib dib, WStringView undoText, int undoMode, int redrawFlags) {
  if (!dib) return;
  if (dib.get() != image_) {
    freeBlock(image_);
    image_ = dib.release();
  }
  // The step is pushed after the swap, so the history stores the result of the change under its
  // text. A mode other than 0 leaves the history untouched.
  if (undoMode == 0) UndoHistory::Instance().Push(m_hWnd, undoText.empty() ? WString(i18n_string("ids_open")) : WString(undoText), image_);
  // Live, playback and SER views show frames that pass by, so they don't get the modified mark.
  if (kind == kImage || kind == kStitch || kind == kEdf) modifiedImage = true;
  if (manager_) manager_->SetImage(image_);
  OnImageChanged(redrawFlags);
  UpdateTitle();
}

void CScopeView::DropImage() {
  freeBlock(image_);
  image_ = nullptr;
  // The manager must lose its pointer before the repaint, since the block it points to has just
  // been freed.
  if (manager_) manager_->SetImage(nullptr);
  OnImageChanged(255);
  UpdateTitle();
}

// Called by the undo history. The bytes are copied into a block of the view's own before the
// present image is freed, so a failed copy returns false and leaves the picture as it was.
bool CScopeView::RestoreImage(const uint8_t* dib, size_t size) {
  if (!dib || !size) return false;
  PackedDib copy = PackedDib::FromBytes(dib, size);
  if (!copy) return false;
  freeBlock(image_);
  image_ = copy.release();
  if (manager_) manager_->SetImage(image_);
  OnImageChanged(255);
  // With no digest to compare against, the image counts as modified.
  if (kind == kImage || kind == kStitch || kind == kEdf) {
    // Back at the picture as it was opened or saved, the image is not modified any more.
    modifiedImage = !savedDigest_ || brivo::Md5(image_, DibContentSize(image_)) != *savedDigest_;
    UpdateTitle();
  }
  viewport()->update();
  return true;
}

// Bit 0 says that the image size may have changed, so scroll ranges, selection and draw state are
// worked out again. A flip or the next SER frame passes 0 and keeps them. The caches go in either
// case, because the pixels differ.
void CScopeView::OnImageChanged(int changeFlags) {
  ResetDisplayCache();
  if (changeFlags & 1) {
    layoutScroll();
    ClampSelection();
    if (manager_ && HoldsImage()) {
      const BITMAPINFOHEADER* h = DibHeader(image_);
      manager_->SetImageRect(RECT{0, 0, h->biWidth, h->biHeight});
    }
    applyGeometryToManager();
  }
  viewport()->update();
  RulersFollow();
}

// For pixels changed in place: the manager is given the same pointer again, as the contents behind
// it are new. With `redraw` false there is neither a modified mark nor a repaint.
void CScopeView::MarkImageEdited(bool redraw) {
  if (redraw) {
    if (kind == kImage || kind == kStitch || kind == kEdf) modifiedImage = true;
    UpdateTitle();
    viewport()->update();
  }
  if (manager_) manager_->SetImage(image_);
}

// Dropped here and rebuilt by displayImage at the next paint, so several changes in a row cost one
// conversion.
void CScopeView::ResetDisplayCache() {
  cache_ = QImage();
  scaled_ = QImage();
  scaledZoom_ = {0, 0};
  if (kind == kImage) UpdateThumbnail(this);
}

WString CScopeView::FrameTitle() const {
  return ((modifiedImage || modifiedMeasure) ? u"*" : u"") + title;
}

void CScopeView::UpdateTitle() {
  const WString t = FrameTitle();
  setWindowTitle(WToQt(t));
  // While full screen the view has no frame above it, and just its own window title changes.
  if (CMDIChildWnd* frame = ParentFrame()) {
    frame->setWindowTitle(WToQt(t));
    if (QMdiSubWindow* s = frame->SubWindow()) s->setWindowTitle(WToQt(t));
  }
  if (kind == kImage) UpdateThumbnail(this);
}

void CScopeView::SetResolution(double pixelsPerMetre) {
  // An unchanged value ends here, so confirming a calibration that gives the same resolution
  // doesn't mark the image modified.
  if (pixelsPerMetre == resolution_) return;
  resolution_ = pixelsPerMetre;
  if (manager_) manager_->SetResolution(resolution_);
  if (kind == kImage || kind == kStitch || kind == kEdf) {
    modifiedImage = true;
    UpdateTitle();
  }
  viewport()->update();
  RulersFollow();
}

bool CScopeView::CanEditImage() const {
  // An open calibration dialog turns the image editing commands off.
  return HasImage() && (kind == kImage || kind == kStitch || kind == kEdf) && !calibrateDlg_;
}

// ---- zoom and scroll ----

ViewGeometry CScopeView::Geometry() const {
  // A snapshot by value: it doesn't follow later changes, so code that alters zoom or scroll must
  // take a new one. Without an image the image sizes keep their defaults.
  ViewGeometry g;
  if (HoldsImage()) {
    g.imageWidth = DibHeader(image_)->biWidth;
    g.imageHeight = DibHeader(image_)->biHeight;
  }
  g.clientWidth = viewport()->width();
  g.clientHeight = viewport()->height();
  g.zoom = zoom_;
  g.scrollX = horizontalScrollBar()->value();
  g.scrollY = verticalScrollBar()->value();
  return g;
}

// Reads zoom_ through Geometry(), so a new zoom has to be stored before this call. Narrowing a
// range can move a bar's value, which in turn calls scrollContentsBy.
void CScopeView::layoutScroll() {
  const ViewGeometry g = Geometry();
  horizontalScrollBar()->setRange(0, g.MaxScrollX());
  verticalScrollBar()->setRange(0, g.MaxScrollY());
  horizontalScrollBar()->setPageStep(std::max(1, g.clientWidth));
  verticalScrollBar()->setPageStep(std::max(1, g.clientHeight));
  // A line step is a twentieth of the window, 40 pixels for a width of 800; the max keeps it at 1
  // or more in a tiny window.
  horizontalScrollBar()->setSingleStep(std::max(1, g.clientWidth / 20));
  verticalScrollBar()->setSingleStep(std::max(1, g.clientHeight / 20));
}

void CScopeView::SetZoomRatio(int numerator, int denominator) {
  ViewGeometry g = Geometry();
  // The image point under the window's centre stays where it is: zoom and scroll position are
  // worked out together on the snapshot and then copied back.
  g.SetZoomKeeping({numerator, denominator}, POINT{g.clientWidth / 2, g.clientHeight / 2});
  zoom_ = g.zoom;
  ResetDisplayCache();
  // The ranges must fit the new zoom before the values are set, or the bars would clamp the values
  // to the old ranges.
  layoutScroll();
  horizontalScrollBar()->setValue(g.scrollX);
  verticalScrollBar()->setValue(g.scrollY);
  // scrollContentsBy runs only when a bar's value changes, so the manager is told here as well.
  applyGeometryToManager();
  viewport()->update();
  RulersFollow();
}

// Step 1 zooms in, -1 zooms out, 0 goes to 1:1 and -3 fits the image to the window; other values
// do nothing.
void CScopeView::ZoomStep(int step) {
  if (!HoldsImage()) return;
  const int at = ZoomStepIndex(zoom_);
  // A fitted or typed zoom may lie between two steps. Zooming in then goes to the upper neighbour
  // and zooming out to the lower one, while from an exact step the index moves by one.
  const bool onStep = ZoomStepAt(at) == zoom_;
  ZoomRatio z = zoom_;
  switch (step) {
    case 1: z = ZoomStepAt(onStep || at + 1 < kZoomStepCount ? at + 1 : at); break;
    case -1: z = ZoomStepAt(onStep ? at - 1 : at); break;
    case 0: z = {1, 1}; break;
    case -3: {
      const ViewGeometry g = Geometry();
      z = CalcFitZoom(g.clientWidth + ScaleX(28), g.clientHeight + ScaleX(28), g.imageWidth, g.imageHeight, true, 0,
                      SIZE{1024, 768});
      break;
    }
    default: return;
  }
  SetZoomRatio(z.numerator, z.denominator);
}

bool CScopeView::IsFullScreen() const { return FullScreenView() == this; }

void CScopeView::OnUpdateFullScreen(CCmdUI* ui) {
  ui->Enable((kind == kLive || kind == kPlayback) && HasImage());
  ui->SetCheck(IsFullScreen() ? 1 : 0);
}

void CScopeView::OnFullScreen() {
  // Toggles. While another view fills the screen neither branch applies and nothing happens.
  if (IsFullScreen()) leaveFullScreen();
  else if (!FullScreenView()) enterFullScreen();
}

// Takes the view out of its frame's grid and makes it a frameless window on the main window's
// screen. Without a grid layout around it nothing happens.
void CScopeView::enterFullScreen() {
  auto* grid = parentWidget() ? qobject_cast<QGridLayout*>(parentWidget()->layout()) : nullptr;
  if (!grid) return;
  CloseToolDialogs();
  int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
  grid->getItemPosition(grid->indexOf(this), &row, &column, &rowSpan, &columnSpan);
  // Kept before anything moves: the reparenting loses the place in the grid, and the fit at the
  // end overwrites zoom and scroll. leaveFullScreen puts all of it back.
  fullScreen_ = {parentWidget(), row, column, zoom_, QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value())};
  FullScreenView() = this;
  CWnd* mainWnd = AfxGetMainWnd();
  QWidget* main = mainWnd ? dynamic_cast<QWidget*>(mainWnd) : nullptr;
  QScreen* screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
  grid->removeWidget(this);
  setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
  setGeometry(screen ? screen->geometry() : QRect(0, 0, 1024, 768));
  show();
  if (main) main->hide();
  activateWindow();
  setFocus();
  // Fitted last, as the fit needs the size of the new window.
  ZoomStep(-3);
}

void CScopeView::leaveFullScreen() {
  FullScreenView() = nullptr;
  QWidget* parent = fullScreen_.parent.data();
  hide();
  setParent(parent, Qt::Widget);
  // The old parent can be null here; the view then isn't put into a grid.
  if (auto* grid = parent ? qobject_cast<QGridLayout*>(parent->layout()) : nullptr)
    grid->addWidget(this, fullScreen_.row, fullScreen_.column);
  show();
  if (CWnd* mainWnd = AfxGetMainWnd())
    if (auto* main = dynamic_cast<QWidget*>(mainWnd)) main->show();
  // Zoom, then ranges, then positions: the saved scroll values are valid only within the ranges of
  // the saved zoom.
  zoom_ = ClampZoom(fullScreen_.zoom);
  ResetDisplayCache();
  layoutScroll();
  horizontalScrollBar()->setValue(fullScreen_.scroll.x());
  verticalScrollBar()->setValue(fullScreen_.scroll.y());
  applyGeometryToManager();
  viewport()->update();
  RulersFollow();
  setFocus();
}

bool CScopeView::ClientToImage(POINT& p) const { return Geometry().ClientToImage(p); }
RECT CScopeView::GetImageRect() const { return Geometry().GetImageRect(); }

MeasureDrawState CScopeView::DrawState() const {
  const RECT r = GetImageRect();
  return MeasureDrawState{POINT{r.left, r.top}, zoom_.numerator, zoom_.denominator};
}

// Needed after each change of zoom, scroll or window size, or the manager would go on with a draw
// state for the old position.
void CScopeView::applyGeometryToManager() {
  if (manager_) manager_->SetDrawState(DrawState());
}

// A new image fits the window it is first seen in: a view behind another tab, resized there to whatever its
// hidden window is given, waits until it is shown.
bool CScopeView::fitIfPending() {
  // The fit stays pending while the view is hidden, has no image or is 16 pixels or less in either
  // direction, and the next resize or show tries again.
  if (!fitOnShow_ || !isVisible() || viewport()->width() <= 16 || viewport()->height() <= 16 || !HoldsImage()) return false;
  fitOnShow_ = false;
  const ViewGeometry g = Geometry();
  zoom_ = CalcFitZoom(g.clientWidth + ScaleX(28), g.clientHeight + ScaleX(28), g.imageWidth, g.imageHeight, false, 0, SIZE{1024, 768});
  ResetDisplayCache();
  return true;
}

void CScopeView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // The fit may change the zoom, so it comes before the scroll ranges that depend on it.
  fitIfPending();
  layoutScroll();
  applyGeometryToManager();
  RulersFollow();
}

void CScopeView::showEvent(QShowEvent* e) {
  QAbstractScrollArea::showEvent(e);
  if (!fitIfPending()) return;
  layoutScroll();
  applyGeometryToManager();
  viewport()->update();
  RulersFollow();
}

// Qt calls this for each change of a scroll bar, by the user or from code. The distances aren't
// used, because the viewport is redrawn whole from the bars' values.
void CScopeView::scrollContentsBy(int, int) {
  applyGeometryToManager();
  viewport()->update();
  RulersFollow();
}

// ---- grid, selection ----

void CScopeView::SetGridMode(int mode) {
  gridMode = std::clamp(mode, 0, 3);
  // The first line stands for the whole list here: if it carries flag 2, mode 2 starts with an
  // empty list.
  if (gridMode == 2 && !gridLines.empty() && (gridLines.front().flags & 2)) gridLines.clear();
  if (CScopeApp* app = theApp()) app->WriteProfileInt(u"Ruler", u"Grid", gridMode);
  viewport()->update();
  RulersFollow();
}

void CScopeView::ClampSelection() {
  if (!selection || !HasImage()) {
    if (!HasImage()) selection.reset();
    return;
  }
  const BITMAPINFOHEADER* h = DibHeader(image_);
  // Clipped to the image, then dropped if less than one pixel is left: a drag from x 10.2 to 10.8
  // is 0.6 wide and selects nothing. The drag's start is kept apart, so the selection comes back
  // once the drag is wide enough.
  QRectF r = selection->normalized().intersected(QRectF(0, 0, h->biWidth, h->biHeight));
  if (r.width() < 1 || r.height() < 1) selection.reset();
  else selection = r;
}

// ---- calibration ----

void CScopeView::InitCalibrationLine() {
  if (!HasImage()) return;
  const ViewGeometry g = Geometry();
  const RECT ir = g.GetImageRect();
  // Turns client pixels into image pixels: 2 at a zoom of 1/2. An image taller than the window
  // gets the line at the middle of the part in view, a lower one at the window's middle measured
  // from the image's top.
  const double k = static_cast<double>(zoom_.denominator) / zoom_.numerator;
  const double y = (g.clientHeight < g.DisplayHeight() ? g.scrollY + g.clientHeight * 0.5 : g.clientHeight * 0.5 - ir.top) * k;
  double x1, x2;
  // The line spans the middle 80 percent of what is visible. At 1/2, with a window 800 wide
  // scrolled by 100, it runs from (100 + 80) * 2 = 360 to (100 + 720) * 2 = 1640. An image that
  // fits the window is measured over its displayed width instead.
  if (g.clientWidth < g.DisplayWidth()) {
    x1 = (g.scrollX + g.clientWidth * 0.1) * k;
    x2 = (g.scrollX + g.clientWidth * 0.9) * k;
  } else {
    x1 = g.DisplayWidth() * 0.1 * k;
    x2 = g.DisplayWidth() * 0.9 * k;
  }
  calibrationLine[0] = QPointF(x1, y);
  calibrationLine[1] = QPointF(x2, y);
}

void CScopeView::OnCalibrate() {
  if (calibrateDlg_ || !HasImage()) return;
  // Below 1:1 one screen pixel covers several image pixels, so the line's ends can't be set as
  // finely. The user has to agree, and the default button is No.
  if (zoom_.numerator < zoom_.denominator) {
    const double percent = 100.0 * zoom_.numerator / zoom_.denominator;
    const WString q = i18n_format(i18n_string("ids_videozoomfloat"), {Format(u"%.1f", percent)});
    if (AfxMessageBox(q, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  }
  InitCalibrationLine();
  CloseToolDialogs();
  auto* dlg = new CCalibrateDlg(*this, *viewport(), [this](double r) { SetResolution(r); });
  calibrateDlg_ = dlg;
  // The dialog reports its own end here, and the mouse leaves the calibration mode with it. Its
  // result comes separately, through the callback that calls SetResolution.
  dlg->onClosed = [this] {
    calibrateDlg_ = nullptr;
    mouseMode = kTracking;
    viewport()->update();
  };
  dlg->Create(this);
  mouseMode = kCalibrationLine;
  dlg->SetLine(calibrationLine[0], calibrationLine[1]);
  viewport()->update();
}

void CScopeView::CloseToolDialogs() {
  if (calibrateDlg_) {
    CCalibrateDlg* d = calibrateDlg_;
    // Cleared before Close(), so that code run while the dialog closes finds none open and doesn't
    // close it a second time.
    calibrateDlg_ = nullptr;
    d->Close();
  }
  CloseMarkedToolWindows(this);
}

// Looks at direct children only, so a dialog nested inside a tool window isn't reached from here.
void CloseMarkedToolWindows(QWidget* owner) {
  // The other areas' tool windows over a view (grey calibration, ST4) mark themselves.
  for (CDialog* d : owner->findChildren<CDialog*>(QString(), Qt::FindDirectChildrenOnly))
    if (d->property(CScopeView::kToolWindowProperty).toBool()) d->OnCancel();
}

WString CScopeView::CalibrationPaneText() {
  CScopeApp* app = theApp();
  const CalibrationEntry* e = app ? app->calibration.Current() : nullptr;
  if (!e) return Format(u"%s: 0", i18n_string("ids_pixel"));
  const LengthUnitInfo unit = CurrentLengthUnit();
  if (unit.ratio <= 0) return Format(u"%s: %.2f p/m", e->name, e->value);
  const int decimals = std::clamp(app->measureDecimals, 0, 6);
  // The format is built in two passes: each doubled percent sign survives the first, so with 3
  // decimals the second pass uses `%s: %.3f p/%s`.
  const WString format = Format(u"%%s: %%.%uf p/%%s", decimals);
  // The value is in pixels per metre and the ratio in units per metre: 2000000 with a ratio of
  // 1000000 shows 2 pixels per unit.
  return Format(format, e->name, e->value / unit.ratio, unit.name);
}

void CScopeView::trackCursor(QPointF image) {
  cursorPixel_.reset();
  if (!HasImage()) return;
  const BITMAPINFOHEADER* h = DibHeader(image_);
  // Floor, not a plain cast: -0.4 has to become -1 and count as outside, where a cast would give
  // column 0.
  const QPoint p(static_cast<int>(std::floor(image.x())), static_cast<int>(std::floor(image.y())));
  if (p.x() >= 0 && p.y() >= 0 && p.x() < h->biWidth && p.y() < std::abs(h->biHeight)) cursorPixel_ = p;
}

bool CScopeView::viewportEvent(QEvent* e) {
  // No move event comes once the cursor is gone, so without this the status pane would keep
  // showing the last pixel.
  if (e->type() == QEvent::Leave) cursorPixel_.reset();
  return QAbstractScrollArea::viewportEvent(e);
}

WString CScopeView::CursorPaneText() const {
  uint16_t rgb[3];
  // No text when the cursor is off the image or the pixel can't be read.
  if (!cursorPixel_ || !DibPixelRgb(image_, cursorPixel_->x(), cursorPixel_->y(), rgb)) return {};
  const WString x = Format(u"%d", cursorPixel_->x()), y = Format(u"%d", cursorPixel_->y());
  WString text = i18n_format(i18n_has("ids_cursorpos") ? i18n_string("ids_cursorpos") : u"X: %1  Y: %2", {x, y});
  const auto n = [](uint16_t v) { return Format(u"%u", static_cast<unsigned>(v)); };
  // In a 16-bit image the choice is made pixel by pixel: equal samples, such as 500, 500, 500,
  // show as one value and others as three. An 8-bit grey image shows one value throughout.
  if (DibIsGrey8(image_) || (DibIsHighBitRgb(image_) && rgb[0] == rgb[1] && rgb[1] == rgb[2]))
    text += u"    " + i18n_format(i18n_has("ids_cursorgrey") ? i18n_string("ids_cursorgrey") : u"Value: %1", {n(rgb[0])});
  else
    text += u"    " + i18n_format(i18n_has("ids_cursorrgb") ? i18n_string("ids_cursorrgb") : u"R: %1  G: %2  B: %3",
                                 {n(rgb[0]), n(rgb[1]), n(rgb[2])});
  return text;
}

void CScopeView::OnUpdateCursorPane(CCmdUI* ui) { ui->SetText(CursorPaneText()); }

// Returns the top of the value axis. 0 means there is a path but no sample came from it, and -1
// that image, manager or path is missing; `out` is empty in both cases.
int CScopeView::ProfileSamples(std::vector<COLORREF16>& out) const {
  out.clear();
  if (!HasImage() || !manager_) return -1;
  const std::vector<QPointF> line = manager_->ProfilePath();
  if (line.empty()) return -1;
  auto take = [&](int x, int y) {
    uint16_t rgb[3];
    // Points of the path where no pixel can be read are left out, so the number of samples can be
    // smaller than the path is long.
    if (DibPixelRgb(image_, x, y, rgb)) out.push_back(COLORREF16{rgb[0], rgb[1], rgb[2]});
  };
  // Each segment's pixels as the line-stepping routine gives them, its end point left to the next segment.
  // The path is bounded by the image's size, but a long polyline is not: stop at a million samples.
  constexpr size_t kMostSamples = 1u << 20;
  for (size_t i = 0; i + 1 < line.size() && out.size() < kMostSamples; ++i) {
    const QPoint a = line[i].toPoint(), b = line[i + 1].toPoint();
    LineDDA(a.x(), a.y(), b.x(), b.y(), [&](int x, int y) {
      // LineDDA can't be stopped half-way, so the limit is tested again inside a segment.
      if (out.size() < kMostSamples) take(x, y);
    });
  }
  // The value axis spans the image's depth, so a dark line is not mistaken for no samples and a line of
  // another length shows on the same scale.
  if (out.empty()) return 0;
  // Three samples share a pixel: 48 bits give 16 each and a top value of 65535.
  return DibIsHighBitRgb(image_) ? (1 << (DibHeader(image_)->biBitCount / 3)) - 1 : 255;
}

// ---- SER ----

bool CScopeView::OpenSer(WStringView serPath) {
  // Opened into a local object: if the file can't be opened or its first frame read, the view
  // keeps the sequence and picture it has.
  auto s = std::make_unique<SerFile>();
  if (!s->Open(serPath)) return false;
  PackedDib first = s->ReadFrame(0);
  if (!first) return false;
  ser_ = std::move(s);
  // Set before SetImage, whose steps ask for the kind: a SER view makes no thumbnail.
  kind = kSer;
  SetImage(std::move(first), {}, 0, 0, serPath, nullptr, 0, 0);
  // Tells the main window the position, here frame 0, and the number of frames.
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(ids::kMsgSerPosition, 0, static_cast<LPARAM>(ser_->FrameCount()));
  return true;
}

bool CScopeView::StepSer(int step) {
  if (!ser_) return false;
  PackedDib f = ser_->ReadFrame(step);
  // When no frame comes back, nothing has changed yet and the present picture stays.
  if (!f) return false;
  freeBlock(image_);
  image_ = f.release();
  // Frames of a SER file share one size, so zoom and scroll are left alone.
  OnImageChanged(0);
  if (CWnd* main = AfxGetMainWnd())
    main->PostMessage(ids::kMsgSerPosition, static_cast<WPARAM>(ser_->Index()), static_cast<LPARAM>(ser_->FrameCount()));
  return true;
}

// ---- drawing ----

namespace {
// A picture of 16-bit samples shown stretched from its darkest to its brightest sample, as astronomy viewers
// show their data; the samples themselves stay as they are. Null for other pictures.
QImage stretchedPicture(const void* dib) {
  if (!DibIsHighBitRgb(dib)) return {};
  const BITMAPINFOHEADER* h = DibHeader(dib);
  const int w = h->biWidth, ht = std::abs(h->biHeight);
  const uint8_t* bits = DibBits(dib);
  const size_t stride = DibStride(dib);
  auto sample = [&](int x, int y, int c) {
    // Rows are stored bottom up, with 6 bytes a pixel and the low byte of each sample first: in a
    // picture of 100 rows, y 0 reads stored row 99.
    const uint8_t* p = bits + stride * static_cast<size_t>(ht - 1 - y) + 6 * static_cast<size_t>(x) + 2 * static_cast<size_t>(c);
    return static_cast<unsigned>(p[0] | (p[1] << 8));
  };
  // Started crossed over, so that the first sample sets both.
  unsigned lo = 65535, hi = 0;
  for (int y = 0; y < ht; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) lo = std::min(lo, sample(x, y, c)), hi = std::max(hi, sample(x, y, c));
  // A flat picture has a range of 0; 1 avoids the division by zero and shows it black. With
  // samples from 1000 to 3000, a sample of 2000 becomes 1000 * 255 / 2000 = 127. The product stays
  // below 2^24, so 32 bits are enough.
  const unsigned range = hi > lo ? hi - lo : 1;
  QImage out(w, ht, QImage::Format_RGB888);
  for (int y = 0; y < ht; ++y) {
    uchar* row = out.scanLine(y);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)  // blue, green, red in the DIB; red, green, blue in the picture
        row[3 * x + 2 - c] = static_cast<uchar>((sample(x, y, c) - lo) * 255u / range);
  }
  return out;
}
}  // namespace

// Gives the picture to copy from, and in `source` the part of it that belongs under the visible
// clip. The reference points at one of the view's caches, so it is good only until
// ResetDisplayCache.
const QImage& CScopeView::displayImage(QRectF& source, const RECT& ir, const QRect& clip) {
  // stretchedPicture gives null for anything but 16-bit samples; the plain conversion on the next
  // line then steps in.
  if (cache_.isNull() && stretchDisplay_) cache_ = stretchedPicture(image_);
  if (cache_.isNull()) cache_ = DibToQImage(image_);
  const QRect visible = clip.intersected(QRect(ir.left, ir.top, ir.right - ir.left, ir.bottom - ir.top));
  if (zoom_.numerator < zoom_.denominator) {
    // Below 1:1 the picture is scaled once per zoom, smoothly, and then only copied.
    if (scaledZoom_ != zoom_ || scaled_.isNull()) {
      scaled_ = cache_.scaled(ir.right - ir.left, ir.bottom - ir.top, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      scaledZoom_ = zoom_;
    }
    // The scaled picture has the size of the image on screen, so the source is the visible part
    // merely shifted by the image's origin.
    source = QRectF(visible.left() - ir.left, visible.top() - ir.top, visible.width(), visible.height());
    return scaled_;
  }
  // From 1:1 up, the source is counted in image pixels: at 2:1 the factor is 0.5, and 400 client
  // pixels are filled from 200 image pixels.
  const double k = static_cast<double>(zoom_.denominator) / zoom_.numerator;
  source = QRectF((visible.left() - ir.left) * k, (visible.top() - ir.top) * k, visible.width() * k, visible.height() * k);
  return cache_;
}

// The order of the calls is the stacking order: background, image, preview, grid, selection,
// measurement objects, calibration line, tool rectangle, tool overlay and last DrawOver. Something
// that must stay visible has to be drawn after whatever could cover it.
void CScopeView::DrawDirect2D(RenderTarget& rt, const QRect& clip) {
  const QPalette pal = palette();
  const QColor bg = pal.color(QPalette::Dark);
  SolidColorBrush back(D2D1_COLOR_F{static_cast<float>(bg.redF()), static_cast<float>(bg.greenF()), static_cast<float>(bg.blueF()), 1});
  // QRect's right() and bottom() name the last pixel inside, while this rectangle ends just past
  // it, hence the + 1.
  rt.FillRectangle({static_cast<float>(clip.left()), static_cast<float>(clip.top()), static_cast<float>(clip.right() + 1),
                    static_cast<float>(clip.bottom() + 1)},
                   back);
  if (!HoldsImage() || !DrawsImage()) {
    DrawOver(rt, clip);
    return;
  }
  const RECT ir = GetImageRect();
  QRectF source;
  const QImage& img = displayImage(source, ir, clip);
  const QRect visible = clip.intersected(QRect(ir.left, ir.top, ir.right - ir.left, ir.bottom - ir.top));
  if (!visible.isEmpty())
    rt.DrawBitmap(img, {static_cast<float>(visible.left()), static_cast<float>(visible.top()),
                        static_cast<float>(visible.right() + 1), static_cast<float>(visible.bottom() + 1)},
                  1, false,
                  {static_cast<float>(source.left()), static_cast<float>(source.top()), static_cast<float>(source.right()),
                   static_cast<float>(source.bottom())});
  if (!preview_.isNull()) {
    const ViewGeometry g = Geometry();
    // The preview's area is kept in image pixels and converted at each paint, so it follows zoom
    // and scroll. The picture is stretched to the area, whatever its own size.
    const QPointF a = g.ImageToClient(previewArea_.topLeft()), b = g.ImageToClient(QPointF(previewArea_.right() + 1, previewArea_.bottom() + 1));
    rt.DrawBitmap(preview_, {static_cast<float>(a.x()), static_cast<float>(a.y()), static_cast<float>(b.x()), static_cast<float>(b.y())}, 1,
                  true, {0, 0, static_cast<float>(preview_.width()), static_cast<float>(preview_.height())});
  }
  CScopeApp* app = theApp();
  // The grid, in the application's colour, style and width.
  if (gridMode) {
    const BITMAPINFOHEADER* h = DibHeader(image_);
    const GridLines lines = ComputeGridLines(gridMode, gridLines, h->biWidth, h->biHeight, zoom_, resolution_, CurrentLengthUnit().ratio);
    DrawGridD2D(rt, lines, ir, static_cast<double>(zoom_.numerator) / zoom_.denominator, clip, AppGridPen());
  }
  if (selection) {
    const ViewGeometry g = Geometry();
    const QPointF a = g.ImageToClient(selection->topLeft()), b = g.ImageToClient(selection->bottomRight());
    SolidColorBrush sel(D2DColorOf(RGB(0, 120, 215)));
    rt.DrawRectangle({static_cast<float>(a.x()), static_cast<float>(a.y()), static_cast<float>(b.x()), static_cast<float>(b.y())}, sel, 1,
                     PenStrokeStyle(PS_DASH));
  }
  if (manager_) {
    const MeasureDrawState s = DrawState();
    // Labels are placed anew when the manager asks for it, just before they are drawn and with the
    // same draw state. In astronomy mode this step is skipped while the drawing still runs.
    if (manager_->NeedsRedraw() && !(app && app->astronomy)) manager_->LayoutLabels(s);
    manager_->DrawD2D(rt, s);
  }
  if (calibrateDlg_) drawCalibrationLineD2D(rt);
  if (regionTool_) drawRegionD2D(rt);
  if (toolOverlay_) {
    SolidColorBrush brush;
    const auto format = MakeTextFormat(font().family(), -static_cast<float>(std::max(12, font().pixelSize())), 400);
    toolOverlay_(rt, brush, format.get());
  }
  DrawOver(rt, clip);
}

// An empty function removes the overlay.
void CScopeView::SetToolOverlay(ToolOverlay paint) {
  toolOverlay_ = std::move(paint);
  viewport()->update();
}

void CScopeView::SetPreview(PackedDib piece, const QRect& imageArea) {
  // A null piece ends the preview. In a stretched view the piece is stretched too, by its own
  // darkest and brightest sample.
  preview_ = !piece ? QImage() : stretchDisplay_ ? stretchedPicture(piece.get()) : QImage();
  if (piece && preview_.isNull()) preview_ = DibToQImage(piece.get());
  previewArea_ = imageArea;
  viewport()->update();
}

// ---- a tool window's rectangle ----

void CScopeView::SetRegionTool(IRegionTool* tool, const QRectF& imageRect) {
  // The view stores a plain pointer and doesn't own the tool, so the tool must set null here
  // before it goes. A drag under way is dropped, so a later release reports nothing to the new
  // tool.
  regionTool_ = tool;
  regionRect_ = imageRect.normalized();
  regionDrag_ = {};
  viewport()->unsetCursor();
  viewport()->update();
}

QRectF CScopeView::regionClientBox() const {
  const ViewGeometry g = Geometry();
  return QRectF(g.ImageToClient(regionRect_.topLeft()), g.ImageToClient(regionRect_.bottomRight()));
}

void CScopeView::drawRegionD2D(RenderTarget& rt) {
  // As the live view's overlays are drawn: outline, eight handles and the caption on the top edge.
  const QRectF box = regionClientBox();
  SolidColorBrush grey(D2DColorOf(RGB(128, 128, 128)));
  auto rect = [](double l, double t, double r, double b) {
    return D2D1_RECT_F{static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b)};
  };
  rt.DrawRectangle(rect(box.left(), box.top(), box.right(), box.bottom()), grey, 1);
  // Half a handle's side in screen pixels, the same at each zoom: 3 at 96 dpi, 6 at 192. The mouse
  // handlers add 2 to it, so a press just beside a handle still takes it.
  const double h = MulDiv(3, ScreenDpiX(), 96);
  const double xs[] = {box.left(), box.center().x(), box.right()}, ys[] = {box.top(), box.center().y(), box.bottom()};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      if (i != 1 || j != 1) rt.DrawRectangle(rect(xs[i] - h, ys[j] - h, xs[i] + h + 1, ys[j] + h + 1), grey, 1);
  if (auto format = MakeTextFormat(font().family(), -static_cast<float>(std::max(12, font().pixelSize())), 400)) {
    format->paragraphAlignment = 1;  // on the top edge
    rt.DrawText(i18n_string("ids_toolbargray"), format.get(),
                rect(box.left(), 0, box.right() + MulDiv(512, ScreenDpiX(), 96), box.top()), grey);
  }
}

void CScopeView::drawCalibrationLineD2D(RenderTarget& rt) {
  const ViewGeometry g = Geometry();
  DrawCalibrationLineD2D(rt, g.ImageToClient(calibrationLine[0]), g.ImageToClient(calibrationLine[1]), g.GetImageRect(),
                         calibrateDlg_ ? calibrateDlg_->FormatResult() : WString(), font());
}

// DrawDirect2D only records; the list is played onto the painter afterwards.
void CScopeView::paintTo(QPainter& p, const QRect& clip) {
  DisplayList list;
  RenderTarget rt(&list);
  DrawDirect2D(rt, clip);
  list.Render(p);
}

void CScopeView::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  paintTo(p, e->rect());
}

void CScopeView::DrawImageGdi(CDC& dc, const RECT& dest, bool withMeasurements, int fontSize, int fontWeight) const {
  if (!HasImage()) return;
  const BITMAPINFOHEADER* h = DibHeader(image_);
  const int w = h->biWidth, ht = std::abs(h->biHeight);
  const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  if (w <= 0 || ht <= 0 || dw <= 0 || dh <= 0) return;
  dc.StretchImage(DibToQImage(image_), dest, RECT{0, 0, w, ht});
  // The origin moves by the corner of `dest` from wherever the caller had it, so grid and objects
  // can be drawn from 0,0. It is put back at the end.
  const POINT before = dc.SetViewportOrg(dc.GetViewportOrg().x + dest.left, dc.GetViewportOrg().y + dest.top);
  if (gridMode)
    DrawGridGdi(dc, ComputeGridLines(gridMode, gridLines, w, ht, {1, 1}, resolution_, CurrentLengthUnit().ratio), w, ht, dw, dh,
                AppGridPen());
  // The scale goes over as a reduced fraction: an image 3000 wide drawn 4500 wide has the divisor
  // 1500 and gives 3/2. It comes from the widths alone, so `dest` should keep the image's aspect.
  if (withMeasurements && manager_) manager_->DrawGdi(dc, MeasureDrawState{{0, 0}, dw / std::gcd(dw, w), w / std::gcd(dw, w)}, true, fontSize, fontWeight);
  dc.SetViewportOrg(before.x, before.y);
}

PackedDib CScopeView::RenderForExport(bool withMeasurements, int fontSize, int fontWeight) {
  if (!HasImage()) return {};
  const BITMAPINFOHEADER* h = DibHeader(image_);
  DisplayList list;
  CDC dc(&list);
  // Drawn at the image's own size, one to one. The picture made from the list has 8 bits a sample,
  // also when the image has 16.
  DrawImageGdi(dc, RECT{0, 0, h->biWidth, std::abs(h->biHeight)}, withMeasurements, fontSize, fontWeight);
  const QImage out = list.RenderToImage(h->biWidth, std::abs(h->biHeight));
  PackedDib d = QImageToDib(out.convertToFormat(QImage::Format_RGB888));
  // The rendered picture knows nothing of the source's resolution, so the header fields are copied
  // across.
  if (d) {
    d.header()->biXPelsPerMeter = h->biXPelsPerMeter;
    d.header()->biYPelsPerMeter = h->biYPelsPerMeter;
  }
  return d;
}

PackedDib CScopeView::ExportImageWithMeasurements() {
  CScopeApp* app = theApp();
  if (!HasImage() || !app) return {};
  CExportOptionsDlg options(std::abs(DibHeader(image_)->biHeight), *app, this);
  // Without confirmation the result is an empty DIB, which the caller has to tell from a picture.
  if (!ConfirmExportOptions(options, *app, manager_ && manager_->HasObjects())) return {};
  return RenderForExport(true, options.options.fontSize, options.options.FontWeight());
}

bool CScopeView::CopyImageToClipboard() {
  if (!HasImage()) return false;
  const BITMAPINFOHEADER* h = DibHeader(image_);
  PackedDib part;
  if (selection) {
    // Edges + 0.5, truncated.
    const int l = static_cast<int>(selection->left() + 0.5), t = static_cast<int>(selection->top() + 0.5);
    // A selection from x 10.4 to 20.6 gives 10 and 21; the right edge is exclusive, so 11 columns
    // are copied.
    const int r = static_cast<int>(selection->right() + 0.5), b = static_cast<int>(selection->bottom() + 0.5);
    const QImage img = DibToQImage(image_, true).copy(QRect(l, t, r - l, b - t));
    part = QImageToDib(img);
  } else {
    part = PackedDib::CopyOf(image_);
  }
  if (!part) return false;
  (void)h;
  const auto* p = static_cast<const uint8_t*>(part.get());
  return Clipboard().SetDib(std::vector<uint8_t>(p, p + part.contentSize()));
}

// ---- input ----

void CScopeView::forwardInput(UINT message, UINT keyFlags, QPoint client) {
  if (!manager_) return;
  const int type = CurrentMeaType();
  // Types 2 to 40 draw new objects, which need a layer to go into, so a missing one is made here.
  // The select tool, type 1, makes none, and its input ends at the next line while there is no
  // layer.
  if (type >= 2 && type <= 40 && !manager_->HasCurrentLayer()) manager_->EnsureCurrentLayer();
  if (!manager_->HasCurrentLayer()) return;
  POINT p{client.x(), client.y()};
  Geometry().ClientToImage(p);
  manager_->OnInput(message, keyFlags, p);
  viewport()->update();
}

namespace {
UINT keyFlagsOf(Qt::MouseButtons b, Qt::KeyboardModifiers m) { return MouseKeyFlagsOf(b, m); }
}  // namespace

// The press goes to the first that claims it: a tool's rectangle, the calibration line, the
// measurement tool, and last the plain selection. The move and release handlers follow the same
// order.
void CScopeView::mousePressEvent(QMouseEvent* e) {
  setFocus();
  const QPointF img = Geometry().ClientToImageF(e->pos());
  if (regionTool_ && e->button() == Qt::LeftButton) {
    if (const int edges = HitRegion(regionClientBox(), e->pos(), MulDiv(3, ScreenDpiX(), 96) + 2)) {
      // Keeps the rectangle as it is at the press; each move is computed from this one and not
      // from the previous move's result. A press that misses the rectangle goes on to the modes
      // below.
      regionDrag_ = {edges, e->pos(), regionRect_};
      return;
    }
  }
  if (mouseMode == kCalibrationLine && e->button() == Qt::LeftButton) {
    const ViewGeometry g = Geometry();
    const double h = MulDiv(6, ScreenDpiX(), 96);
    // The loop doesn't stop at a hit, so where both ends lie together the second one is taken.
    for (int i = 0; i < 2; ++i) {
      const QPointF c = g.ImageToClient(calibrationLine[i]);
      if (std::abs(c.x() - e->pos().x()) <= h && std::abs(c.y() - e->pos().y()) <= h) dragEnd_ = i;
    }
    // In calibration mode a press that hits neither end is used up too, so that no selection
    // begins.
    return;
  }
  if (manager_ && CurrentMeaType() != 0) {
    forwardInput(e->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, keyFlagsOf(e->buttons(), e->modifiers()), e->pos());
    return;
  }
  if (e->button() == Qt::LeftButton && HasImage()) {
    dragStart_ = img;
    // A click without a drag therefore clears the selection.
    selection.reset();
    viewport()->update();
  }
}

void CScopeView::mouseMoveEvent(QMouseEvent* e) {
  const QPointF img = Geometry().ClientToImageF(e->pos());
  // Done ahead of the modes, each of which may return early, so the rulers and the pixel readout
  // follow the cursor in all of them.
  NotifyRulerPosition(e->pos());
  trackCursor(img);
  if (regionTool_) {
    if (regionDrag_.edges && HasImage()) {
      const BITMAPINFOHEADER* h = DibHeader(image_);
      const ViewGeometry g = Geometry();
      // Both points are converted with the present geometry, so the difference is in image pixels:
      // 40 client pixels at 2:1 move the rectangle by 20.
      regionRect_ = DragRegion(regionDrag_.start, regionDrag_.edges, img - g.ClientToImageF(regionDrag_.from),
                               QRectF(0, 0, h->biWidth, std::abs(h->biHeight)));
      viewport()->update();
      return;
    }
    // With no drag under way the cursor shows what a press here would take hold of, using the same
    // reach as mousePressEvent. The move then goes on to the modes below.
    viewport()->setCursor(RegionCursor(HitRegion(regionClientBox(), e->pos(), MulDiv(3, ScreenDpiX(), 96) + 2)));
  }
  if (dragEnd_ >= 0 && HasImage()) {
    const BITMAPINFOHEADER* h = DibHeader(image_);
    calibrationLine[dragEnd_] = QPointF(std::clamp(img.x(), 0.0, static_cast<double>(h->biWidth)), std::clamp(img.y(), 0.0, static_cast<double>(h->biHeight)));
    // The dialog gets the clamped ends, so its result belongs to the line as drawn.
    if (calibrateDlg_) calibrateDlg_->SetLine(calibrationLine[0], calibrationLine[1]);
    viewport()->update();
    return;
  }
  if (manager_ && CurrentMeaType() != 0) {
    forwardInput(WM_MOUSEMOVE, keyFlagsOf(e->buttons(), e->modifiers()), e->pos());
    return;
  }
  if (dragStart_) {
    // Spanned from the press point each time; normalizing allows for drags to the left or upwards.
    selection = QRectF(*dragStart_, img).normalized();
    ClampSelection();
    viewport()->update();
  }
}

void CScopeView::mouseReleaseEvent(QMouseEvent* e) {
  if (regionDrag_.edges) {
    // The drag is cleared before the tool is told, so RegionChanged may itself set another
    // rectangle. The tool hears once, at the release; until then just the view's own copy moves.
    regionDrag_ = {};
    if (regionTool_) regionTool_->RegionChanged(regionRect_);
    return;
  }
  if (dragEnd_ >= 0) {
    dragEnd_ = -1;
    return;
  }
  if (manager_ && CurrentMeaType() != 0) {
    forwardInput(e->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP, keyFlagsOf(e->buttons(), e->modifiers()), e->pos());
    return;
  }
  dragStart_.reset();
}

void CScopeView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (manager_ && CurrentMeaType() != 0) forwardInput(WM_LBUTTONDBLCLK, keyFlagsOf(e->buttons(), e->modifiers()), e->pos());
}

void CScopeView::keyPressEvent(QKeyEvent* e) {
  // Tested before the tools see the key, so Escape leaves full screen even with a tool active.
  if (e->key() == Qt::Key_Escape && IsFullScreen()) {
    leaveFullScreen();
    return;
  }
  if (manager_ && CurrentMeaType() != 0) {
    const UINT mods = (e->modifiers() & Qt::ShiftModifier ? MK_SHIFT : 0) | (e->modifiers() & Qt::ControlModifier ? MK_CONTROL : 0);
    if (e->key() == Qt::Key_Shift || e->key() == Qt::Key_Control) {
      // Shift or Ctrl in measurement mode: a move at the cursor, so that the tool applies its constraint.
      const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
      // The flag marks a move that a key caused and not the mouse.
      const UINT f = kMeasureSyntheticMove | (e->key() == Qt::Key_Control ? MK_CONTROL : 0u) | (e->key() == Qt::Key_Shift ? MK_SHIFT : 0u);
      forwardInput(WM_MOUSEMOVE, f, at);
      return;
    }
    // For a key message the point carries the key in x, as a Qt key code and not a Windows one.
    POINT p{static_cast<LONG>(e->key()), 0};
    if (manager_->HasCurrentLayer()) manager_->OnInput(WM_KEYDOWN, mods, p);
    viewport()->update();
    return;
  }
  // With no tool active the scroll area gets the key, so the arrow keys scroll.
  QAbstractScrollArea::keyPressEvent(e);
}

void CScopeView::keyReleaseEvent(QKeyEvent* e) { QAbstractScrollArea::keyReleaseEvent(e); }

void CScopeView::wheelEvent(QWheelEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    // Only the sign of the turn counts: one event is one zoom step, however far the wheel moved.
    ZoomStep(e->angleDelta().y() > 0 ? 1 : -1);
    e->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(e);
}

// ---- commands ----

bool CScopeView::editPrologue(bool refuseDeep) {
  if (!CanEditImage()) return false;
  if (refuseDeep && IsHighBitRgb()) return false;
  // Image commands call this before they touch a pixel: the history receives the picture as it is
  // before the edit, and the command pushes the result afterwards. Without this step there would
  // be no state to go back to. False means that the edit must not happen.
  UndoHistory::Instance().FillBase(m_hWnd, image_);
  return true;
}

void CScopeView::OnEditUndo() { UndoHistory::Instance().Undo(m_hWnd); }
void CScopeView::OnUpdateEditUndo(CCmdUI* ui) { ui->Enable(UndoHistory::Instance().CanUndo(m_hWnd)); }
void CScopeView::OnEditRedo() { UndoHistory::Instance().Redo(m_hWnd); }
void CScopeView::OnUpdateEditRedo(CCmdUI* ui) { ui->Enable(UndoHistory::Instance().CanRedo(m_hWnd)); }

void CScopeView::OnEditCopy() {
  CScopeApp* app = theApp();
  // Objects go first: with one current in the measurement layer the shapes are copied, otherwise
  // the picture.
  if (manager_ && !(app && app->astronomy) && manager_->HasCurrentObject()) {
    manager_->CopyShapes();
    return;
  }
  CopyImageToClipboard();
}
void CScopeView::OnUpdateEditCopy(CCmdUI* ui) { ui->Enable(HasImage()); }

void CScopeView::OnEditPaste() {
  CScopeApp* app = theApp();
  bool pasted = false;
  if (manager_ && !(app && app->astronomy)) {
    if (manager_->HasCurrentLayer()) {
      pasted = manager_->Paste();
    } else if (!manager_->HasLayers()) {
      // An image without layers gets one to take the shapes. If layers exist but none is current,
      // nothing is pasted into them.
      manager_->NewLayer();
      pasted = manager_->Paste();
      // After a paste into a fresh layer the select tool is switched on by way of the main window,
      // as if the user had chosen it.
      if (pasted)
        if (CWnd* main = AfxGetMainWnd()) ::SendMessage(main->m_hWnd, WM_COMMAND, kCmdSelectTool, 0);
    }
  }
  // A picture on the clipboard opens as a new image.
  if (!pasted && app)
    if (auto dib = Clipboard().GetDib())
      if (PackedDib d = PackedDib::FromBytes(dib->data(), dib->size())) app->NewImageFrame(std::move(d), NewImageArgs{});
  viewport()->update();
}

void CScopeView::OnEditDelete() {
  if (manager_ && manager_->HasCurrentLayer()) manager_->DeleteSelection(false);
  viewport()->update();
}
void CScopeView::OnEditCut() {
  if (manager_ && manager_->HasCurrentLayer()) manager_->DeleteSelection(true);
  viewport()->update();
}
void CScopeView::OnSelectAll() {
  if (manager_ && manager_->HasCurrentLayer()) manager_->SelectAll();
  viewport()->update();
}
void CScopeView::OnUpdateMeasureEdit(CCmdUI* ui) {
  CScopeApp* app = theApp();
  const bool paste = ui->m_nID == ids::kCmdEditPaste;
  // Mirrors OnEditPaste: paste also works without layers, because a layer is made then, and in any
  // mode when the clipboard holds a picture. Cut, delete and select all need a current layer.
  const bool measure = manager_ && !(app && app->astronomy) && (manager_->HasCurrentLayer() || (paste && !manager_->HasLayers()));
  ui->Enable(measure || (paste && Clipboard().HasDib()));
}

void CScopeView::OnOrder(UINT id) {
  CScopeApp* app = theApp();
  if (!manager_ || !manager_->HasCurrentLayer() || (app && app->astronomy)) return;
  // The ids from kCmdOrderTop on are consecutive, so the difference is the manager's number for
  // the kind of reordering.
  manager_->OrderSelection(static_cast<int>(id - kCmdOrderTop));
  viewport()->update();
}
void CScopeView::OnMeasureFile(UINT id) {
  if (!manager_) return;
  if (id == kCmdMeasureExport)
    manager_->ExportMeasurements(this);
  else
    manager_->ImportMeasurements(this);
  viewport()->update();
}
void CScopeView::OnLayerCommand(UINT id) {
  CScopeApp* app = theApp();
  if (!manager_ || (app && app->astronomy)) return;
  manager_->RunLayerCommand(id, this);
  viewport()->update();
}
void CScopeView::OnUpdateLayerCommand(CCmdUI* ui) {
  CScopeApp* app = theApp();
  ui->Enable(manager_ && !(app && app->astronomy) && manager_->CanRunLayerCommand(ui->m_nID));
}

void CScopeView::OnUserType(UINT id) {
  if (!manager_ || !manager_->ChooseUserType(static_cast<int>(id - kCmdMeaobjFirst))) return;
  // Set only after the manager has accepted the choice, since type 40 alone doesn't say which
  // user-defined type is meant.
  SetCurrentMeaType(40);
  viewport()->update();
}
// One item per user-defined type from 32000 on; the items past the list are hidden.
void CScopeView::OnUpdateUserType(CCmdUI* ui) {
  const auto items = manager_ ? manager_->UserTypeMenu(CurrentMeaType() != 0) : std::vector<IMeasureManager::TypeMenuItem>{};
  const size_t i = ui->m_nID - kCmdMeaobjFirst;
  if (i >= items.size()) {
    // With an empty list the first item stays visible but disabled, so the pop-up isn't left
    // blank.
    ui->Show(i == 0);
    ui->Enable(FALSE);
    return;
  }
  ui->Show(true);
  ui->SetText(items[i].text);
  ui->Enable(items[i].enabled);
  ui->SetCheck(items[i].checked ? 1 : 0);
}

void CScopeView::OnSelectTool() {
  if (manager_) {
    // The tool in hand is cancelled while its type is still the current one, and -1 clears the
    // user-defined choice.
    manager_->CancelAll();
    manager_->ChooseUserType(-1);
  }
  SetCurrentMeaType(1);
  viewport()->update();
}

bool CScopeView::CanMeasure() const {
  CScopeApp* app = theApp();
  return manager_ && HasImage() && !(app && app->astronomy);
}

void CScopeView::OnMeaType(UINT id) {
  if (!CanMeasure()) return;
  manager_->CancelAll();
  manager_->ChooseUserType(-1);
  SetCurrentMeaType(static_cast<int>(id - kCmdMeaTypeBase));
  viewport()->update();
}

// The select tool, the built-in types' tools and the scale bar: checked while their type is the current one.
void CScopeView::OnUpdateMeaType(CCmdUI* ui) {
  ui->Enable(CanMeasure());
  // The scale bar command inserts an object at once and is no lasting mode, so it gets neither a
  // check mark nor a new text.
  if (ui->m_nID == kCmdScaleBar) return;
  const int type = ui->m_nID == kCmdSelectTool ? 1 : static_cast<int>(ui->m_nID - kCmdMeaTypeBase);
  ui->SetCheck(CurrentMeaType() == type ? 1 : 0);
  if (type != 1) ui->SetText(MeaToolName(type));
}

void CScopeView::OnScaleBar() {
  if (!CanMeasure()) return;
  const BITMAPINFOHEADER* h = DibHeader(image_);
  const QPointF c = Geometry().ClientToImageF(QPointF(viewport()->rect().center()));
  // The window's centre can lie off the image, so it is moved to the nearest pixel: x is at most
  // 999 in an image 1000 wide.
  const POINT centre{std::clamp(static_cast<LONG>(std::lround(c.x())), LONG{0}, static_cast<LONG>(h->biWidth - 1)),
                     std::clamp(static_cast<LONG>(std::lround(c.y())), LONG{0}, static_cast<LONG>(std::abs(h->biHeight) - 1))};
  manager_->InsertScaleBar(centre);
  // Ends with the select tool, so the next press doesn't draw with the tool used before.
  OnSelectTool();
}

void CScopeView::OnUpdateOrder(CCmdUI* ui) { ui->Enable(manager_ && manager_->HasCurrentLayer() && manager_->CanOrderSelection()); }

void CScopeView::OnFlip(UINT id) {
  if (!editPrologue(false)) return;
  const bool horizontal = id == kCmdFlipHorizontal;
  // The flip works on the block in place; a result other than 1 ends here, without an undo step or
  // a modified mark.
  if ((horizontal ? DibFlipHorizontal(image_) : DibFlipVertical(image_)) != 1) return;
  // Pushed after the flip, as the history already has the earlier picture from editPrologue.
  UndoHistory::Instance().Push(m_hWnd, i18n_string(horizontal ? "ids_pdfliphorz" : "ids_pdflipvert"), image_);
  OnImageChanged(0);
  MarkImageEdited(true);
}
void CScopeView::OnUpdateImageEdit(CCmdUI* ui) {
  ui->Enable(CanEditImage() && !(ui->m_nID == kCmdFlipHorizontal && DibHeader(image_)->biBitCount == 16));
}

void CScopeView::OnZoom(UINT id) {
  switch (id) {
    case kCmdZoomIn: ZoomStep(1); break;
    case kCmdZoomOut: ZoomStep(-1); break;
    case kCmdZoomFit: ZoomStep(-3); break;
    default: ZoomStep(0); break;
  }
}
void CScopeView::OnUpdateZoom(CCmdUI* ui) {
  if (!HasImage()) return ui->Enable(FALSE);
  if (ui->m_nID == kCmdZoomIn) ui->Enable(ZoomStepAt(kZoomStepCount - 1) != zoom_);
  else if (ui->m_nID == kCmdZoomOut) ui->Enable(ZoomStepAt(0) != zoom_);
  else ui->Enable(TRUE);
}

WString ZoomPercentText(ZoomRatio z) {
  const double percent = 100.0 * z.numerator / z.denominator;
  // Values that would print with a zero tenth show as whole numbers: 66.96 reads 67%, while 1/3
  // reads 33.3%.
  return std::abs(percent - std::round(percent)) < 0.05 ? Format(u"%d%%", static_cast<int>(std::lround(percent)))
                                                        : Format(u"%.1f%%", percent);
}

std::optional<ZoomRatio> ParseZoomPercent(WStringView text) {
  const WString t = Trim(text);
  // The texts of the steps are compared first, so a step chosen by its text comes back as its
  // exact ratio: 33.3% for a step of 1/3 stays 1/3 and doesn't turn into 333/1000.
  for (int i = 0; i < kZoomStepCount; ++i)
    if (ZoomPercentText(ZoomStepAt(i)) == t) return ZoomStepAt(i);
  bool ok = false;
  const double percent = WToQt(t).remove('%').trimmed().toDouble(&ok);
  // Written as !(percent > 0) so that NaN is refused too. The upper limit keeps the tenths at 10
  // million or less, which fits an int.
  if (!ok || !(percent > 0) || percent > 1e6) return std::nullopt;
  // Tenths of a percent as a ratio of small integers.
  int a = static_cast<int>(std::lround(percent * 10)), b = 1000;
  // 0.04 percent rounds to no tenths at all and is refused.
  if (a <= 0) return std::nullopt;
  // Euclid's algorithm leaves the greatest common divisor in x: 12.5 percent starts as 125/1000,
  // the divisor is 125, and the ratio is 1/8.
  int x = a, y = b;
  while (y) {
    const int r = x % y;
    x = y;
    y = r;
  }
  return ClampZoom({a / x, b / x});
}

void CScopeView::OnZoomBox() {
  CScopeApp* app = theApp();
  CMainFrame* main = app ? app->MainFrame() : nullptr;
  QComboBox* box = main && main->MainToolBar() ? main->MainToolBar()->Combo(ids::kComboZoom) : nullptr;
  if (!box) return;
  // Text that can't be read leaves the zoom as it is; the next update writes the present
  // percentage back into the box.
  if (const auto z = ParseZoomPercent(QtToW(box->currentText()))) SetZoomRatio(z->numerator, z->denominator);
  // Takes the focus from the box, so that keys reach the view again.
  setFocus();
}

void CScopeView::OnUpdateZoomBox(CCmdUI* ui) {
  ui->Enable(HasImage());
  ui->SetText(ZoomPercentText(zoom_));
}

void CScopeView::OnGrid(UINT id) { SetGridMode(id == kCmdGridNone ? 0 : 1); }
void CScopeView::OnUpdateGrid(CCmdUI* ui) {
  ui->Enable(HasImage());
  // These two commands cover modes 0 and 1; with mode 2 or 3 set neither is marked.
  ui->SetRadio(ui->m_nID == kCmdGridNone ? gridMode == 0 : gridMode == 1);
}

void CScopeView::OnUpdateCalibrate(CCmdUI* ui) { ui->Enable(HasImage() && !calibrateDlg_); }

void CScopeView::OnUpdateSave(CCmdUI* ui) { ui->Enable(HasImage() && kind != kSer); }

void CScopeView::OnFilePrint() { PrintViewWithDialog(*this, this); }
void CScopeView::OnFilePrintPreview() { PreviewView(*this, this); }
void CScopeView::OnUpdatePrint(CCmdUI* ui) { ui->Enable(HasImage()); }

void CScopeView::OnSerStep(UINT id) { StepSer(id == kCmdSerNext ? 1 : SerFile::kPrevious); }
void CScopeView::OnUpdateSerStep(CCmdUI* ui) {
  if (!ser_) return ui->Enable(FALSE);
  const int i = ser_->Index(), n = ser_->FrameCount();
  // Of 10 frames the last has index 9, so the next command is on up to index 8 and the previous
  // one from index 1.
  ui->Enable(ui->m_nID == kCmdSerNext ? (n > 0 && i + 1 < n) : (n > 0 && i > 0));
}

void CScopeView::OnUpdateCalibrationPane(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetText(CalibrationPaneText());
}

// The current unit or the unit table changed (events 18 and 17): the rulers count in the new unit and the
// labels are laid out again with their new texts.
namespace {
std::vector<CScopeView::MeasureEventHook>& measureEventHooks() {
  // Made at the first call, so it exists whichever code adds a hook first. The list is shared by
  // the views and has no way to take a hook out, so what a hook captures must last as long as the
  // process.
  static std::vector<CScopeView::MeasureEventHook> hooks;
  return hooks;
}
}  // namespace

void CScopeView::AddMeasureEventHook(MeasureEventHook hook) {
  if (hook) measureEventHooks().push_back(std::move(hook));
}

LRESULT CScopeView::OnMeasureBroadcast(WPARAM event, LPARAM) {
  if (manager_) manager_->OnMeasureEvent(static_cast<int>(event), nullptr);
  // The manager has handled the event by now, so a hook finds it up to date. A hook must not add
  // another one from here, as growing the list would invalidate the loop.
  for (const MeasureEventHook& h : measureEventHooks()) h(*this, static_cast<int>(event));
  viewport()->update();
  RulersFollow();
  return 0;
}

LRESULT CScopeView::OnMeasureCancel(WPARAM, LPARAM) {
  if (CScopeApp* app = theApp(); app && app->hooks.cancelAllTools) app->hooks.cancelAllTools();
  return 0;
}

LRESULT CScopeView::OnOpenFile(WPARAM, LPARAM) {
  // The path was passed on with the message; the unique_ptr takes it over and frees it on each way
  // out.
  std::unique_ptr<WString> p = TakePayload<WString>();
  if (!p || p->empty()) return 0;
  ImageFile f;
  std::string why;
  if (KindOfPath(*p) == ImageFileKind::Ser) {
    if (OpenSer(*p)) return 0;
  } else if (OpenImageFile(*p, f, &why)) {
    // The measurement data and resolution stored in the file go in with the picture. Display sizes
    // of 0 ask for a fit to the window.
    SetImage(std::move(f.dib), std::move(f.measureData), 0, 0, *p, &f.info, 0, f.resolution);
    return 0;
  }
  AfxMessageBox(Format(u"%s: %s", i18n_string("ids_erropenfile"), *p), MB_ICONWARNING);
  return 0;
}

// ---- files ----

std::vector<uint8_t> CScopeView::MeasureDataToSave() const {
  CScopeApp* app = theApp();
  const bool with = !app || app->GetProfileInt(u"Settings", u"CaptureWithMeasurement", 1) == 1;
  // The full data when the setting allows it and there are layers or a resolution, else the
  // resolution alone, else nothing.
  if (with && manager_ && (manager_->HasLayers() || resolution_ > kEpsilon)) return manager_->Save();
  // With the measurements left out, the resolution is still written, so the calibration isn't
  // lost.
  if (resolution_ > kEpsilon) return HeadOnlyMeasureData(resolution_);
  return {};
}

bool CScopeView::Save() {
  if (!HasImage()) return false;
  // Writing back needs a path with a file behind it, and a SER sequence is never overwritten by a
  // single frame; otherwise the user is asked for a name.
  if (path.empty() || !fileBacked || KindOfPath(path) == ImageFileKind::Ser) return SaveAs();
  return SaveToFile(path);
}

bool CScopeView::SaveAs() {
  if (!HasImage()) return false;
  FileDialogRequest r;
  r.filter = ImageFileFilter(true);
  r.defaultExt = IsHighBitRgb() ? u"tif" : u"png";
  r.initialPath = path.empty() ? title + u"." + r.defaultExt : path;
  auto chosen = FileDialogs().Save(this, r);
  return chosen && SaveToFile(*chosen);
}

bool CScopeView::CanQuickSave() const {
  return HasImage() && (kind == kImage || kind == kStitch || kind == kEdf);
}

bool CScopeView::QuickSave() {
  CScopeApp* app = theApp();
  if (!app || !CanQuickSave()) return false;
  WString folder;
  if (!GetProfileSavePath(this, folder, u"QuickSave", true)) {
    AfxMessageBox(Format(u"%s: %s", i18n_string("ids_errsavefile"), folder), MB_ICONWARNING);
    return false;
  }
  const WString written = app->MakeCaptureFilePath(&folder, nullptr, false, IsHighBitRgb(), 0, nullptr, true);
  if (written.empty()) return false;
  const bool saved = SaveToFile(written);
  // Released whether or not the file was written, so a failed save doesn't hold on to the name.
  app->ReleaseCapturePath(written);
  return saved;
}

bool CScopeView::SaveToFile(const WString& target) {
  if (!HasImage()) return false;
  const std::vector<uint8_t> measurements = MeasureDataToSave();
  std::string why;
  if (!SaveImageFile(target, image_, &info_, &measurements, resolution_, &why)) {
    AfxMessageBox(Format(u"%s: %s\n%s", i18n_string("ids_errsavefile"), target, Utf8ToW(why)), MB_ICONWARNING);
    return false;
  }
  // Changed only once the file is written: after a failure path, title and modified marks stay as
  // they were.
  path = target;
  fileBacked = true;
  title = QtToW(QFileInfo(WToQt(path)).fileName());
  modifiedImage = modifiedMeasure = false;
  // The saved picture is the new reference, so undoing back to it later clears the modified mark
  // again.
  savedDigest_ = brivo::Md5(image_, DibContentSize(image_));
  UpdateTitle();
  return true;
}

bool CScopeView::OpenInExternalApplication() {
  CScopeApp* app = theApp();
  // QuickSave writes the image as it is now and stores the new file in `path`, so the program
  // started below opens that file and not an older one.
  if (!app || app->externalProgram.empty() || !QuickSave()) return false;
  return ShellOps().Run(app->externalProgram, {path});
}

bool CScopeView::QuerySave() {
  // An image that has no file yet (a snapped, pasted or composed one) would be lost as an edited one would.
  const bool neverSaved = !fileBacked && (kind == kImage || kind == kStitch || kind == kEdf);
  if (!(modifiedImage || modifiedMeasure || neverSaved) || !HasImage() || kind == kSer) return true;
  const int r = AfxMessageBox(i18n_format(i18n_string("ids_savechanges"), {title}), MB_YESNOCANCEL | MB_ICONQUESTION);
  // False keeps the window open: on Cancel, and on Yes when the save fails or its dialog is
  // cancelled. No lets the window close and gives up the changes.
  if (r == IDCANCEL) return false;
  if (r == IDYES) return Save();
  return true;
}

CMDIChildWnd* CScopeView::ParentFrame() const {
  // Climbs through the parents, since the frame need not be the direct one. Null while full
  // screen, when the view has no parent.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<CMDIChildWnd*>(w)) return f;
  return nullptr;
}

void CScopeView::NotifyRulerPosition(QPoint client) {
  CMDIChildWnd* f = ParentFrame();
  if (!f) return;
  // mapTo needs an ancestor of the viewport as its target, which ParentFrame ensures.
  const QPoint at = viewport()->mapTo(f, client);
  ::SendMessage(f->m_hWnd, kMsgRulerPosition, static_cast<WPARAM>(at.x()), static_cast<LPARAM>(at.y()));
}

void CScopeView::RulersFollow() {
  if (CMDIChildWnd* f = ParentFrame()) ::SendMessage(f->m_hWnd, kMsgRulersFollow, 0, 0);
}

CScopeView* ActiveScopeView() {
  CScopeApp* app = theApp();
  CMainFrame* f = app ? app->MainFrame() : nullptr;
  CMDIChildWnd* c = f ? f->MDIGetActive() : nullptr;
  // Null also when the active window's view is of another class, so callers have to test the
  // result.
  return c ? dynamic_cast<CScopeView*>(c->GetActiveView()) : nullptr;
}
