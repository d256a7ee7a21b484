#include "report/surface_plot.h"

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdio>
#include <string>

#include "i18n/i18n.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "view/scope_view.h"
#include "widgets/resource.h"

namespace surface {

namespace {

// Desktop OpenGL names that the portable function table leaves out.
constexpr unsigned kGlLine = 0x1B01, kGlFill = 0x1B02, kGlFrontAndBack = 0x0408;
constexpr unsigned kGlPrimitiveRestartFixedIndex = 0x8D69;
constexpr uint32_t kRestartIndex = 0xFFFFFFFF;
constexpr unsigned kGlLineSmooth = 0x0B20, kGlPolygonSmooth = 0x0B41, kGlLineSmoothHint = 0x0C52,
                   kGlPolygonSmoothHint = 0x0C53, kGlLuminance = 0x1909;
constexpr char kGlyphChars[] = "0123456789XYZ";
constexpr float kAxisGrey = 0.46875f, kTickGrey = 0.90625f;

// Plot, sliders, labels, the "Shown" box, tabs and buttons of the dialog.
enum : int {
  kPlot = 1679, kExpand = 1680, kReset = 1681, kAxisShown = 1682, kTurnLabel = 1683, kTurnSlider = 1684,
  kTiltLabel = 1685, kTiltSlider = 1686, kTabs = 1687,
  kLine = 1649, kQuads = 1650, kTriangle = 1651, kPolygon = 1652, kVertical = 1653, kHorizontal = 1654,
  kHorizontalLabel = 1657, kVerticalLabel = 1658, kTrueColour = 1659,
  kEnableLight = 1660, kAmbient = 1662, kSpecular = 1664, kShininess = 1666, kShininessLabel = 1667,
  kSpecularLabel = 1668, kAmbientLabel = 1669, kLightX = 1671, kLightXLabel = 1672, kLightY = 1674,
  kLightYLabel = 1675, kLightZ = 1677, kLightZLabel = 1678,
};
constexpr int kLightSliders[] = {kAmbient, kSpecular, kShininess, kLightX, kLightY, kLightZ};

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
const char* kTextFragment = R"(#version 120
uniform sampler2D glyph;
uniform vec3 colour;
varying vec2 uv;
void main() { float v = texture2D(glyph, uv).r; gl_FragColor = vec4(colour * v, v); })";

bool sameLighting(const Lighting& a, const Lighting& b) {
  auto same = [](Vec3 p, Vec3 q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
  return a.on == b.on && (!a.on || (a.ambient == b.ambient && a.diffuse == b.diffuse && a.specular == b.specular &&
                                    a.shininess == b.shininess && same(a.light, b.light) && same(a.viewer, b.viewer)));
}

bool sameMesh(const MeshOptions& a, const MeshOptions& b) {
  return a.mode == b.mode && a.dx == b.dx && a.dz == b.dz && a.trueColour == b.trueColour && sameLighting(a.lighting, b.lighting);
}

QString translated(const char* key) { return QString::fromUtf16(i18n_string(key)); }

void setLabel(CDialog& d, int id, double value, bool fraction) {
  char text[32];
  if (fraction)
    std::snprintf(text, sizeof text, "%.2f", value);
  else
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  d.SetDlgItemText(id, QtToW(QString::fromLatin1(text)));
}

void setSlider(CDialog& d, int id, int minimum, int maximum, int tick, int position) {
  auto* s = d.ControlAs<QSlider>(id);
  if (!s) return;
  const QSignalBlocker quiet(s);
  s->setRange(minimum, maximum);
  s->setTickInterval(tick);
  s->setTickPosition(QSlider::TicksBelow);
  s->setValue(position);
}

}  // namespace

// ---- the plot

C3DSurface::C3DSurface(const PackedDib& dib, QWidget* parent) : QOpenGLWidget(parent), image_(dib), state_(image_) {
  setMinimumSize(640, 512);
  setMouseTracking(false);
}

C3DSurface::~C3DSurface() { releaseGl(); }

void C3DSurface::releaseGl() {
  if (!drawing_ || !context()) return;
  makeCurrent();
  vertices_.destroy();
  indices_.destroy();
  scratch_.destroy();
  if (!glyphs_.empty()) glDeleteTextures(static_cast<GLsizei>(glyphs_.size()), glyphs_.data());
  glyphs_.clear();
  flat_.reset();
  text_.reset();
  doneCurrent();
  drawing_ = false;
}

// The first paint's viewport and angles are taken at once, so that a drag or a slider before that paint (or
// with no rendering context at all) starts from the initial angles and stays within the limits.
void C3DSurface::ResetView() {
  state_.Reset();
  state_.BeginPaint(width(), height());
  update();
}

void C3DSurface::initializeGL() {
  initializeOpenGLFunctions();
  QOpenGLContext* ctx = context();
  if (!ctx || !ctx->isValid() || ctx->isOpenGLES()) return;
  polygonMode_ = reinterpret_cast<void (*)(unsigned, unsigned)>(ctx->getProcAddress("glPolygonMode"));
  restart_ = ctx->format().version() >= qMakePair(4, 3) || ctx->hasExtension("GL_ARB_ES3_compatibility");
  flat_ = std::make_unique<QOpenGLShaderProgram>();
  text_ = std::make_unique<QOpenGLShaderProgram>();
  if (!flat_->addShaderFromSourceCode(QOpenGLShader::Vertex, kFlatVertex) ||
      !flat_->addShaderFromSourceCode(QOpenGLShader::Fragment, kFlatFragment) || !flat_->link() ||
      !text_->addShaderFromSourceCode(QOpenGLShader::Vertex, kTextVertex) ||
      !text_->addShaderFromSourceCode(QOpenGLShader::Fragment, kTextFragment) || !text_->link() || !polygonMode_) {
    flat_.reset();
    text_.reset();
    return;
  }
  vertices_.create();
  indices_.create();
  scratch_.create();
  scratch_.setUsagePattern(QOpenGLBuffer::StreamDraw);
  drawing_ = true;
}

void C3DSurface::uploadMesh() {
  const MeshOptions options = state_.Mesh();
  const bool fill = state_.current.polygonFill;
  if (meshBuilt_ && sameMesh(options, built_) && (options.mode != RenderMode::Quads || fill == builtFill_)) return;
  SurfaceMesh mesh = BuildMesh(image_, options);
  // Quadrilaterals go to the renderer as the triangles that fill them or as their edges: a renderer that takes
  // quadrilaterals cuts them anew at every frame. Filled cells go as strips where the renderer can restart
  // them: two indices a cell instead of six. One strip per row: Mesa's software renderer draws each strip
  // apart, so narrower bands cost more there than its vertex reuse gains.
  const bool strips = restart_ && mesh.mode != RenderMode::Lines && (fill || mesh.mode == RenderMode::Triangles);
  std::vector<uint32_t> stripIndices;
  if (strips) stripIndices = TriangleStrips(mesh, mesh.columns, kRestartIndex);
  builtStrips_ = strips && !stripIndices.empty();
  if (builtStrips_)
    mesh.indices = std::move(stripIndices);
  else if (mesh.mode == RenderMode::Quads)
    mesh.indices = fill ? QuadTriangles(mesh.indices) : QuadEdges(mesh.indices);
  vertices_.bind();
  vertices_.allocate(mesh.vertices.data(), static_cast<int>(mesh.vertices.size() * sizeof(MeshVertex)));
  indices_.bind();
  indices_.allocate(mesh.indices.data(), static_cast<int>(mesh.indices.size() * sizeof(uint32_t)));
  indexCount_ = mesh.indices.size();
  builtFill_ = fill;
  strips_ = std::move(mesh.strips);
  builtMode_ = mesh.mode;
  built_ = options;
  meshBuilt_ = true;
}

// One texture per label character from the label font: 48 pixels high, medium weight, a sans-serif face.
void C3DSurface::buildGlyphs() {
  glyphs_.assign(sizeof kGlyphChars - 1, 0);
  glGenTextures(static_cast<GLsizei>(glyphs_.size()), glyphs_.data());
  QFont font;
  font.setStyleHint(QFont::SansSerif, QFont::PreferOutline);
  font.setPixelSize(48);
  font.setWeight(QFont::Medium);
  const QFontMetrics metrics(font);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (size_t i = 0; i < glyphs_.size(); ++i) {
    glBindTexture(GL_TEXTURE_2D, glyphs_[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const QString c = QString(QLatin1Char(kGlyphChars[i]));
    const QRect box = metrics.tightBoundingRect(c);
    if (box.isEmpty() || size_t(box.width()) * size_t(box.height()) > 65535) continue;
    QImage glyph(box.size(), QImage::Format_Grayscale8);
    glyph.fill(0);
    {
      QPainter p(&glyph);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(-box.left(), -box.top(), c);
    }
    std::vector<uint8_t> rows(size_t(box.width()) * size_t(box.height()));
    for (int y = 0; y < box.height(); ++y)
      std::copy_n(glyph.constScanLine(y), box.width(), rows.data() + size_t(y) * size_t(box.width()));
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(kGlLuminance), box.width(), box.height(), 0, kGlLuminance,
                 GL_UNSIGNED_BYTE, rows.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Lines, strips or fans of a uniform grey at depth 0 of the axis plane.
void C3DSurface::drawFlat(const QMatrix4x4& m, unsigned mode, const std::vector<float>& xy, float grey) {
  std::vector<float> xyz;
  xyz.reserve(xy.size() / 2 * 3);
  for (size_t i = 0; i + 1 < xy.size(); i += 2) xyz.insert(xyz.end(), {xy[i], xy[i + 1], 0.f});
  flat_->bind();
  flat_->setUniformValue("matrix", m);
  scratch_.bind();
  scratch_.allocate(xyz.data(), static_cast<int>(xyz.size() * sizeof(float)));
  const int pos = flat_->attributeLocation("position"), col = flat_->attributeLocation("colour");
  flat_->enableAttributeArray(pos);
  flat_->setAttributeBuffer(pos, GL_FLOAT, 0, 3);
  flat_->disableAttributeArray(col);
  glVertexAttrib4f(static_cast<GLuint>(col), grey, grey, grey, 1.f);
  glDrawArrays(mode, 0, static_cast<GLsizei>(xyz.size() / 3));
  flat_->disableAttributeArray(pos);
}

void C3DSurface::drawText(const QMatrix4x4& m, const char* text, double x, double y, double sx, double sy) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
  text_->bind();
  text_->setUniformValue("matrix", m);
  text_->setUniformValue("colour", QVector3D(kAxisGrey, kAxisGrey, kAxisGrey));
  text_->setUniformValue("glyph", 0);
  const int pos = text_->attributeLocation("position"), uv = text_->attributeLocation("corner");
  glActiveTexture(GL_TEXTURE0);
  for (const GlyphQuad& q : LayoutLabel(text, x, y, sx, sy)) {
    if (q.texture < 1 || size_t(q.texture) > glyphs_.size()) continue;
    const float x0 = float(q.x0), y0 = float(q.y0), x1 = float(q.x1), y1 = float(q.y1);
    const float corners[] = {x0, y1, 0, 0, 0, x0, y0, 0, 0, 1, x1, y0, 0, 1, 1, x1, y1, 0, 1, 0};
    glBindTexture(GL_TEXTURE_2D, glyphs_[size_t(q.texture) - 1]);
    scratch_.bind();
    scratch_.allocate(corners, sizeof corners);
    text_->enableAttributeArray(pos);
    text_->enableAttributeArray(uv);
    text_->setAttributeBuffer(pos, GL_FLOAT, 0, 3, 5 * sizeof(float));
    text_->setAttributeBuffer(uv, GL_FLOAT, 3 * sizeof(float), 2, 5 * sizeof(float));
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  }
  text_->disableAttributeArray(pos);
  text_->disableAttributeArray(uv);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_BLEND);
}

void C3DSurface::drawAxes(const QMatrix4x4& model) {
  const int width = image_.width(), height = image_.height();
  const int c = AxisStep(width, height);
  const float a = static_cast<float>(AxisPlaneAngle(state_.current.tilt));
  const TextScales scales = AxisTextScales(c);
  const double xWidth = Glyph('X').width;
  glEnable(kGlLineSmooth);
  glEnable(kGlPolygonSmooth);
  glHint(kGlLineSmoothHint, GL_NICEST);
  glHint(kGlPolygonSmoothHint, GL_NICEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  polygonMode_(kGlFrontAndBack, kGlFill);
  QMatrix4x4 base = model;
  base.translate(0, 0, -float(height));

  auto ticks = [&](const AxisTicks& t, float major, float half, float minor) {
    std::vector<float> lines;
    for (auto [list, len] : {std::pair{&t.major, major}, std::pair{&t.half, half}, std::pair{&t.minor, minor}})
      for (int v : *list) lines.insert(lines.end(), {float(v), 0.f, float(v), len});
    return lines;
  };
  auto imageAxis = [&](QMatrix4x4 m, int length, const char* name) {
    m.rotate(a, 1, 0, 0);
    const float l = float(length);
    drawFlat(m, GL_TRIANGLE_FAN, {0, 0, l, 0, l, -14, 0, -14}, kAxisGrey);
    glLineWidth(3);
    drawFlat(m, GL_LINES, ticks(ImageAxisTicks(length, c), -14, -7, -3), kTickGrey);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawText(m, name, 3 * xWidth * scales.sx, -30, scales.sx, scales.sy);
    for (int v : ImageAxisLabels(length, c)) {
      const std::string n = std::to_string(v);
      drawText(m, n.c_str(), AxisNumberX(v, scales.sx), -30, scales.sx, scales.sy);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  };
  imageAxis(base, width, "X");
  QMatrix4x4 z = base;
  z.translate(float(width), 0, 0);
  z.rotate(-90, 0, 1, 0);
  imageAxis(z, height, "Z");

  QMatrix4x4 y = base;
  y.rotate(90, 0, 0, 1);
  y.rotate(20, 1, 0, 0);
  const float q = float(c / 4);
  drawFlat(y, GL_TRIANGLE_FAN, {0, 0, 255, 0, 255, q, 0, q}, kAxisGrey);
  glLineWidth(3);
  drawFlat(y, GL_LINES, ticks(LuminanceAxisTicks(), q, float(c / 8), float(c / 16)), kTickGrey);
  const double labelY = 2 * (c / 4) + 2;
  drawText(y, "Y", 0, labelY, scales.sy, scales.sx);
  drawText(y, "100", 100, labelY, scales.sy, scales.sx);
  drawText(y, "200", 200, labelY, scales.sy, scales.sx);
  glDisable(kGlLineSmooth);
  glDisable(kGlPolygonSmooth);
  glDisable(GL_BLEND);
}

void C3DSurface::paintGL() {
  if (!drawing_ || !image_) return;
  const double dpr = devicePixelRatioF();
  const Viewport vp = state_.BeginPaint(int(width() * dpr), int(height() * dpr));
  if (glyphs_.empty()) buildGlyphs();
  // Kept centred when the control's size changes after the first paint.
  const int x = static_cast<int>(-(vp.width - width() * dpr) / 2), y = static_cast<int>(-(vp.height - height() * dpr) / 2);
  glViewport(x, y, static_cast<GLsizei>(vp.width), static_cast<GLsizei>(vp.height));
  const ViewParams& p = state_.current;
  const float bg = float(p.background);
  glClearColor(bg, bg, bg, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);

  const float W = float(p.scale / image_.width()), V = float(p.scale / image_.height());
  const float H = float(HeightScale(image_, p.scale, p.heightRatio));
  QMatrix4x4 m;
  m.translate(float(p.panX) * 0.5f * W, -float(p.panY) * 0.5f * V, 0);
  m.rotate(float(p.turn), 0, 1, 0);
  m.rotate(float(p.tilt), 1, 0, 0);
  m.translate(-float(image_.width()) / 2 * W, -float(image_.minimum() + image_.maximum()) / 2 * H, float(image_.height()) / 2 * V);
  m.scale(W, H, V);

  if (p.axes && !glyphs_.empty()) drawAxes(m);

  uploadMesh();
  glLineWidth(1);
  polygonMode_(kGlFrontAndBack, p.polygonFill ? kGlFill : kGlLine);
  flat_->bind();
  flat_->setUniformValue("matrix", m);
  vertices_.bind();
  indices_.bind();
  const int pos = flat_->attributeLocation("position"), col = flat_->attributeLocation("colour");
  flat_->enableAttributeArray(pos);
  flat_->enableAttributeArray(col);
  flat_->setAttributeBuffer(pos, GL_FLOAT, 0, 3, sizeof(MeshVertex));
  glVertexAttribPointer(static_cast<GLuint>(col), 3, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex),
                        reinterpret_cast<const void*>(offsetof(MeshVertex, r)));
  switch (builtMode_) {
    case RenderMode::Lines:
      for (const SurfaceMesh::Strip& s : strips_)
        glDrawElements(GL_LINE_STRIP, static_cast<GLsizei>(s.count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(size_t(s.first) * sizeof(uint32_t)));
      break;
    case RenderMode::Quads:
    case RenderMode::Triangles:
      if (builtStrips_) {
        glEnable(kGlPrimitiveRestartFixedIndex);
        glDrawElements(GL_TRIANGLE_STRIP, static_cast<GLsizei>(indexCount_), GL_UNSIGNED_INT, nullptr);
        glDisable(kGlPrimitiveRestartFixedIndex);
      } else {
        glDrawElements(builtMode_ == RenderMode::Quads && !builtFill_ ? GL_LINES : GL_TRIANGLES,
                       static_cast<GLsizei>(indexCount_), GL_UNSIGNED_INT, nullptr);
      }
      break;
  }
  flat_->disableAttributeArray(pos);
  flat_->disableAttributeArray(col);
  vertices_.release();
  indices_.release();
  polygonMode_(kGlFrontAndBack, kGlFill);
  glFlush();
}

void C3DSurface::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) rotating_ = true;
  if (e->button() == Qt::RightButton) panning_ = true;
  last_ = e->pos();
}

void C3DSurface::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) rotating_ = false;
  if (e->button() == Qt::RightButton) panning_ = false;
}

void C3DSurface::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->pos();
  if (rotating_) {
    state_.Rotate(last_.x(), last_.y(), at.x(), at.y());
    if (anglesChanged) anglesChanged();
  } else if (panning_) {
    state_.Pan(last_.x(), last_.y(), at.x(), at.y());
  } else {
    return;
  }
  last_ = at;
  update();
}

void C3DSurface::wheelEvent(QWheelEvent* e) {
  state_.Wheel(e->angleDelta().y(), int(width() * devicePixelRatioF()));
  update();
}

// ---- the dialog

C3DDlg::C3DDlg(const PackedDib& dib, CScopeApp* app, QWidget* parent)
    : CDialog(kDlgSurface, parent), app_(app), plot_(new C3DSurface(dib)) {}

C3DDlg::~C3DDlg() {
  if (!plot_->parent()) delete plot_;
}

void C3DDlg::Repaint() { plot_->update(); }

BOOL C3DDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* frame = qobject_cast<QFrame*>(Control(kPlot))) {
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(plot_);
  }
  plot_->ResetView();
  plot_->anglesChanged = [this] { InitAxisSliders(); };
  InitAxisSliders();
  ControlAs<QCheckBox>(kAxisShown)->setChecked(plot_->state().current.axes);

  tabs_ = ControlAs<QTabWidget>(kTabs);
  render_ = new CRenderModeDlg(*this);
  lighting_ = new CLightingDlg(*this);
  for (CDialog* page : {static_cast<CDialog*>(render_), static_cast<CDialog*>(lighting_)}) {
    page->setWindowFlags(Qt::Widget);
    page->Prepare();
  }
  tabs_->addTab(render_, translated("ids_3drender"));
  tabs_->addTab(lighting_, translated("ids_3dlight"));
  tabs_->setCurrentIndex(0);
  tabs_->setVisible(false);

  QObject::connect(ControlAs<QSlider>(kTurnSlider), &QSlider::valueChanged, this, [this](int v) {
    plot_->state().current.turn = v;
    setLabel(*this, kTurnLabel, v, false);
    Repaint();
  });
  QObject::connect(ControlAs<QSlider>(kTiltSlider), &QSlider::valueChanged, this, [this](int v) {
    plot_->state().current.tilt = v;
    setLabel(*this, kTiltLabel, v, false);
    Repaint();
  });
  QObject::connect(ControlAs<QCheckBox>(kAxisShown), &QCheckBox::toggled, this, [this] { OnAxisShown(); });
  QObject::connect(ControlAs<QPushButton>(kExpand), &QPushButton::clicked, this, [this] { ToggleExpanded(); });
  QObject::connect(ControlAs<QPushButton>(kReset), &QPushButton::clicked, this, [this] { OnReset(); });
  QObject::connect(ControlAs<QPushButton>(IDCANCEL), &QPushButton::clicked, this, [this] { EndDialog(IDCANCEL); });

  {
    const QSignalBlocker quiet(ControlAs<QCheckBox>(kAxisShown));
    ControlAs<QCheckBox>(kAxisShown)->setChecked(app_ && app_->GetProfileInt(u"3DDlg", u"Axis", 0) == 1);
  }
  OnAxisShown();
  return TRUE;
}

void C3DDlg::InitAxisSliders() {
  const ViewParams& p = plot_->state().current;
  const int turn = static_cast<int>(p.turn), tilt = static_cast<int>(p.tilt);
  setSlider(*this, kTiltSlider, -90, -10, 8, tilt);
  setSlider(*this, kTurnSlider, -90, 90, 18, turn);
  setLabel(*this, kTiltLabel, tilt, false);
  setLabel(*this, kTurnLabel, turn, false);
}

void C3DDlg::OnAxisShown() {
  const bool shown = IsDlgButtonChecked(kAxisShown) != 0;
  plot_->state().current.axes = shown;
  Repaint();
  if (app_) app_->WriteProfileInt(u"3DDlg", u"Axis", shown ? 1 : 0);
}

void C3DDlg::OnReset() {
  plot_->ResetView();
  InitAxisSliders();
  {
    const QSignalBlocker quiet(ControlAs<QCheckBox>(kAxisShown));
    ControlAs<QCheckBox>(kAxisShown)->setChecked(false);
  }
  render_->InitControls();
  lighting_->InitControls();
}

void C3DDlg::ToggleExpanded() {
  expanded_ = !expanded_;
  SetDlgItemText(kExpand, expanded_ ? u"<<" : u">>");
  tabs_->setVisible(expanded_);
  adjustSize();
}

// ---- the render page

CRenderModeDlg::CRenderModeDlg(C3DDlg& owner) : CDialog(kDlgRenderMode, nullptr), owner_(owner) {}

BOOL CRenderModeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  InitControls();
  const std::pair<int, RenderMode> modes[] = {{kLine, RenderMode::Lines}, {kQuads, RenderMode::Quads}, {kTriangle, RenderMode::Triangles}};
  for (auto [id, mode] : modes) {
    const RenderMode m = mode;
    QObject::connect(ControlAs<QRadioButton>(id), &QRadioButton::clicked, this, [this, m] { onMode(m); });
  }
  QObject::connect(ControlAs<QCheckBox>(kPolygon), &QCheckBox::clicked, this, [this](bool on) {
    owner_.plot().state().current.polygonFill = on;
    owner_.Repaint();
  });
  QObject::connect(ControlAs<QCheckBox>(kTrueColour), &QCheckBox::clicked, this, [this] { onTrueColour(); });
  for (auto [id, label] : {std::pair{kVertical, kVerticalLabel}, std::pair{kHorizontal, kHorizontalLabel}}) {
    const int slider = id, text = label;
    QObject::connect(ControlAs<QSlider>(id), &QSlider::valueChanged, this, [this, slider, text](int v) {
      (slider == kVertical ? owner_.plot().state().current.dz : owner_.plot().state().current.dx) = v;
      setLabel(*this, text, v, false);
      owner_.Repaint();
    });
  }
  return TRUE;
}

void CRenderModeDlg::InitControls() {
  const ViewParams& p = owner_.plot().state().current;
  CheckDlgButton(kTrueColour, p.trueColour);
  CheckDlgButton(kPolygon, p.polygonFill);
  const int mode = static_cast<int>(p.mode);
  if (mode >= 0 && mode <= 2) CheckRadioButton(kLine, kTriangle, kLine + mode);
  GetDlgItem(kPolygon).EnableWindow(p.mode != RenderMode::Lines);
  setSlider(*this, kVertical, 1, 10, 2, p.dz);
  setSlider(*this, kHorizontal, 1, 10, 2, p.dx);
  setLabel(*this, kVerticalLabel, p.dz, false);
  setLabel(*this, kHorizontalLabel, p.dx, false);
}

void CRenderModeDlg::onMode(RenderMode mode) {
  owner_.plot().state().ChooseMode(mode, IsDlgButtonChecked(kPolygon) != 0);
  CheckRadioButton(kLine, kTriangle, kLine + static_cast<int>(mode));
  GetDlgItem(kPolygon).EnableWindow(mode != RenderMode::Lines);
  owner_.Repaint();
}

void CRenderModeDlg::onTrueColour() {
  const bool on = IsDlgButtonChecked(kTrueColour) != 0;
  SurfaceState& s = owner_.plot().state();
  s.SetTrueColour(on);
  CLightingDlg& light = owner_.lightingPage();
  light.GetDlgItem(kEnableLight).EnableWindow(on);
  if (!on) {
    light.CheckDlgButton(kEnableLight, 0);
    light.EnableSliders(false);
  }
  owner_.Repaint();
}

// ---- the lighting page

CLightingDlg::CLightingDlg(C3DDlg& owner) : CDialog(kDlgLighting, nullptr), owner_(owner) {}

BOOL CLightingDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  InitControls();
  for (int id : kLightSliders) {
    const int slider = id;
    QObject::connect(ControlAs<QSlider>(id), &QSlider::valueChanged, this, [this, slider](int v) { onSlider(slider, v); });
  }
  QObject::connect(ControlAs<QCheckBox>(kEnableLight), &QCheckBox::clicked, this, [this] { OnEnableLight(); });
  CScopeApp* app = owner_.app();
  CheckDlgButton(kEnableLight, app && app->GetProfileInt(u"3DDlg", u"EnableLight", 0) == 1);
  OnEnableLight();
  return TRUE;
}

void CLightingDlg::InitControls() {
  const ViewParams& p = owner_.plot().state().current;
  const SurfaceImage& image = owner_.plot().image();
  setSlider(*this, kAmbient, 0, 100, 10, SliderPosition(p.ambient, 100));
  setSlider(*this, kSpecular, 0, 50, 5, SliderPosition(p.specular, 50));
  setSlider(*this, kShininess, 0, 100, 10, SliderPosition(p.shininess, 100));
  setLabel(*this, kAmbientLabel, p.ambient, true);
  setLabel(*this, kSpecularLabel, p.specular, true);
  setLabel(*this, kShininessLabel, p.shininess, true);
  const std::pair<int, SliderRange> ranges[] = {
      {kLightX, LightSliderX(image)}, {kLightY, LightSliderY(image)}, {kLightZ, LightSliderZ(image)}};
  const double values[] = {p.light.x, p.light.y, p.light.z};
  const int labels[] = {kLightXLabel, kLightYLabel, kLightZLabel};
  for (int i = 0; i < 3; ++i) {
    const auto& [id, r] = ranges[i];
    setSlider(*this, id, r.min, r.max, r.tick, static_cast<int>(values[i]));
    setLabel(*this, labels[i], values[i], false);
  }
  CheckDlgButton(kEnableLight, p.lighting);
  GetDlgItem(kEnableLight).EnableWindow(p.trueColour);
  EnableSliders(p.lighting);
}

void CLightingDlg::EnableSliders(bool on) {
  for (int id : kLightSliders) GetDlgItem(id).EnableWindow(on);
}

void CLightingDlg::OnEnableLight() {
  const bool on = IsDlgButtonChecked(kEnableLight) != 0;
  if (CScopeApp* app = owner_.app()) app->WriteProfileInt(u"3DDlg", u"EnableLight", on ? 1 : 0);
  owner_.plot().state().SetLighting(on);
  EnableSliders(on);
  if (on) owner_.renderPage().CheckDlgButton(kTrueColour, 1);
  owner_.Repaint();
}

void CLightingDlg::onSlider(int id, int position) {
  ViewParams& p = owner_.plot().state().current;
  auto* s = ControlAs<QSlider>(id);
  const int range = s->maximum() - s->minimum();
  const double v = SliderValue(position, range);
  switch (id) {
    case kAmbient: p.ambient = v; setLabel(*this, kAmbientLabel, v, true); break;
    case kSpecular: p.specular = v; setLabel(*this, kSpecularLabel, v, true); break;
    case kShininess: p.shininess = v; setLabel(*this, kShininessLabel, v, true); break;
    case kLightX: p.light.x = position; setLabel(*this, kLightXLabel, position, false); break;
    case kLightY: p.light.y = position; setLabel(*this, kLightYLabel, position, false); break;
    case kLightZ: p.light.z = position; setLabel(*this, kLightZLabel, position, false); break;
    default: break;
  }
  owner_.Repaint();
}

// ---- registration

namespace {

void registerTemplates() {
  RegisterDialogTemplate({kDlgSurface, "IDD_3DDLG", u"3D Surface", [](DialogBuilder& b) {
                            b.BeginRow();
                            auto* frame = new QFrame;
                            frame->setFrameShape(QFrame::StyledPanel);
                            frame->setFrameShadow(QFrame::Sunken);
                            b.Custom(kPlot, frame);
                            auto* tabs = new QTabWidget;
                            tabs->setUsesScrollButtons(false);  // both page names in full
                            b.Custom(kTabs, tabs);
                            b.EndRow();
                            b.BeginRow();
                            b.Label(IDC_STATIC, u"X:");
                            b.Slider(kTiltSlider, -90, -10);
                            b.Label(kTiltLabel, u"-44");
                            b.Label(IDC_STATIC, u"Z:");
                            b.Slider(kTurnSlider, -90, 90);
                            b.Label(kTurnLabel, u"10");
                            b.BeginGroup(IDC_STATIC, u"Axis");
                            b.Check(kAxisShown, u"Shown");
                            b.EndGroup();
                            b.Button(kExpand, u">>");
                            b.Button(kReset, u"Reset");
                            b.Button(IDCANCEL, u"Close");
                            b.EndRow();
                          }});
  RegisterDialogTemplate({kDlgRenderMode, "IDD_RENDER_MODE", u"", [](DialogBuilder& b) {
                            b.BeginGroup(IDC_STATIC, u"Mode");
                            b.Radio(kLine, u"Line", true);
                            b.Radio(kQuads, u"Quads");
                            b.Radio(kTriangle, u"Triangle");
                            b.Check(kPolygon, u"Polygon");
                            b.Check(kTrueColour, u"True Color");
                            b.EndGroup();
                            b.BeginGroup(IDC_STATIC, u"Slice");
                            b.BeginRow();
                            b.Label(IDC_STATIC, u"Horizontal");
                            b.Slider(kHorizontal, 1, 10);
                            b.Label(kHorizontalLabel, u"10");
                            b.EndRow();
                            b.BeginRow();
                            b.Label(IDC_STATIC, u"Vertical");
                            b.Slider(kVertical, 1, 10);
                            b.Label(kVerticalLabel, u"10");
                            b.EndRow();
                            b.EndGroup();
                            b.Stretch();
                          }});
  RegisterDialogTemplate({kDlgLighting, "IDD_LIGHTING", u"", [](DialogBuilder& b) {
                            b.Check(kEnableLight, u"Enable Light");
                            auto row = [&b](const char16_t* name, int slider, int maximum, int label) {
                              b.BeginRow();
                              b.Label(IDC_STATIC, name);
                              b.Slider(slider, 0, maximum);
                              b.Label(label, u"0");
                              b.EndRow();
                            };
                            b.BeginGroup(IDC_STATIC, u"Light Parameters");
                            row(u"Ambient", kAmbient, 100, kAmbientLabel);
                            row(u"Specular", kSpecular, 50, kSpecularLabel);
                            row(u"Shininess", kShininess, 100, kShininessLabel);
                            b.EndGroup();
                            b.BeginGroup(IDC_STATIC, u"Light Position");
                            row(u"X", kLightX, 100, kLightXLabel);
                            row(u"Y", kLightY, 100, kLightYLabel);
                            row(u"Z", kLightZ, 100, kLightZLabel);
                            b.EndGroup();
                            b.Stretch();
                          }});
}

MenuItem item(UINT id, const char16_t* text) { return MenuItem{id, text, {}}; }

// "Surface Pl&ot..." at the end of the image window's "&Image".
void addMenu() {
  const MenuTemplate* existing = FindMenuTemplate(ids::kResImageFrame);
  if (!existing) return;
  MenuTemplate t = *existing;
  for (MenuItem& p : t.popups) {
    if (p.text != u"&Image") continue;
    for (const MenuItem& i : p.children)
      if (i.id == kCmdSurfacePlot) return;
    p.children.push_back(MenuItem::Separator());
    p.children.push_back(item(kCmdSurfacePlot, u"Surface Pl&ot..."));
    RegisterMenuTemplate(std::move(t));
    return;
  }
}

bool plottable(const CScopeView& v) { return v.HasImage() && DibHeader(v.Image())->biBitCount == 24; }

}  // namespace

void RegisterSurfaceArea() {
  static bool registered = false;
  registerTemplates();
  addMenu();
  if (registered) return;
  registered = true;
  CScopeView::Map()
      .Command(kCmdSurfacePlot, std::function<void(CScopeView&)>([](CScopeView& v) {
                 if (!plottable(v)) return;
                 const PackedDib copy = PackedDib::CopyOf(v.Image());
                 if (!copy) return;
                 C3DDlg dlg(copy, theApp(), &v);
                 dlg.DoModal();
               }))
      .Update(kCmdSurfacePlot, std::function<void(CScopeView&, CCmdUI&)>([](CScopeView& v, CCmdUI& ui) { ui.Enable(plottable(v)); }));
}

}  // namespace surface
