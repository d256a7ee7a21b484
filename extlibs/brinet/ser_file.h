// SER video files: a 178-byte header, raw frames, then one 64-bit time stamp
// per frame (100 ns ticks since 0001-01-01, UTC).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frame.h"

namespace brinet {

constexpr size_t kSerHeaderSize = 178;
constexpr int32_t kSerMono = 0;
constexpr int32_t kSerRgb = 100;
constexpr int32_t kSerBgr = 101;
// The largest frame read or written; a header claiming more is refused.
constexpr uint64_t kSerMaxPixels = kMaxFramePixels;

struct SerHeader {
  int32_t colorId = kSerRgb;
  int32_t littleEndian = 1;
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 8;  // bits per plane
  int32_t frameCount = 0;
  int64_t dateTime = 0;
  int64_t dateTimeUtc = 0;

  int Planes() const { return colorId >= 100 ? 3 : 1; }
  size_t FrameBytes() const {
    return static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(Planes()) *
           (depth > 8 ? 2u : 1u);
  }
};

// Ticks of 100 ns since 0001-01-01 for a Unix time in milliseconds.
int64_t SerTicksFromUnixMs(int64_t unixMs);
int64_t UnixMsFromSerTicks(int64_t ticks);

void EncodeSerHeader(const SerHeader& h, uint8_t out[kSerHeaderSize]);
// False for a header no reader could use (sizes, depth, colour id).
bool DecodeSerHeader(const uint8_t* in, size_t size, SerHeader* h);

// Writes 8-bit RGB frames; every write error is reported, and Close fails
// unless the whole file reached the disk.
class SerWriter {
 public:
  ~SerWriter();
  bool Open(const std::string& path, int width, int height);
  // Top-down RGB rows padded to 4 bytes, stamped in milliseconds.
  bool Write(const uint8_t* rgb, uint32_t ms);
  bool Close();

 private:
  FILE* file_ = nullptr;
  SerHeader header_;
  std::vector<uint8_t> row_;
  std::vector<int64_t> stamps_;
  RisingMs clock_;
  bool failed_ = false;
};

// Reads any SER file through a positional read function (a file or memory).
class SerReader {
 public:
  using ReadAt = std::function<size_t(uint64_t offset, void* dst, size_t size)>;
  // size: the bytes the source holds.
  bool Open(ReadAt read, uint64_t size);
  bool OpenFile(const std::string& path);
  ~SerReader();

  const SerHeader& header() const { return header_; }
  // The whole frames the source holds: the header's count, or all that fit
  // when the count is 0 (a writer that never reached its close).
  int frames() const { return frames_; }
  // Time of frame i in ms from the first frame: the trailer's stamps when
  // present and sound (each from 1 ms to a day after the one before, all
  // within 32 bits of milliseconds), else frame index x 40 ms.
  int64_t FrameMs(int i) const;
  // The last frame that starts by ms (0 before the first).
  int FrameAt(int64_t ms) const;
  int64_t DurationMs() const;
  // Frame i as top-down BGR padded rows (8 bits: the high byte of deeper data).
  bool ReadFrame(int i, Frame* out);

 private:
  ReadAt read_;
  FILE* file_ = nullptr;
  SerHeader header_;
  int frames_ = 0;
  uint64_t stampsAt_ = 0;  // where the trailer's stamps are, 0 when they are not used
  int64_t firstStamp_ = 0;
  std::vector<uint8_t> raw_;
};

}  // namespace brinet
