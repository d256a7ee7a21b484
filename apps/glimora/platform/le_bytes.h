// Little-endian fields of the stored preset blocks: 32-bit values, bytes and UTF-16 texts led by their length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wstr.h"

namespace le_bytes {

inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutI32(std::vector<uint8_t>& out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }

// The length in UTF-16 units, then the units.
inline void PutText(std::vector<uint8_t>& out, const WString& s) {
  PutU32(out, static_cast<uint32_t>(s.size()));
  for (char16_t c : s) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
}

// Reads forward; a field that would reach past the end fails and reads nothing.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t left() const { return n_ - at_; }
  bool U32(uint32_t& v) {
    if (left() < 4) return false;
    v = static_cast<uint32_t>(p_[at_]) | static_cast<uint32_t>(p_[at_ + 1]) << 8 |
        static_cast<uint32_t>(p_[at_ + 2]) << 16 | static_cast<uint32_t>(p_[at_ + 3]) << 24;
    at_ += 4;
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u = 0;
    if (!U32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool U8(uint8_t& v) {
    if (left() < 1) return false;
    v = p_[at_++];
    return true;
  }
  // `units` UTF-16 units, checked against the bytes left before anything is allocated.
  bool Units(uint32_t units, WString& s) {
    if (left() / 2 < units) return false;
    s.resize(units);
    for (uint32_t i = 0; i < units; ++i) s[i] = static_cast<char16_t>(p_[at_ + 2 * i] | p_[at_ + 2 * i + 1] << 8);
    at_ += 2 * static_cast<size_t>(units);
    return true;
  }
  // A text led by its length; on failure nothing is read.
  bool Text(WString& s) {
    const size_t mark = at_;
    uint32_t units = 0;
    if (U32(units) && Units(units, s)) return true;
    at_ = mark;
    return false;
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
};

// No more entries than the bytes left could begin, each taking at least `each` bytes.
inline size_t Fit(uint32_t count, size_t left, size_t each) {
  return count < (left + each - 1) / each ? count : (left + each - 1) / each;
}

}  // namespace le_bytes
