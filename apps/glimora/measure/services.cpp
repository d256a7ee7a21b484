/*
 * Holds the process-wide state of the measurement library in file-scope globals and answers
 * queries from it: settings, units, per-type defaults, table columns, and the installed panes,
 * callbacks and host. Getters fall back to built-in values when nothing is installed or a key or
 * index is unknown. Measurement events enter through NotifyMeasureEvent, which filters them and
 * passes them to the receivers in a fixed order, while a view activation takes its own path
 * through SetActiveMeasureView. None of this state is guarded by a lock. Panes, host and current
 * manager are plain pointers that are not owned here.
 */
#include "measure/services.h"

#include <i18n/i18n.h>

#include <algorithm>
#include <cfloat>

#include "measure/manager.h"
#include "measure/shape.h"
#include "platform/dpi.h"

namespace {

// Indexed by the prefix number that MeaInfo gives for a measurement type. Texts repeat ("L" stands
// at 3, 18 and 24), so a prefix alone does not identify a type.
const WString kPrefixDefaults[25] = {
    u"",   u"Pt", u"A",  u"L",  u"R",  u"E",  u"Py", u"P",  u"V",  u"C",  u"Ar", u"An", u"Tc",
    u"Cv", u"Pd", u"Ch", u"Ph", u"Fr", u"L",  u"P",  u"P",  u"A",  u"Cv", u"Py", u"L"};

MeasureSettings MakeSettings() {
  MeasureSettings s;
  for (int i = 0; i < 25; ++i) s.namePrefix[i] = kPrefixDefaults[i];
  return s;
}

// The transparent comparator std::less<> lets DefaultValue look up a string_view without building
// a std::string. A key left out here is not an error, since DefaultValue has fallbacks.
std::map<std::string, int64_t, std::less<>> BuiltInDefaults() {
  std::map<std::string, int64_t, std::less<>> d;
  // Writes the same three keys that DefaultPen reads, so the suffixes must stay identical in both
  // places.
  auto pen = [&](const std::string& p, int64_t colour) {
    d[p + "_logpen.lopnStyle"] = 0;
    d[p + "_logpen.lopnWidth.x"] = 1;
    d[p + "_logpen.lopnColor"] = colour;
  };
  auto fill = [&](const std::string& p, int64_t colour) {
    d[p + "_bBrush"] = 0;
    d[p + "_logbrush.lbColor"] = colour;
  };
  // Turns a label item number into its labelMix mask, so bit(9) is 512. The numbers are those
  // listed in GetLabelMixItems.
  const auto bit = [](int b) { return int64_t{1} << b; };
  d["POINT_len"] = 5;
  d["POINT_labelMix"] = bit(1);
  // Colours are COLORREF values, with blue in the high byte and red in the low one: 0xFF3E00 is
  // blue 255, green 62, red 0, and 0x0000FF is pure red.
  d["POINT_logpen.lopnColor"] = 0xFF3E00;
  pen("RECTANGLE", 0x805000), fill("RECTANGLE", 0xC0C0C0), d["RECTANGLE_labelMix"] = bit(9);
  pen("ELLIPSE", 0x0042FF), fill("ELLIPSE", 0xC0C0C0), d["ELLIPSE_labelMix"] = bit(9);
  pen("LINE", 0x0000FF), d["LINE_arrow1"] = 0, d["LINE_arrow2"] = 0, d["LINE_labelMix"] = bit(2);
  d["LINE_labelpos"] = 0, d["LINE_midpoint"] = 0, d["LINE_auxiliary"] = 0;
  pen("LINE3P", 0x0000FF), d["LINE3P_arrow"] = 0, d["LINE3P_labelMix"] = bit(2);
  d["ARROW_logpen.lopnWidth.x"] = 1, d["ARROW_logpen.lopnColor"] = 0x0000FF, d["ARROW_arrow"] = 0;
  pen("POLY", 0x508000), fill("POLY", 0xC0C0C0), d["POLY_labelMix"] = bit(9), d["POLY_bConnectionPoint"] = 0;
  pen("POLY2", 0x508000), d["POLY2_labelMix"] = bit(9);
  pen("CURVE1", 0x508000), d["CURVE1_labelMix"] = bit(2), d["CURVE1_bConnectionPoint"] = 1;
  pen("CURVE2", 0x508000), d["CURVE2_labelMix"] = bit(14), d["CURVE2_labelpos"] = 0;
  d["CURVE2_bConnectionPoint"] = 1;
  pen("LINEMULTI", 0x508000), d["LINEMULTI_labelMix"] = bit(14), d["LINEMULTI_labelpos"] = 0;
  pen("POLYHOLLOWNESS", 0x5050C0), d["POLYHOLLOWNESS_labelMix"] = bit(17);
  pen("CIRCLE", 0x00A000), fill("CIRCLE", 0xC0C0C0), d["CIRCLE_labelMix"] = bit(6);
  d["CIRCLE_bDiameter"] = 0, d["CIRCLE_bCenter"] = 0, d["CIRCLE_labelpos"] = 0;
  pen("ARC", 0x00A000), d["ARC_labelMix"] = bit(8);
  pen("ANNULUS", 0x00A000), fill("ANNULUS", 0xC0C0C0), d["ANNULUS_labelMix"] = bit(6);
  pen("TWOCIRCLE", 0x00A000), fill("TWOCIRCLE", 0xC0C0C0), d["TWOCIRCLE_labelMix"] = bit(4);
  pen("CIRCLEHOLLOWNESS", 0x00A000), d["CIRCLEHOLLOWNESS_labelMix"] = bit(17);
  pen("ANGLE", 0xFF00FF), d["ANGLE_labelMix"] = bit(8);
  pen("ANGLE4P", 0xFF00FF), d["ANGLE4P_labelMix"] = bit(8), d["ANGLE4P_arrow"] = 0;
  pen("TEXT", 0x0000FF), fill("TEXT", 0xFFFFFF);
  d["SCALEBAR_logpen.lopnWidth.x.Percent"] = 100, d["SCALEBAR_logpen.lopnColor"] = 0x0000FF;
  d["SCALEBAR_fontsizePercent"] = 100, d["SCALEBAR_color"] = 0x0000FF, d["SCALEBAR_bkcolor"] = 0xFFFFFF;
  d["SCALEBAR_bkmode"] = 1, d["SCALEBAR_nohstyle"] = 0, d["SCALEBAR_fnWeight"] = 0, d["SCALEBAR_rotate"] = 0;
  d["TEXT_bPen"] = 1, d["TEXT_color"] = 0x0000FF, d["TEXT_format"] = 0;
  return d;
}

LOGFONTW BuiltInTextFont() {
  LOGFONTW f{};
  f.lfHeight = 12;
  f.lfWeight = FW_NORMAL;
  const char16_t face[] = u"DejaVu Sans";
  // std::end of the array lies past the terminating zero, so the terminator is copied with the
  // name.
  std::copy(std::begin(face), std::end(face), f.lfFaceName);
  return f;
}

MeasureSettings g_settings = MakeSettings();
std::map<std::string, int64_t, std::less<>> g_defaults = BuiltInDefaults();
LOGFONTW g_textFont = BuiltInTextFont();
// An empty list means that the built-in units of LengthUnits apply.
std::vector<LengthUnit> g_units;  // the table's, once it set them
MeasureTableConfig g_table;
UserColumnFn g_userColumns;
UserValueRowsFn g_userValueRows;
IMeasurePanes* g_panes = nullptr;
MeasureEventCallbackFn g_callback;
bool g_loading = false;
CMeasureManager* g_currentManager = nullptr;
RecordingMeasureHost g_defaultHost;
IMeasureHost* g_host = nullptr;

// Fills the first 26 of the 128 columns, with each column's type equal to its position. Headers
// are stored as already translated text, so they keep the wording of this call until the table is
// reset.
void DefaultTable(MeasureTableConfig& t) {
  static const char* const keys[26] = {
      "ids_index",  "ids_name",   "ids_sheet2",  "ids_sheet3",   "ids_sheet4",    "ids_sheet5",  "ids_angle",
      "ids_sheet7", "ids_sheet8", "ids_sheet9",  "ids_width",    "ids_height",    "ids_ecce",    "ids_avgang",
      "ids_avglength", "ids_starddev", "ids_radius", "ids_hollowness", "ids_pdegree", "ids_fratio",
      "ids_perimeter", "ids_ttllength", "ids_segts", "ids_edges", "ids_meanintensity", "ids_type"};
  // Assigning a fresh config first also drops the user column types and leaves columns 26 to 127
  // disabled.
  t = MeasureTableConfig{};
  for (int i = 0; i < 26; ++i) {
    t.columns[i].enabled = true;
    t.columns[i].type = i;
    t.columns[i].header = Tr(keys[i]);
  }
}

}  // namespace

MeasureSettings& Settings() { return g_settings; }
// Restores data only: the installed panes, callbacks, dialog, host, loading flag and current
// manager stay as they are.
void ResetMeasureSettings() {
  g_settings = MakeSettings();
  g_defaults = BuiltInDefaults();
  g_textFont = BuiltInTextFont();
  g_units.clear();
  ResetTableConfig();
  MeasurementTypes().clear();
}

// Replacing the list invalidates references into the previous custom one, so don't keep a result
// of CurrentUnit across this call. The currentUnit setting is not adjusted and now indexes the new
// list.
void SetLengthUnits(std::vector<LengthUnit> units) { g_units = std::move(units); }
const std::vector<LengthUnit>& LengthUnits() {
  if (!g_units.empty()) return g_units;
  static const std::vector<LengthUnit> units = {
      {-1, u"pixel", u"px", u"px"},          {1e9, u"nanometer", u"nm", u"nm"},
      {1e6, u"micrometer", u"\u00b5m", u"um"}, {1e3, u"millimeter", u"mm", u"mm"},
      {1e2, u"centimeter", u"cm", u"cm"},    {1, u"meter", u"m", u"m"},
      {39.37007874015748, u"inch", u"in", u"in"}, {39370.07874015748, u"mil", u"mil", u"mil"}};
  return units;
}
const LengthUnit& CurrentUnit() {
  const auto& u = LengthUnits();
  const int i = g_settings.currentUnit;
  // An index outside the list selects the first unit. u[0] exists because LengthUnits falls back
  // to the built-in list when the custom one is empty.
  return i >= 0 && i < static_cast<int>(u.size()) ? u[static_cast<size_t>(i)] : u[0];
}
// Multiplying a right angle of pi/2 radians by the factor gives 90 for unit 1 and 0.5 for unit 2.
// Any other unit leaves radians unchanged.
double AngleFactor(int unit) {
  if (unit == 1) return 57.29577951308232;
  if (unit == 2) return 0.3183098861837907;
  return 1;
}

// An unknown key is answered by its ending: a pen width gives 1, a pen colour gives red, and
// anything else 0. ARROW has no stored pen style, for example, so DefaultPen("ARROW") gets style
// 0.
int64_t DefaultValue(std::string_view key) {
  auto it = g_defaults.find(key);
  if (it != g_defaults.end()) return it->second;
  if (key.ends_with("lopnWidth.x")) return 1;
  if (key.ends_with("lopnColor")) return 0x0000FF;
  return 0;
}
void SetDefaultValue(std::string_view key, int64_t value) { g_defaults[std::string(key)] = value; }

LOGPEN DefaultPen(std::string_view prefix) {
  const std::string p(prefix);
  LOGPEN pen{};
  pen.lopnStyle = static_cast<UINT>(DefaultValue(p + "_logpen.lopnStyle"));
  pen.lopnWidth.x = static_cast<LONG>(DefaultValue(p + "_logpen.lopnWidth.x"));
  pen.lopnColor = static_cast<COLORREF>(DefaultValue(p + "_logpen.lopnColor"));
  return pen;
}
LOGBRUSH DefaultBrush(std::string_view prefix, int32_t& on) {
  const std::string p(prefix);
  // Any nonzero stored value becomes 1. The colour below is filled in even when the brush is off.
  on = DefaultValue(p + "_bBrush") ? 1 : 0;
  LOGBRUSH b{};
  b.lbStyle = BS_SOLID;
  b.lbColor = static_cast<COLORREF>(DefaultValue(p + "_logbrush.lbColor"));
  return b;
}
LOGFONTW& DefaultTextFont() { return g_textFont; }

WString Tr(const char* key) { return WString(i18n_string(key)); }
WString TrNumbered(const char* key, int n) { return Format(u"%s.%d", Tr(key), n); }

namespace {
WString NumberFormat(const char16_t* pattern) {
  // pattern holds '#' where the decimals go
  WString f(pattern);
  // The clamp keeps the precision to one digit, which the character arithmetic below relies on.
  // With 2 decimals "%.#f" becomes "%.2f", and a pattern with two marks gets the same precision in
  // both.
  const int d = std::clamp(g_settings.decimals, 0, 6);
  for (auto& c : f)
    if (c == u'#') c = static_cast<char16_t>(u'0' + d);
  return f;
}
}  // namespace

WString FormatSingle(double v) { return Format(NumberFormat(u"%.#f"), v); }
WString FormatPoint(double x, double y) { return Format(NumberFormat(u"(%.#f, %.#f)"), x, y); }
WString FormatPair(double a, double b) { return Format(NumberFormat(u"%.#f, %.#f"), a, b); }

WString AbbreviateText(WStringView text, bool trim) {
  // The length is judged after trimming, so " Line " with trim stays "Line", while "Point" becomes
  // "P...".
  const WString s = trim ? Trim(text) : WString(text);
  if (s.empty()) return u"...";
  if (s.size() <= 4) return s;
  return s.substr(0, 1) + u"...";
}

// Item 11 appears in every list. An unknown kind gets a shared empty list, so the returned
// reference stays valid either way.
const std::vector<int>& GetLabelMixItems(int kind) {
  static const std::map<int, std::vector<int>> items = {
      {0, {11, 1}},          {1, {11, 8}},          {2, {11, 2}},           {9, {11, 2}},
      {16, {11, 2}},         {3, {11, 9, 3, 10, 19}}, {5, {11, 9, 3, 5, 12, 19}}, {6, {11, 9, 3, 19}},
      {26, {11, 9, 3, 19}},  {8, {11, 4}},          {14, {11, 4}},          {10, {11, 9, 3, 7, 6, 19}},
      {12, {11, 9, 3, 7, 6, 19}}, {11, {11, 2, 7, 6, 8}}, {13, {11, 4, 19}}, {17, {11, 14, 13, 15}},
      {19, {11, 14, 13, 15}}, {18, {11}},           {20, {11, 16}},         {21, {11, 17}},
      {22, {11, 17}},        {23, {11, 18}},        {25, {11, 21, 22, 20}}};
  static const std::vector<int> none;
  auto it = items.find(kind);
  return it == items.end() ? none : it->second;
}

// Clears the bits that the kind does not list. Kind 8 allows items 11 and 4, so a mix of 0x18
// (bits 3 and 4) becomes 0x10. An unknown kind allows nothing and gives 0.
uint64_t MaskLabelMix(uint64_t mix, int kind) {
  if (mix == 0) return 0;
  uint64_t allowed = 0;
  for (int b : GetLabelMixItems(kind)) allowed |= uint64_t{1} << (b % 64);
  return mix & allowed;
}

// Item 10 counts as multi-value on its own; otherwise two counted items are needed. Items 11, 13
// and 20 are not counted, so bits 9 and 11 give false, while bits 9 and 3 give true.
bool IsMultiValueLabel(uint64_t mix) {
  if (mix & (uint64_t{1} << 10)) return true;
  int n = 0;
  for (int b = 1; b <= 22; ++b)
    if (b != 10 && b != 11 && b != 13 && b != 20 && (mix & (uint64_t{1} << b))) ++n;
  return n >= 2;
}

namespace {
// The prefix is an index into namePrefix, with 0 for none. A null key means the type has no
// display name; key2 is an optional qualifier that GetMeatypeName puts in parentheses.
struct MeaTypeInfo {
  int prefix;
  const char* key;
  const char* key2;
};
const MeaTypeInfo& MeaInfo(int t) {
  // The row position is the measurement type, so rows must not be reordered or removed. Several
  // types can share a prefix: 13, 14 and 15 all use 9. Type 39 has a prefix but no name.
  static const MeaTypeInfo table[42] = {
      {0, nullptr, nullptr},           {0, nullptr, nullptr},          {1, "ids_point", nullptr},
      {2, "ids_angle3p", nullptr},     {21, "ids_angle4p", nullptr},   {3, "ids_line", nullptr},
      {4, "ids_rect2p", nullptr},      {5, "ids_ellipse2p", nullptr},  {6, "ids_polygon", "ids_multicon"},
      {0, nullptr, nullptr},           {7, "ids_line2", nullptr},      {8, "ids_vertical4p", nullptr},
      {10, "ids_arc", nullptr},        {9, "ids_circle1", nullptr},    {9, "ids_circle2", nullptr},
      {9, "ids_circle3", nullptr},     {11, "ids_annulus2", nullptr},  {11, "ids_annulus3", nullptr},
      {8, "ids_vertical3p", nullptr},  {3, "ids_vline", nullptr},      {3, "ids_hline", nullptr},
      {12, "ids_twocircle3p", nullptr}, {12, "ids_twocircle2p", nullptr}, {19, "ids_line4", nullptr},
      {13, "ids_curve", "ids_randomcon"}, {22, "ids_curve", "ids_multicon"}, {0, nullptr, nullptr},
      {18, "ids_line3p", nullptr},     {18, "ids_vline3p", nullptr},   {18, "ids_hline3p", nullptr},
      {24, "ids_linemulti", nullptr},  {5, "ids_ellipse5p", nullptr},  {5, "ids_ellipse3p", nullptr},
      {4, "ids_rect3p", nullptr},      {23, "ids_polygon", "ids_randomcon"}, {14, "ids_pdegree", nullptr},
      {15, "ids_chollowness", nullptr}, {16, "ids_phollowness", nullptr}, {17, "ids_fratio", nullptr},
      {20, nullptr, nullptr},          {0, nullptr, nullptr},          {0, nullptr, nullptr}};
  return table[t >= 0 && t < 42 ? t : 0];
}
}  // namespace

WString GetMeatypeName(int meaType) {
  const MeaTypeInfo& i = MeaInfo(meaType);
  if (!i.key) return {};
  if (!i.key2) return Tr(i.key);
  return Tr(i.key) + u" (" + Tr(i.key2) + u")";
}
int MeatypePrefixNumber(int meaType) { return MeaInfo(meaType).prefix; }
WString GetNamePrefix(int number) {
  if (number <= 0 || number > 24) return {};
  return g_settings.namePrefix[number];
}

// True only for an object with a manager, a resolution above the epsilon and a current unit with a
// positive ratio. Choosing the pixel unit, whose ratio is -1, therefore gives false even when a
// resolution is set.
bool HasPhysicalUnit(const Shape& s) {
  const CMeasureManager* m = s.Manager();
  return m && m->resolution > DBL_EPSILON && CurrentUnit().ratio > 0;
}

namespace {
WString UnitText(bool calibrated) {
  // Uncalibrated values take the first entry of the list, which is the pixel unit in the built-in
  // one; a custom list should keep that position for it.
  const LengthUnit& u = calibrated ? CurrentUnit() : LengthUnits()[0];
  if (!u.abbreviation.empty()) return u.abbreviation;
  if (!u.code.empty()) return u.code;
  return u.name;
}
}  // namespace

void AppendLengthUnit(WString& text, bool calibrated) {
  if (!g_settings.drawSizeUnit) return;
  text += u" " + UnitText(calibrated);
}
void AppendAreaUnit(WString& text, bool calibrated) {
  if (!g_settings.drawSizeUnit) return;
  text += u" " + UnitText(calibrated) + Tr("ids_square");
}
void AppendAngleUnit(WString& text) {
  if (!g_settings.drawSizeUnit) return;
  static const char* const keys[3] = {"ids_anglesym0", "ids_anglesym1", "ids_anglesym2"};
  // The symbol is appended without a space, unlike length and area units. The clamp keeps an
  // out-of-range setting inside the three keys.
  text += Tr(keys[std::clamp(g_settings.angleUnit, 0, 2)]);
}

std::vector<MeasurementType>& MeasurementTypes() {
  static std::vector<MeasurementType> types;
  return types;
}
// Compares the text exactly, including case, and returns the first match or null. The pointer goes
// stale when the list is changed, so use it at once.
const MeasurementType* FindMeasurementType(std::string_view guid) {
  for (const auto& t : MeasurementTypes())
    if (t.guid == guid) return &t;
  return nullptr;
}

// The defaults are filled in on the first call, so the translation lookups don't run during static
// initialization. Go through this function rather than g_table, which is blank until then.
MeasureTableConfig& TableConfig() {
  static bool made = false;
  if (!made) {
    made = true;
    DefaultTable(g_table);
  }
  return g_table;
}
void ResetTableConfig() { DefaultTable(TableConfig()); }
void SetUserColumnFormatter(UserColumnFn fn) { g_userColumns = std::move(fn); }
void SetUserValueRows(UserValueRowsFn fn) { g_userValueRows = std::move(fn); }
void AddUserValueRows(Shape& s, ShapeProperties& props, bool useCache) {
  if (g_userValueRows) g_userValueRows(s, props, useCache);
}
bool FormatUserColumn(const Shape& s, int columnType, WString& text) {
  if (!g_userColumns) return false;
  return g_userColumns(s, columnType, text);
}

void SetMeasurePanes(IMeasurePanes* panes) { g_panes = panes; }
IMeasurePanes* MeasurePanes() { return g_panes; }
void SetMeasureEventCallback(MeasureEventCallbackFn fn) { g_callback = std::move(fn); }
void CallMeasureEventCallback(int event, HWND view, const void* info) {
  if (g_callback) g_callback(event, view, info);
}

namespace {
IMeasurePanes* g_layerPane = nullptr;
}
void SetLayerPane(IMeasurePanes* pane) { g_layerPane = pane; }

// The early return also skips the application callback and the change of current manager, so an
// event 2 sent while loading is not remembered.
void NotifyMeasureEvent(CMeasureManager* manager, int event, const void* info) {
  if (g_loading || g_settings.astronomy) return;
  // Set before the receivers run, so a pane that reads CurrentPanesManager while handling event 2
  // already sees the new manager.
  if (event == 2) g_currentManager = manager;
  if (g_layerPane) g_layerPane->OnMeasureEvent(manager, event, info);
  if (g_panes) g_panes->OnMeasureEvent(manager, event, info);
  CallMeasureEventCallback(event, manager ? manager->ownerWindow : nullptr, info);
}
// Returned by reference for the caller to set and clear. It is a plain flag, not a counter, so
// nested loads must restore the earlier value.
bool& MeasureDataLoading() { return g_loading; }

void SetActiveMeasureView(HWND view) {
  CMeasureManager* m = view ? FindMeasureManager(view) : nullptr;
  // Runs even if this manager is already current, ahead of the early return below.
  if (m) m->RefreshSelection();
  if (m == g_currentManager) return;
  // The current manager is updated in the astronomy edition too; only the pane notifications are
  // skipped there.
  g_currentManager = m;
  if (g_settings.astronomy) return;
  if (g_layerPane) g_layerPane->OnCurrentManagerChanged();
  if (g_panes) g_panes->OnCurrentManagerChanged();
}

void ColorMeasurePanes(COLORREF text, COLORREF background, COLORREF line) {
  if (g_layerPane) g_layerPane->OnPaneColors(text, background, line);
  if (g_panes) g_panes->OnPaneColors(text, background, line);
}

namespace {
TextDialogFn g_textDialog;
}
void SetTextDialog(TextDialogFn fn) { g_textDialog = std::move(fn); }
const TextDialogFn& TextDialog() { return g_textDialog; }
// Assigning through this reference changes the current manager without telling the panes.
CMeasureManager*& CurrentPanesManager() { return g_currentManager; }

IMeasureHost& MeasureHost() { return g_host ? *g_host : g_defaultHost; }
// The host is not owned, so it must outlive its use here or be replaced with null before it is
// destroyed.
void SetMeasureHost(IMeasureHost* host) { g_host = host; }

// MulDiv rounds to the nearest integer: at 144 DPI the half size is 4.5, rounded to 5, and the
// overshoot below is 10.5, rounded to 11. HitTolerance stays fractional, at 4.8.
int HandleHalfSize() { return MulDiv(3, ScreenDpiX(), 96); }
double HitTolerance() { return 3.2 * ScreenDpiX() / 96.0; }
int LabelGap() { return MulDiv(4, ScreenDpiX(), 96); }
int DimensionOvershoot() { return MulDiv(7, ScreenDpiX(), 96); }
