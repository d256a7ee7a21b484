// Drawing the surface plot in one OpenGL context, and in several at once: bands of the mesh's rows drawn each
// by its own thread in its own context and framebuffer, then put together by depth. A software renderer does
// most of its work for a draw on the thread that calls it, so one context leaves it one core; bands give it
// one core each.
#pragma once

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QSurfaceFormat>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "report/surface_model.h"

class QOffscreenSurface;
class QOpenGLContext;

namespace surface {

// What a frame draws, the same in every context: viewport, model matrix, background, fill, axes.
struct FrameSetup {
  QMatrix4x4 matrix;
  int x = 0, y = 0, width = 0, height = 0;  // the viewport, in framebuffer pixels
  float background = 1;
  bool fill = true;
  bool axes = false;
  double tilt = 0;
  int imageWidth = 0, imageHeight = 0;
};

// One label character's bitmap, one byte a pixel, top row first.
struct GlyphBitmap {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
// The bitmaps of "0123456789XYZ" from the label font. Needs the GUI thread (fonts).
std::vector<GlyphBitmap> AxisGlyphBitmaps();

// The plot's buffers, shaders and glyph textures in one context. Every call needs that context current.
class SurfaceGl : protected QOpenGLFunctions {
 public:
  // False when the context cannot draw the plot (OpenGL ES, shaders not built).
  bool Init(QOpenGLContext* context);
  void Release();
  bool CanRestart() const { return restart_; }
  void SetGlyphs(const std::vector<GlyphBitmap>& glyphs);
  bool HasGlyphs() const { return !glyphs_.empty(); }
  // A mesh made ready by PrepareForDrawing; an empty one frees the buffers.
  void Upload(const SurfaceMesh& mesh, Primitive primitive);
  // Clears to the background and draws the axes (when asked and the glyphs are there), then the mesh.
  void Draw(const FrameSetup& f, bool axes);
  // A picture of the framebuffer's size (RGBA bytes, bottom row first) copied over the whole framebuffer.
  void DrawPicture(const std::vector<uint32_t>& rgba, int width, int height);

 private:
  void drawAxes(const FrameSetup& f);
  void drawFlat(const QMatrix4x4& m, unsigned mode, const std::vector<float>& xy, float grey);
  void drawText(const QMatrix4x4& m, const char* text, double x, double y, double sx, double sy);

  std::unique_ptr<QOpenGLShaderProgram> flat_, text_, picture_;
  QOpenGLBuffer vertices_{QOpenGLBuffer::VertexBuffer};
  QOpenGLBuffer indices_{QOpenGLBuffer::IndexBuffer};
  QOpenGLBuffer scratch_{QOpenGLBuffer::VertexBuffer};
  bool restart_ = false;
  Primitive primitive_ = Primitive::Triangles;
  size_t indexCount_ = 0;
  std::vector<SurfaceMesh::Strip> strips_;
  std::vector<unsigned> glyphs_;  // textures of "0123456789XYZ"
  unsigned pictureTexture_ = 0;
  int pictureWidth_ = 0, pictureHeight_ = 0;
  void (*polygonMode_)(unsigned, unsigned) = nullptr;
};

// A mesh made ready by PrepareForDrawing, with how it is drawn.
struct PreparedMesh {
  SurfaceMesh mesh;
  Primitive primitive = Primitive::Triangles;
};

// Whether an OpenGL renderer string names a software renderer.
bool SoftwareRenderer(const char* renderer);

// Bands of a mesh drawn at once, each by its own thread in its own context of the given format. Contexts are
// made and used only by their threads; the caller's thread sees only meshes going in and pixels coming out.
class SurfaceBands {
 public:
  // On the GUI thread (offscreen surfaces are made there). The first band draws the axes too.
  SurfaceBands(const QSurfaceFormat& format, int bands, std::vector<GlyphBitmap> glyphs);
  ~SurfaceBands();
  SurfaceBands(const SurfaceBands&) = delete;
  SurfaceBands& operator=(const SurfaceBands&) = delete;

  int Count() const { return int(workers_.size()); }
  // Whether a band could not make its context or shaders; nothing is drawn then.
  bool Failed() const;
  // One prepared mesh per band (of MeshBand), uploaded by each thread at its next frame.
  void SetMesh(std::vector<PreparedMesh> bands);
  // Draws the frame in every band into framebuffers of the given size and puts the pictures together: per
  // pixel the nearest band's, the earlier band's where two are equally near, as one context drawing the bands
  // in order would keep it. RGBA bytes, bottom row first. False when a band failed.
  bool Render(const FrameSetup& f, int width, int height, std::vector<uint32_t>& picture);

 private:
  struct Worker;
  void run(Worker& w, int index);
  void combine(int index, size_t pixels);

  QSurfaceFormat format_;
  std::vector<GlyphBitmap> glyphs_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::mutex mutex_;
  std::condition_variable work_, done_, merge_;
  uint64_t frame_ = 0;
  int pending_ = 0, read_ = 0;
  bool stop_ = false;
};

}  // namespace surface
