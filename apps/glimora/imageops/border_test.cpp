// Border modes: every neighbourhood operation computes the pixels whose window lies inside alike in every
// mode and treats the others by the mode's rule; failures say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imageops/engine.h"
#include "imageops/test_images.h"
#include "imageops/tone.h"

namespace {

using namespace imageops::testing;

// How far an operation's window reaches: columns left and right, memory rows down and up.
struct Reach {
  int left, right, down, up;
};

struct Operation {
  const char* name;
  int bits;
  Reach reach;
  Border native;
  std::function<int(void*, Border)> run;
};

// Pixel (x, y) as bytes.
std::vector<uint8_t> Pixel(const void* dib, int x, int y) {
  const int bpp = DibHeader(dib)->biBitCount / 8;
  const uint8_t* p =
      DibBits(dib) + static_cast<size_t>(DibStride(dib)) * static_cast<size_t>(y) + static_cast<size_t>(bpp * x);
  return {p, p + bpp};
}

// The image widened by the reach, each new pixel the nearest of the image.
PackedDib Widened(const PackedDib& d, const Reach& a) {
  const int w = d.width(), h = d.height(), bpp = d.bitCount() / 8;
  PackedDib p = PackedDib::Create(w + a.left + a.right, h + a.down + a.up, d.bitCount());
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x) {
      const std::vector<uint8_t> v = Pixel(d.get(), std::clamp(x - a.left, 0, w - 1), std::clamp(y - a.down, 0, h - 1));
      std::memcpy(p.bits() + static_cast<size_t>(p.stride()) * static_cast<size_t>(y) + static_cast<size_t>(bpp * x),
                  v.data(), v.size());
    }
  return p;
}

std::vector<Operation> Operations() {
  static const KERNAL asymmetric =
      KernelFromGrid(u"asymmetric", 3, 2, 0, 1, 5, {1, 2, 0, 3, -1, 4}, std::vector<bool>(6, true));
  static const std::vector<KernelPoint> element = {{0, 0}, {2, 0}, {-1, 1}, {0, -2}};
  static const std::vector<int32_t> weights = {0, 3, 1, 2};
  return {
      {"median 5", 24, {2, 2, 2, 2}, Border::kKeep, [](void* d, Border b) { return DibRankFilter(d, 5, 1, 50, b); }},
      {"rank 3", 8, {1, 1, 1, 1}, Border::kKeep, [](void* d, Border b) { return DibRankFilter(d, 3, 1, 30, b); }},
      // Anchor in the box's left column and lower row: the window reaches two columns right and one row up.
      {"convolution",
       24,
       {0, 2, 0, 1},
       Border::kKeep,
       [](void* d, Border b) { return DibConvolve(d, &asymmetric, 1, 10, b); }},
      {"sobel", 24, {1, 1, 1, 1}, Border::kCopy, [](void* d, Border b) { return DibSobel(d, b); }},
      {"roberts", 8, {0, 1, 1, 0}, Border::kCopy, [](void* d, Border b) { return DibRoberts(d, b); }},
      {"erosion",
       8,
       {1, 2, 2, 1},
       Border::kInside,
       [](void* d, Border b) { return DibErodeGrey(d, element.data(), 4, 1, b); }},
      {"dilation",
       24,
       {1, 2, 2, 1},
       Border::kInside,
       [](void* d, Border b) { return DibDilateColor(d, element.data(), 4, 1, b); }},
      // The weighted dilation reads its points reflected.
      {"weighted dilation",
       8,
       {2, 1, 1, 2},
       Border::kInside,
       [](void* d, Border b) { return DibDilateWeighted(d, element.data(), weights.data(), 4, b); }},
  };
}

bool Inner(const Reach& a, int x, int y, int w, int h) {
  return x >= a.left && x < w - a.right && y >= a.down && y < h - a.up;
}

TEST(Borders, EveryModeComputesTheInnerPixelsAlikeAndTheOthersByItsRule) {
  const int w = 13, h = 9;
  for (const Operation& op : Operations())
    for (Border mode : {Border::kKeep, Border::kCopy, Border::kInside, Border::kReplicate}) {
      SCOPED_TRACE(::testing::Message() << op.name << " mode " << static_cast<int>(mode));
      const PackedDib input = Make(w, h, op.bits, Pattern::Random, 3);
      PackedDib native = PackedDib::CopyOf(input.get()), got = PackedDib::CopyOf(input.get());
      ASSERT_EQ(op.run(native.get(), op.native), 1);
      if (mode == Border::kInside && op.native != Border::kInside) {
        EXPECT_EQ(op.run(got.get(), mode), 0);
        EXPECT_NE(std::string(DibLastError()).find("Inside"), std::string::npos) << DibLastError();
        EXPECT_EQ(Bytes(got.get()), Bytes(input.get()));
        continue;
      }
      ASSERT_EQ(op.run(got.get(), mode), 1) << DibLastError();
      // The inner pixels as the native rule gives them; the others by the mode.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          SCOPED_TRACE(::testing::Message() << "pixel " << x << ", " << y);
          if (Inner(op.reach, x, y, w, h)) {
            EXPECT_EQ(Pixel(got.get(), x, y), Pixel(native.get(), x, y));
          } else if (mode == Border::kKeep) {
            EXPECT_EQ(Pixel(got.get(), x, y), Pixel(input.get(), x, y));
          } else if (mode == Border::kCopy) {
            const int ny = std::clamp(y, op.reach.down, h - 1 - op.reach.up);
            const int nx = std::clamp(x, op.reach.left, w - 1 - op.reach.right);
            EXPECT_EQ(Pixel(got.get(), x, y), Pixel(got.get(), nx, ny));
          }
        }
      if (mode == Border::kReplicate) {
        PackedDib wide = Widened(input, op.reach);
        ASSERT_EQ(op.run(wide.get(), op.native), 1);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            EXPECT_EQ(Pixel(got.get(), x, y), Pixel(wide.get(), x + op.reach.left, y + op.reach.down))
                << x << ", " << y;
      }
    }
}

// Passes apply the mode one after the other: each pass reads the border its predecessor left.
TEST(Borders, PassesFollowTheModeOneAfterTheOther) {
  for (Border mode : {Border::kKeep, Border::kCopy, Border::kReplicate}) {
    const PackedDib input = Make(11, 8, 8, Pattern::Random, 5);
    PackedDib twice = PackedDib::CopyOf(input.get()), once = PackedDib::CopyOf(input.get());
    ASSERT_EQ(DibRankFilter(twice.get(), 3, 2, 30, mode), 1);
    ASSERT_EQ(DibRankFilter(once.get(), 3, 1, 30, mode), 1);
    ASSERT_EQ(DibRankFilter(once.get(), 3, 1, 30, mode), 1);
    EXPECT_EQ(Bytes(twice.get()), Bytes(once.get())) << static_cast<int>(mode);
  }
}

// A call that does nothing says why, and leaves the image as it was.
TEST(Failures, SayWhyAnOperationDidNothing) {
  const PackedDib grey = Make(9, 7, 8, Pattern::Ramp), four = Make(9, 7, 4, Pattern::Ramp);
  const KERNAL* gauss = GaussKernel(0);
  struct Case {
    const char* what;
    std::function<int(void*)> run;
    const void* image;
    const char* reason;
  };
  const Case cases[] = {
      {"no image", [](void*) { return DibRankFilter(nullptr, 3, 1, 50); }, nullptr, "no image"},
      {"rank", [](void* d) { return DibRankFilter(d, 3, 1, 120); }, grey.get(), "rank 120"},
      {"window", [](void* d) { return DibRankFilter(d, 0, 1, 50); }, grey.get(), "window"},
      {"depth", [](void* d) { return DibSobel(d); }, four.get(), "4-bit"},
      {"inside", [](void* d) { return DibSobel(d, Border::kInside); }, grey.get(), "Inside"},
      {"passes", [gauss](void* d) { return DibConvolve(d, gauss, 0, 10); }, grey.get(), "pass"},
      {"tiles", [](void* d) { return DibEqualizeLocalLinear(d, 50); }, grey.get(), "not one tile"},
      {"watershed", [](void* d) { return DibMorphology(d, 8, 1, 10, 0, 0, 9, 50); }, grey.get(), "watershed"},
      {"gamma", [](void* d) { return DibGamma(d, 1.0); }, grey.get(), "nothing changes"},
      {"turn",
       [](void* d) {
         void* slot = d;
         return DibRotate(&slot, 360, 0);
       },
       grey.get(), "whole turn"},
      {"crop",
       [](void* d) {
         void* slot = d;
         return DibCrop(&slot, RECT{0, 0, 20, 3});
       },
       grey.get(), "rectangle"},
  };
  for (const Case& c : cases) {
    PackedDib copy = c.image ? PackedDib::CopyOf(c.image) : PackedDib();
    EXPECT_EQ(c.run(copy.get()), 0) << c.what;
    EXPECT_NE(std::string(DibLastError()).find(c.reason), std::string::npos) << c.what << ": " << DibLastError();
    if (c.image) {
      EXPECT_EQ(Bytes(copy.get()), Bytes(c.image)) << c.what;
    }
  }
}

}  // namespace
