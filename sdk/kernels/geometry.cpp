/*
 * Mirrors, inverts and turns images with interleaved samples, in place and for 8-bit and 16-bit
 * data. Templates do the work and the exported functions fix the sample type. For the pipeline,
 * PL_FlipNegative runs Treat on the main output and on an additional 16-bit image; Treat applies
 * flip, negative and rotation in that order. Flips and the half turn swap pixels pairwise, while
 * quarter turns read from a copy in the scratch buffer, which both images share and which is kept
 * between calls.
 */
#include "kernels/geometry.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kernels/layout.h"
#include "kernels/simd.h"

namespace brivo {

namespace {

template <typename T>
void SwapPixels(T* a, T* b, size_t n) {
  for (size_t k = 0; k < n; ++k) std::swap(a[k], b[k]);
}

// Swaps pixels from both ends until the indices meet, so the middle pixel of an odd width stays:
// for width 5 the pairs are 0-4 and 1-3. Samples keep their order within the pixel. Three samples
// have their own loop with the same result as the general one.
template <typename T>
void ReverseRow(T* row, int width, size_t n) {
  if (n == 3) {
    for (int j = 0, k = width - 1; j < k; ++j, --k) {
      T* a = row + 3 * static_cast<size_t>(j);
      T* b = row + 3 * static_cast<size_t>(k);
      std::swap(a[0], b[0]);
      std::swap(a[1], b[1]);
      std::swap(a[2], b[2]);
    }
    return;
  }
  for (int j = 0, k = width - 1; j < k; ++j, --k) {
    SwapPixels(row + n * static_cast<size_t>(j), row + n * static_cast<size_t>(k), n);
  }
}

template <typename T>
void FlipVertical(int width, int height, T* image, int spp) {
  if (width <= 0 || height <= 1) return;
  const size_t pitch = RowPitchOf<T>(width, spp);
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(spp);
  for (int i = 0, j = height - 1; i < j; ++i, --j) {
    T* a = ImageRow(image, pitch, i);
    T* b = ImageRow(image, pitch, j);
    // Swaps n samples, not the whole pitch, so the row padding keeps its contents.
    std::swap_ranges(a, a + n, b);
  }
}

template <typename T>
void Flip(int flags, int width, int height, T* image, int spp) {
  if (width <= 0 || height <= 0 || spp <= 0) return;
  if ((flags & kFlipHorizontal) != 0) {
    const size_t pitch = RowPitchOf<T>(width, spp);
    for (int y = 0; y < height; ++y) ReverseRow(ImageRow(image, pitch, y), width, static_cast<size_t>(spp));
  }
  if ((flags & kFlipVertical) != 0) FlipVertical(width, height, image, spp);
}

// Turned image: out pixel (col, row) from input; 90: input (x, y) to column
// y of row W-1-x; 270: to column H-1-y of row x.
template <typename T, bool Clockwise270>
void Rotate(T* image, T* scratch, int width, int height, int spp) {
  if (width <= 0 || height <= 0 || spp <= 0) return;
  const size_t inPitch = RowPitchOf<T>(width, spp);
  // The turned rows are height pixels wide and padded anew, so the result can need more bytes than
  // the input. The image buffer must hold outPitch * width bytes.
  const size_t outPitch = RowPitchOf<T>(height, spp);
  const size_t n = static_cast<size_t>(spp);
  // The copy has to come first, since turned pixels land on input that has not been read yet.
  // scratch must hold the whole padded input and must not overlap the image.
  std::memcpy(scratch, image, inPitch * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    const T* src = ImageRow(static_cast<const T*>(scratch), inPitch, y);
    for (int x = 0; x < width; ++x) {
      // For a 3 by 2 input, pixel (2, 1) goes to row 0, column 1 with the 90 turn and to row 2,
      // column 0 with the 270 turn.
      const int row = Clockwise270 ? x : width - 1 - x;
      const int col = Clockwise270 ? height - 1 - y : y;
      T* dst = ImageRow(image, outPitch, row) + static_cast<size_t>(col) * n;
      const T* s = src + static_cast<size_t>(x) * n;
      for (size_t k = 0; k < n; ++k) dst[k] = s[k];
    }
  }
}

template <typename T>
void Rotate180(T* image, int width, int height, int spp) {
  if (width <= 0 || height <= 0 || spp <= 0) return;
  const size_t pitch = RowPitchOf<T>(width, spp);
  const size_t n = static_cast<size_t>(spp);
  // Each pixel of the upper half is swapped with its point reflection in the lower half, so no
  // scratch is needed. The middle row of an odd height is reversed separately: swapping it with
  // itself over the full width would exchange every pair twice and undo the turn.
  for (int y = 0; y < height / 2; ++y) {
    T* a = ImageRow(image, pitch, y);
    T* b = ImageRow(image, pitch, height - 1 - y);
    for (int x = 0; x < width; ++x) {
      SwapPixels(a + n * static_cast<size_t>(x), b + n * static_cast<size_t>(width - 1 - x), n);
    }
  }
  if (height % 2 != 0) ReverseRow(ImageRow(image, pitch, height / 2), width, n);
}

// Flip and negative use the original width and height, so they must run before the turn changes
// the row layout.
template <typename T>
void Treat(FlipParams& pl, T* image, int width, int height) {
  Flip(pl.flipFlags, width, height, image, pl.spp);
  if ((pl.processFlags & kProcessNegative) != 0) {
    if constexpr (sizeof(T) == 1) {
      InvertByte(image, width, height, pl.spp);
    } else {
      InvertUshort(image, width, height, pl.spp, pl.bits);
    }
  }
  const bool r90 = (pl.processFlags & kProcessRotate90) != 0;
  const bool r180 = (pl.processFlags & kProcessRotate180) != 0;
  const bool r270 = (pl.processFlags & kProcessRotate270) != 0;
  // If several rotation bits are set, 90 wins over 180 and 180 over 270.
  if (r180 && !r90) {
    Rotate180(image, width, height, pl.spp);
    return;
  }
  if (!r90 && !r270) return;
  const size_t inBytes = ImageBytes(width, height, pl.spp, sizeof(T));
  const size_t outBytes = ImageBytes(height, width, pl.spp, sizeof(T));
  // A capacity of 0 disables this check. On this return and the next, flip and negative are
  // already applied and the image keeps its orientation.
  if (pl.outputCapacity != 0 && outBytes > pl.outputCapacity) return;  // would not fit
  auto* scratch = reinterpret_cast<T*>(AllocRotateBuffer(pl, sizeof(T), inBytes));
  if (scratch == nullptr) return;  // tried again next frame
  if (r90) {
    Rotate<T, false>(image, scratch, width, height, pl.spp);
  } else {
    Rotate<T, true>(image, scratch, width, height, pl.spp);
  }
}

}  // namespace

void FlipByte(int flipFlags, int width, int height, uint8_t* image, int spp) {
  Flip(flipFlags, width, height, image, spp);
}
void FlipUshort(int flipFlags, int width, int height, uint16_t* image, int spp) {
  Flip(flipFlags, width, height, image, spp);
}
void FlipVerticalByte(int width, int height, uint8_t* image, int spp) { FlipVertical(width, height, image, spp); }
void FlipVerticalUshort(int width, int height, uint16_t* image, int spp) { FlipVertical(width, height, image, spp); }
void Rotate90Byte(uint8_t* image, uint8_t* scratch, int width, int height, int spp) {
  Rotate<uint8_t, false>(image, scratch, width, height, spp);
}
void Rotate270Byte(uint8_t* image, uint8_t* scratch, int width, int height, int spp) {
  Rotate<uint8_t, true>(image, scratch, width, height, spp);
}
void Rotate90Ushort(uint16_t* image, uint16_t* scratch, int width, int height, int spp) {
  Rotate<uint16_t, false>(image, scratch, width, height, spp);
}
void Rotate270Ushort(uint16_t* image, uint16_t* scratch, int width, int height, int spp) {
  Rotate<uint16_t, true>(image, scratch, width, height, spp);
}
void Rotate180Byte(uint8_t* image, int width, int height, int spp) { Rotate180(image, width, height, spp); }
void Rotate180Ushort(uint16_t* image, int width, int height, int spp) { Rotate180(image, width, height, spp); }

// Sizes that are not positive count as 0 bytes, so unset dimensions in FlipParams do not affect
// the maximum in AllocRotateBuffer.
size_t ImageBytes(int width, int height, int spp, size_t sampleBytes) {
  if (width <= 0 || height <= 0 || spp <= 0) return 0;
  return RowPitch(width, spp, sampleBytes) * static_cast<size_t>(height);
}

uint8_t* AllocRotateBuffer(FlipParams& pl, size_t sampleBytes, size_t atLeast) {
  if (pl.rotate == nullptr) return nullptr;
  // Both orientations of both configured sizes are included, so switching between them does not
  // reallocate. atLeast covers an image larger than the configured ones.
  const size_t need = std::max({ImageBytes(pl.outputWidth, pl.outputHeight, pl.spp, sampleBytes),
                                ImageBytes(pl.outputHeight, pl.outputWidth, pl.spp, sampleBytes),
                                ImageBytes(pl.secondWidth, pl.secondHeight, pl.spp, sampleBytes),
                                ImageBytes(pl.secondHeight, pl.secondWidth, pl.spp, sampleBytes), atLeast});
  RotateBuffer& rb = *pl.rotate;
  if (rb.data && rb.bytes >= need) return rb.data.get();
  // The old contents are not carried over. If the allocation fails, the reset still releases the
  // old buffer and bytes becomes 0, so the next call tries again. A need of 0 allocates one byte,
  // because nullptr means failure to the caller.
  rb.data.reset(new (std::nothrow) uint8_t[need == 0 ? 1 : need]);
  rb.bytes = rb.data ? need : 0;
  if (rb.data) ++rb.allocations;
  return rb.data.get();
}

// T matters just for the main output, which is treated as 16-bit only when T has two bytes and
// output16 is set.
template <typename T>
void PL_FlipNegative(FlipParams& pl, void* output, uint16_t* extra16, int width, int height) {
  if (output != nullptr) {
    if (sizeof(T) == 2 && pl.output16) {
      Treat(pl, static_cast<uint16_t*>(output), width, height);
    } else {
      Treat(pl, static_cast<uint8_t*>(output), width, height);
    }
  }
  if (extra16 != nullptr) {
    // The copy drops outputCapacity, which describes the main output and not this image. Its
    // rotate pointer still refers to the same buffer, so growth for the 16-bit image is kept for
    // later calls.
    FlipParams second = pl;
    second.outputCapacity = 0;
    Treat(second, extra16, width, height);
  }
}

// The template body is in this source file, so these two instantiations are the ones other sources
// can link to.
template void PL_FlipNegative<uint8_t>(FlipParams&, void*, uint16_t*, int, int);
template void PL_FlipNegative<uint16_t>(FlipParams&, void*, uint16_t*, int, int);

}  // namespace brivo
