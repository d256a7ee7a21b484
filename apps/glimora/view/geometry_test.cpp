// Where client pixels meet image pixels, the rulers' ticks and the grid's lines; the ".magn" file.
#include "view/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>

#include "base/md5.h"
#include "view/magn.h"

namespace {

ViewGeometry geometry(int iw, int ih, int cw, int ch, ZoomRatio z, int sx = 0, int sy = 0) {
  ViewGeometry g;
  g.imageWidth = iw;
  g.imageHeight = ih;
  g.clientWidth = cw;
  g.clientHeight = ch;
  g.zoom = z;
  g.scrollX = sx;
  g.scrollY = sy;
  return g;
}

}  // namespace

TEST(ViewGeometry, ClientToImageTable) {
  struct Case {
    ViewGeometry g;
    POINT client, image;
    bool inside;
  };
  const Case cases[] = {
      // Centred 400 × 300 at 1:1 in 800 × 600: the image starts at (200, 150).
      {geometry(400, 300, 800, 600, {1, 1}), {200, 150}, {0, 0}, true},
      {geometry(400, 300, 800, 600, {1, 1}), {599, 449}, {399, 299}, true},
      {geometry(400, 300, 800, 600, {1, 1}), {600, 150}, {400, 0}, false},
      // One pixel left of a magnified image is pixel -1, not 0 (rounding toward minus infinity).
      {geometry(100, 100, 800, 600, {2, 1}), {299, 200}, {-1, 0}, false},
      // 2:1, scrolled by (100, 50), larger than the client: the scroll is in the origin.
      {geometry(400, 300, 400, 300, {2, 1}, 100, 50), {0, 0}, {50, 25}, true},
      {geometry(400, 300, 400, 300, {2, 1}, 100, 50), {1, 1}, {50, 25}, true},
      {geometry(400, 300, 400, 300, {2, 1}, 100, 50), {399, 299}, {249, 174}, true},
      // 1:3: 400 × 300 shows as 133 × 100 at (333, 250).
      {geometry(400, 300, 800, 600, {1, 3}), {333, 250}, {0, 0}, true},
      {geometry(400, 300, 800, 600, {1, 3}), {335, 251}, {6, 3}, true},
      {geometry(400, 300, 800, 600, {1, 3}), {332, 250}, {-3, 0}, false},
  };
  for (const Case& c : cases) {
    POINT p = c.client;
    EXPECT_EQ(c.g.ClientToImage(p), c.inside) << c.client.x << "," << c.client.y;
    EXPECT_EQ(p.x, c.image.x) << c.client.x;
    EXPECT_EQ(p.y, c.image.y) << c.client.y;
    // The real-valued conversion goes back where it came from.
    const QPointF back = c.g.ImageToClient(c.g.ClientToImageF(QPointF(c.client.x, c.client.y)));
    EXPECT_NEAR(back.x(), c.client.x, 1e-9);
  }
}

TEST(ViewGeometry, ZoomKeepsThePointUnderTheCursorAndIsLimited) {
  ViewGeometry g = geometry(4000, 3000, 800, 600, {1, 1}, 1000, 1000);
  const QPointF before = g.ClientToImageF(QPointF(100, 100));
  g.SetZoomKeeping({4, 1}, POINT{100, 100});
  EXPECT_EQ(g.zoom, (ZoomRatio{4, 1}));
  const QPointF after = g.ClientToImageF(QPointF(100, 100));
  EXPECT_NEAR(after.x(), before.x(), 0.25);
  EXPECT_NEAR(after.y(), before.y(), 0.25);
  // Limits: 1/20 … 16/1; near the image's corner the scroll stays inside its range.
  g.SetZoomKeeping({40, 1}, POINT{0, 0});
  EXPECT_EQ(g.zoom, (ZoomRatio{16, 1}));
  g.SetZoomKeeping({1, 100}, POINT{0, 0});
  EXPECT_EQ(g.zoom, (ZoomRatio{1, 20}));
  EXPECT_EQ(g.scrollX, 0);
  g = geometry(4000, 3000, 800, 600, {1, 1}, 3200, 2400);
  g.SetZoomKeeping({1, 1}, POINT{799, 599});
  EXPECT_LE(g.scrollX, g.MaxScrollX());
  EXPECT_LE(g.scrollY, g.MaxScrollY());
}

TEST(RulerTicks, PixelsAndCalibratedUnits) {
  // 1:1 at 96 DPI: a tick every 10 pixels, major and labelled every 100, from the image origin on.
  auto t = RulerTicks(30, 0, 300, {1, 1}, 0, -1, 1000);
  ASSERT_EQ(t.size(), 27u);
  EXPECT_EQ(t[0].position, 30);
  EXPECT_TRUE(t[0].major);
  EXPECT_EQ(t[0].label, u"0");
  EXPECT_EQ(t[1].position, 40);
  EXPECT_FALSE(t[1].major);
  EXPECT_EQ(t[10].label, u"100");
  // Ticks before the ruler's start are skipped, none past the image's end.
  t = RulerTicks(-95, 0, 1000, {1, 1}, 0, -1, 200);
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.front().position, 5);
  EXPECT_EQ(t.back().position, 105);
  // Calibrated: 1 pixel = 1 µm, the µm unit; the scale-bar length 100 µm, ticks every 10 µm.
  t = RulerTicks(0, 0, 250, {1, 1}, 1e6, 1e6, 0);
  ASSERT_EQ(t.size(), 25u);
  EXPECT_EQ(t[1].position, 10);
  EXPECT_EQ(t[10].label, u"100");
  EXPECT_TRUE(t[20].major);
  // At 2:1 the same ticks lie twice as far apart.
  t = RulerTicks(0, 0, 250, {2, 1}, 1e6, 1e6, 0);
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[1].position - t[0].position, 10);  // the step halves to 5 µm
}

TEST(GridLines, ModesRecordsAndLimits) {
  // Mode 1 without calibration: every 10 × tick step = 100 image pixels.
  GridLines g = ComputeGridLines(1, {}, 350, 250, {1, 1}, 0, -1);
  EXPECT_EQ(g.x, (std::vector<double>{100, 200, 300}));
  EXPECT_EQ(g.y, (std::vector<double>{100, 200}));
  // Mode 3: the divide record only.
  const std::vector<GridLineRecord> records = {{2, 4, 0}, {1, 0, 50}};
  g = ComputeGridLines(3, records, 400, 200, {1, 1}, 0, -1);
  EXPECT_EQ(g.x, (std::vector<double>{100, 200, 300}));
  EXPECT_EQ(g.y, (std::vector<double>{50, 100, 150}));
  // Mode 2: every record; the spacing in the unit when calibrated (2 px a unit).
  g = ComputeGridLines(2, {{1, 0, 50}}, 200, 120, {1, 1}, 2e6, 1e6);
  EXPECT_EQ(g.x, (std::vector<double>{100}));
  // A spacing that would flood the view draws nothing.
  g = ComputeGridLines(2, {{1, 0, 0.001}}, 200, 120, {1, 1}, 0, -1);
  EXPECT_TRUE(g.x.empty());
  // Records from bytes: damaged ones and a trailing part are left out.
  std::vector<GridLineRecord> raw = {{1, 0, 25}, {1, 0, std::nan("")}, {2, 0, 0}, {2, 5000, 0}, {2, 3, 0}};
  std::vector<uint8_t> bytes = GridRecordsToBytes(raw);
  bytes.push_back(7);
  const auto kept = GridRecordsFromBytes(bytes.data(), bytes.size());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].spacing, 25);
  EXPECT_EQ(kept[1].count, 3u);
}

TEST(MagnFile, RoundTripAndEveryDamageRefused) {
  CalibrationTable t;
  t.entries[0] = {u"10x objective", 1.5e6};
  t.entries[1023] = {u"µ-scope", 42};
  t.current = 1023;
  const std::vector<uint8_t> bytes = WriteMagn(t);
  ASSERT_EQ(bytes.size(), kMagnFileSize);
  CalibrationTable back;
  ASSERT_TRUE(ReadMagn(bytes.data(), bytes.size(), back));
  EXPECT_EQ(back.entries[0].name, u"10x objective");
  EXPECT_EQ(back.entries[1023].value, 42);
  EXPECT_EQ(back.current, 1023);

  // Re-signs the body after a change, so that only the change itself is refused.
  auto resign = [](std::vector<uint8_t> b) {
    const auto d = brivo::Md5(b.data(), b.size() - 16);
    std::copy(d.begin(), d.end(), b.end() - 16);
    return b;
  };
  struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Damage> damages;
  damages.push_back({"short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)});
  auto longer = bytes;
  longer.push_back(0);
  damages.push_back({"long", longer});
  auto flipped = bytes;
  flipped[100] ^= 1;
  damages.push_back({"digest", flipped});
  auto magic = bytes;
  magic[0] = 'X';
  damages.push_back({"magic", resign(magic)});
  auto index = bytes;
  const int32_t bad = 1024;
  std::memcpy(index.data() + 16 + 1024 * 104, &bad, 4);
  damages.push_back({"index", resign(index)});
  auto name = bytes;
  std::fill(name.begin() + 16, name.begin() + 16 + 64, uint8_t{'a'});  // entry 0's name without its terminator
  damages.push_back({"name", resign(name)});
  // A named entry's scale that no calibration can have.
  for (double scale : {-5.0, 0.0, 1e308, std::numeric_limits<double>::quiet_NaN()}) {
    auto s = bytes;
    std::memcpy(s.data() + 16 + 64, &scale, sizeof scale);  // entry 0's pixels per metre
    damages.push_back({"scale", resign(s)});
  }
  for (const Damage& d : damages) {
    CalibrationTable keep;
    keep.entries[5] = {u"kept", 1};
    std::string why;
    EXPECT_FALSE(ReadMagn(d.bytes.data(), d.bytes.size(), keep, &why)) << d.what;
    EXPECT_FALSE(why.empty()) << d.what;
    EXPECT_EQ(keep.entries[5].name, u"kept") << d.what;
  }
}
