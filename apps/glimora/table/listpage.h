// The rules of the measure list page without its window: the column list over a copy of the list layout
// (up, down, the built-in layout, applying), the statistics switches, and the commits that keep the
// configuration whole when measurement, column or row types are edited (their Lua objects, combined objects
// and layout columns go with them).
#pragma once

#include <vector>

#include "table/config.h"
#include "table/layout.h"

namespace table {

class MeasureListPageModel {
 public:
  // The copy of the process's layout and switches.
  MeasureListPageModel();

  MeasureListLayout layout;
  StatisticsSwitches switches;

  // The list's entries: the used positions (0, 1, ... while the key is not free).
  int EntryCount() const { return layout.UsedCount(); }
  bool UpEnabled(int selected) const { return selected >= 3; }
  bool DownEnabled(int selected) const { return selected >= 2; }
  // Swap with the entry above (below); the new position of the moved column, or the old one when nothing moved.
  int Up(int selected);
  int Down(int selected);
  // The 26 built-in columns (the first 13 shown), then every column type shown; widths as they are.
  void Default();
  // Writes the changed switches (and syncs the statistics rows); the layout becomes the process's when it
  // differs. What changed, so the list can be rebuilt.
  struct Applied {
    bool switches = false;
    bool layout = false;
  };
  Applied Apply();
};

// Removes the combined objects of measurement types that are gone from every manager (their members stay).
void DropCombinedObjectsOfGoneTypes();

// OK of the column types' editor: false when nothing changed. Otherwise the copy becomes the list (saved), Lua
// objects of gone column types are dropped, layout positions of gone ones removed from the process's layout
// and the page's, and new ones placed in the page's layout (shown, default width) while there is room.
bool CommitColtypes(std::vector<ColtypeRecord> copy, MeasureListLayout& page);
// OK of the row types' editor (the copy holds the statistics rows in front): false when nothing changed.
bool CommitRowtypes(std::vector<RowtypeRecord> copy);

}  // namespace table
