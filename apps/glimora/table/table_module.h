// The measurement table's place in the application: the start-up of the measurement defaults (with the
// units and table files), the panes of the main frame and their colours, the measurement callback, the
// current length unit (the main frame's unit box and menu, the view's rulers), and the saves at exit.
#pragma once

#include <vector>

#include "platform/win32.h"
#include "platform/wstr.h"
#include "table/units.h"

class CScopeApp;
class CMeasureManager;

namespace table {

// Once, before the application starts.
void RegisterMeasureTable(CScopeApp& app);

// The loaded defaults, units and name prefixes handed to the measurement objects.
void PublishMeasureDefaults();

// Makes the length unit at that index current (nothing when it is current or not defined): the list's rows
// drawn again and event 18.
void SetCurrentUnit(int index);
// The names of the defined length units, in table order (the unit box's items).
std::vector<WString> DefinedUnitNames();

// The unit page's table taken over when it differs from the process's (entries and current unit): the
// objects, the main frame's unit box and event 17. False when nothing differed.
bool ApplyUnitTable(const UnitTable& t);

// What the table exports do first (installed at start-up): the Lua values the rows of the manager's layers
// lack are made on the worker under the progress dialog, as one evaluation with its total budget, so that
// the export takes the values kept; false when the user cancelled (the export ends).
bool PrepareLuaValues(const CMeasureManager& m);

// The list's colours (text, background) and the line colour of the other panes.
void SetMeasurePaneColors(COLORREF text, COLORREF background, COLORREF line);

}  // namespace table
