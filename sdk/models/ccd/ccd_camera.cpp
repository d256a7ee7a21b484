/*
 * Turns a model's data record into a camera setup and into device writes for gain, exposure,
 * timing and mode changes. CcdSwitchMode sits on top: it loads timing through CcdLoadTiming and
 * then, by revision and model, writes exposure and gain itself, calls the two setters, or sets
 * reapply. Timing comes first because the tables can write the same gain and shutter registers.
 * Model differences follow the fields of CcdModelData and its code, while dev.fpgaV2 selects
 * register pairs and write layout. The exposure and mode paths keep the first failure and still
 * send the remaining writes.
 */
#include "models/ccd/ccd_camera.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string_view>

namespace brivo {

namespace {

constexpr uint16_t kCcdGainMax = 500;

double ClockMHz(uint16_t speed) { return speed == 0 ? kSlowClockMHz : kFastClockMHz; }

struct FrameSplit {
  uint32_t frames;
  uint32_t rest;  // microseconds
};
FrameSplit SplitFrames(uint32_t t, double period) {
  // Without a usable period the whole time stays in rest. Otherwise 500000 us at a period of
  // 232066.88 gives 2 frames and 35867 us.
  if (period <= 0) return {0, t};
  const uint32_t n = static_cast<uint32_t>(t / period);
  return {n, t - static_cast<uint32_t>(n * period)};
}

bool Is(const CcdModelData& m, std::string_view code) { return code == m.code; }

// Logs a failed write where the hooks' callers see only the result.
HRESULT Logged(const char* what, int32_t r) {
  if (r < 0) BRIVO_ERROR("%s: write failed, %d", what, r);
  return r < 0 ? r : S_OK;
}

// The default colour matrices go with the white-balance gains: every model
// with the same gains has the same matrix (Jv11, monochrome, carries Jv10's).
struct MatrixOfGains {
  // The red gain alone is the lookup key, so it has to stay unique in kMatrices.
  int32_t red;
  double matrix[9];
};
constexpr MatrixOfGains kMatrices[] = {
    {317, {1.267239, -0.312888, -0.028034, -0.093572, 1.189703, -0.1849, 0.078343, -0.444512, 1.24067}},
    {337, {1.61359, -0.576641, -0.0369465, -0.246383, 1.64853, -0.402151, 0.0333748, -0.752198, 1.71882}},
    {78, {1.035416, -0.201492, 0.166076, -0.241309, 1.310634, -0.069325, -0.048737, -0.257595, 1.306332}},
    {352, {1.54096, -0.529985, -0.0109804, -0.224953, 1.48832, -0.263372, 0.0341369, -0.733514, 1.69938}},
    {360, {1.52735, -0.588822, 0.0614695, -0.255836, 1.67844, -0.422601, 0.031961, -0.795947, 1.76398}},
    {368, {1.34701, -0.322637, -0.031562, -0.103847, 1.356682, -0.277828, 0.087038, -0.516015, 1.340615}},
    {379, {1.65185, -0.591291, -0.0605603, -0.194473, 1.6106, -0.416127, -0.00247032, -0.797703, 1.80017}},
    {397, {1.493814, -0.469627, -0.066095, -0.185461, 1.452483, -0.345314, 0.060192, -0.581342, 1.465509}},
};

}  // namespace

void CcdDefaultMatrix(const CcdModelData& m, double out[9]) {
  std::fill(out, out + 9, 0.0);
  for (const MatrixOfGains& g : kMatrices)
    if (m.wb[0] && g.red == m.wb[0]) std::copy(g.matrix, g.matrix + 9, out);
}

// Builds a model's setup on first use and caches it by the record's address, so the record must
// stay in place. The returned reference outlives the lock because map nodes don't move and no
// entry is erased.
const ModelSetup& CcdSetup(const CcdModelData& m) {
  static std::mutex lock;  // guards setups
  static std::map<const CcdModelData*, ModelSetup> setups;
  std::lock_guard<std::mutex> l(lock);
  auto it = setups.find(&m);
  if (it != setups.end()) return it->second;
  ModelSetup s;
  s.rawFrameSize = m.rawFrame;
  s.startResolution = 0;
  s.startSpeed = m.maxSpeed;
  s.bayer = m.bayer;
  s.expMin = m.expMin;
  s.expMax = m.expMax;
  s.expDef = m.expDef;
  s.gainMin = 100;
  s.gainMax = kCcdGainMax;
  s.gainDef = 100;
  s.triggerModeTime = m.triggerTime;
  s.aeMaxTime = m.aeMaxTime;
  s.aeMaxGain = kCcdGainMax;
  if (m.wb[0]) {
    std::copy(m.wb, m.wb + 3, s.initWb);
    std::copy(m.wb, m.wb + 3, s.defWbAnswer);
    // The colour models process with the matrix they answer as their default.
    if (m.colour) CcdDefaultMatrix(m, s.matrix);
  } else {
    // A zero first gain marks a model without gains of its own: it gets 256 for the three and an
    // all-zero matrix.
    std::fill(s.initWb, s.initWb + 3, 256);
    std::fill(std::begin(s.matrix), std::end(s.matrix), 0.0);
  }
  s.blackLevel = 3;
  s.toneCurve = m.colour;
  s.perResolutionExposure = Is(m, "Jv38") || Is(m, "Jv39") || Is(m, "Jv40");
  s.linear8 = m.linear ? CcdLinearTable(m.linear) : nullptr;
  return setups.emplace(&m, s).first->second;
}

// The percentage is scaled by gainBase with rounding, then coded in steps of 0.0351 dB above 6 dB.
// With a base of 200, g = 200 gives b = 400, 12.04 dB and code 172. Outside 100 to 500 percent of
// the base the model's fallback is returned.
uint16_t CcdGainCode(const CcdModelData& m, uint16_t g) {
  const uint32_t b = (static_cast<uint32_t>(g) * m.gainBase + 50) / 100;
  if (b < m.gainBase || b > 5 * m.gainBase) return static_cast<uint16_t>(m.gainFallback);
  return static_cast<uint16_t>((20.0 * std::log10(b / 100.0) - 6.0) / 0.0351);
}

HRESULT CcdSetExpoAGain(CCcd& dev, const CcdModelData& m, uint16_t g) {
  const uint16_t v = CcdGainCode(m, g);
  // Case 1 stays on register 1, case 2 follows the FPGA generation, and the rest use register 5 in
  // the five-byte form whatever dev.fpgaV2 says.
  switch (m.gainRegister) {
    case 1:
      return Logged("PLHlperSetExpoAGain", dev.WriteFpgaMasked(1, v));
    case 2:
      return Logged("PLHlperSetExpoAGain", dev.WriteFpgaMasked(dev.fpgaV2 ? 5 : 1, v));
    default:
      return Logged("PLHlperSetExpoAGain", dev.WriteFpgaMaskedV2(5, v));
  }
}

// Depending on the family, the time is split into whole frames and a line, limited to one frame,
// or given a longer frame. The line written is a line count less the exposed lines, so a longer
// exposure gives a smaller number. lineClocks and minFrame matter only to Jv10V3 and Jv08V4, which
// need a non-zero lineClocks.
HRESULT CcdSetExpoTime(CCcd& dev, const CcdModelData& m, uint32_t t, uint16_t speed, uint32_t index, uint8_t status,
                       uint32_t lineClocks, uint32_t minFrame) {
  const double f = ClockMHz(speed);
  const bool slow = speed == 0;
  HRESULT hr = S_OK;
  auto w = [&](uint32_t reg, uint32_t v) {
    const int32_t r = dev.WriteFpgaMasked(reg, v);
    if (r < 0 && hr >= 0) hr = r;
  };
  switch (m.expo) {
    case CcdExpoFamily::kE1: {
      const FrameSplit s = SplitFrames(t, slow ? m.periodSlow : m.periodFast);
      w(98, s.frames);
      const uint64_t clocks = Is(m, "Jv35") ? uint64_t{s.rest} * (slow ? 8 : 16) : static_cast<uint64_t>(s.rest * f);
      const uint32_t sub = clocks <= m.c0 ? 0 : static_cast<uint32_t>((clocks - m.c0) / m.lineClocks);
      w(99, (m.lines - std::min(sub, m.lines)) << 12);
      break;
    }
    case CcdExpoFamily::kE2: {
      double period = dev.fpgaV2 ? (slow ? m.periodSlowV2 : m.periodFastV2) : (slow ? m.periodSlow : m.periodFast);
      uint32_t n = dev.fpgaV2 ? m.linesV2 : m.lines;
      if (Is(m, "Jv39") && index != 0) {
        period = slow ? 206769.1469598134 : 206769.1469598134 / 2;
        n = 1022;
      }
      const FrameSplit s = SplitFrames(t, period);
      if (dev.fpgaV2)
        w(99, s.frames + 4096);
      else
        w(98, s.frames);
      // The split takes the remainder in microseconds and returns its whole lines.
      const ExpoLines lines =
          CalcExpoLines(m.split, s.rest, static_cast<uint8_t>(speed), dev.fpgaV2, static_cast<uint8_t>(index));
      const int64_t v = static_cast<int64_t>(n) - lines.lines;
      // The clamp keeps a line count above n from turning into a huge unsigned value.
      w(dev.fpgaV2 ? 100 : 99, static_cast<uint32_t>(std::max<int64_t>(v, 0)) << 12);
      break;
    }
    case CcdExpoFamily::kE3: {
      const uint32_t frameLines = index == 0 ? 2060 : (dev.fpgaV2 ? 1066 : 938);
      double period =
          dev.fpgaV2 ? frameLines * 225.30765040298363 : (index == 0 ? 459817.57483482565 : 209373.24524032354);
      // Line lengths are in fast-clock units, hence doubled at slow speed while the clock factor
      // stays fast. With fpgaV2, index 0, speed 1 and t = 500000: 2 frames, 35867 us left, 318
      // lines, so register 99 gets 4098 and register 100 gets 1741 << 12.
      const uint32_t d = dev.fpgaV2 ? (slow ? 6452 : 3226) : (slow ? 6392 : 3196);
      if (speed == 1) period /= 2;
      const FrameSplit s = SplitFrames(t, period);
      const uint16_t sub = static_cast<uint16_t>(s.rest * kFastClockMHz / d);
      const uint32_t line = static_cast<uint32_t>(std::max<int32_t>(0, static_cast<int32_t>(frameLines - 1) - sub));
      if (dev.fpgaV2) {
        w(99, s.frames + 4096);
        w(100, line << 12);
      } else {
        w(98, s.frames);
        w(99, line << 12);
      }
      break;
    }
    case CcdExpoFamily::kE4: {
      // Status 1 picks registers 99 and 100, but the write layout still comes from dev.fpgaV2, so
      // the two have to agree; CcdSwitchMode sets the flag from status before its full-mode call.
      if (Is(m, "Jv38") && status == 1) {
        const double period = (index == 0 ? 126714.53115615092 : 40479.948596890674) / (slow ? 1 : 2);
        const FrameSplit s = SplitFrames(t, period);
        w(99, s.frames + 4096);
        const ExpoLines lines =
            CalcExpoLines(ExpoSplit::kJv38, s.rest, static_cast<uint8_t>(speed), true, static_cast<uint8_t>(index));
        const int64_t e = (index == 0 ? 817 : 251) - static_cast<int64_t>(lines.lines);
        w(100, static_cast<uint32_t>(std::max<int64_t>(e, 0)) << 12);
        break;
      }
      uint32_t d = 0, n = 0;
      if (Is(m, "Jv40")) {
        d = index == 0 ? 6064 : 7264;
        n = index == 0 ? 733 : (dev.fpgaV2 ? 250 : 219);
      } else {
        d = index == 0 ? 5088 : 10496;
        n = index == 0 ? 871 : 259;
      }
      if (!slow) d /= 2;
      const uint64_t clocks = static_cast<uint64_t>(t * kFastClockMHz);
      // No whole frames here: the exposure is limited to n lines. For Jv38 at index 0 and fast
      // speed, 10000 us is 112 lines of 2544 clocks, so 871 - 112 = 759 is written.
      const uint32_t lines = static_cast<uint32_t>(std::min<uint64_t>(clocks / d, n));
      w(Is(m, "Jv40") && dev.fpgaV2 ? 100 : 99, (n - lines) << 12);
      break;
    }
    case CcdExpoFamily::kE5: {
      const uint32_t i = index == 0 ? 0 : 1;
      uint64_t n = 0;
      uint32_t fmin = m.fmin[i];
      if (Is(m, "Jv10V3")) {
        n = static_cast<uint64_t>(t / (lineClocks / kFastClockMHz));
        fmin = minFrame;
      } else if (Is(m, "Jv08V4")) {
        const double x = t * kFastClockMHz - 520;
        n = x > 0 ? static_cast<uint64_t>(x / lineClocks) : 0;
        fmin = minFrame;
      } else if (m.e5Slow > 0) {
        n = static_cast<uint64_t>(t / (slow ? m.e5Slow : m.e5Fast));
      } else {
        n = static_cast<uint64_t>(t * f / m.e5Line[i]);
      }
      const uint64_t frame = n < fmin ? fmin : n + 1;
      auto r = dev.WriteFpgaMaskedV2(100, static_cast<uint32_t>((frame - n) << 12));
      if (r < 0 && hr >= 0) hr = r;
      if (Is(m, "Jv08V4")) {
        // The clocks left in the last line; a short rest is written as 107.
        const double x = t * kFastClockMHz - 520;
        int64_t rest = static_cast<int64_t>(lineClocks) -
                       static_cast<int64_t>(x - static_cast<double>(lineClocks) * static_cast<double>(n));
        if (rest <= 124) rest = 107;
        // The product puts rest at bit 13 and up and adds rest - 18 below it. With lineClocks 1145
        // and 1000 us, x is 28116.4, n is 24 and rest is 509, giving 4170219.
        r = dev.WriteFpgaMaskedV2(104, static_cast<uint32_t>(rest * 8193 - 18));
        if (r < 0 && hr >= 0) hr = r;
      }
      // The frame length goes out as two 16-bit halves ahead of the 9 = 1/0 strobe, after the line
      // in register 100.
      for (const auto& [reg, v] : {std::pair<uint16_t, uint16_t>{0, static_cast<uint16_t>(frame)},
                                   {1, static_cast<uint16_t>(frame >> 16)},
                                   {9, 1}}) {
        const HRESULT c = dev.bWriteFPGA(reg, v);
        if (c < 0 && hr >= 0) hr = c;
      }
      SleepMs(10);
      const HRESULT c = dev.bWriteFPGA(9, 0);
      if (c < 0 && hr >= 0) hr = c;
      break;
    }
  }
  if (hr < 0) BRIVO_ERROR("%s: write failed, 0x%08x", "PLHlperSetExpoTime", static_cast<uint32_t>(hr));
  return hr;
}

// Picks the table, write form and register substitutions from the model's open form. Of the
// caller's exposure only the shutter and gain values are taken; speed and the register flags are
// set here.
HRESULT CcdLoadTiming(CCcd& dev, const CcdModelData& m, uint32_t index, uint16_t speed, const TimingRun* exposure) {
  TimingRun run;
  if (exposure) {
    run.useTableValues = exposure->useTableValues;
    run.wholeFrames = exposure->wholeFrames;
    run.shutterLine = exposure->shutterLine;
    run.gainCode = exposure->gainCode;
  }
  run.speed = static_cast<uint8_t>(speed);
  run.plain48IsSpeed = true;
  run.plain55IsSpeed = true;
  // The built-in tables' clock registers follow the speed on these models only (the others write the table's).
  const bool clock54 = Is(m, "Jv11") || Is(m, "Jv13") || Is(m, "Jv14") || Is(m, "Jv12") || Is(m, "Jv36");
  const bool clock55 = Is(m, "Jv12") || Is(m, "Jv36") || Is(m, "Jv36V2");
  if (m.open == CcdOpenForm::kA || m.open == CcdOpenForm::kB) {
    run.value55Fast = 42;
    run.value55Slow = 34;
    run.plain55IsSpeed = clock55;
  }
  switch (m.open) {
    case CcdOpenForm::kA: {
      // With fpgaV2 set but no second table, the first one is sent; its entries still leave in the
      // five-byte layout, since WriteFpgaMasked checks the flag itself.
      const bool second = dev.fpgaV2 && m.second.entries;
      run.plain54IsSpeed = clock54 && !second;
      run.plain55IsSpeed = clock55 && second;
      const auto& t = CcdTimingTable(second ? m.second : m.first, false, false);
      return dev.LoadTimingTable(t.data(), t.size(), second, run);
    }
    case CcdOpenForm::kB: {
      // Unlike in LoadModeTable, a refused stop ends the load here. The results of the register
      // and strobe writes are dropped; the mode write's result is returned.
      HRESULT hr = dev.bWriteFPGA(8, 0);
      if (hr < 0) return hr;
      const auto& t = CcdTimingTable(m.first, false, false);
      hr = dev.LoadTimingTable(t.data(), t.size(), true, run);
      if (hr < 0) return hr;
      const uint16_t a = m.geometry[0], b = m.geometry[1], c = m.geometry[2], d = m.geometry[3];
      const uint16_t regs[8] = {a, 0, b, c, d, a, b, c};
      for (uint16_t i = 0; i < 8; ++i) (void)dev.bWriteFPGA(i, regs[i]);
      (void)dev.bWriteFPGA(9, 1);
      SleepMs(10);
      (void)dev.bWriteFPGA(9, 0);
      hr = dev.bWriteFPGA(8, 1);
      if (m.triggerReg && dev.triggerMode == 0) (void)dev.Trigger(0xFFFF);
      return hr;
    }
    case CcdOpenForm::kC:
      return CcdLoadSpeedTiming(dev, m, CcdReadoutOf(m, speed, false), speed, false);
    case CcdOpenForm::kD: {
      const bool full = index == 0;
      const bool gainShutter = full && (Is(m, "Jv41") || Is(m, "Jv15"));
      if (full && Is(m, "Jv40")) run.value55Fast = 40;
      const bool secondRevision = m.control[0][0] != 0;
      if (secondRevision) {
        const auto& t = CcdTimingTable(full ? m.first : m.binnedFirst, false, false);
        return dev.LoadModeTable(t.data(), t.size(), run, m.geometry[full ? 0 : 1], m.control[full ? 0 : 1]);
      }
      const bool second = dev.fpgaV2;
      const TableShape& shape = full ? (second ? m.second : m.first) : (second ? m.binnedSecond : m.binnedFirst);
      const bool pauses = !full && !second && (Is(m, "Jv38") || Is(m, "Jv39") || Is(m, "Jv40"));
      const auto& t = CcdTimingTable(shape, pauses, gainShutter);
      return dev.LoadTimingTable(t.data(), t.size(), second, run);
    }
  }
  return E_FAIL;
}

CcdReadout CcdReadoutOf(const CcdModelData& m, uint16_t level, bool twelveBit) {
  // hStart per level, 8-bit / 12-bit samples; the line is the active width
  // longer, the mark a fixed distance before the active pixels.
  static constexpr uint32_t kJv10V3[4][2] = {{774, 2240}, {674, 2140}, {574, 2040}, {474, 1940}};
  static constexpr uint32_t kJv08V4[4][2] = {{505, 1105}, {405, 1005}, {305, 905}, {205, 805}};
  const bool jv08 = Is(m, "Jv08V4");
  // Levels above 3 read as 3, the shortest line. Jv10V3 at level 0 with 8-bit samples gives hStart
  // 774, lineClocks 2134 and hMark 692.
  const uint32_t l = std::min<uint32_t>(level, 3);
  CcdReadout r{};
  r.hStart = (jv08 ? kJv08V4 : kJv10V3)[l][twelveBit ? 1 : 0];
  r.lineClocks = r.hStart + (jv08 ? 640 : 1360);
  r.hMark = r.hStart - (jv08 ? 89 : 82);
  r.vStart = jv08 ? 25 : 30;
  r.frameRows = jv08 ? 505 : 1054;
  return r;
}

// Trigger(0) and a short wait come before the stop, and nothing is loaded unless the stop
// succeeds. Failures after the table are not reported, so S_OK means just that the stop and the
// table were taken.
HRESULT CcdLoadSpeedTiming(CCcd& dev, const CcdModelData& m, const CcdReadout& r, uint16_t level, bool twelveBit) {
  (void)dev.Trigger(0);
  SleepMs(5);
  HRESULT hr = dev.bWriteFPGA(8, 0);
  if (hr < 0) return hr;
  const std::vector<TimingEntry> t = CcdSpeedTable(Is(m, "Jv08V4"), r, level);
  TimingRun run;
  run.speed = static_cast<uint8_t>(level);
  hr = dev.LoadTimingTable(t.data(), t.size(), true, run);
  if (hr < 0) return hr;
  // Registers 0 and 1 are the low and high halves of the frame length that CcdSetExpoTime rewrites
  // for kE5; frameRows fits in the low one.
  const uint32_t regs[8] = {r.frameRows, 0, r.hStart, r.lineClocks, r.vStart, r.frameRows, r.hStart, r.lineClocks};
  for (uint16_t i = 0; i < 8; ++i) (void)dev.bWriteFPGA(i, static_cast<uint16_t>(regs[i]));
  (void)dev.bWriteFPGA(9, 1);
  SleepMs(10);
  (void)dev.bWriteFPGA(9, 0);
  (void)dev.bWriteFPGA(12, twelveBit ? 1 : 0);
  (void)dev.bWriteFPGA(8, 1);
  return S_OK;
}

CcdModeSwitch CcdSwitchMode(CCcd& dev, const CcdModelData& m, uint32_t index, bool still, uint16_t speed, uint32_t t,
                            uint16_t g, uint8_t status) {
  CcdModeSwitch out;
  auto keep = [&](HRESULT r) {
    if (r < 0 && out.hr >= 0) out.hr = r;
  };
  const bool slow = speed == 0;
  const bool secondRevision = m.control[0][0] != 0;
  if (secondRevision) {
    if (!still) {
      out.hr = CcdLoadTiming(dev, m, index, speed);
      out.reapply = true;
      return out;
    }
    // A long still exposure: the frame is stretched to it, gain above 60 s x 100% made up in the gain.
    uint64_t time = t;
    if (Is(m, "Jv38V2")) time = index != 0 ? time / 2 : time * 2;
    const uint64_t product = time * g;
    uint64_t e = 0, gain = 100;
    // The gain is first spent on a longer exposure, up to 60 s. A time of 10 s at 300 becomes 30 s
    // at gain 100; 40 s at 300 exceeds the limit and becomes 60 s at gain 200.
    if (product > uint64_t{60000000} * 100) {
      e = 60000000;
      gain = product / 60000000;
    } else {
      e = product / 100;
    }
    keep(CcdLoadTiming(dev, m, index, speed));
    const uint32_t i = index == 0 ? 0 : 1;
    const uint64_t lines = static_cast<uint64_t>(ClockMHz(speed) * static_cast<double>(e) / m.e5Line[i]);
    const uint64_t frame = lines >= m.fmin[i] ? lines + 1 : m.fmin[i];
    keep(dev.WriteFpgaMaskedV2(100, static_cast<uint32_t>((frame - lines) << 12)));
    keep(dev.bWriteFPGA(0, static_cast<uint16_t>(frame)));
    keep(dev.bWriteFPGA(1, static_cast<uint16_t>(frame >> 16)));
    keep(dev.bWriteFPGA(9, 1));
    SleepMs(10);
    keep(dev.bWriteFPGA(9, 0));
    keep(dev.WriteFpgaMaskedV2(5, CcdGainCode(m, static_cast<uint16_t>(std::min<uint64_t>(gain, 0xFFFF)))));
    return out;
  }
  if (index != 0) {
    out.hr = CcdLoadTiming(dev, m, index, speed);
    out.reapply = true;
    return out;
  }
  // The full mode of the first FPGA generation: timing, then exposure and gain written directly.
  if (Is(m, "Jv15") || Is(m, "Jv41")) {
    const double frame =
        dev.fpgaV2 ? (slow ? 464133.7598301463 : 232066.87991507314) : (slow ? 459817.57483482565 : 229908.78741741282);
    const uint32_t c = dev.fpgaV2 ? (slow ? 6452 : 3226) : (slow ? 6392 : 3196);
    const FrameSplit s = SplitFrames(t, frame);
    const uint16_t sub = static_cast<uint16_t>(s.rest * kFastClockMHz / c);
    // These two models take exposure and gain inside the table: the gain and shutter markers are
    // filled from these values instead of the stored ones. The frame and line constants match kE3
    // at index 0.
    TimingRun exposure;
    exposure.useTableValues = false;
    exposure.wholeFrames = s.frames;
    exposure.shutterLine = static_cast<uint32_t>(2059 - static_cast<int32_t>(sub)) & 0xFFFFFF;
    exposure.gainCode = CcdGainCode(m, g);
    out.hr = CcdLoadTiming(dev, m, 0, speed, &exposure);
    SleepMs(10);
    return out;
  }
  keep(CcdLoadTiming(dev, m, 0, speed));
  if (Is(m, "Jv39")) {
    keep(CcdSetExpoTime(dev, m, t, speed, 0, status, 0, 0));
    keep(CcdSetExpoAGain(dev, m, g));
  } else if (Is(m, "Jv38")) {
    // The flag changes after the timing went out and stays changed, so the writes from here on use
    // the layout that goes with status.
    dev.fpgaV2 = status == 1;
    const uint64_t time = uint64_t{t} * 2;
    if (dev.fpgaV2) {
      keep(CcdSetExpoTime(dev, m, static_cast<uint32_t>(std::min<uint64_t>(time, UINT32_MAX)), speed, 0, status, 0, 0));
      keep(CcdSetExpoAGain(dev, m, g));
    } else {
      // Beyond one frame (77376 us at unit gain) the gain makes up for the time.
      uint64_t gain = 100;
      double x = 0;
      // With t = 100000 and g = 100, time is 200000 and 7737600 / 200000 = 38 is below 100, so
      // gain becomes 258 and x is 77376 us in fast clocks; at fast speed 870 lines leave 1 << 12.
      // The zero test guards the division.
      if (time && 7737600 / time < g) {
        gain = time * g / 77376;
        x = 2215770.0864;
      } else {
        x = static_cast<double>(time * g / 100) * kFastClockMHz;
      }
      const uint16_t lines = static_cast<uint16_t>(static_cast<uint64_t>(x / (slow ? 5088 : 2544)));
      keep(dev.WriteFpgaMasked(99, (871u - std::min<uint32_t>(lines, 871)) << 12));
      keep(CcdSetExpoAGain(dev, m, static_cast<uint16_t>(std::min<uint64_t>(gain, 0xFFFF))));
    }
  } else if (Is(m, "Jv40")) {
    uint64_t gain = 100;
    uint32_t v = 0;
    if (t && 7750300 / t < g) {
      gain = uint64_t{t} * g / 77503;
      // These are the values the other branch would reach at 77503 us: 733 - 365 = 368 (0x170) at
      // slow speed and 733 - 731 = 2 at fast.
      v = slow ? 0x170000 : 0x2000;
    } else {
      const double x = static_cast<double>(uint64_t{t} * g / 100) * kFastClockMHz;
      const uint16_t lines = static_cast<uint16_t>(static_cast<uint64_t>(x / (slow ? 6064 : 3032)));
      v = lines > 733 ? 0 : (733u - lines) << 12;
    }
    keep(dev.WriteFpgaMasked(dev.fpgaV2 ? 100 : 99, v));
    keep(CcdSetExpoAGain(dev, m, static_cast<uint16_t>(std::min<uint64_t>(gain, 0xFFFF))));
  }
  return out;
}

}  // namespace brivo
