/*
 * Decides whether an access unit's picture continues the one before it, reading just as much H.264
 * syntax as leads to the frame number. Follows and SetCodecData cut their input into units by
 * length prefix or start code and hand each to Unit, which stores parameter sets or checks a
 * slice. A slice names a picture set, that names a sequence set, and that gives the frame number's
 * width, so sets have to arrive before the slices using them. SetCodecData also fixes the framing
 * for later Follows calls. Whatever cannot be resolved leaves the verdict true.
 */
#include "h264_order.h"

#include <algorithm>

namespace brinet {

namespace {

// A unit's payload without its emulation prevention bytes, up to max bytes.
std::vector<uint8_t> Rbsp(const uint8_t* p, size_t n, size_t max) {
  std::vector<uint8_t> out;
  out.reserve(std::min(n, max));
  int zeros = 0;
  for (size_t i = 0; i < n && out.size() < max; ++i) {
    // 00 00 03 01 comes out as 00 00 01. The count restarts at the dropped 3, so another 3 right
    // after it is kept as data.
    if (zeros >= 2 && p[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = p[i] == 0 ? zeros + 1 : 0;
    out.push_back(p[i]);
  }
  return out;
}

// Bits of an RBSP; a read past its end fails every read after it.
class Bits {
 public:
  explicit Bits(const std::vector<uint8_t>& b) : b_(b) {}
  bool ok() const { return ok_; }
  uint32_t U(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (at_ >= 8 * b_.size()) {
        ok_ = false;
        return 0;
      }
      v = v << 1 | ((b_[at_ / 8] >> (7 - at_ % 8)) & 1);
      ++at_;
    }
    return v;
  }
  // Exp-Golomb: 00101 has two zeros, so the value is 3 plus the next two bits, 01, which makes 4.
  // More than 31 zeros fail, which keeps the sum within 32 bits.
  uint32_t Ue() {
    int zeros = 0;
    while (ok_ && U(1) == 0)
      if (++zeros > 31) ok_ = false;
    if (!ok_) return 0;
    return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + U(zeros));
  }
  // Codes 1, 2, 3, 4 stand for 1, -1, 2, -2.
  int32_t Se() {
    const uint32_t k = Ue();
    return k & 1 ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
  }

 private:
  const std::vector<uint8_t>& b_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Just moves the reader past the list. Values are tracked because a next of 0 means that no
// further deltas are stored.
void SkipScalingList(Bits& r, int size) {
  int last = 8, next = 8;
  for (int j = 0; j < size && r.ok(); ++j) {
    // A damaged delta may be any 32-bit value; the wrap to a byte is the same for every one in range.
    if (next != 0) next = static_cast<int>((int64_t{last} + r.Se() + 256) & 255);
    last = next == 0 ? last : next;
  }
}

}  // namespace

void H264Order::ParseSps(const std::vector<uint8_t>& rbsp) {
  Bits r(rbsp);
  const uint32_t profile = r.U(8);
  r.U(16);  // constraint flags, level
  const uint32_t id = r.Ue();
  if (!r.ok() || id >= sps_.size()) return;
  Sps s;
  s.known = true;
  static constexpr uint32_t kHigh[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
  // These profiles carry extra fields here; leaving them unread would shift the fields after them,
  // the frame number's width included.
  if (std::find(std::begin(kHigh), std::end(kHigh), profile) != std::end(kHigh)) {
    const uint32_t chroma = r.Ue();
    if (chroma == 3) s.separatePlanes = r.U(1) != 0;
    r.Ue();
    r.Ue();
    r.U(1);
    if (r.U(1))
      for (int i = 0; i < (chroma == 3 ? 12 : 8) && r.ok(); ++i)
        if (r.U(1)) SkipScalingList(r, i < 6 ? 16 : 64);
  }
  // At most 12 + 4 bits; a larger count, which a damaged set may hold, leaves the set unusable below.
  s.frameNumBits = static_cast<int>(std::min<uint32_t>(r.Ue(), 13)) + 4;
  const uint32_t pocType = r.Ue();
  if (pocType == 0) {
    r.Ue();
  } else if (pocType == 1) {
    r.U(1);
    r.Se();
    r.Se();
    const uint32_t cycle = r.Ue();
    for (uint32_t i = 0; i < cycle && i < 256 && r.ok(); ++i) r.Se();
  }
  r.Ue();  // reference frames
  const bool gapsAllowed = r.U(1) != 0;
  r.Ue();
  r.Ue();
  const bool framesOnly = r.U(1) != 0;
  s.usable = r.ok() && s.frameNumBits <= 16 && !gapsAllowed && framesOnly;
  // An unusable set is stored too: it replaces an older one with its id, so its pictures go
  // unchecked instead of being measured by outdated widths.
  sps_[id] = s;
}

void H264Order::ParsePps(const std::vector<uint8_t>& rbsp) {
  Bits r(rbsp);
  const uint32_t id = r.Ue(), sps = r.Ue();
  if (r.ok() && id < ppsSps_.size() && sps < sps_.size()) ppsSps_[id] = static_cast<int>(sps);
}

void H264Order::Unit(const uint8_t* nal, size_t size, bool* follows, bool* seenPicture) {
  if (size < 2) return;
  const int type = nal[0] & 31;
  if (type == 7) return ParseSps(Rbsp(nal + 1, size - 1, 1024));
  if (type == 8) return ParsePps(Rbsp(nal + 1, size - 1, 64));
  if ((type != 1 && type != 5) || *seenPicture) return;  // the first slice speaks for its picture
  *seenPicture = true;
  // Three Ue of at most 63 bits, 2 plane bits and a 16-bit frame number make 207 bits, so 32 bytes
  // hold what is read below.
  const auto rbsp = Rbsp(nal + 1, size - 1, 32);
  Bits r(rbsp);
  r.Ue();  // first macroblock
  r.Ue();  // slice type
  const uint32_t pps = r.Ue();
  if (!r.ok() || pps >= ppsSps_.size() || ppsSps_[pps] < 0) return;
  const Sps& s = sps_[static_cast<size_t>(ppsSps_[pps])];
  if (!s.known || !s.usable) return;
  if (s.separatePlanes) r.U(2);
  const uint32_t frameNum = r.U(s.frameNumBits);
  if (!r.ok()) return;
  const bool reference = (nal[0] >> 5) & 3;
  if (type == 5) {
    havePrev_ = true;
    prevRef_ = frameNum;
    return;
  }
  if (havePrev_) {
    // Numbers wrap at the field's width: with 4 bits and prevRef_ 15, both 0 and 15 pass while 1
    // does not.
    const uint32_t next = (prevRef_ + 1) & ((1u << s.frameNumBits) - 1);
    if (frameNum != next && frameNum != prevRef_) *follows = false;
  }
  // Non-reference pictures leave prevRef_ alone. A reference picture that failed the check still
  // moves it, so after a lost 5, picture 6 fails but 7 passes.
  if (reference || !havePrev_) {
    havePrev_ = true;
    prevRef_ = frameNum;
  }
}

void H264Order::SetCodecData(const uint8_t* data, size_t size) {
  // Reset first, because the Follows calls below must read start codes.
  lengthSize_ = 0;
  if (!data || size < 7) {
    if (data && size) Follows(data, size);  // parameter sets with start codes
    return;
  }
  if (data[0] != 1) {
    Follows(data, size);
    return;
  }
  // avcC: the length size, then counted parameter sets.
  lengthSize_ = (data[4] & 3) + 1;
  size_t at = 5;
  bool unused = true, picture = false;
  for (int kind = 0; kind < 2 && at < size; ++kind) {
    // The first count shares its byte with other bits (0xE1 means one set); the second fills its
    // byte.
    const size_t count = kind == 0 ? data[at++] & 31 : data[at++];
    for (size_t i = 0; i < count && at + 2 <= size; ++i) {
      const size_t n = static_cast<size_t>(data[at]) << 8 | data[at + 1];
      at += 2;
      if (at + n > size) return;
      Unit(data + at, n, &unused, &picture);
      at += n;
    }
  }
}

bool H264Order::Follows(const uint8_t* au, size_t size) {
  bool follows = true, seenPicture = false;
  if (lengthSize_ > 0) {
    for (size_t at = 0; at + static_cast<size_t>(lengthSize_) <= size;) {
      size_t n = 0;
      for (int i = 0; i < lengthSize_; ++i) n = n << 8 | au[at + static_cast<size_t>(i)];
      at += static_cast<size_t>(lengthSize_);
      // A length beyond the data ends the walk, and the verdict so far stands.
      if (n > size - at) break;
      Unit(au + at, n, &follows, &seenPicture);
      at += n;
    }
    return follows;
  }
  // Start codes: each unit runs to the next one.
  size_t start = size;
  for (size_t i = 0; i + 2 < size; ++i)
    if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
      if (start < size) Unit(au + start, i - start, &follows, &seenPicture);
      start = i + 3;
      i += 2;
    }
  if (start < size) Unit(au + start, size - start, &follows, &seenPicture);
  return follows;
}

}  // namespace brinet
