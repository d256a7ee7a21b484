// The surface plot window: the relief of a 24-bit image drawn with OpenGL from vertex buffers, turned, tilted,
// panned and zoomed with the mouse, with the render and lighting pages beside it.
#pragma once

#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <functional>
#include <memory>

#include "image/dib.h"
#include "report/surface_state.h"
#include "view/view_ids.h"
#include "widgets/dialog.h"

class CScopeApp;
class QTabWidget;

namespace surface {

constexpr int kDlgSurface = 558, kDlgLighting = 559, kDlgRenderMode = 560;
using vids::kCmdSurfacePlot;

// The plot control. It reads the image in place: the image must outlive it.
class C3DSurface : public QOpenGLWidget, protected QOpenGLFunctions {
 public:
  explicit C3DSurface(const PackedDib& dib, QWidget* parent = nullptr);
  C3DSurface(PackedDib&&, QWidget* = nullptr) = delete;
  ~C3DSurface() override;

  const SurfaceImage& image() const { return image_; }
  SurfaceState& state() { return state_; }
  void ResetView();
  // False when no rendering context could be made: nothing is drawn then.
  bool Drawing() const { return drawing_; }
  // Whether filled cells can go to the renderer as restarted triangle strips.
  bool DrawsStrips() const { return restart_; }
  // Told after a drag changed the angles.
  std::function<void()> anglesChanged;

 protected:
  void initializeGL() override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void uploadMesh();
  void buildGlyphs();
  void drawAxes(const QMatrix4x4& model);
  void drawFlat(const QMatrix4x4& m, unsigned mode, const std::vector<float>& xy, float grey);
  void drawText(const QMatrix4x4& m, const char* text, double x, double y, double sx, double sy);
  void releaseGl();

  SurfaceImage image_;
  SurfaceState state_;
  bool drawing_ = false;
  bool rotating_ = false, panning_ = false;
  QPoint last_;

  std::unique_ptr<QOpenGLShaderProgram> flat_, text_;
  QOpenGLBuffer vertices_{QOpenGLBuffer::VertexBuffer};
  QOpenGLBuffer indices_{QOpenGLBuffer::IndexBuffer};
  QOpenGLBuffer scratch_{QOpenGLBuffer::VertexBuffer};
  bool meshBuilt_ = false;
  MeshOptions built_;
  RenderMode builtMode_ = RenderMode::Quads;
  bool builtFill_ = true;
  bool restart_ = false;        // the renderer restarts strips at the largest index
  bool builtStrips_ = false;    // filled cells drawn as triangle strips
  size_t indexCount_ = 0;
  std::vector<SurfaceMesh::Strip> strips_;
  std::vector<unsigned> glyphs_;  // textures of "0123456789XYZ"
  void (*polygonMode_)(unsigned, unsigned) = nullptr;
};

class CRenderModeDlg;
class CLightingDlg;

// The modal surface plot dialog over a copy of an image.
class C3DDlg : public CDialog {
 public:
  explicit C3DDlg(const PackedDib& dib, CScopeApp* app, QWidget* parent = nullptr);
  C3DDlg(PackedDib&&, CScopeApp*, QWidget* = nullptr) = delete;
  ~C3DDlg() override;
  BOOL OnInitDialog() override;

  C3DSurface& plot() { return *plot_; }
  CRenderModeDlg& renderPage() { return *render_; }
  CLightingDlg& lightingPage() { return *lighting_; }
  CScopeApp* app() const { return app_; }
  bool expanded() const { return expanded_; }

  void InitAxisSliders();
  void OnAxisShown();
  void OnReset();
  void ToggleExpanded();
  void Repaint();

 private:
  CScopeApp* app_;
  C3DSurface* plot_;  // owned by the dialog's widgets once placed
  CRenderModeDlg* render_ = nullptr;
  CLightingDlg* lighting_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  bool expanded_ = false;
};

class CRenderModeDlg : public CDialog {
 public:
  explicit CRenderModeDlg(C3DDlg& owner);
  BOOL OnInitDialog() override;
  void InitControls();

 private:
  void onMode(RenderMode mode);
  void onTrueColour();
  C3DDlg& owner_;
};

class CLightingDlg : public CDialog {
 public:
  explicit CLightingDlg(C3DDlg& owner);
  BOOL OnInitDialog() override;
  void InitControls();
  void OnEnableLight();
  // The trackbars enabled exactly when lighting is on.
  void EnableSliders(bool on);

 private:
  void onSlider(int id, int position);
  C3DDlg& owner_;
};

// Once at start-up: the dialog templates and the image view's "Surface Pl&ot..." in its "&Image" menu.
void RegisterSurfaceArea();

}  // namespace surface
