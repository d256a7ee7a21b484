// Register programming that single Sony-sensor models share with nobody but
// still reach through the common device layer: the line length, sensor window
// and shutter of Jv02, Jv03 and Jv05, and the pixel step of the GMCY frame
// conversion. The routines write only through CUsb's register operations; the
// model keeps its SonyLineState and calls them from its speed, exposure and
// window hooks.
#pragma once
#include <algorithm>
#include <cstdint>

#include "brivo/pylvex.h"
#include "usb/cusb.h"

namespace brivo {

class PLHlperBase;

// What the routines keep per camera; the model's exposure code reads it.
struct SonyLineState {
  int32_t lineLength = 0;   // the last line length the sensor took
  uint8_t mode = 0;         // readout mode: 0, or 1 (any non-zero value reads as 1)
  int32_t frameHeight = 0;  // height of the current hardware window
};

// A window routine's arguments, as the model's window hook derives them from
// a region rectangle.
struct SonyWindow {
  int32_t width = 0, height = 0, x = 0, y = 0;
  bool operator==(const SonyWindow&) const = default;
};

// Jv03 counts y from the bottom of its 1920 x 1080 sensor; the all-zero
// rectangle is the whole sensor.
SonyWindow WindowFromRoiJv03(const RoiRect& r);
// Jv05 counts x from the right edge at full resolution; the all-zero
// rectangle is the resolution's full size.
SonyWindow WindowFromRoiJv05(const RoiRect& r, bool fullResolution, int32_t fullWidth, int32_t fullHeight);

// Line lengths of the speed levels (pure table look-ups).
int32_t LineLengthJv03(uint32_t speed, bool highBitDepth, bool usb2);
int32_t LineLengthJv05(uint32_t speed, uint8_t mode, bool highBitDepth, bool usb2, bool newFpga);

// Writes the speed's line length to FPGA 0x8000 and stores it. The model's
// speed hook re-applies the exposure time afterwards.
HRESULT SetLineLengthJv03(CUsb& dev, const PLHlperBase& helper, SonyLineState& st, uint32_t speed);

// Programs the sensor window through FPGA 0x1002 and the FPGA's frame size,
// stores h as the frame height and re-applies the helper's current speed
// through its speed hook (forced).
HRESULT SetWindowJv03(CUsb& dev, PLHlperBase& helper, SonyLineState& st, int32_t w, int32_t h, int32_t x,
                      int32_t yFromBottom);

// Writes the speed's line length to the sensor (held by 0x3001) and stores it;
// from FPGA version 0x0500 on re-applies the analogue gain. A device whose
// version cannot be read counts as an older FPGA.
HRESULT SetLineLengthJv05(CUsb& dev, PLHlperBase& helper, SonyLineState& st, uint32_t speed);

// Mode 0 programs the sensor window and the FPGA's frame size, mode 1 only
// the FPGA's crop; then as SetWindowJv03.
HRESULT SetWindowJv05(CUsb& dev, PLHlperBase& helper, SonyLineState& st, int32_t w, int32_t h, int32_t x, int32_t y);

// Frame length and shutter of Jv02 for an exposure in microseconds, from the
// stored line length and mode, written as one held group (0x3007).
HRESULT SetShutterJv02(CUsb& dev, const SonyLineState& st, uint32_t exposureUs);

// The three colour values of one GMCY sample group, clamped to the depth.
constexpr void GmcyToRgb(int32_t luma, int32_t d1, int32_t d2, int32_t& out1, int32_t& out2, int32_t& out3, int depth) {
  const int64_t y = luma, a = d1, b = d2;
  const int64_t maximum = (int64_t{1} << std::clamp(depth, 0, 30)) - 1;
  auto fit = [maximum](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, maximum)); };
  out1 = fit(y + 2 * a + (b >> 1));
  out2 = fit(2 * y + b - a);
  out3 = fit(y - (a >> 1) - 2 * b);
}

}  // namespace brivo
