// The eight sensor models of the extension-unit cameras: how each turns gain x 100 and an exposure time in
// microseconds into its sensor's registers or the camera unit's exposure timing block, and how it flips.
#include <cmath>
#include <cstring>

#include "uvc_xu.h"

namespace {

// The control kinds a model answers. XuCommon hands each kind to the model before its own switch,
// and that switch has no case for these four.
constexpr unsigned kGain = 5, kExposure = 6, kVFlip = 21, kHFlip = 22;

// Only the upper limits differ between models: gain x 100 and microseconds. The lower limit is 100
// for both in Model::_range.
struct Ranges {
  int64_t gainMax;
  int64_t exposureMax;
};

int64_t trunc64(double v) { return static_cast<int64_t>(std::trunc(v)); }

// The sensor's gain step of a gain x 100 in decibel-like units (20 log10 x 10 / 3); none for a gain <= 0.
bool logGain(int64_t a, int64_t* h) {
  // A logarithm of 0 or below is not finite or not a number, and could not be converted to an
  // integer. *h is left as it was, so callers must look at the result.
  if (a <= 0) return false;
  *h = trunc64(std::log10(static_cast<double>(a) / 100.0) * 20.0 * 10.0 / 3.0);
  return true;
}
// The inverse of logGain. Both truncate, so a gain may come back a little lower: 1000 gives step
// 66, and step 66 gives 977.
int64_t gainOfLogStep(int64_t v) { return trunc64(std::pow(10.0, static_cast<double>(v) * 3.0 / 200.0) * 100.0); }

// A failed read leaves v alone, so it looks like a register that holds 0.
uint16_t read16(XuRegisters& r, uint16_t reg) {
  uint16_t v = 0;
  r.readSensorReg(reg, &v);
  return v;
}
// The same for an 8-bit register: 0 when the read fails.
uint32_t read8(XuRegisters& r, uint16_t reg) {
  uint32_t v = 0;
  r.readReg(reg, &v);
  return v;
}

// The block's exposure in sensor units: 0 becomes 1.
int64_t atLeastOne(int64_t n) { return n == 0 ? 1 : n; }

// Sorts a control kind to the matching hook, so that a sensor class holds only its register
// arithmetic. A kind that is none of the four does nothing and leaves the outputs as they were,
// which lets XuCommon call the model for any kind.
class Model : public WqModel {
 public:
  explicit Model(Ranges r) : ranges(r) {}
  void _range(unsigned kind, int64_t* min, int64_t* max, int64_t* def) override {
    auto answer = [&](int64_t lo, int64_t hi, int64_t d) {
      // Each output may be null when the caller does not want it.
      if (min) *min = lo;
      if (max) *max = hi;
      if (def) *def = d;
    };
    if (kind == kGain) answer(100, ranges.gainMax, 100);
    if (kind == kExposure) answer(100, ranges.exposureMax, 10000);
  }
  void _put(XuRegisters& r, unsigned kind, int64_t v) override {
    if (kind == kGain) putGain(r, v);
    if (kind == kExposure) putExposure(r, v);
    // Any non-zero value turns a flip on.
    if (kind == kVFlip || kind == kHFlip) putFlip(r, kind == kVFlip, v != 0);
  }
  void _get(XuRegisters& r, unsigned kind, int64_t* v) override {
    if (kind == kGain) getGain(r, v);
    if (kind == kExposure) getExposure(r, v);
    if (kind == kVFlip || kind == kHFlip) getFlip(r, kind == kVFlip, v);
  }

 protected:
  virtual void putGain(XuRegisters& r, int64_t a) = 0;
  // The get hooks may leave the output unchanged, for instance when a timing block cannot be read,
  // so the caller should set it beforehand.
  virtual void getGain(XuRegisters& r, int64_t* a) = 0;
  virtual void putExposure(XuRegisters& r, int64_t t) = 0;
  virtual void getExposure(XuRegisters& r, int64_t* t) = 0;
  virtual void putFlip(XuRegisters& r, bool vertical, bool on) = 0;
  virtual void getFlip(XuRegisters& r, bool vertical, int64_t* on) = 0;

 private:
  Ranges ranges;
};

// Wq04 and Wq05: gain in register 0x305E, exposure in lines of 0x300C's length, flips in 0x301D.
class Wq04 : public Model {
 public:
  Wq04() : Model({500, 1000000}) {}

 protected:
  void putGain(XuRegisters& r, int64_t a) override {
    // The register holds the gain less 1, whole part from bit 4 up and sixteenths in the low four
    // bits. A gain of 250 is 1.5 above 1: whole 1, fraction 8, so 0x2018 is written. getGain masks
    // the 0x2000 away and returns (0.5 + 1 + 1) x 100 = 250.
    const double g = static_cast<double>(a) / 100.0 - 1.0;
    const int64_t whole = trunc64(g);
    r.writeSensorReg(0x305E, static_cast<uint16_t>(0x2000 | whole << 4 | trunc64((g - static_cast<double>(whole)) * 16.0)));
  }
  void getGain(XuRegisters& r, int64_t* a) override {
    const uint16_t v = read16(r, 0x305E);
    *a = trunc64(((v & 0xF) * 0.0625 + ((v >> 4) & 7) + 1) * 100.0);
  }
  void putExposure(XuRegisters& r, int64_t t) override {
    // The exposure is counted in lines, whose length is read from the sensor on each call. With a
    // length of 2000, half is 1000 and 10000 us become 1913 lines, which getExposure turns back
    // into 9998.
    const uint16_t half = read16(r, 0x300C) >> 1;
    // A line length of 0 (also a failed read) has no exposure: nothing is written.
    if (half == 0) return;
    r.writeSensorReg(0x3012, static_cast<uint16_t>(trunc64(static_cast<double>(t) * 191.325 / half)));
  }
  void getExposure(XuRegisters& r, int64_t* t) override {
    // Either read failing gives 0 here, and so an exposure of 0.
    const uint16_t length = read16(r, 0x300C), lines = read16(r, 0x3012);
    *t = trunc64(static_cast<double>(length) * lines * 0.5 / 191.325);
  }
  void putFlip(XuRegisters& r, bool vertical, bool on) override {
    // Both flips share the register, so it is read first and the other flip's bit is carried over.
    // Bits outside 0x300 are written as 0.
    const uint16_t v = read16(r, 0x301D);
    const uint16_t bit = vertical ? 0x200 : 0x100, other = vertical ? 0x100 : 0x200;
    const uint16_t n = on ? static_cast<uint16_t>((v & 0x300) | bit) : static_cast<uint16_t>(v & other);
    r.writeSensorReg(0x301D, n);
    // The two flip bits go to the 8-bit register as well, shifted down: both flips on is 0x300 in
    // the sensor and 3 here.
    r.writeReg(0x2106, n >> 8);
  }
  void getFlip(XuRegisters& r, bool vertical, int64_t* on) override {
    *on = (read16(r, 0x301D) >> (vertical ? 9 : 8)) & 1;
  }
};

// Wq06: gain in 0x30E8/0x30E9, exposure as start and end lines in a 6-byte block, flips in 0x304F/0x304E.
class Wq06 : public Model {
 public:
  Wq06() : Model({5000, 2000000}) {}

 protected:
  void putGain(XuRegisters& r, int64_t a) override {
    int64_t h = 0;
    if (!logGain(a, &h)) return;
    // The step is split into a low byte and three high bits. The largest gain of the range, 5000,
    // is step 113, so within the range the high part is 0.
    r.writeSensorReg(0x30E8, static_cast<uint16_t>(h & 0xFF));
    r.writeSensorReg(0x30E9, static_cast<uint16_t>((h >> 8) & 7));
  }
  void getGain(XuRegisters& r, int64_t* a) override {
    const uint16_t high = read16(r, 0x30E9), low = read16(r, 0x30E8);
    const auto v = static_cast<uint16_t>((high << 8) + low);
    *a = gainOfLogStep(v);
  }
  void putExposure(XuRegisters& r, int64_t t) override {
    // 10000 us are 1200 lines. The end stays at 4500 and the start moves to 3300; getExposure
    // takes the difference and returns 10000.
    const int64_t n = atLeastOne(trunc64(static_cast<double>(t) * 66 / 550));
    int64_t e = 4500, s = 4500 - n;
    // Longer exposures would push the start below 9, so it stays at 9 and the end grows instead.
    // The branches meet without a jump: 4491 lines give 9 and 4500 by either formula. The end is
    // held to 0xFFFFF, the largest value its 20 bits can carry.
    if (n > 4490) {
      e = n >= 0xFFFF6 ? 0xFFFFF : n + 9;
      s = 9;
    }
    // Start, then end, each low byte first with four bits in its third byte.
    const uint8_t b[6] = {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8), static_cast<uint8_t>((s >> 16) & 0xF),
                          static_cast<uint8_t>(e), static_cast<uint8_t>(e >> 8), static_cast<uint8_t>((e >> 16) & 0xF)};
    r.setTimingBlock(b, 6);
  }
  void getExposure(XuRegisters& r, int64_t* t) override {
    uint8_t b[6] = {};
    // On a failed read the caller's value stays, rather than a time worked out from zeros.
    if (r.getTimingBlock(b, 6) != 0) return;
    const int64_t s = b[0] | b[1] << 8 | (b[2] & 0xF) << 16, e = b[3] | b[4] << 8 | (b[5] & 0xF) << 16;
    *t = trunc64(static_cast<double>(e - s) * 550 / 66);
  }
  void putFlip(XuRegisters& r, bool vertical, bool on) override {
    // Each direction has a register of its own, so nothing has to be read and kept. The vertical
    // flip also sets two further registers, which must change along with it.
    if (vertical) {
      r.writeSensorReg(0x304F, on ? 1 : 0);
      r.writeSensorReg(0x3081, on ? 0xFE : 0x02);
      r.writeSensorReg(0x3083, on ? 0xFE : 0x02);
    } else {
      r.writeSensorReg(0x304E, on ? 1 : 0);
    }
  }
  void getFlip(XuRegisters& r, bool vertical, int64_t* on) override {
    *on = read16(r, vertical ? 0x304F : 0x304E) & 1;
  }
};

// Wq02: gain in 0x3014, exposure as start and end lines in a 6-byte block, flips in 0x3007.
class Wq02 : public Model {
 public:
  Wq02() : Model({3000, 2000000}) {}

 protected:
  void putGain(XuRegisters& r, int64_t a) override {
    int64_t h = 0;
    // The largest gain of the range, 3000, is step 98, which fits the low byte that getGain reads.
    if (logGain(a, &h)) r.writeSensorReg(0x3014, static_cast<uint16_t>(h));
  }
  void getGain(XuRegisters& r, int64_t* a) override { *a = gainOfLogStep(read16(r, 0x3014) & 0xFF); }
  void putExposure(XuRegisters& r, int64_t t) override {
    // 10000 us are 436 lines: start 688, end 1125. The end lies one past the line that the start
    // is counted back from, so getExposure subtracts 1 more, finds 436 again and returns 9981 us.
    const int64_t n = atLeastOne(trunc64(static_cast<double>(t) * 96.098 / 2200));
    int64_t e = 1125, s = 1124 - n;
    if (n > 1117) {
      e = n >= 0xFFFFFFF7 ? 0xFFFFFFFF : n + 8;
      s = 8;
    }
    // Each position has 18 bits here, two fewer than in Wq06: the third byte keeps two bits, and
    // getExposure masks with the same 3.
    const uint8_t b[6] = {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8), static_cast<uint8_t>((s >> 16) & 3),
                          static_cast<uint8_t>(e), static_cast<uint8_t>(e >> 8), static_cast<uint8_t>((e >> 16) & 3)};
    r.setTimingBlock(b, 6);
  }
  void getExposure(XuRegisters& r, int64_t* t) override {
    uint8_t b[6] = {};
    if (r.getTimingBlock(b, 6) != 0) return;
    const int64_t s = b[0] | b[1] << 8 | (b[2] & 3) << 16, e = b[3] | b[4] << 8 | (b[5] & 3) << 16;
    *t = trunc64(static_cast<double>(e - 1 - s) * 2200 / 96.098);
  }
  void putFlip(XuRegisters& r, bool vertical, bool on) override {
    const uint16_t v = read16(r, 0x3007);
    // Vertical is bit 0 and horizontal bit 1. The other flip's bit is carried over and the rest of
    // the register is written as 0.
    const uint16_t bit = vertical ? 1 : 2, other = vertical ? 2 : 1;
    r.writeSensorReg(0x3007, on ? static_cast<uint16_t>((v & 3) | bit) : static_cast<uint16_t>(v & other));
  }
  void getFlip(XuRegisters& r, bool vertical, int64_t* on) override {
    *on = (read16(r, 0x3007) >> (vertical ? 0 : 1)) & 1;
  }
};

// Wq03: coarse and fine gain in 0x3E08/0x3E09, exposure in a 3-byte block, flips in 0x3221.
class Wq03 : public Model {
 public:
  Wq03() : Model({1500, 2000000}) {}

 protected:
  // A stretch of gains that shares one coarse code. The fine code starts at 32 at the gain `from`
  // and rises by one for each `step` of gain x 100.
  struct Band {
    int64_t from;
    uint16_t coarse;
    double step;
  };
  static constexpr Band kBands[] = {{100, 3, 3.1}, {200, 7, 6.3}, {400, 15, 13}, {800, 31, 25}};
  void putGain(XuRegisters& r, int64_t a) override {
    // The last band has no upper limit, so it is the starting choice and takes 800 and above.
    const Band* b = &kBands[3];
    if (a <= 199)
      b = &kBands[0];
    else if (a <= 399)
      b = &kBands[1];
    else if (a <= 799)
      b = &kBands[2];
    r.writeSensorReg(0x3E08, b->coarse);
    // A gain of 250 lies in the band from 200: 50 / 6.3 + 32 truncates to fine code 39. getGain
    // returns 7 x 6.3 + 200, truncated to 244.
    r.writeSensorReg(0x3E09, static_cast<uint16_t>(trunc64(static_cast<double>(a - b->from) / b->step + 32) & 0xFF));
  }
  void getGain(XuRegisters& r, int64_t* a) override {
    const uint16_t c = read16(r, 0x3E08);
    const uint16_t f = read16(r, 0x3E09);
    // The coarse code tells which band the fine code belongs to. A code of no band, such as the 0
    // of a failed read, leaves *a unchanged.
    for (const Band& b : kBands)
      if (b.coarse == c) *a = trunc64((f - 32) * b.step + static_cast<double>(b.from));
  }
  void putExposure(XuRegisters& r, int64_t t) override {
    // 10000 us are 675 units, 0x2A3. They are stored four bits to the left, as 00 2A 30, high byte
    // first, unlike the blocks of the other models.
    const int64_t n = atLeastOne(trunc64(static_cast<double>(t) * 74.25 * 2 / 2200));
    const uint8_t b[3] = {static_cast<uint8_t>((n >> 12) & 0xF), static_cast<uint8_t>((n >> 4) & 0xFF),
                          static_cast<uint8_t>((n << 4) & 0xFF)};
    r.setTimingBlock(b, 3);
  }
  void getExposure(XuRegisters& r, int64_t* t) override {
    uint8_t b[3] = {};
    if (r.getTimingBlock(b, 3) != 0) return;
    const int64_t n = (b[0] & 0xF) << 12 | b[1] << 4 | b[2] >> 4;
    *t = trunc64(static_cast<double>(n) * 0.5 * 2200 / 74.25);
  }
  void putFlip(XuRegisters& r, bool vertical, bool on) override {
    const uint16_t v = read16(r, 0x3221);
    // Each flip is a pair of bits that are set and cleared together, 5 and 6 for vertical, 1 and 2
    // for horizontal. getFlip looks at the upper bit of the pair.
    const uint16_t keep = vertical ? 0x9F : 0xF9, bits = vertical ? 0x60 : 0x06;
    r.writeSensorReg(0x3221, static_cast<uint16_t>(on ? (v & keep) | bits : v & keep));
  }
  void getFlip(XuRegisters& r, bool vertical, int64_t* on) override {
    *on = (read16(r, 0x3221) >> (vertical ? 6 : 2)) & 1;
  }
};

// Wq07: gain as an 11-bit fraction in 0x300A/0x300B, exposure in a 5-byte block, vertical flip in 0x301A only.
class Wq07 : public Model {
 public:
  Wq07() : Model({5000, 2000000}) {}

 protected:
  void putGain(XuRegisters& r, int64_t a) override {
    // Guards the division by the gain; nothing is written for 0 or below.
    if (a <= 0) return;
    // The fraction is 1 - 1 / gain in 2048ths: 100 gives 0, 200 gives 1024 and the range's 5000
    // gives 2007, so it stays below 2048 and fits 11 bits.
    const int64_t g = trunc64((1.0 - 100.0 / static_cast<double>(a)) * 2048);
    r.writeSensorReg(0x300A, static_cast<uint16_t>(g & 0xFF));
    r.writeSensorReg(0x300B, static_cast<uint16_t>((g >> 8) & 7));
  }
  void getGain(XuRegisters& r, int64_t* a) override {
    const int64_t high = read16(r, 0x300B), low = read16(r, 0x300A);
    const int64_t d = 2048 - ((high << 8) + low);
    // A difference of 0 has no gain, and *a stays as it was. Two failed reads give 2048 and
    // therefore a gain of 100.
    if (d != 0) *a = trunc64(204800.0 / static_cast<double>(d));
  }
  void putExposure(XuRegisters& r, int64_t t) override {
    // 10000 us are 1363 lines, start 3187 and end 4550, and read back as 9995.
    const int64_t n = atLeastOne(trunc64(static_cast<double>(t) * 36 / 264));
    int64_t e = 4550, s = 4550 - n;
    // The same change of branch as in Wq06: from 4538 lines on the start rests at 12 and the end
    // grows, up to 20 bits.
    if (n > 4537) {
      e = n >= 0xFFFF3 ? 0xFFFFF : n + 12;
      s = 12;
    }
    // The start has only two bytes, enough since it is at most 4549 for one line or more. The end
    // has 20 bits.
    const uint8_t b[5] = {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(e),
                          static_cast<uint8_t>(e >> 8), static_cast<uint8_t>((e >> 16) & 0xF)};
    r.setTimingBlock(b, 5);
  }
  void getExposure(XuRegisters& r, int64_t* t) override {
    uint8_t b[5] = {};
    if (r.getTimingBlock(b, 5) != 0) return;
    const int64_t s = b[0] | b[1] << 8, e = b[2] | b[3] << 8 | (b[4] & 0xF) << 16;
    *t = trunc64(static_cast<double>(e - s) * 264 / 36);
  }
  void putFlip(XuRegisters& r, bool vertical, bool on) override {
    // A horizontal flip request is dropped without a write, and getFlip leaves the caller's value
    // alone for it.
    if (!vertical) return;
    const uint16_t v = read16(r, 0x301A);
    r.writeSensorReg(0x301A, static_cast<uint16_t>(on ? (v & 2) | 1 : v & 2));
  }
  void getFlip(XuRegisters& r, bool vertical, int64_t* on) override {
    if (vertical) *on = read16(r, 0x301A) & 1;
  }
};

// Wq01 and Wq08: exposure as a frame length and an exposure, 16 bits each, in a 4-byte block.
void putFrameBlock(XuRegisters& r, int64_t n, int64_t pad, int64_t shortest, int64_t minFrame) {
  // The shared writer for both models; n is already in the sensor's own units, and the other
  // arguments are that sensor's limits.
  n = atLeastOne(n);
  // The frame must outlast the exposure by `pad`, and is never shorter than minFrame. For Wq01 an
  // exposure of 797 uses the fixed 802 and 798 gives 798 + 4, also 802, so the change is smooth.
  int64_t e = n > shortest ? n + pad : minFrame;
  // Both values are cut together, which keeps the distance of `pad`. A Wq08 time of 2000000 us is
  // 124444 units: the frame becomes 65535 and the exposure 65513, read back as 1052887 us.
  if (e > 0xFFFF) {
    e = 0xFFFF;
    n = 0xFFFF - pad;
  }
  const uint8_t b[4] = {static_cast<uint8_t>(e), static_cast<uint8_t>(e >> 8), static_cast<uint8_t>(n),
                        static_cast<uint8_t>(n >> 8)};
  r.setTimingBlock(b, 4);
}
bool frameBlockExposure(XuRegisters& r, int64_t* n) {
  // The frame length comes first in the block and is skipped; only the exposure is needed to tell
  // the time.
  uint8_t b[4] = {};
  if (r.getTimingBlock(b, 4) != 0) return false;
  *n = b[2] | b[3] << 8;
  return true;
}

// Wq01: gain as a fixed-point value with 4 fraction bits in 0x350B, flips in 0x3820.
class Wq01 : public Model {
 public:
  Wq01() : Model({1500, 2000000}) {}

 protected:
  void putGain(XuRegisters& r, int64_t a) override {
    // Whole gains and sixteenths are worked out separately in integers: 250 is 2 x 16 + 8 = 40.
    // Gains between sixteenths are rounded down, so 130 is written as 20 and read back as 125.
    r.writeSensorReg(0x350B, static_cast<uint16_t>((a / 100) * 16 + ((a % 100) * 16) / 100));
  }
  void getGain(XuRegisters& r, int64_t* a) override {
    const uint16_t v = read16(r, 0x350B);
    *a = (v / 16) * 100 + ((v & 0xF) * 100) / 16;
  }
  void putExposure(XuRegisters& r, int64_t t) override {
    // 10000 us are 243 units, well under 797, so the frame length is 802; the time reads back as
    // 9976.
    putFrameBlock(r, trunc64(static_cast<double>(t) * 36 / 1478), 4, 797, 802);
  }
  void getExposure(XuRegisters& r, int64_t* t) override {
    int64_t n = 0;
    if (frameBlockExposure(r, &n)) *t = trunc64(static_cast<double>(n) * 1478 / 36);
  }
  void putFlip(XuRegisters& r, bool vertical, bool on) override {
    const uint16_t v = read16(r, 0x3820);
    r.writeSensorReg(0x3820, static_cast<uint16_t>(on ? (v & 3) | (vertical ? 4 : 8) : v & 3));
  }
  void getFlip(XuRegisters& r, bool vertical, int64_t* on) override {
    *on = (read16(r, 0x3820) >> (vertical ? 2 : 3)) & 1;
  }
};

// Wq08: gain as a 10-bit fraction in 0x0204/0x0205, flips in 0x0101 and the 8-bit register 0x2106.
class Wq08 : public Model {
 public:
  Wq08() : Model({5000, 2000000}) {}

 protected:
  void putGain(XuRegisters& r, int64_t a) override {
    if (a <= 0) return;
    // As in Wq07 but in 1024ths: 200 gives 512, and the range's 5000 gives 1003, which fits 10
    // bits.
    const int64_t g = trunc64((1.0 - 100.0 / static_cast<double>(a)) * 1024);
    r.writeSensorReg(0x0205, static_cast<uint16_t>(g & 0xFF));
    r.writeSensorReg(0x0204, static_cast<uint16_t>((g >> 8) & 3));
  }
  void getGain(XuRegisters& r, int64_t* a) override {
    const int64_t high = read16(r, 0x0204), low = read16(r, 0x0205);
    const int64_t d = 1024 - ((high << 8) + low);
    // A difference of 0 would divide by zero, so *a is left alone.
    if (d != 0) *a = trunc64(102400.0 / static_cast<double>(d));
  }
  void putExposure(XuRegisters& r, int64_t t) override {
    putFrameBlock(r, trunc64(static_cast<double>(t) * 840 / 13500), 22, 3077, 3100);
  }
  void getExposure(XuRegisters& r, int64_t* t) override {
    int64_t n = 0;
    if (frameBlockExposure(r, &n)) *t = trunc64(static_cast<double>(n) * 13500 / 840);
  }
  void putFlip(XuRegisters& r, bool vertical, bool on) override {
    const uint16_t v = read16(r, 0x0101);
    const uint32_t f = read8(r, 0x2106);
    if (vertical) {
      r.writeSensorReg(0x0101, static_cast<uint16_t>(on ? (v & 3) | 2 : v & 1));
      r.writeReg(0x2106, on ? f | 2 : f & 1);
    } else {
      r.writeSensorReg(0x0101, static_cast<uint16_t>(on ? (v & 3) | 1 : v & 2));
      // Bit 0 of 0x2106 runs the other way for the horizontal flip: cleared for on and set for
      // off, while bit 0 of 0x0101 is set for on.
      r.writeReg(0x2106, on ? f & 2 : f | 1);
    }
  }
  void getFlip(XuRegisters& r, bool vertical, int64_t* on) override {
    *on = (read16(r, 0x0101) >> (vertical ? 9 : 8)) & 1;
  }
};

}  // namespace

// Takes the numbers that uvcExtensionModelOf gives. 4 and 5 share one class; 0 or an unknown
// number gives null, which XuCommon accepts as a camera without sensor controls.
std::unique_ptr<WqModel> makeWqModel(int n) {
  switch (n) {
    case 1:
      return std::make_unique<Wq01>();
    case 2:
      return std::make_unique<Wq02>();
    case 3:
      return std::make_unique<Wq03>();
    case 4:
    case 5:
      return std::make_unique<Wq04>();
    case 6:
      return std::make_unique<Wq06>();
    case 7:
      return std::make_unique<Wq07>();
    case 8:
      return std::make_unique<Wq08>();
    default:
      return nullptr;
  }
}
