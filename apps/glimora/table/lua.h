// The Lua bridge: a user's script (from a ".jlu" file or a bundle, which users share) runs in a fresh,
// sandboxed Lua 5.4 state per evaluation. Only the base library (without dofile, loadfile, load, require),
// string, table and math are there; text chunks only; a budget (a count hook that keeps raising once it is
// spent, also on the wall clock; library calls and allocations charged by the work they do; message
// handlers never run on a spent budget) and a memory cap (the state's allocator refuses past it) end a
// hostile script with the column's error text instead of a hung window. The objects reach the script as tables built by
// a pusher.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/workers.h"
#include "platform/wstr.h"

struct lua_State;

namespace table {

// What a script's main returned: nothing, text (legacy code page bytes), a number or a boolean.
struct LuaResult {
  std::variant<std::monostate, std::string, double, bool> value;
  bool Empty() const { return value.index() == 0; }
  const std::string* Text() const { return std::get_if<std::string>(&value); }
  const double* Number() const { return std::get_if<double>(&value); }
  const bool* Bool() const { return std::get_if<bool>(&value); }
  friend bool operator==(const LuaResult&, const LuaResult&) = default;
};

struct LuaLimits {
  uint64_t instructions = 20'000'000;   // about a tenth of a second of plain Lua; work in C is charged too
  size_t memory = 32u << 20;            // bytes the state may hold
  std::chrono::milliseconds time{500};  // the wall clock, for work that no count sees
  const CancelToken* stop = nullptr;  // cancelled: the script ends at the next look, as on a spent budget
};
LuaLimits& DefaultLuaLimits();

// The info table: the current unit's abbreviation and ratio, the first object's manager's resolution.
struct LuaInfo {
  std::string unitAbbreviation;  // legacy code page
  double unitRatio = -1;
  double resolution = 0;
};

// Builds object i's table on top of the stack; false when the object cannot be represented (nothing pushed).
using LuaObjectPusher = std::function<bool(lua_State* L, size_t index)>;

// Runs the script's chunk, then main(objects, info) with count objects. A script that does not compile or
// whose chunk fails gives an empty result; an error inside main gives its message; a spent budget gives the
// translated "ids_luatime" or "ids_luamemory" text.
LuaResult RunLuaScript(size_t count, const LuaObjectPusher& push, const LuaInfo& info, std::string_view script,
                       const LuaLimits& limits = DefaultLuaLimits());

// How many scripts this process has run (tests see what a cache spares).
uint64_t LuaScriptsRun();

// The syntax check of the Lua object dialog: compiles only (nothing runs); the engine's message, or empty when
// the script compiles.
std::string CheckLuaScript(std::string_view script);

// Table helpers for pushers, each on the table at the top of the stack.
void LuaSetString(lua_State* L, const char* key, std::string_view text);
void LuaSetNumber(lua_State* L, const char* key, double v);
void LuaSetInteger(lua_State* L, const char* key, int64_t v);
void LuaSetPair(lua_State* L, const char* key, double a, double b);
void LuaSetPointPair(lua_State* L, const char* key, double x1, double y1, double x2, double y2);
struct LuaPoint {
  int32_t x, y;
};
// An array of {x = , y = } tables; with a key set as that field, without it left on the stack.
void LuaPushPoints(lua_State* L, const std::vector<LuaPoint>& points, const char* key);
// An array with holes: values[i] present or nil at key i + 1.
void LuaSetArray(lua_State* L, const char* key, const std::vector<std::optional<double>>& values);

// The cell text of a result: text as it is (cut to 127 characters when cut is set), a number with the
// decimals setting (times the angle factor for the angle kind), "ids_true"/"ids_false", else "ids_typemis".
WString FormatLuaResultText(const LuaResult& r, int valueKind, int decimals, double angleFactor, bool cut = false);

}  // namespace table
