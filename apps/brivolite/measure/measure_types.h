// Shared vocabulary of the measurement model and its tools: shape types, pen styles, label bits, the
// measurement row, the default pen of a type and the calibration record.
#pragma once

#include <QColor>
#include <QPointF>
#include <QString>

enum eShapeType : int {
  eRect = 0,
  eEllipse = 1,
  ePolygon = 2,
  eHLine = 3,
  eVLine = 4,
  eArbLine = 5,
  eArrow = 6,
  ePoint = 7,
  eAngle = 8,
  e4PtAngle = 9,
  eParallel = 10,
  eTwoParallels = 11,
  eVertical = 12,
  e4PtVertical = 13,
  eCircle = 14,
  e2PtCircle = 15,
  e3PtCircle = 16,
  eCurve = 17,
  eAnnulus = 18,
  eTwoCircles = 19,
  e3PtTwoCircles = 20,
  eArc = 21,
  eText = 22,
  eScaleBar = 23,
  eCalibration = 24,
  eCrossHLine = 25,
  eCrossVLine = 26,
};
constexpr int kShapeTypeCount = 27;

enum ePenStyle : int { ePenSolid = 0, ePenDash = 1, ePenDot = 2, ePenDashDot = 3, ePenDashDotDot = 4 };

// Values a label can show.
enum eLabel : int {
  eLabelPerimeter = 0,
  eLabelArea = 1,
  eLabelLongAxis = 2,
  eLabelShortAxis = 3,
  eLabelLength = 4,
  eLabelPosition = 5,
  eLabelAngle = 6,
  eLabelDistance = 7,
  eLabelDiameter = 8,
  eLabelWidth = 9,
};

// Length unit of labels, table and dialogs.
enum eUnit : int { eUnitPx = 0, eUnitNm = 1, eUnitUm = 2, eUnitMm = 3, eUnitCm = 4, eUnitM = 5, eUnitInch = 6 };

// One mask of label bits.
struct tagShapeLabel {
  quint32 bits = 0;
  tagShapeLabel() = default;
  tagShapeLabel(quint32 b) : bits(b) {}  // NOLINT: a mask reads as its bits
  operator quint32() const { return bits; }
};

namespace label_bits {
constexpr quint32 kPerimeter = 0x001;
constexpr quint32 kArea = 0x002;
constexpr quint32 kAxes = 0x004;
constexpr quint32 kLength = 0x008;
constexpr quint32 kPosition = 0x010;
constexpr quint32 kAngle = 0x020;
constexpr quint32 kDistance = 0x040;
constexpr quint32 kDiameter = 0x080;
constexpr quint32 kLengthWidth = 0x100;
}  // namespace label_bits

// The measurement-table row of one shape; values in the current unit, -1 (scaled) where a value does not apply.
struct tagShapeItem {
  int index = 0;
  int type = 0;
  QString name;
  bool visible = false;
  bool lock = false;
  int lineWidth = 0;
  int lineStyle = 0;
  QColor lineColor;
  tagShapeLabel shapeLabel;
  tagShapeLabel showLabel;
  QString text;
  QPointF center;
  QPointF start;
  QPointF end;
  double length = 0;
  double angle = 0;
  double diameter = 0;
  double perimeter = 0;
  double area = 0;
  double distance = 0;
  double width = 0;

  bool operator==(const tagShapeItem& o) const;
  bool operator!=(const tagShapeItem& o) const { return !(*this == o); }
};

// Default pen of one shape type.
struct tagShapeProperty {
  int width = 0;
  int style = 0;
  QColor color;
};

// One magnification calibration.
struct Calibration {
  QString magnification;
  double resolution = 1.0;  // image pixels per metre
  int unit = 0;             // eUnit
};

// Kind of a measurement message between manager, canvas, main window and table.
enum eMMsg : int {
  eMsgNone = 0,
  eMsgRepaint = 1,
  eMsgCursor = 2,
  eMsgSelectMode = 3,
  eMsgAdded = 4,
  eMsgRemoved = 5,
  eMsgCurrent = 6,
  eMsgJoined = 7,
  eMsgRange = 8,
};

// Measure mode of the manager.
enum eMMode : int {
  eModeSelect = 1,
  eModeRect = 2,
  eModeEllipse = 3,
  eModePolygon = 4,
  eModeCurve = 5,
  eModeHLine = 6,
  eModeVLine = 7,
  eModeLine = 8,
  eModeArrow = 9,
  eModePoint = 10,
  eModeAngle = 11,
  eMode4PtAngle = 12,
  eModeParallel = 13,
  eModeTwoParallels = 14,
  eModeCircle = 15,
  eMode2PtCircle = 16,
  eMode3PtCircle = 17,
  eModeAnnulus = 18,
  eModeTwoCircles = 19,
  eMode3PtTwoCircles = 20,
  eModeArc = 21,
  eModeText = 22,
  eModeVertical = 25,
  eMode4PtVertical = 26,
};

// Keyboard step of the selection.
enum eDirection : int { eDirNone = 0, eDirLeft = 1, eDirRight = 2, eDirUp = 3, eDirDown = 4 };

// Modifier keys held for multiple selection: bit value 1 Control, 2 Shift. GUI thread only.
extern int g_iMulti;
