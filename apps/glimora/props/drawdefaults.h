// The drawing defaults page's grid: one group per kind of measurement object with the defaults that newly
// drawn objects take (label items and position, pens, fills, extension lines, arrow ends, switches, the
// scale bar's and the text object's settings, the automatic name prefix). The grid items hold the edited
// values; only applying validates, clamps and stores them. Groups and sub-items are found by position.
#pragma once

#include <cstdint>
#include <vector>

#include "widgets/propitems.h"

namespace props {

enum class DefaultForm { Labels, Position, Number, Switch, Colour, PenStyle, Arrow, Choice, Font, Name };

struct DefaultItem {
  DefaultForm form;
  int kind;            // the property-item kind that names it
  const char* field;   // the full field name ("LINE_logpen.lopnWidth.x"); null for labels, position, font, name
  int arrowForm = 0;   // arrows: 0 six ends, 1 two, 2 three
  COLORREF automatic = 0;
  bool defaultOn = false;  // what "Defaults" puts into a switch
  int defaultValue = 0;    // what "Defaults" puts into a number, pen style or choice
};

struct DefaultGroup {
  const char* key;
  const char* key2;    // a second caption key, shown in brackets; or null
  const char* prefix;  // field prefix
  int labelKind;       // the shape kind whose label items the labels item offers (-1: none)
  int prefixNumber;    // name prefix number (0: none)
  uint64_t defaultsMask;
  std::vector<DefaultItem> items;
};

// The 27 groups in their fixed order.
const std::vector<DefaultGroup>& DrawingDefaultGroups();

// Builds the groups from the current defaults (collapsed).
void BuildDrawingDefaults(grid::PropertyGridItems& grid);
// Stores the grid into the defaults; false after the first rejected name prefix (its message shown), with
// the groups before it already stored. Refreshes the panes and views when a prefix changed.
bool ApplyDrawingDefaults(grid::PropertyGridItems& grid);
// Puts the built-in values into the grid items (not into the defaults).
void ResetDrawingDefaults(grid::PropertyGridItems& grid);

// The label mask of a labels item's checks, limited to the kind's label items.
uint64_t ReadLabelMix(const grid::PropertyItem& item, int kind);
void SetLabelMixChecks(grid::PropertyItem& item, int kind, uint64_t mask);
// Checks and stores a name prefix: 0 rejected, 1 stored and changed, -1 unchanged.
int ApplyNamePrefix(const grid::PropertyItem& item, int number);

}  // namespace props
