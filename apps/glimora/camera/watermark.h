// The live watermark: a Windows bitmap file turned into the 32-bit image with transparency that the capture
// library blends into the live video. 32-bit bitmaps keep their alpha channel; in 24-bit ones the top-left
// pixel is the colour key (transparent), every other pixel opaque.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wstr.h"

enum class WatermarkRead {
  kOk,
  kBadFile,   // not a bitmap this reader takes: cannot be opened, short, wrong headers or rows outside the file
  kBitCount,  // a bitmap of another depth than 24 or 32 bits
};

// The image handed to the capture library: the file's 40-byte information header with 32 bits per pixel and
// image size 0, then width x height pixels of blue, green, red, alpha, bottom row first.
// Only bottom-up bitmaps whose rows follow the information header directly are taken; every size is checked
// against the file's bytes.
WatermarkRead ReadWatermarkBitmap(const uint8_t* data, size_t size, std::vector<uint8_t>& image);
WatermarkRead ReadWatermarkFile(const WString& path, std::vector<uint8_t>& image);
