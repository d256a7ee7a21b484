#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "report/surface_model.h"

using namespace surface;

namespace {

struct Rgb {
  int r, g, b;
};

// A 24-bit image whose pixel at (column, row from the picture's top) is f(x, row); padding bytes are 0.
PackedDib MakeImage(int w, int h, const std::function<Rgb(int, int)>& f) {
  PackedDib dib = PackedDib::Create(w, h, 24);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      Rgb c = f(x, r);
      uint8_t* p = dib.bits() + size_t(h - 1 - r) * dib.stride() + size_t(x) * 3;
      p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r);
    }
  return dib;
}

PackedDib Grey(int w, int h, const std::function<int(int, int)>& f) {
  return MakeImage(w, h, [&](int x, int r) {
    int v = f(x, r);
    return Rgb{v, v, v};
  });
}

void ExpectNear(Vec3 a, Vec3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-9) << what;
  EXPECT_NEAR(a.y, b.y, 1e-9) << what;
  EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}

}  // namespace

TEST(SurfaceModel, ImageRangeAndSampledLuminance) {
  // Width 5 pads rows with a zero byte the range must not see; the bright pixel at (5, 5) is not sampled.
  PackedDib dib = MakeImage(15, 12, [](int x, int r) {
    if (x == 5 && r == 5) return Rgb{255, 255, 255};
    if (x == 10 && r == 10) return Rgb{0, 200, 60};
    return Rgb{60, 70, 80};
  });
  SurfaceImage img(dib);
  ASSERT_TRUE(img);
  EXPECT_EQ(img.minimum(), 0);  // the green pixel's red byte
  EXPECT_EQ(img.maximum(), 255);
  EXPECT_EQ(img.maxLuminance(), Luminance(0, 200, 60));
  EXPECT_EQ(Luminance(0, 200, 60), 124);  // 117.4 + 6.84 = 124.24

  PackedDib paddedDib = Grey(5, 3, [](int, int) { return 90; });
  SurfaceImage padded(paddedDib);
  EXPECT_EQ(padded.minimum(), 90);
  EXPECT_EQ(padded.maximum(), 90);

  PackedDib eightBit = PackedDib::Create(4, 4, 8);
  EXPECT_FALSE(SurfaceImage(eightBit));
  const PackedDib none;
  EXPECT_FALSE(SurfaceImage(none));
  EXPECT_TRUE(BuildMesh(SurfaceImage(none), {}).vertices.empty());
}

TEST(SurfaceModel, MeshesEndAtTheLastFullCell) {
  PackedDib dib = Grey(105, 25, [](int x, int r) { return (x + 3 * r) % 256; });
  SurfaceImage img(dib);

  MeshOptions o;
  o.mode = RenderMode::Lines;
  SurfaceMesh lines = BuildMesh(img, o);
  ASSERT_EQ(lines.columns, 11);  // 0 … 100
  ASSERT_EQ(lines.rows, 3);      // rows 0, 10, 20
  ASSERT_EQ(lines.strips.size(), 3u);
  for (auto s : lines.strips) EXPECT_EQ(s.count, 11u);
  const MeshVertex& last = lines.vertices[lines.indices[lines.strips[2].first + 10]];
  EXPECT_EQ(last.x, 100.f);
  EXPECT_EQ(last.z, -20.f);
  EXPECT_EQ(last.y, float(img.luminance(100, 20)));

  o.mode = RenderMode::Quads;
  SurfaceMesh quads = BuildMesh(img, o);
  ASSERT_EQ(quads.indices.size(), 10u * 2 * 4);
  auto v = [&](const SurfaceMesh& m, size_t k) { return m.vertices[m.indices[k]]; };
  // The last quadrilateral: (90, 10), (100, 10), (100, 20), (90, 20).
  const size_t q = quads.indices.size() - 4;
  EXPECT_EQ(v(quads, q).x, 90.f);
  EXPECT_EQ(v(quads, q).z, -10.f);
  EXPECT_EQ(v(quads, q + 1).x, 100.f);
  EXPECT_EQ(v(quads, q + 2).z, -20.f);
  EXPECT_EQ(v(quads, q + 3).x, 90.f);
  EXPECT_EQ(v(quads, q + 3).z, -20.f);

  // Drawn as triangles, each quadrilateral is cut along (x, r)-(x + dx, r + dz); outlined, its four sides.
  EXPECT_EQ(QuadTriangles({0, 1, 2, 3, 4, 5, 6, 7}), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  EXPECT_EQ(QuadEdges({0, 1, 2, 3}), (std::vector<uint32_t>{0, 1, 1, 2, 2, 3, 3, 0}));
  EXPECT_EQ(QuadTriangles(quads.indices).size(), 10u * 2 * 6);

  o.mode = RenderMode::Triangles;
  SurfaceMesh tris = BuildMesh(img, o);
  ASSERT_EQ(tris.indices.size(), 10u * 2 * 6);
  // The first cell: (0, 0), (10, 0), (0, 10) and (10, 0), (0, 10), (10, 10).
  const float want[6][2] = {{0, 0}, {10, 0}, {0, -10}, {10, 0}, {0, -10}, {10, -10}};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(v(tris, k).x, want[k][0]) << k;
    EXPECT_EQ(v(tris, k).z, want[k][1]) << k;
  }

  // A step of 0 counts as 1 rather than never ending; an image one row high has strips but no cells.
  o.dx = o.dz = 0;
  EXPECT_EQ(BuildMesh(img, o).columns, 105);
  PackedDib thinDib = Grey(7, 1, [](int, int) { return 5; });
  SurfaceImage thin(thinDib);
  o.dx = o.dz = 10;
  EXPECT_TRUE(BuildMesh(thin, o).indices.empty());
  o.mode = RenderMode::Lines;
  EXPECT_EQ(BuildMesh(thin, o).indices.size(), 1u);
}

TEST(SurfaceModel, TriangleStripsDrawTheSameTrianglesFacingOneWay) {
  // 7 x 5 grid vertices, bands of 4 and of 2 cells (the last band narrower) and one band wider than the grid.
  PackedDib dib = Grey(61, 41, [](int x, int r) { return (x * 3 + r * 5) % 256; });
  SurfaceImage img(dib);
  constexpr uint32_t kRestart = 0xFFFFFFFF;
  using Triangle = std::array<uint32_t, 3>;
  auto sorted = [](Triangle t) {
    std::sort(t.begin(), t.end());
    return t;
  };
  // The sign of a triangle's turn seen from above (x right, −row up).
  auto turn = [](const SurfaceMesh& m, const Triangle& t) {
    const MeshVertex &a = m.vertices[t[0]], &b = m.vertices[t[1]], &c = m.vertices[t[2]];
    return (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x) > 0 ? 1 : -1;
  };
  for (RenderMode mode : {RenderMode::Quads, RenderMode::Triangles}) {
    MeshOptions o;
    o.mode = mode;
    const SurfaceMesh mesh = BuildMesh(img, o);
    ASSERT_EQ(mesh.columns, 7);
    const std::vector<uint32_t> list = mode == RenderMode::Quads ? QuadTriangles(mesh.indices) : mesh.indices;
    std::multiset<Triangle> want;
    for (size_t k = 0; k + 2 < list.size(); k += 3) want.insert(sorted({list[k], list[k + 1], list[k + 2]}));
    for (int band : {4, 2, 100}) {
      const std::vector<uint32_t> strips = TriangleStrips(mesh, band, kRestart);
      std::multiset<Triangle> got;
      std::set<int> turns;
      size_t start = 0;
      for (size_t k = 0; k <= strips.size(); ++k) {
        if (k < strips.size() && strips[k] != kRestart) continue;
        for (size_t t = start; t + 2 < k; ++t) {
          // Every second triangle of a strip is taken the other way round, as a renderer does.
          const bool odd = (t - start) % 2 != 0;
          const Triangle tri = odd ? Triangle{strips[t + 1], strips[t], strips[t + 2]} : Triangle{strips[t], strips[t + 1], strips[t + 2]};
          got.insert(sorted(tri));
          turns.insert(turn(mesh, tri));
        }
        start = k + 1;
      }
      EXPECT_EQ(got, want) << int(mode) << " band " << band;
      EXPECT_EQ(turns.size(), 1u) << int(mode) << " band " << band;
      // Two indices per cell and a restart and two more per strip: fewer than a list's three per triangle.
      const size_t stripCount = size_t((7 - 2) / band + 1) * 4;
      EXPECT_EQ(strips.size(), 2 * 6 * 4 + 3 * stripCount - 1) << band;
    }
  }
  MeshOptions lines;
  lines.mode = RenderMode::Lines;
  EXPECT_TRUE(TriangleStrips(BuildMesh(img, lines), 4, kRestart).empty());
}

TEST(SurfaceModel, PiecesDrawTheWholeMeshInItsOrder) {
  // 7 x 5 grid vertices: 4 rows of cells, 5 rows of line strips; more pieces than strips leave some empty.
  PackedDib dib = Grey(61, 41, [](int x, int r) { return (x * 7 + r * 3) % 256; });
  SurfaceImage img(dib);
  using Corner = std::array<float, 3>;
  // The primitives as the renderer meets them in a piece [from, to), by their vertices' positions: each
  // strip, or each triangle or line of a list.
  auto drawn = [](const SurfaceMesh& m, Primitive p, size_t from, size_t to) {
    std::vector<std::vector<Corner>> out(1);
    auto put = [&](uint32_t i) {
      const MeshVertex& v = m.vertices.at(i);
      out.back().push_back({v.x, v.y, v.z});
    };
    const size_t per = p == Primitive::Triangles ? 3 : p == Primitive::Lines ? 2 : 0;
    if (p == Primitive::LineStrips)
      for (size_t k = from; k < to; ++k) {
        const SurfaceMesh::Strip& s = m.strips.at(k);
        for (uint32_t q = 0; q < s.count; ++q) put(m.indices.at(s.first + q));
        out.emplace_back();
      }
    else
      for (size_t k = from; k < to; ++k) {
        const uint32_t i = m.indices.at(k);
        if (i != 0xFFFFFFFF) put(i);
        if (i == 0xFFFFFFFF || (per && out.back().size() == per)) out.emplace_back();
      }
    if (out.back().empty()) out.pop_back();
    return out;
  };
  for (RenderMode mode : {RenderMode::Lines, RenderMode::Quads, RenderMode::Triangles})
    for (bool fill : {true, false})
      for (bool restart : {true, false}) {
        MeshOptions o;
        o.mode = mode;
        SurfaceMesh mesh = BuildMesh(img, o);
        const Primitive p = PrepareForDrawing(mesh, fill, restart, 0xFFFFFFFF);
        const size_t end = p == Primitive::LineStrips ? mesh.strips.size() : mesh.indices.size();
        const auto want = drawn(mesh, p, 0, end);
        for (int pieces : {1, 2, 3, 4, 9, 40}) {
          const std::vector<size_t> bounds = DrawPieces(mesh, p, 0xFFFFFFFF, pieces);
          ASSERT_EQ(bounds.size(), size_t(pieces) + 1);
          EXPECT_EQ(bounds.front(), 0u);
          EXPECT_EQ(bounds.back(), end);
          std::vector<std::vector<Corner>> got;
          size_t most = 0;
          for (size_t k = 0; k + 1 < bounds.size(); ++k) {
            ASSERT_LE(bounds[k], bounds[k + 1]);
            most = std::max(most, bounds[k + 1] - bounds[k]);
            for (auto& primitive : drawn(mesh, p, bounds[k], bounds[k + 1])) got.push_back(std::move(primitive));
          }
          EXPECT_EQ(got, want) << int(mode) << " fill " << fill << " restart " << restart << " pieces " << pieces;
          // As even as whole primitives allow: no piece holds more than its share and one strip or primitive.
          const size_t unit = p == Primitive::TriangleStrips ? 2 * 7 + 1 : p == Primitive::Triangles ? 3 : p == Primitive::Lines ? 2 : 1;
          EXPECT_LE(most, end / size_t(pieces) + unit) << int(mode) << " pieces " << pieces;
        }
      }
}

TEST(SurfaceModel, NormalsOfAPlaneAgreeInEveryMode) {
  // Heights a·x + b·row; the model has z = −row, so the surface's upward normal is (−a, 1, b) normalised. A
  // flat area (and a one-pixel image) faces straight up.
  struct Plane {
    double a, b;
  } planes[] = {{0, 0}, {2, 0}, {0, 3}, {-1, 2}};
  for (auto p : planes) {
    PackedDib dib = Grey(40, 40, [&](int x, int r) { return int(100 + p.a * x + p.b * r); });
    SurfaceImage img(dib);
    Vec3 want = Normalised({-p.a, 1, p.b});
    for (int dx : {1, 3})
      for (int dz : {1, 4}) {
        ExpectNear(LineNormal(img, 20, 20, dx, dz), want, "line");
        ExpectNear(QuadNormal(img, 20, 20, dx, dz), want, "quad");
        ExpectNear(HexagonNormal(img, 20, 20, dx, dz), want, "hexagon");
      }
  }
  PackedDib flatDib = Grey(9, 9, [](int, int) { return 77; });
  SurfaceImage flat(flatDib);
  for (auto [x, r] : {std::pair{0, 0}, {8, 0}, {0, 8}, {8, 8}, {4, 0}}) {
    ExpectNear(LineNormal(flat, x, r, 2, 2), {0, 1, 0}, "flat line");
    ExpectNear(QuadNormal(flat, x, r, 2, 2), {0, 1, 0}, "flat quad");
    ExpectNear(HexagonNormal(flat, x, r, 2, 2), {0, 1, 0}, "flat hexagon");
  }
  PackedDib dotDib = Grey(1, 1, [](int, int) { return 9; });
  SurfaceImage dot(dotDib);
  ExpectNear(LineNormal(dot, 0, 0, 1, 1), {0, 1, 0}, "one pixel");
  ExpectNear(HexagonNormal(dot, 0, 0, 1, 1), {0, 1, 0}, "one pixel");
}

TEST(SurfaceModel, ShadingOfOneVertex) {
  const Vec3 up{0, 1, 0}, grey{0.5, 0.5, 0.5};
  struct Case {
    const char* what;
    Vec3 light, viewer;
    double shininess;
    double want;  // every channel of a grey vertex at the origin
  } cases[] = {
      // diffuse 0.5 × 0.8 + ambient 0.5 + specular 0.5
      {"light and viewer above", {0, 10, 0}, {0, 5, 0}, 1, 1.4},
      // a light at 45°: diffuse by cos 45°, and the viewer above sees the highlight at cos 45° to the power
      {"light at 45 degrees", {10, 10, 0}, {0, 5, 0}, 1, 0.4 * std::sqrt(0.5) + 0.5 + 0.5 * std::sqrt(0.5)},
      {"shininess 2", {10, 10, 0}, {0, 5, 0}, 2, 0.4 * std::sqrt(0.5) + 0.5 + 0.25},
      // the viewer on the mirror ray sees all of the highlight, whatever the exponent
      {"viewer on the mirror ray", {10, 10, 0}, {-3, 3, 0}, 7, 0.4 * std::sqrt(0.5) + 0.5 + 0.5},
      {"light below", {0, -10, 0}, {0, 5, 0}, 1, 0.5},
      {"light at the vertex", {0, 0, 0}, {0, 5, 0}, 1, 0.5},
  };
  for (const Case& c : cases) {
    Lighting l;
    l.on = true;
    l.light = c.light;
    l.viewer = c.viewer;
    l.shininess = c.shininess;
    Vec3 s = ShadeVertex({0, 0, 0}, up, grey, l);
    ExpectNear(s, {c.want, c.want, c.want}, c.what);
  }
}

TEST(SurfaceModel, FlatImageLitFromAboveIsBrightInEveryMode) {
  // Catches a normal that faces down: the lit flat image would keep only its ambient part.
  PackedDib imgDib = Grey(30, 30, [](int, int) { return 100; });
  SurfaceImage img(imgDib);
  MeshOptions o;
  o.lighting.on = true;
  o.lighting.ambient = 0;
  o.lighting.specular = 0;
  o.lighting.diffuse = 1;
  o.lighting.light = {15, 1e6, -15};
  o.lighting.viewer = o.lighting.light;
  for (RenderMode m : {RenderMode::Lines, RenderMode::Quads, RenderMode::Triangles}) {
    o.mode = m;
    SurfaceMesh mesh = BuildMesh(img, o);
    ASSERT_FALSE(mesh.vertices.empty());
    // colour 100/255 lit fully gives a factor of 100/255, applied to the colour again
    int want = int(std::lround(100 / 255.0 * 100 / 255.0 * 255));
    for (const MeshVertex& v : mesh.vertices) ASSERT_NEAR(v.r, want, 1) << int(m);
  }
}

TEST(SurfaceModel, VertexColours) {
  struct Case {
    Rgb px;
    Vec3 want;
  } bands[] = {
      {{0, 255, 0}, {1, 1, 1}},        {{0, 100, 0}, {0, 0.6, 0.5}},  {{63, 0, 0}, {0.2, 0.2, 0.2}},
      {{0, 0, 64}, {0, 0.2, 0.7}},     {{84, 0, 0}, {0, 0.2, 0.7}},   {{85, 0, 0}, {0, 0.6, 0.5}},
      {{127, 10, 10}, {0, 0.6, 0.5}},  {{0, 128, 0}, {1, 0, 0}},      {{191, 0, 0}, {1, 0, 0}},
      {{0, 0, 192}, {1, 1, 1}},
  };
  for (const Case& c : bands) {
    uint8_t bgr[3] = {uint8_t(c.px.b), uint8_t(c.px.g), uint8_t(c.px.r)};
    ExpectNear(VertexColour(bgr, {0.1, 0.1, 0.1}, false), c.want, "false colour");
  }
  uint8_t bgr[3] = {51, 102, 255};
  ExpectNear(VertexColour(bgr, {0.5, 1, 2}, true), {0.5, 0.4, 0.4}, "true colour");
}

TEST(SurfaceModel, HeightScaleOfAFlatImageIsFinite) {
  PackedDib flatDib = Grey(4, 4, [](int, int) { return 200; });
  SurfaceImage flat(flatDib);
  EXPECT_DOUBLE_EQ(HeightScale(flat, 0.1, 2.0), 0.05);
  PackedDib rangedDib = Grey(4, 4, [](int x, int) { return 50 + 50 * x; });
  SurfaceImage ranged(rangedDib);
  EXPECT_DOUBLE_EQ(HeightScale(ranged, 0.1, 2.0), 0.1 / (150 * 2.0));
}

TEST(SurfaceModel, AxisTicks) {
  struct {
    int w, h, step;
  } steps[] = {{1000, 800, 100}, {1530, 10, 100}, {10, 470, 40}, {99, 50, 9},
               {100000, 1, 10000}, {9, 9, 1}, {1, 1, 1}};
  for (auto s : steps) EXPECT_EQ(AxisStep(s.w, s.h), s.step) << s.w << "x" << s.h;

  EXPECT_EQ(ImageAxisLabels(1000, 100), (std::vector<int>{200, 400, 600, 800}));
  EXPECT_EQ(ImageAxisLabels(800, 100), (std::vector<int>{200, 400, 600}));

  AxisTicks t = ImageAxisTicks(1000, 100);
  EXPECT_EQ(t.major.size(), 10u);
  EXPECT_EQ(t.major.back(), 900);
  EXPECT_EQ(t.half.front(), 50);
  EXPECT_EQ(t.half.back(), 950);
  EXPECT_EQ(t.minor.size(), 99u - 19u);  // every 10 except the multiples of 50
  EXPECT_EQ(std::vector<int>(t.minor.begin(), t.minor.begin() + 5), (std::vector<int>{10, 20, 30, 40, 60}));

  // Small images: steps that come to 0 give no ticks of their kind instead of never ending.
  AxisTicks small = ImageAxisTicks(59, AxisStep(59, 20));  // step 5, half 2, minor 0
  EXPECT_EQ(small.major, (std::vector<int>{0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55}));
  EXPECT_EQ(small.half.front(), 2);
  EXPECT_TRUE(small.minor.empty());
  AxisTicks tiny = ImageAxisTicks(4, AxisStep(4, 3));
  EXPECT_EQ(tiny.major, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(tiny.half.empty());
  EXPECT_EQ(ImageAxisLabels(4, 1), (std::vector<int>{2}));
  EXPECT_TRUE(Ticks(100, 0, 0, 0).major.empty());

  AxisTicks y = LuminanceAxisTicks();
  EXPECT_EQ(y.major, (std::vector<int>{0, 50, 100, 150, 200, 250}));
  EXPECT_EQ(y.half, (std::vector<int>{25, 75, 125, 175, 225}));
  EXPECT_EQ(y.minor.size(), 50u - 10u);  // 5 … 250 except multiples of 25
}

TEST(SurfaceModel, AxisLabelsLayOutFromTheGlyphTable) {
  EXPECT_EQ(Glyph('X').width, 17);
  EXPECT_EQ(Glyph('Z').texture, 13);
  EXPECT_EQ(Glyph('q').texture, 0);  // not a label character
  EXPECT_EQ(Glyph('q').advance, 0);

  TextScales t = AxisTextScales(100);
  EXPECT_DOUBLE_EQ(t.sx, 10.0 / 17);
  EXPECT_DOUBLE_EQ(t.sy, 9.8 / 32);
  EXPECT_DOUBLE_EQ(AxisNumberX(200, t.sx), 190);  // three digits: one "X" width left
  EXPECT_DOUBLE_EQ(AxisNumberX(8, t.sx), 8);

  // "10": the "1" sits 6 bearings in, the "0" one advance (18 px × 0.8) further; "0" hangs one row down.
  std::vector<GlyphQuad> q = LayoutLabel("10", 100, -30, 2, 1);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].texture, 2);
  EXPECT_DOUBLE_EQ(q[0].x0, 112);
  EXPECT_DOUBLE_EQ(q[0].x1, 122);
  EXPECT_DOUBLE_EQ(q[0].y0, -30);
  EXPECT_DOUBLE_EQ(q[0].y1, 2);
  EXPECT_DOUBLE_EQ(q[1].x0, 100 + 18 * 2 * 0.8 + 2);
  EXPECT_DOUBLE_EQ(q[1].y0, -31);
}
