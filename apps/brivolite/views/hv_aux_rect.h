// A region overlay of the live canvas: the white-balance or auto-exposure rectangle in image pixels, its
// label and eight handles, hit tests and drags kept within the frame.
#pragma once

#include <QColor>
#include <QObject>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#if __has_include("camera_param.h")
#include "camera_param.h"
#else
enum eAuxRectType : int { eAuxRectNone = 0, eAuxRectWB = 1, eAuxRectExp = 2 };
#endif

class QFontMetricsF;
class QPainter;
class QWidget;

// Where a point lies on a rectangle: -1 off it, 0 inside, 1..8 the handles row by row.
enum ePOS : int {
  ePosNone = -1,
  ePosInside = 0,
  ePosTopLeft = 1,
  ePosTop = 2,
  ePosTopRight = 3,
  ePosLeft = 4,
  ePosRight = 5,
  ePosBottomLeft = 6,
  ePosBottom = 7,
  ePosBottomRight = 8,
};

class HvAuxRect : public QObject {
  Q_OBJECT
 public:
  HvAuxRect(const QString& label, const QColor& colour, eAuxRectType type, QWidget* canvas);

  void paint(QPainter& painter, const QPoint& origin);
  // Where the label is drawn, in image pixels, for text of these metrics: the white-balance label above the
  // rectangle, the auto-exposure label inside it at its bottom, so that the two stay apart where the regions
  // lie one over the other (as they do at their default places).
  QRectF labelRect(const QFontMetricsF& metrics) const;
  static QColor reverseColor(unsigned int rgb);
  ePOS getPosType(QPointF p, const QRect& r) const;
  QRect getAuxRect() const { return m_rect; }
  eAuxRectType type() const { return rectType; }
  void mousePress(const QPointF& p) { last = p; }
  void mouseMove(const QPointF& p) { updateRect(p); }
  void mouseRelease() { dragPos = ePosNone; }
  ePOS mouseHover(const QPointF& p) const { return m_bHidden ? ePosNone : getPosType(p, m_rect); }
  bool hasFocus(const QPointF& p);

  static double m_fScale;
  static int m_iMaxW;
  static int m_iMaxH;

  bool m_bHidden = true;
  QRect m_rect;

 signals:
  void sizeChanged(QRect rect, eAuxRectType type);

 protected:
  void drawCornerRect(QPainter& painter, const QRect& r);
  void updateRect(const QPointF& p);

 private:
  eAuxRectType rectType;
  QString label;
  ePOS dragPos = ePosNone;
  QPointF last;
  QPen pen;
  QWidget* canvas;
};
