// The surface plot's model: a 24-bit image as a relief whose heights are the pixels' luminances, its mesh in
// three modes with per-vertex colours (image colours, false colour bands, optionally lit by one point light)
// and the axis ticks. No OpenGL here; the plot widget uploads what this builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/dib.h"

namespace surface {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 a, double k);
double Dot(Vec3 a, Vec3 b);
// The unit vector; the zero vector stays zero.
Vec3 Normalised(Vec3 v);
// Newell's normal of a closed polygon (not normalised).
Vec3 NewellNormal(const Vec3* points, int count);

// 0.299 R + 0.587 G + 0.114 B, rounded half away from zero.
int Luminance(uint8_t r, uint8_t g, uint8_t b);

// A 24-bit bottom-up DIB as the plot reads it: row 0 is the picture's top row, so that with the vertices at −row
// the top of the picture lies at the back of the plot; pixels are blue, green, red.
class SurfaceImage {
 public:
  // Empty unless the DIB is a non-empty 24-bit one. It reads the DIB's pixels in place, so the DIB must
  // outlive it.
  explicit SurfaceImage(const PackedDib& dib);
  SurfaceImage(PackedDib&&) = delete;
  explicit operator bool() const { return width_ > 0 && height_ > 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Smallest and largest byte over the three channels of all pixels.
  int minimum() const { return min_; }
  int maximum() const { return max_; }
  // Largest luminance over every 10th pixel of every 10th row.
  int maxLuminance() const { return maxLum_; }
  const uint8_t* pixel(int x, int row) const { return top_ - ptrdiff_t(row) * ptrdiff_t(stride_) + ptrdiff_t(x) * 3; }
  int luminance(int x, int row) const {
    const uint8_t* p = pixel(x, row);
    return Luminance(p[2], p[1], p[0]);
  }

 private:
  const uint8_t* top_ = nullptr;  // the first pixel of the picture's top row, the DIB's last
  size_t stride_ = 0;
  int width_ = 0, height_ = 0;
  int min_ = 0, max_ = 0, maxLum_ = 0;
};

enum class RenderMode { Lines = 0, Quads = 1, Triangles = 2 };

struct Lighting {
  bool on = false;
  double ambient = 1.0;    // ka
  double diffuse = 0.8;    // kd
  double specular = 1.0;   // ks
  double shininess = 1.0;
  Vec3 light;   // model units
  Vec3 viewer;  // model units
};

// The light and viewer position a plot starts with: above the image's centre at its maximum luminance.
Vec3 DefaultLightPosition(const SurfaceImage& image);

// The colour of a shaded vertex at position p with unit normal n and colour c (each channel 0..1).
Vec3 ShadeVertex(Vec3 p, Vec3 n, Vec3 c, const Lighting& lighting);

// The vertex colour of an image pixel: its own colour times the shading factor, or with false colour one of
// five bands chosen by the largest channel (the factor is then not used).
Vec3 VertexColour(const uint8_t* bgr, Vec3 factor, bool trueColour);

struct MeshOptions {
  RenderMode mode = RenderMode::Quads;
  int dx = 10;  // column step
  int dz = 10;  // row step
  bool trueColour = true;
  Lighting lighting;
};

// The unit normals at grid vertex (x, row): the quadrilateral through the four diagonal neighbours (line
// strips), the central differences (quadrilaterals), the hexagon of six neighbours (triangles). Neighbours off
// the grid are the vertex itself; a flat area gives (0, 1, 0) in every mode.
Vec3 LineNormal(const SurfaceImage& image, int x, int row, int dx, int dz);
Vec3 QuadNormal(const SurfaceImage& image, int x, int row, int dx, int dz);
Vec3 HexagonNormal(const SurfaceImage& image, int x, int row, int dx, int dz);

struct MeshVertex {
  float x, y, z;  // column, luminance, −row
  uint8_t r, g, b, a;
};

// Grid vertices (columns 0, dx, … below the width; rows 0, dz, … below the height; row by row) and the
// indices that draw them: one strip per row (strips holds the first index and count of each), or four
// indices per quadrilateral, or three per triangle, over the full cells only.
struct SurfaceMesh {
  RenderMode mode = RenderMode::Quads;
  int columns = 0, rows = 0;
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  struct Strip {
    uint32_t first, count;
  };
  std::vector<Strip> strips;
};

// Steps below 1 count as 1. Empty when the image is empty or the mesh would not fit in memory.
SurfaceMesh BuildMesh(const SurfaceImage& image, const MeshOptions& options);

// Quadrilaterals (four indices each) drawn by a renderer without them: the two triangles (a, b, c), (a, c, d)
// that fill each, or its four edges as line pairs. Empty when they would not fit in memory.
std::vector<uint32_t> QuadTriangles(const std::vector<uint32_t>& quads);
std::vector<uint32_t> QuadEdges(const std::vector<uint32_t>& quads);

// The filled cells of a quadrilateral or triangle mesh as triangle strips: one per row of cells within bands of
// `band` columns, band after band, so that a renderer meets each vertex again while it still holds it; strips
// are separated by the index `restart`. The triangles are those of QuadTriangles (quadrilaterals, cut along
// a–c) or of the triangle mesh (cut along b–d). Empty for a line mesh or when it would not fit in memory.
std::vector<uint32_t> TriangleStrips(const SurfaceMesh& mesh, int band, uint32_t restart);

// How a prepared mesh goes to the renderer.
enum class Primitive { LineStrips, Lines, Triangles, TriangleStrips };
// Makes a mesh's indices the renderer's: a renderer that takes quadrilaterals cuts them anew at every frame, so
// they go as the triangles that fill them (fill) or as their edges; filled cells go as strips separated by
// `restart` where the renderer can restart them (two indices a cell instead of six). Line meshes keep their
// strips. Leaves no indices when they would not fit in memory.
Primitive PrepareForDrawing(SurfaceMesh& mesh, bool fill, bool canRestart, uint32_t restart);

// A prepared mesh's draw cut into `pieces` pieces, in order and as even as whole primitives allow (no strip,
// line or triangle cut): pieces + 1 ascending bounds from 0 to the end, in indices (in strips for line strips).
// Drawn one after another, the pieces draw the whole mesh in its order.
std::vector<size_t> DrawPieces(const SurfaceMesh& mesh, Primitive primitive, uint32_t restart, int pieces);

// The height scale s ÷ (span × ratio). An image whose bytes are all equal has no span; it is drawn flat as if
// its span were 1.
double HeightScale(const SurfaceImage& image, double scale, double heightRatio);

// Axis ticks: major at 0, step, 2·step, … below the length; half at half, half + step, …; minor at minor,
// 2·minor, … that are not multiples of half. A step of 0 gives no ticks of its kind.
struct AxisTicks {
  std::vector<int> major, half, minor;
};
AxisTicks Ticks(int length, int step, int half, int minor);

// The axes' tick step: a tenth of the image's larger side, rounded down to its leading digit, at least 1.
int AxisStep(int width, int height);
// The ticks of the image axes and their numbers (2·step, 4·step, … below the length).
AxisTicks ImageAxisTicks(int length, int step);
std::vector<int> ImageAxisLabels(int length, int step);
// The luminance axis: every 50, 25 between, 5 between those; numbered 100 and 200.
AxisTicks LuminanceAxisTicks();
// The angle of the axis planes for a tilt angle.
double AxisPlaneAngle(double tilt);

// The axis labels' glyphs ("0"–"9", "X", "Y", "Z"): texture number (1–13 in that order), black-box size,
// bearings and advance in 1/64 pixel. Any other character has an all-zero glyph.
struct AxisGlyph {
  int texture, width, height, left, top, advance;
};
const AxisGlyph& Glyph(char c);

// One textured quadrilateral of a label: its corners and the glyph's texture.
struct GlyphQuad {
  int texture;
  double x0, y0, x1, y1;
};
// A label's quadrilaterals from (x, y) at the text scales: each glyph placed by its bearings, the pen moving
// by its whole-pixel advance × sx × 0.8.
std::vector<GlyphQuad> LayoutLabel(const char* text, double x, double y, double sx, double sy);
// The text scales of the image axes for a tick step: sx = step × 0.1 ÷ width of "X", sy = 9.8 ÷ its height.
// The luminance axis uses them exchanged.
struct TextScales {
  double sx, sy;
};
TextScales AxisTextScales(int step);
// Where a number of the image axes starts: left of its value by the width of "X" × (digit count ÷ 2).
double AxisNumberX(int value, double sx);

}  // namespace surface
