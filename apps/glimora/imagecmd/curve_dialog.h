// The tone curve dialog: four curves (all channels, red, green, blue) edited by control points through which
// the spline is laid, or drawn freehand; each edit previewed on the view. The command "C&urve..." runs it.
#pragma once

#include <QWidget>

#include "imageops/contexts.h"
#include "widgets/dialog.h"

class CScopeView;

namespace imagecmd {

// The curve control's editing on the context, in curve units (0..255, output levels upwards).
class CurveEditor {
 public:
  explicit CurveEditor(CurveDialogContext& c) : c_(c) {}
  std::vector<CurvePoint>& points() { return c_.points[static_cast<size_t>(std::clamp(c_.channel, 0, 3))]; }
  int selected = -1;
  // A point within 4 in x: selected when it is within 4 in y too; else an end point moved or a point
  // inserted (and selected). False when nothing changed.
  bool AddOrSelect(int x, int y);
  // The selected point dragged to (x, y): kept between its neighbours; dropped when it comes within 8 of
  // another point in x (while more than two remain).
  bool DragTo(int x, int y);
  // Removes the selected point (at least three remain); false otherwise.
  bool DeleteSelected();
  // The index of the first point within 4 in x of x, or -1.
  int HitTest(int x) const;
  // The pencil from its last position to (x, y) (y from the top), filling the freehand table between.
  void Pencil(int x, int y);
  int pencilX = 0, pencilY = 0;
  // Every channel's curve table from its points (mode 0); false when a channel's trace failed.
  bool ComputeAllTables();
  // Both modes' data back to the identity.
  void Reset();

 private:
  CurveDialogContext& c_;
};

class CCurve3Ctrl final : public QWidget {
 public:
  explicit CCurve3Ctrl(CurveDialogContext& c);
  CurveEditor editor;
  bool grid = true;
  // After an edit: the tables and the preview.
  void NotifyEdit();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  int dpi() const;
  int s(int v) const;
  QPoint logical(QPoint p) const;
  CurveDialogContext& c_;
  bool dragging_ = false;
};

class CCurve3Dlg final : public CDialog {
  GL_DECLARE_MESSAGE_MAP(CCurve3Dlg)
 public:
  CCurve3Dlg(CurveDialogContext& c, QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  CurveDialogContext& context() { return c_; }
  CCurve3Ctrl* control() const;
  void SetChannel(int channel);
  void SetMode(int mode);
  void OnReset();
  void OnApply();

 private:
  void showButtons();
  void preview();
  CurveDialogContext& c_;
};

// The command's entry operation: 1 when the image changed and an undo step was recorded (by Apply or OK).
int AdjustCurveWithUndo(void** slot, CScopeView* view);

void RegisterCurveTemplate();

}  // namespace imagecmd
