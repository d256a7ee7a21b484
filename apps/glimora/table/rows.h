// The rows of a layer's measurement table and what every cell shows: object rows, rows of user-defined
// measurement objects (combined objects with a type and their row flag set), then the statistics rows of the
// row types. Values of Lua objects are computed on demand and cached per object (and combined object) and
// column; the cache goes when the object changes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/wstr.h"
#include "table/config.h"
#include "table/layout.h"
#include "table/lua.h"
#include "table/luaobjects.h"

class Shape;
class ShapeProperties;
class CLayer;
struct CombinedObject;
struct ExportRow;

namespace table {

// Objects other than texts, scale bars and arrows have rows.
bool IsListedObject(const Shape& s);
// A combined object with a type, its row flag set and at least one member.
bool IsUserDefinedObject(const CombinedObject& g);
// The process-wide switch "ShowSubobj".
bool ShowSubobjects();
void SetShowSubobjects(bool on);

struct RowEntry {
  Shape* object = nullptr;
  CombinedObject* group = nullptr;
};

// The row model of one layer, built in one pass (so a cell of a 10,000-object layer costs no walk).
class LayerRows {
 public:
  LayerRows() = default;
  LayerRows(const CLayer& layer, bool showSubobjects);

  const CLayer* Layer() const { return layer_; }
  // Object and user-defined-object rows (statistics rows not included).
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // The list's items: the rows and, when there are any, one per row type.
  int ItemCount() const;
  const std::vector<RowEntry>& Entries() const { return rows_; }
  RowEntry Row(int row) const;
  // The row of the object at a position of the layer's list, or -1.
  int ObjectRow(int position) const;
  // The row of the user-defined object that holds the object at a position, or -1.
  int GroupRow(int position) const;
  int GroupRow(const Shape& s) const;
  // The row of an object or a user-defined object (by its address, never read), or -1.
  int RowOf(const Shape* s) const;
  int RowOf(const CombinedObject* g) const;

 private:
  const CLayer* layer_ = nullptr;
  std::vector<RowEntry> rows_;
  std::vector<int> objectRow_, groupRow_;
  std::unordered_map<const Shape*, int> position_;
};

// A Lua value that an object or a user-defined object does not keep: what computing it needs.
struct LuaValueTask {
  Shape* object = nullptr;  // or
  CombinedObject* group = nullptr;
  const LuaobjRecord* lua = nullptr;
  ColumnKey key;
};
// When set (the list of the program), a value that is not kept is not computed on the window's thread by the
// cells, their statistics or the exports: the requester is told of it, the cell shows nothing meanwhile, and
// the value comes later through StoreLuaValue. Unset, values are computed where they are needed.
using LuaValueRequester = std::function<void(const LuaValueTask&)>;
void SetLuaValueRequester(LuaValueRequester requester);
// The tables the task's script runs over (the object, or the members of the user-defined object), taken now.
std::shared_ptr<const LuaObjectsSnapshot> SnapshotFor(const LuaValueTask& task, const LayerRows* rows);
// Marks the task's value as asked for with the token (a change of the object drops the mark with its cache).
void MarkLuaValueAsked(const LuaValueTask& task, uint64_t token);
// The name of the task's value in its object's cache (its column and its script).
std::string LuaValueName(const LuaValueTask& task);
// Keeps a result that came for the task's value of that script, when the object still carries the mark of
// the token (it has not changed since it was asked for), or whatever it carries for token 0; true when kept.
bool StoreLuaValue(const LuaValueTask& task, uint64_t token, const LuaobjRecord& lua, const LuaResult& r);
// The values the layer's rows lack in the shown columns (the exports take the values kept).
std::vector<LuaValueTask> MissingLuaValues(const LayerRows& rows);

// The text of one cell; position 0's key is the row number whatever it holds.
WString CellText(const LayerRows& rows, int item, const ColumnKey& key, bool useCache = true);

// Lua columns of objects and of user-defined objects: false when no Lua object serves the column.
bool GetLuaText(const Shape& s, const ColumnKey& key, bool useCache, WString& out, const LayerRows* rows = nullptr);
bool GetLuaNumber(const Shape& s, const ColumnKey& key, bool useCache, double& out, const LayerRows* rows = nullptr);
bool GetCombinedLuaText(const CombinedObject& g, const ColumnKey& key, bool useCache, WString& out,
                        const LayerRows* rows = nullptr);
bool GetCombinedLuaNumber(const CombinedObject& g, const ColumnKey& key, bool useCache, double& out,
                          const LayerRows* rows = nullptr);

// A user-defined object's value of one Lua object (a value row of the property grid): with valuesKept the
// cached text when there is one, else computed into the object's cache. False when the Lua object is not
// for the object's type or names no column, or nothing is cached afterwards.
bool CombinedLuaValue(CombinedObject& g, const LuaobjRecord& lua, bool valuesKept, WString& out);
// A Lua object's column as the rows name it: the column type's name, or the built-in column's title.
WString LuaColumnName(const LuaobjRecord& lua);

// The statistics inputs of a column: at most one number per row.
std::vector<double> CollectColumnValues(const LayerRows& rows, const ColumnKey& key, bool useCache);

// The text of a Lua result by the Lua object's kind (the current decimals and angle unit).
WString FormatLuaResultFor(const LuaobjRecord& lua, const LuaResult& r, bool cut = false);

// The value rows of an object's property rows for the Lua objects of its type that name no measurement
// type: the column's name and the cached (or now computed) result, "ids_na" when there is none.
void AddLuaValueRows(Shape& s, ShapeProperties& props, bool useCache);

// The exported rows of a layer: every item of the list (object rows, user-defined objects, statistics rows)
// with the shown columns' texts computed afresh, and the segment lengths of object rows.
void AppendExportRows(const CLayer& layer, std::vector<ExportRow>& out);

// The column layout and the Lua columns handed to the exports and record file of the measurement objects,
// and the Lua value rows of the property rows.
void PublishTableColumns();

}  // namespace table
