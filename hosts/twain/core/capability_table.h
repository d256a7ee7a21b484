// The data source's capabilities: a fixed table of 35 entries (and three
// empty slots) with their item types, containers, permitted messages and
// allowed, default and current values. Negotiation reads and writes only this
// table; the transfers always deliver 24-bit RGB images whatever it says.
#pragma once
#include <cstdint>
#include <vector>

#include "core/twain.h"

namespace brivo::twain {

struct CapEntry {
  TW_UINT16 cap = 0;
  TW_UINT16 itemType = 0;
  TW_UINT16 getContainer = 0;      // for MSG_GET
  TW_UINT16 currentContainer = 0;  // for MSG_GETCURRENT, MSG_GETDEFAULT, MSG_RESET
  TW_UINT32 mask = 0;              // TWQC_* bits
  // Values in the internal form (FIX32 as float, FRAME as four floats top,
  // left, right, bottom, 16-bit types as 16 bits, STR32 as 34 bytes); ranges
  // keep minimum, maximum and step as their three allowed values.
  std::vector<uint8_t> allowed, defaults, current;
  uint32_t Count(const std::vector<uint8_t>& values) const;
};

// Bytes of one item of a type (1 to 256), 0 for an unknown type.
uint32_t ItemSize(TW_UINT16 itemType);
// The protocol's fixed-point number from a float (v * 65536 + 0.5, truncated)
// and back.
TW_FIX32 ToFix32(double v);
double FromFix32(TW_FIX32 f);

class CapabilityTable {
 public:
  static constexpr int kSlots = 38;

  CapabilityTable();

  // DG_CONTROL / DAT_CAPABILITY: the return code, with the condition code in *cc.
  TW_UINT16 Handle(TW_UINT16 msg, TW_CAPABILITY* cap, TW_UINT16* cc);
  // The first slot holding the id (ICAP_BITDEPTH is held as 0x9002), or null.
  const CapEntry* Find(TW_UINT16 id) const;

 private:
  CapEntry* FindSlot(TW_UINT16 id);
  TW_UINT16 Set(CapEntry& e, const TW_CAPABILITY& cap);

  CapEntry slots_[kSlots];
};

}  // namespace brivo::twain
