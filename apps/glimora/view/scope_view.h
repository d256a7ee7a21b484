// The image view: the packed DIB of an image window with its information, resolution, path and title, drawn at
// a zoom with a grid, a selection and the calibration line, with the measurement manager over it; its undo
// history, its edit commands and its file commands.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "image/capture_info.h"
#include "image/dib.h"
#include "image/ser.h"
#include "shell/callbacks.h"
#include "view/geometry.h"
#include "view/measure_hook.h"
#include "view/region_edit.h"
#include "widgets/wnd.h"

class CCalibrateDlg;
class CDC;
class CMDIChildWnd;
class RenderTarget;
class SolidColorBrush;
struct TextFormat;

// The one view of the process shown full screen (an image view or the live view); null when none.
QWidget*& FullScreenView();

class CScopeView : public QtWnd<QAbstractScrollArea> {
  GL_DECLARE_MESSAGE_MAP(CScopeView)
 public:
  enum Kind { kImage = 0, kLive = 1, kPlayback = 2, kSer = 3, kStitch = 4, kEdf = 5 };
  enum MouseMode { kTracking = 0, kGreyRegion = 3, kCalibrationLine = 4, kToolRegion = 5 };

  explicit CScopeView(int kind = kImage, QWidget* parent = nullptr);
  ~CScopeView() override;

  int kind;
  // ---- the image ----
  // Puts a new image into the view (ownership passes): measurement data (loaded into the manager), the display
  // size (0, 0: the image's), the title or path (empty: a running "%04u"; "*text": the title; else a path),
  // the information, the flag byte and the resolution (below 2^-52: the view's own). Records the undo step
  // "ids_open".
  void SetImage(PackedDib dib, std::vector<uint8_t> measureData, int displayWidth, int displayHeight,
                WStringView pathOrTitle, const CaptureInfo* info, uint8_t flag, double resolution);
  // Replaces the image (undo mode -1: no undo step, 0: one named "ids_open"); marks the view modified.
  void ReplaceImage(PackedDib dib, WStringView undoText, int undoMode, int redrawFlags);
  // The restore function of the undo history: a copy of the block becomes the image.
  bool RestoreImage(const uint8_t* dib, size_t size);
  // After the image changed: flags 0 repaints; bit 0 recomputes zoom, scroll sizes and the image rectangle.
  void OnImageChanged(int flags);
  void MarkImageEdited(bool redraw);
  void ResetDisplayCache();
  void UpdateTitle();
  void SetResolution(double pixelsPerMetre);
  double resolution() const { return resolution_; }

  // Whether the image is there for image commands and image lists; a live view answers false while it runs.
  virtual bool HasImage() const { return image_ != nullptr; }
  // Whether the view holds an image block at all (what zoom, scrolling and drawing go by).
  bool HoldsImage() const { return image_ != nullptr; }
  // Lets go of the image: the view shows none (a live run that left no result).
  void DropImage();
  bool CanEditImage() const;
  bool IsHighBitRgb() const { return DibIsHighBitRgb(image_); }
  const void* Image() const { return image_; }
  // The image slot: the address of the view's DIB pointer (a C heap block); who replaces the block frees the
  // old one and stores the new one here, then calls OnImageChanged.
  void** ImageSlot() { return &image_; }
  const CaptureInfo& Info() const { return info_; }

  WString path, title;
  bool fileBacked = false;
  bool modifiedImage = false, modifiedMeasure = false;
  uint32_t flags = 0;  // bit 1: part of a colour composite
  uint8_t focusFlag = 0;
  // The title the frame shows: "*" while modified, then the file name or the title.
  WString FrameTitle() const;

  // ---- zoom and scroll ----
  ViewGeometry Geometry() const;
  ZoomRatio Zoom() const { return zoom_; }
  // Limited to 1/20 … 16/1, keeping the image point at the centre of the view.
  void SetZoomRatio(int numerator, int denominator);
  // 1 a step in, -1 a step out, 0 to 1:1, -3 to fit the window.
  void ZoomStep(int step);
  bool ClientToImage(POINT& p) const;
  RECT GetImageRect() const;
  // Full screen (command 30234, live and playback views; process-wide, one view at a time): the view leaves
  // its frame for the whole monitor of the main frame, which hides, and fits its zoom; leaving puts it back
  // with the zoom and scroll position it had. Escape leaves too.
  void OnFullScreen();
  bool IsFullScreen() const;

  // ---- grid and selection ----
  int gridMode = 0;
  std::vector<GridLineRecord> gridLines;
  // Stores the mode in the view and as "Ruler"/"Grid"; mode 2 empties the records when the first is a divide one.
  void SetGridMode(int mode);
  std::optional<QRectF> selection;  // image pixels
  void ClampSelection();
  int mouseMode = kTracking;

  // ---- calibration ----
  bool calibrating() const { return !calibrateDlg_.isNull(); }
  QPointF calibrationLine[2];
  void InitCalibrationLine();
  // The calibration command (31002): the zoom question, the line, the calibration window.
  void OnCalibrate();
  // Closes the calibration window and every child window whose kToolWindowProperty is set.
  void CloseToolDialogs();
  static constexpr const char* kToolWindowProperty = "glimoraToolWindow";
  // What another area does after the view took a broadcast measurement event (17, 18: the length unit).
  using MeasureEventHook = std::function<void(CScopeView&, int event)>;
  static void AddMeasureEventHook(MeasureEventHook hook);
  // The text of status pane 31262.
  static WString CalibrationPaneText();
  // The text of status pane 122: the image pixel under the cursor and its value (empty off the image).
  WString CursorPaneText() const;

  // ---- a tool window's rectangle (the grey calibration's, overlay 4) ----
  // While a tool is set the view draws its rectangle with handles under the caption "ids_toolbargray" and the
  // left button moves it (inside) or resizes it (a handle); the tool hears each finished drag. Null ends it.
  void SetRegionTool(IRegionTool* tool, const QRectF& imageRect);
  IRegionTool* RegionTool() const { return regionTool_; }
  QRectF RegionRect() const { return regionRect_; }

  // ---- a tool window's drawing over the picture (the manual count's marks) ----
  // Drawn last on the screen, with the view's render target, a solid-colour brush and the view's text format
  // (null when it has none). One at a time: the owner sets it and clears it with an empty function.
  using ToolOverlay = std::function<void(RenderTarget&, SolidColorBrush&, TextFormat*)>;
  void SetToolOverlay(ToolOverlay paint);

  // ---- a preview over part of the picture (the filter dialogs') ----
  // The DIB is shown, as the view shows its image, over that area of the image (pixels from the top left; a
  // smaller DIB is stretched to it), under the grid and the measurements; the image itself is not touched.
  // An empty DIB ends it.
  void SetPreview(PackedDib piece, const QRect& imageArea);
  bool HasPreview() const { return !preview_.isNull(); }

  // ---- measurements ----
  IMeasureManager* Manager() const { return manager_.get(); }
  // The samples along the manager's profile path, a pixel apart (the profile callback): the largest value
  // of the image's depth (255, or 1023 to 65535 for 10 to 16 bits a channel), 0 when no sample lies inside
  // the image, -1 without an image, a manager or a shape to profile.
  int ProfileSamples(std::vector<COLORREF16>& out) const;
  MeasureDrawState DrawState() const;

  // ---- SER frames ----
  SerFile* Ser() const { return ser_.get(); }
  bool OpenSer(WStringView path);
  bool StepSer(int step);

  // ---- drawing ----
  // The screen drawing of the client area through the Direct2D facade.
  void DrawDirect2D(RenderTarget& rt, const QRect& clip);
  // Whether the screen drawing shows the image block (a live stitching canvas has no pixels to show).
  virtual bool DrawsImage() const { return true; }
  // What a derived view draws over the picture, in client coordinates, after everything else.
  virtual void DrawOver(RenderTarget&, const QRect&) {}
  // The image stretched into `dest` (device pixels) with its grid and, when asked, its measurement objects as
  // output draws them (no selection boxes): burn-in, export and printing.
  void DrawImageGdi(CDC& dc, const RECT& dest, bool withMeasurements, int fontSize, int fontWeight) const;
  // The image at 1:1 with its measurements (burn-in, export): a new 24-bit DIB.
  PackedDib RenderForExport(bool withMeasurements, int fontSize, int fontWeight);
  // The same with the label font of the export options, asked first when the view has measurement objects
  // (unless "ExportOptions"/"ShowDlg" is 0); null when they are cancelled or there is no image.
  PackedDib ExportImageWithMeasurements();
  // The clipboard copy: the selection (edges + 0.5 truncated) or the whole image.
  bool CopyImageToClipboard();

  // ---- files ----
  bool Save();
  bool SaveAs();
  // The measurement data saved with the image, by "Settings"/"CaptureWithMeasurement".
  std::vector<uint8_t> MeasureDataToSave() const;
  // Asks to save a modified image or one that has no file yet; false keeps the window open.
  bool QuerySave();
  // The quick save: the image written at once into the quick-save folder ("QuickSave"/"Path") under the
  // capture naming; the view then shows that file. Possible for a still view with an image.
  bool CanQuickSave() const;
  bool QuickSave();
  // Writes the image with its information and measurements to the file, which the view then shows; a
  // failure says so.
  bool SaveToFile(const WString& target);
  // A still view quick-saved, then its file opened with the configured external program.
  bool OpenInExternalApplication();

  // The frame the view lies in (null outside one).
  CMDIChildWnd* ParentFrame() const;
  // Sends the client point in frame coordinates to the frame (message 1224: the rulers mark it).
  void NotifyRulerPosition(QPoint client);
  // Zoom, scroll, image, resolution or grid changed: the frame repaints its rulers (message 1226).
  void RulersFollow();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  void OnEditUndo();
  void OnUpdateEditUndo(CCmdUI* ui);
  void OnEditRedo();
  void OnUpdateEditRedo(CCmdUI* ui);
  void OnEditCopy();
  void OnUpdateEditCopy(CCmdUI* ui);
  void OnEditPaste();
  void OnEditDelete();
  void OnEditCut();
  void OnSelectAll();
  void OnUpdateMeasureEdit(CCmdUI* ui);
  void OnFlip(UINT id);
  void OnOrder(UINT id);
  void OnMeasureFile(UINT id);
  void OnUpdateOrder(CCmdUI* ui);
  void OnLayerCommand(UINT id);
  void OnUpdateLayerCommand(CCmdUI* ui);
  void OnUserType(UINT id);
  void OnUpdateUserType(CCmdUI* ui);
  void OnSelectTool();
  bool CanMeasure() const;
  void OnMeaType(UINT id);
  void OnUpdateMeaType(CCmdUI* ui);
  void OnScaleBar();
  void OnUpdateImageEdit(CCmdUI* ui);
  void OnZoom(UINT id);
  void OnUpdateZoom(CCmdUI* ui);
  void OnZoomBox();
  void OnUpdateZoomBox(CCmdUI* ui);
  void OnGrid(UINT id);
  void OnUpdateGrid(CCmdUI* ui);
  void OnCalibrateCommand() { OnCalibrate(); }
  void OnUpdateCalibrate(CCmdUI* ui);
  void OnTracking() { mouseMode = kTracking; }
  void OnUpdateFullScreen(CCmdUI* ui);
  void enterFullScreen();
  void leaveFullScreen();
  void OnSave() { Save(); }
  void OnSaveAs() { SaveAs(); }
  void OnUpdateSave(CCmdUI* ui);
  void OnFilePrint();
  void OnFilePrintPreview();
  void OnUpdatePrint(CCmdUI* ui);
  void OnSerStep(UINT id);
  void OnUpdateSerStep(CCmdUI* ui);
  void OnUpdateCalibrationPane(CCmdUI* ui);
  void OnUpdateCursorPane(CCmdUI* ui);
  void trackCursor(QPointF image);
  LRESULT OnMeasureCancel(WPARAM, LPARAM);
  LRESULT OnMeasureBroadcast(WPARAM event, LPARAM);
  LRESULT OnOpenFile(WPARAM, LPARAM);

  bool fitIfPending();
  void layoutScroll();
  void applyGeometryToManager();
  void forwardInput(UINT message, UINT flags, QPoint client);
  bool editPrologue(bool refuseDeep);
  void drawCalibrationLineD2D(RenderTarget& rt);
  void paintTo(QPainter& p, const QRect& clip);
  const QImage& displayImage(QRectF& source, const RECT& imageRect, const QRect& clip);

  void* image_ = nullptr;  // C heap block
  std::optional<std::array<uint8_t, 16>> savedDigest_;  // the image as opened or last saved
  CaptureInfo info_;
  double resolution_ = 0;
  ZoomRatio zoom_{1, 1};
  bool fitOnShow_ = false;
  std::unique_ptr<IMeasureManager> manager_;
  std::unique_ptr<SerFile> ser_;
  QPointer<CCalibrateDlg> calibrateDlg_;
  IRegionTool* regionTool_ = nullptr;
  ToolOverlay toolOverlay_;
  QImage preview_;
  QRect previewArea_;
  QRectF regionRect_;    // image pixels
  RegionDrag regionDrag_;
  QRectF regionClientBox() const;
  void drawRegionD2D(RenderTarget& rt);
  int dragEnd_ = -1;        // the calibration line's end being dragged
  std::optional<QPoint> cursorPixel_;  // the image pixel under the cursor
  std::optional<QPointF> dragStart_;  // a selection being drawn
  QImage cache_;            // the image as shown at 1:1
  bool stretchDisplay_ = false;  // shown stretched to its samples' range (FITS data)
  QImage scaled_;           // the image at the zoom, for zooms below 1:1
  ZoomRatio scaledZoom_{0, 0};
  struct FullScreenState {
    QPointer<QWidget> parent;  // the frame may go while the view is full screen
    int row = 0, column = 0;
    ZoomRatio zoom;
    QPoint scroll;
  } fullScreen_;
};

// Closes the owner's child windows whose CScopeView::kToolWindowProperty is set.
void CloseMarkedToolWindows(QWidget* owner);

// The zoom as the zoom box shows it ("150%", "33.3%"), and back: a step's text gives the step, any other
// percentage the nearest ratio in tenths of a percent (limited); nothing for what is not a percentage.
WString ZoomPercentText(ZoomRatio z);
std::optional<ZoomRatio> ParseZoomPercent(WStringView text);

// The views that are open (kinds 0, 4 and 5), and the view shown in front.
CScopeView* ActiveScopeView();
