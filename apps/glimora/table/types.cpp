/*
 * Looks up names and texts for measurement-type codes and Lua value kinds in constant tables.
 * Display keys are indexed directly by code, while JSON names are searched linearly in both
 * directions; unknown input falls back to code 0 or to the real kind. The mutable state is
 * g_composed, which GetMeatypeName fills on demand and ResetMeatypeNames empties, so a language
 * change has to be followed by that reset.
 */
#include "table/types.h"

#include <i18n/i18n.h>

#include <algorithm>
#include <string>

namespace table {

// A code added here also needs a key in kDisplay: IsMeasurableType searches this list, while
// GetMeatypeName reads the other one.
const std::array<MeaType, 35> MeasurableTypes = {2,  3,  4,  5,  19, 20, 27, 28, 29, 30, 6,  33,
                                                 7,  31, 32, 8,  34, 10, 23, 11, 18, 12, 13, 14,
                                                 15, 16, 17, 21, 22, 24, 25, 35, 36, 37, 38};

bool IsMeasurableType(MeaType t) {
  return std::find(MeasurableTypes.begin(), MeasurableTypes.end(), t) != MeasurableTypes.end();
}

namespace {

// Display keys by code 0..41; a second key makes the text "shape (connection)".
struct DisplayKeys {
  const char* key;
  // Null when the translation of the first key is the whole text.
  const char* connection;
};
constexpr DisplayKeys kDisplay[42] = {
    {nullptr, nullptr},          {nullptr, nullptr},          {"ids_point", nullptr},
    {"ids_angle3p", nullptr},    {"ids_angle4p", nullptr},    {"ids_line", nullptr},
    {"ids_rect2p", nullptr},     {"ids_ellipse2p", nullptr},  {"ids_polygon", "ids_multicon"},
    {nullptr, nullptr},          {"ids_line2", nullptr},      {"ids_vertical4p", nullptr},
    {"ids_arc", nullptr},        {"ids_circle1", nullptr},    {"ids_circle2", nullptr},
    {"ids_circle3", nullptr},    {"ids_annulus2", nullptr},   {"ids_annulus3", nullptr},
    {"ids_vertical3p", nullptr}, {"ids_vline", nullptr},      {"ids_hline", nullptr},
    {"ids_twocircle3p", nullptr}, {"ids_twocircle2p", nullptr}, {"ids_line4", nullptr},
    {"ids_curve", "ids_randomcon"}, {"ids_curve", "ids_multicon"}, {nullptr, nullptr},
    {"ids_line3p", nullptr},     {"ids_vline3p", nullptr},    {"ids_hline3p", nullptr},
    {"ids_linemulti", nullptr},  {"ids_ellipse5p", nullptr},  {"ids_ellipse3p", nullptr},
    {"ids_rect3p", nullptr},     {"ids_polygon", "ids_randomcon"}, {"ids_pdegree", nullptr},
    {"ids_chollowness", nullptr}, {"ids_phollowness", nullptr}, {"ids_fratio", nullptr},
    {nullptr, nullptr},          {nullptr, nullptr},          {nullptr, nullptr}};

// One composed text per code of the four composed kinds (8, 24, 25, 34), 127 characters at most.
std::u16string g_composed[42];

struct JsonName {
  const char* name;
  MeaType code;
};
// NONE has to stay first because MeaTypeToJson falls back to element 0. The entries are not in
// code order (33 follows 6), so a code cannot serve as an index.
constexpr JsonName kJsonNames[38] = {
    {"NONE", 0},         {"POINT", 2},        {"ANGLE3", 3},      {"ANGLE4", 4},          {"LINE", 5},
    {"RECT2", 6},        {"RECT3", 33},       {"ELLIPSE2P", 7},   {"ELLIPSE5P", 31},      {"ELLIPSE3P", 32},
    {"POLY", 8},         {"POLY2", 34},       {"PARALLEL2", 10},  {"VERTICAL4", 11},      {"ARC", 12},
    {"CIRCLE1", 13},     {"CIRCLE2", 14},     {"CIRCLE3", 15},    {"ANNULUS", 16},        {"ANNULUS3", 17},
    {"VERTICAL3", 18},   {"VLINE", 19},       {"HLINE", 20},      {"TWOCIRCLE3", 21},     {"TWOCIRCLE1", 22},
    {"PARALLEL4", 23},   {"CURVE1", 24},      {"CURVE2", 25},     {"LINE3P", 27},         {"VLINE3P", 28},
    {"HLINE3P", 29},     {"LINEMULTI", 30},   {"PROFILEDEGREE", 35}, {"CIRCLEHOLLOWNESS", 36},
    {"POLYHOLLOWNESS", 37}, {"FLATNESSRATIO", 38}, {"MEAOBJ", 40}, {"PARALLELANY", 39}};

// Both arrays are indexed by LuaValueKind, so their order must match the enum: index 2 is the
// angle in each.
constexpr const char* kKindNames[kLuaValueKinds] = {"real", "length", "angle", "area", "percent", "bool", "string"};
constexpr const char* kKindKeys[kLuaValueKinds] = {"ids_real", "ids_sheet5", "ids_angle", "ids_sheet4",
                                                   "ids_perct", "ids_bool",   "ids_str"};

}  // namespace

const char16_t* GetMeatypeName(MeaType t) {
  if (t < 2 || t > 38) return nullptr;
  const DisplayKeys& k = kDisplay[t];
  if (!k.key) return nullptr;
  // Plain texts are looked up on every call and so need no reset after a language change.
  if (!k.connection) return i18n_string(k.key);
  std::u16string& buf = g_composed[t];
  // The added brackets make a composed text non-empty even if both translations are empty, so an
  // empty buffer means it was not composed yet.
  if (buf.empty()) {
    buf = std::u16string(i18n_string(k.key)) + u" (" + i18n_string(k.connection) + u")";
    if (buf.size() > 127) buf.resize(127);
  }
  return buf.c_str();
}

void ResetMeatypeNames() {
  // Pointers that GetMeatypeName returned for composed codes must not be used after this.
  for (auto& s : g_composed) s.clear();
}

nlohmann::json MeaTypeToJson(MeaType t) {
  for (const auto& n : kJsonNames)
    if (n.code == t) return n.name;
  return kJsonNames[0].name;
}

MeaType MeaTypeFromJson(const nlohmann::json& v) {
  if (!v.is_string()) return 0;
  // get_ref requires a value that holds a string, hence the type check before it.
  const auto& s = v.get_ref<const std::string&>();
  for (const auto& n : kJsonNames)
    if (s == n.name) return n.code;
  return 0;
}

const char* LuaValueKindKey(int kind) { return kind >= 0 && kind < kLuaValueKinds ? kKindKeys[kind] : kKindKeys[0]; }

nlohmann::json LuaValueKindToJson(int kind) {
  return kind >= 0 && kind < kLuaValueKinds ? kKindNames[kind] : kKindNames[0];
}

LuaValueKind LuaValueKindFromJson(const nlohmann::json& v) {
  if (!v.is_string()) return LuaReal;
  const auto& s = v.get_ref<const std::string&>();
  for (int i = 0; i < kLuaValueKinds; ++i)
    if (s == kKindNames[i]) return static_cast<LuaValueKind>(i);
  return LuaReal;
}

}  // namespace table
