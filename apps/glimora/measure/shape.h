// The base class of every measurement object: geometry in image pixels, pens, the label and its items, the
// change notifications, the edit handles, hit tests and moves, the value texts and property rows that the
// classes share, and the record header.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "measure/draw.h"
#include "measure/geometry.h"
#include "measure/properties.h"
#include "measure/record.h"
#include "measure/services.h"

class CLayer;
class CMeasureManager;
struct MeasureViewState;

// Edit flags besides MK_SHIFT and MK_CONTROL: a step the view synthesises (Shift/Ctrl pressed, a vertex click
// of the free-hand kinds), a move by the arrow keys, the synthetic release of a cancel.
constexpr UINT kEditStep = 0x1000;
constexpr UINT kEditKeys = 0x2000;
constexpr UINT kEditCancel = 0x4000;
inline bool IsFinalStep(UINT flags) { return (flags & (kEditStep | kEditKeys)) != 0; }

// Grey-value statistics of the pixels inside an object; count -1 when not valid.
struct PixelStats {
  int32_t count = -1;
  int32_t minimum = 0;
  int32_t maximum = 0;
  double mean = 0;
  double stddev = 0;
  double sampleStddev = 0;
};

// The geometry record of the current object that the image view reads.
struct ShapeGeometry {
  int32_t kind = -1;
  std::vector<uint8_t> coords;  // the kind's fields in order, packed
  std::vector<POINT> points, points2;
  WString name;
  void PutInt(int32_t v);
  void PutDouble(double v);
  int32_t Int(size_t offset) const;
  double Double(size_t offset) const;
  void Clear();
};

// Anchor codes of labels.
enum LabelAnchor : int { AnchorNone = 0, AnchorTopLeft = 1, AnchorBottomLeft = 4, AnchorMiddleLeft = 7 };

// A label text at its anchor (view pixels) with its placement code.
struct PlacedText {
  WString text;
  POINT anchor{0, 0};
  int code = AnchorNone;
};

class Shape {
 public:
  explicit Shape(int32_t classCode);
  Shape(int32_t classCode, POINT a, POINT b);
  Shape(const Shape&) = delete;
  Shape& operator=(const Shape&) = delete;

  // ---- virtual operations, in their fixed order ----
  virtual ~Shape();
  virtual int GetObjectKind() const { return classCode; }
  virtual void ClearData() {}
  virtual int GetMeaType() const = 0;
  virtual void GetGeometry(ShapeGeometry& g) const;
  virtual void DrawD2D(D2DTarget& rt, bool output) = 0;
  virtual void DrawGdi(GdiDC& dc, bool output) = 0;
  virtual void DrawHandlesD2D(D2DTarget& rt);
  virtual void DrawHandlesGdi(GdiDC& dc);
  virtual int GetHandleCount() const { return 8; }
  virtual void GetHandlePos(DPOINT& out, int handle) const;
  virtual void GetHandleRect(DPOINT& tl, DPOINT& br, int handle) const;
  virtual bool HitTest(POINT p) const;
  virtual bool IsInsideRect(const RECT& r) const;
  virtual bool HitTestLabel(POINT client, int& part) const;
  virtual int HitTestPart(POINT) const { return -1; }
  virtual bool ClampOffset(POINT& offset) const;
  virtual int HandleAtPoint(POINT p, bool handles) const;
  virtual void BeginHandleDrag(int, UINT) {}
  virtual void MoveHandle(int handle, POINT p, UINT flags);
  virtual void TrackPoint(POINT, UINT) {}
  virtual bool AddPoint(POINT, UINT) { return false; }
  virtual void MoveBy(POINT offset, UINT flags);
  virtual void MovePart(POINT, int, UINT) {}
  virtual void MoveLabelBy(POINT offset, int label);
  virtual int GetHandleCursor(int handle) const;
  virtual Shape* Clone(CLayer* layer) const = 0;
  virtual void Offset(LONG dx, LONG dy);
  virtual bool WriteRecord(RecordWriter& w, LONG dx, LONG dy) const;
  virtual bool ReadRecord(RecordReader& r, uint32_t size, int version);
  virtual uint32_t GetRecordSize() const = 0;
  virtual bool EditWithDialog() { return false; }
  virtual int GetUnitPoints(DPOINT*) const { return 0; }
  virtual bool GetAreas(double&, double&) const { return false; }
  virtual bool GetArea(double&) const { return false; }
  virtual bool GetLength(double&) const { return false; }
  virtual bool GetAngle(double&) const { return false; }
  virtual bool GetStartPoint(DPOINT&) const { return false; }
  virtual bool GetEndPoint(DPOINT&) const { return false; }
  virtual bool GetCenter(DPOINT&) const { return false; }
  virtual bool GetTwoCenters(DPOINT&, DPOINT&) const { return false; }
  virtual bool GetRadius(double&) const { return false; }
  virtual bool GetRadii(double&, double&) const { return false; }
  virtual bool GetSecondLength(double&) const { return false; }
  virtual bool GetSecondAngle(double&) const { return false; }
  virtual bool GetDistance(double&) const { return false; }
  virtual bool GetWidth(double&) const { return false; }
  virtual bool GetHeight(double&) const { return false; }
  virtual bool GetEccentricity(double&) const { return false; }
  virtual int GetSegmentCount() const { return 0; }
  virtual bool GetSegmentLength(int, double&) const { return false; }
  virtual int GetSegmentAngleCount() const { return 0; }
  virtual bool GetSegmentAngle(int, double&) const { return false; }
  virtual bool GetMeanSegmentLength(double& v) const;
  virtual bool GetMeanSegmentAngle(double& v) const;
  virtual bool GetSegmentLengthStdDev(double& v) const;
  virtual bool GetSegmentAngleStdDev(double& v) const;
  virtual bool GetPixelStats(PixelStats&) const { return false; }
  virtual void FillProperties(ShapeProperties& props, bool useCache);
  virtual bool SetPointFromGrid(int number, const NamedPoint& p);
  virtual bool ApplyProperty(const PropertyItem&) { return false; }
  virtual bool PushScriptObject(void*) const { return false; }
  virtual void DrawLabelD2D(D2DTarget& rt, bool noFrame);
  virtual void DrawLabelGdi(GdiDC& dc, bool noFrame);
  virtual int GetLabelAnchor(POINT&) const { return AnchorNone; }
  virtual bool GetValueText(WString&) const { return false; }
  virtual bool HasValues() const { return false; }
  virtual bool IsLabelBlock() const { return true; }
  virtual void DrawValuesD2D(D2DTarget&, bool /*layout*/, bool /*noFrame*/) {}
  virtual void DrawValuesGdi(GdiDC&, bool /*layout*/, bool /*noFrame*/) {}
  virtual void ClearLabelRects() {}
  virtual float GetScaledPenWidth() const;
  virtual GdiPen CreateScaledPen() const;

  // ---- members ----
  POINT pt1, pt2;  // x1, y1, x2, y2
  CLayer* owner = nullptr;
  int32_t classCode;
  int32_t bPen = 0;
  LOGPEN logpen{};
  int32_t bBrush = 0;
  LOGBRUSH logbrush{};
  POINT labelOffset;
  uint64_t labelMix = 0;
  uint8_t labelpos = 0;
  char16_t name[64] = {};
  RECT labelRect;
  bool complete = false;
  mutable PixelStats stats;
  std::map<std::string, WString> scriptCache;

  // ---- the rest of the base ----
  void CopyFrom(const Shape& src);
  CMeasureManager* Manager() const;
  MeasureViewState* ViewState() const;
  // The view scale numerator and denominator (1, 1 without a manager).
  int ZoomNum() const;
  int ZoomDen() const;
  double Zoom() const { return static_cast<double>(ZoomNum()) / ZoomDen(); }
  int ScaleI(LONG v) const { return MulDiv(v, ZoomNum(), ZoomDen()); }
  DPOINT ScaleD(DPOINT p) const { return {p.x * Zoom(), p.y * Zoom()}; }
  DPOINT ScaleD(POINT p) const { return ScaleD(ToD(p)); }
  POINT ScaleP(POINT p) const { return {ScaleI(p.x), ScaleI(p.y)}; }
  RECT ImageRect() const;
  double PixelsPerUnit() const;
  WString OwnName() const { return NameFromUnits(name, 64); }
  void SetName(WStringView n);

  void NotifyChanged(bool keepCaches, bool notify);
  void NotifyEvent(int event);
  void InvalidateView();
  // The position of this object in its layer, and its layer's in the manager (-1 when absent).
  int IndexInLayer() const;
  int LayerIndex() const;

  bool HitBox(RECT r, POINT p) const;
  bool HitSegment(POINT a, POINT b, POINT p) const;
  double ToleranceImage() const { return HitTolerance() / Zoom(); }

  // Labels and names.
  bool GetDisplayName(WString& out) const;
  bool HasLabel() const;
  bool ComposeLabelText(WString& out) const;
  void AppendLabelValue(WString& text, WStringView value, const char* titleKey) const;
  void DrawLabelTextGdi(GdiDC& dc, WStringView text, POINT anchor, int code, bool noFrame) const;
  void DrawLabelTextD2D(D2DTarget& rt, const LabelFormat& f, WStringView text, POINT anchor, int code,
                        bool noFrame) const;
  // Further label texts beside the object's own label: GDI selects the label font and colour for them.
  void DrawPlacedTextsGdi(GdiDC& dc, const std::vector<PlacedText>& texts, bool noFrame) const;
  void DrawPlacedTextsD2D(D2DTarget& rt, const std::vector<PlacedText>& texts, bool noFrame) const;
  void LayoutLabelD2D();
  void LayoutLabelGdi(GdiDC& dc);
  // Limits a label move so that the label rectangle (client pixels) stays over the image; false when
  // nothing is left of it.
  bool ClampLabelOffset(POINT& offset, const RECT& label) const;
  // The anchor in view pixels: (image point + label offset) × scale.
  POINT AnchorFromImage(POINT p) const;
  POINT AnchorFromImage(DPOINT p) const;

  // Value texts.
  bool FormatArea(WString& t) const;
  bool FormatFirstArea(WString& t) const;
  bool FormatSecondArea(WString& t) const;
  bool FormatLength(WString& t) const;
  bool FormatAngle(WString& t) const;
  bool FormatStartPoint(WString& t) const;
  bool FormatEndPoint(WString& t) const;
  bool FormatCenter(WString& t) const;
  bool FormatRadius(WString& t) const;
  bool FormatDiameter(WString& t) const;
  bool FormatFirstRadius(WString& t) const;
  bool FormatSecondRadius(WString& t) const;
  bool FormatFirstDiameter(WString& t) const;
  bool FormatSecondDiameter(WString& t) const;
  bool FormatDistance(WString& t) const;
  bool FormatWidth(WString& t) const;
  bool FormatHeight(WString& t) const;
  bool FormatEccentricity(WString& t) const;
  bool FormatMeanSegmentLength(WString& t) const;
  bool FormatSegmentLengthStdDev(WString& t) const;
  bool FormatMeanSegmentAngle(WString& t) const;
  bool FormatSegmentAngleStdDev(WString& t) const;
  bool FormatHollowness(WString& t) const;
  bool FormatProfileDegree(WString& t) const;
  bool FormatFlatnessRatio(WString& t) const;
  bool FormatMeanIntensity(WString& t, bool useCache) const;
  bool FormatEdgeCount(WString& t) const;
  bool FormatSegmentCount(WString& t) const;
  bool FormatTotalLength(WString& t) const;
  bool FormatPerimeter(WString& t) const;
  bool FormatTypeName(WString& t) const;
  bool GetMeanIntensity(double& v, bool useCache) const;
  // The statistics from the cache, or computed and cached; false (cache invalid) when they do not exist.
  bool CachedPixelStats(PixelStats& out, bool useCache) const;

  // Property rows and items.
  void AddNameProperty(ShapeProperties& p) const;
  void AddLabelTypeProperty(ShapeProperties& p) const;
  void AddPenProperties(ShapeProperties& p, COLORREF defColor) const;
  void AddFillProperties(ShapeProperties& p, COLORREF defColor) const;
  void AddWidthRow(ShapeProperties& p) const;
  void AddHeightRow(ShapeProperties& p) const;
  void AddIntPointRow(ShapeProperties& p, const WString& name, POINT pt) const;
  void AddRealPointRow(ShapeProperties& p, const WString& name, DPOINT pt) const;
  void AddAreaRow(ShapeProperties& p) const;
  void AddLengthRow(ShapeProperties& p, const char* titleKey) const;
  void AddMeanSegmentLengthRow(ShapeProperties& p, const char* titleKey) const;
  void AddSegmentLengthStdDevRow(ShapeProperties& p) const;
  void AddAngleRows(ShapeProperties& p) const;
  void AddCenterRow(ShapeProperties& p, const char* titleKey) const;
  void AddDiameterRow(ShapeProperties& p) const;
  void AddRadiusRow(ShapeProperties& p) const;
  void AddDistanceRow(ShapeProperties& p) const;
  void AddEccentricityRow(ShapeProperties& p) const;
  void AddHollownessRow(ShapeProperties& p) const;
  void AddSlopeRow(ShapeProperties& p, LONG dx, LONG dy) const;
  void AddPixelStatsRows(ShapeProperties& p) const;
  bool ApplyLabelPos(const PropertyItem& item);
  bool ApplyPenProperty(const PropertyItem& item);
  bool ApplyFillProperty(const PropertyItem& item);
  // Sets labelMix from a label-type item; true when it changed.
  bool ApplyLabelMix(const PropertyItem& item);
  // A label-type item (kind 17): labelMix set, redrawn and event 13 when it changed; false for other kinds.
  bool ApplyLabelType(const PropertyItem& item);
  void PropertyChanged();  // RedrawShape and event 13

 protected:
  void RedrawAndNotify(UINT flags);  // RedrawShape, NotifyChanged(keep unless a final step, notify)
  // Both points to p from the property grid; false when they are there already.
  bool SetBothPointsFromGrid(POINT p);
  // A grid edit of one stored point: false without a target or when it holds p already; else set, redrawn
  // and a final change.
  bool SetGridPoint(POINT* target, POINT p);
  // Redrawn and a final change (grid edits, removed points).
  void RedrawFinal();
};

// Redraws the object's view (whole client area) and calls the manager's modified callback.
void RedrawShape(Shape* s);
bool IsShapeSelected(const Shape* s);
GdiPen CreateShapePen(const LOGPEN& lp);
// Whether the object is being created or dragged by a tool.
bool IsShapeBeingEdited(const Shape* s);
// Completes an object after a tool finished it or when its values must be recomputed.
void FinishShape(Shape* s, bool redraw);
// The segment hit test with real ends.
bool HitSegmentF(const Shape& s, DPOINT a, DPOINT b, POINT p);
bool PointInRectTolerant(const Shape& s, POINT a, POINT b, POINT p);
// The label box placed at its anchor; returns the vertical alignment flags.
UINT LabelRectForAnchor(RECT& box, int code);
// The client rectangle of a text of that size placed at its anchor (view pixels) by the placement code.
RECT LabelRectAt(SIZE s, POINT anchor, int code, const MeasureViewState* v);
void ClientToImagePoint(POINT& p, HWND view);
void SetMeasureCursor();
// The default label font (GDI) and text format (Direct2D) of "Label_FontSize".
LOGFONTW DefaultLabelFont();
LabelFormat DefaultLabelFormat();
// The stroke style of a pen style.
inline D2DStroke StrokeOf(const LOGPEN& p) { return D2DStroke{static_cast<int>(p.lopnStyle > 4 ? 0 : p.lopnStyle)}; }
