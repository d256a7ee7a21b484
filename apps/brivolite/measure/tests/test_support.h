// Fixtures of the measurement tests: a host that answers without a screen and a paint device that records
// what a shape draws.
#pragma once

#include <QColor>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>

#include "measure_host.h"

// Hands itself to setMeasureHost on construction, so a test creates it before the code under test
// and keeps it until that code is done. The test presets the public fields as answers, then reads
// the counters and lists to see what was asked.
class TestHost : public MeasureHost {
 public:
  TestHost() { setMeasureHost(this); }
  // Sets null, not an earlier host: of two overlapping hosts, the first to go unregisters the
  // other.
  ~TestHost() override { setMeasureHost(nullptr); }
  bool hasView() const override { return view; }
  double viewScale() const override { return scale; }
  double viewWidthToImage() const override { return widthToImage; }
  QPointF viewCenterToImage() const override { return center; }
  double resolution() const override { return res; }
  int unit() const override { return unitValue; }
  // A null textAnswer plays a cancelled prompt: t stays as it was, but the call is counted. A
  // pointer to an empty string is an accepted empty text.
  bool askText(QString& t) override {
    ++textAsked;
    if (!textAnswer) return false;
    t = *textAnswer;
    return true;
  }
  bool editShapeItem(tagShapeItem& row) override {
    // Calling an empty std::function throws, so a missing editor counts as a refused edit.
    if (!rowEditor) return false;
    return rowEditor(row);
  }
  int message(const QString& t, int buttons) override {
    messages << t;
    lastButtons = buttons;
    return messageAnswer;
  }

  bool view = false;
  double scale = 1.0;
  double widthToImage = 1000;
  QPointF center{500, 400};
  double res = 0;
  int unitValue = 0;
  // Not owned; the string must outlive the prompts.
  const QString* textAnswer = nullptr;
  int textAsked = 0;
  std::function<bool(tagShapeItem&)> rowEditor;
  QStringList messages;
  int lastButtons = 0;
  int messageAnswer = 0;
};

// One drawing operation as the paint engine saw it.
struct DrawOp {
  enum Kind { Line, Rect, Ellipse, Polygon, Path, Text, Points } kind;
  QRectF bounds;  // of the geometry, device coordinates
  // Both ends of a line, the vertices of a polygon, the one position of a point or text; empty for
  // rectangles, ellipses and paths.
  QList<QPointF> points;
  QString text;
  QPen pen;
};

class RecordingEngine : public QPaintEngine {
 public:
  RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState& s) override {
    // Qt sends only what changed, so the last pen is kept and copied into each later operation.
    if (s.state() & QPaintEngine::DirtyPen) pen = s.pen();
  }
  // One record per line. The bounds are normalized, so (30,40) to (0,0) gives a 30 by 40 box at
  // the origin, while points keep the direction.
  void drawLines(const QLineF* lines, int n) override {
    for (int i = 0; i < n; ++i)
      ops.append(
          {DrawOp::Line, QRectF(lines[i].p1(), lines[i].p2()).normalized(), {lines[i].p1(), lines[i].p2()}, {}, pen});
  }
  void drawLines(const QLine* lines, int n) override {
    for (int i = 0; i < n; ++i) {
      QLineF l(lines[i]);
      drawLines(&l, 1);
    }
  }
  void drawRects(const QRectF* rects, int n) override {
    for (int i = 0; i < n; ++i) ops.append({DrawOp::Rect, rects[i], {}, {}, pen});
  }
  void drawRects(const QRect* rects, int n) override {
    for (int i = 0; i < n; ++i) ops.append({DrawOp::Rect, QRectF(rects[i]), {}, {}, pen});
  }
  void drawEllipse(const QRectF& r) override { ops.append({DrawOp::Ellipse, r, {}, {}, pen}); }
  // The draw mode is dropped, so open polylines and closed polygons are recorded alike.
  void drawPolygon(const QPointF* pts, int n, PolygonDrawMode) override {
    QList<QPointF> l;
    QPolygonF poly;
    for (int i = 0; i < n; ++i) l << pts[i], poly << pts[i];
    ops.append({DrawOp::Polygon, poly.boundingRect(), l, {}, pen});
  }
  void drawPath(const QPainterPath& p) override { ops.append({DrawOp::Path, p.boundingRect(), {}, {}, pen}); }
  void drawPoints(const QPointF* pts, int n) override {
    for (int i = 0; i < n; ++i) ops.append({DrawOp::Points, QRectF(pts[i], QSizeF(0, 0)), {pts[i]}, {}, pen});
  }
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    ops.append({DrawOp::Text, QRectF(p, QSizeF(0, 0)), {p}, item.text(), pen});
  }
  // Pure virtual in QPaintEngine, so it must exist; pixmaps leave no record.
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  Type type() const override { return QPaintEngine::User; }

  QPen pen;
  QList<DrawOp> ops;
};

// A test paints on this with a QPainter and then reads engine.ops. The pixel ratio is 1, so no
// scaling enters the recorded numbers.
class RecordingDevice : public QPaintDevice {
 public:
  QPaintEngine* paintEngine() const override { return &engine; }
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return 4000;
      case PdmHeight:
        return 4000;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        // Qt divides this metric by the same factor; a bare 1 would give a ratio near zero.
        return 1 * static_cast<int>(devicePixelRatioFScale());
      default:
        return 1;
    }
  }
  // Mutable because the const paintEngine() must return a non-const pointer.
  mutable RecordingEngine engine;
};
