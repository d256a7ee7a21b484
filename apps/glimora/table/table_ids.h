// The command numbers of the measurement table.
#pragma once

#include "platform/win32.h"

namespace table_ids {

// The unit menu of the main frame: command − kCmdUnitMenu is the unit's index.
constexpr UINT kCmdUnitMenu = 31162;
// The measurement pane's button that stops the Lua columns' scripts on their way.
constexpr int kCmdStopScripts = 31568;

}  // namespace table_ids
