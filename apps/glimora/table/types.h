// The measurement-type codes (MeaType) of objects, tools and table configuration records, their JSON names
// and display texts; the kinds of values that Lua scripts return (LuaValueKind); the measurable types that the
// configuration dialogs offer.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>

namespace table {

using MeaType = int32_t;
constexpr MeaType kMeaNone = 0, kMeaSelect = 1, kMeaPoint = 2, kMeaLine = 5, kMeaText = 9, kMeaArrow = 26,
                  kMeaParallelAny = 39, kMeaMeaobj = 40, kMeaScalebar = 41;

// The 35 codes that have a display text, in the order the dialogs list them.
extern const std::array<MeaType, 35> MeasurableTypes;
bool IsMeasurableType(MeaType t);

// The display text of a code, owned by the table (the translation's own text, or one composed once per code);
// null for codes without one (0, 1, 9, 26, 39, 40, 41 and everything outside 2..38).
const char16_t* GetMeatypeName(MeaType t);
// Forgets the composed texts (after the language changed).
void ResetMeatypeNames();

// The JSON name of a code ("NONE" for codes without one) and back (0 for anything that is not a name).
nlohmann::json MeaTypeToJson(MeaType t);
MeaType MeaTypeFromJson(const nlohmann::json& v);

enum LuaValueKind : uint8_t { LuaReal = 0, LuaLength, LuaAngle, LuaArea, LuaPercent, LuaBool, LuaString };
constexpr int kLuaValueKinds = 7;
// Caption keys of the kinds, in code order.
const char* LuaValueKindKey(int kind);
nlohmann::json LuaValueKindToJson(int kind);
LuaValueKind LuaValueKindFromJson(const nlohmann::json& v);

}  // namespace table
