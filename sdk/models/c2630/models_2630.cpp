/*
 * Programs the three cameras of the 2630 family, each with its own timing write, clock step and
 * conversions of exposure and gain to register codes. WriteSensorTiming turns a window into sensor
 * registers, gives the 2630 chip matching numbers, stores the line length in line_ and ends by
 * forcing the exposure again. SetExpoTime divides by that line_, so it must hold the new length
 * before the exposure is forced. Jv23V2 and Jv25V2 change speed at once through ClockStep, while
 * Jv24V2 stores the level and marks the region pending.
 */
#include "models/c2630/models_2630.h"

#include <algorithm>
#include <cmath>

#include "base/clock.h"

namespace brivo {

using namespace m2630;

namespace {

uint8_t Lo(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }

// Floors and saturates at the 32-bit top, because converting a larger long double to uint32_t is
// undefined. Callers add 0.5 first, which makes the floor round to nearest.
uint32_t Rounded(long double v) { return v >= 4294967295.0L ? 0xFFFFFFFFu : static_cast<uint32_t>(std::floor(v)); }

}  // namespace

// An all-zero rectangle stands for the whole resolution. With minWidth 192 on a large resolution,
// {13, 5, 13, 77} first becomes columns 8 to 16 and rows 4 to 78, then the right edge moves to
// 200.
RoiRect AlignWindow2630(const RoiRect& r, int32_t resWidth, int32_t resHeight, int32_t minWidth) {
  if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return RoiRect{0, 0, resWidth, resHeight};
  RoiRect a = r;
  // Each edge moves outward, so the aligned window still covers the requested one: rows to even
  // numbers, columns to multiples of 8.
  a.top = r.top & ~1;
  a.bottom = (r.bottom + 1) & ~1;
  a.left = r.left / 8 * 8;
  a.right = (r.right + 7) / 8 * 8;
  if ((a.left == 0 && a.right == 0) || a.right - a.left < minWidth) {
    // The side with more room grows, and on a tie the left edge moves. Both edges stay multiples
    // of 8 because the minimum widths in use, 192 and 80, are multiples of 8 too.
    if (resWidth - a.right > a.left)
      a.right = a.left + minWidth;
    else
      a.left = a.right - minWidth;
  }
  if (a.bottom - a.top < 32) {
    if (resHeight - a.bottom > a.top)
      a.bottom = a.top + 32;
    else
      a.top = a.bottom - 32;
  }
  return a;
}

// ---- Jv23V2 ----------------------------------------------------------------------------

CJv23V2::CJv23V2(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record,
                 const char* id, uint32_t transferSlots)
    : C2630(resolution, block, bulkEndpoint, record, id, transferSlots, kJv23V2Steps) {
  BRIVO_DEVICE_CLASS(CJv23V2);
}

// Table A ends with a pause entry of 30, so table B must stay a second call after it.
HRESULT CJv23V2::WriteSensorTables() {
  HRESULT hr = WriteSensorTable(kJv23V2TableA, static_cast<uint32_t>(std::size(kJv23V2TableA)));
  if (hr < 0) return hr;
  return WriteSensorTable(kJv23V2TableB, static_cast<uint32_t>(std::size(kJv23V2TableB)));
}

// Sensor registers count sensor pixels, hence the scale, while the 2630 chip gets output pixels.
// The sensor's window registers are written inside the 0x0104 hold, which has to be released
// before the chip is set up.
void CJv23V2::WriteSensorTiming(uint16_t w, uint16_t h, uint16_t x, uint16_t y) {
  const uint8_t i = Resolution();
  const Jv23V2Grid& g = kJv23V2Grids[i <= 2 ? i : 0];
  const bool skip = Helper() && Helper()->SamplingMode() != 0;
  const uint32_t s = g.scale;
  const uint16_t c = static_cast<uint16_t>(w + g.outExtra);
  const uint16_t f = static_cast<uint16_t>(h + g.frameExtra);
  {
    // Setting the grid's length drops any doubling left by SetExpoTime. The lock covers only this
    // assignment and is free again before ClockStep, since SetExpoTime takes the same
    // non-recursive mutex.
    std::lock_guard<std::mutex> l(lineLock_);
    line_ = g.line;
  }
  bWriteSensor(0x0104, 0x0100);
  bWriteSensor(0x300C, g.line);
  // At index 1 (scale 2), x = 100 and w = 1000 give a start of 292 and an end of 2297.
  bWriteSensor(0x0344, static_cast<uint16_t>(s * x + 92));
  bWriteSensor(0x0348, static_cast<uint16_t>(s * x + s * w + g.colEndExtra));
  bWriteSensor(0x0346, static_cast<uint16_t>(s * y + 4));
  bWriteSensor(0x034A, static_cast<uint16_t>(s * y + s * h + g.rowEndExtra));
  bWriteSensor(0x034C, c);
  bWriteSensor(0x034E, static_cast<uint16_t>(h + g.outExtra));
  bWriteSensor(0x3040, skip ? g.readSkip : g.readBin);
  bWriteSensor(0x300A, f);
  bWriteSensor(0x3170, 0x0071);
  bWriteSensor(0x0104, 0);
  bWriteSensor(0x301A, 0x10DE);
  bWrite2630(0x2741, g.g2741);
  bWrite2630(0x2742, g.g2742);
  // The chip takes the blanking, not the line: at index 0 with w = 1000 it is 8200 - 1008 = 7192.
  // The frame length equals the one in 0x300A.
  Write2630Word(0x2743, static_cast<uint16_t>(g.line - c));
  Write2630Word(0x2745, f);
  for (uint16_t k = 0; k < 4; ++k) bWrite2630(static_cast<uint16_t>(0x2747 + k), g.g2747[k]);
  for (uint16_t k = 0; k < 9; ++k) bWrite2630(static_cast<uint16_t>(0x2710 + k), g.t2710[k]);
  bWrite2630(0x2720, g.p2720);
  bWrite2630(0x2721, 0);
  bWrite2630(0x2722, g.p2720);
  bWrite2630(0x2723, 0);
  Write2630Word(0x2724, w);
  Write2630Word(0x2726, h);
  ClockStep(Speed());
}

HRESULT CJv23V2::FinalWrites(Stage stage) {
  if (stage == Stage::kResolution) return S_OK;  // the sensor-mode load wrote them after its timing
  bWriteSensor(0x301D, 0x0100);
  return bWriteSensor(0x301A, 0x50DC);
}

// The level is stored before the exposure is forced, because SetExpoTime picks its clock from
// Speed(). A level above 3 leaves 0x0306 as it is.
void CJv23V2::ClockStep(uint16_t level) {
  if (Helper()) Helper()->StoreSpeedLevel(level);
  bWriteSensor(0x0100, 0x0001);
  if (level < std::size(kJv23V2ClockReg)) bWriteSensor(0x0306, kJv23V2ClockReg[level]);
  bWriteSensor(0x0100, 0x0101);
  if (Helper()) Helper()->ForceExpoProcTime();
}

void CJv23V2::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  ClockStep(level);
}

HRESULT CJv23V2::SetExpoTime(uint32_t microseconds) {
  const uint16_t level = std::min<uint16_t>(Speed(), 3);
  std::lock_guard<std::mutex> l(lineLock_);
  uint32_t line = line_ ? line_ : kJv23V2Grids[0].line;
  uint64_t n = Rounded(static_cast<long double>(microseconds) * kJv23V2ClockMHz[level] / line + 0.5L);
  // The shutter register has 16 bits: a longer line takes the count instead.
  while (n > 0xFFFF && line <= 0x7FFF) {
    line *= 2;
    n /= 2;
  }
  if (line != line_) {
    line_ = static_cast<uint16_t>(line);
    bWriteSensor(0x300C, line_);
  }
  return bWriteSensor(0x3012, static_cast<uint16_t>(std::min<uint64_t>(n, 0xFFFF)));
}

// The first and last channels take the plain gain, the middle two a scaled one: at 100 the codes
// for 0x3056 and 0x305A are 0x1069 and 0x10D2. The hold is released even after a failed gain
// write, and only that last write's result is returned.
HRESULT WriteJv23Gains(CCmos& dev, uint16_t g) {
  dev.bWriteSensor(0x0104, 0x0100);
  dev.bWriteSensor(0x3056, Jv23GainCode(g));
  dev.bWriteSensor(0x3058, Jv23GainCode(Scaled(1.15, g)));
  dev.bWriteSensor(0x305A, Jv23GainCode(Scaled(1.58, g)));
  dev.bWriteSensor(0x305C, Jv23GainCode(g));
  return dev.bWriteSensor(0x0104, 0);
}

HRESULT CJv23V2::SetExpoAGain(uint16_t g) { return WriteJv23Gains(*this, g); }

RoiRect CJv23V2::AlignRoi(const RoiRect& r) {
  const uint8_t i = Resolution();
  return AlignWindow2630(r, ResWidth(i), ResHeight(i), 192);
}

// ---- Jv24V2 ----------------------------------------------------------------------------

CJv24V2::CJv24V2(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record,
                 const char* id, uint32_t transferSlots)
    : C2630(resolution, block, bulkEndpoint, record, id, transferSlots, kJv24V2Steps) {
  BRIVO_DEVICE_CLASS(CJv24V2);
}

HRESULT CJv24V2::WriteSensorTables() {
  return WriteSensorTable(kJv24V2Table, static_cast<uint32_t>(std::size(kJv24V2Table)));
}

void CJv24V2::WriteSensorTiming(uint16_t w, uint16_t h, uint16_t x, uint16_t y) {
  const uint8_t i = Resolution();
  if (i > 2) {
    // With line_ at 0, SetExpoTime writes 0 rows instead of dividing by zero.
    line_ = 0;
    vblank_ = 0;
    return;
  }
  const Jv24V2Grid& g = kJv24V2Grids[i];
  const uint16_t s = Speed();
  columns_ = static_cast<uint16_t>(w + g.colExtra);
  uint16_t hb = 0, vb = 0;
  if (s <= 5) {
    const Blanking& b = kJv24V2Blanking[s][i == 0 ? 0 : 1];
    bWriteSensor(0x0A, b.divider);
    hb = b.h;
    vb = b.v;
  }
  // Narrow windows are held at the grid's minimum. At index 0, w = 2048 at speed 0 gives 369 + 899
  // + 2057 = 3325, while w = 16 at speed 5 gives 494 and is raised to 647.
  const uint16_t line = std::max<uint16_t>(static_cast<uint16_t>(g.base + hb + columns_), g.minimum);
  line_ = line;
  vblank_ = vb;
  bWriteSensor(0x05, hb);
  bWriteSensor(0x06, vb);
  const uint32_t k = g.scale;
  bWriteSensor(0x01, static_cast<uint16_t>(k * y + g.rowStart));
  bWriteSensor(0x02, static_cast<uint16_t>(k * x + g.colStart));
  bWriteSensor(0x03, static_cast<uint16_t>(k * h + g.rowsExtra));
  bWriteSensor(0x04, static_cast<uint16_t>(k * columns_ - 1));
  bWriteSensor(0x22, g.mode);
  bWriteSensor(0x23, g.mode);
  const uint16_t f = static_cast<uint16_t>(h + vblank_ + g.frameExtra);
  const uint16_t blank = static_cast<uint16_t>(line - columns_);
  // Lengths are split into a low byte and a few high bits: 3325 is 0xCFD, sent as 0xFD and 0x0C.
  bWrite2630(0x2741, Lo(line));
  bWrite2630(0x2742, (line >> 8) & 0x0F);
  bWrite2630(0x2743, Lo(blank));
  bWrite2630(0x2744, (blank >> 8) & 0x03);  // the device takes two bits here
  bWrite2630(0x2745, Lo(f));
  bWrite2630(0x2746, (f >> 8) & 0x0F);
  bWrite2630(0x2747, Lo(vblank_));
  bWrite2630(0x2748, (vblank_ >> 8) & 0x03);
  bWrite2630(0x2749, 100);
  bWrite2630(0x274A, 0);
  for (uint16_t n = 0; n < 9; ++n) bWrite2630(static_cast<uint16_t>(0x2710 + n), kJv24V2Timing2710[n]);
  bWrite2630(0x2720, g.p2720);
  bWrite2630(0x2721, 0);
  bWrite2630(0x2722, g.p2720);
  bWrite2630(0x2723, 0);
  Write2630Word(0x2724, w);
  Write2630Word(0x2726, h);
  if (Helper()) Helper()->ForceExpoProcTime();
}

// The level selects both divider and blanking, which WriteSensorTiming writes together, so the
// region must be marked pending for the level to reach the sensor.
void CJv24V2::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  if (Helper()) Helper()->StoreSpeedLevel(level);
  MarkRoiPending();
}

HRESULT CJv24V2::SetExpoTime(uint32_t microseconds) {
  const uint16_t line = line_;
  uint64_t n = 0;
  if (line) n = (static_cast<uint64_t>(microseconds) * Jv24ClockMHz(Speed()) + line / 2) / line;
  // The shutter register has 16 bits: a longer time is held at its top, never wrapped.
  return bWriteSensor(0x09, static_cast<uint16_t>(std::min<uint64_t>(n, 0xFFFF)));
}

HRESULT CJv24V2::SetExpoAGain(uint16_t percent) {
  const uint16_t code = Jv24GainCode(percent);
  HRESULT hr = S_OK;
  for (uint16_t reg = 0x2B; reg <= 0x2E; ++reg) hr = bWriteSensor(reg, code);
  return hr;
}

// Only columns are aligned, outward to multiples of 8. There is no minimum width here; the minimum
// line length in WriteSensorTiming covers narrow windows.
RoiRect CJv24V2::AlignRoi(const RoiRect& r) {
  RoiRect a = r;
  a.left = r.left / 8 * 8;
  a.right = (r.right + 7) / 8 * 8;
  return a;
}

// ---- Jv25V2 ----------------------------------------------------------------------------

CJv25V2::CJv25V2(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record,
                 const char* id, uint32_t transferSlots)
    : C2630(resolution, block, bulkEndpoint, record, id, transferSlots, kJv25V2Steps) {
  BRIVO_DEVICE_CLASS(CJv25V2);
}

HRESULT CJv25V2::WriteSensorTables() {
  return WriteSensorTable(kJv25V2Table, static_cast<uint32_t>(std::size(kJv25V2Table)));
}

void CJv25V2::WriteSensorTiming(uint16_t w, uint16_t h, uint16_t x, uint16_t y) {
  const uint8_t i = Resolution();
  if (i > 2) return;
  const Jv25V2Grid& g = kJv25V2Grids[i];
  const bool skip = Helper() && Helper()->SamplingMode() != 0;
  const uint32_t k = g.scale;
  bWriteSensor(0x01, static_cast<uint16_t>(k * y + g.rowStart));
  bWriteSensor(0x02, static_cast<uint16_t>(k * x + g.colStart));
  bWriteSensor(0x03, static_cast<uint16_t>(k * h + g.rowsExtra));
  // At index 1 (scale 2), w = 1280 gives 2 x 1280 + 31 = 2591.
  bWriteSensor(0x04, static_cast<uint16_t>(k * w + g.colsExtra));
  bWriteSensor(0x05, skip ? g.hSkip : g.hBin);
  bWriteSensor(0x06, 16);
  bWriteSensor(0x22, skip ? g.modeSkip : g.modeBin);
  bWriteSensor(0x23, skip ? g.modeSkip : g.modeBin);
  const auto line = static_cast<uint16_t>(w + (skip ? g.lineSkip : g.lineBin));
  // Stored before ClockStep, whose forced exposure divides by it. At index 2 with w = 640 it is
  // 1848 when skipping and 3848 otherwise.
  line_ = line;
  const uint16_t f = static_cast<uint16_t>(h + g.frameExtra);
  bWrite2630(0x2741, Lo(line));
  bWrite2630(0x2742, (line >> 8) & 0x0F);
  bWrite2630(0x2743, skip ? g.g2743Skip : g.g2743Bin);
  bWrite2630(0x2744, g.g2744);
  bWrite2630(0x2745, Lo(f));
  bWrite2630(0x2746, (f >> 8) & 0x0F);
  bWrite2630(0x2747, 16);
  bWrite2630(0x2748, 0);
  bWrite2630(0x2749, 3);
  bWrite2630(0x274A, 0);
  bWrite2630(0x2710, 115);
  for (uint16_t n = 0; n < 4; ++n) bWrite2630(static_cast<uint16_t>(0x2711 + n), g.t2711[n]);
  bWrite2630(0x2715, 0);
  bWrite2630(0x2716, 64);
  bWrite2630(0x2717, 16);
  bWrite2630(0x2718, 64);
  bWrite2630(0x2720, g.p2720);
  bWrite2630(0x2721, 0);
  bWrite2630(0x2722, g.p2722);
  bWrite2630(0x2723, 0);
  Write2630Word(0x2724, w);
  Write2630Word(0x2726, h);
  ClockStep(Speed());
}

HRESULT CJv25V2::FinalWrites(Stage stage) {
  if (stage == Stage::kInit) return S_OK;
  return bWriteSensor(0x0B, 1);
}

void CJv25V2::ClockStep(uint16_t level) {
  if (Helper()) Helper()->StoreSpeedLevel(level);
  uint16_t m = kJv25V2Multiplier[std::min<uint16_t>(level, 6)];
  // Reduced resolutions run at twice the multiplier, and SetExpoTime doubles its clock to match;
  // change both together. Level 6 gives 0x2001 at index 0 and 0x4001 at the others.
  if (Resolution() != 0) m = static_cast<uint16_t>((2 * m) & 0xFF);
  bWriteSensor(0x10, 0x0051);
  bWriteSensor(0x11, static_cast<uint16_t>(m * 256 + 1));
  bWriteSensor(0x12, 0x0007);
  // The pause separates the new multiplier from the 0x53 write and blocks the calling thread for
  // 30 ms.
  SleepMs(30);
  bWriteSensor(0x10, 0x0053);
  if (Helper()) Helper()->ForceExpoProcTime();
}

void CJv25V2::SetSpeed(uint16_t level, bool force) {
  if (!force && level == Speed()) return;
  ClockStep(level);
}

HRESULT CJv25V2::SetExpoTime(uint32_t microseconds) {
  uint32_t clock = kJv25V2ClockMHz[std::min<uint16_t>(Speed(), 6)];
  if (Resolution() != 0) clock *= 2;
  const uint16_t line = line_;
  uint32_t n = 0;
  if (line) {
    const long double v = static_cast<long double>(clock) * microseconds / line + 0.5L;
    n = v >= 4294967296.0L ? 0 : Rounded(v);
  }
  bWriteSensor(0x08, (n >> 16) & 0x0F);
  return bWriteSensor(0x09, static_cast<uint16_t>(n & 0xFFFF));
}

// The outer registers take the plain gain and the middle two a scaled one: at 200 that is code 280
// for 0x2B and 289 for 0x2C.
HRESULT CJv25V2::SetExpoAGain(uint16_t g) {
  bWriteSensor(0x2B, Jv25GainCode(g));
  bWriteSensor(0x2C, Jv25GainCode(Scaled(1.41, g)));
  bWriteSensor(0x2D, Jv25GainCode(Scaled(1.42, g)));
  return bWriteSensor(0x2E, Jv25GainCode(g));
}

RoiRect CJv25V2::AlignRoi(const RoiRect& r) {
  const uint8_t i = Resolution();
  return AlignWindow2630(r, ResWidth(i), ResHeight(i), 80);
}

}  // namespace brivo
