/*
 * Checks the composite from its lookup tables up to the finished image: tinting, adding, offsets,
 * adjustments, accepted sources, live frames, best fit. Most tests fill small images with one
 * constant value, compose them and compare a single pixel, so the expected numbers can be worked
 * out by hand. The helpers build such images, load them into a model as members and read pixels
 * back for both 8-bit and 16-bit samples. A change to the model takes effect in the result only
 * through another call of Compose.
 */
#include "compose/composite.h"

#include <gtest/gtest.h>

#include <cstring>

namespace compose {
namespace {

// An image of `bits` bits whose every pixel has the given B, G, R (or grey index for 8 bits).
PackedDib Filled(int w, int h, int bits, uint16_t b, uint16_t g, uint16_t r) {
  PackedDib d = PackedDib::Create(w, h, bits);
  for (int y = 0; y < h; ++y) {
    // Rows are stepped by the stride and not by the width, because they are padded: three 6-byte
    // pixels take 20 bytes.
    uint8_t* row = d.bits() + static_cast<size_t>(d.stride()) * y;
    for (int x = 0; x < w; ++x) {
      if (bits == 8) row[x] = static_cast<uint8_t>(b);
      else if (bits == 24) {
        row[3 * x] = static_cast<uint8_t>(b);
        row[3 * x + 1] = static_cast<uint8_t>(g);
        row[3 * x + 2] = static_cast<uint8_t>(r);
      }
      else {
        // 36 and 48 bits share this layout: three 16-bit samples, six bytes a pixel.
        const uint16_t s[3] = {b, g, r};
        std::memcpy(row + 6 * x, s, 6);
      }
    }
  }
  return d;
}

struct Bgr {
  unsigned b, g, r;
  friend bool operator==(const Bgr&, const Bgr&) = default;
};
// Lets a failed comparison print the three values.
std::ostream& operator<<(std::ostream& o, const Bgr& p) { return o << p.b << "," << p.g << "," << p.r; }

// A pixel in storage order (row 0 is the bottom).
Bgr At(const PackedDib& d, int x, int y) {
  const uint8_t* row = d.bits() + static_cast<size_t>(d.stride()) * y;
  if (d.bitCount() == 24) return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
  uint16_t s[3];
  std::memcpy(s, row + 6 * x, 6);
  return {s[0], s[1], s[2]};
}

// Gives the images made-up paths and a resolution of 2.0, and makes all channels members, since a
// channel that is not a member adds nothing to the composite.
CompositeModel Loaded(const std::vector<const PackedDib*>& images) {
  CompositeModel m;
  std::vector<CompositeSource> sources;
  for (size_t i = 0; i < images.size(); ++i) sources.push_back({u"C:\\d\\ch" + Utf8ToW(std::to_string(i)), images[i]->get(), 2.0});
  EXPECT_TRUE(m.LoadImages(sources));
  for (CompositeChannel& c : m.channels) c.member = true;
  return m;
}

TEST(CompositeTables, NeutralIsIdentityAndGammaBends) {
  for (int bits : {8, 12}) {
    const BcgTables t = MakeBcgTables(50, 50, 50, bits);
    for (size_t i = 0; i < t.lut1.size(); ++i) {
      ASSERT_EQ(t.lut1[i], i) << bits;
      ASSERT_EQ(t.lut2[i], i) << bits;
    }
  }
  // 255 x (128 / 255)^5 is about 8.1, and with the exponent 0.1 it is about 238.0.
  EXPECT_EQ(MakeBcgTables(50, 50, 0, 8).lut2[128], 8);     // exponent 5
  EXPECT_EQ(MakeBcgTables(50, 50, 100, 8).lut2[128], 238);  // exponent 0.1
  // Full contrast stretches around the middle; full brightness lifts.
  const BcgTables c = MakeBcgTables(50, 100, 50, 8);
  // At full contrast the 64 input levels from 96 to 159 span the whole output range.
  EXPECT_EQ(c.lut1[96], 0);
  EXPECT_EQ(c.lut1[159], 255);
  EXPECT_EQ(MakeBcgTables(100, 50, 50, 8).lut1[127], 255);
}

TEST(Composite, TintsAddsAndClamps) {
  const PackedDib grey = Filled(4, 3, 24, 200, 200, 200);
  const PackedDib dark = Filled(4, 3, 8, 100, 0, 0);  // grey index 100
  CompositeModel m = Loaded({&grey, &grey, &dark});
  m.channels[0].colour = 0x0000FF;  // red
  m.channels[1].colour = 0x00FF00;  // green
  m.channels[2].colour = 0x808080;
  ASSERT_TRUE(m.Compose());
  // Red and green make yellow; the grey channel adds floor(100 x 128 / 255) = 50 everywhere, clamped.
  EXPECT_EQ(At(m.composite, 1, 1), (Bgr{50, 250, 250}));
  EXPECT_EQ(m.resolution, 2.0);
  m.channels[2].colour = kWhite;
  ASSERT_TRUE(m.Compose());
  // Green is 200 + 100 = 300, clamped to 255, and red likewise; blue gets only the 100 of the
  // third channel.
  EXPECT_EQ(At(m.composite, 1, 1), (Bgr{100, 255, 255}));
  // Invisible and non-member channels add nothing; the background is drawn white whatever its colour.
  m.channels[0].visible = false;
  m.channels[1].member = false;
  m.channels[2].colour = 0x0000FF;
  m.channels[2].background = true;
  ASSERT_TRUE(m.Compose());
  // Only the third channel is left, and its red colour is ignored because it is the background.
  EXPECT_EQ(At(m.composite, 0, 0), (Bgr{100, 100, 100}));
}

TEST(Composite, OffsetsMoveRightAndUp) {
  PackedDib dot = Filled(5, 4, 24, 0, 0, 0);
  // One lit byte in a black image: the sum of all blue values then shows whether the dot landed
  // inside, and that it did so once.
  dot.bits()[3 * 1 + 0] = 90;  // (1, 0): blue 90
  // The dot starts at (1, 0). All offsets of -2, 2 with the channel's 1, 1 bring it to (0, 3); 4,
  // 0 gives x = 6, beyond the width of 5, and 0, -5 gives y = -4.
  struct Case {
    int allX, allY, x, y;  // channel offsets 1, 1 plus the All offsets
    bool inside;
  } cases[] = {{0, 0, 2, 1, true}, {-2, 2, 0, 3, true}, {4, 0, 0, 0, false}, {0, -5, 0, 0, false}, {-1, -1, 1, 0, true}};
  for (const Case& c : cases) {
    CompositeModel m = Loaded({&dot});
    m.channels[0].offsetX = m.channels[0].offsetY = 1;
    m.offsetX = c.allX;
    m.offsetY = c.allY;
    ASSERT_TRUE(m.Compose());
    unsigned total = 0;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) total += At(m.composite, x, y).b;
    EXPECT_EQ(total, c.inside ? 90u : 0u) << c.allX << "," << c.allY;
    if (c.inside) {
      EXPECT_EQ(At(m.composite, c.x, c.y).b, 90u);
    }
  }
}

TEST(Composite, HighBitRowsAndClamp) {
  const PackedDib a = Filled(3, 2, 36, 4000, 1000, 4095);
  CompositeModel m = Loaded({&a, &a});
  ASSERT_EQ(m.composite.bitCount(), 36);
  EXPECT_EQ(m.composite.stride(), 20u);  // 3 x 6 bytes padded to 4
  m.channels[1].colour = 0x0000FF;
  ASSERT_TRUE(m.Compose());
  // The red channel adds 4095 to a red that is already 4095, so the clamp holds it at the 12-bit
  // maximum.
  EXPECT_EQ(At(m.composite, 2, 1), (Bgr{4000, 1000, 4095}));
  m.channels[0].colour = m.channels[1].colour = kWhite;
  ASSERT_TRUE(m.Compose());
  // Both channels are white now: blue would be 8000 and is clamped, while green adds up to 2000.
  EXPECT_EQ(At(m.composite, 2, 1), (Bgr{4095, 2000, 4095}));
}

TEST(Composite, AdjustsChannelsAndTheWhole) {
  const PackedDib mid = Filled(2, 2, 24, 128, 128, 128);
  CompositeModel m = Loaded({&mid});
  m.channels[0].gamma = 0;
  ASSERT_TRUE(m.Compose());
  EXPECT_EQ(At(m.composite, 0, 0).g, 8u);
  EXPECT_EQ(At(mid, 0, 0).g, 128u);  // the source stays as it was
  // The channel is neutral again, so the 238 below comes from the gamma of the whole composite
  // alone.
  m.channels[0].gamma = 50;
  m.gamma = 100;
  ASSERT_TRUE(m.Compose());
  EXPECT_EQ(At(m.composite, 0, 0).g, 238u);
  m.bestFitPending = true;  // measured without adjustments
  ASSERT_TRUE(m.Compose());
  EXPECT_EQ(At(m.composite, 0, 0).g, 128u);
  PackedDib other = PackedDib::Create(2, 2, 16);
  EXPECT_FALSE(AdjustImageBcg(other.get(), 60, 50, 50));
}

TEST(Composite, AcceptsSizesAndDepths) {
  const PackedDib c24 = Filled(4, 4, 24, 0, 0, 0), g8 = Filled(4, 4, 8, 0, 0, 0), small = Filled(3, 4, 24, 0, 0, 0);
  const PackedDib h36 = Filled(4, 4, 36, 0, 0, 0), h48 = Filled(4, 4, 48, 0, 0, 0);
  // The first accepted image sets the size and the kind of depth. Grey joins 24-bit, and 48 joins
  // 36, but a different width or the other kind of depth is passed over.
  struct Case {
    std::vector<const PackedDib*> images;
    size_t accepted;
    int bits;
  } cases[] = {{{&c24, &g8, &small, &h36}, 2, 24}, {{&h36, &h48, &c24, &h36}, 2, 36}, {{&g8, &c24}, 2, 24}};
  for (const Case& c : cases) {
    CompositeModel m;
    std::vector<CompositeSource> sources = {{u"", &c24, 0}};  // no path: skipped
    for (const PackedDib* d : c.images) sources.push_back({u"/data/x.tif", d->get(), 0});
    ASSERT_TRUE(m.LoadImages(sources));
    EXPECT_EQ(m.channels.size(), c.accepted);
    EXPECT_EQ(m.composite.bitCount(), c.bits);
    EXPECT_EQ(m.channels[0].name, u"x.tif");
  }
  CompositeModel none;
  EXPECT_FALSE(none.LoadImages({}));
  EXPECT_FALSE(none.Compose());  // no image: nothing to run
  EXPECT_FALSE(IsCompositeSource(nullptr));
  // One palette entry with a changed red is enough to stop an 8-bit image from counting as grey.
  PackedDib colourIndexed = Filled(2, 2, 8, 0, 0, 0);
  DibColors(colourIndexed.get())[3].rgbRed = 9;
  EXPECT_FALSE(IsCompositeSource(colourIndexed.get()));
}

TEST(Composite, LiveUsesTheFirstPendingChannelOnly) {
  CompositeModel m;
  ASSERT_TRUE(m.StartLive(2, 2));
  // Copies both rows at once, which needs equal strides; both images are two pixels wide.
  std::memcpy(m.liveFrame.bits(), Filled(2, 2, 24, 60, 60, 60).bits(), m.liveFrame.stride() * 2);
  for (uint32_t colour : {0x0000FFu, 0x00FF00u}) {
    CompositeChannel c;
    c.member = c.pending = true;
    c.colour = colour;
    m.channels.push_back(std::move(c));
  }
  ASSERT_TRUE(m.Compose());
  // Both channels are pending, yet only the red one shows the live 60; green stays 0.
  EXPECT_EQ(At(m.composite, 0, 0), (Bgr{0, 0, 60}));
  // With a frame of its own the red channel shows 10, and the green one becomes the first pending
  // channel and takes over the live 60.
  m.channels[0].pending = false;
  m.channels[0].frame = Filled(2, 2, 24, 10, 10, 10);
  ASSERT_TRUE(m.Compose());
  EXPECT_EQ(At(m.composite, 0, 0), (Bgr{0, 60, 10}));
}

TEST(BestFit, StretchesTheClippedRange) {
  // 100 x 10 pixels, clip 10: 5 at 0 and 5 at 255 stay within it, 10 each at 20 and 220 reach past it.
  PackedDib d = Filled(100, 10, 24, 120, 120, 120);
  for (int i = 0; i < 30; ++i) {
    // Counted from below, 5 pixels stay under the clip of 10 and 15 pass it, so the range starts
    // at 20; from above it ends at 220 in the same way.
    const uint8_t v = i < 5 ? 0 : i < 15 ? 20 : i < 25 ? 220 : 255;
    uint8_t* p = d.bits() + 3 * i;
    p[0] = p[1] = p[2] = v;
  }
  EXPECT_EQ(ComputeBestFit(d.get()), (Bcg{52, 64, 50}));
  EXPECT_EQ(ComputeBestFit(Filled(100, 10, 24, 90, 90, 90).get()), (Bcg{50, 50, 50}));  // narrower than 10
  EXPECT_EQ(ComputeBestFit(Filled(100, 10, 8, 90, 0, 0).get()), (Bcg{50, 50, 50}));
}

TEST(Tint, WhiteBlackAndColour) {
  PackedDib d = Filled(3, 2, 24, 200, 100, 50);
  // The copy includes the padding bytes, so the comparison also shows that a white tint leaves
  // those alone.
  const std::vector<uint8_t> before(d.bits(), d.bits() + d.stride() * 2);
  TintImage(d.bits(), 3, 2, 8, kWhite);
  EXPECT_EQ(std::vector<uint8_t>(d.bits(), d.bits() + d.stride() * 2), before);
  TintImage(d.bits(), 3, 2, 8, 0x80FF00);  // green 255, blue 128
  // Blue is floor(200 x 128 / 255) = 100, green keeps its 100, and red is multiplied by 0.
  EXPECT_EQ(At(d, 2, 1), (Bgr{100, 100, 0}));
  TintImage(d.bits(), 3, 2, 8, 0);
  EXPECT_EQ(At(d, 2, 1), (Bgr{0, 0, 0}));
  PackedDib h = Filled(2, 2, 48, 65535, 4095, 1000);
  TintImage(h.bits(), 2, 2, 12, 0xFFFF01);  // red 1: floor(1000 / 255) = 3; blue clamped to 12 bits
  EXPECT_EQ(At(h, 1, 1), (Bgr{4095, 4095, 3}));
}

}  // namespace
}  // namespace compose
