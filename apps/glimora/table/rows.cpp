/*
 * Turns a layer into the rows of the measurement list and works out the text or number of its
 * cells. LayerRows orders the objects and combined objects; CellText then sends an item to the
 * cell of an object, a combined object or a statistics row. Objects try the built-in formatter
 * first and Lua records after it, and the results are kept in caches on the objects themselves.
 * With a requester set, a missing value is asked for and comes back through StoreLuaValue.
 * PublishTableColumns hands the layout and callbacks to the exports, which read the same caches.
 */
#include "table/rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unordered_map>

#include "measure/export.h"
#include "measure/manager.h"
#include "measure/meaobj.h"
#include "measure/properties.h"
#include "measure/shape.h"
#include "table/defaults.h"
#include "table/luaobjects.h"

namespace table {

namespace {

// ---- Lua objects and their cache ------------------------------------------------------------------------------

bool ColumnMatches(const LuaobjRecord& l, const ColumnKey& key) {
  // A record with a column type belongs to that type alone; its built-in column number counts only
  // while columnType is empty.
  return key.IsColtype() ? l.columnType == key.guid : (l.columnType.empty() && l.column == key.code);
}
// Serves single objects only: kMeaMeaobj records are left to ServesGroup, and kMeaNone records to
// the user-defined statistics rows.
bool ServesObject(const LuaobjRecord& l, const Shape& s, const ColumnKey& key) {
  return l.type != kMeaNone && l.type != kMeaMeaobj && l.type == s.GetMeaType() && ColumnMatches(l, key);
}
bool ServesGroup(const LuaobjRecord& l, const CombinedObject& g, const ColumnKey& key) {
  return l.type == kMeaMeaobj && g.type && l.meaType == g.type->guid && ColumnMatches(l, key);
}

// The cache holds the cell text under the column's key and its script's, and the result's kind and number
// beside it: a changed script finds nothing of the old one's.
std::string CacheKey(const ColumnKey& key, const LuaobjRecord& lua) {
  // Built-in column 5 gives "#5@" and the hash in hexadecimal; a column type gives its guid in
  // place of "#5". The "#" keeps a code from being read as a guid.
  char script[24];
  std::snprintf(script, sizeof script, "@%016zx", std::hash<std::string>{}(lua.code));
  return (key.IsColtype() ? key.guid : "#" + std::to_string(key.code)) + script;
}
// The suffixes put three entries side by side for one value: the text, the encoded result, and the
// token of a request still under way.
std::string ValueKey(const ColumnKey& key, const LuaobjRecord& lua) { return CacheKey(key, lua) + "\x1f"; }
std::string PendingKey(const ColumnKey& key, const LuaobjRecord& lua) { return CacheKey(key, lua) + "\x1fpending"; }

// While this is empty, a missing value is computed on the spot by whoever reads the cell.
LuaValueRequester g_requester;

// The first letter tells the kind and only a number carries more: 2.5 becomes "n2.5", a text just
// "s". Seventeen significant digits bring the same double back through strtod, so statistics do
// not suffer from the rounding of the shown text.
WString EncodeValue(const LuaResult& r) {
  if (const double* d = r.Number()) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "n%.17g", *d);
    return Utf8ToW(buf);
  }
  return r.Bool() ? u"b" : r.Text() ? u"s" : u"e";
}
bool DecodeNumber(const std::map<std::string, WString>& cache, const ColumnKey& key, const LuaobjRecord& lua, double& out) {
  const auto it = cache.find(ValueKey(key, lua));
  // A missing entry and a result that is no number both give false; callers look for the text key
  // first to tell them apart.
  if (it == cache.end() || it->second.empty() || it->second[0] != u'n') return false;
  out = std::strtod(WToUtf8(WStringView(it->second).substr(1)).c_str(), nullptr);
  return true;
}
bool CachedText(const std::map<std::string, WString>& cache, const ColumnKey& key, const LuaobjRecord& lua, WString& out) {
  const auto it = cache.find(CacheKey(key, lua));
  if (it == cache.end()) return false;
  out = it->second;
  return true;
}
// Text and number are written together so that they stem from the same run. Erasing the pending
// mark makes a later answer that still carries its token be refused.
void Store(std::map<std::string, WString>& cache, const ColumnKey& key, const LuaobjRecord& lua, const WString& text,
           const LuaResult& r) {
  cache[CacheKey(key, lua)] = text;
  cache[ValueKey(key, lua)] = EncodeValue(r);
  cache.erase(PendingKey(key, lua));
}

// The returned function keeps the pointer, so the rows must outlive it. Without rows it is an
// empty function.
GroupRowFn GroupRows(const LayerRows* rows) {
  if (!rows) return {};
  return [rows](const Shape& s) { return rows->GroupRow(s); };
}

// Runs the script at once and stores whatever comes out, errors included, so a failing script is
// not run again at each reading of the cache.
bool ComputeLuaValue(Shape& s, const LuaobjRecord& lua, const ColumnKey& key, const LayerRows* rows,
                     LuaResult* result = nullptr) {
  if (!s.complete) return false;  // still being drawn
  const LuaResult r = RunLuaOnShapes({&s}, lua.code, GroupRows(rows));
  Store(s.scriptCache, key, lua, FormatLuaResultFor(lua, r), r);
  if (result) *result = r;
  return true;
}

bool ComputeCombinedLuaValue(CombinedObject& g, const LuaobjRecord& lua, const ColumnKey& key,
                             const LayerRows* rows, LuaResult* result = nullptr) {
  // A combined object without type or members, or one not listed, gets no value and no cache
  // entry.
  if (!IsUserDefinedObject(g)) return false;
  std::vector<const Shape*> members(g.members.begin(), g.members.end());
  const LuaResult r = RunLuaOnShapes(members, lua.code, GroupRows(rows));
  Store(g.valueCache, key, lua, FormatLuaResultFor(lua, r), r);
  if (result) *result = r;
  return true;
}

// When several records serve one column, the first in the configuration's order wins. The pointer
// leads into Config().luaobjs and holds only until that list changes.
const LuaobjRecord* FirstFor(const Shape& s, const ColumnKey& key) {
  for (const LuaobjRecord& l : Config().luaobjs)
    if (ServesObject(l, s, key)) return &l;
  return nullptr;
}
const LuaobjRecord* FirstFor(const CombinedObject& g, const ColumnKey& key) {
  for (const LuaobjRecord& l : Config().luaobjs)
    if (ServesGroup(l, g, key)) return &l;
  return nullptr;
}

// ---- built-in values ----------------------------------------------------------------------------------------

bool KindIn(int k, std::initializer_list<int> kinds) { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); }

// Leaves out untouched for NaN and infinity, which the ratios below give when they divide by zero.
bool Finite(double v, double& out) {
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

// What an object gives a statistics row of a built-in column; none means "ask its Lua columns", unless the
// kind gives no value at all (excluded).
enum class Builtin { Value, None, Excluded };
// v counts only when the result is Value. A code without a case gives None, so a Lua record can
// still supply the number.
Builtin BuiltinValue(const Shape& s, int code, double& v) {
  const int k = s.GetObjectKind();
  double a = 0, b = 0;
  auto got = [](bool ok) { return ok ? Builtin::Value : Builtin::None; };
  switch (code) {
    case 3:
      if (k == 12 || k == 13 || !s.GetRadius(a)) return Builtin::None;
      return v = 2 * a, Builtin::Value;
    case 4: return got(s.GetArea(v));
    // Codes 5, 20 and 21 all read GetLength, and the object's kind decides which of them take it:
    // kind 3 goes into 5 and 20, kind 16 into 5 and 21, kind 8 into none.
    case 5:
      if (k == 8 || k == 9 || k == 14) return Builtin::Excluded;
      return got(s.GetLength(v));
    case 6:
      if (!s.GetAngle(a)) return Builtin::None;
      return v = a * AngleFactor(), Builtin::Value;
    case 9: return got(s.GetDistance(v));
    case 10: return got(s.GetWidth(v));
    case 11: return got(s.GetHeight(v));
    case 12: return got(s.GetEccentricity(v));
    case 16:
      if (k == 12 || k == 13) return Builtin::None;
      return got(s.GetRadius(v));
    // The smaller area as a percentage of the larger: 2 and 8 give 25 in either order. Two zero
    // areas give NaN and so None.
    case 17: return got(s.GetAreas(a, b) && Finite(std::min(a, b) * 100 / std::max(a, b), v));
    // The difference as a percentage of the longer length: 8 and 10 give 20 in either order.
    case 18:
      return got(s.GetLength(a) && s.GetSecondLength(b) &&
                 Finite((std::max(a, b) - std::min(a, b)) * 100 / std::max(a, b), v));
    // Here the order counts: 8 and 10 give 0.8, but 10 and 8 give 1.25.
    case 19: return got(s.GetLength(a) && s.GetSecondLength(b) && Finite(a / b, v));
    case 20:
      if (!KindIn(k, {3, 5, 6, 10, 12, 13, 21, 22, 26})) return Builtin::Excluded;
      return got(s.GetLength(v));
    case 21:
      if (!KindIn(k, {16, 17, 19})) return Builtin::Excluded;
      return got(s.GetLength(v));
    case 24: {
      // Without an image there is nothing to average, so the object is left out and its Lua
      // records are not asked.
      const CMeasureManager* m = s.Manager();
      if (!m || !m->image) return Builtin::Excluded;
      PixelStats st;
      if (!s.GetPixelStats(st) || st.count < 0) return Builtin::None;
      return v = st.mean, Builtin::Value;
    }
    default: return Builtin::None;
  }
}

// ---- cells --------------------------------------------------------------------------------------------------

WString ObjectCell(const LayerRows& rows, Shape& s, const ColumnKey& key, bool useCache) {
  WString t;
  // Lua is asked only where the built-in formatter has nothing to give. The name column is the
  // exception: it stays empty and never goes to Lua.
  if (!key.IsColtype() && key.code >= 1 && key.code <= 25) {
    if (FormatTableCell(s, key.code, t)) return t;
    if (key.code == 1) return {};
    t.clear();
  }
  GetLuaText(s, key, useCache, t, &rows);
  return t;
}

// The automatic name of a user-defined object: its type's name and its ordinal among the layer's objects
// of that type.
WString GroupName(const CLayer& layer, const CombinedObject& g) {
  // A name of its own wins. Otherwise earlier objects of the same type are counted, named ones
  // too, so the third of type "Frame" is "Frame3". The name is made afresh at each call and moves
  // up when an earlier one goes.
  if (!g.name.empty()) return g.name;
  if (!g.type) return {};
  int ordinal = 1;
  for (const auto& other : layer.combined) {
    if (other.get() == &g) break;
    if (other->type == g.type) ++ordinal;
  }
  return g.type->name + Utf8ToW(std::to_string(ordinal));
}

// A user-defined row's result is kept as the objects keep theirs: every listed object holds the result's
// token under the row's key, the first also the text and a stamp of the objects' order and the script. A
// change to any object (which empties its cache), another set or order of objects or another script runs
// the script again; otherwise it runs once, not at every paint.
WString UserRowCell(const LayerRows& rows, const LuaobjRecord& l, const std::string& rowKey, bool useCache) {
  // Grows with each run, so two runs never share a token. Objects that all hold the same one
  // therefore took part in the same run.
  static uint64_t lastToken = 0;
  std::vector<Shape*> all;
  for (const auto& o : rows.Layer()->objects)
    if (IsListedObject(*o)) all.push_back(o.get());
  // The result is kept on the first object, so there must be one.
  if (all.empty()) return {};
  uint64_t stamp = std::hash<std::string>{}(l.code);
  // Multiplying after each address makes the order count: the same objects in another order give
  // another stamp.
  for (const Shape* s : all) stamp = (stamp ^ reinterpret_cast<uintptr_t>(s)) * 1099511628211ull;
  const WString stampText = Utf8ToW(std::to_string(stamp));
  std::map<std::string, WString>& first = all.front()->scriptCache;
  const std::string stampKey = rowKey + "\x1f", textKey = rowKey + "\x1ftext";
  if (useCache && first.count(rowKey) && first.count(textKey) && first[stampKey] == stampText) {
    const WString& token = first[rowKey];
    if (std::all_of(all.begin(), all.end(), [&](Shape* s) {
          const auto it = s->scriptCache.find(rowKey);
          return it != s->scriptCache.end() && it->second == token;
        }))
      return first[textKey];
  }
  // This runs at once even when a requester is set; only values of single and combined objects are
  // asked for through it.
  const std::vector<const Shape*> objects(all.begin(), all.end());
  const WString text = FormatLuaResultFor(l, RunLuaOnShapes(objects, l.code, GroupRows(&rows)), true);
  const WString token = Utf8ToW(std::to_string(++lastToken));
  for (Shape* s : all) s->scriptCache[rowKey] = token;
  first[stampKey] = stampText;
  first[textKey] = text;
  return text;
}

// Fixed rows calculate from the column's collected numbers. Any other row type needs a Lua record
// for this row and column, or its cell stays empty.
WString StatisticsCell(const LayerRows& rows, const RowtypeRecord& rowType, const ColumnKey& key, bool useCache) {
  if (!key.IsColtype() && key.code == 1) return rowType.name;
  if (const FixedRowInfo* fixed = FixedRowOf(rowType.guid)) {
    // Values that are still being asked for are absent here, so the figures cover those at hand
    // and change as the others are stored.
    const std::vector<double> v = CollectColumnValues(rows, key, useCache);
    const double n = static_cast<double>(v.size());
    double sum = 0;
    for (double x : v) sum += x;
    const double mean = v.empty() ? 0 : sum / n;
    // For 2, 4 and 6 the mean is 4 and ss is 4 + 0 + 4 = 8: Population gives the root of 8 / 3,
    // about 1.63, and Sample the root of 8 / 2, which is 2.
    double ss = 0;
    for (double x : v) ss += (x - mean) * (x - mean);
    // A column without values shows an empty cell, for Count as well, not a zero. Sample needs two
    // values because n - 1 is zero for one.
    switch (fixed->row) {
      case FixedRow::Count: return v.empty() ? WString() : Format(u"%d", static_cast<int>(v.size()));
      case FixedRow::Mean: return v.empty() ? WString() : FormatSingle(mean);
      case FixedRow::Max: return v.empty() ? WString() : FormatSingle(*std::max_element(v.begin(), v.end()));
      case FixedRow::Min: return v.empty() ? WString() : FormatSingle(*std::min_element(v.begin(), v.end()));
      case FixedRow::Population: return v.empty() ? WString() : FormatSingle(std::sqrt(ss / n));
      case FixedRow::Sample: return v.size() < 2 ? WString() : FormatSingle(std::sqrt(ss / (n - 1)));
    }
    return {};
  }
  // A user-defined row: its Lua object over every listed object of the layer.
  for (const LuaobjRecord& l : Config().luaobjs)
    if (l.type == kMeaNone && l.rowType == rowType.guid && ColumnMatches(l, key))
      return UserRowCell(rows, l, "\x1erow " + rowType.guid + " " + CacheKey(key, l), useCache);
  return {};
}

}  // namespace

// Objects of these three kinds get no row of their own and are not handed to the scripts of
// user-defined rows.
bool IsListedObject(const Shape& s) {
  const int k = s.GetObjectKind();
  return k != 7 && k != 15 && k != 18;
}

// The check for members is what allows the LayerRows constructor to read members.back() of such an
// object.
bool IsUserDefinedObject(const CombinedObject& g) { return g.type && g.listed && !g.members.empty(); }

bool ShowSubobjects() { return Defaults().On("ShowSubobj"); }
void SetShowSubobjects(bool on) { Defaults().values["ShowSubobj"] = on ? 1 : 0; }

// Take objects A, B, C and a user-defined object G of A and B. With sub-objects the rows are A, B,
// G, C: objectRow_ is 0, 1, 3 and groupRow_ is 2, 2, -1. Without them the rows are G, C:
// objectRow_ is -1, -1, 1 and groupRow_ is 0, 0, -1. The rows keep plain pointers into the layer,
// so they must be built again when its objects change.
LayerRows::LayerRows(const CLayer& layer, bool showSub) : layer_(&layer) {
  const size_t n = layer.objects.size();
  objectRow_.assign(n, -1);
  groupRow_.assign(n, -1);
  std::unordered_map<const Shape*, size_t> position;
  position.reserve(n);
  position_.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    position.emplace(layer.objects[i].get(), i);
    position_.emplace(layer.objects[i].get(), static_cast<int>(i));
  }
  // The first combined object with a type that holds each object, and the user-defined objects that end
  // with each object (in the layer's order).
  std::vector<CombinedObject*> typed(n, nullptr), userDefined(n, nullptr);
  std::unordered_map<const Shape*, std::vector<CombinedObject*>> endingAt;
  for (const auto& g : layer.combined) {
    if (!g->type) continue;
    for (const Shape* m : g->members) {
      // A member that is not among this layer's objects is passed over.
      const auto it = position.find(m);
      if (it == position.end()) continue;
      if (!typed[it->second]) typed[it->second] = g.get();
      if (IsUserDefinedObject(*g) && !userDefined[it->second]) userDefined[it->second] = g.get();
    }
    if (IsUserDefinedObject(*g)) endingAt[g->members.back()].push_back(g.get());
  }
  std::unordered_map<const CombinedObject*, int> groupRows;
  for (size_t i = 0; i < n; ++i) {
    Shape* x = layer.objects[i].get();
    if (!IsListedObject(*x)) continue;
    // With sub-objects each listed object keeps its row, and a user-defined object follows
    // directly after its last member.
    if (showSub) {
      // The count is read before the push, so it is the index of the row about to be added.
      objectRow_[i] = RowCount();
      rows_.push_back({x, nullptr});
      if (const auto it = endingAt.find(x); it != endingAt.end())
        for (CombinedObject* g : it->second) {
          groupRows.emplace(g, RowCount());
          rows_.push_back({nullptr, g});
        }
      continue;
    }
    // Without sub-objects a combined object stands in for its members. Its row comes at the last
    // member, and the other members get none. Its member list cannot be empty here, since typed
    // was filled through a member.
    CombinedObject* g = typed[i];
    if (!g) {
      objectRow_[i] = RowCount();
      rows_.push_back({x, nullptr});
    } else if (g->members.back() == x && g->listed) {
      groupRows.emplace(g, RowCount());
      rows_.push_back({nullptr, g});
    }
  }
  // This needs a second pass: a combined object gets its row at its last member, so the number is
  // not yet known when the earlier members are visited.
  for (size_t i = 0; i < n; ++i)
    if (userDefined[i] && IsListedObject(*layer.objects[i]))
      if (const auto it = groupRows.find(userDefined[i]); it != groupRows.end()) groupRow_[i] = it->second;
}

// The statistics rows follow the others: 5 rows and 3 row types make 8 items, of which 5 to 7 are
// statistics. A layer without rows shows no statistics either.
int LayerRows::ItemCount() const {
  return RowCount() > 0 ? RowCount() + static_cast<int>(Config().rowtypes.size()) : 0;
}

// A statistics item or a bad index gives an entry with neither object nor group, which
// AppendExportRows relies on.
RowEntry LayerRows::Row(int row) const {
  return row >= 0 && row < RowCount() ? rows_[static_cast<size_t>(row)] : RowEntry{};
}

// The result is -1 for a bad position and also for an object that has no row of its own.
int LayerRows::ObjectRow(int position) const {
  return position >= 0 && position < static_cast<int>(objectRow_.size()) ? objectRow_[static_cast<size_t>(position)] : -1;
}
int LayerRows::GroupRow(int position) const {
  return position >= 0 && position < static_cast<int>(groupRow_.size()) ? groupRow_[static_cast<size_t>(position)] : -1;
}
int LayerRows::GroupRow(const Shape& s) const {
  const auto it = position_.find(&s);
  return it == position_.end() ? -1 : GroupRow(it->second);
}

// The lookup goes by address in the map made by the constructor, so a shape added to the layer
// since then gives -1.
int LayerRows::RowOf(const Shape* s) const {
  const auto it = position_.find(s);
  return it == position_.end() ? -1 : ObjectRow(it->second);
}

// Object rows have a null group, so the test on object keeps a null g from matching one of them.
int LayerRows::RowOf(const CombinedObject* g) const {
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].group == g && !rows_[r].object) return static_cast<int>(r);
  return -1;
}

void SetLuaValueRequester(LuaValueRequester requester) { g_requester = std::move(requester); }

namespace {
// The object comes first when a task names both. A task with neither has no cache, and nothing is
// marked or stored for it.
std::map<std::string, WString>* cacheOf(const LuaValueTask& t) {
  return t.object ? &t.object->scriptCache : t.group ? &t.group->valueCache : nullptr;
}
}  // namespace

// A combined object's members go in by their own order, as in ComputeCombinedLuaValue, so a script
// sees the same sequence either way.
std::shared_ptr<const LuaObjectsSnapshot> SnapshotFor(const LuaValueTask& t, const LayerRows* rows) {
  std::vector<const Shape*> objects;
  if (t.object) objects.push_back(t.object);
  else if (t.group) objects.assign(t.group->members.begin(), t.group->members.end());
  return LuaObjectsSnapshot::Take(objects, GroupRows(rows));
}

// Asking again overwrites the earlier token, so only the answer to the latest request is taken.
void MarkLuaValueAsked(const LuaValueTask& t, uint64_t token) {
  if (std::map<std::string, WString>* cache = cacheOf(t); cache && t.lua)
    (*cache)[PendingKey(t.key, *t.lua)] = Utf8ToW(std::to_string(token));
}

// The name tells column and script but not the object, so tasks of different objects can share it.
std::string LuaValueName(const LuaValueTask& t) { return t.lua ? CacheKey(t.key, *t.lua) : std::string(); }

// Token 0 stores without a check. Otherwise the mark must still hold the same token: if request 8
// has replaced request 7, the answer to 7 is refused, and a cache emptied in between refuses both.
// The record passed must have the code the request was marked with, because the key contains its
// hash.
bool StoreLuaValue(const LuaValueTask& t, uint64_t token, const LuaobjRecord& lua, const LuaResult& r) {
  std::map<std::string, WString>* cache = cacheOf(t);
  if (!cache) return false;
  const auto it = cache->find(PendingKey(t.key, lua));
  if (token != 0 && (it == cache->end() || it->second != Utf8ToW(std::to_string(token)))) return false;
  Store(*cache, t.key, lua, FormatLuaResultFor(lua, r), r);
  return true;
}

// Lists what the shown columns lack; statistics rows are not covered. A value already asked for
// but not yet stored still counts as missing. The tasks point at the configuration's records and
// at the objects, so they must be used before either changes.
std::vector<LuaValueTask> MissingLuaValues(const LayerRows& rows) {
  std::vector<LuaValueTask> out;
  const MeasureListLayout& l = Layout();
  for (const RowEntry& e : rows.Entries())
    for (int i = 1; i < kLayoutColumns; ++i) {
      if (!l.Shown(i)) continue;
      const ColumnKey& key = l.columns[static_cast<size_t>(i)].key;
      if (e.object) {
        const LuaobjRecord* lua = FirstFor(*e.object, key);
        WString t;
        if (lua && e.object->complete && !CachedText(e.object->scriptCache, key, *lua, t)) out.push_back({e.object, nullptr, lua, key});
      } else if (e.group && IsUserDefinedObject(*e.group)) {
        const LuaobjRecord* lua = FirstFor(*e.group, key);
        WString t;
        if (lua && !CachedText(e.group->valueCache, key, *lua, t)) out.push_back({nullptr, e.group, lua, key});
      }
    }
  return out;
}

WString CellText(const LayerRows& rows, int item, const ColumnKey& key, bool useCache) {
  // The bounds are checked first because the statistics branch indexes the row types directly.
  if (!rows.Layer() || item < 0 || item >= rows.ItemCount()) return {};
  if (!key.IsColtype() && key.code == 0) return Format(u"%d", item + 1);
  if (item >= rows.RowCount()) {
    const auto& types = Config().rowtypes;
    return StatisticsCell(rows, types[static_cast<size_t>(item - rows.RowCount())], key, useCache);
  }
  // Each entry below RowCount() holds either an object or a combined object, so without an object
  // the group can be used.
  const RowEntry e = rows.Row(item);
  if (e.object) return ObjectCell(rows, *e.object, key, useCache);
  if (!key.IsColtype() && key.code == 1) return GroupName(*rows.Layer(), *e.group);
  WString t;
  GetCombinedLuaText(*e.group, key, useCache, t, &rows);
  return t;
}

namespace {

// A value not kept: computed now, or, with the list's requester, asked for off the window's thread (the cell
// shows nothing until it comes). True when it was asked for.
bool Requested(Shape* s, CombinedObject* g, const LuaobjRecord& lua, const ColumnKey& key, bool useCache) {
  // A caller that passes useCache as false wants the value on return, so such a call never goes to
  // the requester.
  if (!useCache || !g_requester) return false;
  g_requester(LuaValueTask{s, g, &lua, key});
  return true;
}

}  // namespace

// False means that no record serves this column. Otherwise out is the kept text, empty while the
// value is being asked for, or the "ids_na" text when there is no result to show.
bool GetLuaText(const Shape& cs, const ColumnKey& key, bool useCache, WString& out, const LayerRows* rows) {
  Shape& s = const_cast<Shape&>(cs);  // the cache is the object's, like its pixel statistics
  const LuaobjRecord* lua = FirstFor(s, key);
  if (!lua) return false;
  if (useCache && CachedText(s.scriptCache, key, *lua, out)) return true;
  if (s.complete && Requested(&s, nullptr, *lua, key, useCache)) {
    out.clear();
    return true;
  }
  if (!ComputeLuaValue(s, *lua, key, rows) || !CachedText(s.scriptCache, key, *lua, out) || out.empty())
    out = Tr("ids_na");
  return true;
}

bool GetLuaNumber(const Shape& cs, const ColumnKey& key, bool useCache, double& out, const LayerRows* rows) {
  Shape& s = const_cast<Shape&>(cs);
  for (const LuaobjRecord& l : Config().luaobjs) {
    if (!ServesObject(l, s, key)) continue;
    // A kept result settles the matter: when it is no number the script is not run again.
    if (useCache && s.scriptCache.count(CacheKey(key, l))) return DecodeNumber(s.scriptCache, key, l, out);
    // False here means "not yet": the number counts in a later call, once it has been stored.
    if (s.complete && Requested(&s, nullptr, l, key, useCache)) return false;
    LuaResult r;
    if (!ComputeLuaValue(s, l, key, rows, &r)) continue;
    if (const double* d = r.Number()) return out = *d, true;
  }
  return false;
}

bool GetCombinedLuaText(const CombinedObject& cg, const ColumnKey& key, bool useCache, WString& out,
                        const LayerRows* rows) {
  CombinedObject& g = const_cast<CombinedObject&>(cg);
  const LuaobjRecord* lua = FirstFor(g, key);
  if (!lua) return false;
  if (useCache && CachedText(g.valueCache, key, *lua, out)) return true;
  // Only objects that ComputeCombinedLuaValue would accept are asked for; the others go on to the
  // "ids_na" text.
  if (IsUserDefinedObject(g) && Requested(nullptr, &g, *lua, key, useCache)) {
    out.clear();
    return true;
  }
  if (!ComputeCombinedLuaValue(g, *lua, key, rows) || !CachedText(g.valueCache, key, *lua, out) || out.empty())
    out = Tr("ids_na");
  return true;
}

// Does not use the requester: a value not kept is computed before the return, and without layer
// rows, so the script gets an empty row function.
bool CombinedLuaValue(CombinedObject& g, const LuaobjRecord& lua, bool valuesKept, WString& out) {
  const ColumnKey key = lua.columnType.empty() ? ColumnKey::Builtin(lua.column) : ColumnKey::Coltype(lua.columnType);
  if (key.Free() || !ServesGroup(lua, g, key)) return false;
  if (valuesKept && CachedText(g.valueCache, key, lua, out)) return true;
  ComputeCombinedLuaValue(g, lua, key, nullptr);
  return CachedText(g.valueCache, key, lua, out);
}

WString LuaColumnName(const LuaobjRecord& lua) {
  if (!lua.columnType.empty())
    if (const ColtypeRecord* t = Config().FindColtype(lua.columnType)) return t->name;
  return BuiltinColumnTitle(lua.column);
}

bool GetCombinedLuaNumber(const CombinedObject& cg, const ColumnKey& key, bool useCache, double& out,
                          const LayerRows* rows) {
  CombinedObject& g = const_cast<CombinedObject&>(cg);
  if (g.members.empty()) return false;
  const LuaobjRecord* lua = FirstFor(g, key);
  if (!lua) return false;
  if (useCache && g.valueCache.count(CacheKey(key, *lua))) return DecodeNumber(g.valueCache, key, *lua, out);
  if (IsUserDefinedObject(g) && Requested(nullptr, &g, *lua, key, useCache)) return false;
  LuaResult r;
  if (!ComputeCombinedLuaValue(g, *lua, key, rows, &r)) return false;
  const double* d = r.Number();
  return d && (out = *d, true);
}

// Numbers come from the rows as listed. With sub-objects hidden, the members of a combined object
// do not count singly, and the combined object adds only what its Lua record gives.
std::vector<double> CollectColumnValues(const LayerRows& rows, const ColumnKey& key, bool useCache) {
  std::vector<double> out;
  const bool anyLua = !Config().luaobjs.empty();
  for (const RowEntry& e : rows.Entries()) {
    double v = 0;
    if (e.object) {
      const Builtin b = key.IsColtype() ? Builtin::None : BuiltinValue(*e.object, key.code, v);
      // An excluded object is skipped before Lua is tried; None goes on to GetLuaNumber.
      if (b == Builtin::Excluded) continue;
      if (b == Builtin::Value || (anyLua && GetLuaNumber(*e.object, key, useCache, v, &rows))) out.push_back(v);
    } else if (anyLua && GetCombinedLuaNumber(*e.group, key, useCache, v, &rows)) {
      out.push_back(v);
    }
  }
  return out;
}

// Adds to out and keeps what is already in it, while item numbers start again at 1 for the layer.
void AppendExportRows(const CLayer& layer, std::vector<ExportRow>& out) {
  const LayerRows rows(layer, ShowSubobjects());
  const MeasureListLayout& l = Layout();
  const int columns = std::min(kLayoutColumns, 128);
  for (int item = 0; item < rows.ItemCount(); ++item) {
    ExportRow r;
    r.cells[0] = Format(u"%d", item + 1);
    for (int i = 1; i < columns; ++i) {
      if (!l.Shown(i)) continue;
      // The values kept, made before the export (PrepareLuaValues) when they were missing.
      const WString t = CellText(rows, item, l.columns[static_cast<size_t>(i)].key, true);
      r.cells[i] = t.size() > 127 ? t.substr(0, 127) : t;
    }
    // Statistics and combined rows have no object here and so carry no segments.
    if (const RowEntry e = rows.Row(item); e.object) r.segments = ExportSegments(*e.object);
    out.push_back(std::move(r));
  }
}

// Each fitting record adds a line, whereas a list cell takes only the first. Missing values are
// computed at once, and an object still being drawn shows the "ids_na" text.
void AddLuaValueRows(Shape& s, ShapeProperties& props, bool useCache) {
  const TableConfiguration& c = Config();
  for (const LuaobjRecord& l : c.luaobjs) {
    if (!l.meaType.empty() || l.type == kMeaNone || l.type != s.GetMeaType()) continue;
    const ColumnKey key = l.columnType.empty() ? ColumnKey::Builtin(l.column) : ColumnKey::Coltype(l.columnType);
    WString name;
    if (key.IsColtype()) {
      const int index = c.ColtypeIndex(key.guid);
      if (index < 0) continue;
      name = c.coltypes[static_cast<size_t>(index)].name;
    } else {
      name = BuiltinColumnTitle(key.code);
    }
    WString text;
    if (s.complete && !(useCache && CachedText(s.scriptCache, key, l, text)))
      if (!ComputeLuaValue(s, l, key, nullptr) || !CachedText(s.scriptCache, key, l, text)) text.clear();
    props.AddValue(name, text.empty() ? Tr("ids_na") : text, 28);
  }
}

// Decimals and angle factor are applied here, before the text goes into a cache, so a change of
// either shows only when the value is stored anew.
WString FormatLuaResultFor(const LuaobjRecord& lua, const LuaResult& r, bool cut) {
  return FormatLuaResultText(r, lua.kind, Settings().decimals, AngleFactor(), cut);
}

// The published columns are copies, so this has to run again after the layout or the configuration
// has changed.
void PublishTableColumns() {
  MeasureTableConfig& out = TableConfig();
  const MeasureListLayout& l = Layout();
  const TableConfiguration& c = Config();
  out.userTypes.clear();
  for (size_t i = 0; i < c.coltypes.size(); ++i) {
    // With several records for one column type the last one decides, and a kind other than length,
    // angle or area sets this back to 0.
    int unitKind = 0;
    for (const LuaobjRecord& lua : c.luaobjs)
      if (lua.columnType == c.coltypes[i].guid)
        unitKind = lua.kind == LuaLength ? 1 : lua.kind == LuaAngle ? 2 : lua.kind == LuaArea ? 3 : 0;
    // Column type i is published as 129 + i, which keeps it clear of the built-in codes; the
    // formatter set below takes the 129 off again.
    out.userTypes.push_back({129 + static_cast<int>(i), unitKind});
  }
  for (int i = 0; i < kLayoutColumns; ++i) {
    const LayoutColumn& col = l.columns[static_cast<size_t>(i)];
    TableColumn& t = out.columns[i];
    t = TableColumn{};
    t.width = col.width;
    t.enabled = l.Shown(i);
    t.header = col.title;
    if (col.key.IsColtype()) {
      const int index = c.ColtypeIndex(col.key.guid);
      // A column whose type has left the configuration keeps its position but is switched off.
      t.type = index < 0 ? 0 : 129 + index;
      if (index < 0) t.enabled = false;
    } else {
      t.type = col.key.code;
    }
  }
  // Combined objects point into the measurement types: names are updated in place and a type is added only
  // while the list has room, so no pointer moves.
  std::vector<MeasurementType>& types = MeasurementTypes();
  if (types.empty()) types.reserve(std::max<size_t>(256, c.meatypes.size()));
  // Follows the configuration's order, whatever the order in types. A type gone from the
  // configuration stays in types, where objects may still point at it, but is not in this list.
  std::vector<const MeasurementType*> order;
  for (const MeatypeRecord& m : c.meatypes) {
    auto it = std::find_if(types.begin(), types.end(), [&](const MeasurementType& t) { return t.guid == m.guid; });
    const std::vector<int> parts(m.codes.begin(), m.codes.end());
    if (it != types.end()) it->name = m.name, it->parts = parts, order.push_back(&*it);
    else if (types.size() < types.capacity()) types.push_back({m.guid, m.name, parts}), order.push_back(&types.back());
  }
  SetMeaobjTypeList(std::move(order));
  // The exports take the values kept, as the list shows them.
  SetUserColumnFormatter([](const Shape& s, int columnType, WString& text) {
    ColumnKey key;
    if (columnType > 128) {
      const auto& coltypes = Config().coltypes;
      // Column 131 means index 2. The configuration is read at the time of the call, so an index
      // past its end gives false.
      const size_t index = static_cast<size_t>(columnType - 129);
      if (index >= coltypes.size()) return false;
      key = ColumnKey::Coltype(coltypes[index].guid);
    } else {
      key = ColumnKey::Builtin(columnType);
    }
    return GetLuaText(s, key, true, text);
  });
  SetUserValueRows(AddLuaValueRows);
  SetTableRowSource(AppendExportRows);
}

}  // namespace table
