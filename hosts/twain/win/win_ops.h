// The data source's operations table filled with the system's functions.
#pragma once
#include "core/data_source.h"
#include "core/ds_ops.h"

namespace brivo::twain::win {

const DsOps& SystemOps();

}  // namespace brivo::twain::win
