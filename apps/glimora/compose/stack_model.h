// Image stacking of a video: each frame aligned to the first and added byte by byte into three sum planes,
// then the average as one image with less noise.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "image/dib.h"

namespace compose {

class FrameStack {
 public:
  // Aligns the moving rows onto the reference in place; negative when they cannot be aligned.
  using Matcher = std::function<int(uint8_t* moving, const uint8_t* reference, int width, int height)>;
  explicit FrameStack(Matcher matcher) : matcher_(std::move(matcher)) {}

  enum class Take {
    kAdded,      // accumulated
    kSkipped,    // could not be aligned to the first frame
    kRefused,    // not a 24-bit frame of the first one's size (the stack is unusable)
    kNoMemory,   // the first frame's buffers could not be made
  };
  // A frame with its 40-byte header.
  Take Add(const BITMAPINFOHEADER& header, const uint8_t* pixels);
  int Count() const { return count_; }
  bool Started() const { return !reference_.empty(); }
  // The average: the first frame's header with both resolutions 0, every byte sum / count (at most 255).
  PackedDib Result() const;
  // The frame size of a header: ((bits x width + 31) / 32) x 4 x height bytes; 0 when it does not fit.
  static uint64_t FrameBytes(const BITMAPINFOHEADER& h);

 private:
  void accumulate(const uint8_t* frame);
  Matcher matcher_;
  BITMAPINFOHEADER header_{};
  std::vector<uint8_t> reference_, current_;
  std::vector<uint32_t> sums_[3];
  int count_ = 0;
};

}  // namespace compose
