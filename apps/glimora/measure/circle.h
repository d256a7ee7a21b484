// The circle-family objects: circle by centre and point, by diameter, through three points, the arc, two
// rings, two circle pairs and the circle pair that measures hollowness.
#pragma once

#include "measure/shape.h"

// The order carries meaning: CIRCLE1 and CIRCLE2 need two points each and sit lowest, so a test
// such as kind > CIRCLE2 picks out the kinds that need more.
enum CircleKind : int32_t {
  CIRCLE1 = 0,
  CIRCLE2 = 1,
  CIRCLE3 = 2,
  ARC = 3,
  ANNULUS = 4,
  TWOCIRCLE1 = 5,
  TWOCIRCLE3 = 6,
  CIRCLEHOLLOWNESS = 7,
  ANNULUS3 = 8,
};

// One class serves all the kinds, and kind decides how points is read. CIRCLE1 holds the centre
// and a rim point, CIRCLE2 the two ends of a diameter, ANNULUS the centre and one point for each
// radius. In the two-circle kinds the second circle starts at index 3, so TWOCIRCLE1 leaves index
// 2 idle.
class Circle final : public Shape {
 public:
  Circle();  // the record factory's empty object
  Circle(int32_t kind, POINT at);

  // The circles of the kind (image pixels); each false when it does not exist.
  bool GetCircle(DPOINT& c, double& r) const;
  bool GetCircleA(DPOINT& c, double& r) const;
  bool GetCircleB(DPOINT& c, double& r) const;
  bool GetEnd(bool start, DPOINT& p) const;
  bool GetTwoCircles(DPOINT& ca, double& ra, DPOINT& cb, double& rb) const;
  bool GetRingCenter(DPOINT& c) const;
  bool GetRingRadius1(double& r) const;
  bool GetRingRadius2(double& r) const;
  bool GetRing(DPOINT& c, double& r1, double& r2) const;
  // The arc's start and end points and its clockwise sweep in [0, 2pi).
  bool GetArc(POINT& start, POINT& end, double& sweep, double& a0, double& a1) const;

  int GetObjectKind() const override;
  int GetMeaType() const override;
  void GetGeometry(ShapeGeometry& g) const override;
  void DrawD2D(D2DTarget& rt, bool output) override;
  void DrawGdi(GdiDC& dc, bool output) override;
  // The count follows the present geometry: three points on one line give 3, and bending them into
  // a real circle adds the centre as handle 4.
  int GetHandleCount() const override;
  void GetHandlePos(DPOINT& out, int handle) const override;
  bool HitTest(POINT p) const override;
  bool IsInsideRect(const RECT& r) const override;
  bool HitTestLabel(POINT client, int& part) const override;
  int HitTestPart(POINT p) const override;
  bool ClampOffset(POINT& offset) const override;
  void MoveHandle(int handle, POINT p, UINT flags) override;
  void TrackPoint(POINT p, UINT flags) override;
  bool AddPoint(POINT p, UINT flags) override;
  void MoveBy(POINT offset, UINT flags) override;
  void MovePart(POINT offset, int part, UINT flags) override;
  void MoveLabelBy(POINT offset, int label) override;
  int GetHandleCursor(int handle) const override;
  Shape* Clone(CLayer* layer) const override;
  // Subtracts the amounts, as for an origin that moves: (4, 5) after Offset(1, 1) is (3, 4). Idle
  // slots shift too.
  void Offset(LONG dx, LONG dy) override;
  bool WriteRecord(RecordWriter& w, LONG dx, LONG dy) const override;
  bool ReadRecord(RecordReader& r, uint32_t size, int version) override;
  // The size is the same for every kind, since idle points are stored as well.
  uint32_t GetRecordSize() const override { return 282; }
  // A filled ring has one area, the band between its circles, so this returns false and GetArea
  // gives the difference.
  bool GetAreas(double& a, double& b) const override;
  bool GetArea(double& v) const override;
  bool GetLength(double& v) const override;
  bool GetAngle(double& v) const override;
  bool GetStartPoint(DPOINT& p) const override;
  bool GetEndPoint(DPOINT& p) const override;
  bool GetCenter(DPOINT& p) const override;
  bool GetTwoCenters(DPOINT& a, DPOINT& b) const override;
  bool GetRadius(double& v) const override;
  bool GetRadii(double& a, double& b) const override;
  bool GetSecondLength(double& v) const override;
  bool GetDistance(double& v) const override;
  bool GetPixelStats(PixelStats& s) const override;
  void FillProperties(ShapeProperties& p, bool useCache) override;
  // The number is a zero-based index into points, whereas handle numbers start at one.
  bool SetPointFromGrid(int number, const NamedPoint& p) override;
  bool ApplyProperty(const PropertyItem& item) override;
  int GetLabelAnchor(POINT& anchor) const override;
  bool GetValueText(WString& text) const override;
  bool HasValues() const override;
  void ClearLabelRects() override { labelRects2[0] = labelRects2[1] = RECT{}; }

  bool TwoCircles() const { return kind == TWOCIRCLE1 || kind == TWOCIRCLE3 || kind == CIRCLEHOLLOWNESS; }
  bool IsRing() const { return kind == ANNULUS || kind == ANNULUS3; }

  int32_t kind = CIRCLE1;
  POINT points[6];
  int32_t pointCount = 0;
  POINT labelOffsets2[2];
  RECT labelRects2[2];
  // Records of version 12 do not hold this field and load with 0.
  uint32_t circleFlags = 0;

 private:
  // The placed points, as the moves and clamps take them.
  std::vector<POINT*> MovablePoints();
  std::vector<POINT> ClampPoints() const;
  bool OnCircle(POINT p, DPOINT c, double r, bool fillRule) const;
  bool HitChain(int first, int count, POINT p) const;
  // The pointers lead into points, so the shift is made in place.
  void MovePoints(const std::vector<POINT*>& pts, POINT off, UINT flags);
  bool ClampPartOffset(POINT& off, int first, int count) const;
  // Bounds a count before it is used on the array: 9 becomes 6 and -1 becomes 0.
  int Placed() const { return std::clamp<int32_t>(pointCount, 0, 6); }
};
