// The measurement list layout: 128 columns in display order, each a width, a visibility flag, a title and a
// key (a built-in column 0..25, or a column type named by its identifier text). Position 0 is the index
// column, position 1 the name column; a free key after position 0 ends the used positions.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/wstr.h"
#include "table/config.h"

namespace table {

constexpr int kLayoutColumns = 128;
constexpr int kBuiltinColumns = 26;

struct ColumnKey {
  int32_t code = 0;  // built-in column, when guid is empty
  std::string guid;  // a column type's identifier
  bool IsColtype() const { return !guid.empty(); }
  bool Free() const { return code == 0 && guid.empty(); }
  static ColumnKey Builtin(int32_t c) { return {c, {}}; }
  static ColumnKey Coltype(std::string g) { return {0, std::move(g)}; }
  friend bool operator==(const ColumnKey&, const ColumnKey&) = default;
};

struct LayoutColumn {
  int32_t width = 0;
  int32_t visible = 0;
  WString title;
  ColumnKey key;
  friend bool operator==(const LayoutColumn&, const LayoutColumn&) = default;
};

struct MeasureListLayout {
  std::array<LayoutColumn, kLayoutColumns> columns{};
  // Shown: visible with a key (position 0 needs only the flag).
  bool Shown(int i) const;
  // Positions 0, 1, ... while the key is not free.
  int UsedCount() const;
  friend bool operator==(const MeasureListLayout&, const MeasureListLayout&) = default;
};

// The process's layout.
MeasureListLayout& Layout();

// Caption keys of the built-in columns ("ids_index" ... "ids_type").
const char* BuiltinColumnKey(int code);
WString BuiltinColumnTitle(int code);
// 96 pixels scaled, and the width limits (16 to 512 scaled).
int DefaultColumnWidth();
int MaxColumnWidth();
int ClampColumnWidth(int width);  // 16 for 15 or less, at most MaxColumnWidth()

// The 26 built-in columns in key order (0..12 shown) followed by one shown column per column type whose
// column flag is set.
MeasureListLayout BuiltinLayout(const TableConfiguration& c);
// A stored layout (order, widths, visibility of 128 positions) checked and turned into the block; false when
// refused (the block is then partly written and must be dropped).
bool ValidateMeasureListLayout(MeasureListLayout& block, const int32_t order[128], const int32_t widths[128],
                               const int32_t visible[128], const TableConfiguration& c);
// Titles from the keys; each column type's column flag from its position's visibility.
void ResolveColumnTitles(MeasureListLayout& l, TableConfiguration& c);
// The stored order: built-in keys, column types as their index with bit 31 (0 when gone).
std::array<int32_t, 128> LayoutOrder(const MeasureListLayout& l, const TableConfiguration& c);
// Removes one position (1..127): later ones move up, the last is cleared.
void RemoveLayoutPosition(MeasureListLayout& l, int position);

}  // namespace table
