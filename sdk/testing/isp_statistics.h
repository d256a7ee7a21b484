// The statistics a camera's ISP sends behind each frame: the sums of red,
// green and blue over its auto-exposure window and over its white-balance
// window, three little-endian 64-bit words each. Shared by the device sides
// of the cameras with an ISP.
#pragma once
#include <cstdint>
#include <vector>

#include "testing/camera_emulator.h"
#include "testing/scene_sensor.h"

namespace brivo::testing {

struct IspWindow {
  uint32_t left, top, width, height;
};

// FPGA addresses of the ISP's windows (four registers 0x200 apart: left / 4,
// top, width / 4, height), its white-balance switch and gains (256 = 1).
inline constexpr uint16_t kIspAeWindow = 0x7200, kIspAwbWindow = 0x3200;
inline constexpr uint16_t kIspWbEnable = 0xFC00;
inline constexpr uint16_t kIspWbGain[3] = {0xD400, 0xD600, 0xD800};  // red, green, blue
// Its colour matrix: a switch, and nine coefficients 0x200 apart, row by row,
// signed in steps of 1/1023.
inline constexpr uint16_t kIspMatrixEnable = 0xF800, kIspMatrix = 0x6000;

// What the ISP does to the sensor's colours as fpga(address) has it
// programmed, into the readout: its white-balance gains, then its colour
// matrix, each where switched on.
template <class Fpga>
void IspColour(Fpga fpga, SensorReadout* r) {
  for (int c = 0; c < 3; ++c) r->ispGain[c] = (fpga(kIspWbEnable) & 1) ? fpga(kIspWbGain[c]) / 256.0 : 1;
  for (int i = 0; i < 9; ++i)
    r->colour[i] = (fpga(kIspMatrixEnable) & 1)
                       ? static_cast<int16_t>(fpga(static_cast<uint16_t>(kIspMatrix + 0x200 * i))) / 1023.0
                       : (i % 4 == 0);
}

// A window from its four register values; the whole image when none is set.
// Clamped to the image.
IspWindow IspWindowOf(const uint32_t values[4], const SensorReadout& r);

// The request 218 pairs of both windows where the host sent them: read from
// the emulator's ISP register file in FrameStart, under the emulator's lock.
struct IspPairs {
  uint32_t ae[4] = {}, awb[4] = {};
};
IspPairs ReadIspPairs(CameraEmulator* cam);

// The window at base from its pairs, else from the FPGA registers
// fpga(address) answers.
template <class Fpga>
IspWindow IspWindowAt(const IspPairs& pairs, uint16_t base, Fpga fpga, const SensorReadout& r) {
  const uint32_t* p = base == kIspAeWindow ? pairs.ae : pairs.awb;
  uint32_t v[4];
  bool set = false;
  for (int i = 0; i < 4; ++i) {
    v[i] = p[i];
    set = set || v[i] != 0;
  }
  if (!set)
    for (int i = 0; i < 4; ++i) v[i] = fpga(static_cast<uint16_t>(base + 0x200 * i));
  return IspWindowOf(v, r);
}

// The means of the samples at the sites of each colour inside the window of
// a frame as sent.
void FrameMeans(const std::vector<uint8_t>& frame, const SensorReadout& r, const IspWindow& w, double mean[3]);
// Writes the 24 bytes of one window's sums at out: each as if every pixel had
// all three colours (a colour's mean, of samples of the readout's depth,
// times the window's area), in units of measureBits-bit samples.
void PutIspSums(const double mean[3], const SensorReadout& r, const IspWindow& w, uint32_t measureBits, uint8_t* out);

}  // namespace brivo::testing
