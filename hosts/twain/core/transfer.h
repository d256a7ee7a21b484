// The image layouts the data source hands over: the 24-bit device-independent
// bitmap of native and file transfers (a 40-byte header, rows bottom-up in
// blue, green, red, padded to 4 bytes) and the top-down red, green, blue rows
// of memory transfers.
#pragma once
#include <cstddef>
#include <cstdint>

namespace brivo::twain {

// DWORD-aligned bytes of one 24-bit row of width w.
constexpr uint32_t Stride24(uint32_t w) { return ((24 * w + 31) / 8) & ~3u; }

inline constexpr uint32_t kDibHeaderSize = 40, kBmpFileHeaderSize = 14;

// BITMAPINFOHEADER of a 24-bit bottom-up bitmap of w by h (resolutions and
// colour counts 0).
void WriteDibHeader(uint8_t out[kDibHeaderSize], int32_t w, int32_t h);
// BITMAPFILEHEADER in front of such a header: "BM", the file size
// 54 + stride x h and the pixel offset 54.
void WriteBmpFileHeader(uint8_t out[kBmpFileHeaderSize], int32_t w, int32_t h);

// How a transfer wants its pixels.
enum class PixelLayout {
  kBottomUpBgr,  // a device-independent bitmap's rows
  kTopDownRgb,   // the protocol's memory-transfer rows
};

struct ImageDest {
  uint8_t* pixels = nullptr;
  size_t size = 0;
  int32_t width = 0, height = 0;
  PixelLayout layout = PixelLayout::kBottomUpBgr;
};

// Copies h rows of stride bytes from a bitmap's bottom-up blue, green, red
// rows (the camera's frames) in the destination's layout; flipRows reverses
// the row order once more and swapRedBlue exchanges the first and third byte
// of every pixel afterwards.
void CopyFrameRows(const uint8_t* bottomUpBgr, uint32_t w, uint32_t h, const ImageDest& dest, bool flipRows,
                   bool swapRedBlue);

}  // namespace brivo::twain
