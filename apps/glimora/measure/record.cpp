/*
 * Turns little-endian bytes into values and back, one byte at a time, so the result does not
 * depend on the machine's byte order. The reader's methods pass through take, directly or through
 * smaller reads, before they touch data. Once a read fails the reader stays failed, and later
 * numeric reads give zero. The writer only appends, except for patch32.
 */
#include "measure/record.h"

bool RecordReader::take(size_t n) {
  if (!ok_ || remaining() < n) {
    // Moving to the end leaves remaining() at 0, so counts checked against it are refused as well.
    ok_ = false;
    p_ = end_;
    return false;
  }
  return true;
}

void RecordReader::seek(const uint8_t* at) {
  // The start is not kept; a reader only moves within what is left plus back to a position it handed out.
  if (at > end_ || at == nullptr) {
    ok_ = false;
    p_ = end_;
    return;
  }
  // Moving back does not clear an earlier failure.
  p_ = at;
}

RecordReader RecordReader::sub(size_t n) {
  if (!take(n)) {
    RecordReader r;
    r.ok_ = false;
    return r;
  }
  RecordReader r(p_, n);
  p_ += n;
  return r;
}

RecordReader RecordReader::window(size_t n) const {
  RecordReader r(p_, std::min(n, remaining()));
  // The window inherits a failure but reports none of its own back to this reader.
  r.ok_ = ok_;
  return r;
}

uint8_t RecordReader::u8() {
  if (!take(1)) return 0;
  return *p_++;
}

uint16_t RecordReader::u16() {
  if (!take(2)) return 0;
  // The low byte comes first: bytes 34 12 in hex give 0x1234.
  const uint16_t v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
  p_ += 2;
  return v;
}

uint32_t RecordReader::u32() {
  if (!take(4)) return 0;
  const uint32_t v = static_cast<uint32_t>(p_[0]) | (static_cast<uint32_t>(p_[1]) << 8) |
                     (static_cast<uint32_t>(p_[2]) << 16) | (static_cast<uint32_t>(p_[3]) << 24);
  p_ += 4;
  return v;
}

uint64_t RecordReader::u64() {
  // Two statements fix the order of the reads; within one expression the compiler could read the
  // high half first.
  const uint64_t lo = u32();
  const uint64_t hi = u32();
  return lo | (hi << 32);
}

void RecordReader::bytes(void* out, size_t n) {
  if (!take(n)) {
    std::memset(out, 0, n);
    return;
  }
  std::memcpy(out, p_, n);
  p_ += n;
}

void RecordReader::skip(size_t n) {
  if (take(n)) p_ += n;
}

WString RecordReader::units(size_t n) {
  WString s;
  if (!take(n * 2)) return s;
  s.resize(n);
  // NULs are kept, so a successful read returns exactly n units, padding included.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(p_[2 * i] | (p_[2 * i + 1] << 8));
  p_ += n * 2;
  return s;
}

POINT RecordReader::point() {
  POINT p;
  p.x = i32();
  p.y = i32();
  return p;
}

LOGPEN RecordReader::pen() {
  LOGPEN p{};
  p.lopnStyle = u32();
  p.lopnWidth.x = i32();
  p.lopnWidth.y = i32();
  p.lopnColor = u32();
  return p;
}

LOGBRUSH RecordReader::brush() {
  LOGBRUSH b{};
  b.lbStyle = u32();
  b.lbColor = u32();
  b.lbHatch = u32();
  return b;
}

void RecordWriter::u16(uint16_t v) {
  out_.push_back(static_cast<uint8_t>(v));
  out_.push_back(static_cast<uint8_t>(v >> 8));
}

void RecordWriter::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void RecordWriter::u64(uint64_t v) {
  u32(static_cast<uint32_t>(v));
  u32(static_cast<uint32_t>(v >> 32));
}

void RecordWriter::bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out_.insert(out_.end(), b, b + n);
}

void RecordWriter::units(WStringView text, size_t n) {
  for (size_t i = 0; i < n; ++i) u16(i < text.size() ? static_cast<uint16_t>(text[i]) : 0);
}

void RecordWriter::point(POINT p, LONG dx, LONG dy) {
  // The offset is subtracted: x = 15 with dx = 5 is stored as 10.
  i32(p.x - dx);
  i32(p.y - dy);
}

void RecordWriter::pen(const LOGPEN& p) {
  u32(p.lopnStyle);
  i32(p.lopnWidth.x);
  i32(p.lopnWidth.y);
  u32(p.lopnColor);
}

void RecordWriter::brush(const LOGBRUSH& b) {
  u32(b.lbStyle);
  u32(b.lbColor);
  u32(static_cast<uint32_t>(b.lbHatch));
}

void RecordWriter::patch32(size_t at, uint32_t v) {
  // An offset whose four bytes do not all exist yet is ignored and nothing is written.
  if (at + 4 > out_.size()) return;
  for (int i = 0; i < 4; ++i) out_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

WString NameFromUnits(const char16_t* units, size_t n) {
  size_t len = 0;
  while (len < n && units[len] != 0) ++len;
  // Without a NUL the whole field is the name.
  return WString(units, len);
}
