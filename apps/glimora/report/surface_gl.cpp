/*
 * Renders the surface plot with OpenGL, either straight into one current context or through
 * threads that draw parts of the mesh offscreen. In one context the shaders are built first, then
 * glyphs and mesh are uploaded, and a frame clears, draws the axes and draws index ranges of the
 * mesh. In the threaded path a new frame number wakes the bands, the first band uploads a waiting
 * mesh and lends its buffers to the rest, and pieces are handed out by a shared counter. The bands
 * read back colour and depth, wait for one another and merge by depth; the caller then takes the
 * first band's pixels.
 */
#include "report/surface_gl.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <cstring>
#include <string>
#include <utility>

namespace surface {

namespace {

// Desktop OpenGL names that the portable function table leaves out.
constexpr unsigned kGlLine = 0x1B01, kGlFill = 0x1B02, kGlFrontAndBack = 0x0408;
// With this enabled the restart index is the largest value of the index type, 0xFFFFFFFF for the
// 32-bit indices drawn here, so kRestartIndex has to keep that value.
constexpr unsigned kGlPrimitiveRestartFixedIndex = 0x8D69;
constexpr unsigned kGlLineSmooth = 0x0B20, kGlPolygonSmooth = 0x0B41, kGlLineSmoothHint = 0x0C52,
                   kGlPolygonSmoothHint = 0x0C53, kGlLuminance = 0x1909;
// The order is tied to the texture numbers in Glyph(): a character's number is its place here plus
// one, so X at index 10 is texture 11.
constexpr char kGlyphChars[] = "0123456789XYZ";
constexpr float kAxisGrey = 0.46875f, kTickGrey = 0.90625f;

// Everything drawn flat is opaque: three colour channels to interpolate, not four.
const char* kFlatVertex = R"(#version 120
attribute vec3 position;
attribute vec3 colour;
uniform mat4 matrix;
varying vec3 tint;
void main() { tint = colour; gl_Position = matrix * vec4(position, 1.0); })";
const char* kFlatFragment = R"(#version 120
varying vec3 tint;
void main() { gl_FragColor = vec4(tint, 1.0); })";
const char* kTextVertex = R"(#version 120
attribute vec3 position;
attribute vec2 corner;
uniform mat4 matrix;
varying vec2 uv;
void main() { uv = corner; gl_Position = matrix * vec4(position, 1.0); })";
// A luminance texture gives its grey value in red. Where the glyph is empty the output is black,
// which the blend in drawText turns into no change.
const char* kTextFragment = R"(#version 120
uniform sampler2D glyph;
uniform vec3 colour;
varying vec2 uv;
void main() { float v = texture2D(glyph, uv).r; gl_FragColor = vec4(colour * v, v); })";
// A picture over the whole framebuffer, one texel a pixel.
const char* kPictureVertex = R"(#version 120
attribute vec2 position;
varying vec2 uv;
void main() { uv = position * 0.5 + 0.5; gl_Position = vec4(position, 0.0, 1.0); })";
const char* kPictureFragment = R"(#version 120
uniform sampler2D picture;
varying vec2 uv;
void main() { gl_FragColor = texture2D(picture, uv); })";

// One mutex for the whole process, unlike SurfaceBands::mutex_, so the bands of two plots take
// turns as well.
std::mutex& contextMutex() {
  static std::mutex m;
  return m;
}

// Stops at the first step that fails, so false may come from either shader or from the link. Needs
// a current context.
bool build(QOpenGLShaderProgram& p, const char* vertex, const char* fragment) {
  return p.addShaderFromSourceCode(QOpenGLShader::Vertex, vertex) &&
         p.addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) && p.link();
}

}  // namespace

// 48 pixels high, medium weight, a sans-serif face.
std::vector<GlyphBitmap> AxisGlyphBitmaps() {
  // sizeof counts the terminating zero; without it there are 13 entries.
  std::vector<GlyphBitmap> out(sizeof kGlyphChars - 1);
  QFont font;
  font.setStyleHint(QFont::SansSerif, QFont::PreferOutline);
  font.setPixelSize(48);
  font.setWeight(QFont::Medium);
  const QFontMetrics metrics(font);
  for (size_t i = 0; i < out.size(); ++i) {
    const QString c = QString(QLatin1Char(kGlyphChars[i]));
    const QRect box = metrics.tightBoundingRect(c);
    // A skipped character keeps its empty entry, so the ones after it stay at their index and
    // therefore at their texture number.
    if (box.isEmpty() || size_t(box.width()) * size_t(box.height()) > 65535) continue;
    QImage glyph(box.size(), QImage::Format_Grayscale8);
    glyph.fill(0);
    {
      QPainter p(&glyph);
      p.setFont(font);
      p.setPen(Qt::white);
      // drawText takes the start of the baseline, and the box is measured from there. A box with
      // left 2 and top -33 is drawn at (-2, 33), which puts its corner on pixel (0, 0).
      p.drawText(-box.left(), -box.top(), c);
    }
    GlyphBitmap& g = out[i];
    g.width = box.width();
    g.height = box.height();
    g.pixels.resize(size_t(g.width) * size_t(g.height));
    // QImage pads its scan lines to four bytes, so rows are copied one by one into a packed array:
    // a row of 15 pixels takes 16 bytes there and 15 here.
    for (int y = 0; y < g.height; ++y)
      std::copy_n(glyph.constScanLine(y), g.width, g.pixels.data() + size_t(y) * size_t(g.width));
  }
  return out;
}

// Both are Mesa rasterisers that run on the CPU. The name is searched for anywhere in the string
// because drivers add details around it; a null string gives false.
bool SoftwareRenderer(const char* renderer) {
  return renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
}

// ---- one context

bool SurfaceGl::Init(QOpenGLContext* ctx) {
  if (!ctx || !ctx->isValid() || ctx->isOpenGLES()) return false;
  // Resolves the functions for the context that is current, so ctx has to be current already.
  initializeOpenGLFunctions();
  // Qt's portable function class has no glPolygonMode, so it is looked up by name. Wireframes
  // depend on it, and Init fails without it.
  polygonMode_ = reinterpret_cast<void (*)(unsigned, unsigned)>(ctx->getProcAddress("glPolygonMode"));
  // Only recorded here. DrawPiece does not check it, so a mesh may be prepared as triangle strips
  // only where CanRestart() is true.
  restart_ = ctx->format().version() >= qMakePair(4, 3) || ctx->hasExtension("GL_ARB_ES3_compatibility");
  flat_ = std::make_unique<QOpenGLShaderProgram>();
  text_ = std::make_unique<QOpenGLShaderProgram>();
  picture_ = std::make_unique<QOpenGLShaderProgram>();
  if (!polygonMode_ || !build(*flat_, kFlatVertex, kFlatFragment) || !build(*text_, kTextVertex, kTextFragment) ||
      !build(*picture_, kPictureVertex, kPictureFragment)) {
    // A null program is the sign that Init has not succeeded: Upload, Begin, DrawPiece, SetGlyphs
    // and DrawPicture test for it and return.
    flat_.reset();
    text_.reset();
    picture_.reset();
    return false;
  }
  vertices_.create();
  indices_.create();
  scratch_.create();
  scratch_.setUsagePattern(QOpenGLBuffer::StreamDraw);
  return true;
}

// The context must be current, as the ids belong to it. Only this object's own buffers are
// destroyed, not those taken over by Borrow. With the programs gone, later drawing calls do
// nothing.
void SurfaceGl::Release() {
  vertices_.destroy();
  indices_.destroy();
  scratch_.destroy();
  if (!glyphs_.empty()) glDeleteTextures(static_cast<GLsizei>(glyphs_.size()), glyphs_.data());
  glyphs_.clear();
  if (pictureTexture_) glDeleteTextures(1, &pictureTexture_);
  pictureTexture_ = 0;
  flat_.reset();
  text_.reset();
  picture_.reset();
}

void SurfaceGl::SetGlyphs(const std::vector<GlyphBitmap>& bitmaps) {
  if (!flat_ || bitmaps.empty()) return;
  glyphs_.assign(bitmaps.size(), 0);
  glGenTextures(static_cast<GLsizei>(glyphs_.size()), glyphs_.data());
  // The bitmaps are packed; under the default alignment of 4, a row of 15 bytes would be read as
  // 16 and the glyph would come out slanted.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (size_t i = 0; i < glyphs_.size(); ++i) {
    glBindTexture(GL_TEXTURE_2D, glyphs_[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // No mipmaps are made, and the default minifying filter needs them: the texture would count as
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GlyphBitmap& g = bitmaps[i];
    // An empty bitmap still keeps its texture name, so the numbering of the others holds.
    if (g.pixels.empty()) continue;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(kGlLuminance), g.width, g.height, 0, kGlLuminance,
                 GL_UNSIGNED_BYTE, g.pixels.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Replaces the whole contents of both buffers. mesh_ keeps only ids, counts and the strip list, so
// the caller may free the mesh afterwards, and another context can draw from a copy of mesh_.
void SurfaceGl::Upload(const SurfaceMesh& mesh, Primitive primitive) {
  if (!flat_) return;
  vertices_.bind();
  vertices_.allocate(mesh.vertices.data(), static_cast<int>(mesh.vertices.size() * sizeof(MeshVertex)));
  indices_.bind();
  indices_.allocate(mesh.indices.data(), static_cast<int>(mesh.indices.size() * sizeof(uint32_t)));
  vertices_.release();
  indices_.release();
  mesh_ = MeshBuffers{vertices_.bufferId(), indices_.bufferId(), primitive, mesh.indices.size(), mesh.strips};
}

// Lines, strips or fans of a uniform grey at depth 0 of the axis plane.
void SurfaceGl::drawFlat(const QMatrix4x4& m, unsigned mode, const std::vector<float>& xy, float grey) {
  std::vector<float> xyz;
  xyz.reserve(xy.size() / 2 * 3);
  // Two numbers a point: eight become four vertices with z 0, and an odd one left over is dropped.
  for (size_t i = 0; i + 1 < xy.size(); i += 2) xyz.insert(xyz.end(), {xy[i], xy[i + 1], 0.f});
  flat_->bind();
  flat_->setUniformValue("matrix", m);
  scratch_.bind();
  scratch_.allocate(xyz.data(), static_cast<int>(xyz.size() * sizeof(float)));
  const int pos = flat_->attributeLocation("position"), col = flat_->attributeLocation("colour");
  flat_->enableAttributeArray(pos);
  flat_->setAttributeBuffer(pos, GL_FLOAT, 0, 3);
  // With its array off, the attribute takes the one constant value set next for the whole draw, so
  // greys need no colour buffer.
  flat_->disableAttributeArray(col);
  glVertexAttrib4f(static_cast<GLuint>(col), grey, grey, grey, 1.f);
  glDrawArrays(mode, 0, static_cast<GLsizei>(xyz.size() / 3));
  flat_->disableAttributeArray(pos);
}

// Draws one textured quad for each glyph that LayoutLabel places. It leaves blending switched off,
// so a caller that still needs it has to set it up again.
void SurfaceGl::drawText(const QMatrix4x4& m, const char* text, double x, double y, double sx, double sy) {
  glEnable(GL_BLEND);
  // The result is src * src + dst * (1 - src). Over white, a fully covered texel gives 0.46875 *
  // 0.46875 + 0.53125, about 0.75; an empty one leaves the background as it was.
  glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
  text_->bind();
  text_->setUniformValue("matrix", m);
  text_->setUniformValue("colour", QVector3D(kAxisGrey, kAxisGrey, kAxisGrey));
  text_->setUniformValue("glyph", 0);
  const int pos = text_->attributeLocation("position"), uv = text_->attributeLocation("corner");
  glActiveTexture(GL_TEXTURE0);
  for (const GlyphQuad& q : LayoutLabel(text, x, y, sx, sy)) {
    // Texture numbers start at 1; 0 comes from characters that have no glyph.
    if (q.texture < 1 || size_t(q.texture) > glyphs_.size()) continue;
    const float x0 = float(q.x0), y0 = float(q.y0), x1 = float(q.x1), y1 = float(q.y1);
    // Each corner is x, y, z, u, v. The upper corners get v = 0 because the first row of a bitmap
    // is its top row.
    const float corners[] = {x0, y1, 0, 0, 0, x0, y0, 0, 0, 1, x1, y0, 0, 1, 1, x1, y1, 0, 1, 0};
    glBindTexture(GL_TEXTURE_2D, glyphs_[size_t(q.texture) - 1]);
    scratch_.bind();
    scratch_.allocate(corners, sizeof corners);
    text_->enableAttributeArray(pos);
    text_->enableAttributeArray(uv);
    // Five floats make a stride of 20 bytes; the texture coordinates start after the three of the
    // position, at byte 12.
    text_->setAttributeBuffer(pos, GL_FLOAT, 0, 3, 5 * sizeof(float));
    text_->setAttributeBuffer(uv, GL_FLOAT, 3 * sizeof(float), 2, 5 * sizeof(float));
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  }
  text_->disableAttributeArray(pos);
  text_->disableAttributeArray(uv);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_BLEND);
}

void SurfaceGl::drawAxes(const FrameSetup& f) {
  const int width = f.imageWidth, height = f.imageHeight;
  // The distance between major ticks also sets the letter width and the size of the Y axis. An
  // image of 640 x 480 gives 60.
  const int c = AxisStep(width, height);
  const float a = static_cast<float>(AxisPlaneAngle(f.tilt));
  const TextScales scales = AxisTextScales(c);
  const double xWidth = Glyph('X').width;
  glEnable(kGlLineSmooth);
  glEnable(kGlPolygonSmooth);
  glHint(kGlLineSmoothHint, GL_NICEST);
  glHint(kGlPolygonSmoothHint, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  polygonMode_(kGlFrontAndBack, kGlFill);
  // The mesh runs from z = 0 to -(height - 1), so this moves the origin to the side of its last
  // row. The translations and rotations that follow act in local coordinates, which leaves x
  // running along the axis being drawn.
  QMatrix4x4 base = f.matrix;
  base.translate(0, 0, -float(height));

  // Gives two points a tick, from the base line at y = 0 to the tick's length; a negative length
  // points down.
  auto ticks = [&](const AxisTicks& t, float major, float half, float minor) {
    std::vector<float> lines;
    for (auto [list, len] : {std::pair{&t.major, major}, std::pair{&t.half, half}, std::pair{&t.minor, minor}})
      for (int v : *list) lines.insert(lines.end(), {float(v), 0.f, float(v), len});
    return lines;
  };
  // Takes the matrix by value, so the turn towards the viewer stays with this axis and does not
  // reach the next one.
  auto imageAxis = [&](QMatrix4x4 m, int length, const char* name) {
    m.rotate(a, 1, 0, 0);
    const float l = float(length);
    drawFlat(m, GL_TRIANGLE_FAN, {0, 0, l, 0, l, -14, 0, -14}, kAxisGrey);
    glLineWidth(3);
    drawFlat(m, GL_LINES, ticks(ImageAxisTicks(length, c), -14, -7, -3), kTickGrey);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Since sx makes an X a tenth of a step wide, the name starts at 0.3 steps: 18 for a step of
    // 60, well before the first number at 120.
    drawText(m, name, 3 * xWidth * scales.sx, -30, scales.sx, scales.sy);
    for (int v : ImageAxisLabels(length, c)) {
      const std::string n = std::to_string(v);
      drawText(m, n.c_str(), AxisNumberX(v, scales.sx), -30, scales.sx, scales.sy);
    }
    // drawText has changed the blend function and switched blending off, but the smoothed edges of
    // the next axis need alpha blending.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  };
  imageAxis(base, width, "X");
  QMatrix4x4 z = base;
  z.translate(float(width), 0, 0);
  // Local x now points along +z, so the value v stands at z = v - height: the axis counts from the
  // last row back towards row 0.
  z.rotate(-90, 0, 1, 0);
  imageAxis(z, height, "Z");

  QMatrix4x4 y = base;
  // Local x now points up and takes luminance values directly, while local y points away from the
  // plot, towards -x.
  y.rotate(90, 0, 0, 1);
  y.rotate(20, 1, 0, 0);
  // The divisions are whole numbers: a step of 60 gives a strip 15 wide with ticks of 15, 7 and 3,
  // and labels at 32.
  const float q = float(c / 4);
  drawFlat(y, GL_TRIANGLE_FAN, {0, 0, 255, 0, 255, q, 0, q}, kAxisGrey);
  glLineWidth(3);
  drawFlat(y, GL_LINES, ticks(LuminanceAxisTicks(), q, float(c / 8), float(c / 16)), kTickGrey);
  const double labelY = 2 * (c / 4) + 2;
  // The letters run up the height axis here, so the scale for heights, sy, goes with their width
  // and sx with their height.
  drawText(y, "Y", 0, labelY, scales.sy, scales.sx);
  drawText(y, "100", 100, labelY, scales.sy, scales.sx);
  drawText(y, "200", 200, labelY, scales.sy, scales.sx);
  glDisable(kGlLineSmooth);
  glDisable(kGlPolygonSmooth);
  glDisable(GL_BLEND);
}

// The end of the range is counted in strips for line strips and in indices otherwise, the same
// units as the bounds from DrawPieces.
void SurfaceGl::Draw(const FrameSetup& f, bool axes) {
  Begin(f, axes);
  DrawPiece(f, 0, mesh_.primitive == Primitive::LineStrips ? mesh_.strips.size() : mesh_.indexCount);
}

void SurfaceGl::Begin(const FrameSetup& f, bool axes) {
  if (!flat_) return;
  glViewport(f.x, f.y, static_cast<GLsizei>(f.width), static_cast<GLsizei>(f.height));
  glClearColor(f.background, f.background, f.background, 1);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // DrawPicture switches the depth test off, so it is switched on again for each frame.
  glEnable(GL_DEPTH_TEST);
  if (axes && !glyphs_.empty()) drawAxes(f);
}

// Draws the half-open range from..to, counted in strips or indices. Viewport, clearing and depth
// test come from Begin, which has to run first. An empty piece, usual when there are more pieces
// than strips, returns at once.
void SurfaceGl::DrawPiece(const FrameSetup& f, size_t from, size_t to) {
  if (!flat_ || from >= to) return;
  glLineWidth(1);
  polygonMode_(kGlFrontAndBack, f.fill ? kGlFill : kGlLine);
  flat_->bind();
  flat_->setUniformValue("matrix", f.matrix);
  // Binding again for each piece is also what makes new buffer contents, uploaded in a sharing
  // context, visible in this one.
  glBindBuffer(GL_ARRAY_BUFFER, mesh_.vertices);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh_.indices);
  const int pos = flat_->attributeLocation("position"), col = flat_->attributeLocation("colour");
  flat_->enableAttributeArray(pos);
  flat_->enableAttributeArray(col);
  flat_->setAttributeBuffer(pos, GL_FLOAT, 0, 3, sizeof(MeshVertex));
  // The colour bytes are normalised, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(static_cast<GLuint>(col), 3, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex),
                        reinterpret_cast<const void*>(offsetof(MeshVertex, r)));
  // With an index buffer bound, the pointer argument is a byte offset into it: index 100 becomes
  // 400.
  auto at = [](size_t index) { return reinterpret_cast<const void*>(index * sizeof(uint32_t)); };
  const auto count = static_cast<GLsizei>(to - from);
  switch (mesh_.primitive) {
    case Primitive::LineStrips:
      for (size_t k = from; k < to && k < mesh_.strips.size(); ++k)
        glDrawElements(GL_LINE_STRIP, static_cast<GLsizei>(mesh_.strips[k].count), GL_UNSIGNED_INT,
                       at(mesh_.strips[k].first));
      break;
    case Primitive::TriangleStrips:
      // Enabled for this draw alone; the other primitives hold no restart indices.
      glEnable(kGlPrimitiveRestartFixedIndex);
      glDrawElements(GL_TRIANGLE_STRIP, count, GL_UNSIGNED_INT, at(from));
      glDisable(kGlPrimitiveRestartFixedIndex);
      break;
    case Primitive::Lines:
    case Primitive::Triangles:
      glDrawElements(mesh_.primitive == Primitive::Lines ? GL_LINES : GL_TRIANGLES, count, GL_UNSIGNED_INT, at(from));
      break;
  }
  flat_->disableAttributeArray(pos);
  flat_->disableAttributeArray(col);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // DrawPicture relies on fill mode without setting it; left in line mode, it would draw only the
  // outline of its rectangle.
  polygonMode_(kGlFrontAndBack, kGlFill);
}

void SurfaceGl::DrawPicture(const std::vector<uint32_t>& rgba, int width, int height) {
  // The size check matters because OpenGL reads width * height pixels from the vector without
  // knowing its length.
  if (!picture_ || width < 1 || height < 1 || rgba.size() != size_t(width) * size_t(height)) return;
  if (!pictureTexture_) glGenTextures(1, &pictureTexture_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, pictureTexture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Storage is allocated again when the size changes; a picture of the same size only overwrites
  // the texels.
  if (width != pictureWidth_ || height != pictureHeight_) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    pictureWidth_ = width;
    pictureHeight_ = height;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  }
  glViewport(0, 0, width, height);
  // The picture has to replace whatever is there, so neither an old depth nor blending may take
  // part.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  picture_->bind();
  picture_->setUniformValue("picture", 0);
  const float corners[] = {-1, -1, 1, -1, 1, 1, -1, 1};
  scratch_.bind();
  scratch_.allocate(corners, sizeof corners);
  const int pos = picture_->attributeLocation("position");
  picture_->enableAttributeArray(pos);
  picture_->setAttributeBuffer(pos, GL_FLOAT, 0, 2);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  picture_->disableAttributeArray(pos);
  scratch_.release();
  glBindTexture(GL_TEXTURE_2D, 0);
}

// ---- bands in contexts of their own

namespace {
// Together these read a pixel as one 32-bit number, with depth in the upper 24 bits and stencil in
// the lower 8.
constexpr unsigned kGlDepthStencil = 0x84F9, kGlUnsignedInt248 = 0x84FA;
}  // namespace

// One band: its surface, its thread, the frame asked of it and the pixels it read back. The pixel
// vectors are not under the mutex; the counts read_ and pending_ decide who may touch them.
struct SurfaceBands::Worker {
  std::unique_ptr<QOffscreenSurface> surface;
  std::thread thread;
  // Under the mutex:
  bool started = false, failed = false;
  uint64_t frame = 0;  // the last frame asked of it
  FrameSetup setup;
  int width = 0, height = 0;
  // Written by the thread while it draws, read by the others once every band is read back: colour, and depth
  // over the stencil (the piece), which orders fragments as one context drawing the pieces in order would.
  std::vector<uint32_t> colour, depth;
};

SurfaceBands::SurfaceBands(const QSurfaceFormat& format, int bands, std::vector<GlyphBitmap> glyphs)
    : format_(format), glyphs_(std::move(glyphs)), others_(std::max(bands - 1, 0)) {
  for (int i = 0; i < bands; ++i) {
    auto w = std::make_unique<Worker>();
    w->surface = std::make_unique<QOffscreenSurface>();
    w->surface->setFormat(format_);
    w->surface->create();
    workers_.push_back(std::move(w));
  }
  // Threads start only after the list is complete, since they use its size and its first entry,
  // and growing the list would move it under them.
  for (int i = 0; i < bands; ++i) {
    Worker& w = *workers_[size_t(i)];
    w.thread = std::thread([this, &w, i] { run(w, i); });
  }
}

SurfaceBands::~SurfaceBands() {
  {
    // Set under the mutex, so that no band can test stop_, miss the change and then sleep through
    // the notification.
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (auto& w : workers_)
    if (w->thread.joinable()) w->thread.join();
  workers_.clear();  // the surfaces go on this thread, where they were made
}

bool SurfaceBands::Failed() const {
  for (const auto& w : workers_)
    if (w->failed) return true;
  return false;
}

void SurfaceBands::SetMesh(PreparedMesh mesh) {
  // Several pieces a band even out the load: 4 bands get 24, and from 43 bands on the limit of 254
  // applies.
  const int pieces = std::min(kMostPieces, 6 * Count());
  std::vector<size_t> bounds = DrawPieces(mesh.mesh, mesh.primitive, kRestartIndex, pieces);
  // Cutting is done before the lock is taken. The bands read pieces_ without the mutex while they
  // draw, so calls have to fall between frames. A mesh set before the last one was uploaded
  // replaces it.
  const std::lock_guard<std::mutex> lock(mutex_);
  mesh_ = std::move(mesh);
  pieces_ = std::move(bounds);
  meshWaiting_ = true;
  ++meshVersion_;
}

// The life of one band: make the context, report the outcome, draw a frame whenever the frame
// number changes, and take everything down on stop. A band that failed still reports and then
// waits for stop, so the destructor can join it.
void SurfaceBands::run(Worker& w, int index) {
  auto context = std::make_unique<QOpenGLContext>();
  context->setFormat(format_);
  SurfaceGl gl;
  std::unique_ptr<QOpenGLFramebufferObject> fbo;
  bool ok = false;
  QOpenGLContext* share = nullptr;
  if (index > 0) {
    // The others share the first band's objects, so its context is made first.
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return workers_[0]->started; });
    // Still null if the first band failed; this band then makes no context and reports failure
    // too.
    share = share_;
  }
  if (index == 0 || share) {
    // Contexts are made and dropped one at a time: they go through the one display connection.
    const std::lock_guard<std::mutex> lock(contextMutex());
    if (share) context->setShareContext(share);
    // The order counts: sharing can be checked only after create(), and Init needs the context
    // current.
    ok = w.surface->isValid() && context->create() && (!share || QOpenGLContext::areSharing(context.get(), share)) &&
         context->makeCurrent(w.surface.get()) && gl.Init(context.get());
  }
  if (ok && index == 0) gl.SetGlyphs(glyphs_);
  QOpenGLFunctions* f = ok ? context->functions() : nullptr;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    w.started = true;
    w.failed = !ok;
    // Published in the same locked step as started, so a band that sees started also sees the
    // context.
    if (index == 0 && ok) share_ = context.get();
  }
  done_.notify_all();
  uint64_t seen = 0, drawn = 0;  // the frame and the mesh version last drawn
  for (;;) {
    PreparedMesh mesh;
    bool upload = false;
    FrameSetup setup;
    int width = 0, height = 0;
    uint64_t version = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Comparing frame numbers makes a band draw a frame once, even if it wakes early or was not
      // yet waiting when the notification came.
      work_.wait(lock, [&] { return stop_ || w.frame != seen; });
      if (stop_) break;
      seen = w.frame;
      // The mesh is moved out under the lock, so the slow upload runs without holding it.
      if (index == 0 && meshWaiting_) {
        mesh = std::move(mesh_);
        mesh_ = PreparedMesh{};
        meshWaiting_ = false;
        upload = true;
      }
      version = meshVersion_;
      setup = w.setup;
      width = w.width;
      height = w.height;
    }
    if (ok) {
      if (!fbo || fbo->width() != width || fbo->height() != height) {
        // The old framebuffer goes first, so that the two are not held in memory at once.
        fbo.reset();
        QOpenGLFramebufferObjectFormat ff;
        ff.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo = std::make_unique<QOpenGLFramebufferObject>(width, height, ff);
      }
      fbo->bind();
      gl.Begin(setup, index == 0 && setup.axes);
      if (upload) {
        gl.Upload(mesh.mesh, mesh.primitive);
        mesh = PreparedMesh{};
        f->glFinish();  // complete before another context draws from the buffers
        const std::lock_guard<std::mutex> lock(mutex_);
        uploaded_ = gl.Mesh();
        uploadedVersion_ = version;
        merge_.notify_all();
      } else if (index > 0 && drawn != version) {
        // Waits for the first band's upload of this version before drawing from its buffers. Until
        // a first mesh is set both versions are 0, so nobody waits.
        std::unique_lock<std::mutex> lock(mutex_);
        merge_.wait(lock, [&] { return uploadedVersion_ == version; });
        gl.Borrow(uploaded_);
      }
      drawn = version;
      // A fragment that passes the depth test writes its piece number into the stencil. The
      // default depth test refuses equal depths, and a band takes pieces in rising order, so a tie
      // keeps the lower number.
      f->glEnable(GL_STENCIL_TEST);
      f->glStencilMask(0xFF);
      f->glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
      // Each fetch gives a piece to just one band. The list holds one bound more than pieces: with
      // 0, 40, 80 the pieces 0 and 1 are drawn and 2 ends the loop. An empty list ends it at once.
      for (size_t p; (p = nextPiece_.fetch_add(1)) + 1 < pieces_.size();) {
        f->glStencilFunc(GL_ALWAYS, static_cast<GLint>(p + 1), 0xFF);
        gl.DrawPiece(setup, pieces_[p], pieces_[p + 1]);
      }
      f->glDisable(GL_STENCIL_TEST);
      const size_t n = size_t(width) * size_t(height);
      w.colour.resize(n);
      w.depth.resize(n);
      f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
      f->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, w.colour.data());
      f->glReadPixels(0, 0, width, height, kGlDepthStencil, kGlUnsignedInt248, w.depth.data());
      fbo->release();
    }
    {
      // Once every band is read back, each thread puts together its share of the pixels.
      std::unique_lock<std::mutex> lock(mutex_);
      // The last band to finish reading wakes the others. Merging earlier would compare against
      // pixels that are still being written.
      if (++read_ == Count()) merge_.notify_all();
      merge_.wait(lock, [&] { return read_ == Count(); });
    }
    if (ok) combine(index, size_t(width) * size_t(height));
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // The band is done with the shared vectors here; at zero Render may take the picture.
      if (--pending_ == 0) done_.notify_all();
    }
  }
  if (index == 0) {
    // The share group lives on this thread and is deleted later by the last context to go: this one.
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return others_ == 0; });
  }
  {
    const std::lock_guard<std::mutex> lock(contextMutex());
    // The framebuffer and the OpenGL objects have to be deleted while their context is still
    // current.
    if (ok) {
      fbo.reset();
      gl.Release();
      context->doneCurrent();
    }
    context.reset();
  }
  // This thread runs no event loop to delete what was left for it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (index > 0) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Counted down only after the context is gone, as the first band keeps its own context until
    // this reaches zero.
    --others_;
  }
  done_.notify_all();
}

// The nearest of all bands into the first band's pixels, over this thread's share of them. Every band is read
// back and none is written meanwhile; the shares do not overlap.
void SurfaceBands::combine(int index, size_t n) {
  // Multiplying before dividing makes the shares meet without gaps: 10 pixels for 3 bands give
  // 0-3, 3-6 and 6-10, ends excluded.
  const size_t k = workers_.size(), begin = n * size_t(index) / k, end = n * size_t(index + 1) / k;
  Worker& first = *workers_[0];
  if (first.colour.size() != n || first.depth.size() != n) return;
  uint32_t* depth = first.depth.data();
  uint32_t* colour = first.colour.data();
  for (size_t b = 1; b < k; ++b) {
    const Worker& w = *workers_[b];
    if (w.colour.size() != n || w.depth.size() != n) continue;
    // One comparison settles both depth and order. At equal depth, 0x80000003 from piece 3 is
    // below 0x80000005 from piece 5, so the earlier piece wins.
    const uint32_t* d = w.depth.data();
    const uint32_t* c = w.colour.data();
    for (size_t i = begin; i < end; ++i)
      if (d[i] < depth[i]) {
        depth[i] = d[i];
        colour[i] = c[i];
      }
  }
}

// Blocks until the bands are finished, so one frame is under way at a time. The first call also
// waits for the contexts to be made.
bool SurfaceBands::Render(const FrameSetup& f, int width, int height, std::vector<uint32_t>& picture) {
  if (workers_.empty() || width < 1 || height < 1) return false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] {
      for (const auto& w : workers_)
        if (!w->started) return false;
      return true;
    });
    for (const auto& w : workers_)
      if (w->failed) return false;
    // Reached only when no band failed, so the counts below always come down to zero again. They
    // are reset before the new frame number can be seen, because the lock is held throughout.
    ++frame_;
    pending_ = int(workers_.size());
    read_ = 0;
    nextPiece_ = 0;
    for (const auto& w : workers_) {
      w->frame = frame_;
      w->setup = f;
      w->width = width;
      w->height = height;
    }
  }
  work_.notify_all();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
  }
  Worker& first = *workers_[0];
  if (first.colour.size() != size_t(width) * size_t(height)) return false;
  // Swapping avoids a copy and leaves the caller's old vector to the first band, which resizes and
  // overwrites it in the next frame.
  std::swap(picture, first.colour);
  return true;
}

}  // namespace surface
