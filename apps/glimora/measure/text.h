// The text object: a free annotation in a rectangle, with an optional frame and fill; it measures nothing
// and carries no label.
#pragma once

#include "measure/shape.h"

class Text final : public Shape {
 public:
  Text();
  // The text tool's object: empty text, the "TEXT_" defaults.
  explicit Text(POINT at);

  void ClearData() override { text.clear(); }
  int GetMeaType() const override { return 9; }
  void GetGeometry(ShapeGeometry& g) const override;
  void DrawD2D(D2DTarget& rt, bool output) override;
  void DrawGdi(GdiDC& dc, bool output) override;
  void TrackPoint(POINT p, UINT flags) override;
  Shape* Clone(CLayer* layer) const override;
  bool WriteRecord(RecordWriter& w, LONG dx, LONG dy) const override;
  bool ReadRecord(RecordReader& r, uint32_t size, int version) override;
  uint32_t GetRecordSize() const override { return 312 + 2 * static_cast<uint32_t>(text.size()); }
  bool EditWithDialog() override;
  bool GetCenter(DPOINT& c) const override;
  void FillProperties(ShapeProperties& p, bool useCache) override;
  bool ApplyProperty(const PropertyItem& item) override;

  WString text;
  LOGFONTW logfont{};
  COLORREF color = 0;
  int32_t format = 0;  // 0 left, 1 centre, 2 right
};
