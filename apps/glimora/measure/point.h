// The point object: one marked image position, drawn as a cross of half size len.
#pragma once

#include "measure/shape.h"

// Keeps pt1 and pt2 equal: the constructor taking a position and MoveHandle set both together, and
// code that changes one must change the other.
class Point final : public Shape {
 public:
  Point();
  // The point tool's object: the position and the "POINT_" defaults.
  explicit Point(POINT at);

  int GetMeaType() const override { return 2; }
  void GetGeometry(ShapeGeometry& g) const override;
  void DrawD2D(D2DTarget& rt, bool output) override;
  void DrawGdi(GdiDC& dc, bool output) override;
  // With a single handle, the handle arguments of the methods below are ignored.
  int GetHandleCount() const override { return 1; }
  void GetHandleRect(DPOINT& tl, DPOINT& br, int handle) const override;
  bool HitTest(POINT p) const override;
  bool IsInsideRect(const RECT& r) const override;
  void MoveHandle(int handle, POINT p, UINT flags) override;
  int GetHandleCursor(int) const override { return CursorSizeAll; }
  Shape* Clone(CLayer* layer) const override;
  bool WriteRecord(RecordWriter& w, LONG dx, LONG dy) const override;
  bool ReadRecord(RecordReader& r, uint32_t size, int version) override;
  // Fixed, since len is the one 4-byte field added to the shared record; it has to grow with any
  // field added to WriteRecord.
  uint32_t GetRecordSize() const override { return 210; }
  int GetUnitPoints(DPOINT* out) const override;
  bool GetCenter(DPOINT& c) const override;
  void FillProperties(ShapeProperties& p, bool useCache) override;
  bool SetPointFromGrid(int number, const NamedPoint& p) override;
  bool ApplyProperty(const PropertyItem& item) override;
  int GetLabelAnchor(POINT& anchor) const override;
  bool GetValueText(WString& text) const override;
  bool HasValues() const override { return true; }

  // In image pixels; the property grid offers 2 to 16.
  int32_t len = 5;

 private:
  RECT CrossBox() const;
};
