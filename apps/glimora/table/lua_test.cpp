#include "table/lua.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>

namespace table {

void PrintTo(const LuaResult& r, std::ostream* os) {
  if (const std::string* s = r.Text()) *os << "text \"" << *s << "\"";
  else if (const double* d = r.Number()) *os << "number " << *d;
  else if (const bool* b = r.Bool()) *os << "bool " << *b;
  else *os << "empty";
}

namespace {

// One object table {name = "A1", pt = {{x = 1, y = 2}}}.
bool PushOne(lua_State* L, size_t) {
  lua_createtable(L, 0, 2);
  LuaSetString(L, "name", "A1");
  LuaPushPoints(L, {{1, 2}}, "pt");
  return true;
}

LuaResult Eval(const std::string& script, const LuaLimits& limits = DefaultLuaLimits()) {
  return RunLuaScript(1, PushOne, LuaInfo{"mm", 1000, 1e5}, script, limits);
}

std::string TextOf(const LuaResult& r) {
  const std::string* s = r.Text();
  return s ? *s : std::string("<not text>");
}

TEST(LuaBridge, ResultKinds) {
  struct Case {
    const char* script;
    LuaResult expected;
  };
  const Case cases[] = {
      {"function main(o, i) return 12.5 end", {12.5}},
      {"function main(o, i) return '12' end", {12.0}},  // a numeric string is a number
      {"function main(o, i) return 3 // 2 end", {1.0}},
      {"function main(o, i) return '' end", {std::string()}},
      {"function main(o, i) return 'µm' end", {std::string("µm")}},
      {"function main(o, i) return true end", {true}},
      {"function main(o, i) return false end", {false}},
      {"function main(o, i) return nil end", {}},
      {"function main(o, i) return {} end", {}},
      {"function main(o, i) return main end", {}},
      {"function main(o, i) error('no circle') end", {std::string("[string \"function main(o, i) error('no circle') end\"]:1: no circle")}},
      {"function main(o, i) error({}) end", {}},
      {"function main(o, i) error('', 0) end", {}},
      {"function main(o, i", {}},           // does not compile
      {"error('at the top')", {}},          // the chunk fails
      {"function main(o, i) return o[1].name .. o[1].pt[1].x .. o[1].pt[1].y .. #o end", {std::string("A1121")}},
      {"function main(o, i) return i.unitabbr .. i.unitratio .. ' ' .. i.resolution end", {std::string("mm1000.0 100000.0")}},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.script), c.expected) << c.script;
  // Without main the engine's own message about calling nil is the text.
  const LuaResult none = Eval("x = 1");
  EXPECT_NE(TextOf(none).find("nil"), std::string::npos) << TextOf(none);
}

TEST(LuaBridge, AnObjectThatCannotBeShownStopsBeforeMain) {
  int calls = 0;
  const LuaResult r = RunLuaScript(
      3, [&](lua_State* L, size_t i) { return ++calls, i == 0 ? PushOne(L, i) : false; }, LuaInfo{},
      "function main(o) return 1 end");
  EXPECT_TRUE(r.Empty());
  EXPECT_EQ(calls, 2);
}

TEST(LuaSandbox, OnlyTheSafeLibrariesAreThere) {
  for (const char* name : {"io", "os", "package", "debug", "coroutine", "utf8", "dofile", "loadfile", "load",
                           "loadstring", "require"}) {
    EXPECT_EQ(Eval(std::string("function main() return type(") + name + ") end"), LuaResult{std::string("nil")}) << name;
  }
  for (const char* name : {"string", "table", "math", "pairs", "pcall"})
    EXPECT_NE(Eval(std::string("function main() return type(") + name + ") end"), LuaResult{std::string("nil")}) << name;
  // Binary chunks are refused.
  EXPECT_TRUE(Eval(std::string("\x1bLua") + "function main() return 1 end").Empty());
}

// Hostile scripts end, inside the budget, with the column's text.
TEST(LuaSandbox, HostileScriptsEndWithTheBudgetTexts) {
  LuaLimits limits;
  limits.instructions = 2'000'000;
  limits.memory = 8u << 20;
  const std::string time = "ids_luatime", memory = "ids_luamemory";
  struct Case {
    const char* script;
    const std::string& text;
  };
  const Case cases[] = {
      {"function main() while true do end end", time},
      {"function main() local function f() while true do end end while true do pcall(f) end end", time},
      {"function main() while true do xpcall(function() while true do end end, function(m) return m end) end end", time},
      {"function main() local t = {} for i = 1, 1e9 do t[i] = i end end", memory},
      {"function main() return string.rep('x', 1 << 30) end", memory},
      {"function main() local s = 'x' while true do s = s .. s end end", memory},
      {"function main() return #string.rep('', 1 << 60) end", time},  // rep is guarded; this just loops below
      {"function main() return table.move({}, 1, 1 << 50, 2) end", time},
      {"function main() return ('a'):rep(60):find(('a?'):rep(60) .. ('a'):rep(60)) end", time},
      // A length far out: a shift walks to it in C.
      {"function main() table.insert(setmetatable({}, {__len = function() return 1 << 60 end}), 1, 0) end", time},
      {"function main() table.remove(setmetatable({}, {__len = function() return 1 << 60 end}), 1) end", time},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const LuaResult r = Eval(c.script, limits);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (std::string(c.script).find("rep('', 1 << 60)") != std::string::npos) {
      EXPECT_EQ(r, LuaResult{0.0}) << c.script;  // an empty repeat is empty at once
    } else {
      EXPECT_EQ(TextOf(r), c.text) << c.script;
    }
    EXPECT_LT(seconds, 30.0) << c.script;
  }
  // Finalizers run with hooks off, so a metatable with __gc is refused.
  const LuaResult gc = Eval("function main() setmetatable({}, {__gc = function() while true do end end}) end", limits);
  EXPECT_NE(TextOf(gc).find("__gc"), std::string::npos) << TextOf(gc);
  EXPECT_EQ(Eval("function main() local m = {} setmetatable({}, m) m.__gc = function() while true do end end return 1 end",
                 limits),
            LuaResult{1.0});
  // A loop at the top level stops the chunk: an empty result.
  EXPECT_TRUE(Eval("while true do end", limits).Empty());
}

// A message handler runs with hooks off when the raise comes from the hook: the budget still ends it.
TEST(LuaSandbox, NoMessageHandlerOutlivesTheBudget) {
  LuaLimits limits;
  limits.instructions = 2'000'000;
  for (const char* script : {
           "function main() xpcall(function() while true do end end, function(e) while true do end end) end",
           "function main() xpcall(error, function(e) while true do end end) end",
           "function main() xpcall(function() while true do end end, function(e) error(e) end) end",
           "function main() xpcall(function() while true do end end, function(e) return 1 end) return 'went on' end",
       })
    EXPECT_EQ(TextOf(Eval(script, limits)), "ids_luatime") << script;
  // A handler of an ordinary error still runs.
  EXPECT_EQ(Eval("function main() return select(2, xpcall(error, function(e) return 'handled' end)) end", limits),
            LuaResult{std::string("handled")});
}

// Library calls do their work in C, unseen by the count: they are paid by the bytes or elements they touch.
// With the clock out of the way, only that pay ends these.
TEST(LuaSandbox, LibraryCallsArePaidByTheWorkTheyDo) {
  LuaLimits limits;
  limits.instructions = 2'000'000;
  limits.time = std::chrono::hours(1);
  const char* const loops[] = {
      "for i = 1, 200 do local s = ('x'):rep(1 << 20) end",
      "local s = ('x'):rep(1 << 20) for i = 1, 200 do local u = s:upper() end",
      "local s = ('x'):rep(1 << 20) for i = 1, 200 do local u = s:reverse() end",
      "local s = ('x'):rep(1 << 20) for i = 1, 200 do local u = s .. 'y' end",
      "local t = {} for i = 1, 1000 do t[i] = 'x' end for i = 1, 10000 do table.concat(t) end",
      "local t = {} for i = 1, 1e4 do t[i] = i end for i = 1, 1000 do local n = select('#', table.unpack(t)) end",
      "local s = ('x'):rep(1e5) for i = 1, 1000 do local n = select('#', s:byte(1, -1)) end",
      "local s = ('a'):rep(1e5) for i = 1, 100 do s:find(('a'):rep(100) .. 'b', 1, true) end",
      "local t = {} for i = 1, 1e5 do t[i] = -i end for i = 1, 50 do table.sort(t) end",
      "local t = {} for i = 1, 1e5 do t[i] = {} end for i = 1, 1000 do collectgarbage() end",
      "local s = (' '):rep(1 << 20) .. '1' for i = 1, 1000 do tonumber(s) end",
  };
  for (const char* loop : loops) {
    const std::string script = std::string("function main() ") + loop + " return 1 end";
    EXPECT_EQ(TextOf(Eval(script, limits)), "ids_luatime") << loop;
  }
  // What a measurement script does costs little of it.
  EXPECT_EQ(Eval("function main() local p = {} for i = 1, 1000 do p[#p + 1] = string.format('%.3f', i / 7) end "
                 "return #table.concat(p, ';'):upper() end",
                 limits),
            LuaResult{7231.0});
}

// Work that no count sees (long texts compared in the virtual machine) ends on the clock.
TEST(LuaSandbox, TheClockEndsWhatNoCountSees) {
  LuaLimits limits;
  limits.instructions = uint64_t{1} << 50;
  limits.time = std::chrono::milliseconds(50);
  for (const char* script : {"function main() while true do end end",
                             "function main() local a, b = ('x'):rep(1 << 22), ('x'):rep(1 << 22) "
                             "while true do local same = a == b end end"})
    EXPECT_EQ(TextOf(Eval(script, limits)), "ids_luatime") << script;
}

TEST(LuaSandbox, TheDialogsCheckOnlyCompiles) {
  EXPECT_EQ(CheckLuaScript("function main(o) return 1 end"), "");
  EXPECT_EQ(CheckLuaScript("while true do end"), "");  // would not end if it ran
  EXPECT_EQ(CheckLuaScript("print(io.open('x'))"), "");
  const std::string e = CheckLuaScript("function main(o)\n  return 1 +\nend");
  EXPECT_NE(e.find(":3:"), std::string::npos) << e;
}

TEST(LuaResults, CellTexts) {
  EXPECT_EQ(FormatLuaResultText({1.23456}, 0, 3, 1), u"1.235");
  EXPECT_EQ(FormatLuaResultText({1.0}, 2, 1, 57.29577951308232), u"57.3");
  EXPECT_EQ(FormatLuaResultText({1.0}, 1, 0, 57.29577951308232), u"1");
  EXPECT_EQ(FormatLuaResultText({true}, 5, 2, 1), u"ids_true");
  EXPECT_EQ(FormatLuaResultText({}, 0, 2, 1), u"ids_typemis");
  EXPECT_EQ(FormatLuaResultText({std::string(200, 'x')}, 6, 2, 1, true).size(), 127u);
}

}  // namespace
}  // namespace table
