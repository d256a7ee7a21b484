// What the settings pages compute besides calling the camera: the exposure
// slider's cube-root scale, the checks of typed values and the messages they
// lead to, the labels, the correction state word and the camera page's
// device-change timers. The page windows (win/) show and send the results.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivo::twain {

// ---- Exposure ------------------------------------------------------------------
// The slider spans P0 = cbrt(min * max * max) / 1000 + 1 to G = max / 1000.
struct ExposureScale {
  uint32_t p0 = 1, g = 1;
};
ExposureScale MakeExposureScale(uint32_t minUs, uint32_t maxUs);
uint32_t ExposureToSliderPos(uint32_t timeUs, uint32_t minUs, uint32_t maxUs);
uint32_t SliderToExposure(uint32_t pos, uint32_t minUs, uint32_t maxUs);
// "12.345ms" of a time in microseconds.
std::u16string TimeLabel(uint32_t timeUs);
// The gain as a multiple of the smallest: "%.2f".
std::u16string GainLabel(uint32_t gain, uint32_t gainMin);

// A typed exposure time in milliseconds, checked in this order.
enum class TimeCheck { kOk, kEmpty, kInvalid, kOutOfRange };
TimeCheck CheckExposureText(std::u16string_view text, uint32_t minUs, uint32_t maxUs, uint32_t* timeUs);
// The message of a refused time (English; translated when shown).
const char16_t* TimeCheckMessage(TimeCheck c);
// A decimal number of milliseconds with nothing after it, as microseconds.
std::optional<uint32_t> TypedMilliseconds(std::u16string_view text);
// An unsigned integer within lo..hi with nothing around it.
std::optional<uint32_t> TypedUnsigned(std::u16string_view text, uint32_t lo, uint32_t hi);

// ---- Colour --------------------------------------------------------------------
std::u16string GammaLabel(int value);
std::u16string SignedLabel(int value);

// ---- Corrections ---------------------------------------------------------------
// The pages' view of the state word of options 27 and 29.
struct CorrectionView {
  int enableChecked = -1, enableEnabled = -1, exportEnabled = -1;  // -1: leave as it is
  std::u16string progress;                                          // "3 / 10", or empty
};
CorrectionView CorrectionStateView(uint32_t word);
// The capture's frame count from the quantity edit: 1 for no number or 0, 99 at most.
uint32_t CaptureCount(std::u16string_view text);
// The option word of the sharpness slider: strength, radius 2, threshold 0.
inline constexpr int SharpnessOption(int strength) { return (strength & 0xFFFF) | (2 << 16); }

// ---- Speed ---------------------------------------------------------------------
std::u16string TenthsLabel(int tenths);                         // "25.5"
std::u16string TenthsRangeLabel(int lowTenths, int highTenths);  // "[1.0, 60.0]"

// ---- Cooling -------------------------------------------------------------------
enum class TargetCheck { kSet, kOutOfRange, kInvalid };
// A typed target temperature in degrees: tenths within -300..300.
TargetCheck CheckTargetText(std::u16string_view text, int* tenths);

// ---- Camera page ---------------------------------------------------------------
// "%d * %d" of a resolution.
std::u16string ResolutionText(int width, int height);

// The device-change timers: a burst of device messages starts each of three
// one-shot timers that is not running (0.5 s, 2 s, 4 s after the first); each
// that fires asks for one new enumeration.
class DeviceChangeTimers {
 public:
  static constexpr uint32_t kDelays[3] = {500, 2000, 4000};
  // A device message: the timers (1..3) to start now, as bits 0..2.
  uint32_t OnDeviceChange();
  // Timer id (1..3) fired: true when it was running (an enumeration is due).
  bool OnTimer(uint32_t id);

 private:
  bool running_[3] = {};
};

}  // namespace brivo::twain
