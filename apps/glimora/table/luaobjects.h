// Measurement objects as the tables a Lua script's main receives, and the evaluation of a script over
// objects: the info table from the current unit and the first object's manager.
#pragma once

#include <functional>
#include <memory>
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

// The objects' tables and the info table as plain values, taken on the window's thread, so that a script can
// run over them on another thread while the objects change or go.
class LuaObjectsSnapshot {
 public:
  static std::shared_ptr<const LuaObjectsSnapshot> Take(const std::vector<const Shape*>& objects,
                                                       const GroupRowFn& groupRow = {});
  // The script's main over them, as RunLuaOnShapes would have run it when they were taken.
  LuaResult Run(std::string_view script, const LuaLimits& limits) const;
  size_t Count() const { return tables_.size(); }

  struct Node;

 private:
  std::vector<std::shared_ptr<Node>> tables_;  // null: an object that cannot be shown
  LuaInfo info_;
};

}  // namespace table
