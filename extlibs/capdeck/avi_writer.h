// AVI files of 24-bit frames, uncompressed (bottom-up bitmaps as they are) or Motion-JPEG, written through
// libavformat's AVI muxer (which goes on in OpenDML parts past the first gigabyte).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace capdeck {

class AviWriter {
 public:
  // quality 1..100 compresses as MJPG, -1 (or anything below 1) stores the bitmaps uncompressed.
  static std::unique_ptr<AviWriter> Open(const std::string& pathUtf8, int width, int height, int quality, int frameRate);
  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // One frame of bottom-up rows (each padded to 4 bytes); false when the file could not take it.
  bool Write(const void* rows);
  // Writes the index and the headers; false when the file could not be finished.
  bool Close();
  int width() const { return width_; }
  int height() const { return height_; }
  uint64_t frames() const { return frames_; }
  uint64_t bytes() const;

 private:
  AviWriter() = default;
  struct Av;
  std::unique_ptr<Av> av_;
  int width_ = 0, height_ = 0, quality_ = -1;
  uint64_t frames_ = 0;
  bool closed_ = false;
};

}  // namespace capdeck
