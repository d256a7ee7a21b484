// The Direct2D drawing facade: a render target with floating-point coordinates, solid-colour brushes, the
// stroke styles of the pen styles, DirectWrite text formats and a transform, recording into a display list.
// The screen draws through it.
#pragma once

#include <QImage>
#include <QTransform>

#include <memory>

#include "platform/display_list.h"

struct D2D1_POINT_2F {
  float x = 0, y = 0;
};
struct D2D1_RECT_F {
  float left = 0, top = 0, right = 0, bottom = 0;
};
struct D2D1_ELLIPSE {
  D2D1_POINT_2F point;
  float radiusX = 0, radiusY = 0;
};
struct D2D1_COLOR_F {
  float r = 0, g = 0, b = 0, a = 1;
};
// A colour reference as a Direct2D colour: each byte ÷ 255.
D2D1_COLOR_F D2DColorOf(COLORREF c, float alpha = 1);

class SolidColorBrush {
 public:
  explicit SolidColorBrush(D2D1_COLOR_F c = {}) : color_(c) {}
  void SetColor(D2D1_COLOR_F c) { color_ = c; }
  void SetColor(COLORREF c) { color_ = D2DColorOf(c); }
  void SetOpacity(float o) { opacity_ = o; }
  D2D1_COLOR_F GetColor() const { return color_; }
  float GetOpacity() const { return opacity_; }
  COLORREF Ref() const;

 private:
  D2D1_COLOR_F color_;
  float opacity_ = 1;
};

// The stroke styles made once per pen style 0–4 (solid, dash, dot with round dash caps, dash-dot,
// dash-dot-dot; flat caps, miter limit 1). Index 1 (dash) also frames the labels' selection boxes.
struct StrokeStyle {
  int penStyle;
  bool roundDashCaps;
};
const StrokeStyle* PenStrokeStyle(int penStyle);

// A DirectWrite text format: family, size in device-independent pixels, weight, alignments.
struct TextFormat {
  QString family;
  float size = 12;
  int weight = 400;
  int textAlignment = 0;       // 0 leading, 1 trailing, 2 centre
  int paragraphAlignment = 0;  // 0 near, 1 far, 2 centre
  bool wrap = false;
};
// A negative size is taken in DIPs, a positive one in points at the desktop DPI. Null for no family.
std::unique_ptr<TextFormat> MakeTextFormat(const QString& family, float size, int weight);
// The laid-out text's width and height, each rounded up to whole pixels; width 0 without a format.
SIZE MeasureTextLayout(WStringView text, const TextFormat* format);

class RenderTarget {
 public:
  explicit RenderTarget(DisplayList* out) : out_(out) {}
  void SetTransform(const QTransform& t) { transform_ = t; }
  const QTransform& GetTransform() const { return transform_; }

  void Clear(D2D1_COLOR_F c);
  void DrawLine(D2D1_POINT_2F a, D2D1_POINT_2F b, const SolidColorBrush& brush, float width = 1,
                const StrokeStyle* style = nullptr);
  void DrawRectangle(const D2D1_RECT_F& r, const SolidColorBrush& brush, float width = 1, const StrokeStyle* style = nullptr);
  void FillRectangle(const D2D1_RECT_F& r, const SolidColorBrush& brush);
  void DrawEllipse(const D2D1_ELLIPSE& e, const SolidColorBrush& brush, float width = 1, const StrokeStyle* style = nullptr);
  void FillEllipse(const D2D1_ELLIPSE& e, const SolidColorBrush& brush);
  // A closed polygon filled in the brush, without an outline (a filled path geometry).
  void FillPolygon(const std::vector<D2D1_POINT_2F>& points, const SolidColorBrush& brush);
  void DrawPolygon(const std::vector<D2D1_POINT_2F>& points, bool closed, const SolidColorBrush& brush, float width = 1,
                   const StrokeStyle* style = nullptr);
  void DrawText(WStringView text, const TextFormat* format, const D2D1_RECT_F& layout, const SolidColorBrush& brush);
  // Draws the part `source` of the picture into `dest` (linear interpolation or nearest neighbour).
  void DrawBitmap(const QImage& image, const D2D1_RECT_F& dest, float opacity, bool linear, const D2D1_RECT_F& source);
  void PushAxisAlignedClip(const D2D1_RECT_F& r);
  void PopAxisAlignedClip();

  DisplayList* list() const { return out_; }

 private:
  QPointF map(float x, float y) const { return transform_.map(QPointF(static_cast<qreal>(x), static_cast<qreal>(y))); }
  DrawOp base(DrawKind k, const SolidColorBrush& brush) const;
  static void stroke(DrawOp& o, float width, const StrokeStyle* style);
  DisplayList* out_;
  QTransform transform_;
};
