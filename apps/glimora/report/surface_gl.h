// Drawing the surface plot in one OpenGL context, and in several at once: pieces of the mesh drawn by threads
// each in its own context and framebuffer (a band), then put together by depth. A software renderer does most
// of its work for a draw on the thread that calls it, so one context leaves it one core; bands give it one
// core each.
#pragma once

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QSurfaceFormat>
#include <atomic>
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

// A mesh in buffers of one context, as drawn: contexts that share that context's objects may draw it too.
struct MeshBuffers {
  unsigned vertices = 0, indices = 0;
  Primitive primitive = Primitive::Triangles;
  size_t indexCount = 0;
  std::vector<SurfaceMesh::Strip> strips;
};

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
  const MeshBuffers& Mesh() const { return mesh_; }
  // Draws the mesh of another context that shares this one's objects instead of its own.
  void Borrow(const MeshBuffers& mesh) { mesh_ = mesh; }
  // Clears to the background and draws the axes (when asked and the glyphs are there), then the mesh.
  void Draw(const FrameSetup& f, bool axes);
  // The same in two steps: the clearing and the axes, then a piece of the mesh's draw (of DrawPieces).
  void Begin(const FrameSetup& f, bool axes);
  void DrawPiece(const FrameSetup& f, size_t from, size_t to);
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
  MeshBuffers mesh_;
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

// The index that restarts a strip.
constexpr uint32_t kRestartIndex = 0xFFFFFFFF;
// A band's stencil holds, like its colour, the number (from 1) of the piece of the nearest fragment so far; the
// background and the axes hold 0, as drawn before any piece. So a mesh is cut into at most this many pieces.
constexpr int kMostPieces = 254;

// Whether an OpenGL renderer string names a software renderer.
bool SoftwareRenderer(const char* renderer);

// A mesh drawn by several threads at once, each in its own context of the given format, the contexts sharing
// the first one's buffers. The mesh's draw is cut into pieces that the threads take in turn as they get free,
// each into its own framebuffer; per pixel the nearest fragment wins, of the earlier piece where two are
// equally near, which is what one context drawing the pieces in order keeps. Contexts are made and used only
// by their threads; the caller's thread sees only meshes going in and pixels coming out.
class SurfaceBands {
 public:
  // On the GUI thread (offscreen surfaces are made there). The first band draws the axes too, first.
  SurfaceBands(const QSurfaceFormat& format, int bands, std::vector<GlyphBitmap> glyphs);
  ~SurfaceBands();
  SurfaceBands(const SurfaceBands&) = delete;
  SurfaceBands& operator=(const SurfaceBands&) = delete;

  int Count() const { return int(workers_.size()); }
  // Whether a band could not make its context or shaders; nothing is drawn then.
  bool Failed() const;
  // The prepared mesh, uploaded by the first band's thread at the next frame.
  void SetMesh(PreparedMesh mesh);
  // Draws the frame in every band into framebuffers of the given size and puts the pictures together. RGBA
  // bytes, bottom row first. False when a band failed.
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
  int others_;  // bands but the first whose contexts are still there
  bool stop_ = false;
  QOpenGLContext* share_ = nullptr;  // the first band's context, once made
  // The mesh: waiting for the first band, and as that band uploaded it (version, buffers, pieces).
  bool meshWaiting_ = false;
  PreparedMesh mesh_;
  uint64_t meshVersion_ = 0, uploadedVersion_ = 0;
  MeshBuffers uploaded_;
  std::vector<size_t> pieces_;
  std::atomic<size_t> nextPiece_{0};
};

}  // namespace surface
