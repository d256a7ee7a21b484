/*
 * Converts the list layout between its form in memory and the stored arrays. Memory names a column
 * type by its identifier, while the stored order names it by its index in the configuration, so
 * both directions depend on the order of coltypes. ValidateMeasureListLayout sets keys, widths and
 * visibility but no titles; ResolveColumnTitles supplies those. BuiltinLayout makes a complete
 * default without stored data.
 */
#include "table/layout.h"

#include <i18n/i18n.h>

#include <algorithm>
#include <set>

#include "platform/dpi.h"

namespace table {

namespace {
// The position in this table is the column code, and codes are what the stored order holds, so
// moving an entry would change the meaning of saved layouts.
constexpr const char* kTitleKeys[kBuiltinColumns] = {
    "ids_index",     "ids_name",      "ids_sheet2",  "ids_sheet3",   "ids_sheet4",     "ids_sheet5",
    "ids_angle",     "ids_sheet7",    "ids_sheet8",  "ids_sheet9",   "ids_width",      "ids_height",
    "ids_ecce",      "ids_avgang",    "ids_avglength", "ids_starddev", "ids_radius",    "ids_hollowness",
    "ids_pdegree",   "ids_fratio",    "ids_perimeter", "ids_ttllength", "ids_segts",    "ids_edges",
    "ids_meanintensity", "ids_type"};
// Marks a column type in the stored order and makes the entry negative: index 2 becomes
// 0x80000002. Index 0 thus stays distinct from 0, which means a free position.
constexpr uint32_t kColtypeBit = 0x80000000u;
}  // namespace

bool MeasureListLayout::Shown(int i) const {
  const LayoutColumn& c = columns[static_cast<size_t>(i)];
  if (!c.visible) return false;
  // The index column's key has code 0 and no identifier, so it counts as free and needs this
  // exception.
  return i == 0 || !c.key.Free();
}

int MeasureListLayout::UsedCount() const {
  // Counting starts at 1 because the key at position 0 looks free. Hidden columns are counted as
  // well.
  int n = 1;
  while (n < kLayoutColumns && !columns[static_cast<size_t>(n)].key.Free()) ++n;
  return n;
}

MeasureListLayout& Layout() {
  static MeasureListLayout l;
  return l;
}

const char* BuiltinColumnKey(int code) { return code >= 0 && code < kBuiltinColumns ? kTitleKeys[code] : ""; }
WString BuiltinColumnTitle(int code) {
  return code >= 0 && code < kBuiltinColumns ? WString(i18n_string(kTitleKeys[code])) : WString();
}
int DefaultColumnWidth() { return ScaleX(96); }
int MaxColumnWidth() { return ScaleX(512); }
int ClampColumnWidth(int width) { return width <= 15 ? 16 : std::min(width, MaxColumnWidth()); }

MeasureListLayout BuiltinLayout(const TableConfiguration& c) {
  MeasureListLayout l;
  for (int i = 0; i < kBuiltinColumns; ++i) {
    LayoutColumn& col = l.columns[static_cast<size_t>(i)];
    col.key = ColumnKey::Builtin(i);
    col.title = BuiltinColumnTitle(i);
    col.visible = i <= 12;
    col.width = DefaultColumnWidth();
  }
  size_t pos = kBuiltinColumns;
  for (const ColtypeRecord& t : c.coltypes) {
    if (!t.column) continue;
    // After the 26 built-in columns there is room for 102 column types; further ones get no
    // position.
    if (pos >= kLayoutColumns) break;
    LayoutColumn& col = l.columns[pos++];
    col.key = ColumnKey::Coltype(t.guid);
    col.title = t.name;
    col.visible = 1;
    col.width = DefaultColumnWidth();
  }
  return l;
}

bool ValidateMeasureListLayout(MeasureListLayout& block, const int32_t order[128], const int32_t widths[128],
                               const int32_t visible[128], const TableConfiguration& c) {
  if (order[0] != 0 || order[1] != 1) return false;
  std::set<int32_t> seen;
  bool ended = false;
  int end = kLayoutColumns;  // first 0 entry after position 0
  for (int i = 1; i < kLayoutColumns; ++i) {
    const int32_t o = order[i];
    if (o == 0) {
      if (!ended) end = i;
      ended = true;
      continue;
    }
    // Used positions must be contiguous: 0, 1, 5, 0, 7 is refused at the 7.
    if (ended) return false;
    if (!seen.insert(o).second) return false;
    if (o > 0 && o >= kBuiltinColumns) return false;
    if (o < 0) {
      const uint32_t index = static_cast<uint32_t>(o) & ~kColtypeBit;
      if (index >= c.coltypes.size()) return false;
    }
  }
  // Position end is written too: for 0, 1, 5, 0 the loop covers 0 to 3, and position 3 gets code
  // 0, the free key that closes the list. The minimum keeps a full layout inside the array.
  for (int i = 0; i <= std::min(end, kLayoutColumns - 1); ++i) {
    LayoutColumn& col = block.columns[static_cast<size_t>(i)];
    col.visible = visible[i];
    const int w = widths[i];
    // A stored 0 means the default width, unlike in ClampColumnWidth, where it gives 16.
    col.width = w == 0 ? DefaultColumnWidth() : w > MaxColumnWidth() ? MaxColumnWidth() : w < 16 ? 16 : w;
    const int32_t o = i == 0 ? 0 : order[i];
    if (o < 0) col.key = ColumnKey::Coltype(c.coltypes[static_cast<uint32_t>(o) & ~kColtypeBit].guid);
    else col.key = ColumnKey::Builtin(o);
  }
  // Every column type needs a position, even a hidden one, or the layout is refused.
  for (const ColtypeRecord& t : c.coltypes) {
    bool found = false;
    for (int i = 1; i < kLayoutColumns && !found; ++i) found = block.columns[static_cast<size_t>(i)].key.guid == t.guid;
    if (!found) return false;
  }
  return true;
}

void ResolveColumnTitles(MeasureListLayout& l, TableConfiguration& c) {
  for (int i = 0; i < kLayoutColumns; ++i) {
    LayoutColumn& col = l.columns[static_cast<size_t>(i)];
    if (!col.key.IsColtype()) {
      // Code 0 after position 0 is a free position and must not receive the index column's
      // caption.
      if (i == 0 || col.key.code != 0) col.title = BuiltinColumnTitle(col.key.code);
      continue;
    }
    for (ColtypeRecord& t : c.coltypes)
      if (t.guid == col.key.guid) {
        col.title = t.name;
        t.column = col.visible != 0;
        break;
      }
  }
}

std::array<int32_t, 128> LayoutOrder(const MeasureListLayout& l, const TableConfiguration& c) {
  // Entry 0 stays 0, as validation demands.
  std::array<int32_t, 128> o{};
  for (int i = 1; i < kLayoutColumns; ++i) {
    const ColumnKey& k = l.columns[static_cast<size_t>(i)].key;
    if (!k.IsColtype()) {
      o[static_cast<size_t>(i)] = k.code;
      continue;
    }
    const int index = c.ColtypeIndex(k.guid);
    o[static_cast<size_t>(i)] = index < 0 ? 0 : static_cast<int32_t>(kColtypeBit | static_cast<uint32_t>(index));
  }
  return o;
}

void RemoveLayoutPosition(MeasureListLayout& l, int position) {
  if (position < 1 || position >= kLayoutColumns) return;
  for (int i = position; i < kLayoutColumns - 1; ++i) l.columns[static_cast<size_t>(i)] = l.columns[static_cast<size_t>(i + 1)];
  // Without this the last column would stand at both 126 and 127.
  l.columns[kLayoutColumns - 1] = LayoutColumn{};
}

}  // namespace table
