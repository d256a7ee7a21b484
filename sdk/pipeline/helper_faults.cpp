// The pipeline helper's defective-pixel lists: the factory block read once
// from the camera's EEPROM, and the list of the current resolution and mode
// that the grabber corrects.
#include <algorithm>
#include <cstring>
#include <new>

#include "base/log.h"
#include "pipeline/helper.h"

namespace brivo {

namespace {

// Unless the model says otherwise: one table per resolution, and on models
// with bin and skip modes one per mode for every resolution but the first.
int TableCountOf(const PLHlperBase& h) {
  if (h.faultTableCount > 0) return h.faultTableCount;
  const int n = static_cast<int>(h.previewCount);
  return (h.flags & PYLVEX_FLAG_BINSKIP_SUPPORTED) && n > 0 ? 2 * n - 1 : n;
}

}  // namespace

void PLHlperBase::OnReadFaultPoint() {
  std::vector<uint8_t> block;
  try {
    block.assign(kFactoryBlockBufferSize, 0);
  } catch (const std::bad_alloc&) {
    return;  // not read: the next pipeline start tries again
  }
  const int32_t got = PLHlperReadEepromBlock(block.data(), kFactoryBlockBufferSize);
  if (got <= 0) return;
  block.resize(std::min<size_t>(static_cast<size_t>(got), block.size()));
  BRIVO_TRACE("%s: eepromlength = %u", "OnReadFaultPoint", static_cast<unsigned>(block.size()));
  ClearFaultPoints();
  if (faultPoints.TableCount() != TableCountOf(*this)) faultPoints = FaultPointLists(TableCountOf(*this));
  const FactoryBlockStatus status = faultPoints.ReadBlock(block);
  faultPointsRead = faultPoints.BlockRead();
  serialRead = faultPoints.SerialValid();
  if (status != FactoryBlockStatus::kOk && status != FactoryBlockStatus::kNoLists)
    BRIVO_ERROR("%s: lists rejected (%d)", "OnReadFaultPointV2", static_cast<int>(status));
}

void PLHlperBase::ClearFaultPoints() {
  faultPoints.Clear();
  activeFaultPoints_.store(nullptr);
}

int PLHlperBase::FaultPointTableIndex(uint32_t resolution) const {
  return ::brivo::FaultPointTableIndex(static_cast<int>(resolution), (flags & PYLVEX_FLAG_BINSKIP_SUPPORTED) != 0,
                                       skip != 0);
}

std::vector<FaultPoint> PLHlperBase::PrepareFaultPoints(int table, int32_t width, int32_t height) const {
  try {
    return faultPoints.Prepared(table, width, height);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

void PLHlperBase::SelectFaultPoints() {
  const int table = FaultPointTableIndex(resolutionIndex);
  try {
    faultPoints.Select(table, procWidth, procHeight);
    const std::span<const FaultPoint> active = faultPoints.Active();
    if (active.empty()) {
      activeFaultPoints_.store(nullptr);
      return;
    }
    activeFaultPoints_.store(std::make_shared<const std::vector<FaultPoint>>(active.begin(), active.end()));
  } catch (const std::bad_alloc&) {
    // Frames then go uncorrected rather than with a list of another size.
    faultPoints.Clear();
    activeFaultPoints_.store(nullptr);
  }
}

void PLHlperBase::SelectFaultPointsForSize() {
  if (resolutionIndex != 0) SelectFaultPoints();
}

bool PLHlperBase::SerialRecord(char out[32]) const {
  if (!faultPoints.SerialValid()) return false;
  std::memcpy(out, faultPoints.Serial().data(), kSerialRecordSize);
  return true;
}

}  // namespace brivo
