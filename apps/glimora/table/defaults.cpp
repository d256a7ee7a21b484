/*
 * Keeps the drawing defaults of the shapes, the name prefixes, the statistics switches and the
 * column layout, and carries them between memory and one registry key. A table of fields gives
 * each value its name, its default and the rule for accepting what is stored; reset, load and save
 * all walk that table. InitMeasureDefaults sets the order: defaults first, then the key, then
 * stored values over the defaults, and the layout last because it depends on the column types. The
 * state and the open key live in Defaults(); without a key, reads find nothing and writes are
 * skipped.
 */
#include "table/defaults.h"

#include <i18n/i18n.h>

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "measure/services.h"
#include "platform/dpi.h"
#include "table/files.h"
#include "table/units.h"

namespace table {

namespace {

// How a stored value is taken.
enum class Rule {
  Any,       // any DWORD
  LowByte,   // the low byte
  Flag,      // 0 or 1
  LabelMix,  // REG_QWORD, old forms converted, masked with the prefix's items
  LabelPos,  // 0 or 1 kept, anything else 0
  PenStyle,  // 0..4 accepted, else the default
  PenWidth,  // 0..8 accepted, anything else 0
  // Differs from ClampU outside the range: with 25..400 and default 100, a stored 500 gives 100
  // here but 400 under ClampU.
  Accept,    // lo..hi (unsigned) accepted, else the default
  ClampU,    // clamped to lo..hi, unsigned compare
  // The signed compare matters for large values: 0xFFFFFFFF is -1 here and gives the lower limit,
  // while ClampU takes it as huge and gives the upper one.
  Clamp,     // clamped to lo..hi, signed
  Height,    // the text font height
  Weight,    // 400 or 700, else 400
};

// One stored value. The name is both the key in DefaultsState::values and the value name in the
// registry, so changing a spelling loses what users have stored.
struct Field {
  Field(std::string n, Rule r, int64_t d, int64_t l = 0, int64_t h = 0, bool exit = true, std::string w = {})
      : name(std::move(n)), rule(r), def(d), lo(l), hi(h), atExit(exit), writeName(std::move(w)) {}
  std::string name;
  Rule rule;
  int64_t def;
  // Used by Accept, ClampU and Clamp; the other rules ignore them.
  int64_t lo, hi;
  // When false, SaveShapeDefaults skips the field. The statistics switches and ShowSubobj are of
  // this kind: they are written at the moment they change.
  bool atExit;
  std::string writeName;  // when it is written under another spelling
};

struct Group {
  const char* prefix;
  uint64_t allowed;
};

// Turns bit numbers from 0 to 63 into a mask: {11, 1} gives 0x802. Bit n stands for the caption at
// index n in LabelItemCaptions.
uint64_t Bits(std::initializer_list<int> bits) {
  uint64_t m = 0;
  for (int b : bits) m |= uint64_t{1} << b;
  return m;
}

// The label items each shape may show. Stored mixes are masked with these, so an item missing here
// is removed from a user's setting at the next load.
const std::vector<Group>& Groups() {
  static const std::vector<Group> g = {
      {"POINT", Bits({11, 1})},           {"ANGLE", Bits({11, 8})},
      {"ANGLE4P", Bits({11, 8})},         {"ARC", Bits({11, 2, 7, 6, 8})},
      {"ANNULUS", Bits({11, 9, 3, 7, 6, 19})}, {"TWOCIRCLE", Bits({11, 4, 19})},
      {"PROFILEDEGREE", Bits({11, 16})},  {"FLATNESSRATIO", Bits({11, 18})},
      {"CIRCLEHOLLOWNESS", Bits({11, 17})}, {"POLYHOLLOWNESS", Bits({11, 17})},
      {"PARALLEL", Bits({11, 4})},        {"PARALLEL4", Bits({11, 4})},
      {"PARALLELANY", Bits({11, 21, 22, 20})}, {"VERTICAL", Bits({11, 2})},
      {"RECTANGLE", Bits({11, 9, 3, 10, 19})}, {"ELLIPSE", Bits({11, 9, 3, 5, 12, 19})},
      {"CIRCLE", Bits({11, 9, 3, 7, 6, 19})}, {"LINE", Bits({11, 2})},
      {"LINE3P", Bits({11, 2})},          {"ARROW", 0},
      {"POLY", Bits({11, 9, 3, 19})},     {"POLY2", Bits({11, 9, 3, 19})},
      {"CURVE1", Bits({11, 2})},          {"CURVE2", Bits({11, 14, 13, 15})},
      {"LINEMULTI", Bits({11, 14, 13, 15})}};
  return g;
}

// The system menu font's face, height (logical units) and size in points.
struct MenuFont {
  WString face;
  int height;
  int points;
};
MenuFont SystemMenuFont() {
  // Without a GUI application there is no application font to ask for, and a plain QFont is used
  // instead.
  QFont f = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::font() : QFont();
  // Qt gives -1 points for a font sized in pixels; 9 is taken then.
  const int pt = f.pointSize() > 0 ? f.pointSize() : 9;
  // The negative sign marks a character height in the Windows convention: 9 points at 96 dpi give
  // -12.
  return {QtToW(QFontInfo(f).family()), -MulDiv(pt, ScreenDpiY(), 72), pt};
}

// Builds the table. The small helpers add the values that shapes have in common, so a shape's line
// reads as a list of its parts. Colours have red in the low byte: 0x0000FF is red.
std::vector<Field> MakeFields() {
  std::vector<Field> f;
  const auto pen = [&](const std::string& p, int64_t colour) {
    f.push_back({p + "_logpen.lopnColor", Rule::Any, colour});
    f.push_back({p + "_logpen.lopnStyle", Rule::PenStyle, 0});
    f.push_back({p + "_logpen.lopnWidth.x", Rule::PenWidth, 0});
  };
  // A second pen next to the plain one, with its own on/off flag and another default style.
  const auto xpen = [&](const std::string& p, int64_t colour) {
    f.push_back({p + "_blogpenx", Rule::Flag, 1});
    f.push_back({p + "_logpenx.lopnColor", Rule::Any, colour});
    f.push_back({p + "_logpenx.lopnStyle", Rule::PenStyle, 2});
    f.push_back({p + "_logpenx.lopnWidth.x", Rule::PenWidth, 0});
  };
  const auto brush = [&](const std::string& p) {
    f.push_back({p + "_bBrush", Rule::Flag, 0});
    f.push_back({p + "_logbrush.lbColor", Rule::Any, 0xC0C0C0});
  };
  // The default is a mask and is not checked against Groups() when nothing is stored, so it must
  // lie inside the shape's allowed bits: 0x100 for ANGLE is bit 8, which its group has.
  const auto mix = [&](const std::string& p, int64_t d) { f.push_back({p + "_labelMix", Rule::LabelMix, d}); };
  const auto flag = [&](const std::string& name, int64_t d) { f.push_back({name, Rule::Flag, d}); };
  const auto labelpos = [&](const std::string& p) { f.push_back({p + "_labelpos", Rule::LabelPos, 0}); };
  const auto arrow = [&](const std::string& name, int64_t hi) { f.push_back({name, Rule::ClampU, 0, 0, hi}); };

  f.push_back({"POINT_logpen.lopnColor", Rule::Any, 0xFF3E00});
  f.push_back({"POINT_len", Rule::Any, 8});
  mix("POINT", 0x2);
  pen("ANGLE", 0x00FFFF), mix("ANGLE", 0x100);
  pen("ANGLE4P", 0x00FFFF), mix("ANGLE4P", 0x100), arrow("ANGLE4P_arrow", 2);
  pen("ARC", 0x00FFD2), mix("ARC", 0x4);
  pen("ANNULUS", 0x00C0C0), brush("ANNULUS"), mix("ANNULUS", 0x80);
  pen("TWOCIRCLE", 0x00C026), brush("TWOCIRCLE"), mix("TWOCIRCLE", 0x10);
  pen("PROFILEDEGREE", 0x605078), mix("PROFILEDEGREE", 0x10000);
  pen("FLATNESSRATIO", 0x60C060), mix("FLATNESSRATIO", 0x40000);
  pen("CIRCLEHOLLOWNESS", 0x6078FF), mix("CIRCLEHOLLOWNESS", 0x20000);
  pen("POLYHOLLOWNESS", 0x5050C0), mix("POLYHOLLOWNESS", 0x20000);
  xpen("PARALLEL", 0xC000FF), pen("PARALLEL", 0xC000FF), labelpos("PARALLEL"), mix("PARALLEL", 0x10);
  xpen("PARALLEL4", 0x800080), pen("PARALLEL4", 0x800080), labelpos("PARALLEL4"), mix("PARALLEL4", 0x10);
  flag("PARALLELANY_cumulative", 0), xpen("PARALLELANY", 0x800080), pen("PARALLELANY", 0x800080);
  mix("PARALLELANY", 0x100000);
  xpen("VERTICAL", 0x008000), pen("VERTICAL", 0x008000), mix("VERTICAL", 0x4);
  pen("RECTANGLE", 0x805000), brush("RECTANGLE"), mix("RECTANGLE", 0x200);
  pen("ELLIPSE", 0x0042FF), brush("ELLIPSE"), mix("ELLIPSE", 0x20);
  pen("CIRCLE", 0x00C0C0), brush("CIRCLE"), mix("CIRCLE", 0x80), flag("CIRCLE_bDiameter", 1), labelpos("CIRCLE");
  flag("CIRCLE_bCenter", 0);  // the centre mark, kept beside the diameter flag
  pen("LINE", 0x0000FF), arrow("LINE_arrow1", 5), arrow("LINE_arrow2", 5), mix("LINE", 0x4), labelpos("LINE");
  flag("LINE_midpoint", 0), flag("LINE_auxiliary", 0);
  pen("LINE3P", 0x0000FF), arrow("LINE3P_arrow", 2), mix("LINE3P", 0x4);
  f.push_back({"ARROW_logpen.lopnWidth.x", Rule::PenWidth, 0});
  f.push_back({"ARROW_logpen.lopnColor", Rule::Any, 0x0000FF});
  arrow("ARROW_arrow", 1);
  pen("POLY", 0x508000), brush("POLY"), mix("POLY", 0x200), flag("POLY_bConnectionPoint", 0);
  pen("POLY2", 0x508000), mix("POLY2", 0x200);
  pen("CURVE1", 0x508000), mix("CURVE1", 0x4), flag("CURVE1_bConnectionPoint", 1);
  pen("CURVE2", 0x508000), mix("CURVE2", 0x4000), labelpos("CURVE2"), flag("CURVE2_bConnectionPoint", 1);
  pen("LINEMULTI", 0x508000), mix("LINEMULTI", 0x2000), labelpos("LINEMULTI");

  // Asked once, when the table is built. The font sizes below keep that result, while
  // ResetShapeDefaults asks for the face again.
  const MenuFont menu = SystemMenuFont();
  f.push_back({"SCALEBAR_logpen.lopnWidth.x.Percent", Rule::Accept, 100, 25, 400});
  f.push_back({"SCALEBAR_logpen.lopnColor", Rule::Any, 0x0000FF});
  f.push_back({"SCALEBAR_fontsizePercent", Rule::ClampU, 100, 25, 400});
  f.push_back({"SCALEBAR_color", Rule::Any, 0x0000FF});
  f.push_back({"SCALEBAR_bkcolor", Rule::Any, 0xFFFFFF});
  f.push_back({"SCALEBAR_bkmode", Rule::Any, 1});
  f.push_back({"SCALEBAR_nohstyle", Rule::Any, 0, 0, 0, true, "scalebar_nohstyle"});
  f.push_back({"SCALEBAR_fnWeight", Rule::ClampU, 0, 0, 2});
  f.push_back({"SCALEBAR_rotate", Rule::Clamp, 0, 0, 3});
  f.push_back({"TEXT_bPen", Rule::Any, 0});
  f.push_back({"TEXT_logpen.lopnStyle", Rule::PenStyle, 0});
  f.push_back({"TEXT_logpen.lopnWidth.x", Rule::PenWidth, 0});
  f.push_back({"TEXT_logpen.lopnColor", Rule::Any, 0x800000});
  f.push_back({"TEXT_bBrush", Rule::Any, 0});
  f.push_back({"TEXT_logbrush.lbColor", Rule::Any, 0xC0C0C0});
  // Twice the menu font's height: -12 becomes -24.
  f.push_back({"TEXT_logfont.lfHeight", Rule::Height, 2 * menu.height});
  f.push_back({"TEXT_logfont.lfWeight", Rule::Weight, 400});
  f.push_back({"TEXT_logfont.lfItalic", Rule::LowByte, 0});
  f.push_back({"TEXT_color", Rule::Any, 0x0000FF});
  f.push_back({"TEXT_format", Rule::Accept, 1, 0, 2});
  f.push_back({"Decimal", Rule::Clamp, 2, 0, 6});
  f.push_back({"ShowAllAngle", Rule::Flag, 0});
  f.push_back({"DrawSize_Unit", Rule::Flag, 1});
  // A quarter larger than the menu font, in whole points: 9 * 125 / 100 gives 11.
  f.push_back({"Label_FontSize", Rule::Clamp, menu.points * 125 / 100, 4, 144});
  f.push_back({"Label_Color", Rule::Any, 0x0000FF});
  f.push_back({"Label_Name", Rule::Flag, 1});
  f.push_back({"Auto_Name", Rule::Flag, 1});
  f.push_back({"Cursor", Rule::Clamp, 0, 0, 3});
  f.push_back({"HideMoving", Rule::Flag, 0, 0, 0, false});
  f.push_back({"ShowSubobj", Rule::Flag, 1, 0, 0, false});
  // The switches take their names from kFixedRows, so a new fixed row gets its stored option here
  // without another line.
  for (const auto& r : kFixedRows) f.push_back({r.option, Rule::Flag, 0, 0, 0, false});
  return f;
}

// Built on the first call and kept until exit, so views into the field names stay valid.
const std::vector<Field>& Fields() {
  static const std::vector<Field> f = MakeFields();
  return f;
}

// Indexes 1 to 24 are real prefixes; entry 0 is the empty text given for an index out of range.
const WString kBuiltinPrefixes[25] = {u"",   u"Pt", u"A",  u"L",  u"R",  u"E",  u"Py", u"P",  u"V",
                                      u"C",  u"Ar", u"An", u"Tc", u"Cv", u"Pd", u"Ch", u"Ph", u"Fr",
                                      u"L",  u"P",  u"P",  u"A",  u"Cv", u"Py", u"L"};

// Asks for the size first and then for the data. No key, a missing value or a failure in either
// call gives nothing.
std::optional<RegValue> Query(const DefaultsState& d, std::string_view name) {
  if (!d.key) return std::nullopt;
  DWORD type = 0, size = 0;
  const WString n = Utf8ToW(name);
  if (RegQueryValueEx(d.key, n, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  RegValue v;
  v.type = type;
  v.data.resize(size);
  if (RegQueryValueEx(d.key, n, &type, v.data.data(), &size) != ERROR_SUCCESS) return std::nullopt;
  return v;
}
// Type and size must both match; a value stored in another form counts as missing.
std::optional<uint32_t> QueryDword(const DefaultsState& d, std::string_view name) {
  const auto v = Query(d, name);
  if (!v || v->type != REG_DWORD || v->data.size() != 4) return std::nullopt;
  uint32_t x;
  std::memcpy(&x, v->data.data(), 4);
  return x;
}
std::optional<uint64_t> QueryQword(const DefaultsState& d, std::string_view name) {
  const auto v = Query(d, name);
  if (!v || v->type != REG_QWORD || v->data.size() != 8) return std::nullopt;
  uint64_t x;
  std::memcpy(&x, v->data.data(), 8);
  return x;
}
// A REG_SZ read into a buffer of that many characters (terminator included); nothing when it does not fit.
std::optional<WString> QueryString(const DefaultsState& d, std::string_view name, size_t chars) {
  const auto v = Query(d, name);
  // The limit is in bytes, two per character: for 32 characters up to 64 bytes are accepted.
  if (!v || v->type != REG_SZ || v->data.size() > 2 * chars) return std::nullopt;
  WString s;
  // Joins two bytes per character, low byte first, and stops at the first zero or at the end of
  // the data, so a text without a terminator is read too. An odd last byte is ignored.
  for (size_t i = 0; i + 1 < v->data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(v->data[i] | (v->data[i + 1] << 8));
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

// Gives the value a field takes from the store. `current` is what the field holds now, and several
// rules fall back on it when nothing usable is stored.
int64_t Load(const Field& f, const DefaultsState& d, int64_t current) {
  // Handled before the switch because the mix is a REG_QWORD, which QueryDword would not accept.
  if (f.rule == Rule::LabelMix) {
    const auto q = QueryQword(d, f.name);
    if (!q) return current;
    uint64_t v = *q;
    const std::string_view prefix = std::string_view(f.name).substr(0, f.name.find('_'));
    // The old forms are converted before the mask is applied. For CURVE2 a stored 2 is bit 1,
    // which its group lacks, so masking first would leave 0 instead of 0x4000.
    if ((prefix == "CURVE2" || prefix == "LINEMULTI") && v == 2) v = 0x4000;
    if (prefix == "PARALLELANY" && v == 4) v = 0x200000;
    // Items the shape does not have are dropped: POINT allows 0x802, so a stored 0x6 becomes 0x2.
    return static_cast<int64_t>(v ? v & AllowedLabelItems(prefix) : 0);
  }
  const auto q = QueryDword(d, f.name);
  // The rules differ when no usable value is found. Any, Flag, LabelPos, Height and both clamps
  // keep the current value; LowByte and PenWidth give 0, PenStyle and Accept the default, Weight
  // 400.
  switch (f.rule) {
    case Rule::Any: return q ? *q : current;
    case Rule::LowByte: return q ? (*q & 0xFF) : 0;
    case Rule::Flag: return q ? (*q != 0) : (current != 0);
    case Rule::LabelPos: return q ? (*q <= 1 ? *q : 0) : current;
    case Rule::PenStyle: return q && *q <= 4 ? *q : f.def;
    case Rule::PenWidth: return q && *q <= 8 ? *q : 0;
    case Rule::Accept:
      return q && *q >= static_cast<uint64_t>(f.lo) && *q <= static_cast<uint64_t>(f.hi) ? *q : f.def;
    case Rule::ClampU:
      return q ? std::clamp<int64_t>(*q, f.lo, f.hi) : current;
    case Rule::Clamp:
      return q ? std::clamp<int64_t>(static_cast<int32_t>(*q), f.lo, f.hi) : current;
    case Rule::Height: {
      if (!q) return current;
      const int32_t h = static_cast<int32_t>(*q);
      // The sign is changed in 64 bits, since the smallest 32-bit value has no positive
      // counterpart in 32 bits.
      const int64_t m = h < 0 ? -static_cast<int64_t>(h) : h;
      // The size is limited without regard to sign: 2 gives -4 and 200 gives -144, both negative,
      // while 20 and -20 are kept as they are.
      if (m <= 3) return -4;
      if (m >= 145) return -144;
      return h;
    }
    case Rule::Weight: return q && (*q == 400 || *q == 700) ? *q : 400;
    case Rule::LabelMix: break;
  }
  return current;
}

void WriteDword(HKEY key, std::string_view name, uint32_t v) {
  RegSetValueEx(key, Utf8ToW(name), REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
}
void WriteString(HKEY key, std::string_view name, WStringView text) {
  const RegValue v = RegValue::String(text);
  RegSetValueEx(key, Utf8ToW(name), REG_SZ, v.data.data(), static_cast<DWORD>(v.data.size()));
}

}  // namespace

// An unknown name gives 0 as well, so a misspelt name cannot be told from a stored zero.
int64_t DefaultsState::Get(std::string_view name) const {
  auto it = values.find(name);
  return it == values.end() ? 0 : it->second;
}

DefaultsState& Defaults() {
  static DefaultsState d;
  return d;
}

// The order is fixed: the index of a caption is the bit number of its item in the label mixes.
const std::vector<WString>& LabelItemCaptions() {
  static const char* const keys[23] = {
      "ids_none",   "ids_coordinates", "ids_sheet5",  "ids_perimeter", "ids_sheet9",  "ids_labelaxis",
      "ids_radius", "ids_sheet3",      "ids_angle",   "ids_sheet4",    "ids_labelwidthheight", "ids_name",
      "ids_ecce",   "ids_seglength",   "ids_ttllength", "ids_avglength", "ids_pdegree", "ids_hollowness",
      "ids_fratio", "ids_meanintensity", "ids_segdistance", "ids_ttldistance", "ids_avgdistance"};
  // A refill replaces the strings, so references to single captions must not be kept across a
  // change of the texts.
  static std::vector<WString> captions;
  // Looked up again once the texts changed (start-up loads the defaults before the translations).
  if (captions.empty() || captions[1] != i18n_string(keys[1])) {
    captions.clear();
    for (const char* k : keys) captions.emplace_back(i18n_string(k));
  }
  return captions;
}

// The prefix must match exactly; an unknown one gives 0, which lets no label item through.
uint64_t AllowedLabelItems(std::string_view prefix) {
  for (const Group& g : Groups())
    if (prefix == g.prefix) return g.allowed;
  return 0;
}

std::vector<std::string> ShapeDefaultNames() {
  std::vector<std::string> names;
  for (const Field& f : Fields()) names.push_back(f.name);
  return names;
}

// Also drops values that are not in the table and rebuilds the column layout from the column types
// loaded at that moment.
void ResetShapeDefaults() {
  DefaultsState& d = Defaults();
  d.values.clear();
  for (const Field& f : Fields()) d.values[f.name] = f.def;
  d.textFace = SystemMenuFont().face;
  Layout() = BuiltinLayout(Config());
}

void LoadShapeDefaults() {
  DefaultsState& d = Defaults();
  // The present value is passed as the fallback. ResetShapeDefaults must have run before, or
  // fields with nothing stored would start from 0 instead of their defaults.
  for (const Field& f : Fields()) d.values[f.name] = Load(f, d, d.Get(f.name));
  // Up to 31 characters and the terminator. A missing, longer or empty name keeps the face already
  // set.
  if (auto face = QueryString(d, "TEXT_logfont.lfFaceName", 32); face && !face->empty()) d.textFace = *face;
  // Copies the switches into Statistics(), which the row types are merged from, so this must come
  // before the table configuration is loaded.
  StatisticsSwitches& s = Statistics();
  s.count = d.On("StaCount"), s.mean = d.On("StaMean"), s.max = d.On("StaMax"), s.min = d.On("StaMin");
  s.population = d.On("StaPopulation"), s.sample = d.On("StaSample");
}

void SaveShapeDefaults() {
  const DefaultsState& d = Defaults();
  if (!d.key) return;
  for (const Field& f : Fields()) {
    if (!f.atExit) continue;
    const std::string& name = f.writeName.empty() ? f.name : f.writeName;
    if (f.rule == Rule::LabelMix) {
      // Mixes need 8 bytes, because Load accepts them as REG_QWORD only.
      const uint64_t v = static_cast<uint64_t>(d.Get(f.name));
      RegSetValueEx(d.key, Utf8ToW(name), REG_QWORD, reinterpret_cast<const BYTE*>(&v), 8);
    } else {
      // Negative values survive the cast: a height of -24 is stored as 0xFFFFFFE8, and Load reads
      // it back as signed.
      WriteDword(d.key, name, static_cast<uint32_t>(d.Get(f.name)));
    }
  }
  WriteString(d.key, "TEXT_logfont.lfFaceName", d.textFace);
  SaveMeasureListLayout();
}

// Collects order, visibility and widths in plain arrays and lets ValidateMeasureListLayout decide;
// its result is returned.
bool LoadMeasureListLayout(MeasureListLayout& block) {
  const DefaultsState& d = Defaults();
  int32_t order[128] = {}, visible[128] = {}, widths[128] = {};
  // Visibility when nothing is stored: the first 13 columns except 7 and 8.
  for (int i = 0; i < 13; ++i) visible[i] = (i == 7 || i == 8) ? 0 : 1;
  bool fullOrder = false;
  const auto read = [&](const char* name, int32_t* array, bool* full) {
    const auto v = Query(d, name);
    if (!v || v->type != REG_BINARY) return;
    const size_t n = v->data.size();
    // Accepted are the full block of 128 numbers and shorter ones of 13, 20, 24, 25 or 26. A value
    // of another size is ignored and the array keeps its start values.
    if (n == 512 || n == 52 || n == 80 || n == 96 || n == 100 || n == 104) {
      std::memcpy(array, v->data.data(), n);
      if (full) *full = n == 512;
    }
  };
  read("MeasureListOrder", order, &fullOrder);
  read("MeasureListVisible", visible, nullptr);
  read("MeasureListWidth", widths, nullptr);
  // A short or missing order leaves zeros behind. Each such position from 1 to 25 gets its own
  // number, so 13 stored entries are followed by 13, 14 and so on. Position 0 may be 0, and in a
  // full block zeros are left alone.
  if (!fullOrder)
    for (int i = 1; i <= 25; ++i)
      if (order[i] == 0) order[i] = i;
  return ValidateMeasureListLayout(block, order, widths, visible, Config());
}

void SaveMeasureListLayout() {
  const DefaultsState& d = Defaults();
  if (!d.key) return;
  const MeasureListLayout& l = Layout();
  // The order is worked out with the configuration at hand, because the layout can hold columns of
  // user-defined types.
  const auto order = LayoutOrder(l, Config());
  int32_t visible[128], widths[128];
  for (int i = 0; i < 128; ++i) {
    visible[i] = l.columns[static_cast<size_t>(i)].visible;
    widths[i] = l.columns[static_cast<size_t>(i)].width;
  }
  // Always the full 512 bytes, so the next load takes the zeros as written and does not fill them
  // in.
  RegSetValueEx(d.key, u"MeasureListOrder", REG_BINARY, reinterpret_cast<const BYTE*>(order.data()), 512);
  RegSetValueEx(d.key, u"MeasureListVisible", REG_BINARY, reinterpret_cast<const BYTE*>(visible), 512);
  RegSetValueEx(d.key, u"MeasureListWidth", REG_BINARY, reinterpret_cast<const BYTE*>(widths), 512);
}

const WString& BuiltinNamePrefix(int index) { return kBuiltinPrefixes[index >= 1 && index <= 24 ? index : 0]; }

void LoadNamePrefixes() {
  DefaultsState& d = Defaults();
  for (int i = 1; i <= 24; ++i) {
    // At most 17 characters and the terminator. A missing, longer or empty text gives the built-in
    // prefix.
    const auto v = QueryString(d, "NamePrefix" + std::to_string(i), 18);
    d.namePrefixes[i] = v && !v->empty() ? *v : kBuiltinPrefixes[i];
  }
  d.prefixesLoaded = true;
}

WString GetNamePrefix(int index) {
  DefaultsState& d = Defaults();
  // Loaded on first use, and again after InitMeasureDefaults has cleared the flag.
  if (!d.prefixesLoaded) LoadNamePrefixes();
  return index >= 1 && index <= 24 ? d.namePrefixes[index] : WString();
}

// Returns true only when the prefix has changed; an index outside 1..24 or the same text returns
// false and writes nothing.
bool SetNamePrefix(int index, WStringView text) {
  if (index < 1 || index > 24) return false;
  DefaultsState& d = Defaults();
  if (!d.prefixesLoaded) LoadNamePrefixes();
  if (d.namePrefixes[index] == text) return false;
  d.namePrefixes[index] = WString(text);
  ::Settings().namePrefix[index] = d.namePrefixes[index];  // the names of new objects
  const std::string name = "NamePrefix" + std::to_string(index);
  if (d.key) {
    // A built-in prefix is not stored but its value deleted: setting index 3 back to "L" removes
    // NamePrefix3.
    if (text == kBuiltinPrefixes[index]) RegDeleteValue(d.key, Utf8ToW(name));
    else WriteString(d.key, name, text);
  }
  return true;
}

// Written at once, because these fields are left out of the save at exit. Statistics() is not
// changed here.
void WriteStatisticsSwitch(const char* option, bool on) {
  DefaultsState& d = Defaults();
  d.values[option] = on;
  if (d.key) WriteDword(d.key, option, on ? 1 : 0);
}

// Like the statistics switches, written at once and not at exit.
void WriteShowSubobj(bool on) {
  DefaultsState& d = Defaults();
  d.values["ShowSubobj"] = on;
  if (d.key) WriteDword(d.key, "ShowSubobj", on ? 1 : 0);
}

WString DefaultsKeyPath() {
  return Format(u"SOFTWARE\\%s\\%s\\overlaylib", TableCompanyName(), TableProgramName());
}

// Can be called again: the old key is closed and everything is read anew. The steps depend on each
// other and must keep their order.
bool InitMeasureDefaults() {
  LabelItemCaptions();
  ResetShapeDefaults();
  DefaultsState& d = Defaults();
  if (d.key) RegCloseKey(d.key);
  d.key = nullptr;
  // Makes the next use of a name prefix read from the new key.
  d.prefixesLoaded = false;
  // On failure the built-in defaults set above stay in force; units and table configuration are
  // not loaded.
  if (RegCreateKeyEx(HKEY_CURRENT_USER, DefaultsKeyPath(), &d.key) != ERROR_SUCCESS) {
    d.key = nullptr;
    return false;
  }
  LoadShapeDefaults();
  LoadUnits();
  LoadTableConfiguration();
  // Built a second time, because the layout from the reset did not yet know the column types just
  // loaded.
  Layout() = BuiltinLayout(Config());
  // The stored layout is read into a copy, so a refused one leaves the built-in layout untouched.
  MeasureListLayout candidate = Layout();
  if (LoadMeasureListLayout(candidate)) Layout() = candidate;
  // Comes last so that the titles belong to whichever layout was taken.
  ResolveColumnTitles(Layout(), Config());
  return true;
}

}  // namespace table
