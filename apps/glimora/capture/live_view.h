// The live view: the picture the capture library keeps of the live source (overlays drawn in), the camera's
// rectangles, the grid, the calibration line and the measurement objects over it, full screen. It receives
// the capture library's messages and hands them to the frame's LiveController; it only shows what the
// session holds.
#pragma once

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

#include "view/geometry.h"
#include "view/measure_hook.h"
#include "view/region_edit.h"
#include "view/view_ids.h"
#include "widgets/wnd.h"

class CCalibrateDlg;
class CVideoFrame;

class CLiveView : public QtWnd<QWidget> {
  GL_DECLARE_MESSAGE_MAP(CLiveView)
 public:
  explicit CLiveView(CVideoFrame& frame, QWidget* parent);
  const QImage& Picture() const { return picture_; }
  uint64_t FramesShown() const { return frames_; }
  // Where the picture is shown: the whole frame fitted into the view, centred (empty without a picture).
  QRect PictureRect() const;
  // Full screen (command 30234; one view of the process at a time): the view leaves its frame for the whole
  // monitor of the main window, which hides; the command again, Escape or closing the frame puts it back.
  void OnFullScreen();
  bool IsFullScreen() const;
  // The measurement objects drawn on the video (none without the measurement area), in live frame pixels
  // over the picture as it is shown.
  IMeasureManager* Measurements() const { return measure_.get(); }
  MeasureDrawState MeasureState() const;
  // The objects' image is the live frame, with the preview's calibration.
  void FitMeasurementsToFrame();
  // The video changed its size: outside the astronomy edition the objects drawn on it no longer fit and
  // are deleted, and the user is told when there were any.
  void DropMeasurementsForNewSize();
  // The image view's grid over the video (commands 32705 and 32706): 0 none, 1 at ten ruler steps (in the
  // unit when the preview is calibrated), 2 and 3 from the records; the mode is stored as "Ruler"/"Grid".
  int gridMode = 0;
  std::vector<GridLineRecord> gridLines;
  void SetGridMode(int mode);
  // The grid's lines over an image of that size at the zoom (resolution in pixels per metre, 0 for none).
  GridLines GridLinesFor(int width, int height, ZoomRatio zoom, double resolution) const;
  // The calibration window over the video (command 31002): refused, with a message, unless the source
  // delivers its full size unbinned; asks first when the video is shown below 100 %. Its line lies in live
  // frame pixels, and the mouse moves its ends.
  void OnCalibrate();
  CCalibrateDlg* CalibrationWindow() const { return calibrateDlg_; }
  QPointF calibrationLine[2];
  // Closes the calibration window (a new source, full screen, a new region).
  void CloseCalibration();
  // The picture of a source that went away is dropped.
  void ClearPicture();

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  LRESULT OnFrame(WPARAM, LPARAM);
  LRESULT OnLiveSizeChanged(WPARAM, LPARAM);
  LRESULT OnStill(WPARAM, LPARAM type);
  LRESULT OnCaptureState(WPARAM byItself, LPARAM failure);
  LRESULT OnCaptureEvent(WPARAM event, LPARAM value);
  LRESULT OnSourceError(WPARAM, LPARAM code);
  LRESULT OnPlayed(WPARAM, LPARAM);
  void OnUpdateFullScreen(CCmdUI* ui);
  void OnGrid(UINT id) { SetGridMode(id == vids::kCmdGridNone ? 0 : 1); }
  void OnUpdateGrid(CCmdUI* ui);
  void OnUpdateCalibrate(CCmdUI* ui);
  void OnUpdateCalibrationPane(CCmdUI* ui);
  bool dragCalibrationLine(QMouseEvent* e, bool press);
  // The camera rectangles shown over the picture are moved by their inside and resized by their handles
  // (phase 0 press, 1 move, 2 release); false when the event is not theirs.
  bool dragCameraRect(QMouseEvent* e, int phase);
  // A shown camera rectangle (0 to 3) as a box in view pixels.
  QRectF cameraRectBox(int index) const;
  // A mouse or key event for the current measurement tool; false when no tool takes it.
  bool forwardMeasureInput(UINT message, UINT flags, QPoint client);
  CVideoFrame& frame_;
  std::vector<uint8_t> buffer_;
  QImage picture_;
  uint64_t frames_ = 0;
  std::unique_ptr<IMeasureManager> measure_;
  CCalibrateDlg* calibrateDlg_ = nullptr;
  int dragEnd_ = -1;  // the calibration line's end being dragged
  int dragRect_ = -1;  // the camera rectangle being dragged, with the drag
  RegionDrag rectDrag_;
  bool rectCursor_ = false;  // the cursor shows a camera rectangle's handle
};
