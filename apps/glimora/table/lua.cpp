#include "table/lua.h"

#include <i18n/i18n.h>
#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"

namespace table {

namespace {

using Clock = std::chrono::steady_clock;

// The budget of one evaluation, shared by every coroutine of its state (they inherit the hook).
struct Budget {
  lua_State* state = nullptr;  // for the allocator to bring the hook's next look forward
  size_t used = 0;
  size_t memory;
  uint64_t left;
  Clock::time_point deadline;
  const CancelToken* stop = nullptr;
  bool timeUp = false;
  bool memoryOut = false;
};

constexpr int kHookStep = 1000;  // instructions between two looks at the budget
// Work in C is paid in instructions: one for every this many bytes copied, compared or allocated.
constexpr double kBytesPerStep = 8;

// Takes cost from the budget; false when it is spent (the caller raises, or the next look of the hook does).
bool Pay(Budget& b, double cost) {
  if (cost < static_cast<double>(b.left)) {
    b.left -= static_cast<uint64_t>(cost);
    return true;
  }
  b.left = 0;
  return false;
}

void CountHook(lua_State* L, lua_Debug*);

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
  // Every byte made is written once and collected once: strings built by concatenation, rep, upper,
  // format and the rest are paid here (an allocator may not raise: a spent budget is raised by the hook).
  if (newSize > old && !Pay(b, static_cast<double>(newSize - old) / kBytesPerStep) && b.state)
    lua_sethook(b.state, CountHook, LUA_MASKCOUNT, 1);
  void* p = std::realloc(ptr, newSize);
  if (p) b.used = b.used - old + newSize;
  return p;
}

Budget& BudgetOf(lua_State* L) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  return *static_cast<Budget*>(ud);
}

[[noreturn]] void RaiseSpent(lua_State* L, Budget& b) {
  // Spent: every later look raises again, so neither pcall nor a finalizer can go on.
  b.left = 0;
  b.timeUp = true;
  lua_pushstring(L, "time budget spent");
  lua_error(L);
  std::abort();  // lua_error does not return
}

// The count and the clock: work the count cannot see (long strings compared, C loops) still ends in time.
void CountHook(lua_State* L, lua_Debug*) {
  Budget& b = BudgetOf(L);
  if (b.left > static_cast<uint64_t>(kHookStep) && Clock::now() < b.deadline && !(b.stop && b.stop->Cancelled())) {
    b.left -= kHookStep;
    return;
  }
  RaiseSpent(L, b);
}

// Work done inside one C call, which the count hook cannot see, paid from the budget up front.
void Charge(lua_State* L, double cost) {
  Budget& b = BudgetOf(L);
  if (!Pay(b, cost)) RaiseSpent(L, b);
}
double Bytes(size_t n) { return static_cast<double>(n) / kBytesPerStep; }

// The original library function (upvalue 1) called with every argument.
int CallOriginal(lua_State* L) {
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

// Pattern matching backtracks in C: a pattern of k quantifiers over n characters takes at most about
// (n + 1)^(k + 1) steps per pattern character, which is charged before it runs; a plain search compares
// the pattern at every place.
int GuardedPatternCall(lua_State* L) {
  size_t n = 0, m = 0;
  const char* subject = lua_tolstring(L, 1, &n);
  const char* pattern = lua_tolstring(L, 2, &m);
  const bool plain = lua_toboolean(L, 4) && lua_tointeger(L, lua_upvalueindex(2)) == 1;
  if (subject && pattern && plain) {
    Charge(L, static_cast<double>(n + 1) * Bytes(m + 1));
  } else if (subject && pattern) {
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

// move, concat and unpack walk an index range that need not hold anything; concat and unpack run to the
// table's length when no end is given (upvalue 2: the argument of the range's start, negative for those).
int GuardedRange(lua_State* L) {
  const lua_Integer arg = lua_tointeger(L, lua_upvalueindex(2));
  const int first = static_cast<int>(arg < 0 ? -arg : arg);
  const lua_Integer f = luaL_optinteger(L, first, 1);
  lua_Integer e = f;
  if (!lua_isnoneornil(L, first + 1))
    e = luaL_checkinteger(L, first + 1);
  else if (arg < 0)
    e = luaL_len(L, 1);
  if (e > f) Charge(L, static_cast<double>(e) - static_cast<double>(f));
  return CallOriginal(L);
}

// byte pushes a value for every character of its range (negative places count from the end).
int GuardedByte(lua_State* L) {
  size_t n = 0;
  luaL_checklstring(L, 1, &n);
  auto place = [&](lua_Integer p) { return p >= 0 ? p : static_cast<lua_Integer>(n) + p + 1; };
  const lua_Integer f = place(luaL_optinteger(L, 2, 1));
  const lua_Integer e = place(luaL_optinteger(L, 3, f));
  if (e > f) Charge(L, static_cast<double>(std::min<lua_Integer>(e, static_cast<lua_Integer>(n)) - f));
  return CallOriginal(L);
}

// sort compares about n log n times; a comparison function's own work is counted as it runs.
int GuardedSort(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const double n = static_cast<double>(luaL_len(L, 1));
  if (n > 1) Charge(L, n * std::log2(n));
  return CallOriginal(L);
}

// A full collection walks everything the state holds.
int GuardedCollect(lua_State* L) {
  Charge(L, Bytes(BudgetOf(L).used));
  return CallOriginal(L);
}

// Functions that read every byte of their text arguments (converting, writing).
int GuardedTextArguments(lua_State* L) {
  size_t total = 0;
  for (int i = 1, n = lua_gettop(L); i <= n; ++i)
    if (lua_type(L, i) == LUA_TSTRING) total += lua_rawlen(L, i);
  Charge(L, Bytes(total));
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

// An xpcall message handler runs with hooks off when the raise came from the hook: once the budget is spent
// the script's handler is not called at all, and the raise goes on as it came.
int GuardedMessageHandler(lua_State* L) {
  if (BudgetOf(L).timeUp) {
    lua_settop(L, 1);
    return 1;
  }
  return CallOriginal(L);
}
int GuardedXpcall(lua_State* L) {
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_pushvalue(L, 2);
  lua_pushcclosure(L, GuardedMessageHandler, 1);
  lua_replace(L, 2);
  return GuardedProtectedCall(L);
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
  Guard(L, LUA_GNAME, "xpcall", GuardedXpcall, 0);
  Guard(L, LUA_GNAME, "collectgarbage", GuardedCollect, 0);
  Guard(L, LUA_GNAME, "print", GuardedTextArguments, 0);
  Guard(L, LUA_GNAME, "tonumber", GuardedTextArguments, 0);
  Guard(L, LUA_STRLIBNAME, "find", GuardedPatternCall, 1);
  Guard(L, LUA_STRLIBNAME, "match", GuardedPatternCall, 0);
  Guard(L, LUA_STRLIBNAME, "gmatch", GuardedPatternCall, 0);
  Guard(L, LUA_STRLIBNAME, "gsub", GuardedPatternCall, 0);
  Guard(L, LUA_STRLIBNAME, "rep", GuardedRep, 0);
  Guard(L, LUA_STRLIBNAME, "byte", GuardedByte, 0);
  Guard(L, LUA_TABLIBNAME, "move", GuardedRange, 2);
  Guard(L, LUA_TABLIBNAME, "concat", GuardedRange, -3);
  Guard(L, LUA_TABLIBNAME, "unpack", GuardedRange, -2);
  Guard(L, LUA_TABLIBNAME, "sort", GuardedSort, 0);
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
    budget_.deadline = Clock::now() + limits.time;
    budget_.stop = limits.stop;
    L_ = lua_newstate(Allocate, &budget_);
    budget_.state = L_;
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

namespace {
std::atomic<uint64_t> g_scriptsRun{0};
}

uint64_t LuaScriptsRun() { return g_scriptsRun.load(); }

LuaResult RunLuaScript(size_t count, const LuaObjectPusher& push, const LuaInfo& info, std::string_view script,
                       const LuaLimits& limits) {
  ++g_scriptsRun;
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
