// The line measurement objects: two lines kept parallel (their distance) or perpendicular (the foot), a
// point's perpendicular on a line, four parallels with their midlines, two free lines (profile degree,
// flatness ratio), and a base line with parallels through any number of points.
#pragma once

#include <vector>

#include "measure/shape.h"

enum Line2Kind : int32_t {
  PARALLEL2 = 0,
  VERTICAL4 = 1,
  VERTICAL3 = 2,
  PARALLEL4 = 3,
  PROFILEDEGREE = 4,
  FLATNESSRATIO = 5,
  PARALLELANY = 6,
};

class Line2 final : public Shape {
 public:
  Line2();  // the record factory's object
  Line2(int32_t kind, POINT start);
  ~Line2() override;

  int GetObjectKind() const override;
  int GetMeaType() const override;
  void GetGeometry(ShapeGeometry& g) const override;
  void DrawD2D(D2DTarget& rt, bool output) override;
  void DrawGdi(GdiDC& dc, bool output) override;
  int GetHandleCount() const override;
  void GetHandlePos(DPOINT& out, int handle) const override;
  bool HitTest(POINT p) const override;
  bool IsInsideRect(const RECT& r) const override;
  bool HitTestLabel(POINT client, int& label) const override;
  int HitTestPart(POINT p) const override;
  bool ClampOffset(POINT& offset) const override;
  void BeginHandleDrag(int handle, UINT flags) override;
  void MoveHandle(int handle, POINT p, UINT flags) override;
  void TrackPoint(POINT p, UINT flags) override;
  bool AddPoint(POINT p, UINT flags) override;
  void MoveBy(POINT offset, UINT flags) override;
  void MovePart(POINT offset, int part, UINT flags) override;
  void MoveLabelBy(POINT offset, int label) override;
  int GetHandleCursor(int) const override { return CursorSizeAll; }
  Shape* Clone(CLayer* layer) const override;
  void Offset(LONG dx, LONG dy) override;
  bool WriteRecord(RecordWriter& w, LONG dx, LONG dy) const override;
  bool ReadRecord(RecordReader& r, uint32_t size, int version) override;
  uint32_t GetRecordSize() const override;
  int GetUnitPoints(DPOINT* out) const override;
  bool GetLength(double& v) const override;
  bool GetAngle(double& v) const override;
  bool GetStartPoint(DPOINT& p) const override;
  bool GetEndPoint(DPOINT& p) const override;
  bool GetSecondLength(double& v) const override;
  bool GetSecondAngle(double& v) const override;
  bool GetDistance(double& v) const override;
  int GetSegmentCount() const override;
  bool GetSegmentLength(int index, double& v) const override;
  bool GetMeanSegmentLength(double& v) const override;
  void FillProperties(ShapeProperties& p, bool useCache) override;
  bool SetPointFromGrid(int number, const NamedPoint& p) override;
  bool ApplyProperty(const PropertyItem& item) override;
  int GetLabelAnchor(POINT& anchor) const override;
  bool GetValueText(WString& text) const override;
  bool HasValues() const override;
  bool IsLabelBlock() const override { return lineKind == PROFILEDEGREE || lineKind == FLATNESSRATIO || lineKind == PARALLELANY; }
  void DrawValuesD2D(D2DTarget& rt, bool layout, bool noFrame) override;
  void DrawValuesGdi(GdiDC& dc, bool layout, bool noFrame) override;
  void ClearLabelRects() override { secondLabelRect = RECT{}; }

  // Point i of p0..p7.
  POINT& P(int i) { return i < 4 ? firstPoints[i] : lastPoints[i - 4]; }
  const POINT& P(int i) const { return i < 4 ? firstPoints[i] : lastPoints[i - 4]; }
  // VERTICAL4: where the perpendicular from p2 meets line A (with 4 points).
  bool GetPerpendicularFoot(DPOINT& out) const;
  // VERTICAL3: p3 becomes the foot of the perpendicular from p2 on line A (with 4 points).
  void UpdateFoot();
  // PARALLEL4: the two midlines (of A and B, of C and D); `whole` halves the sums with truncation.
  void Midlines(DPOINT ab[2], DPOINT cd[2], bool whole = false) const;
  // A distance drawn between two lines: from m on the source line s to its foot f on the target line t.
  struct DistanceSegment {
    int kind = 0;  // 0 none, 1 from the source line's middle, 2 slid along it by secondLabelOffset
    DPOINT m, f, s0, s1, t0, t1;
  };
  // PARALLEL2 and PARALLEL4: the distance segment. `whole` computes in whole pixels as the GDI drawing and
  // the hit test do; otherwise in doubles.
  DistanceSegment GetDistanceSegment(bool whole) const;
  // PARALLELANY: each further point's distance line to its reference (the base line or the previous
  // parallel), for the points whose segment value exists; kind is the point's index.
  std::vector<DistanceSegment> AnyDistances() const;
  // VERTICAL3: the segment through p2 parallel to A, as long as A and centred on p2.
  bool ParallelSegmentAtPoint(DPOINT& a, DPOINT& b) const;
  // The derived lines drawn with the extension pen (midlines, perpendicular extensions, distance lines).
  void ExtensionLines(std::vector<std::pair<DPOINT, DPOINT>>& out, bool whole) const;

  POINT firstPoints[4] = {};
  int32_t count = 0;
  int32_t lineKind = PARALLEL2;
  POINT lastPoints[4] = {};
  std::vector<POINT> anyPoints;
  uint32_t optionBits = 0;
  int32_t showExtensionLines = 0;
  LOGPEN extensionPen{};
  POINT secondLabelOffset{0, 0};
  RECT secondLabelRect{};

 private:
  // The stored points in their order (PARALLELANY: its points; others: count of them).
  std::vector<POINT> StoredPoints() const;
  // The points a whole move checks against the image: the stored ones less the computed foot.
  std::vector<POINT> MovedPoints() const;
  // VERTICAL3: the perpendicular slides along A to the foot nearest p, keeping its length.
  void SlideFoot(POINT p);
  // The object's own lines in image pixels.
  void Lines(std::vector<std::pair<DPOINT, DPOINT>>& own) const;
  // The custom labels (texts, anchors in view pixels, placements) of PARALLEL2, VERTICAL4, VERTICAL3 and
  // PARALLEL4: the first, and VERTICAL4's second length.
  void CustomLabels(PlacedText& first, PlacedText& second, bool gdi) const;
  // PARALLELANY's segment labels (bit 20): value texts at the middle of each distance line.
  std::vector<PlacedText> SegmentLabels() const;
  void ApplyPairConstraint();
  void KeepParallel(int t);
  void KeepPerpendicular(int t);
  void KeepParallel4Line(int i);
  void ReprojectParallel4(int i);
  void ParallelToA(int i, int partner);
  bool SetConstrainedCoordinate(int i, POINT v, char axis);
  bool SetParallel4Coordinate(int i, POINT v, char axis);
  void SetFootCoordinate(POINT v, char axis);
};

// The foot of the perpendicular from p on the line through a with the slope k (k finite, not 0), rounded.
POINT FootOnSlope(POINT a, double k, POINT p);

// The inclination of the line a-b in [0, π], y counting upwards.
double LineInclination(POINT a, POINT b);
// The product of the signed offsets of r and s from the line p-q; negative when they lie on different sides.
double SideProduct(POINT p, POINT q, POINT r, POINT s);
// The distance between the line a0-a1 and the parallel through b0 (b1 only tells the axis-parallel cases).
double DistanceBetweenParallels(POINT a0, POINT a1, POINT b0, POINT b1);
