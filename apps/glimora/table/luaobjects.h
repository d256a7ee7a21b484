// Measurement objects as the tables a Lua script's main receives, and the evaluation of a script over
// objects: the info table from the current unit and the first object's manager.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "table/lua.h"

class Shape;

namespace table {

// Pushes the object's table: "name", "group" (the row of the user-defined object that holds it, when
// groupRow is not -1), then "type", "pt" and the kind's values. False, with nothing pushed, for an object
// that cannot be shown (unfinished, or a kind without a table).
bool PushShapeTable(lua_State* L, const Shape& s, int groupRow);

// The row of the user-defined object that holds an object, -1 for none.
using GroupRowFn = std::function<int(const Shape& s)>;

// Runs the script's main over the objects (at least one).
LuaResult RunLuaOnShapes(const std::vector<const Shape*>& objects, std::string_view script,
                         const GroupRowFn& groupRow = {});

}  // namespace table
