// The objects two points define: rectangle (0), ellipse in the rectangle (2), line (3), vertical (4) and
// horizontal line (5), arrow (6), and the dimension lines (7, 8 vertical, 9 horizontal), which add an offset
// point. Variant 1 is not used.
#pragma once

#include "measure/shape.h"

class Rect final : public Shape {
 public:
  Rect();  // the record factory's empty object
  Rect(uint32_t variant, POINT at);

  int GetObjectKind() const override;
  int GetMeaType() const override;
  void GetGeometry(ShapeGeometry& g) const override;
  void DrawD2D(D2DTarget& rt, bool output) override;
  void DrawGdi(GdiDC& dc, bool output) override;
  int GetHandleCount() const override;
  void GetHandlePos(DPOINT& out, int handle) const override;
  bool HitTest(POINT p) const override;
  bool IsInsideRect(const RECT& r) const override;
  bool ClampOffset(POINT& offset) const override;
  void MoveHandle(int handle, POINT p, UINT flags) override;
  void TrackPoint(POINT p, UINT flags) override;
  bool AddPoint(POINT p, UINT flags) override;
  void MoveBy(POINT offset, UINT flags) override;
  int GetHandleCursor(int handle) const override;
  Shape* Clone(CLayer* layer) const override;
  void Offset(LONG dx, LONG dy) override;
  bool WriteRecord(RecordWriter& w, LONG dx, LONG dy) const override;
  bool ReadRecord(RecordReader& r, uint32_t size, int version) override;
  uint32_t GetRecordSize() const override { return IsDimension() ? 230 : 222; }
  int GetUnitPoints(DPOINT* out) const override;
  bool GetArea(double& v) const override;
  bool GetLength(double& v) const override;
  bool GetAngle(double& v) const override;
  bool GetPixelStats(PixelStats& s) const override;
  bool GetStartPoint(DPOINT& p) const override;
  bool GetEndPoint(DPOINT& p) const override;
  bool GetCenter(DPOINT& p) const override;
  bool GetRadii(double& a, double& b) const override;
  bool GetWidth(double& v) const override;
  bool GetHeight(double& v) const override;
  bool GetEccentricity(double& v) const override;
  void FillProperties(ShapeProperties& p, bool useCache) override;
  bool SetPointFromGrid(int number, const NamedPoint& p) override;
  bool ApplyProperty(const PropertyItem& item) override;
  int GetLabelAnchor(POINT& anchor) const override;
  bool GetValueText(WString& text) const override;
  bool HasValues() const override { return variant != 6; }
  bool IsLabelBlock() const override { return variant != 6 && variant != 1; }
  // The rectangle's own operation after the base's: the difference of the ellipse's semi-axes.
  virtual bool GetAxisDifference(double& v) const;

  bool IsLine() const { return variant >= 3 && variant <= 5; }
  bool IsDimension() const { return variant >= 7 && variant <= 9; }
  // The ends of a dimension line (pointCount 3).
  void DimensionEnds(DPOINT& d1, DPOINT& d2) const { DimensionLinePoints(pt1, pt2, thirdPoint, d1, d2); }
  // The start (the second point) or the end (the first), in units.
  bool GetEnd(bool start, DPOINT& p) const;

  uint32_t variant = 0;
  int32_t arrow1 = 0;
  int32_t arrow2 = 0;
  POINT thirdPoint;
  int32_t pointCount = 0;
  uint32_t lineFlags = 0;

 private:
  void DrawLinesGdi(GdiDC& dc);
  void DrawLinesD2D(D2DTarget& rt);
  // The dimension line's segments in image pixels: extension lines, then the dimension line.
  std::vector<std::pair<DPOINT, DPOINT>> DimensionSegments() const;
};
