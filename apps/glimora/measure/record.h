// The byte layer of measurement records: the GDI records they embed (packed, with their Windows sizes), a
// reader that never reads past the bytes it was given, and a writer.
//
// Every integer is little-endian and every record packed. A read past the end marks the reader failed and
// yields zeros, so a caller checks ok() once after a group of reads instead of after each one.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/wstr.h"

// The GDI records: the platform's drawing layer defines LOGPEN, LOGBRUSH and LOGFONTW (and the pen, brush
// and weight constants) when it has them; otherwise they are defined here with the same layout.
#if __has_include("platform/gdi.h")
#include "platform/gdi.h"
#else
#pragma pack(push, 4)
struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;  // x is the width
  COLORREF lopnColor;
};
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  uint64_t lbHatch;
};
struct LOGFONTW {
  LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
  char16_t lfFaceName[32];
};
#pragma pack(pop)
constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5;
constexpr UINT BS_SOLID = 0, BS_NULL = 1;
constexpr LONG FW_NORMAL = 400, FW_BOLD = 700, FW_HEAVY = 900;
#endif
static_assert(sizeof(LOGPEN) == 16);
static_assert(sizeof(LOGBRUSH) == 16);
static_assert(sizeof(LOGFONTW) == 92);

#pragma pack(push, 1)
// The narrow form of the oldest text records: the same 28 bytes, then a 32-byte face name in a code page.
struct LOGFONTA {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  char lfFaceName[32] = {};
};
#pragma pack(pop)
static_assert(sizeof(LOGFONTA) == 60);

// Reads from a byte range; never past its end.
class RecordReader {
 public:
  RecordReader() = default;
  RecordReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  explicit RecordReader(const std::vector<uint8_t>& v) : RecordReader(v.data(), v.size()) {}

  bool ok() const { return ok_; }
  // Marks the reader failed (a value that makes the rest unusable).
  void fail() { ok_ = false; }
  size_t remaining() const { return static_cast<size_t>(end_ - p_); }
  const uint8_t* pos() const { return p_; }
  // Moves to a position inside the range (the end included); outside it fails.
  void seek(const uint8_t* at);
  // A reader of the next n bytes (failed, and this one too, when fewer remain); this one moves past them.
  RecordReader sub(size_t n);
  // A reader that ends n bytes from here (or at this one's end), for one record; this one does not move.
  RecordReader window(size_t n) const;

  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  int32_t i32() { return static_cast<int32_t>(u32()); }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  uint64_t u64();
  double f64() { return std::bit_cast<double>(u64()); }
  // Copies n bytes (zeros when they are not there).
  void bytes(void* out, size_t n);
  void skip(size_t n);
  // n UTF-16 units.
  WString units(size_t n);
  POINT point();
  LOGPEN pen();
  LOGBRUSH brush();  // 12 bytes: the hatch widened from 32 bits

 private:
  bool take(size_t n);
  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool ok_ = true;
};

// Appends to a byte vector.
class RecordWriter {
 public:
  explicit RecordWriter(std::vector<uint8_t>& out) : out_(out) {}
  size_t size() const { return out_.size(); }
  void u8(uint8_t v) { out_.push_back(v); }
  void u16(uint16_t v);
  void u32(uint32_t v);
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
  void u64(uint64_t v);
  void f64(double v) { u64(std::bit_cast<uint64_t>(v)); }
  void bytes(const void* p, size_t n);
  void zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  // Exactly n UTF-16 units: the text cut or NUL-padded.
  void units(WStringView text, size_t n);
  void point(POINT p, LONG dx = 0, LONG dy = 0);
  void pen(const LOGPEN& p);
  void brush(const LOGBRUSH& b);  // 12 bytes
  // Overwrites 4 bytes already written at an offset.
  void patch32(size_t at, uint32_t v);

 private:
  std::vector<uint8_t>& out_;
};

// The text of a fixed 64-unit name field up to its first NUL.
WString NameFromUnits(const char16_t* units, size_t n);
