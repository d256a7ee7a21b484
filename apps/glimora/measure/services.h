// What the measurement objects use of the application around them: the measurement settings, units and
// per-type defaults, the translated texts, the label items of each object kind, the measurement event hub
// and the view window's services. The measurement table and the image view sit above this library; they
// install their parts here (the panes as an event sink, the view as the host), and until they do, plain
// defaults answer, so the model runs headless.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measure/record.h"
#include "platform/message.h"
#include "platform/win32.h"
#include "platform/wstr.h"

class CMeasureManager;
class CLayer;
class Shape;
class ShapeProperties;

// ---- settings ----------------------------------------------------------------------------------------------

struct MeasureSettings {
  int decimals = 2;                // "Decimal", 0 to 6
  COLORREF labelColor = 0x0000FF;  // "Label_Color"
  bool labelName = false;          // "Label_Name": titles before values
  bool autoName = false;           // "Auto_Name"
  bool hideMoving = false;         // "HideMoving"
  bool drawSizeUnit = false;       // "DrawSize_Unit": units in labels
  bool showAllAngle = false;       // "ShowAllAngle"
  int cursor = 0;                  // "Cursor", 0 to 3
  int labelFontSize = 9;           // "Label_FontSize", points
  bool astronomy = false;          // the astronomy edition: no panes, no events
  bool csvUtf8 = false;            // profile "Settings"/"CSVUTF8"
  bool recordMode = false;         // the measurement pane's record mode
  std::string recordFile;          // its record file (UTF-8 path)
  int angleUnit = 1;               // 0 radians, 1 degrees, 2 multiples of pi
  int currentUnit = 0;             // index into LengthUnits()
  WString namePrefix[25];          // "NamePrefix%u", 1 to 24 (0 unused)
};
MeasureSettings& Settings();
// Back to the built-in values (tests).
void ResetMeasureSettings();

struct LengthUnit {
  double ratio;  // units per metre; -1 for the pixel unit
  WString name, abbreviation, code;
};
const std::vector<LengthUnit>& LengthUnits();
const LengthUnit& CurrentUnit();
// The units the table defines (its unit file); an empty list brings the built-in ones back.
void SetLengthUnits(std::vector<LengthUnit> units);
// The factor that turns radians into the current angle unit.
double AngleFactor(int unit);
inline double AngleFactor() { return AngleFactor(Settings().angleUnit); }

// The per-type defaults ("POINT_len", "RECTANGLE_logpen.lopnColor", ...), with their built-in values.
int64_t DefaultValue(std::string_view key);
void SetDefaultValue(std::string_view key, int64_t value);
LOGPEN DefaultPen(std::string_view prefix);                  // the three "<prefix>_logpen" values
LOGBRUSH DefaultBrush(std::string_view prefix, int32_t& on);  // "<prefix>_logbrush.lbColor", "<prefix>_bBrush"
// The font of new texts ("TEXT_" defaults).
LOGFONTW& DefaultTextFont();

// ---- texts -------------------------------------------------------------------------------------------------

// The translation of an "ids_" key.
WString Tr(const char* key);
// "%s.%d" and "%s (%s)" forms the property rows use.
WString TrNumbered(const char* key, int n);

// The number formats of the decimals setting (single, point, pair).
WString FormatSingle(double v);
WString FormatPoint(double x, double y);
WString FormatPair(double a, double b);

// The first 4 characters of a text whole, else its first character and "..."; "..." for an empty one.
WString AbbreviateText(WStringView text, bool trim);

// ---- kinds, types and label items ------------------------------------------------------------------------

// The label item numbers (bits of labelMix) an object kind may show.
const std::vector<int>& GetLabelMixItems(int kind);
uint64_t MaskLabelMix(uint64_t mix, int kind);
bool IsMultiValueLabel(uint64_t mix);
// The translated display name of a measurement type (empty when it has none).
WString GetMeatypeName(int meaType);
// The prefix number of a measurement type's automatic names (0: none).
int MeatypePrefixNumber(int meaType);
WString GetNamePrefix(int number);

bool HasPhysicalUnit(const Shape& s);
void AppendLengthUnit(WString& text, bool calibrated);
void AppendAreaUnit(WString& text, bool calibrated);
void AppendAngleUnit(WString& text);

// Measurement type definitions that combined objects refer to by GUID text (the table's list).
struct MeasurementType {
  std::string guid;
  WString name;
  std::vector<int> parts = {};  // the MeaType of each part, in drawing order
};
std::vector<MeasurementType>& MeasurementTypes();
const MeasurementType* FindMeasurementType(std::string_view guid);

// The measurement table's columns as the exports read them.
struct TableColumn {
  int width = 80;
  bool enabled = false;
  WString header;
  int type = 0;  // 0 index, 1..25 built-in values, above 128 user column types
};
struct UserColumnType {
  int id;
  int unitKind;  // 1 length, 2 angle, 3 area
};
struct MeasureTableConfig {
  TableColumn columns[128];
  std::vector<UserColumnType> userTypes;
};
MeasureTableConfig& TableConfig();
void ResetTableConfig();
// User-defined column values (script results); the table installs it. Returns false when the object's type
// has no such column.
using UserColumnFn = std::function<bool(const Shape&, int columnType, WString& text)>;
void SetUserColumnFormatter(UserColumnFn fn);
bool FormatUserColumn(const Shape& s, int columnType, WString& text);
// The value rows that user-defined (script) columns add to an object's property rows; the table installs it.
using UserValueRowsFn = std::function<void(Shape&, ShapeProperties&, bool useCache)>;
void SetUserValueRows(UserValueRowsFn fn);
void AddUserValueRows(Shape& s, ShapeProperties& props, bool useCache);

// ---- events ------------------------------------------------------------------------------------------------

// The argument of event 11 from a deletion and of event 12 from a change.
struct MeasureEventRows {
  int32_t inProgress = 0;
  int32_t count = 0;
  int32_t layer = -1;
  int32_t reserved = 0;
  const int32_t* rows = nullptr;
};

// The measurement panes (layer list, measurement list, property grid) as one receiver.
class IMeasurePanes {
 public:
  virtual ~IMeasurePanes() = default;
  virtual void OnMeasureEvent(CMeasureManager* manager, int event, const void* info) = 0;
  // A changed object's list row (and with full, its group's and the statistics rows) and the property grid.
  virtual void OnShapeChanged(Shape& shape, bool light) = 0;
  // Another manager became current without an event (a view was activated): show it afresh.
  virtual void OnCurrentManagerChanged() {}
  // The interface style's colours: text, background, and the line colour (group rows).
  virtual void OnPaneColors(COLORREF, COLORREF, COLORREF) {}
};
// Hands the colours to the layer pane and the other panes.
void ColorMeasurePanes(COLORREF text, COLORREF background, COLORREF line);
void SetMeasurePanes(IMeasurePanes* panes);
IMeasurePanes* MeasurePanes();
// The layer pane, which hears every event before the other panes.
void SetLayerPane(IMeasurePanes* pane);
// The application's measurement callback.
using MeasureEventCallbackFn = std::function<void(int event, HWND view, const void* info)>;
void SetMeasureEventCallback(MeasureEventCallbackFn fn);
void CallMeasureEventCallback(int event, HWND view, const void* info);

// Does nothing while loading or in the astronomy edition; event 2 makes the manager the panes' current one.
void NotifyMeasureEvent(CMeasureManager* manager, int event, const void* info);
bool& MeasureDataLoading();
CMeasureManager*& CurrentPanesManager();
// Makes the manager of an activated view current (null: no view is active): the panes reload without an
// event; nothing when it is current already.
void SetActiveMeasureView(HWND view);
// The one-line text dialog of the text object: true for OK with the edited text. Null: the host's own.
using TextDialogFn = std::function<bool(HWND view, WString& text)>;
void SetTextDialog(TextDialogFn fn);
const TextDialogFn& TextDialog();

// ---- the view window ---------------------------------------------------------------------------------------

// Cursor codes of the tools.
enum MeasureCursor : int {
  CursorArrow = 0,
  CursorCross = 1,
  CursorMove = 194,     // the application's move cursor
  CursorLabel = 536,
  CursorSizeAll = 1000, // the system's four-way cursor
  CursorSizeNWSE = 1001,
  CursorSizeNS = 1002,
  CursorSizeNESW = 1003,
  CursorSizeWE = 1004,
  CursorDraw555 = 555,
  CursorDraw273 = 273,
  CursorDraw272 = 272,
};

// What the objects and tools ask of the view window; the image view installs its own.
class IMeasureHost {
 public:
  virtual ~IMeasureHost() = default;
  virtual void Invalidate(HWND view) = 0;
  virtual bool GetClientRect(HWND view, RECT& out) = 0;
  virtual void SetCursor(int cursor) = 0;
  virtual void SetCapture(HWND view) = 0;
  virtual void ReleaseCapture() = 0;
  virtual HWND GetCapture() = 0;
  virtual bool IsKeyDown(int vk) = 0;
  // The text dialog: true for OK with the edited text.
  virtual bool EditText(HWND view, WString& text) = 0;
  // Whether the view draws its overlays in its paint (live and playback views, Direct2D views).
  virtual bool PaintsOverlays(HWND view) = 0;
  // An exclusive-or focus rectangle straight on the window.
  virtual void DrawFocusRectOnWindow(HWND view, const RECT& r) = 0;
};
// A host that remembers what it was asked, for tests and for managers without a view.
class RecordingMeasureHost : public IMeasureHost {
 public:
  void Invalidate(HWND view) override { invalidated.push_back(view); }
  bool GetClientRect(HWND, RECT& out) override {
    out = client;
    return true;
  }
  void SetCursor(int c) override { cursor = c; }
  void SetCapture(HWND v) override { capture = v; }
  void ReleaseCapture() override { capture = nullptr; }
  HWND GetCapture() override { return capture; }
  bool IsKeyDown(int vk) override { return vk == VK_SHIFT ? shift : vk == VK_CONTROL ? ctrl : false; }
  bool EditText(HWND, WString& text) override {
    ++edits;
    if (!editAnswer) return false;
    text = *editAnswer;
    return true;
  }
  bool PaintsOverlays(HWND) override { return paintsOverlays; }
  void DrawFocusRectOnWindow(HWND, const RECT& r) override { focusRects.push_back(r); }

  std::vector<HWND> invalidated;
  RECT client{0, 0, 10000, 10000};
  int cursor = CursorArrow;
  HWND capture = nullptr;
  bool shift = false, ctrl = false;
  std::optional<WString> editAnswer;
  int edits = 0;
  bool paintsOverlays = true;
  std::vector<RECT> focusRects;
};
IMeasureHost& MeasureHost();
void SetMeasureHost(IMeasureHost* host);  // null: the built-in recording one

// Screen constants at the screen's DPI: the handle half size, the hit tolerance and the label gap.
int HandleHalfSize();
double HitTolerance();
int LabelGap();
int DimensionOvershoot();
