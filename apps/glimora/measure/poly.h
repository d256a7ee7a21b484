// The objects a point list defines: the three-corner rectangle (3), the fitted ellipses (5), the polygon
// (6), the free-hand curve (16), the clicked curve (17), the multi-point line (19), the polygon hollowness
// (22, an outer and an inner contour) and the free-hand polygon (26).
#pragma once

#include "measure/geometry.h"
#include "measure/shape.h"

class Poly final : public Shape {
 public:
  explicit Poly(int32_t classCode);  // the record factory's empty object
  Poly(int32_t classCode, POINT at, uint32_t flags);

  void ClearData() override;
  int GetMeaType() const override;
  void GetGeometry(ShapeGeometry& g) const override;
  void DrawD2D(D2DTarget& rt, bool output) override;
  void DrawGdi(GdiDC& dc, bool output) override;
  int GetHandleCount() const override;
  void GetHandlePos(DPOINT& out, int handle) const override;
  bool HitTest(POINT p) const override;
  bool IsInsideRect(const RECT& r) const override;
  int HitTestPart(POINT p) const override;
  bool ClampOffset(POINT& offset) const override;
  void MoveHandle(int handle, POINT p, UINT flags) override;
  void TrackPoint(POINT p, UINT flags) override;
  bool AddPoint(POINT p, UINT flags) override;
  void MoveBy(POINT offset, UINT flags) override;
  void MovePart(POINT offset, int part, UINT flags) override;
  int GetHandleCursor(int) const override { return CursorSizeAll; }
  Shape* Clone(CLayer* layer) const override;
  void Offset(LONG dx, LONG dy) override;
  bool WriteRecord(RecordWriter& w, LONG dx, LONG dy) const override;
  bool ReadRecord(RecordReader& r, uint32_t size, int version) override;
  uint32_t GetRecordSize() const override;
  bool GetAreas(double& a, double& b) const override;
  bool GetArea(double& v) const override;
  bool GetLength(double& v) const override;
  bool GetAngle(double& v) const override;
  bool GetPixelStats(PixelStats& s) const override;
  bool GetCenter(DPOINT& p) const override;
  bool GetRadii(double& a, double& b) const override;
  bool GetWidth(double& v) const override;
  bool GetHeight(double& v) const override;
  bool GetEccentricity(double& v) const override;
  int GetSegmentCount() const override;
  bool GetSegmentLength(int i, double& v) const override;
  int GetSegmentAngleCount() const override;
  bool GetSegmentAngle(int i, double& v) const override;
  void FillProperties(ShapeProperties& p, bool useCache) override;
  bool SetPointFromGrid(int number, const NamedPoint& p) override;
  bool ApplyProperty(const PropertyItem& item) override;
  int GetLabelAnchor(POINT& anchor) const override;
  void DrawLabelD2D(D2DTarget& rt, bool noFrame) override;
  void DrawLabelGdi(GdiDC& dc, bool noFrame) override;
  // Curves and multi-segment lines with label item 13: each segment's length at its middle (or, with label
  // position 1, at its start), in view pixels.
  std::vector<PlacedText> SegmentLabels() const;
  bool GetValueText(WString& text) const override;
  bool HasValues() const override;

  bool RemoveLastPoint();
  void DeleteVertex(int index, bool inner);
  bool UpdateBounds();
  bool FreeHand() const { return classCode == 16 || classCode == 26; }
  bool ClickPerVertex() const { return !FreeHand(); }
  bool ThreePoint() const { return (polyFlags & 2) != 0; }

  std::vector<POINT> points;
  std::vector<POINT> innerPoints;
  bool editingInner = false;
  EllipseFit fit;
  uint32_t polyFlags = 0;

 private:
  void FitRule();
  std::vector<POINT>& Edited() { return editingInner ? innerPoints : points; }
  POINT Constrained(const std::vector<POINT>& list, POINT p, UINT flags, bool adding) const;
  bool BeingDrawn() const;
  POINT Corner4() const { return {points[0].x + points[2].x - points[1].x, points[0].y + points[2].y - points[1].y}; }
};

// The point-list tool (MeaTypes 8, 24, 25, 30 to 34, 37 and every other code without a tool of its own).
class CTool;
CTool& PolyToolInstance();
