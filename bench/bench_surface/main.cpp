// The surface plot's frame rate on a 20 MP picture (5472 x 3648) of smooth hills: each frame draws the whole
// mesh from its vertex buffers into the plot's 640 x 512 control and waits for the renderer to finish. The mesh
// is built once per setting, before the timed frames; its build time is printed apart. Each setting is drawn in
// the control's own context and in bands drawn at once by threads of their own.
//
//   xvfb-run -a bench_surface [frames at step 5, default 30] [bands, default the plot's for a large mesh]
#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "report/surface_plot.h"

namespace {

class TimedSurface : public surface::C3DSurface {
 public:
  using C3DSurface::C3DSurface;
  // One frame drawn and finished; seconds.
  double Frame() {
    makeCurrent();
    QElapsedTimer t;
    t.start();
    paintGL();
    context()->functions()->glFinish();
    const double s = double(t.nsecsElapsed()) * 1e-9;
    doneCurrent();
    return s;
  }
};

PackedDib Hills(int w, int h) {
  PackedDib d = PackedDib::Create(w, h, 24);
  if (!d) return d;
  for (int r = 0; r < h; ++r) {
    uint8_t* row = d.bits() + size_t(r) * d.stride();
    for (int x = 0; x < w; ++x) {
      const double v = 0.5 + 0.25 * std::sin(x * 0.004) + 0.25 * std::cos(r * 0.005 + x * 0.001);
      row[3 * x] = uint8_t(40 + 200 * v);
      row[3 * x + 1] = uint8_t(30 + 210 * v);
      row[3 * x + 2] = uint8_t(220 - 190 * v);
    }
  }
  return d;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int frames5 = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;
  const PackedDib dib = Hills(5472, 3648);
  if (!dib) {
    std::fprintf(stderr, "bench_surface: no memory for the picture\n");
    return 1;
  }
  TimedSurface plot(dib);
  plot.resize(640, 512);
  plot.show();
  for (int i = 0; i < 20 && !plot.Drawing(); ++i) QApplication::processEvents();
  if (!plot.Drawing()) {
    std::fprintf(stderr, "bench_surface: no OpenGL context (run it under xvfb-run)\n");
    return 2;
  }
  plot.makeCurrent();
  QOpenGLFunctions* gl = plot.context()->functions();
  const QSurfaceFormat f = plot.context()->format();
  std::printf("renderer: %s, OpenGL %d.%d%s\n", reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER)), f.majorVersion(),
              f.minorVersion(), plot.DrawsStrips() ? " (filled cells as restarted strips)" : "");
  plot.doneCurrent();

  struct Run {
    surface::RenderMode mode;
    int step, frames;
    const char* name;
  };
  const Run runs[] = {{surface::RenderMode::Quads, 10, frames5, "quads"},
                      {surface::RenderMode::Quads, 5, frames5, "quads"},
                      {surface::RenderMode::Lines, 5, frames5, "lines"},
                      {surface::RenderMode::Triangles, 5, frames5, "triangles"},
                      {surface::RenderMode::Quads, 1, 3, "quads"}};
  // Each setting drawn in the control's own context and in the bands the plot chooses, the two alternating
  // frame by frame; each keeps its own mesh so that no frame waits for an upload.
  TimedSurface banded(dib);
  banded.resize(640, 512);
  banded.SetBands(argc > 2 ? std::atoi(argv[2]) : surface::C3DSurface::LargeMeshBands());
  banded.show();
  for (int i = 0; i < 20 && !banded.Drawing(); ++i) QApplication::processEvents();
  plot.SetBands(1);
  double step5 = 0;
  for (const Run& r : runs) {
    for (TimedSurface* s : {&plot, &banded}) {
      surface::ViewParams& p = s->state().current;
      p.mode = r.mode;
      p.polygonFill = r.mode != surface::RenderMode::Lines;
      p.dx = p.dz = r.step;
    }
    const double build = plot.Frame(), bandBuild = banded.Frame();  // build and upload the meshes
    std::vector<double> one, many;
    for (int i = 0; i < r.frames; ++i) {
      one.push_back(plot.Frame());
      many.push_back(banded.Frame());
    }
    const double fps = 1.0 / Median(one), bandFps = 1.0 / Median(many);
    std::printf("surface %s step %d: one context %.1f fps, %d band%s %.1f fps (medians of %d frames; first frames "
                "with the mesh built %.2f s, %.2f s)\n",
                r.name, r.step, fps, banded.Bands(), banded.Bands() == 1 ? "" : "s", bandFps, r.frames, build,
                bandBuild);
    if (r.step == 5 && r.mode == surface::RenderMode::Quads) step5 = std::max(fps, bandFps);
    std::fflush(stdout);
  }
  std::printf("the plot itself draws in bands from %zu cells on a software renderer\n", surface::C3DSurface::kBandCells);
  std::printf("target surface_step5_fps: %.1f (goal 30)\n", step5);
  return 0;
}
