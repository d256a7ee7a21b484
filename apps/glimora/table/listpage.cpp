/*
 * Keeps edits to the list layout and the statistics switches in a page copy until Apply writes
 * what differs to the process's state, and commits edited column and row type lists to the
 * configuration. A commit installs the new list first and then drops Lua objects whose identifier
 * it lacks, since those lookups read the configuration. New column types are placed only in the
 * page's layout, so they reach the process's layout through a later Apply.
 */
#include "table/listpage.h"

#include <algorithm>

#include "measure/manager.h"
#include "table/defaults.h"
#include "table/rows.h"

namespace table {

namespace {

// Length and order count too: {A, B} against {B, A} or {A} is a difference.
template <typename Record>
bool SameIdentifiers(const std::vector<Record>& a, const std::vector<Record>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Record& x, const Record& y) { return x.guid == y.guid; });
}

// Each column type position re-pointed to the record of the same identifier, or removed.
void RepointColtypes(MeasureListLayout& l, const std::vector<ColtypeRecord>& list) {
  // Runs from the last position down, so that a removal which moves later columns up cannot make
  // the loop skip one. Position 0 is never touched.
  for (int p = kLayoutColumns - 1; p >= 1; --p) {
    LayoutColumn& c = l.columns[static_cast<size_t>(p)];
    if (!c.key.IsColtype()) continue;
    const auto it = std::find_if(list.begin(), list.end(), [&](const ColtypeRecord& r) { return r.guid == c.key.guid; });
    if (it == list.end()) RemoveLayoutPosition(l, p);
    else c.title = it->name;
  }
}

// Drops the Lua objects bound to a record that is gone, and saves them.
template <typename Gone>
void DropLuaobjs(Gone gone) {
  TableConfiguration& c = Config();
  if (c.luaobjs.empty()) return;
  // A non-empty list is saved below even when the predicate matches nothing.
  std::erase_if(c.luaobjs, gone);
  SaveLuaobjs();
}

}  // namespace

MeasureListPageModel::MeasureListPageModel() : layout(Layout()), switches(Statistics()) {}

int MeasureListPageModel::Up(int s) {
  // Positions 0 and 1 stay put: Up(3) swaps 2 and 3 and returns 2, while Up(2) returns 2 with
  // nothing moved.
  if (!UpEnabled(s) || s >= EntryCount()) return s;
  std::swap(layout.columns[static_cast<size_t>(s - 1)], layout.columns[static_cast<size_t>(s)]);
  return s - 1;
}

int MeasureListPageModel::Down(int s) {
  // The bound is tested before the next column is read; a free key there means s is the last
  // entry.
  if (!DownEnabled(s) || s + 1 >= kLayoutColumns || layout.columns[static_cast<size_t>(s + 1)].key.Free()) return s;
  std::swap(layout.columns[static_cast<size_t>(s)], layout.columns[static_cast<size_t>(s + 1)]);
  return s + 1;
}

void MeasureListPageModel::Default() {
  for (int p = 0; p < kLayoutColumns; ++p) {
    LayoutColumn& c = layout.columns[static_cast<size_t>(p)];
    if (p < kBuiltinColumns) {
      c.key = ColumnKey::Builtin(p);
      c.title = BuiltinColumnTitle(p);
      c.visible = p < 13;
    } else {
      c.key = {};
      c.title.clear();
      c.visible = 0;
    }
  }
  int p = kBuiltinColumns;
  for (ColtypeRecord& t : Config().coltypes) {
    // Column types left without a position keep their column flag as it was.
    if (p >= kLayoutColumns) break;
    LayoutColumn& c = layout.columns[static_cast<size_t>(p++)];
    c.key = ColumnKey::Coltype(t.guid);
    c.title = t.name;
    c.visible = 1;
    t.column = true;
  }
}

MeasureListPageModel::Applied MeasureListPageModel::Apply() {
  Applied a;
  StatisticsSwitches& s = Statistics();
  const struct {
    bool StatisticsSwitches::*field;
    const char* name;
  } fields[] = {{&StatisticsSwitches::count, "StaCount"},     {&StatisticsSwitches::mean, "StaMean"},
                {&StatisticsSwitches::population, "StaPopulation"}, {&StatisticsSwitches::max, "StaMax"},
                {&StatisticsSwitches::min, "StaMin"},         {&StatisticsSwitches::sample, "StaSample"}};
  for (const auto& f : fields)
    if (s.*f.field != switches.*f.field) {
      s.*f.field = switches.*f.field;
      WriteStatisticsSwitch(f.name, s.*f.field);
      a.switches = true;
    }
  if (a.switches) SyncStatisticRows();
  if (!(layout == Layout())) {
    Layout() = layout;
    a.layout = true;
  }
  // One publication covers both kinds of change, after the new layout is assigned.
  if (a.switches || a.layout) PublishTableColumns();
  return a;
}

void DropCombinedObjectsOfGoneTypes() {
  for (CMeasureManager* m : MeasureManagers())
    for (auto& layer : m->layers)
      std::erase_if(layer->combined, [](const std::unique_ptr<CombinedObject>& g) {
        // An object without a type is kept. The lookup reads the current configuration, so the
        // edited measurement types must be in place before this runs; erasing the unique_ptr
        // destroys the combined object.
        return g->type && !Config().FindMeatype(g->type->guid);
      });
}

bool CommitColtypes(std::vector<ColtypeRecord> copy, MeasureListLayout& page) {
  TableConfiguration& c = Config();
  if (SameIdentifiers(copy, c.coltypes)) return false;
  c.coltypes = std::move(copy);
  SaveColtypes();
  // A Lua object with an empty columnType is bound to no column type and stays.
  DropLuaobjs([&](const LuaobjRecord& l) { return !l.columnType.empty() && !c.FindColtype(l.columnType); });
  RepointColtypes(Layout(), c.coltypes);
  RepointColtypes(page, c.coltypes);
  for (const ColtypeRecord& t : c.coltypes) {
    const auto placed = std::find_if(page.columns.begin() + 1, page.columns.end(),
                                     [&](const LayoutColumn& col) { return col.key.guid == t.guid; });
    if (placed != page.columns.end()) continue;
    const auto free = std::find_if(page.columns.begin() + 1, page.columns.end(),
                                   [](const LayoutColumn& col) { return col.key.Free(); });
    // The type stays in the configuration, only without a column on the page.
    if (free == page.columns.end()) continue;  // all 127 positions are used
    free->key = ColumnKey::Coltype(t.guid);
    free->title = t.name;
    free->visible = 1;
    free->width = DefaultColumnWidth();
  }
  PublishTableColumns();
  return true;
}

bool CommitRowtypes(std::vector<RowtypeRecord> copy) {
  TableConfiguration& c = Config();
  if (SameIdentifiers(copy, c.rowtypes)) return false;
  c.rowtypes = std::move(copy);
  SaveRowtypes();
  // No layout repair follows here, as layout columns refer to column types and not to row types.
  DropLuaobjs([&](const LuaobjRecord& l) { return !l.rowType.empty() && !c.FindRowtype(l.rowType); });
  return true;
}

}  // namespace table
