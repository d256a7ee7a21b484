// The USB3 models of the CMOS family: what they share (the open step with its
// settle pause, the trailer byte of firmware revisions above 2, the frame read
// and the link test), and Jv17 (2560 x 1922, 1280 x 960 and 640 x 480 binned
// or skipped, speed levels 0 to 6) as its tables.
#pragma once
#include <atomic>
#include <cstdint>

#include "models/cmos/cmos.h"

namespace brivo {

// The shared skeleton; a model adds its sensor programming.
class CUsb3Cmos : public CCmos {
 public:
  using CCmos::CCmos;

  // Opens once without the init pulse and lets the camera settle.
  HRESULT OpenDevice();
  // One read of block-sized pieces; the trailer byte comes after the image.
  int32_t ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect* region,
                    const std::atomic<uint8_t>* running, uint32_t timeoutMs);

  bool Trailer() const { return trailer_; }

 protected:
  // The grabber's recovery event (a frame read that failed with -4) while
  // the device is open; it lets the camera settle 50 ms before the restart.
  bool RecoveryEvent(uint32_t code);
  // Firmware above revision 2 sends one byte after each frame.
  void LearnTrailer() { trailer_ = revision > 2; }
  uint32_t blockLines_ = 32;

 private:
  std::atomic<bool> trailer_{false};
};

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
