// The USB3 models of the CMOS family: what they share (the open step with its
// settle pause, the trailer byte of firmware revisions above 2, the frame read
// and the link test), and Jv17 (2560 x 1922, 1280 x 960 and 640 x 480 binned
// or skipped, speed levels 0 to 6) as its tables.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/clock.h"
#include "models/cmos/cmos.h"

namespace brivo {

// The shared skeleton; a model adds its sensor programming.
class CUsb3Cmos : public CCmos {
 public:
  using CCmos::CCmos;

  // Opens once without the init pulse and lets the camera settle (and, where
  // the model asks, starts the controller's system).
  HRESULT OpenDevice();
  // One read of block-sized pieces, the model's extra bytes and the trailer
  // byte after the image; models with two tries read a completed frame once
  // more unless the caller asks for a single try.
  int32_t ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect* region,
                    const std::atomic<uint8_t>* running, uint32_t timeoutMs, uint8_t singleTry = 0);

  bool Trailer() const { return trailer_; }

 protected:
  // Firmware above revision 2 sends one byte after each frame.
  void LearnTrailer() { trailer_ = revision > 2; }
  // Bytes the camera sends after the image rows of this width and height
  // (other than the trailer byte).
  virtual uint64_t ExtraFrameBytes(uint32_t /*width*/, uint32_t /*height*/) const { return 0; }

  // The level goes to the helper first, then to the sensor, and the exposure
  // follows the new clocking.
  template <class Apply>
  void StoreAndApplySpeed(uint16_t level, bool force, Apply apply) {
    if (!force && level == Speed()) return;
    if (Helper()) Helper()->StoreSpeedLevel(level);
    apply(level);
    if (Helper()) Helper()->ForceExpoProcTime();
  }

  // A sampling-mode change is stored; below full resolution on an open
  // camera the defect list follows and the model re-times.
  template <class Retime>
  void ChangeMode(uint8_t skip, Retime retime) {
    if (!Helper()) return;
    if ((skip != 0) == (Helper()->SamplingMode() != 0)) return;
    Helper()->StoreSamplingMode(skip);
    if (CurrentResolution() == 0 || !IsOpen()) return;
    Helper()->SelectFaultPointsForSize();
    retime();
  }

  // The start of a resolution switch: false for the current index (nothing
  // happens) or one beyond the model's; else the index is stored and the
  // camera settles 10 ms.
  bool EnterResolution(uint8_t index, uint8_t count) {
    if (index == CurrentResolution() || index >= count) return false;
    if (Helper()) Helper()->StoreResolutionIndex(index);
    SleepMs(10);
    return true;
  }
  // The 8-bit pipeline's exposure time, for the still's conversion at level 0.
  bool StillExposure(uint32_t* microseconds) const { return Helper() && Helper()->Pipeline8Exposure(microseconds); }

  // The restart after a failed frame read (event -4) while open: the sensor
  // starts again, then the stored speed, exposure and gain. Models whose
  // start is checked stop when it fails.
  template <class Start, class Speed>
  void RestartOnEvent(uint32_t code, bool stopWhenStartFails, Start start, Speed speed) {
    if (static_cast<int32_t>(code) != -4 || !IsOpen()) return;
    SleepMs(50);
    const HRESULT hr = start();
    if (hr < 0 && stopWhenStartFails) return;
    speed();
    if (Helper()) Helper()->ReapplyExpoAGain();
  }

  // Polls the sensor's register 0 every 50 ms until the id answers; after
  // more than waitMs the sensor did not identify itself (0x8007001F).
  template <class Accept>
  HRESULT WaitForChipId(Accept accept, uint32_t waitMs = 3000) {
    const uint32_t start = MonotonicMs();
    for (;;) {
      uint16_t id = 0xFFFF;
      ReadSensor(0, &id);
      if (accept(id)) return S_OK;
      if (MonotonicMs() - start > waitMs) return E_GEN_FAILURE;
      SleepMs(50);
    }
  }

  uint32_t blockLines_ = 32;  // a block is this many rows, at most the bulk block
  uint32_t fixedBlock_ = 0;   // or always this many bytes
  uint8_t tries_ = 2;
  bool systemInitOnOpen_ = false;

 private:
  std::atomic<bool> trailer_{false};
};

// Integration lines that fit the 16-bit register: the line length doubles and
// the count halves while the count does not fit and the doubled line still
// fits its register (maxLine); what is left clamps to the register's maximum.
struct FittedLines {
  uint32_t lines;
  uint32_t line;
};
constexpr FittedLines FitLines(uint64_t lines, uint32_t line, uint32_t maxLine) {
  uint64_t l = line;
  while (lines > 0xFFFF && l != 0 && l * 2 <= maxLine) {
    lines /= 2;
    l *= 2;
  }
  return {static_cast<uint32_t>(lines > 0xFFFF ? 0xFFFF : lines), static_cast<uint32_t>(l)};
}

namespace jv17 {

struct Size {
  uint16_t width, height;
};
inline constexpr Size kResolutions[3] = {{2560, 1922}, {1280, 960}, {640, 480}};
inline constexpr uint32_t kClock[7] = {78, 81, 84, 87, 90, 93, 96};
inline constexpr uint16_t kMultiplier[7] = {54, 56, 56, 58, 60, 62, 64};
inline constexpr uint32_t kMaxFrameRate[3] = {15, 30, 102};
inline constexpr uint16_t kAlternateIds[2] = {0x3511, 0x4511};

// Row time in pixel clocks: [index][link USB3, USB2][bin, skip].
inline constexpr uint32_t kRowTime[3][2][2] = {
    {{3460, 3460}, {6560, 6560}},
    {{3200, 2520}, {3280, 3280}},
    {{3840, 1840}, {3840, 2040}},
};
// Window per index: column size - 1, row size - 1, sampling (bin, skip), horizontal blank [link][bin, skip].
struct Window {
  uint16_t columns, rows;
  uint16_t sampling[2];
  uint16_t hblank[2][2];
};
inline constexpr Window kWindows[3] = {
    {2559, 1921, {0, 0}, {{450, 450}, {2000, 2000}}},
    {2559, 1919, {17, 1}, {{960, 620}, {1000, 1000}}},
    {2559, 1919, {51, 3}, {{1600, 600}, {1600, 700}}},
};
inline constexpr uint16_t kVerticalBlank = 34;
inline constexpr uint32_t kMaxShutter = 0xFFFFF;  // 20 bits over registers 8 and 9

constexpr uint16_t GainCode(uint32_t g) {
  const uint32_t c = 12 * g / 100;
  if (c >= 8 && c <= 63) return static_cast<uint16_t>(0x100 + c);
  if (c >= 64 && c <= 126) return static_cast<uint16_t>(0x140 + c / 2);
  return 0x10C;
}

// Lines of the shutter: t x clock / R + 0.5 truncated; clamped to 20 bits.
constexpr uint32_t ShutterLines(uint64_t microseconds, uint32_t clock, uint32_t rowTime) {
  if (rowTime == 0) return 0;
  const long double v = static_cast<long double>(microseconds) * clock / rowTime + 0.5L;
  return v >= kMaxShutter ? kMaxShutter : static_cast<uint32_t>(v);
}

}  // namespace jv17

class CJv17 : public CUsb3Cmos {
 public:
  CJv17(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
        uint32_t transferSlots = 4);

  HRESULT OpenCamera(uint8_t index);
  void StopCamera();
  void SetResolution(uint8_t index, bool still);
  HRESULT SetExpoTime(uint32_t microseconds);
  HRESULT SetExpoAGain(uint16_t percent);
  void SetSpeed(uint16_t level, bool force);
  void SetMode(uint8_t skip);

  uint32_t GetMaxFrameRate(uint32_t resolution) override {
    return jv17::kMaxFrameRate[resolution < 2 ? resolution : 2];
  }

  // The restart on the recovery event: sensor start (whatever its result),
  // speed and gain; the window stays as written.
  void OnEvent(uint32_t code) override;

  HRESULT InitSensor();
  void WriteSensorTiming();
  void ApplySpeed(uint16_t level);
  HRESULT CalcExpoLines(uint32_t microseconds, uint16_t level);

 private:
  uint8_t Resolution() const;
  bool Skip() const { return !Helper() || Helper()->SamplingMode() != 0; }
};

}  // namespace brivo
