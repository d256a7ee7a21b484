// The measurement list's column operations: hiding a shown column, a named preset taken from the layout,
// and applying a preset (columns the configuration no longer knows are dropped; a preset must start with
// the index and name columns and name no column twice; column types it lacks are appended hidden).
#pragma once

#include <optional>

#include "table/config.h"
#include "table/layout.h"

namespace table {

// Clears the visible flag of the n-th shown column (0-based display position); false when there is none.
bool HideShownColumn(MeasureListLayout& l, int shownIndex);
// The layout's columns as a preset; column types that name no record (and free positions) are skipped.
ColumnPreset PresetFromLayout(const MeasureListLayout& l, const TableConfiguration& c, WString name);
// The layout a preset gives, or none when it is refused ("ids_inputv").
std::optional<MeasureListLayout> LayoutFromPreset(const ColumnPreset& p, const TableConfiguration& c);
// A preset name trimmed and cut to max characters; false when another preset has it ("ids_errsamename").
bool CheckPresetName(const TableConfiguration& c, WString& name, size_t max, const WString* unchanged = nullptr);

}  // namespace table
