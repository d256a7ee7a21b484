/*
 * Converts the measurement list's column layout to named presets and back, and hides single
 * columns in it. An entry with a code below 128 is a built-in column; code 128 is a column type,
 * found by its guid. LayoutFromPreset filters and checks the entries before it builds anything, so
 * a refused preset gives no half-made layout. The configuration is only read here.
 */
#include "table/presets.h"

#include <set>

namespace table {

// Hidden columns are not counted: with columns 0, 1 and 3 shown, index 2 hides column 3.
bool HideShownColumn(MeasureListLayout& l, int shownIndex) {
  int n = 0;
  for (int i = 0; i < kLayoutColumns; ++i) {
    if (!l.Shown(i)) continue;
    if (n++ == shownIndex) {
      l.columns[static_cast<size_t>(i)].visible = 0;
      return true;
    }
  }
  return false;
}

ColumnPreset PresetFromLayout(const MeasureListLayout& l, const TableConfiguration& c, WString name) {
  ColumnPreset p;
  p.name = std::move(name);
  for (int i = 0; i < kLayoutColumns; ++i) {
    const LayoutColumn& col = l.columns[static_cast<size_t>(i)];
    ColumnPresetEntry e;
    // The first position is written as code 0 whatever its key holds, because LayoutFromPreset
    // refuses a preset that starts otherwise.
    if (i == 0) {
      e.code = 0;
    } else if (!col.key.IsColtype() && col.key.code >= 1 && col.key.code <= 127) {
      e.code = col.key.code;
    } else {
      if (!col.key.IsColtype() || !c.FindColtype(col.key.guid)) continue;
      e.code = 128;
      e.guid = col.key.guid;
    }
    e.width = ClampColumnWidth(col.width);
    e.visible = col.visible ? 1 : 0;
    p.columns.push_back(std::move(e));
  }
  return p;
}

std::optional<MeasureListLayout> LayoutFromPreset(const ColumnPreset& preset, const TableConfiguration& c) {
  std::vector<ColumnPresetEntry> cols;
  for (const ColumnPresetEntry& e : preset.columns) {
    if (e.code >= kBuiltinColumns && e.code < 128) continue;
    if (e.code >= 128 && !c.FindColtype(e.guid)) continue;
    if (e.code < 0) continue;
    cols.push_back(e);
  }
  // Duplicates are looked for after the unknown columns are dropped, so an unknown column listed
  // twice does not refuse the preset.
  std::set<int32_t> codes;
  std::set<std::string> guids;
  for (const ColumnPresetEntry& e : cols)
    if (e.code < 128 ? !codes.insert(e.code).second : !guids.insert(e.guid).second) return std::nullopt;
  if (cols.size() < 2 || cols[0].code != 0 || cols[1].code != 1) return std::nullopt;
  for (const ColtypeRecord& t : c.coltypes)
    if (!guids.count(t.guid)) cols.push_back({128, DefaultColumnWidth(), 0, t.guid});
  // The types appended above stand last, so they are cut before the preset's own columns.
  if (cols.size() > static_cast<size_t>(kLayoutColumns)) cols.resize(kLayoutColumns);
  MeasureListLayout l;
  for (size_t i = 0; i < cols.size(); ++i) {
    LayoutColumn& out = l.columns[i];
    out.width = cols[i].width;
    out.visible = cols[i].visible;
    if (cols[i].code < 128) {
      out.key = ColumnKey::Builtin(cols[i].code);
      out.title = BuiltinColumnTitle(cols[i].code);
    } else {
      out.key = ColumnKey::Coltype(cols[i].guid);
      out.title = c.FindColtype(cols[i].guid)->name;
    }
  }
  return l;
}

// The name is changed in place even when the result is false. A rename passes the present name as
// unchanged, or the preset would collide with itself.
bool CheckPresetName(const TableConfiguration& c, WString& name, size_t max, const WString* unchanged) {
  const auto space = [](char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n'; };
  while (!name.empty() && space(name.back())) name.pop_back();
  size_t start = 0;
  while (start < name.size() && space(name[start])) ++start;
  name.erase(0, start);
  if (name.size() > max) name.resize(max);
  if (unchanged && name == *unchanged) return true;
  for (const ColumnPreset& p : c.presets)
    if (p.name == name) return false;
  return true;
}

}  // namespace table
