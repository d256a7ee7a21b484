// The timing tables of the CCD models, built once per shape.
#pragma once
#include <vector>

#include "models/ccd/ccd_models.h"

namespace brivo {

// pausesAfterHead: the binned first-form tables of Jv38, Jv39 and Jv40 pause
// after (16, 1) and (0, 4); gainShutter: the Jv41/Jv15 full tables' markers.
const std::vector<TimingEntry>& CcdTimingTable(const TableShape& shape, bool pausesAfterHead, bool gainShutter);

// The readout of the four-level models (Jv08V4, Jv10V3) at one speed level.
struct CcdReadout {
  uint32_t hStart, lineClocks, vStart, frameRows, hMark;
};
// The speed timing table of a four-level model for that readout, built per
// call: its constant rows and the rows computed from the readout and level.
std::vector<TimingEntry> CcdSpeedTable(bool jv08v4, const CcdReadout& r, uint16_t level);

}  // namespace brivo
