// Measurement controller of one canvas: its shapes, the current shape, the calibration line, the measure
// mode and the undo stack. The canvas hands it mouse events in image pixels and lets it paint.
#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

#include "hvshape.h"
#include "measure_types.h"

class QMouseEvent;
class QPainter;
class QUndoStack;
class HvCommand;

// Shapes pass through this interface as raw pointers. A caller that keeps one must drop it once
// the shape may have been deleted, which the hold and release pair near the end decides.
class HvMeasureManager : public QObject {
  Q_OBJECT

 public:
  HvMeasureManager();
  ~HvMeasureManager() override;

  // The event and the point come in different coordinates: p is in image pixels, while the
  // position inside the event is the widget's. Anything compared with a shape has to use p.
  void mousePress(QMouseEvent* event, const QPointF& p);
  void mouseMove(const QPointF& p);
  void mouseRelease(QMouseEvent* event, const QPointF& p);
  void mouseDoubleClick(QMouseEvent* event, const QPointF& p);
  void paint(QPainter& painter);

  void setMeasureMode(int mode);
  int measureMode() const { return m_mode; }
  int drawState() const { return m_drawState; }
  void move(int direction, int step);
  void rmShape();
  void rmAllShapes();
  void reSetMMager();
  void rmAllObjects();
  void addExifShapes(const QList<HvShape*>& shapes);
  void setCurShape(HvShape* shape);
  HvShape* curShape() const { return m_pCurShape; }
  // The type of the second argument picks the overload: choseShape(3, true) is index and keep,
  // choseShape(3, 1) is a range. A flag held in an int therefore lands in the range version.
  void choseShape(const int& index, const bool& keep);
  void choseShape(const int& from, const int& to);
  void clearFocus();
  // Gives -1 for a shape that is not in the list.
  int indexOf(HvShape* shape) const { return static_cast<int>(m_shapes.indexOf(shape)); }
  void updateShapeWithInfo(const tagShapeItem& row);
  void hFlip();
  void vFlip();
  // The frame took another size: every shape follows the scene (sx and sy the new size over the old).
  void rescale(double sx, double sy);
  void setScaleBar(float length, int unit);
  void enableCalibration(bool on);
  HvShape* calibrationShape() const { return m_pCalibShape; }
  void updateProfile();
  void updateAll();
  // Despite its name this returns the list by value: adding to or removing from the result leaves
  // m_shapes as it is, but the pointers in it are the same shapes.
  QList<HvShape*> getShapeListRef() const { return m_shapes; }
  void getShapeList(QList<HvShape*>& out) const;
  void getShapeItemList(QList<tagShapeItem>& out) const;
  QUndoStack* undoStack() const { return m_pUndoStack; }
  double resolution() const { return m_resolution; }
  // Stores the number and does nothing else, so a caller that needs new values shown has to ask
  // for that itself.
  void setResolution(double r) { m_resolution = r; }

  // Edits that record undo steps.
  void setVisible(HvShape* s, const bool& v);
  void setLock(HvShape* s, const bool& v);
  void setName(HvShape* s, const QString& v);
  void setColor(HvShape* s, const QColor& v);
  void setWidth(HvShape* s, const int& v);
  void setStyle(HvShape* s, const int& v);
  void setText(HvShape* s, const QString& v);
  void setPts(HvShape* s, const QList<QPointF>& v);

  // Targets of the undo commands.
  void _addShape(HvShape* s, int index);
  void _rmShape(HvShape* s);
  void _rmShape(QList<int> indexes);
  void _addAllShapes(const QList<HvShape*>& shapes);
  void _rmAllShapes();
  // The underscored setters are for a command to call: going through the recording setter from
  // inside a command would push another step while one is being run.
  void _setVisible(HvShape* s, const bool& v);
  void _setLock(HvShape* s, const bool& v);
  void _setName(HvShape* s, const QString& v);
  void _setColor(HvShape* s, const QColor& v);
  void _setWidth(HvShape* s, const int& v);
  void _setLabelDiff(HvShape* s, const QPointF& v);
  void _setStyle(HvShape* s, const int& v);
  void _setText(HvShape* s, const QString& v);
  void _setPts(HvShape* s, const QList<QPointF>& v);
  void _setPt(HvShape* s, int n, const QPointF& p);
  void _resize(HvShape* s, int handle, const QPointF& p);

  QString assignDftName(int type) const;
  QPointF oldLabelDiff() const { return m_oldLabelDiff; }
  static int pointsOfMode(int mode);
  static int typeOfMode(int mode);

  // Commands hold shapes; a shape no command holds and the list no longer has is deleted.
  void holdShapes(const QList<HvShape*>& shapes);
  void releaseShapes(const QList<HvShape*>& shapes);

 signals:
  void postMeasureMsg(int kind, int a = -1, int b = -1);
  void postProfileMsg(QPointF start, QPointF end);
  void calibrationLengthChanged(double length);

 private:
  void post(int kind, int a = -1, int b = -1) { emit postMeasureMsg(kind, a, b); }
  void setMeasureCursor(const QPointF& p);
  int getCursor(HvShape* s, const QPointF& p) const;
  HvShape* shapeAt(const QPointF& p);
  void focusOnly(HvShape* s);
  void push(HvCommand* c);

  // Has no initial value here, unlike the pointers below, so the constructor must set it before
  // undoStack() is called.
  QUndoStack* m_pUndoStack;
  QList<HvShape*> m_shapes;
  // Plain pointers do not reset themselves: when a shape is deleted, m_pCurShape and m_pCalibShape
  // must stop pointing to it.
  HvShape* m_pCurShape = nullptr;
  HvShape* m_pCalibShape = nullptr;
  int m_mode = eModeSelect;
  int m_drawState = 0;
  int m_ptCount = 0;
  QPointF m_pressPt;
  QPointF m_lastPt;
  QPointF m_oldLabelDiff;
  bool m_bMoving = false;
  bool m_bResizing = false;
  bool m_bLabelMoving = false;
  bool m_bDragged = false;
  bool m_bLabelDragged = false;
  int m_handleIndex = -1;
  // Stays 0 until a resolution is set, so a division by resolution() has to check for that.
  double m_resolution = 0;
  // A number per shape, keyed by its address. An entry has to go when its shape is deleted, or a
  // new shape placed at the same address would take over the old number.
  QHash<HvShape*, int> m_held;
  bool m_dying = false;
};
