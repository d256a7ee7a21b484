// Base of the 27 measurement shapes: points in image pixels, pen, name, flags, label offset and a cached
// hit region; hit tests, moves inside the image, mirroring, label texts in the unit in force and painting.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QStringList>

#include "measure_types.h"

class QPainter;

// A subclass must supply getUpdateRegion and paintShapePrivate, and overrides the measures that
// apply to it. m_pts is the source; m_distPts, m_externPts, m_resizeRects and m_region follow from
// it and go stale when points change without the matching update.
class HvShape {
 public:
  explicit HvShape(eShapeType type);
  // Takes a pointer because the ordinary copy is deleted, so a shape cannot be sliced or copied by
  // accident. It copies only the base part; a subclass has to copy its own fields.
  explicit HvShape(const HvShape* other);
  virtual ~HvShape();
  HvShape(const HvShape&) = delete;
  HvShape& operator=(const HvShape&) = delete;

  // Class-wide view state written by the canvases.
  static QPointF m_offset;
  // Frame width and height in image pixels, shared by all shapes. They must be set before moves,
  // flips or label adjustment, which take them as the limits or the mirror size; at the initial 0
  // there is no room to move in.
  static double m_fW;
  static double m_fH;

  // Not const, since a dirty region is rebuilt during the test.
  virtual bool isMoved(const QPointF& p);
  virtual bool isResized(const QPointF& p) const;
  virtual void moveDiff(const QPointF& d);
  virtual void setPt(int n, const QPointF& p);
  virtual QRectF getDrawRect() const;
  virtual QList<QRectF> getResizeRects();
  // The 0 by 0 default means that the shape has no label, and callers check for exactly that.
  virtual QRectF getLabelUpdateRect() const { return QRectF(0, 0, 0, 0); }
  virtual QPointF getLabelRoot() const { return {}; }
  virtual QPointF getDistPt(int n) const;
  virtual QRegion getUpdateRegion(int w) const = 0;
  // Here and in the other measures, -1 means that the shape has no such value.
  virtual double getLength() const { return -1; }
  virtual double getWidth() const { return -1; }
  virtual QPointF getStartPt() const { return {}; }
  virtual QPointF getEndPt() const { return {}; }
  virtual QPointF getCenterPt() const { return getDrawRect().center(); }
  virtual QString getText() const { return QString(); }
  virtual void setText(const QString&) {}
  // Hooks for subclasses with derived points. The base calls both after moving, flipping or
  // rescaling, the extern one first.
  virtual void updateExternShape() {}
  virtual void updateDistPts() {}
  virtual double getAngle() const { return -1; }
  virtual double getLongAxis() const { return -1; }
  virtual double getShortAxis() const { return -1; }
  virtual double getDiameter() const { return -1; }
  virtual double getDiameter2() const { return -1; }
  virtual double getPerimeter() const { return -1; }
  virtual double getArea() const { return -1; }
  virtual double getLength2() const { return -1; }
  virtual double getDistance() const { return -1; }
  virtual void paintShapePrivate(QPainter& painter) const = 0;
  virtual QPointF getPosition() const { return {}; }

  QPointF getPt(int n) const;
  QPointF getExternPt(int n) const;
  void popBackPt();
  // Overwrites the previous backup, so only one earlier state is held.
  void backupPts() { m_backupPts = m_pts; }
  QRectF handleRect(const QPointF& p) const;
  int getResizeHandleIndex(const QPointF& p) const;
  bool isLabelMoved(const QPointF& p) const;
  void adjustLabel();
  void vFlip();
  void hFlip();
  // The frame took another size: the points and the label's place follow the scene (sx and sy the new width
  // and height over the old).
  virtual void rescale(double sx, double sy);
  QString getLabelName(int k) const;
  QString getLabelValue(int k, int index) const;
  QString getLabelText(int k, int index) const;
  QRectF getLabelRect(const QString& text, int line) const;
  static QRegion lineRegion(const QPointF& a, const QPointF& b, int w);
  static double pixel2UnitRatio();
  static QString appendUnit(const QString& text);
  QPen getPen() const;
  void paintShape(QPainter& painter);
  void paintFocusRect(QPainter& painter);
  void getInfo(const int& index, tagShapeItem* item) const;

  // Plain accessors.
  eShapeType type() const { return m_type; }
  const QList<QPointF>& pts() const { return m_pts; }
  int ptCount() const { return static_cast<int>(m_pts.size()); }
  const QList<QPointF>& backupList() const { return m_backupPts; }
  const QList<QPointF>& distPts() const { return m_distPts; }
  const QList<QPointF>& externPts() const { return m_externPts; }
  const QList<QRectF>& resizeRects() const { return m_resizeRects; }
  QString name() const { return m_name; }
  void setName(const QString& n) { m_name = n; }
  int style() const { return m_style; }
  void setStyle(int s) { m_style = s; }
  bool visible() const { return m_bVisible; }
  void setVisible(bool v) { m_bVisible = v; }
  bool locked() const { return m_bLock; }
  void setLock(bool l) { m_bLock = l; }
  bool focused() const { return m_bFocus; }
  void setFocus(bool f) { m_bFocus = f; }
  int width() const { return m_width; }
  void setWidth(int w) { m_width = w; }
  QColor color() const { return m_color; }
  void setColor(const QColor& c) { m_color = c; }
  QPointF labelDiff() const { return m_labelDiff; }
  void setLabelDiff(const QPointF& d) { m_labelDiff = d; }
  tagShapeLabel shapeLabel() const { return m_shapeLabel; }
  tagShapeLabel showLabel() const { return m_showLabel; }
  void setShowLabel(tagShapeLabel l) { m_showLabel = l; }
  // Needed after changing points through setPt or popBackPt, which leave the region flag alone;
  // otherwise isMoved goes on testing the old outline.
  void setRegionDirty() { m_bRegionDirty = true; }
  const QFont& font() const { return m_font; }
  // Focused, unlocked and visible: takes part in moves.
  bool movable() const { return m_bFocus && !m_bLock && m_bVisible; }

 protected:
  // Label lines a shape draws, line 0 first.
  QRectF labelBounds(const QStringList& lines) const;
  // Relies on the painter carrying m_font, as it does inside paintShape; another font would not
  // fit the measured rectangles.
  void drawLabels(QPainter& painter, const QStringList& lines) const;
  static QPen dashed(const QPainter& painter);

  eShapeType m_type;
  QFont m_font;
  QList<QPointF> m_backupPts;
  // Distance from getLabelRoot() to where the label sits, in image pixels, so a label keeps its
  // relative place when the shape moves.
  QPointF m_labelDiff;
  QRegion m_region;
  QString m_name;
  int m_style = 0;
  // Starts true so that the first hit test builds the region.
  bool m_bRegionDirty = true;
  bool m_bVisible = true;
  bool m_bLock = false;
  bool m_bFocus = true;
  // 0 is a valid width: getPen turns it into a line one view pixel wide.
  int m_width = 0;
  QList<QPointF> m_pts;
  QList<QPointF> m_distPts;
  QList<QPointF> m_externPts;
  QList<QRectF> m_resizeRects;
  // Has a getter but no public setter, so it is for the subclass to fill; m_showLabel can be
  // changed from outside.
  tagShapeLabel m_shapeLabel;
  tagShapeLabel m_showLabel;
  QColor m_color;
};

double ptDist(const QPointF& a, const QPointF& b);
