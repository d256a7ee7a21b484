// Scripts as users share them: compiled, then run in the sandbox with a small budget; nothing may hang,
// crash or reach past the libraries it has.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <lua.hpp>

#include "table/lua.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  table::CheckLuaScript(script);
  table::LuaLimits limits;
  limits.instructions = 200'000;
  limits.memory = 4u << 20;
  table::RunLuaScript(
      1,
      [](lua_State* L, size_t) {
        lua_createtable(L, 0, 1);
        table::LuaSetString(L, "name", "fuzz");
        return true;
      },
      table::LuaInfo{"px", -1, 0}, script, limits);
  return 0;
}
