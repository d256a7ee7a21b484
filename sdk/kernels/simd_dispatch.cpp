// Picks the SIMD bodies of the element-wise kernels and the colour product by
// ActiveCpuPath(). The demosaic methods choose theirs beside their bodies
// (demosaic_bilinear.cpp, demosaic_ahd.cpp, demosaic_ppg.cpp, demosaic_vng.cpp),
// by the same path.
#include <algorithm>
#include <cstdint>

#include "kernels/color_bodies.h"
#include "kernels/histogram_bodies.h"
#include "kernels/cpu.h"
#include "kernels/layout.h"
#include "kernels/simd.h"

#if defined(__x86_64__) || defined(__i386__)
// Without this macro the choosers below compile to their fallbacks: an empty Bodies or nullptr.
#define BRIVO_X86 1
#endif

namespace brivo {

namespace {

// Choose() fills this by position, so the order of the fields must match its lists; the two 8-bit
// and two 16-bit subtraction slots are easy to swap by mistake.
struct Bodies {
  size_t block = 0;  // bytes; 0: no SIMD bodies
  void (*subSatU8)(uint8_t*, const uint8_t*, size_t) = nullptr;
  void (*subSatU16)(uint16_t*, const uint16_t*, size_t) = nullptr;
  void (*subConstU8)(uint8_t*, uint8_t, size_t) = nullptr;
  void (*subConstU16)(uint16_t*, uint16_t, size_t) = nullptr;
  void (*invertU8)(uint8_t*, size_t) = nullptr;
  void (*invertU16)(uint16_t*, uint16_t, size_t) = nullptr;
};

// Asked anew on each kernel call, so a change of the active path takes effect with the next call.
Bodies Choose() {
  Bodies b;
#ifdef BRIVO_X86
  switch (ActiveCpuPath()) {
    case CpuPath::Avx2:
      return Bodies{32,
                    simd::SubSatU8Avx2,
                    simd::SubSatU16Avx2,
                    simd::SubConstU8Avx2,
                    simd::SubConstU16Avx2,
                    simd::InvertU8Avx2,
                    simd::InvertU16Avx2};
    // Only the two 16-bit subtractions have bodies of their own here; the rest are shared with
    // SSE2.
    case CpuPath::Sse41:
      return Bodies{16,
                    simd::SubSatU8Sse2,
                    simd::SubSatU16Sse41,
                    simd::SubConstU8Sse2,
                    simd::SubConstU16Sse41,
                    simd::InvertU8Sse2,
                    simd::InvertU16Sse2};
    case CpuPath::Sse2:
      return Bodies{16,
                    simd::SubSatU8Sse2,
                    simd::SubSatU16Sse2,
                    simd::SubConstU8Sse2,
                    simd::SubConstU16Sse2,
                    simd::InvertU8Sse2,
                    simd::InvertU16Sse2};
    case CpuPath::Scalar:
      break;
  }
#endif
  return b;
}

// Samples before the first block-aligned address (all of them when the run
// is shorter).
template <typename T>
size_t HeadOf(const T* p, size_t n, size_t block) {
  const size_t mis = reinterpret_cast<uintptr_t>(p) % block;
  // With 16-byte blocks, a byte pointer 5 past a boundary needs 11 samples and a 16-bit pointer 6
  // past it needs 5. From an odd address 16-bit steps never land on a boundary; the division then
  // rounds down, and callers have to catch that case.
  const size_t head = mis == 0 ? 0 : (block - mis) / sizeof(T);
  return std::min(head, n);
}

template <typename T>
T SubSat(T a, T b) {
  // Compares before subtracting, since the narrowing cast would otherwise wrap a negative
  // difference to a large value.
  return a > b ? static_cast<T>(a - b) : T{0};
}

// All refusals come before the first write, so false means raw is unchanged and the caller can
// start over in scalar code.
template <typename T>
bool SubtractDarkSimd(size_t n, T* raw, const T* dark, void (*body)(T*, const T*, size_t), size_t block) {
  if (block == 0 || body == nullptr) return false;
  const size_t head = HeadOf(raw, n, block);
  // Equal heads alone do not prove equal placement: 16-bit pointers 5 and 6 bytes past a 16-byte
  // boundary both give a head of 5. The remainder by the sample size tells them apart.
  if (head != HeadOf(dark, n, block) ||
      reinterpret_cast<uintptr_t>(raw) % sizeof(T) != reinterpret_cast<uintptr_t>(dark) % sizeof(T)) {
    return false;
  }
  // Catches two odd 16-bit addresses, which pass the test above. It matters only if a whole block
  // is left; a shorter run never needs an aligned address.
  if (n - head >= block / sizeof(T) &&
      (reinterpret_cast<uintptr_t>(raw + head) % block != 0 || reinterpret_cast<uintptr_t>(dark + head) % block != 0)) {
    return false;  // not reachable by whole samples
  }
  size_t i = 0;
  for (; i < head; ++i) raw[i] = SubSat(raw[i], dark[i]);
  const size_t per = block / sizeof(T);
  const size_t blocks = (n - head) / per;
  body(raw + head, dark + head, blocks);
  for (i = head + blocks * per; i < n; ++i) raw[i] = SubSat(raw[i], dark[i]);
  return true;
}

template <typename T>
void SubtractConst(T* raw, size_t n, T level, void (*body)(T*, T, size_t), size_t block) {
  // A head of n means the whole run is done in scalar code. That is kept when there is no body or
  // when the samples sit at an odd address.
  size_t head = n;
  if (block != 0 && body != nullptr && reinterpret_cast<uintptr_t>(raw) % sizeof(T) == 0) {
    head = HeadOf(raw, n, block);
  }
  for (size_t i = 0; i < head; ++i) raw[i] = SubSat(raw[i], level);
  // Has to come before the divisions: with no SIMD bodies block is 0, and so would be the divisor.
  if (head == n) return;
  const size_t per = block / sizeof(T);
  // For 100 bytes starting 5 past a 32-byte boundary the head is 27, two blocks cover 64 and the
  // tail handles the last 9.
  const size_t blocks = (n - head) / per;
  body(raw + head, level, blocks);
  for (size_t i = head + blocks * per; i < n; ++i) raw[i] = SubSat(raw[i], level);
}

size_t Samples(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // Widened before multiplying, because 50000 * 50000 does not fit in an int.
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

}  // namespace

bool SubtractDarkFrameSimdByte(int width, int height, uint8_t* raw, const uint8_t* dark) {
  const Bodies b = Choose();
  return SubtractDarkSimd(Samples(width, height), raw, dark, b.subSatU8, b.block);
}

bool SubtractDarkFrameSimdUshort(int width, int height, uint16_t* raw, const uint16_t* dark) {
  const Bodies b = Choose();
  return SubtractDarkSimd(Samples(width, height), raw, dark, b.subSatU16, b.block);
}

void SubtractDarkFrameByte(int width, int height, uint8_t* raw, const uint8_t* dark) {
  // A false return has changed nothing, so the loop below cannot subtract the dark frame twice.
  if (SubtractDarkFrameSimdByte(width, height, raw, dark)) return;
  const size_t n = Samples(width, height);
  for (size_t i = 0; i < n; ++i) raw[i] = SubSat(raw[i], dark[i]);
}

void SubtractDarkFrameUshort(int width, int height, uint16_t* raw, const uint16_t* dark) {
  if (SubtractDarkFrameSimdUshort(width, height, raw, dark)) return;
  const size_t n = Samples(width, height);
  for (size_t i = 0; i < n; ++i) raw[i] = SubSat(raw[i], dark[i]);
}

void SubtractBlackLevelByte(int width, int height, uint8_t* raw, uint8_t level) {
  const Bodies b = Choose();
  SubtractConst(raw, Samples(width, height), level, b.subConstU8, b.block);
}

void SubtractBlackLevelUshort(int width, int height, uint16_t* raw, uint16_t level) {
  const Bodies b = Choose();
  SubtractConst(raw, Samples(width, height), level, b.subConstU16, b.block);
}

void InvertByte(uint8_t* image, int width, int height, int spp) {
  if (width <= 0 || height <= 0 || spp <= 0) return;
  const Bodies b = Choose();
  const size_t pitch = RowPitch(width, spp, 1);
  // Counts the samples without the row padding, which therefore stays as it was.
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(spp);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image + pitch * static_cast<size_t>(y);
    size_t head = n;
    // Worked out for each row, since the pitch is a multiple of 4 only: 7 pixels of 3 bytes give a
    // pitch of 24, which moves the next row to another place within a block.
    if (b.block != 0) head = HeadOf(row, n, b.block);
    for (size_t i = 0; i < head; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    // Also the way out when there are no bodies, before b.block is used as a divisor.
    if (head == n) continue;
    const size_t blocks = (n - head) / b.block;
    b.invertU8(row + head, blocks);
    for (size_t i = head + blocks * b.block; i < n; ++i) row[i] = static_cast<uint8_t>(~row[i]);
  }
}

void InvertUshort(uint16_t* image, int width, int height, int spp, int bd) {
  if (width <= 0 || height <= 0 || spp <= 0) return;
  const Bodies b = Choose();
  // 12 bits give 4095; depths of 16 and above give 65535, and zero or less gives 0.
  const uint16_t max = static_cast<uint16_t>(MaxSampleValue<uint16_t>(bd));
  const size_t pitch = RowPitch(width, spp, 2);
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(spp);
  // Zero without SIMD bodies, but then head stays n and the row is finished before the division.
  const size_t per = b.block / 2;
  for (int y = 0; y < height; ++y) {
    uint16_t* row = ImageRow(image, pitch, y);
    size_t head = n;
    if (b.block != 0 && reinterpret_cast<uintptr_t>(row) % 2 == 0) head = HeadOf(row, n, b.block);
    // A sample above max wraps modulo 2^16 through the cast, as it does in the block bodies.
    for (size_t i = 0; i < head; ++i) row[i] = static_cast<uint16_t>(max - row[i]);
    if (head == n) continue;
    const size_t blocks = (n - head) / per;
    b.invertU16(row + head, max, blocks);
    for (size_t i = head + blocks * per; i < n; ++i) row[i] = static_cast<uint16_t>(max - row[i]);
  }
}

namespace color_detail {

// SSE2 has no body for this product and gets nullptr like the scalar path, so the caller has to
// test the result before calling it.
MatrixByteBody ChooseMatrixByteBody() {
#ifdef BRIVO_X86
  switch (ActiveCpuPath()) {
    case CpuPath::Avx2:
      return MatrixByteAvx2;
    case CpuPath::Sse41:
      return MatrixByteSse41;
    case CpuPath::Sse2:
    case CpuPath::Scalar:
      break;
  }
#endif
  return nullptr;
}

// Only AVX2 has a body here, as for the two choosers that follow; the SSE paths also yield
// nullptr.
ProductBody<uint8_t> ChooseProductByteBody() {
#ifdef BRIVO_X86
  if (ActiveCpuPath() == CpuPath::Avx2) return ProductByteAvx2;
#endif
  return nullptr;
}

ProductBody<uint16_t> ChooseProductUshortBody() {
#ifdef BRIVO_X86
  if (ActiveCpuPath() == CpuPath::Avx2) return ProductUshortAvx2;
#endif
  return nullptr;
}

ToneUshortBody ChooseToneUshortBody() {
#ifdef BRIVO_X86
  if (ActiveCpuPath() == CpuPath::Avx2) return ToneUshortAvx2;
#endif
  return nullptr;
}

}  // namespace color_detail

namespace histogram_detail {

// wide selects the body for 16-bit samples. The job carries its image as an untyped pointer, so a
// wrong choice would not be caught by the compiler.
ColourBinBody ChooseColourBinBody(bool wide) {
#ifdef BRIVO_X86
  if (ActiveCpuPath() == CpuPath::Avx2) return wide ? ColourBinsUshortAvx2 : ColourBinsByteAvx2;
#endif
  (void)wide;
  return nullptr;
}

}  // namespace histogram_detail

}  // namespace brivo
