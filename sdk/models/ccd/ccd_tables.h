// The timing tables of the CCD models, built once per shape.
#pragma once
#include <vector>

#include "models/ccd/ccd_models.h"

namespace brivo {

// pausesAfterHead: the binned first-form tables of Jv38, Jv39 and Jv40 pause
// after (16, 1) and (0, 4); gainShutter: the Jv41/Jv15 full tables' markers.
const std::vector<TimingEntry>& CcdTimingTable(const TableShape& shape, bool pausesAfterHead, bool gainShutter);

}  // namespace brivo
