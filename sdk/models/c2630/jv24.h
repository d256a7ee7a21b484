// Jv24: the first revision of Jv24V2, without the 2630 chip. Its sensor is the
// one of Jv29 and is programmed the same way; the blanking per speed level is
// Jv24V2's, with a longer horizontal blanking at the fastest level.
#pragma once

#include "models/c2630/models_2630.h"
#include "models/cmos/jv29.h"

namespace brivo {

namespace m2630 {

inline constexpr uint16_t kJv24FastBlank = 142;

constexpr jv29::Clocking Jv24Clocking(uint16_t s) {
  const Blanking& full = kJv24V2Blanking[s][0];
  const Blanking& binned = kJv24V2Blanking[s][1];
  const uint16_t fast = s == jv29::kMaxSpeed;
  return {full.divider,
          {fast ? kJv24FastBlank : full.h, full.v},
          {fast ? kJv24FastBlank : binned.h, binned.v},
          static_cast<uint16_t>(jv29::kMasterClockMHz / Jv24ClockMHz(s))};
}
inline constexpr jv29::Clocking kJv24Clocking[6] = {Jv24Clocking(0), Jv24Clocking(1), Jv24Clocking(2),
                                                    Jv24Clocking(3), Jv24Clocking(4), Jv24Clocking(5)};
// The exposure conversion shares Jv29's master-clock dividers.
static_assert([] {
  for (uint16_t s = 0; s <= jv29::kMaxSpeed; ++s)
    if (kJv24Clocking[s].divider != jv29::kClocking[s].divider) return false;
  return true;
}());

}  // namespace m2630

class CJv24 : public CJv29 {
 public:
  static constexpr const char* kCode = "Jv24";
  CJv24(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4)
      : CJv29(resolution, block, bulkEndpoint, record, id, transferSlots, m2630::kJv24Clocking) {
    BRIVO_DEVICE_CLASS(CJv24);
  }
};

}  // namespace brivo
