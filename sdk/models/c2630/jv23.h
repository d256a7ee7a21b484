// Jv23: the first revision of Jv23V2, without the 2630 chip. Its sensor is the
// one of Jv33 with the same window, read-out and line-length programming, run
// at a 72 MHz pixel clock; the open, the gain codes (Jv23V2's) and the frame
// rates are its own, and the sensor is not reset on stop.
#pragma once

#include <cstdint>
#include <mutex>

#include "models/c2630/models_2630.h"
#include "models/cmos/usb2_8mp.h"

namespace brivo {

namespace m2630 {

// clang-format off
inline constexpr uint16_t kJv23TableA[] = {
    0x0100, 0x0000, 0x0104, 0x0100, 0x0300, 0x0004, 0x0302, 0x0001, 0x0308, 0x0008,
    0x030A, 0x0001, 0x0304, 0x0004, 0x0306, 0x0030, 0x0104, 0x0000, kTablePause, 20};
inline constexpr uint16_t kJv23TableB[] = {0x31AE, 0x0301, 0x3064, 0x0805, 0x3170, 0x0071, 0x301A, 0x10DE};
// clang-format on
inline constexpr uint32_t kJv23ClockMHz = 72;
inline constexpr uint8_t kJv23ChipIdHigh = 0x2C;
inline constexpr int32_t kJv23IdPauseMs = 30;
inline constexpr uint32_t kJv23FrameRates[3] = {3, 12, 30};

}  // namespace m2630

class CJv23 : public C8mpSensor {
 public:
  static constexpr const char* kCode = "Jv23";
  CJv23(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4)
      : C8mpSensor(mp8::kJv33, resolution, block, bulkEndpoint, record, id, transferSlots) {
    BRIVO_DEVICE_CLASS(CJv23);
  }

  // Nothing reaches the sensor before it answers its id; a sensor that stays
  // silent fails the open after 2 s.
  HRESULT OpenCamera(uint8_t index);
  void StopCamera() {}
  // A count beyond the 16-bit shutter doubles the line length until it fits.
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  uint32_t GetMaxFrameRate(uint32_t resolution) override {
    return m2630::kJv23FrameRates[resolution < 2 ? resolution : 2];
  }

 private:
  std::mutex expoLock_;  // one exposure write at a time: it may rewrite the line length
};

}  // namespace brivo
