// What the module keeps for the process: its handle and the one data source.
#pragma once
#include <windows.h>

#include "core/data_source.h"

namespace brivo::twain::win {

HINSTANCE ModuleHandle();
// The data source of the process (null before attach and after detach).
DataSource* TheDataSource();

}  // namespace brivo::twain::win
