// What the Sony models share beyond the engine: the model base with the
// speed hook pattern, the SPI-as-FPGA table form, the region alignment of the
// hardware-window models and the exposure split into sensor lines.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "models/sony/sony.h"

namespace brivo {

struct Size16 {
  uint16_t width, height;
};

// A sensor table over the SPI route written as FPGA registers: (0x1000 +
// chip, address x 256 + value); pauses stay pauses.
template <size_t N>
constexpr std::array<uint16_t, N> SpiAsFpga(const uint16_t (&t)[N]) {
  std::array<uint16_t, N> out{};
  for (size_t i = 0; i + 1 < N; i += 2) {
    if (t[i] == kTablePause) {
      out[i] = t[i];
      out[i + 1] = t[i + 1];
    } else {
      out[i] = static_cast<uint16_t>(fpga::kSpi + (t[i] >> 8));
      out[i + 1] = static_cast<uint16_t>(((t[i] & 0xFF) << 8) | (t[i + 1] & 0xFF));
    }
  }
  return out;
}

// A line-length choice of the speed tables: the USB2 columns doubled in high
// bit depth, USB3 full resolution with its own high-bit-depth value.
struct LineChoice {
  uint32_t usb2;      // doubled in high bit depth
  uint32_t usb3High;  // USB3, high bit depth
  uint32_t usb3;      // USB3, 8-bit
  constexpr uint32_t Pick(bool usb2Link, bool high) const {
    return usb2Link ? (high ? 2 * usb2 : usb2) : (high ? usb3High : usb3);
  }
};

// The line lengths of one speed level: full resolution, and any binned index
// (USB2 doubled in high bit depth, USB3 one value).
struct SpeedTiming {
  LineChoice full;
  uint32_t usb2Binned, usb3Binned;
  constexpr uint32_t Pick(uint8_t index, bool usb2Link, bool high) const {
    if (index == 0) return full.Pick(usb2Link, high);
    return usb2Link ? (high ? 2 * usb2Binned : usb2Binned) : usb3Binned;
  }
};

// Region alignment of the models with a hardware window: x to a multiple of
// xAlign, y to one of yAlign (start down, end up); with full set, an empty
// rectangle becomes the whole sensor and a small one grows to the minimum.
struct RoiRule {
  int32_t xAlign, yAlign;
  int32_t width, height;        // the sensor at this resolution
  int32_t minWidth, minHeight;  // applied when full is set
};
RoiRect AlignSonyRoi(const RoiRect& r, const RoiRule& rule, bool full);

// Shutter line and frame length of an exposure of n lines on a frame of F
// lines with a minimum shutter margin: S = F - n, V = F below the margin;
// beyond, S = margin and V = n + margin, saturating at 0xFFFFFFFF.
struct ShutterPlan {
  uint32_t shutter, frameLength;
};
constexpr ShutterPlan PlanShutter(uint64_t n, uint32_t frame, uint32_t margin, uint32_t threshold) {
  if (n < threshold) return {static_cast<uint32_t>(frame - n), frame};
  if (n > 0xFFFFFFFFull - margin) return {margin, 0xFFFFFFFFu};
  return {margin, static_cast<uint32_t>(n + margin)};
}

// The model base: the speed hook every model of the family runs.
class CSonyModel : public CSonyCmos {
 public:
  using CSonyCmos::CSonyCmos;

  uint32_t lineLength = 0;

 protected:
  // The version word the ready check read, or FPGA register 0xFEFF read now.
  HRESULT StoredFpgaVersion(uint16_t* version) const {
    if (version) *version = fpgaVersion;
    return S_OK;
  }
  HRESULT ReadFpgaVersion(uint16_t* version) {
    int16_t v = 0;
    const HRESULT hr = ReadFpgaReg(fpga::kVersion, &v);
    if (hr == S_OK && version) *version = static_cast<uint16_t>(v);
    return hr;
  }
  // The helper is the speed level's one owner.
  void StoreSpeed(uint16_t level) {
    if (Helper()) Helper()->StoreSpeedLevel(level);
  }
  void StoreResolution(uint8_t index) {
    if (Helper()) Helper()->StoreResolutionIndex(index);
  }
  void ForceExposure() {
    if (Helper()) Helper()->ForceExpoProcTime();
  }
  void ReapplyGain() {
    if (Port()) Port()->ReapplyExpoAGain();
  }
  uint32_t CurrentExposure() const { return Port() ? Port()->ExposureTime() : 0; }
  // Stream switch: 0 first, then the mode; the result is the second write's.
  HRESULT WriteStreamMode(uint16_t mode, int32_t pauseMs);
  // SPI register written as an FPGA register (Jv03, Jv07).
  HRESULT WriteSpiAsFpga(uint16_t reg, uint8_t value) {
    return bWriteFPGAV2(static_cast<uint16_t>(fpga::kSpi + (reg >> 8)),
                        static_cast<uint16_t>(((reg & 0xFF) << 8) | value));
  }
  // The frame length in lines to the FPGA: high 16 bits, then low.
  void WriteFrameLength(uint32_t v) {
    bWriteFPGAV2(fpga::kFrameLengthHigh, static_cast<uint16_t>(v >> 16));
    bWriteFPGAV2(fpga::kFrameLengthLow, static_cast<uint16_t>(v));
  }
};

}  // namespace brivo
