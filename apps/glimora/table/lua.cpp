#include "table/lua.h"

#include <i18n/i18n.h>
#include <lua.hpp>

#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"

namespace table {

namespace {

// The budget of one evaluation, shared by every coroutine of its state (they inherit the hook).
struct Budget {
  size_t used = 0;
  size_t memory;
  uint64_t left;
  bool timeUp = false;
  bool memoryOut = false;
};

constexpr int kHookStep = 1000;  // instructions between two looks at the budget

void* Allocate(void* ud, void* ptr, size_t oldSize, size_t newSize) {
  Budget& b = *static_cast<Budget*>(ud);
  const size_t old = ptr ? oldSize : 0;
  if (newSize == 0) {
    std::free(ptr);
    b.used -= old;
    return nullptr;
  }
  if (newSize > old && newSize - old > b.memory - b.used) {
    b.memoryOut = true;
    return nullptr;
  }
  void* p = std::realloc(ptr, newSize);
  if (p) b.used = b.used - old + newSize;
  return p;
}

Budget& BudgetOf(lua_State* L);

void CountHook(lua_State* L, lua_Debug*) {
  Budget& b = BudgetOf(L);
  if (b.left > static_cast<uint64_t>(kHookStep)) {
    b.left -= kHookStep;
    return;
  }
  // Spent: every later look raises again, so neither pcall nor a finalizer can go on.
  b.left = 0;
  b.timeUp = true;
  lua_pushstring(L, "time budget spent");
  lua_error(L);
}

Budget& BudgetOf(lua_State* L) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  return *static_cast<Budget*>(ud);
}

// Work done inside one C call, which the count hook cannot see, paid from the budget up front.
void Charge(lua_State* L, double cost) {
  Budget& b = BudgetOf(L);
  if (cost < static_cast<double>(b.left)) {
    b.left -= static_cast<uint64_t>(cost);
    return;
  }
  b.left = 0;
  b.timeUp = true;
  lua_pushstring(L, "time budget spent");
  lua_error(L);
}

// The original library function (upvalue 1) called with every argument.
int CallOriginal(lua_State* L) {
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

// Pattern matching backtracks in C: a pattern of k quantifiers over n characters takes at most about
// (n + 1)^(k + 1) steps per pattern character, which is charged before it runs.
int GuardedPatternCall(lua_State* L) {
  size_t n = 0, m = 0;
  const char* subject = lua_tolstring(L, 1, &n);
  const char* pattern = lua_tolstring(L, 2, &m);
  const bool plain = lua_toboolean(L, 4) && lua_tointeger(L, lua_upvalueindex(2)) == 1;
  if (subject && pattern && !plain) {
    int k = 0;
    for (size_t i = 0; i < m; ++i) {
      const char c = pattern[i];
      if (c == '%') ++i;
      else if (c == '*' || c == '+' || c == '-' || c == '?') ++k;
    }
    double cost = static_cast<double>(m + 1);
    for (int i = 0; i <= k && cost < 1e18; ++i) cost *= static_cast<double>(n + 1);
    Charge(L, cost);
  }
  return CallOriginal(L);
}

// rep of an empty string with an empty separator loops n times without a byte to show for it.
int GuardedRep(lua_State* L) {
  size_t l = 0, lsep = 0;
  luaL_checklstring(L, 1, &l);
  const lua_Integer n = luaL_checkinteger(L, 2);
  luaL_optlstring(L, 3, "", &lsep);
  if (n > 0 && l + lsep == 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  return CallOriginal(L);
}

// move and concat walk an index range that need not hold anything.
int GuardedRange(lua_State* L) {
  const int first = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
  const lua_Integer f = luaL_optinteger(L, first, 1);
  const lua_Integer e = lua_isnoneornil(L, first + 1) ? f : luaL_checkinteger(L, first + 1);
  if (e > f) Charge(L, static_cast<double>(e) - static_cast<double>(f));
  return CallOriginal(L);
}

// insert and remove at a position shift every element up to the border, which a sparse table can put far out.
int GuardedShift(lua_State* L) {
  const int shiftsFrom = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
  if (lua_gettop(L) >= shiftsFrom && lua_type(L, 1) == LUA_TTABLE) {
    const lua_Integer n = luaL_len(L, 1);
    if (n > 0) Charge(L, static_cast<double>(n));
  }
  return CallOriginal(L);
}

// Finalizers run with hooks off (also while the state closes), so a looping __gc could never be stopped.
int GuardedSetMetatable(lua_State* L) {
  if (lua_type(L, 2) == LUA_TTABLE && lua_getfield(L, 2, "__gc") != LUA_TNIL)
    return luaL_error(L, "finalizers (__gc) are not allowed in measurement scripts");
  lua_settop(L, 2);
  return CallOriginal(L);
}

// pcall and xpcall hand a spent budget on instead of catching it.
int GuardedProtectedCall(lua_State* L) {
  const int results = CallOriginal(L);
  if (BudgetOf(L).timeUp) {
    lua_pushstring(L, "time budget spent");
    return lua_error(L);
  }
  return results;
}

void Guard(lua_State* L, const char* library, const char* name, lua_CFunction guard, lua_Integer extra) {
  lua_getglobal(L, library);
  lua_getfield(L, -1, name);
  lua_pushinteger(L, extra);
  lua_pushcclosure(L, guard, 2);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

void OpenSandboxLibraries(lua_State* L) {
  luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
  luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
  luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
  luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
  lua_pop(L, 4);
  for (const char* name : {"dofile", "loadfile", "load", "loadstring", "require"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  Guard(L, LUA_GNAME, "setmetatable", GuardedSetMetatable, 0);
  Guard(L, LUA_GNAME, "pcall", GuardedProtectedCall, 0);
  Guard(L, LUA_GNAME, "xpcall", GuardedProtectedCall, 0);
  Guard(L, LUA_STRLIBNAME, "find", GuardedPatternCall, 1);
  Guard(L, LUA_STRLIBNAME, "match", GuardedPatternCall, 0);
  Guard(L, LUA_STRLIBNAME, "gmatch", GuardedPatternCall, 0);
  Guard(L, LUA_STRLIBNAME, "gsub", GuardedPatternCall, 0);
  Guard(L, LUA_STRLIBNAME, "rep", GuardedRep, 0);
  Guard(L, LUA_TABLIBNAME, "move", GuardedRange, 2);
  Guard(L, LUA_TABLIBNAME, "concat", GuardedRange, 3);
  Guard(L, LUA_TABLIBNAME, "insert", GuardedShift, 3);
  Guard(L, LUA_TABLIBNAME, "remove", GuardedShift, 2);
}

std::string Message(lua_State* L) {
  size_t n = 0;
  const char* s = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &n) : nullptr;
  return s ? std::string(s, n) : std::string();
}

std::string Translated(const char* key) { return WToNarrow(i18n_string(key)); }

class State {
 public:
  explicit State(const LuaLimits& limits) {
    budget_.memory = limits.memory;
    budget_.left = limits.instructions;
    L_ = lua_newstate(Allocate, &budget_);
    if (L_) lua_sethook(L_, CountHook, LUA_MASKCOUNT, kHookStep);
  }
  ~State() {
    if (L_) lua_close(L_);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  lua_State* get() const { return L_; }
  const Budget& budget() const { return budget_; }

 private:
  Budget budget_;
  lua_State* L_ = nullptr;
};

int Load(lua_State* L, std::string_view script) {
  // The chunk name is the script text itself; binary chunks are refused.
  const std::string name(script);
  return luaL_loadbufferx(L, script.data(), script.size(), name.c_str(), "t");
}

}  // namespace

LuaLimits& DefaultLuaLimits() {
  static LuaLimits l;
  return l;
}

LuaResult RunLuaScript(size_t count, const LuaObjectPusher& push, const LuaInfo& info, std::string_view script,
                       const LuaLimits& limits) {
  LuaResult result;
  State state(limits);
  lua_State* L = state.get();
  if (!L) return result;
  OpenSandboxLibraries(L);
  if (Load(L, script) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) return result;
  lua_settop(L, 0);
  if (!lua_checkstack(L, 8)) return result;
  lua_getglobal(L, "main");
  lua_createtable(L, static_cast<int>(count), 0);
  for (size_t i = 0; i < count; ++i) {
    const int top = lua_gettop(L);
    if (!push(L, i)) return result;
    if (lua_gettop(L) != top + 1 || !lua_istable(L, -1)) return result;
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  lua_createtable(L, 0, 3);
  LuaSetString(L, "unitabbr", info.unitAbbreviation);
  LuaSetNumber(L, "unitratio", info.unitRatio);
  LuaSetNumber(L, "resolution", info.resolution);
  const int status = lua_pcall(L, 2, 1, 0);
  if (state.budget().timeUp) {
    result.value = Translated("ids_luatime");
  } else if (state.budget().memoryOut || status == LUA_ERRMEM) {
    result.value = Translated("ids_luamemory");
  } else if (status != LUA_OK) {
    std::string text = Message(L);
    if (!text.empty()) result.value = std::move(text);
  } else if (lua_type(L, -1) == LUA_TBOOLEAN) {
    result.value = lua_toboolean(L, -1) != 0;
  } else if (lua_isnumber(L, -1)) {
    result.value = static_cast<double>(lua_tonumber(L, -1));
  } else if (lua_isstring(L, -1)) {
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    result.value = std::string(s, n);
  }
  return result;
}

std::string CheckLuaScript(std::string_view script) {
  LuaLimits limits;
  State state(limits);
  lua_State* L = state.get();
  if (!L || Load(L, script) == LUA_OK) return {};
  return Message(L);
}

void LuaSetString(lua_State* L, const char* key, std::string_view text) {
  lua_pushlstring(L, text.data(), text.size());
  lua_setfield(L, -2, key);
}
void LuaSetNumber(lua_State* L, const char* key, double v) {
  lua_pushnumber(L, v);
  lua_setfield(L, -2, key);
}
void LuaSetInteger(lua_State* L, const char* key, int64_t v) {
  lua_pushinteger(L, static_cast<lua_Integer>(v));
  lua_setfield(L, -2, key);
}
void LuaSetPair(lua_State* L, const char* key, double a, double b) {
  lua_createtable(L, 2, 0);
  lua_pushnumber(L, a);
  lua_rawseti(L, -2, 1);
  lua_pushnumber(L, b);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, -2, key);
}
void LuaSetPointPair(lua_State* L, const char* key, double x1, double y1, double x2, double y2) {
  lua_createtable(L, 2, 0);
  LuaSetPair(L, "p", x1, y1);  // built as a field, then moved to its index
  lua_getfield(L, -1, "p");
  lua_rawseti(L, -2, 1);
  LuaSetPair(L, "p", x2, y2);
  lua_getfield(L, -1, "p");
  lua_rawseti(L, -2, 2);
  lua_pushnil(L);
  lua_setfield(L, -2, "p");
  lua_setfield(L, -2, key);
}
void LuaPushPoints(lua_State* L, const std::vector<LuaPoint>& points, const char* key) {
  lua_createtable(L, static_cast<int>(points.size()), 0);
  lua_Integer i = 1;
  for (const LuaPoint& p : points) {
    lua_createtable(L, 0, 2);
    LuaSetInteger(L, "x", p.x);
    LuaSetInteger(L, "y", p.y);
    lua_rawseti(L, -2, i++);
  }
  if (key) lua_setfield(L, -2, key);
}
void LuaSetArray(lua_State* L, const char* key, const std::vector<std::optional<double>>& values) {
  lua_createtable(L, static_cast<int>(values.size()), 0);
  for (size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) continue;
    lua_pushnumber(L, *values[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  lua_setfield(L, -2, key);
}

WString FormatLuaResultText(const LuaResult& r, int valueKind, int decimals, double angleFactor, bool cut) {
  if (const std::string* s = r.Text()) {
    WString w = NarrowToW(*s);
    if (cut && w.size() > 127) w.resize(127);
    return w;
  }
  if (const double* d = r.Number()) {
    const double v = valueKind == 2 ? *d * angleFactor : *d;
    const WString format = u"%." + Utf8ToW(std::to_string(std::clamp(decimals, 0, 6))) + u"f";
    return Format(format, v);
  }
  if (const bool* b = r.Bool()) return WString(i18n_string(*b ? "ids_true" : "ids_false"));
  return WString(i18n_string("ids_typemis"));
}

}  // namespace table
