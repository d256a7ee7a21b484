// The length-unit page's edits of its copy of the unit table: the checks of a new unit, adding it to the
// first free entry, and removing a user unit with the current unit kept in step.
#pragma once

#include "table/units.h"

namespace props {

enum class UnitField { None, Name, Symbol, Ratio };

struct UnitCheck {
  const char* messageKey = nullptr;  // null: accepted
  UnitField focus = UnitField::None;
};

// Whether OK may be pressed while typing: name 1..63 and symbol 1..15 characters (trimmed), the ratio a
// complete number with 1e-36 < ratio < 1e36.
bool UnitInputComplete(WStringView name, WStringView symbol, WStringView ratioText);
// The checks of OK in their order; the duplicate checks ignore case and walk the units in use from 0.
UnitCheck CheckNewUnit(const table::UnitTable& t, WStringView name, WStringView symbol, WStringView ratioText);
// Puts a checked unit into the first free entry; false (nothing changed) when all 24 are in use.
bool AddUnit(table::UnitTable& t, WStringView name, WStringView symbol, double ratio);
// Removes a user unit in use; the current unit follows (unit 0 when it was the removed one).
bool RemoveUnit(table::UnitTable& t, int index);

}  // namespace props
