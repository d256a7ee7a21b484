// The CMOS sensor of a streaming emulated camera: follows the sensor writes
// as they arrive and streams frames of the geometry they program (nothing
// while the sensor is held in reset).
//
// The writes arrive masked with the host object's session key unless the
// emulator was told the key. A camera in another process (brivo-emucam)
// cannot be told, so the sensor recovers the key from the writes themselves:
// its register addresses are 8-bit and belong to a known map, which after a
// few writes leaves one key that decodes them all. Writes wait until then;
// a write that no longer decodes (a new session) starts the search again.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "testing/camera_emulator.h"
#include "testing/sensor_cmos.h"

namespace brivo::testing {

class LiveCmosSensor final : public SensorObserver {
 public:
  LiveCmosSensor(CmosSensorModel model, uint16_t maxPacket);
  // A sensor of another register map (the numbers the key search accepts).
  LiveCmosSensor(CmosSensorModel model, uint16_t maxPacket, std::vector<uint16_t> registerMap);

  void OnSensorWrite(uint16_t reg, uint16_t value) override;
  FrameGeometry FrameStart(const FrameGeometry& current) override;
  bool ReadoutStopped() override;
  void OnHostSession() override;

  // The key the writes were decoded with; none while it is not known yet.
  std::optional<uint16_t> Key() const;
  uint32_t Width() const;
  uint32_t Height() const;
  // A register as the sensor holds it now.
  uint16_t Register(uint16_t reg) const;

  // Registers of the map of the 3- and 5-megapixel sensors.
  static bool HasRegister(uint16_t reg);
  bool Known(uint16_t reg) const;

 private:
  void Learn();
  void Apply(uint16_t reg, uint16_t value);

  mutable std::mutex lock_;  // guards everything below; writes come from the emulator, queries from tests
  CmosSensorModel model_;
  uint16_t maxPacket_;
  std::vector<uint16_t> map_;  // empty: the map of HasRegister
  std::optional<uint16_t> key_;
  bool stopped_ = false;                                // held in reset since the last frame start
  std::vector<std::pair<uint16_t, uint16_t>> waiting_;  // writes as they travelled, before the key is known
};

}  // namespace brivo::testing
