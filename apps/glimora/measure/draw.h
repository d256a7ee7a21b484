// The two drawing back ends of the measurement objects as facades over one display list: a GDI one (integer
// coordinates, selected pen and brush, raster operations, text by DrawText rules) for burn-in, export and
// printing, and a Direct2D one (float coordinates, a solid-colour brush, stroke styles, path geometries) for
// the screen. Each call appends what it draws, in device pixels, to the list; tests compare those
// coordinates, and RenderDisplayList paints the list with QPainter.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "measure/geometry.h"
#include "measure/record.h"
#include "platform/win32.h"
#include "platform/wstr.h"

class QPainter;

enum class Rop { Copy, Not, Xor };

struct ShapeOp {
  enum Kind { Line, Polyline, Polygon, Rectangle, Ellipse, Arc, Text, FocusRect, Path };
  Kind kind = Line;
  std::vector<DPOINT> pts;  // Line: 2 ends; Polyline/Polygon: vertices; Rectangle/Ellipse/Text: 2 corners;
                            // Arc: box corners, start, end
  COLORREF color = 0;       // stroke (or text) colour
  double width = 1;         // stroke width in device pixels (0: one pixel)
  int style = 0;            // pen style 0..4
  bool stroke = true;
  bool fill = false;
  COLORREF fillColor = 0;
  Rop rop = Rop::Copy;
  bool clockwise = true;    // Arc
  bool largeArc = false;    // Arc (Direct2D)
  WString text;             // Text
  WString face;
  double fontPixels = 12;
  int weight = 400;
  int align = 0;            // Text: 0 left, 1 centre, 2 right
  int valign = 0;           // Text: 0 top, 4 centre, 8 bottom
  bool oddEven = false;     // Path/Polygon fill rule
  std::array<double, 6> transform{1, 0, 0, 1, 0, 0};  // device = m × point
  // Path: one entry per figure: its points (arcs flattened) and whether it is closed.
  std::vector<std::vector<DPOINT>> figures;
  std::vector<bool> closed;
};

using ShapeDrawing = std::vector<ShapeOp>;

// ---- GDI ---------------------------------------------------------------------------------------------------

struct GdiPen {
  bool null = false;
  UINT style = PS_SOLID;
  int width = 0;  // device pixels; 0 and 1 draw one pixel
  COLORREF color = 0;
  friend bool operator==(const GdiPen&, const GdiPen&) = default;
};
struct GdiBrush {
  bool null = true;
  COLORREF color = 0;
};
struct GdiFont {
  LOGFONTW lf{};
};

#if __has_include("platform/display_list.h")
#include "platform/display_list.h"
#else
constexpr UINT DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
               DT_NOPREFIX = 0x800, DT_CALCRECT = 0x400;
constexpr int R2_NOT = 6, R2_COPYPEN = 13, R2_XORPEN = 7;
#endif

// A GDI device context whose origin is the image origin of the view.
class GdiDC {
 public:
  explicit GdiDC(ShapeDrawing& out) : out_(out) {}
  GdiPen SelectPen(const GdiPen& p);
  GdiBrush SelectBrush(const GdiBrush& b);
  std::optional<GdiFont> SelectFont(const std::optional<GdiFont>& f);
  int SetROP2(int rop);
  COLORREF SetTextColor(COLORREF c);
  COLORREF GetTextColor() const { return textColor_; }
  void SetArcDirectionClockwise(bool cw) { clockwise_ = cw; }
  // Rotation and translation of what follows (SetWorldTransform); identity to reset.
  void SetWorldTransform(const std::array<double, 6>& m) { transform_ = m; }
  // The clip box; empty when nothing can be drawn.
  RECT clip{-1000000, -1000000, 1000000, 1000000};

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Rectangle(int l, int t, int r, int b);
  void Ellipse(int l, int t, int r, int b);
  void Polygon(const std::vector<POINT>& pts);
  void Arc(int l, int t, int r, int b, POINT start, POINT end);
  // The ring between two ellipse boxes filled with the brush (a region difference).
  void FillRingRegion(const RECT& outer, const RECT& inner, const GdiBrush& brush);
  void DrawFocusRect(const RECT& r);
  // With DT_CALCRECT: measures the text into rc (width and height from rc's top-left) and returns the
  // height; otherwise draws it into rc with the alignment flags.
  int DrawText(WStringView text, RECT& rc, UINT flags);

  ShapeDrawing& list() { return out_; }

 private:
  ShapeOp base(ShapeOp::Kind k) const;
  ShapeDrawing& out_;
  GdiPen pen_;
  GdiBrush brush_;
  std::optional<GdiFont> font_;
  int rop_ = R2_COPYPEN;
  COLORREF textColor_ = 0;
  bool clockwise_ = false;
  POINT pos_;
  std::array<double, 6> transform_{1, 0, 0, 1, 0, 0};
};

// The pen of a LOGPEN: one pixel up to width 1, else a flat-capped geometric pen.
GdiPen CreateLinePen(const LOGPEN& lp);

// ---- Direct2D ---------------------------------------------------------------------------------------------

struct D2DColor {
  float r = 0, g = 0, b = 0, a = 1;
};
D2DColor D2DFromColorRef(COLORREF c);

struct LabelFormat {
  WString face = u"DejaVu Sans";
  double size = 12;  // device pixels
  int weight = 400;
};

struct D2DStroke {
  int style = 0;  // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
};

// One path geometry: figures of lines and arcs.
class D2DPath {
 public:
  void BeginFigure(DPOINT p);
  void AddLine(DPOINT p);
  // An elliptic arc to p with radii rx, ry (rotation 0), clockwise on the screen or not, large or small.
  void AddArc(DPOINT p, double rx, double ry, bool clockwise, bool large);
  void EndFigure(bool closed);
  void AddEllipse(DPOINT c, double rx, double ry);
  std::vector<std::vector<DPOINT>> figures;
  std::vector<bool> closed;
  bool oddEven = false;
  // What the figure segments were made of (arcs kept for tests).
  struct ArcRecord {
    DPOINT from, to;
    double rx, ry;
    bool clockwise, large;
  };
  std::vector<ArcRecord> arcs;

 private:
  DPOINT last_;
};

class D2DTarget {
 public:
  explicit D2DTarget(ShapeDrawing& out) : out_(out) {}
  void SetColor(D2DColor c) { color_ = c; }
  D2DColor GetColor() const { return color_; }
  void SetTransform(const std::array<double, 6>& m) { transform_ = m; }
  const std::array<double, 6>& GetTransform() const { return transform_; }

  void DrawLine(DPOINT a, DPOINT b, double width, D2DStroke stroke = {});
  void DrawRectangle(DPOINT a, DPOINT b, double width, D2DStroke stroke = {});
  void FillRectangle(DPOINT a, DPOINT b);
  void DrawEllipse(DPOINT c, double rx, double ry, double width, D2DStroke stroke = {});
  void FillEllipse(DPOINT c, double rx, double ry);
  void DrawGeometry(const D2DPath& p, double width, D2DStroke stroke = {});
  void FillGeometry(const D2DPath& p);
  // Draws the text into the box, horizontally 0 leading, 1 centre, 2 trailing; vertically 0 near, 1 centre,
  // 2 far.
  void DrawText(WStringView text, const LabelFormat& f, DPOINT a, DPOINT b, int align, int paragraph);
  ShapeDrawing& list() { return out_; }

 private:
  ShapeOp base(ShapeOp::Kind k) const;
  ShapeDrawing& out_;
  D2DColor color_;
  std::array<double, 6> transform_{1, 0, 0, 1, 0, 0};
};

// Width and height of a laid-out text, each rounded up to whole pixels; width 0 when it cannot be laid out.
SIZE MeasureLabelText(WStringView text, const LabelFormat& f);
// The text box of DrawText with DT_CALCRECT for a GDI font.
SIZE MeasureGdiText(WStringView text, const LOGFONTW& lf);

// Paints a display list (device pixels) with the painter.
void RenderDisplayList(const ShapeDrawing& list, QPainter& painter);
