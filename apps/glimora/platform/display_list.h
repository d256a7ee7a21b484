// Drawings as data: the two drawing facades (gdi.h for the integer GDI drawing of burn-in, export and
// printing; d2d.h for the floating-point Direct2D drawing of the screen) record what they draw as a display
// list, which tests compare by its coordinates and which QPainter renders.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/wstr.h"

class QPainter;

// Raster operations of GDI pens.
constexpr int R2_BLACK = 1, R2_NOT = 6, R2_XORPEN = 7, R2_NOTXORPEN = 10, R2_COPYPEN = 13, R2_WHITE = 16;
// Pen styles (also the Direct2D stroke styles by index).
constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5;
// Text layout flags of DrawText.
constexpr UINT DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
               DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800;

enum class DrawKind { Line, Polyline, Polygon, Rectangle, Ellipse, FillRect, Text, Image, PushClip, PopClip };

struct DrawOp {
  DrawKind kind = DrawKind::Line;
  bool gdi = false;               // integer GDI semantics (rectangles exclude their right and bottom edge)
  std::vector<QPointF> points;    // lines and polygons; rectangles, ellipses, texts and images: top-left, bottom-right
  COLORREF pen = 0;               // 0x00BBGGRR
  float penWidth = 1;
  int penStyle = PS_SOLID;        // PS_NULL: no outline
  bool roundCaps = false;
  bool fill = false;
  COLORREF brush = 0;
  float opacity = 1;              // Direct2D brush opacity
  int rop = R2_COPYPEN;
  WString text;
  UINT textFlags = 0;             // DT_ flags (Direct2D alignments are mapped onto them)
  QString fontFamily;
  float fontPixels = 12;
  int fontWeight = 400;
  bool textOpaque = false;        // GDI OPAQUE background
  COLORREF textBack = 0xFFFFFF;
  int image = -1;                 // index into DisplayList::images
  QRectF source;                  // the part of the image drawn
  bool smooth = false;
};

class DisplayList {
 public:
  std::vector<DrawOp> ops;
  std::vector<QImage> images;  // shared with their source (implicitly shared QImage)
  void clear() {
    ops.clear();
    images.clear();
  }
  void Render(QPainter& p) const;
  QImage RenderToImage(int width, int height, QRgb background = 0xFFFFFFFF) const;
  // One line an operation ("rect 10,10 20,20 pen=0000ff w=1 s=0 rop=6"), for tests and failure messages.
  std::vector<std::string> Dump() const;
};

// A colour reference as QColor.
QColor QColorOf(COLORREF c, float opacity = 1);
