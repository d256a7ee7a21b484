/*
 * Turns a 24-bit image into a height field for drawing, with luminance as height, and works out
 * the layout of its axes. BuildMesh samples the image on a grid, takes a normal and a lit colour
 * for each vertex, and writes indices for lines, quadrilaterals or triangles. PrepareForDrawing
 * then rewrites those indices into a form OpenGL draws, and DrawPieces cuts them into ranges that
 * can be drawn apart. Column x, luminance and negated row become x, y and z throughout. The axis
 * functions are plain arithmetic on image size, tilt and a fixed glyph table.
 */
#include "report/surface_model.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace surface {

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A zero vector stays zero instead of dividing by zero; UnitOrUp relies on that to spot a missing
// normal.
Vec3 Normalised(Vec3 v) {
  double len = std::sqrt(Dot(v, v));
  return len > 0 ? v * (1.0 / len) : Vec3{};
}

// Sums over the edges of a closed polygon, which need not be flat. The length is twice the area,
// and the direction follows the right-hand rule: the unit square run anticlockwise in x and y
// gives (0, 0, 2).
Vec3 NewellNormal(const Vec3* p, int count) {
  Vec3 n;
  for (int i = 0; i < count; ++i) {
    const Vec3& a = p[i];
    const Vec3& b = p[(i + 1) % count];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return n;
}

// The weights add up to 1, so the result stays within 0 to 255; pure red gives 76.245, rounded to
// 76.
int Luminance(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<int>(std::lround(0.299 * r + 0.587 * g + 0.114 * b));
}

// Copies no pixels: it keeps a pointer into the DIB's bits, which have to stay in place while the
// image is used. Anything but a 24-bit image with positive size leaves the members at their
// defaults.
SurfaceImage::SurfaceImage(const PackedDib& dib) {
  if (!dib || dib.bitCount() != 24 || dib.width() <= 0 || dib.height() <= 0) return;
  stride_ = dib.stride();
  width_ = dib.width();
  height_ = dib.height();
  // Row 0 is the row stored last, as the rows of the DIB are taken to be stored bottom up.
  top_ = dib.bits() + size_t(height_ - 1) * stride_;
  // These limits cover the single colour channels, not the luminance; HeightScale uses them.
  int lo = 255, hi = 0;
  for (int r = 0; r < height_; ++r) {
    const uint8_t* p = pixel(0, r);
    for (int i = 0; i < width_ * 3; ++i) {
      lo = std::min<int>(lo, p[i]);
      hi = std::max<int>(hi, p[i]);
    }
  }
  min_ = lo;
  max_ = hi;
  // A sample of every tenth pixel in every tenth row, so a small bright spot in between can be
  // missed.
  for (int r = 0; r < height_; r += 10)
    for (int x = 0; x < width_; x += 10) maxLum_ = std::max(maxLum_, luminance(x, r));
}

Vec3 DefaultLightPosition(const SurfaceImage& image) {
  return {image.width() / 2.0, double(image.maxLuminance()), image.height() / 2.0};
}

// Phong shading: diffuse, ambient and a highlight about the reflected light direction. n has to be
// a unit vector. The highlight is added as grey, so it does not take the surface's hue. The sum
// can pass 1, as with white facing both light and viewer, where it is diffuse + ambient +
// specular; Channel clamps it later.
Vec3 ShadeVertex(Vec3 p, Vec3 n, Vec3 c, const Lighting& l) {
  Vec3 toLight = Normalised(l.light - p);
  double nl = Dot(n, toLight);
  double d = std::max(0.0, nl);
  Vec3 toViewer = Normalised(l.viewer - p);
  Vec3 reflected = n * (2 * nl) - toLight;
  double sp = std::pow(std::max(0.0, Dot(reflected, toViewer)), l.shininess);
  double grey = (0.299 * c.x + 0.587 * c.y + 0.114 * c.z) * sp * l.specular;
  return c * (d * l.diffuse) + c * l.ambient + Vec3{grey, grey, grey};
}

// Pixels come as blue, green, red. Without true colour the largest channel alone picks one of five
// fixed colours and the factor f is ignored: 63 gives grey, 64 and 84 the blue, 85 the green.
Vec3 VertexColour(const uint8_t* bgr, Vec3 f, bool trueColour) {
  if (trueColour) return {bgr[2] / 255.0 * f.x, bgr[1] / 255.0 * f.y, bgr[0] / 255.0 * f.z};
  double top = std::max({bgr[0], bgr[1], bgr[2]});
  if (top < 63.75) return {0.2, 0.2, 0.2};
  if (top < 84.15) return {0, 0.2, 0.7};
  if (top < 127.5) return {0, 0.6, 0.5};
  if (top < 191.25) return {1, 0, 0};
  return {1, 1, 1};
}

namespace {

Vec3 Position(const SurfaceImage& image, int x, int row) { return {double(x), double(image.luminance(x, row)), -double(row)}; }

// A degenerate neighbourhood (an image one pixel wide or high) has no normal of its own; it counts as flat.
Vec3 UnitOrUp(Vec3 n) {
  Vec3 u = Normalised(n);
  return Dot(u, u) > 0 ? u : Vec3{0, 1, 0};
}

}  // namespace

// Takes the normal from the four diagonal neighbours. At a border the missing column or row is
// replaced by the vertex's own, which narrows the polygon but keeps it inside the image.
Vec3 LineNormal(const SurfaceImage& image, int x, int row, int dx, int dz) {
  int left = x - dx >= 0 ? x - dx : x;
  int right = x + dx < image.width() ? x + dx : x;
  int prev = row - dz >= 0 ? row - dz : row;
  int next = row + dz < image.height() ? row + dz : row;
  Vec3 c = Position(image, x, row);
  Vec3 cycle[4] = {Position(image, left, prev) - c, Position(image, left, next) - c,
                   Position(image, right, next) - c, Position(image, right, prev) - c};
  // This cycle runs clockwise seen from above; turned round so that the normal faces up like the other modes'.
  return UnitOrUp(NewellNormal(cycle, 4) * -1.0);
}

// Central differences, multiplied by 2 * dx * dz to avoid dividing. With steps of 1, left 10,
// right 14 and the other two equal, this gives (-4, 2, 0), which leans away from the rise. The
// middle part is always positive, so the fallback of UnitOrUp is not needed here.
Vec3 QuadNormal(const SurfaceImage& image, int x, int row, int dx, int dz) {
  double c = image.luminance(x, row);
  double l = x - dx >= 0 ? image.luminance(x - dx, row) : c;
  double rt = x + dx < image.width() ? image.luminance(x + dx, row) : c;
  double f = row + dz < image.height() ? image.luminance(x, row + dz) : c;
  double g = row - dz >= 0 ? image.luminance(x, row - dz) : c;
  return UnitOrUp({dz * (l - rt), 2.0 * dx * dz, dx * (f - g)});
}

// The ring holds the six vertices that share an edge with this one when cells are split from b to
// d, as BuildMesh does for triangles. Its order makes the normal face up: a flat grid with steps
// of 1 gives (0, 6, 0). A neighbour outside the image is replaced by the vertex itself.
Vec3 HexagonNormal(const SurfaceImage& image, int x, int row, int dx, int dz) {
  auto at = [&](int px, int pr) {
    bool inside = px >= 0 && px < image.width() && pr >= 0 && pr < image.height();
    return inside ? Position(image, px, pr) : Position(image, x, row);
  };
  Vec3 ring[6] = {at(x, row - dz),      at(x + dx, row - dz), at(x + dx, row),
                  at(x, row + dz),      at(x - dx, row + dz), at(x - dx, row)};
  return UnitOrUp(NewellNormal(ring, 6));
}

namespace {

uint8_t Channel(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

}  // namespace

// Vertices are stored row by row, which the indices and TriangleStrips depend on. An empty image,
// or running out of memory, gives a mesh that carries only the mode.
SurfaceMesh BuildMesh(const SurfaceImage& image, const MeshOptions& o) {
  SurfaceMesh mesh;
  mesh.mode = o.mode;
  if (!image) return mesh;
  const int dx = std::max(1, o.dx), dz = std::max(1, o.dz);
  // Rounded up so that the last sample still lies inside: 10 pixels at a step of 3 give 4 columns,
  // at 0, 3, 6 and 9.
  const int cols = (image.width() + dx - 1) / dx, rows = (image.height() + dz - 1) / dz;
  try {
    mesh.vertices.reserve(size_t(cols) * rows);
    for (int j = 0; j < rows; ++j) {
      const int r = j * dz;
      for (int i = 0; i < cols; ++i) {
        const int x = i * dx;
        const uint8_t* px = image.pixel(x, r);
        Vec3 factor{1, 1, 1};
        if (o.lighting.on) {
          Vec3 n = o.mode == RenderMode::Lines   ? LineNormal(image, x, r, dx, dz)
                   : o.mode == RenderMode::Quads ? QuadNormal(image, x, r, dx, dz)
                                                 : HexagonNormal(image, x, r, dx, dz);
          factor = ShadeVertex(Position(image, x, r), n, {px[2] / 255.0, px[1] / 255.0, px[0] / 255.0}, o.lighting);
        }
        Vec3 c = VertexColour(px, factor, o.trueColour);
        mesh.vertices.push_back({float(x), float(image.luminance(x, r)), -float(r), Channel(c.x), Channel(c.y),
                                 Channel(c.z), 255});
      }
    }
    auto id = [cols](int i, int j) { return uint32_t(j) * uint32_t(cols) + uint32_t(i); };
    if (o.mode == RenderMode::Lines) {
      mesh.indices.reserve(size_t(cols) * rows);
      for (int j = 0; j < rows; ++j) {
        mesh.strips.push_back({uint32_t(mesh.indices.size()), uint32_t(cols)});
        for (int i = 0; i < cols; ++i) mesh.indices.push_back(id(i, j));
      }
    } else {
      // A grid one vertex wide or high has no cells, so its index list stays empty.
      const size_t cells = size_t(std::max(cols - 1, 0)) * std::max(rows - 1, 0);
      mesh.indices.reserve(cells * (o.mode == RenderMode::Quads ? 4 : 6));
      for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < cols; ++i) {
          uint32_t a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
          if (o.mode == RenderMode::Quads)
            mesh.indices.insert(mesh.indices.end(), {a, b, c, d});
          else
            mesh.indices.insert(mesh.indices.end(), {a, b, d, b, d, c});
        }
    }
  } catch (const std::bad_alloc&) {
    SurfaceMesh none;
    none.mode = o.mode;
    return none;
  }
  // Set only once everything is built; TriangleStrips returns nothing for fewer than two columns
  // or rows.
  mesh.columns = cols;
  mesh.rows = rows;
  return mesh;
}

// Splits each cell from a to c, turning 4 indices into 6. An incomplete group at the end is
// ignored, and running out of memory gives an empty list.
std::vector<uint32_t> QuadTriangles(const std::vector<uint32_t>& quads) {
  std::vector<uint32_t> out;
  try {
    out.reserve(quads.size() / 4 * 6);
  } catch (const std::bad_alloc&) {
    return {};
  }
  for (size_t i = 0; i + 3 < quads.size(); i += 4) {
    const uint32_t a = quads[i], b = quads[i + 1], c = quads[i + 2], d = quads[i + 3];
    out.insert(out.end(), {a, b, c, a, c, d});
  }
  return out;
}

// Draws the four sides as separate lines, 8 indices a cell, so the diagonal does not show in a
// wireframe. Sides between two cells come twice.
std::vector<uint32_t> QuadEdges(const std::vector<uint32_t>& quads) {
  std::vector<uint32_t> out;
  try {
    out.reserve(quads.size() / 4 * 8);
  } catch (const std::bad_alloc&) {
    return {};
  }
  for (size_t i = 0; i + 3 < quads.size(); i += 4) {
    const uint32_t a = quads[i], b = quads[i + 1], c = quads[i + 2], d = quads[i + 3];
    out.insert(out.end(), {a, b, b, c, c, d, d, a});
  }
  return out;
}

// Cuts the grid into bands of columns and gives each row of a band one strip. Neighbouring bands
// repeat the column between them, so no gap opens.
std::vector<uint32_t> TriangleStrips(const SurfaceMesh& mesh, int band, uint32_t restart) {
  std::vector<uint32_t> out;
  if (mesh.mode == RenderMode::Lines || mesh.columns < 2 || mesh.rows < 2) return out;
  band = std::max(1, band);
  const uint32_t cols = uint32_t(mesh.columns);
  const size_t cells = size_t(mesh.columns - 1) * size_t(mesh.rows - 1);
  const size_t strips = size_t((mesh.columns - 2) / band + 1) * size_t(mesh.rows - 1);
  try {
    // A strip takes two indices a cell, two more to begin and one restart. Three columns and two
    // rows in one band reserve 7, of which 6 are used as the first strip has no restart. Reserving
    // in full keeps later insertions from allocating.
    out.reserve(2 * cells + 3 * strips);
  } catch (const std::bad_alloc&) {
    return out;
  }
  // Quadrilaterals go (i, j+1), (i, j), … so that each cell's first triangle runs d, a, c; triangles go
  // (i, j), (i, j+1), … so that it runs a, d, b.
  const bool quads = mesh.mode == RenderMode::Quads;
  for (int b0 = 0; b0 + 1 < mesh.columns; b0 += band) {
    const int b1 = std::min(b0 + band, mesh.columns - 1);
    for (int j = 0; j + 1 < mesh.rows; ++j) {
      if (!out.empty()) out.push_back(restart);
      const uint32_t top = uint32_t(j) * cols, bottom = uint32_t(j + 1) * cols;
      for (int i = b0; i <= b1; ++i) {
        out.push_back((quads ? bottom : top) + uint32_t(i));
        out.push_back((quads ? top : bottom) + uint32_t(i));
      }
    }
  }
  return out;
}

// Returns pieces + 1 rising bounds, in strips for line strips and in indices otherwise. Bounds may
// repeat, which makes an empty piece.
std::vector<size_t> DrawPieces(const SurfaceMesh& mesh, Primitive primitive, uint32_t restart, int pieces) {
  const size_t n = size_t(std::max(pieces, 1));
  std::vector<size_t> out(n + 1, 0);
  if (primitive == Primitive::TriangleStrips) {
    std::vector<size_t> starts{0};  // where each strip begins
    for (size_t i = 0; i + 1 < mesh.indices.size(); ++i)
      if (mesh.indices[i] == restart) starts.push_back(i + 1);
    // Cuts only where a strip begins: 10 strips in 4 pieces start at strips 0, 2, 5 and 7.
    for (size_t c = 1; c < n; ++c) out[c] = starts[starts.size() * c / n];
    out[n] = mesh.indices.size();
    return out;
  }
  // Whole line strips, lines or triangles.
  const size_t unit = primitive == Primitive::Triangles ? 3 : primitive == Primitive::Lines ? 2 : 1;
  const size_t count = primitive == Primitive::LineStrips ? mesh.strips.size() : mesh.indices.size() / unit;
  // Dividing before multiplying by the unit keeps primitives whole: 7 triangles in 3 pieces give
  // the bounds 0, 6, 12 and 21.
  for (size_t c = 1; c <= n; ++c) out[c] = count * c / n * unit;
  return out;
}

// Replaces the index list but not the mode, so it has to run once on a mesh from BuildMesh: a
// second run could read triangles as quadrilaterals. Unfilled quadrilaterals go to edges, since
// strips would show their diagonals.
Primitive PrepareForDrawing(SurfaceMesh& mesh, bool fill, bool canRestart, uint32_t restart) {
  if (mesh.mode == RenderMode::Lines) return Primitive::LineStrips;
  if (canRestart && (fill || mesh.mode == RenderMode::Triangles)) {
    // One strip per row: Mesa's software renderer draws each strip apart, so narrower bands cost more there
    // than its vertex reuse gains.
    std::vector<uint32_t> strips = TriangleStrips(mesh, mesh.columns, restart);
    // No strips although there are indices means that memory ran out, so the plain lists below are
    // used instead.
    if (!strips.empty() || mesh.indices.empty()) {
      mesh.indices = std::move(strips);
      return Primitive::TriangleStrips;
    }
  }
  if (mesh.mode == RenderMode::Triangles) return Primitive::Triangles;
  mesh.indices = fill ? QuadTriangles(mesh.indices) : QuadEdges(mesh.indices);
  return fill ? Primitive::Triangles : Primitive::Lines;
}

double HeightScale(const SurfaceImage& image, double scale, double heightRatio) {
  // An image of a single value has a span of 0; taking at least 1 avoids dividing by it.
  int span = std::max(1, image.maximum() - image.minimum());
  return scale / (span * heightRatio);
}

// Positions stop short of length. Halves start at half and repeat at the major step; minor ticks
// leave out the multiples of half. A step, half or minor of 0 gives none of that kind.
AxisTicks Ticks(int length, int step, int half, int minor) {
  AxisTicks t;
  if (step > 0) {
    for (int v = 0; v < length; v += step) t.major.push_back(v);
    if (half > 0)
      for (int v = half; v < length; v += step) t.half.push_back(v);
  }
  if (minor > 0)
    for (int v = minor; v < length; v += minor)
      if (half <= 0 || v % half != 0) t.minor.push_back(v);
  return t;
}

// A tenth of the longer side, rounded down to its leading digit: 640 gives 64 and then 60, 1920
// gives 192 and then 100. Sides under 10 give 1, so the step is never 0.
int AxisStep(int width, int height) {
  int c = std::max(width, height) / 10;
  int lead = 1;
  while (c / lead >= 10) lead *= 10;
  return std::max(1, c - c % lead);
}

// Whole-number division: a step below 10 has no minor ticks, and a step of 1 has no half ticks
// either.
AxisTicks ImageAxisTicks(int length, int step) { return Ticks(length, step, step / 2, step / 10); }

// Every second major tick is numbered and 0 is left out: a step of 60 over 640 gives 120, 240,
// 360, 480 and 600.
std::vector<int> ImageAxisLabels(int length, int step) {
  std::vector<int> out;
  if (step > 0)
    for (int v = 2 * step; v < length; v += 2 * step) out.push_back(v);
  return out;
}

AxisTicks LuminanceAxisTicks() { return Ticks(255, 50, 25, 5); }

// The tilt lowers the angle in proportion: 26.25 degrees at 0 and none left at 70.
double AxisPlaneAngle(double tilt) { return 26.25 - tilt * 0.375; }

// Fixed metrics, whatever font the bitmaps came from: a texture is stretched over the quad given
// here. Advances are in 64ths, so 1152 means 18. Unknown characters get texture 0 and no size.
const AxisGlyph& Glyph(char c) {
  static const AxisGlyph digits[10] = {{1, 15, 33, 1, 32, 1152}, {2, 5, 32, 6, 32, 1152},  {3, 14, 32, 1, 32, 1152},
                                       {4, 13, 33, 2, 32, 1152}, {5, 15, 32, 1, 32, 1152}, {6, 13, 33, 2, 32, 1152},
                                       {7, 14, 33, 2, 32, 1152}, {8, 14, 33, 2, 32, 1152}, {9, 15, 33, 1, 32, 1152},
                                       {10, 14, 32, 2, 32, 1152}};
  static const AxisGlyph letters[3] = {{11, 17, 32, 0, 32, 1088}, {12, 15, 32, 0, 32, 960}, {13, 14, 32, 0, 32, 896}};
  static const AxisGlyph none{0, 0, 0, 0, 0, 0};
  if (c >= '0' && c <= '9') return digits[c - '0'];
  if (c >= 'X' && c <= 'Z') return letters[c - 'X'];
  return none;
}

// y is the baseline; a glyph 33 high with its top at 32 reaches one unit below it. The pen moves
// by 0.8 of the advance, 14.4 for a digit before scaling. An unknown character leaves an empty
// quad and does not move the pen. The text must end in a zero.
std::vector<GlyphQuad> LayoutLabel(const char* text, double x, double y, double sx, double sy) {
  std::vector<GlyphQuad> out;
  double pen = x;
  for (; *text; ++text) {
    const AxisGlyph& g = Glyph(*text);
    const double x0 = pen + g.left * sx, y0 = y - (g.height - g.top) * sy;
    out.push_back({g.texture, x0, y0, x0 + g.width * sx, y0 + g.height * sy});
    pen += (g.advance / 64) * sx * 0.8;
  }
  return out;
}

// Scales an X to a tenth of a step in width and 9.8 units in height.
TextScales AxisTextScales(int step) {
  const AxisGlyph& x = Glyph('X');
  return {step * 0.1 / x.width, 9.8 / x.height};
}

// Moves a number left by one X width for each two digits, to centre it roughly on its tick. With a
// step of 60 an X is 6 wide, so 120, with three digits, starts at 114.
double AxisNumberX(int value, double sx) {
  int digits = 1;
  for (int v = value; v >= 10 || v <= -10; v /= 10) ++digits;
  return value - Glyph('X').width * (digits / 2) * sx;
}

}  // namespace surface
