// The CMOS sensor family: sensors behind the camera's USB controller,
// programmed register by register through vendor requests. CCmos adds to CUsb
// the masked sensor write, the sensor read and the register-table player; the
// free routines below are shared by several model families (the FPGA and I2C
// table players, the gain-code conversions, the region re-application and the
// USB2-link test).
#pragma once
#include <atomic>
#include <cstdint>

#include "usb/cusb.h"

namespace brivo {

// A register table: (register, value) word pairs played in order. Register
// 0xFFFF is a pause of value milliseconds (0 yields the processor once).
inline constexpr uint16_t kTablePause = 0xFFFF;

// What the sensor code of a model asks of the camera's pipeline helper. The
// camera object supplies it (over PLHlperBase); tests supply a fake.
class PipelinePort {
 public:
  virtual ~PipelinePort() = default;
  // First stage of the pipeline set-up for a resolution (stores the index and size).
  virtual void InitPipeLineStep1(uint8_t index, uint32_t width, uint32_t height) = 0;
  // Re-applies the current exposure time through the model's exposure write.
  virtual void ForceExpoProcTime() = 0;
  virtual uint16_t SpeedLevel() = 0;
  virtual void StoreSpeedLevel(uint16_t level) = 0;
  // The device reads the current index through CUsb::resolutionIndex.
  virtual void StoreResolutionIndex(uint8_t index) = 0;
  // 0 bin, non-zero skip.
  virtual uint8_t SamplingMode() = 0;
  virtual void StoreSamplingMode(uint8_t mode) = 0;
  // The 8-bit pipeline's current exposure time; false while that pipeline does not exist.
  virtual bool Pipeline8Exposure(uint32_t* microseconds) = 0;
  virtual void SetColorMatrix(const double matrix[9]) = 0;
  virtual void ApplyWhiteBalanceGain() = 0;
  // Makes the defect list of the current resolution and sampling mode the active one.
  virtual void SelectFaultPointsForSize() = 0;
  // Writes the pipeline's current gain again (forced; after a sensor restart),
  // or exposure time and gain.
  virtual void ReapplyExpoAGain() = 0;
  virtual void ReapplyExpo() = 0;
  // The pixel format asks for samples wider than 8 bits.
  virtual bool IsHighBitDepth() = 0;
};

class CCmos : public CUsb {
 public:
  using CUsb::CUsb;

  // The request codes of the sensor access; a model with other codes overrides both.
  virtual uint8_t GetSensorReadRequest();
  virtual uint8_t GetSensorWriteRequest();

  // Register and value travel XORed with the session key; one status byte
  // comes back, 8 meaning success (else E_FAIL).
  HRESULT bWriteSensor(uint16_t reg, uint16_t value);
  // Unmasked; the value is the first two reply bytes, high first. On failure
  // the output is left alone.
  HRESULT ReadSensor(uint16_t reg, uint16_t* value);
  // Stops at the first failing write and returns its error.
  HRESULT WriteSensorTable(const uint16_t* table, uint32_t words);

  // The open step of the pipeline's open hook: opens the device once, while
  // no open result is stored yet; a failed open keeps its error.
  HRESULT OpenDeviceOnce(bool initPulse);

  // The region step the grabber runs between frames: when a region change is
  // pending, takes the request over, aligns it, stores it as the hardware
  // region and writes it. The two rectangles receive the applied and the
  // hardware region. Answers 0 when nothing was pending.
  int32_t ApplyPendingRoi(RoiRect* applied, RoiRect* hardware);

  // The pipeline helper of the camera; set by the camera object before use.
  void AttachHelper(PipelinePort* port) { helper_ = port; }
  PipelinePort* Helper() const { return helper_; }

  uint8_t CurrentResolution() const { return resolutionIndex ? *resolutionIndex : 0; }
  // The speed level, whose one owner is the helper (0 before one is attached).
  uint16_t Speed() const { return helper_ ? helper_->SpeedLevel() : 0; }

 protected:
  // Marks the region as pending so that the grabber's next region step
  // rewrites the sensor window (deferred speed and mode changes).
  void MarkRoiPending();

 private:
  PipelinePort* helper_ = nullptr;
};

// The window a region asks for, in output pixels: the whole resolution for
// the empty rectangle (no region) and for one without area.
struct SensorWindow {
  uint32_t left, top, width, height;
};
SensorWindow WindowOf(const RoiRect& r, uint32_t fullWidth, uint32_t fullHeight);

// The same table walk over the FPGA/ISP register write and over the Sony I2C write.
HRESULT WriteFpgaTable(CUsb* dev, const uint16_t* table, uint32_t words);
HRESULT WriteSonyI2CTable(CUsb* dev, const uint16_t* table, uint32_t words);

// Re-applies the hardware region after a resolution change: takes the request
// over (forced), aligns it and writes it, except on the 2630 layout when the
// aligned rectangle already is exactly width by height. The write's result.
int32_t ReapplyRoi(CUsb* dev, uint32_t width, uint32_t height);

// True when the device has no model record or its record lacks the USB3 bit.
bool IsUsb2Link(const CUsb* dev);

// Lines of integration for a time at a pixel clock and line length, rounded:
// 0 for a line of 0; counts beyond the 16-bit shutter register (or beyond 32
// bits) clamp to its maximum instead of wrapping.
constexpr uint16_t ExposureLines16(uint64_t microseconds, uint32_t clockMHz, uint32_t line) {
  if (line == 0) return 0;
  const uint64_t lines = (microseconds * clockMHz + line / 2) / line;
  return static_cast<uint16_t>(lines > 0xFFFF ? 0xFFFF : lines);
}

// Gain conversions; gain in percent (100 = unity), already within the model's range.
// Tenths of a decibel above the sensor's base.
int32_t GainToSonyCode(uint32_t gain);
// Stage-select bits with a fine gain.
uint16_t GainToStageCode(uint32_t gain, bool half);
// Global-gain word with the analogue multiplier bits.
uint16_t GainToGlobalGainCode(uint32_t gain);

}  // namespace brivo
