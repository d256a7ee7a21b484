/*
 * Turns a bitmap into the header-plus-BGRA image the capture library blends. The file reader
 * bounds the length, loads the bytes and passes them to the memory reader, which checks the
 * headers itself before the image-file library decodes the rows. Both clear the caller's vector
 * first, so a refusal leaves it empty and not holding an earlier watermark.
 */
#include "camera/watermark.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <memory>

#include "picfile/dib_layout.h"
#include "picfile/picfile.h"

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before the shift, since a value of 0x80 or more would
// otherwise reach the sign bit of an int.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr size_t kFileHeader = 14, kInfoHeader = 40, kPixels = kFileHeader + kInfoHeader;
// Larger watermarks than a big sensor are refused before any size arithmetic.
constexpr int32_t kMaxSide = 32768;

}  // namespace

WatermarkRead ReadWatermarkBitmap(const uint8_t* data, size_t size, std::vector<uint8_t>& image) {
  image.clear();
  if (!data || size < kPixels) return WatermarkRead::kBadFile;
  // The letters BM read as a little-endian word give 0x4D42.
  if (U16(data) != 0x4D42 || U16(data + 6) != 0 || U16(data + 8) != 0) return WatermarkRead::kBadFile;
  const uint8_t* info = data + kFileHeader;
  if (U32(info) != kInfoHeader || U32(info + 16) != 0) return WatermarkRead::kBadFile;
  const uint16_t bits = U16(info + 14);
  if (bits != 24 && bits != 32) return WatermarkRead::kBitCount;
  const auto width = static_cast<int32_t>(U32(info + 4));
  const auto height = static_cast<int32_t>(U32(info + 8));
  // INT32_MIN is refused before the negation, which would overflow for it.
  if (width <= 0 || height == 0 || height == INT32_MIN || width > kMaxSide || height > kMaxSide || -height > kMaxSide)
    return WatermarkRead::kBadFile;
  // The rows as the image-file library reads every bitmap: bottom row first, wherever the file puts them.
  PicFileInfo read{};
  std::unique_ptr<void, void (*)(void*)> dib(PicFile_OpenMemory(data, size, &read), PicFile_Free);
  if (!dib) return WatermarkRead::kBadFile;
  const auto* header = static_cast<const uint8_t*>(dib.get());
  const int32_t h = static_cast<int32_t>(U32(header + 8));
  // The decoded header must agree with the file's own fields, because the copying below sizes its
  // buffers from width and bits.
  if (U16(header + 14) != bits || static_cast<int32_t>(U32(header + 4)) != width || h <= 0) return WatermarkRead::kBadFile;
  const size_t w = static_cast<size_t>(width), rowsCount = static_cast<size_t>(h);
  // Bitmap rows are padded to four bytes: 5 pixels of 24 bits take 16 bytes, not 15.
  const size_t stride = static_cast<size_t>(dib_layout::Stride(width, bits));
  const uint8_t* rows = header + kInfoHeader;
  image.resize(kInfoHeader + w * rowsCount * 4);
  std::memcpy(image.data(), header, kInfoHeader);
  Put32(image.data() + 20, 0);
  image[14] = 32;
  image[15] = 0;
  uint8_t* out = image.data() + kInfoHeader;
  // Rows of 32-bit pixels have no padding, so one copy moves them all.
  if (bits == 32) {
    std::memcpy(out, rows, w * rowsCount * 4);
    return WatermarkRead::kOk;
  }
  // The key: the first pixel of the last row, the picture's top-left one.
  const uint8_t* key = rows + (rowsCount - 1) * stride;
  for (size_t y = 0; y < rowsCount; ++y) {
    const uint8_t* s = rows + y * stride;
    for (size_t x = 0; x < w; ++x, s += 3, out += 4) {
      if (s[0] == key[0] && s[1] == key[1] && s[2] == key[2]) {
        std::memset(out, 0, 4);
      } else {
        std::memcpy(out, s, 3);
        out[3] = 255;
      }
    }
  }
  return WatermarkRead::kOk;
}

WatermarkRead ReadWatermarkFile(const WString& path, std::vector<uint8_t>& image) {
  image.clear();
  std::ifstream f(WToUtf8(path), std::ios::binary);
  if (!f) return WatermarkRead::kBadFile;
  f.seekg(0, std::ios::end);
  // A failed seek or tell gives -1, which the next check refuses.
  const std::streamoff end = f.tellg();
  // The largest bitmap the reader takes, with its headers.
  if (end < 0 || end > static_cast<std::streamoff>(kPixels + 4ull * kMaxSide * kMaxSide)) return WatermarkRead::kBadFile;
  f.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(end));
  if (!f.read(reinterpret_cast<char*>(bytes.data()), end)) return WatermarkRead::kBadFile;
  return ReadWatermarkBitmap(bytes.data(), bytes.size(), image);
}
