// The angle objects: three points (two legs at a vertex) or four points (the angle between two lines,
// with extensions drawn to their crossing).
#pragma once

#include "measure/shape.h"

// One class serves both kinds; isFourPoint decides how many points belong to it and how they pair
// up. With three, points[1] is the shared vertex; with four, 0-1 and 2-3 are separate lines.
class Angle final : public Shape {
 public:
  Angle();  // the record factory's object
  Angle(bool fourPoint, POINT at);

  int GetMeaType() const override { return isFourPoint ? 4 : 3; }
  void GetGeometry(ShapeGeometry& g) const override;
  void DrawD2D(D2DTarget& rt, bool output) override;
  void DrawGdi(GdiDC& dc, bool output) override;
  // Follows the count, so while the angle is being placed only the points set so far have handles.
  int GetHandleCount() const override { return pointCount; }
  void GetHandlePos(DPOINT& out, int handle) const override;
  bool HitTest(POINT p) const override;
  bool IsInsideRect(const RECT& r) const override;
  bool ClampOffset(POINT& offset) const override;
  void MoveHandle(int handle, POINT p, UINT flags) override;
  void TrackPoint(POINT p, UINT flags) override;
  bool AddPoint(POINT p, UINT flags) override;
  void MoveBy(POINT offset, UINT flags) override;
  int GetHandleCursor(int) const override { return CursorSizeAll; }
  Shape* Clone(CLayer* layer) const override;
  void Offset(LONG dx, LONG dy) override;
  bool WriteRecord(RecordWriter& w, LONG dx, LONG dy) const override;
  bool ReadRecord(RecordReader& r, uint32_t size, int version) override;
  // The 10 extra bytes are the flag, a point of 8 bytes and the arrow.
  uint32_t GetRecordSize() const override { return isFourPoint ? 240 : 230; }
  int GetUnitPoints(DPOINT* out) const override;
  bool GetAngle(double& v) const override;
  bool GetStartPoint(DPOINT& p) const override;
  bool GetEndPoint(DPOINT& p) const override;
  bool GetCenter(DPOINT& p) const override;
  void FillProperties(ShapeProperties& p, bool useCache) override;
  bool SetPointFromGrid(int number, const NamedPoint& p) override;
  bool ApplyProperty(const PropertyItem& item) override;
  int GetLabelAnchor(POINT& anchor) const override;
  bool GetValueText(WString& text) const override;
  bool HasValues() const override { return Complete(); }

  // Tests for equality, so a count beyond the kind's number is incomplete too.
  bool Complete() const { return pointCount == (isFourPoint ? 4 : 3); }
  // The crossing of the two lines of a four-point angle (image pixels).
  bool Intersection(DPOINT& x) const;

  // Image pixels; entries from pointCount on carry no meaning.
  POINT points[4];
  int32_t pointCount = 0;
  uint8_t isFourPoint = 0;
  // Line end style from 0 to 2, offered as a property only for four-point angles.
  uint8_t arrow = 0;

 private:
  int PlacedCount() const;
};
