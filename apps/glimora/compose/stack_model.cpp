/*
 * Keeps a running sum for each colour byte of a video's frames and divides by the frame count on
 * request. The first accepted frame fixes the size and serves as the reference; later ones are
 * copied, aligned in place by the matcher and then summed.
 */
#include "compose/stack_model.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace compose {

// Rows are padded to 4 bytes: 3 pixels of 24 bits give (72 + 31) / 32 * 4 = 12 bytes, so 2 rows
// take 24. A negative height yields 0, as does a size above 2^36, and Add refuses such a first
// frame.
uint64_t FrameStack::FrameBytes(const BITMAPINFOHEADER& h) {
  if (h.biWidth <= 0 || h.biHeight <= 0 || h.biBitCount == 0) return 0;
  const uint64_t stride = (uint64_t{h.biBitCount} * static_cast<uint64_t>(h.biWidth) + 31) / 32 * 4;
  const uint64_t bytes = stride * static_cast<uint64_t>(h.biHeight);
  return bytes > (uint64_t{1} << 36) ? 0 : bytes;
}

FrameStack::Take FrameStack::Add(const BITMAPINFOHEADER& h, const uint8_t* pixels) {
  const uint64_t bytes = FrameBytes(h);
  if (!Started()) {
    // The stack adds 3 bytes a pixel: a frame of another depth cannot be summed this way.
    if (bytes == 0 || h.biBitCount != 24 || !pixels) return Take::kRefused;
    header_ = h;
    const size_t plane = static_cast<size_t>(h.biWidth) * static_cast<size_t>(h.biHeight);
    try {
      reference_.assign(pixels, pixels + bytes);
      current_.resize(static_cast<size_t>(bytes));
      for (auto& s : sums_) s.assign(plane, 0);
    } catch (const std::bad_alloc&) {
      // Started() looks at reference_, so emptying it leaves the stack unstarted with a count of
      // 0.
      reference_.clear();
      current_.clear();
      for (auto& s : sums_) s.clear();
      return Take::kNoMemory;
    }
    accumulate(reference_.data());
    return Take::kAdded;
  }
  // Every later frame is checked against the first before a byte of it is copied.
  if (!pixels || h.biWidth != header_.biWidth || h.biHeight != header_.biHeight || h.biBitCount != header_.biBitCount ||
      bytes != current_.size())
    return Take::kRefused;
  std::memcpy(current_.data(), pixels, current_.size());
  // Without a matcher frames are added unaligned. A skipped frame changes neither sums nor count,
  // and the next copy overwrites whatever the matcher left in current_.
  if (matcher_ && matcher_(current_.data(), reference_.data(), header_.biWidth, header_.biHeight) < 0) return Take::kSkipped;
  accumulate(current_.data());
  return Take::kAdded;
}

// Rows advance by the padded stride but only 3 * w bytes are read, so padding never enters the
// sums. A 32-bit sum has room for 16,843,009 frames of 255.
void FrameStack::accumulate(const uint8_t* frame) {
  ++count_;
  const size_t w = static_cast<size_t>(header_.biWidth), hgt = static_cast<size_t>(header_.biHeight);
  const size_t stride = static_cast<size_t>(FrameBytes(header_) / hgt);
  for (size_t y = 0; y < hgt; ++y) {
    const uint8_t* row = frame + y * stride;
    uint32_t* s0 = sums_[0].data() + y * w;
    uint32_t* s1 = sums_[1].data() + y * w;
    uint32_t* s2 = sums_[2].data() + y * w;
    for (size_t x = 0; x < w; ++x) {
      s0[x] += row[3 * x];
      s1[x] += row[3 * x + 1];
      s2[x] += row[3 * x + 2];
    }
  }
}

PackedDib FrameStack::Result() const {
  if (count_ == 0) return {};
  PackedDib d = PackedDib::Create(header_.biWidth, header_.biHeight, 24);
  if (!d) return d;
  BITMAPINFOHEADER* h = d.header();
  *h = header_;
  h->biSize = 40;
  h->biXPelsPerMeter = h->biYPelsPerMeter = 0;
  h->biClrUsed = 0;
  const size_t w = static_cast<size_t>(header_.biWidth), hgt = static_cast<size_t>(header_.biHeight);
  const size_t stride = d.stride();
  // The division drops the remainder: 10 and 15 over two frames give 12.
  const auto n = static_cast<uint32_t>(count_);
  for (size_t y = 0; y < hgt; ++y) {
    uint8_t* row = d.bits() + y * stride;
    for (size_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) row[3 * x + static_cast<size_t>(c)] = static_cast<uint8_t>(std::min<uint32_t>(255, sums_[c][y * w + x] / n));
  }
  return d;
}

}  // namespace compose
