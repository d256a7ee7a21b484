// The scale bar: a horizontal bar of a physical length (through the manager's resolution) or of a fixed
// number of image pixels, with a length label above it, optionally on a filled background and turned by
// quarter turns. Its sizes are percentages of the image height, so it looks the same on every image. It has
// no edit handles; it is moved, and edited through its properties and the length dialogs.
#pragma once

#include <functional>

#include "measure/shape.h"

class Scalebar final : public Shape {
 public:
  // Flag bits.
  static constexpr uint32_t kTransparent = 1, kNormal = 2, kBold = 4, kHeavy = 8, kNoTicks = 16;

  // A bar with the "SCALEBAR_" defaults and no length (records are read into it).
  Scalebar();
  // A new bar at the position: physical with metres when pixels is -1, else pixels long.
  Scalebar(POINT at, double metres, int32_t pixels);

  int GetMeaType() const override { return 41; }
  void DrawD2D(D2DTarget& rt, bool output) override;
  void DrawGdi(GdiDC& dc, bool output) override;
  int GetHandleCount() const override { return 0; }
  bool HitTest(POINT p) const override;
  bool IsInsideRect(const RECT& r) const override;
  Shape* Clone(CLayer* layer) const override;
  bool WriteRecord(RecordWriter& w, LONG dx, LONG dy) const override;
  bool ReadRecord(RecordReader& r, uint32_t size, int version) override;
  uint32_t GetRecordSize() const override { return 238; }
  bool EditWithDialog() override;
  bool GetLength(double& v) const override;
  void FillProperties(ShapeProperties& p, bool useCache) override;
  bool SetPointFromGrid(int number, const NamedPoint& p) override;
  bool ApplyProperty(const PropertyItem& item) override;
  float GetScaledPenWidth() const override;
  GdiPen CreateScaledPen() const override;

  // The bar length in image pixels; 0 when there is none.
  int32_t PixelLength() const;
  // The label ("100 px", "0.05 mm"); false when the bar shows none.
  bool LabelText(WString& out) const;
  // Bar thickness and text height in image pixels, from the percentages and the image height.
  int Thickness() const;
  int TextHeight() const;
  // The bar's rectangle in image pixels, turned with the bar.
  RECT BarRect() const;
  // The device rectangle the unturned drawing covers (background area, and half the pen width either side).
  RECT DeviceBounds() const;

  int32_t fontSize = 100;      // percent, 25..400
  COLORREF textColor = 0x0000FF;
  COLORREF backColor = 0xFFFFFF;
  double length = 0;           // metres; used while pixelLength is below 1
  int32_t pixelLength = -1;    // 1 or more: pixel mode
  int32_t rotation = 0;        // quarter turns clockwise, 0..3
  uint32_t flags = 0;
  int32_t labelWidth = 0, labelHeight = 0;  // device pixels of the label as last drawn; not stored

 private:
  struct Box {
    double l, t, r, b;
  };
  int Padding() const;
  int WeightIndex() const { return flags & kHeavy ? 2 : flags & kBold ? 1 : 0; }
  LONG FontWeight() const { return flags & kHeavy ? FW_HEAVY : flags & kBold ? FW_BOLD : FW_NORMAL; }
  bool HasLabelBox() const { return labelWidth > 0 && labelHeight > 0; }
  Box LabelBox() const;   // image pixels, turned with the bar
  Box BarBox(double widen) const;
  bool InTolerant(Box b, POINT p) const;
  // The unturned drawing's background area (device pixels) for a label of the size.
  RECT BackgroundRect(SIZE label, bool hasLabel, int halfPen) const;
  std::array<double, 6> Turn() const;  // the quarter-turn transform about the anchor, device pixels
  void Changed();
};

// The number part of a physical label in the current unit: the decimals setting, trailing zeros dropped,
// small values keeping their significant digits (0.000123); empty without a positive unit or length.
WString FormatScalebarValue(double metres);

// The length dialogs, installed by the application: the physical one with a length in metres, the pixel one
// with a pixel count; true for OK with the new value. Until installed, both are cancelled.
struct ScalebarDialogs {
  std::function<bool(double& metres)> length;
  std::function<bool(int32_t& pixels)> pixels;
};
void SetScalebarDialogs(ScalebarDialogs d);

// What the dialogs accept: the physical one a text that is wholly a number, in the unit of that index (not
// the pixel unit), giving more than DBL_EPSILON metres; the pixel one an unsigned whole number of 10..10000.
bool ParseScalebarLength(WStringView text, int unit, double& metres);
bool ParseScalebarPixels(WStringView text, int32_t& pixels);

// The manager's command: asks the length (pixels without a resolution or a physical unit) and adds the bar
// at the image point to the current layer; null when cancelled.
Scalebar* AddScalebar(CMeasureManager& manager, POINT at);
