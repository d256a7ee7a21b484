// Jv25: the first revision of Jv25V2, without the 2630 chip. Its sensor is the
// one of Jv30, programmed the same way with clock settings of its own; its
// gain codes are Jv25V2's and its EEPROM answers requests of its own.
#pragma once

#include "models/c2630/models_2630.h"
#include "models/cmos/jv30.h"

namespace brivo {

namespace m2630 {

// clang-format off
inline constexpr jv30::Window kJv25Windows[3] = {
    {54, 16, 1, 0, 0, 450, 450, 2, 7, 468},  // a region runs with the longer blanking
    {66, 32, 2, 1, 17, 620, 960, 4, 28},
    {66, 32, 4, 3, 51, 600, 1600, 8, 90},
};
inline constexpr jv30::Pll kJv25Pll[7] = {
    {{0x1801, 0x1C01, 0x1C01}, 23}, {{0x1C01, 0x1E01, 0x1E01}, 23}, {{0x1001, 0x1401, 0x1601}, 11},
    {{0x1201, 0x1601, 0x1601}, 5},  {{0x1401, 0x1A01, 0x1A01}, 5},  {{0x1601, 0x1E01, 0x1E01}, 5},
    {{0x1001, 0x1701, 0x1C01}, 3},
};
inline constexpr uint16_t kJv25PixelClock[3][7] = {
    {12, 14, 16, 36, 40, 44, 48},
    {14, 15, 20, 44, 52, 60, 69},
    {14, 15, 22, 44, 52, 60, 84},
};
// clang-format on
inline constexpr jv30::Variant kJv25 = {kJv25Windows, kJv25Pll, kJv25PixelClock};
inline constexpr uint8_t kJv25EepromWrite = 33, kJv25EepromRead = 32;

}  // namespace m2630

class CJv25 : public CJv30 {
 public:
  static constexpr const char* kCode = "Jv25";
  CJv25(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4)
      : CJv30(resolution, block, bulkEndpoint, record, id, transferSlots, m2630::kJv25) {
    BRIVO_DEVICE_CLASS(CJv25);
  }

  HRESULT SetExpoAGain(uint16_t g) {
    using m2630::Jv25GainCode, m2630::Scaled;
    const uint16_t codes[4] = {Jv25GainCode(g), Jv25GainCode(Scaled(1.41, g)), Jv25GainCode(Scaled(1.42, g)),
                               Jv25GainCode(g)};
    for (uint16_t reg = 0x2B; reg <= 0x2E; ++reg) {
      const HRESULT hr = bWriteSensor(reg, codes[reg - 0x2B]);
      if (hr < 0) return hr;
    }
    return S_OK;
  }
  uint8_t GetEepromWriteRequest() override { return m2630::kJv25EepromWrite; }
  uint8_t GetEepromReadRequest() override { return m2630::kJv25EepromRead; }
};

}  // namespace brivo
