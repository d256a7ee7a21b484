// The surface plot window: the relief of a 24-bit image drawn with OpenGL from vertex buffers, turned, tilted,
// panned and zoomed with the mouse, with the render and lighting pages beside it.
#pragma once

#include <QOpenGLWidget>
#include <functional>
#include <memory>

#include "image/dib.h"
#include "report/surface_gl.h"
#include "report/surface_state.h"
#include "view/view_ids.h"
#include "widgets/dialog.h"

class CScopeApp;
class QTabWidget;

namespace surface {

constexpr int kDlgSurface = 558, kDlgLighting = 559, kDlgRenderMode = 560;
using vids::kCmdSurfacePlot;

// The plot control. It reads the image in place: the image must outlive it.
class C3DSurface : public QOpenGLWidget {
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
  bool DrawsStrips() const { return gl_.CanRestart(); }
  // How many bands of rows are drawn at once, each by a thread in a context of its own: 0 lets the plot choose
  // (several on a software renderer for a large mesh), 1 draws in the control's own context.
  void SetBands(int bands);
  // The bands a software renderer draws a mesh of at least kBandCells cells in.
  static int LargeMeshBands();
  static constexpr size_t kBandCells = 100000;  // below, one context draws as fast
  bool Software() const { return software_; }
  // The bands the last frame was drawn in; 1 for the control's own context.
  int Bands() const { return lastBands_; }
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
  void uploadMesh(int bands);
  int bandCount();
  void releaseGl();

  SurfaceImage image_;
  SurfaceState state_;
  bool drawing_ = false;
  bool rotating_ = false, panning_ = false;
  QPoint last_;

  SurfaceGl gl_;
  std::vector<GlyphBitmap> glyphs_;
  std::unique_ptr<SurfaceBands> bands_;
  int bandSetting_ = 0, lastBands_ = 1;
  bool software_ = false, bandsFailed_ = false;
  std::vector<uint32_t> picture_;
  bool meshBuilt_ = false;
  MeshOptions built_;
  bool builtFill_ = true;
  int builtBands_ = 1;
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
