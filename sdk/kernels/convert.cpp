/*
 * Converts 16-bit samples to bytes, cuts a rectangle out of an image, fits images to an output
 * size and turns packed 4:2:2 into RGB24. The functions are independent of each other and allocate
 * nothing: the caller provides buffers large enough for the result. Conversion and fitting step
 * through rows with the padded RowPitch stride, while the crop and the 4:2:2 conversion work on
 * packed rows. The 4:2:2 conversion reads lookup tables that have to be filled beforehand.
 */
#include "kernels/convert.h"

#include <algorithm>
#include <cstring>

#include "kernels/layout.h"
#include "kernels/tables.h"

namespace brivo {

namespace {

// The __restrict qualifiers promise the compiler that the two runs do not overlap, so overlapping
// buffers must go through a temporary copy first.
void ShiftRun(const uint16_t* __restrict src, uint8_t* __restrict dst, size_t n, int shift) {
  for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i] >> shift);
}

}  // namespace

void ConvertUshortToByte(const uint16_t* src, uint8_t* dst, int width, int height, int spp, int bd) {
  if (width <= 0 || height <= 0 || spp <= 0) return;
  // Depth 12 gives a shift of 4, so 4095 becomes 255. Depths of 8 or less shift by 0, and depths
  // above 16 are held at 8.
  const int shift = std::clamp(bd - 8, 0, 8);
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(spp);
  const size_t srcPitch = RowPitch(width, spp, 2);
  const size_t dstPitch = RowPitch(width, spp, 1);
  const auto* s8 = reinterpret_cast<const uint8_t*>(src);
  const uint8_t* srcEnd = s8 + srcPitch * static_cast<size_t>(height);
  const uint8_t* dstEnd = dst + dstPitch * static_cast<size_t>(height);
  // Two half-open byte ranges intersect exactly when each starts before the other ends.
  const bool overlap = dst < srcEnd && s8 < dstEnd;
  for (int y = 0; y < height; ++y) {
    const auto* s = reinterpret_cast<const uint16_t*>(s8 + srcPitch * static_cast<size_t>(y));
    uint8_t* d = dst + dstPitch * static_cast<size_t>(y);
    if (!overlap) {
      ShiftRun(s, d, n, shift);
      continue;
    }
    // In place: the output of a chunk lies before the input still unread,
    // so each chunk is read whole into a local buffer first.
    constexpr size_t kChunk = 256;
    uint16_t tmp[kChunk];
    for (size_t i = 0; i < n; i += kChunk) {
      const size_t m = std::min(kChunk, n - i);
      std::memcpy(tmp, s + i, m * sizeof(uint16_t));
      ShiftRun(tmp, d + i, m, shift);
    }
  }
}

void CropImageInPlace(uint8_t* buf, int fullWidth, int fullHeight, int cropWidth, int cropHeight, int left, int top,
                      int bytesPerPixel, size_t trailerLength) {
  if (buf == nullptr || cropWidth < 0 || cropHeight < 0 || left < 0 || top < 0 || bytesPerPixel <= 0 ||
      left + cropWidth > fullWidth || top + cropHeight > fullHeight) {
    return;
  }
  const size_t bpp = static_cast<size_t>(bytesPerPixel);
  const size_t srcPitch = static_cast<size_t>(fullWidth) * bpp;
  const size_t rowBytes = static_cast<size_t>(cropWidth) * bpp;
  for (int y = 0; y < cropHeight; ++y) {
    const uint8_t* s =
        buf + (static_cast<size_t>(top) + static_cast<size_t>(y)) * srcPitch + static_cast<size_t>(left) * bpp;
    // Rows must go from top to bottom: a row's target never lies behind its source, so rows still
    // to be moved stay intact. Cropping 2 x 3 at (3, 1) from a 6 x 4 image of 2-byte pixels moves
    // row 0 from byte 18 to byte 0.
    std::memmove(buf + static_cast<size_t>(y) * rowBytes, s, rowBytes);
  }
  // The trailer goes last because its new place may lie on image rows that the loop still had to
  // read.
  if (trailerLength != 0) {
    std::memmove(buf + rowBytes * static_cast<size_t>(cropHeight), buf + srcPitch * static_cast<size_t>(fullHeight),
                 trailerLength);
  }
}

void StretchImageHeight(int srcRows, int dstRows, int width, uint8_t* dst, const uint8_t* src, int bytesPerPixel) {
  if (srcRows <= 0 || dstRows <= 0 || width <= 0 || bytesPerPixel <= 0) return;
  // The whole-number factor is at least 1, so a target with fewer rows than the source simply
  // receives the first dstRows rows.
  const int k = std::max(1, dstRows / srcRows);
  const size_t pitch = RowPitch(width, bytesPerPixel, 1);
  const size_t bpp = static_cast<size_t>(bytesPerPixel);
  // With 4-byte pixels the fourth sample is not averaged, so interpolated rows keep whatever dst
  // already held there.
  const size_t averaged = bytesPerPixel == 1 ? 1 : std::min<size_t>(bpp, 3);
  for (int i = 0; i < dstRows; ++i) {
    const int q = std::min(i / k, srcRows - 1);
    const int r = i % k;
    uint8_t* d = dst + pitch * static_cast<size_t>(i);
    const uint8_t* a = src + pitch * static_cast<size_t>(q);
    if (r == 0) {
      std::memcpy(d, a, static_cast<size_t>(width) * bpp);
      continue;
    }
    const uint8_t* b = src + pitch * static_cast<size_t>(std::min(q + 1, srcRows - 1));
    for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
      for (size_t c = 0; c < averaged; ++c) {
        const size_t o = x * bpp + c;
        d[o] = static_cast<uint8_t>((unsigned{a[o]} + b[o]) >> 1);
      }
    }
  }
}

void ShrinkImageWidth(int srcWidth, int dstWidth, int height, uint8_t* dst, const uint8_t* src) {
  if (srcWidth <= 0 || dstWidth <= 0 || height <= 0) return;
  const int k = std::max(1, srcWidth / dstWidth);
  // Centres the pixels used: 1030 to 512 gives k = 2 and (1030 - 1024) / 2 = 3 pixels skipped on
  // the left.
  const int start = std::max(0, (srcWidth - k * dstWidth) / 2);
  const size_t srcPitch = RowPitch(srcWidth, 3, 1);
  const size_t dstPitch = RowPitch(dstWidth, 3, 1);
  const unsigned ku = static_cast<unsigned>(k);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + srcPitch * static_cast<size_t>(y) + static_cast<size_t>(start) * 3;
    uint8_t* d = dst + dstPitch * static_cast<size_t>(y);
    for (int x = 0; x < dstWidth; ++x) {
      unsigned sum[3] = {0, 0, 0};
      for (int j = 0; j < k; ++j, s += 3) {
        sum[0] += s[0];
        sum[1] += s[1];
        sum[2] += s[2];
      }
      for (int c = 0; c < 3; ++c) d[x * 3 + c] = static_cast<uint8_t>(sum[c] / ku);
    }
  }
}

void ConvertYuv422ToRgb24(const uint8_t* src, uint8_t* dst, int width, int height) {
  // The product is formed in 64 bits so that large sizes cannot overflow. An odd last pixel is
  // dropped, and a 1 x 1 image converts nothing.
  const long long pairs = static_cast<long long>(width) * height / 2;
  if (pairs <= 0) return;
  auto clamp8 = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  for (long long i = 0; i < pairs; ++i, src += 4, dst += 6) {
    const int red = YuvChroma1596[src[0]];
    // Both chroma shares are added here and subtracted from the luma below, so a negative sum
    // brightens green.
    const int green = YuvChroma0813[src[0]] + YuvChroma0391[src[2]];
    const int blue = YuvChroma2018[src[2]];
    const int y1 = YuvLuma[src[1]];
    const int y2 = YuvLuma[src[3]];
    dst[0] = clamp8(y1 + red);
    dst[1] = clamp8(y1 - green);
    dst[2] = clamp8(y1 + blue);
    dst[3] = clamp8(y2 + red);
    dst[4] = clamp8(y2 - green);
    dst[5] = clamp8(y2 + blue);
  }
}

}  // namespace brivo
