// The command numbers of the measurement table.
#pragma once

#include "platform/win32.h"

namespace table_ids {

// The unit menu of the main frame: command − kCmdUnitMenu is the unit's index.
constexpr UINT kCmdUnitMenu = 31162;

}  // namespace table_ids
