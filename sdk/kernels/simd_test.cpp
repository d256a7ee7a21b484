/*
 * Checks the black-level, dark-frame and invert kernels on forced CPU paths, against scalar output
 * or plain arithmetic. Tests that loop over kPaths move on when a path can't be forced. A forced
 * path outlasts the call that sets it, so each test clears it at the end; otherwise later tests
 * would still run on it.
 */
#include "kernels/simd.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kernels/cpu.h"
#include "kernels/cpu_path_check.h"
#include "kernels/layout.h"

namespace brivo {
namespace {

const CpuPath kPaths[] = {CpuPath::Scalar, CpuPath::Sse2, CpuPath::Sse41, CpuPath::Avx2};

// The seed fixes the sequence, so a failing case repeats with the same data. Each draw is cut to
// its low bits to fit T.
template <typename T>
std::vector<T> Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<T> v(n);
  for (auto& s : v) s = static_cast<T>(rng());
  return v;
}

// Runs f on a copy at every byte offset 0..63 (misaligned starts) for each
// forced path and compares with the scalar result at offset 0.
template <typename T, typename F>
void SameOnEveryPath(size_t n, F&& f) {
  // The 64 spare elements leave room for the largest shift and for a tail that f must not write.
  const auto input = Random<T>(n + 64, static_cast<unsigned>(n));
  const auto other = Random<T>(n + 64, static_cast<unsigned>(n) + 1);
  ASSERT_TRUE(ForceCpuPath(CpuPath::Scalar));
  auto want = input;
  f(want.data(), other.data(), n);
  CpuPathCheck check;
  for (CpuPath path : kPaths) {
    if (!check.Force(path)) continue;
    // Offsets count elements, so uint16_t tries 32 starts, two bytes apart.
    for (size_t off = 0; off < 64 / sizeof(T); ++off) {
      std::vector<T> buf(n + 64);
      std::vector<T> ob(n + 64);
      std::copy(input.begin(), input.begin() + n, buf.begin() + off);
      // dark frame equally and unequally placed
      for (size_t doff : {off, (off + 1) % (64 / sizeof(T))}) {
        std::fill(ob.begin(), ob.end(), T{0});
        std::copy(other.begin(), other.begin() + n, ob.begin() + doff);
        auto b = buf;
        f(b.data() + off, ob.data() + doff, n);
        ASSERT_TRUE(std::equal(want.begin(), want.begin() + n, b.begin() + off))
            << "path " << static_cast<int>(path) << " off " << off << " n " << n;
        // Samples after the n processed ones must keep their input values. With n = 0 this is the
        // only comparison that covers anything.
        ASSERT_TRUE(std::equal(b.begin() + off + n, b.end(), buf.begin() + off + n));
      }
    }
  }
  ClearForcedCpuPath();
}

TEST(SimdBodies, MatchScalarOnOddLengthsAndMisalignedBuffers) {
  // Lengths on both sides of 16 and 32 elements exercise whole vectors as well as leftover
  // samples.
  for (size_t n : {0, 1, 7, 15, 16, 31, 33, 64, 257, 1001}) {
    const int w = static_cast<int>(n);
    SameOnEveryPath<uint8_t>(n, [w](uint8_t* a, const uint8_t* b, size_t) { SubtractDarkFrameByte(w, 1, a, b); });
    SameOnEveryPath<uint16_t>(n, [w](uint16_t* a, const uint16_t* b, size_t) { SubtractDarkFrameUshort(w, 1, a, b); });
    SameOnEveryPath<uint8_t>(n, [w](uint8_t* a, const uint8_t*, size_t) { SubtractBlackLevelByte(w, 1, a, 77); });
    // 40000 does not fit a signed 16-bit value, so a vector body that compared samples as signed
    // would differ from the scalar result.
    SameOnEveryPath<uint16_t>(n,
                              [w](uint16_t* a, const uint16_t*, size_t) { SubtractBlackLevelUshort(w, 1, a, 40000); });
  }
}

TEST(SimdBodies, SaturateAtZero) {
  std::vector<uint16_t> raw = {40, 1000, 5};
  SubtractBlackLevelUshort(3, 1, raw.data(), 64);
  EXPECT_EQ(raw, (std::vector<uint16_t>{0, 936, 0}));
  std::vector<uint8_t> r8 = {5, 9};
  const std::vector<uint8_t> d8 = {9, 5};
  SubtractDarkFrameByte(2, 1, r8.data(), d8.data());
  EXPECT_EQ(r8, (std::vector<uint8_t>{0, 4}));
}

TEST(SimdBodies, DarkSimdRefusesUnequalPlacement) {
  if (!ForceCpuPath(CpuPath::Sse2)) GTEST_SKIP();
  alignas(32) uint8_t raw[64] = {};
  // The 65th byte keeps 64 bytes available behind dark + 1.
  alignas(32) uint8_t dark[65] = {};
  EXPECT_TRUE(SubtractDarkFrameSimdByte(64, 1, raw, dark));
  raw[0] = 5;
  EXPECT_FALSE(SubtractDarkFrameSimdByte(63, 1, raw, dark + 1));
  EXPECT_EQ(raw[0], 5);
  ClearForcedCpuPath();
}

TEST(Invert, EveryPathMatchesAndPaddingIsKept) {
  CpuPathCheck check;
  for (CpuPath path : kPaths) {
    if (!check.Force(path)) continue;
    for (int w : {1, 3, 5, 11, 40}) {
      // RowPitch gives bytes; halving it gives samples. For w = 1 the row is 6 bytes padded to 8,
      // so one padding sample follows the three real ones.
      const size_t pitch = RowPitch(w, 3, 2) / 2;
      auto img = Random<uint16_t>(pitch * 3, static_cast<unsigned>(w));
      // Samples must fit 12 bits, or the expected 4095 - v would go negative.
      for (auto& v : img) v &= 0x0FFF;
      auto out = img;
      InvertUshort(out.data(), w, 3, 3, 12);
      for (int y = 0; y < 3; ++y) {
        for (size_t i = 0; i < pitch; ++i) {
          const size_t k = y * pitch + i;
          ASSERT_EQ(out[k], i < size_t(w) * 3 ? 4095 - img[k] : img[k]) << w << " " << i;
        }
      }
      const size_t p8 = RowPitch(w, 3, 1);
      auto b = Random<uint8_t>(p8 * 2 + 1, 3);
      auto bo = b;
      InvertByte(bo.data() + 1, w, 2, 3);  // misaligned rows
      for (int y = 0; y < 2; ++y) {
        for (size_t i = 0; i < p8; ++i) {
          const size_t k = 1 + y * p8 + i;
          // ~ works on the promoted int, so the cast back to uint8_t is what makes it 255 - b[k].
          ASSERT_EQ(bo[k], i < size_t(w) * 3 ? uint8_t(~b[k]) : b[k]);
        }
      }
    }
  }
  ClearForcedCpuPath();
  std::vector<uint16_t> v = {0, 4095, 0};
  InvertUshort(v.data(), 1, 1, 3, 12);
  EXPECT_EQ(v[0], 4095);
  EXPECT_EQ(v[1], 0);
  uint8_t b[4] = {10, 0, 0, 0};
  InvertByte(b, 1, 1, 3);
  EXPECT_EQ(b[0], 245);
}

}  // namespace
}  // namespace brivo
