// The GDI drawing facade: a device context with integer coordinates, pens, brushes, fonts, raster operations
// and a viewport origin, recording into a display list. Burn-in, export and printing draw through it.
#pragma once

#include <QImage>

#include "platform/display_list.h"

#pragma pack(push, 4)
struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;  // x is the width
  COLORREF lopnColor;
};
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  UINT_PTR lbHatch;
};
struct LOGFONTW {
  LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
  char16_t lfFaceName[32];
};
#pragma pack(pop)
static_assert(sizeof(LOGPEN) == 16);
static_assert(sizeof(LOGBRUSH) == 16);
static_assert(sizeof(LOGFONTW) == 92);

constexpr UINT BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1;
constexpr int TRANSPARENT = 1, OPAQUE = 2;
constexpr int LOGPIXELSX = 88, LOGPIXELSY = 90;
constexpr LONG FW_NORMAL = 400, FW_BOLD = 700, FW_HEAVY = 900;

// A LOGFONTW of a face, a height (negative: character height in pixels) and a weight.
LOGFONTW MakeLogFont(WStringView face, LONG height, LONG weight);

class CDC {
 public:
  explicit CDC(DisplayList* out, int dpiX = 0, int dpiY = 0);  // 0: the screen's

  LOGPEN SelectPen(const LOGPEN& pen);
  LOGPEN SelectPen(UINT style, int width, COLORREF colour) { return SelectPen(LOGPEN{style, {width, 0}, colour}); }
  LOGBRUSH SelectBrush(const LOGBRUSH& brush);
  LOGBRUSH SelectNullBrush() { return SelectBrush(LOGBRUSH{BS_NULL, 0, 0}); }
  LOGFONTW SelectFont(const LOGFONTW& font);
  int SetROP2(int rop);
  int SetBkMode(int mode);
  COLORREF SetTextColor(COLORREF c);
  COLORREF SetBkColor(COLORREF c);
  POINT SetViewportOrg(int x, int y);
  POINT GetViewportOrg() const { return origin_; }
  int GetDeviceCaps(int index) const;

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  // Outline with the pen, inside filled with the brush; covers left..right-1, top..bottom-1.
  void Rectangle(int left, int top, int right, int bottom);
  void Rectangle(const RECT& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
  void Ellipse(int left, int top, int right, int bottom);
  void Polyline(const POINT* points, int count);
  void Polygon(const POINT* points, int count);
  void FillSolidRect(const RECT& r, COLORREF colour);
  // Texts in the selected font and text colour; returns the height of the text.
  int DrawText(WStringView text, RECT& r, UINT flags);
  BOOL TextOut(int x, int y, WStringView text);
  SIZE GetTextExtent(WStringView text) const;
  // Draws the part `source` of the picture into `dest` (device pixels).
  void StretchImage(const QImage& image, const RECT& dest, const RECT& source, bool smooth = false);
  void IntersectClipRect(const RECT& r);
  void RestoreClip();

  DisplayList* list() const { return out_; }

 private:
  DrawOp base(DrawKind k) const;
  QPointF at(int x, int y) const { return QPointF(x + origin_.x, y + origin_.y); }
  DisplayList* out_;
  int dpiX_, dpiY_;
  LOGPEN pen_{0, {1, 0}, 0};
  LOGBRUSH brush_{BS_SOLID, 0xFFFFFF, 0};
  LOGFONTW font_;
  int rop_ = R2_COPYPEN;
  int bkMode_ = OPAQUE;
  COLORREF text_ = 0, back_ = 0xFFFFFF;
  POINT origin_{0, 0};
  POINT cursor_{0, 0};
  int clips_ = 0;
};
