/*
 * Draws the relief of a 24-bit image in an OpenGL widget and runs the dialog that steers it. The
 * dialog and its two tab pages hold no view settings of their own: their controls write into the
 * plot's state and ask for a repaint. Each paint then compares the mesh options taken from that
 * state with those last built, and rebuilds the mesh only when they differ. A frame is drawn
 * either directly in the widget's context or by several band threads whose result is shown as one
 * picture. The pages reach the plot and each other through the owning dialog, so both must exist
 * before either is set up. Registration at the end supplies the dialog templates, the menu entry
 * and the command that opens the dialog.
 */
#include "report/surface_plot.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <string>

#include "i18n/i18n.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "view/scope_view.h"
#include "widgets/resource.h"

namespace surface {

namespace {

// Caps both the automatic choice and the count set by SetBands.
constexpr int kMaxBands = 8;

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
// The sliders that are connected together and follow the "Enable Light" box as a group.
constexpr int kLightSliders[] = {kAmbient, kSpecular, kShininess, kLightX, kLightY, kLightZ};

// Two lightings that are both off are equal whatever their parameters, so a parameter changed
// while the light is off costs no new mesh. With the light on, the numbers are compared exactly
// and the smallest change rebuilds.
bool sameLighting(const Lighting& a, const Lighting& b) {
  auto same = [](Vec3 p, Vec3 q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
  return a.on == b.on && (!a.on || (a.ambient == b.ambient && a.diffuse == b.diffuse && a.specular == b.specular &&
                                    a.shininess == b.shininess && same(a.light, b.light) && same(a.viewer, b.viewer)));
}

// Has to cover every field of MeshOptions: one left out could change without uploadMesh noticing,
// and the old mesh would stay on screen.
bool sameMesh(const MeshOptions& a, const MeshOptions& b) {
  return a.mode == b.mode && a.dx == b.dx && a.dz == b.dz && a.trueColour == b.trueColour && sameLighting(a.lighting, b.lighting);
}

QString translated(const char* key) { return QString::fromUtf16(i18n_string(key)); }

// Whole numbers are cut towards zero, not rounded: −44.7 is shown as −44. With fraction set, two
// decimals are shown.
void setLabel(CDialog& d, int id, double value, bool fraction) {
  char text[32];
  if (fraction)
    std::snprintf(text, sizeof text, "%.2f", value);
  else
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  d.SetDlgItemText(id, QtToW(QString::fromLatin1(text)));
}

// Sets range and position without telling the slider's listeners. They would write the slider's
// whole number back into the state: during a drag, a turn of 10.6 shown at 10 would become 10. The
// block precedes setRange because that too can move the value. Qt limits a position outside the
// range to its nearest end.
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
  // Move events then come only while a button is held; mouseMoveEvent still ignores those of
  // buttons other than left and right.
  setMouseTracking(false);
}

// The GL objects must go here, while the widget's context still exists; the base class destroys
// the context in its own destructor.
C3DSurface::~C3DSurface() { releaseGl(); }

// Stops the bands first, whether or not the widget itself ever drew. The rest needs a current
// context and is skipped without one. Clearing drawing_ makes a second call harmless and keeps
// paintGL idle until initializeGL has run again.
void C3DSurface::releaseGl() {
  bands_.reset();
  if (!drawing_ || !context()) return;
  makeCurrent();
  gl_.Release();
  doneCurrent();
  drawing_ = false;
}

// 0, or anything negative, leaves the choice to bandCount; 1 keeps drawing in the widget's own
// context. The upper limit is applied at the next paint, where the threads are also started or
// stopped.
void C3DSurface::SetBands(int bands) {
  bandSetting_ = std::max(0, bands);
  update();
}

// The first paint's viewport and angles are taken at once, so that a drag or a slider before that paint (or
// with no rendering context at all) starts from the initial angles and stays within the limits.
void C3DSurface::ResetView() {
  state_.Reset();
  state_.BeginPaint(width(), height());
  update();
}

// Qt calls this again when the widget gets a new context. The mesh is marked as not built because
// buffers uploaded to an earlier context cannot be relied on; otherwise uploadMesh would find the
// options unchanged and skip the upload. If Init fails, paintGL draws nothing.
void C3DSurface::initializeGL() {
  meshBuilt_ = false;
  drawing_ = gl_.Init(context());
  if (!drawing_) return;
  const auto* renderer = reinterpret_cast<const char*>(context()->functions()->glGetString(GL_RENDERER));
  software_ = SoftwareRenderer(renderer);
}

// Half the cores: the renderer's own threads want the rest.
int C3DSurface::LargeMeshBands() { return std::clamp(QThread::idealThreadCount() / 2, 2, kMaxBands); }

// The bands this frame is drawn in, their threads started or stopped to match.
int C3DSurface::bandCount() {
  // A count chosen through SetBands is taken as it is; only 0 leads to the automatic choice, which
  // splits the frame just for a software renderer with a large mesh.
  int k = bandSetting_;
  if (k == 0) {
    const MeshOptions o = state_.Mesh();
    // Steps below 1 count as 1, as in BuildMesh, which also rules out a division by zero below.
    const size_t dx = size_t(std::max(1, o.dx)), dz = size_t(std::max(1, o.dz));
    // Grid vertices, with both divisions rounded up: a width of 25 at step 10 gives (25 + 9) / 10
    // = 3 columns, at 0, 10 and 20. Counted in size_t so that the product of a large image's sides
    // does not overflow an int.
    const size_t cells = (size_t(image_.width()) + dx - 1) / dx * ((size_t(image_.height()) + dz - 1) / dz);
    k = software_ && cells >= kBandCells ? LargeMeshBands() : 1;
  }
  k = std::min(k, kMaxBands);
  // A failure noted by paintGL stays in force here, so the threads are not tried again at each
  // frame.
  if (k < 2 || bandsFailed_ || !QOpenGLContext::supportsThreadedOpenGL()) {
    bands_.reset();
    return 1;
  }
  if (!bands_ || bands_->Count() != k) {
    // Without this the old threads would still be alive while the new ones are created, since the
    // assignment frees the old object only afterwards.
    bands_.reset();
    // The glyphs are handed over now, so paintGL must have loaded them before it calls bandCount.
    // The new bands get their mesh from uploadMesh, which sees that the count has changed.
    bands_ = std::make_unique<SurfaceBands>(context()->format(), k, glyphs_);
  }
  return k;
}

// Brings the mesh up to date for the given number of bands. With more than one band, bandCount
// must have created bands_ first.
void C3DSurface::uploadMesh(int bands) {
  const MeshOptions options = state_.Mesh();
  const bool fill = state_.current.polygonFill;
  // MeshOptions holds no angles, so a change of turn or tilt alone can reuse the mesh. A change of
  // fill counts only for quadrilaterals, whose indices are prepared either as filled triangles or
  // as edges.
  if (meshBuilt_ && bands == builtBands_ && sameMesh(options, built_) &&
      (options.mode != RenderMode::Quads || fill == builtFill_))
    return;
  SurfaceMesh mesh = BuildMesh(image_, options);
  if (bands > 1) {
    PreparedMesh prepared;
    // Must come before the move: it rewrites the mesh's indices in place and tells which primitive
    // they now form.
    prepared.primitive = PrepareForDrawing(mesh, fill, gl_.CanRestart(), kRestartIndex);
    prepared.mesh = std::move(mesh);
    gl_.Upload(SurfaceMesh{}, Primitive::Triangles);  // the control's own buffers are not drawn meanwhile
    bands_->SetMesh(std::move(prepared));
  } else {
    const Primitive primitive = PrepareForDrawing(mesh, fill, gl_.CanRestart(), kRestartIndex);
    gl_.Upload(mesh, primitive);
  }
  // Remembers what the upload was made for; the test at the top compares against these values at
  // the next paint.
  builtFill_ = fill;
  builtBands_ = bands;
  built_ = options;
  meshBuilt_ = true;
}

void C3DSurface::paintGL() {
  // An image that is not a non-empty 24-bit one leaves image_ empty, and nothing is drawn.
  if (!drawing_ || !image_) return;
  const double dpr = devicePixelRatioF();
  // Device pixels: at a ratio of 1.5 a 640 × 512 widget is painted as 960 × 768.
  const int fw = int(width() * dpr), fh = int(height() * dpr);
  const Viewport vp = state_.BeginPaint(fw, fh);
  // Loaded once and kept in glyphs_ as well, because the band threads need their own copy of the
  // textures' source.
  if (!gl_.HasGlyphs()) {
    glyphs_ = AxisGlyphBitmaps();
    gl_.SetGlyphs(glyphs_);
  }
  // Read after BeginPaint, which settles the initial angles at the first paint.
  const ViewParams& p = state_.current;
  FrameSetup f;
  // Kept centred when the control's size changes after the first paint.
  f.x = static_cast<int>(-(vp.width - width() * dpr) / 2);
  // A viewport 1000 high in a widget 800 high starts at −100 and overhangs by 100 at both ends;
  // the other way round it starts at +100 and leaves equal margins.
  f.y = static_cast<int>(-(vp.height - height() * dpr) / 2);
  f.width = static_cast<int>(vp.width);
  f.height = static_cast<int>(vp.height);
  f.background = float(p.background);
  f.fill = p.polygonFill;
  f.axes = p.axes;
  f.tilt = p.tilt;
  f.imageWidth = image_.width();
  f.imageHeight = image_.height();
  f.matrix = ModelTransform(p, image_);

  // bandCount comes before uploadMesh, which hands the mesh to the bands created here.
  int bands = bandCount();
  uploadMesh(bands);
  if (bands > 1 && !bands_->Render(f, fw, fh, picture_)) {
    // A band without a context of its own: drawn in the control's context from now on.
    bandsFailed_ = true;
    bands_.reset();
    bands = 1;
    // Rebuilds even though the options are the same: builtBands_ still holds the old count, and
    // the widget's own buffers were emptied when the bands got the mesh. The frame is then drawn
    // below in the usual way, so none is lost.
    uploadMesh(bands);
  }
  if (bands > 1)
    gl_.DrawPicture(picture_, fw, fh);
  else
    gl_.Draw(f, p.axes);
  // The count really used, which is 1 after a fallback, not the count asked for.
  lastBands_ = bands;
  context()->functions()->glFlush();
}

void C3DSurface::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) rotating_ = true;
  if (e->button() == Qt::RightButton) panning_ = true;
  // The drag is measured from the point of the press, so the first move causes no jump.
  last_ = e->pos();
}

void C3DSurface::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) rotating_ = false;
  if (e->button() == Qt::RightButton) panning_ = false;
}

void C3DSurface::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->pos();
  // With both buttons down, rotating wins over panning.
  if (rotating_) {
    state_.Rotate(last_.x(), last_.y(), at.x(), at.y());
    if (anglesChanged) anglesChanged();
  } else if (panning_) {
    state_.Pan(last_.x(), last_.y(), at.x(), at.y());
  } else {
    return;
  }
  // Each event applies only the movement since the previous one.
  last_ = at;
  update();
}

void C3DSurface::wheelEvent(QWheelEvent* e) {
  // The width goes in device pixels, the unit paintGL gives to BeginPaint.
  state_.Wheel(e->angleDelta().y(), int(width() * devicePixelRatioF()));
  update();
}

// ---- the dialog

C3DDlg::C3DDlg(const PackedDib& dib, CScopeApp* app, QWidget* parent)
    : CDialog(kDlgSurface, parent), app_(app), plot_(new C3DSurface(dib)) {}

// Once OnInitDialog has put the plot into the frame's layout, it has a parent and Qt deletes it
// with the dialog. A dialog destroyed before that still owns it here.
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
  // Dragging in the plot moves the sliders along; they are set silently, so nothing comes back to
  // the plot.
  plot_->anglesChanged = [this] { InitAxisSliders(); };
  InitAxisSliders();
  ControlAs<QCheckBox>(kAxisShown)->setChecked(plot_->state().current.axes);

  tabs_ = ControlAs<QTabWidget>(kTabs);
  // Both pages are created before either is prepared, and the render page is prepared first:
  // switching the light on from the lighting page ticks a box on the render page.
  render_ = new CRenderModeDlg(*this);
  lighting_ = new CLightingDlg(*this);
  for (CDialog* page : {static_cast<CDialog*>(render_), static_cast<CDialog*>(lighting_)}) {
    // A dialog is a window of its own by default; as a plain widget it can sit inside a tab.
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
    // The saved setting replaces the state's. The signal is blocked because toggled comes only
    // when the tick really changes; the direct call to OnAxisShown below applies the setting in
    // either case, and just once.
    const QSignalBlocker quiet(ControlAs<QCheckBox>(kAxisShown));
    ControlAs<QCheckBox>(kAxisShown)->setChecked(app_ && app_->GetProfileInt(u"3DDlg", u"Axis", 0) == 1);
  }
  OnAxisShown();
  return TRUE;
}

// Shows the state's angles on sliders and labels, cut to whole degrees; the state keeps its
// fractions because the sliders are set silently.
void C3DDlg::InitAxisSliders() {
  const ViewParams& p = plot_->state().current;
  const int turn = static_cast<int>(p.turn), tilt = static_cast<int>(p.tilt);
  setSlider(*this, kTiltSlider, -90, -10, 8, tilt);
  setSlider(*this, kTurnSlider, -90, 90, 18, turn);
  setLabel(*this, kTiltLabel, tilt, false);
  setLabel(*this, kTurnLabel, turn, false);
}

// Applies the tick to the plot and saves it at once; without an application object it is applied
// but not saved.
void C3DDlg::OnAxisShown() {
  const bool shown = IsDlgButtonChecked(kAxisShown) != 0;
  plot_->state().current.axes = shown;
  Repaint();
  if (app_) app_->WriteProfileInt(u"3DDlg", u"Axis", shown ? 1 : 0);
}

// The state is reset first, since the controls are then filled from it. The axis box is unticked
// with its signal blocked, so OnAxisShown does not run and the saved setting survives for the next
// dialog.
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
  // Fits the window to the tabs just shown or hidden.
  adjustSize();
}

// ---- the render page

CRenderModeDlg::CRenderModeDlg(C3DDlg& owner) : CDialog(kDlgRenderMode, nullptr), owner_(owner) {}

BOOL CRenderModeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  InitControls();
  const std::pair<int, RenderMode> modes[] = {{kLine, RenderMode::Lines}, {kQuads, RenderMode::Quads}, {kTriangle, RenderMode::Triangles}};
  for (auto [id, mode] : modes) {
    // A copy, because a lambda cannot capture a structured binding before C++20; the slider loop
    // below does the same.
    const RenderMode m = mode;
    QObject::connect(ControlAs<QRadioButton>(id), &QRadioButton::clicked, this, [this, m] { onMode(m); });
  }
  // Uses clicked rather than toggled: Qt emits it for the user's click but not for setChecked, so
  // filling the controls from the state does not act on the state.
  QObject::connect(ControlAs<QCheckBox>(kPolygon), &QCheckBox::clicked, this, [this](bool on) {
    owner_.plot().state().current.polygonFill = on;
    owner_.Repaint();
  });
  QObject::connect(ControlAs<QCheckBox>(kTrueColour), &QCheckBox::clicked, this, [this] { onTrueColour(); });
  for (auto [id, label] : {std::pair{kVertical, kVerticalLabel}, std::pair{kHorizontal, kHorizontalLabel}}) {
    const int slider = id, text = label;
    // The vertical slider sets the row step dz, the horizontal one the column step dx. A step of 1
    // uses every row or column; 10 gives the coarsest mesh offered.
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
  // Relies on the three radio ids being consecutive and in the order of RenderMode: Quads is 1,
  // and 1649 + 1 = 1650 is kQuads.
  if (mode >= 0 && mode <= 2) CheckRadioButton(kLine, kTriangle, kLine + mode);
  // Filling has no meaning for line strips, so the box is locked in that mode; onMode keeps to the
  // same rule.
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

// False colour ignores the shading factor, so leaving true colour also unticks the light and locks
// the light box and its sliders. Returning to true colour unlocks the box but leaves it unticked;
// the user has to switch the light on again.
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
  // The saved setting replaces the tick InitControls took from the state. Setting the box does not
  // count as a click, hence the direct call to OnEnableLight that follows.
  CheckDlgButton(kEnableLight, app && app->GetProfileInt(u"3DDlg", u"EnableLight", 0) == 1);
  OnEnableLight();
  return TRUE;
}

void CLightingDlg::InitControls() {
  const ViewParams& p = owner_.plot().state().current;
  const SurfaceImage& image = owner_.plot().image();
  // The second argument has to match the slider's range set in the same call: onSlider converts
  // back using the range it reads from the slider, so a mismatch would change the value at the
  // first move.
  setSlider(*this, kAmbient, 0, 100, 10, SliderPosition(p.ambient, 100));
  setSlider(*this, kSpecular, 0, 50, 5, SliderPosition(p.specular, 50));
  setSlider(*this, kShininess, 0, 100, 10, SliderPosition(p.shininess, 100));
  setLabel(*this, kAmbientLabel, p.ambient, true);
  setLabel(*this, kSpecularLabel, p.specular, true);
  setLabel(*this, kShininessLabel, p.shininess, true);
  // The position ranges depend on the image and replace the 0 to 100 given in the dialog template.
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
  // The light can be chosen only in true colour, the same rule as in onTrueColour.
  GetDlgItem(kEnableLight).EnableWindow(p.trueColour);
  EnableSliders(p.lighting);
}

void CLightingDlg::EnableSliders(bool on) {
  for (int id : kLightSliders) GetDlgItem(id).EnableWindow(on);
}

// Runs for the user's click and once at start-up with the saved setting; either way the setting is
// written back. Switching on also ticks true colour on the render page, because lighting shows
// only there.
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
  // Taken from the slider itself, so that sliders with different ranges, 50 for specular and 100
  // for ambient, share one conversion.
  const int range = s->maximum() - s->minimum();
  const double v = SliderValue(position, range);
  switch (id) {
    case kAmbient: p.ambient = v; setLabel(*this, kAmbientLabel, v, true); break;
    case kSpecular: p.specular = v; setLabel(*this, kSpecularLabel, v, true); break;
    case kShininess: p.shininess = v; setLabel(*this, kShininessLabel, v, true); break;
    // Light positions take the slider's position directly, as whole model units; the converted
    // value serves only the three factors above.
    case kLightX: p.light.x = position; setLabel(*this, kLightXLabel, position, false); break;
    case kLightY: p.light.y = position; setLabel(*this, kLightYLabel, position, false); break;
    case kLightZ: p.light.z = position; setLabel(*this, kLightZLabel, position, false); break;
    default: break;
  }
  owner_.Repaint();
}

// ---- registration

namespace {

// The ids given here are those the dialog classes look up. The numbers in the labels are only
// initial texts, overwritten when the controls are filled from the state.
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
  // The entry is added to a copy, which then replaces the registered template.
  MenuTemplate t = *existing;
  for (MenuItem& p : t.popups) {
    if (p.text != u"&Image") continue;
    // An entry already present ends the work, so registering repeatedly does not add a second one.
    for (const MenuItem& i : p.children)
      if (i.id == kCmdSurfacePlot) return;
    p.children.push_back(MenuItem::Separator());
    p.children.push_back(item(kCmdSurfacePlot, u"Surface Pl&ot..."));
    // The template is moved away while the loop still refers to its popups, so the function must
    // return right after.
    RegisterMenuTemplate(std::move(t));
    return;
  }
}

// The image is tested first, so no header is read without one. 24 bits is the only depth
// SurfaceImage accepts.
bool plottable(const CScopeView& v) { return v.HasImage() && DibHeader(v.Image())->biBitCount == 24; }

}  // namespace

// May be called more than once: templates and menu are registered each time, but the command goes
// into the view's map only at the first call.
void RegisterSurfaceArea() {
  static bool registered = false;
  registerTemplates();
  addMenu();
  if (registered) return;
  registered = true;
  CScopeView::Map()
      .Command(kCmdSurfacePlot, std::function<void(CScopeView&)>([](CScopeView& v) {
                 // The same test as the one that enables the menu entry, so a command arriving
                 // without it does nothing for an unsuitable image.
                 if (!plottable(v)) return;
                 // The plot reads the pixels in place, so the copy is declared before the dialog
                 // and outlives it; it also keeps the plot independent of the view's own image.
                 const PackedDib copy = PackedDib::CopyOf(v.Image());
                 if (!copy) return;
                 C3DDlg dlg(copy, theApp(), &v);
                 dlg.DoModal();
               }))
      .Update(kCmdSurfacePlot, std::function<void(CScopeView&, CCmdUI&)>([](CScopeView& v, CCmdUI& ui) { ui.Enable(plottable(v)); }));
}

}  // namespace surface
