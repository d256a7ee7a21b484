#include "imageops/kernel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Kernels, BuiltinSet) {
  EXPECT_EQ(BuiltinKernel(45), nullptr);
  EXPECT_EQ(BuiltinKernel(-1), nullptr);
  EXPECT_EQ(BuiltinKernel(12)->name, u"horzedge 3x3");
  EXPECT_EQ(BuiltinKernel(14)->name, u"horzedge 7x7");
  const KERNAL* hg = BuiltinKernelNamed(u"higauss 7x7");
  EXPECT_EQ(hg->count, 33);
  // The row two below the anchor holds the four -1 elements of the row two above.
  int above = 0, below = 0;
  for (int i = 0; i < hg->count; ++i) {
    if (hg->points[i].dy == 2) above += hg->weights[i] == -1;
    if (hg->points[i].dy == -2) below += hg->weights[i] == -1;
  }
  EXPECT_EQ(above, 4);
  EXPECT_EQ(below, 4);
  const KERNAL* sculpt = BuiltinKernelNamed(u"sculpt ");
  ASSERT_EQ(sculpt->count, 2);
  EXPECT_EQ(sculpt->boost, 128);
  EXPECT_EQ(sculpt->points[0], (KernelPoint{-1, 1}));
  EXPECT_EQ(sculpt->weights[0], -1);
  EXPECT_EQ(sculpt->points[1], (KernelPoint{1, -1}));
  EXPECT_EQ(BuiltinKernelNamed(u"Circle 11x11")->count, 97);
  EXPECT_EQ(BuiltinKernelNamed(u"Circle 7x7")->count, 37);
  // Weight sums the filters divide by.
  struct Sum {
    const char16_t* name;
    int sum;
  } sums[] = {{u"lopass 3x3", 8}, {u"hipass 5x5", 1}, {u"hipass 7x7", 1}, {u"higauss 9x9", 50},
              {u"higauss 5x5", 1}, {u"unsharp 7x7", 49}, {u"laplace 5x5", 0}, {u"well 5x5", 0}};
  for (const Sum& s : sums) {
    int total = 0;
    for (int w : BuiltinKernelNamed(s.name)->weights) total += w;
    EXPECT_EQ(total, s.sum) << WToUtf8(s.name);
  }
  int gauss[3] = {};
  for (int i = 0; i < 3; ++i)
    for (int w : GaussKernel(i)->weights) gauss[i] += w;
  EXPECT_EQ(gauss[0], 16);
  EXPECT_EQ(gauss[1], 52);
  EXPECT_EQ(gauss[2], 140);
  for (int i = 0; i < kBuiltinKernelCount; ++i) EXPECT_TRUE(KernelIsValid(*BuiltinKernel(i))) << i;
  // The 2 × 2 square: anchor at its top-left, so it reaches right and down.
  const KERNAL* sq = BuiltinKernelNamed(u"Square 2x2");
  EXPECT_EQ(sq->points, (std::vector<KernelPoint>{{0, 0}, {1, 0}, {0, -1}, {1, -1}}));
}

TEST(Kernels, FilesRoundTripAndDamagedOnesStopSafely) {
  // A kernel with a two-character name and one element takes 44 bytes after the marker and count.
  KERNAL k = KernelFromGrid(u"ab", 1, 1, 0, 0, 0, {5}, {true});
  std::vector<uint8_t> file = WriteKernelFile({k});
  ASSERT_EQ(file.size(), 8u + 44u);
  EXPECT_EQ(file[0], 0xFF);
  std::vector<KERNAL> back = ReadKernelFile(file.data(), file.size());
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, u"ab");
  EXPECT_EQ(back[0].weights, std::vector<int32_t>{5});
  // The whole built-in set round-trips.
  std::vector<KERNAL> all;
  for (int i = 0; i < kBuiltinKernelCount; ++i) all.push_back(*BuiltinKernel(i));
  const std::vector<uint8_t> big = WriteKernelFile(all);
  const std::vector<KERNAL> again = ReadKernelFile(big.data(), big.size());
  ASSERT_EQ(again.size(), all.size());
  EXPECT_EQ(WriteKernelFile(again), big);
  // Truncated anywhere: the whole records before the cut survive.
  for (size_t cut : {size_t{0}, size_t{5}, size_t{8 + 43}, big.size() - 1})
    EXPECT_LE(ReadKernelFile(big.data(), cut).size(), all.size());
  EXPECT_EQ(ReadKernelFile(big.data(), big.size() - 1).size(), all.size() - 1);
  // The older form: no marker, names in the legacy code page.
  std::vector<uint8_t> old = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'd', 0xE9, 'f', 9, 0, 0, 0};
  std::vector<KERNAL> legacy = ReadKernelFile(old.data(), old.size());
  ASSERT_EQ(legacy.size(), 1u);
  EXPECT_EQ(legacy[0].name, u"d\u00e9f");
  EXPECT_EQ(legacy[0].weights[0], 9);
  // Counts that lie: negative, larger than the grid, points outside the box.
  auto patched = [&](size_t at, int32_t v) {
    std::vector<uint8_t> f = file;
    std::memcpy(f.data() + at, &v, 4);
    return ReadKernelFile(f.data(), f.size()).size();
  };
  EXPECT_EQ(patched(4, -3), 0u);         // record count
  EXPECT_EQ(patched(8 + 16, 2), 0u);     // element count beyond a 1 × 1 grid
  EXPECT_EQ(patched(8 + 16, -1), 0u);
  EXPECT_EQ(patched(8 + 24, 1), 0u);     // dx outside the box
  EXPECT_EQ(patched(8 + 0, 100000), 0u); // width beyond the limit
  EXPECT_EQ(patched(8 + 32, 0x7FFFFFFF), 0u);  // name length past the end
  EXPECT_EQ(patched(4, 1000000), 1u);    // more records announced than there are
}

TEST(Kernels, ValidityCoversWeightSums) {
  KERNAL heavy = KernelFromGrid(u"h", 2, 1, 0, 0, 0, {1 << 22, 1 << 22}, {true, true});
  EXPECT_TRUE(KernelIsValid(heavy));
  heavy.weights[1] = (1 << 22) + 1;
  EXPECT_FALSE(KernelIsValid(heavy));  // 255 × the sum would leave 32 bits
}

}  // namespace
