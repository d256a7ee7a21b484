// Figures of the measurement objects, each printed as "target <name>: <measured> (goal <goal>)".
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "measure/circle.h"
#include "measure/manager.h"
#include "measure/point.h"
#include "measure/poly.h"
#include "measure/records.h"
#include "measure/rect.h"
#include "platform/message.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// n objects of mixed kinds over a 4000 × 3000 image, every one with its name and values in the label.
void Fill(CMeasureManager& m, int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> x(50, 3900), y(50, 2900), s(5, 80);
  CLayer* l = m.currentLayer;
  for (int i = 0; i < n; ++i) {
    const POINT p{x(rng), y(rng)};
    Shape* o = nullptr;
    switch (i % 4) {
      case 0: o = new Point(p); break;
      case 1: {
        auto* r = new Rect(0, p);
        r->pt2 = {p.x + s(rng), p.y + s(rng)};
        o = r;
        break;
      }
      case 2: {
        auto* c = new Circle(CIRCLE1, p);
        c->points[1] = {p.x + s(rng), p.y};
        o = c;
        break;
      }
      default: {
        auto* q = new Poly(6, p, 0);
        q->points = {p, {p.x + s(rng), p.y}, {p.x + s(rng), p.y + s(rng)}, {p.x, p.y + s(rng)}};
        q->UpdateBounds();
        o = q;
      }
    }
    o->labelMix |= uint64_t{1} << 11;
    o->SetName(u"obj");
    l->AddShape(o);
    o->complete = true;
  }
}

void BenchHits() {
  CMeasureManager m(reinterpret_cast<HWND>(1), nullptr);
  m.SetImageRect(RECT{0, 0, 3999, 2999});
  m.NewLayer(nullptr);
  Fill(m, 10000, 1);
  m.redrawPending = true;
  m.LayoutLabels(true);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> x(0, 3999), y(0, 2999);
  std::vector<double> shape, label;
  for (int i = 0; i < 400; ++i) {
    const POINT p{x(rng), y(rng)};
    auto t0 = Clock::now();
    volatile Shape* h = m.HitShape(p);
    auto t1 = Clock::now();
    int part = 0;
    volatile Shape* hl = m.HitLabel(p, part);
    auto t2 = Clock::now();
    (void)h, (void)hl;
    shape.push_back(Ms(t0, t1));
    label.push_back(Ms(t1, t2));
  }
  std::printf("target HitShape with 10000 objects: %.3f ms per mouse move (goal < 1 ms)\n", Median(shape));
  std::printf("target HitLabel with 10000 objects: %.3f ms per mouse move (goal < 1 ms)\n", Median(label));
}

void BenchRepaint() {
  for (int n : {0, 100, 1000}) {
    for (bool d2d : {false, true}) {
      CMeasureManager m(reinterpret_cast<HWND>(2), nullptr);
      m.SetImageRect(RECT{0, 0, 1919, 1079});
      m.NewLayer(nullptr);
      Fill(m, n, 3);
      // Keep every object on the 1920 × 1080 screen.
      for (auto& o : m.currentLayer->objects) o->Offset(o->pt1.x / 2, o->pt1.y * 2 / 3);
      QImage target(1920, 1080, QImage::Format_RGB32);
      std::vector<double> t, build;
      for (int i = 0; i < 7; ++i) {
        target.fill(Qt::black);
        auto t0 = Clock::now();
        m.redrawPending = true;
        m.LayoutLabels(d2d);
        ShapeDrawing list;
        if (d2d) {
          D2DTarget rt(list);
          m.DrawD2D(rt);
        } else {
          GdiDC dc(list);
          m.Draw(dc, false);
        }
        build.push_back(Ms(t0, Clock::now()));
        QPainter p(&target);
        RenderDisplayList(list, p);
        p.end();
        t.push_back(Ms(t0, Clock::now()));
      }
      std::printf("target repaint %s with %d labelled objects: %.2f ms, of which %.2f ms labels and display list "
                  "(goal < 16.7 ms, a 60 Hz frame)\n",
                  d2d ? "Direct2D" : "GDI", n, Median(t), Median(build));
    }
  }
}

// The measurement file of a manager: written (digest included) and read back into another manager.
void BenchFile(CMeasureManager& m, const char* what) {
  std::vector<double> save, load;
  size_t bytes = 0;
  for (int i = 0; i < 7; ++i) {
    auto t0 = Clock::now();
    const std::vector<uint8_t> out = m.SaveImage();
    auto t1 = Clock::now();
    CMeasureManager back(nullptr, nullptr);
    back.SetImageRect(m.imageRect);
    back.LoadData(out.data(), out.size());
    auto t2 = Clock::now();
    bytes = out.size();
    save.push_back(Ms(t0, t1));
    load.push_back(Ms(t1, t2));
  }
  const double mb = static_cast<double>(bytes) / 1e6;
  std::printf("target measurement file save (%s, %.1f MB): %.0f MB/s (goal > 100 MB/s)\n", what, mb, mb / (Median(save) / 1000));
  std::printf("target measurement file load (%s, %.1f MB): %.0f MB/s (goal > 100 MB/s)\n", what, mb, mb / (Median(load) / 1000));
}

void BenchRecords() {
  {
    CMeasureManager m(reinterpret_cast<HWND>(3), nullptr);
    m.SetImageRect(RECT{0, 0, 3999, 2999});
    m.NewLayer(nullptr);
    Fill(m, 10000, 5);
    BenchFile(m, "10000 objects");
  }
  // Free-hand curves of 32,000 points each, stored as 16-bit pairs.
  CMeasureManager m(reinterpret_cast<HWND>(3), nullptr);
  m.SetImageRect(RECT{0, 0, 3999, 2999});
  m.NewLayer(nullptr);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> step(-3, 3);
  for (int c = 0; c < 20; ++c) {
    auto* curve = new Poly(16, POINT{2000, 1500}, 0);
    POINT p{2000, 1500};
    curve->points.clear();
    for (int i = 0; i < 32000; ++i) {
      p.x = std::clamp<LONG>(p.x + step(rng), 0, 3999), p.y = std::clamp<LONG>(p.y + step(rng), 0, 2999);
      curve->points.push_back(p);
    }
    curve->UpdateBounds();
    m.currentLayer->AddShape(curve);
    curve->complete = true;
  }
  BenchFile(m, "20 free-hand curves of 32000 points");
}

std::vector<uint8_t> Dib(int w, int h, int bits) {
  const uint32_t stride = static_cast<uint32_t>((w * bits + 31) / 32 * 4);
  std::vector<uint8_t> d(40 + stride * static_cast<uint32_t>(h));
  RecordWriter hdr(d);
  d.clear();
  hdr.u32(40), hdr.i32(w), hdr.i32(h), hdr.u16(1), hdr.u16(static_cast<uint16_t>(bits));
  hdr.zeros(24);
  d.resize(40 + stride * static_cast<uint32_t>(h));
  std::mt19937 rng(9);
  for (size_t i = 40; i < d.size(); ++i) d[i] = static_cast<uint8_t>(rng());
  return d;
}

void BenchStatistics() {
  for (int bits : {24, 48}) {
    const auto dib = Dib(4000, 3000, bits);
    CMeasureManager m(reinterpret_cast<HWND>(4), nullptr);
    m.SetImageRect(RECT{0, 0, 3999, 2999});
    m.NewLayer(nullptr);
    m.SetImage(dib.data());
    auto* disc = new Circle(CIRCLE1, POINT{2000, 1500});
    disc->points[1] = {2000 + 1000, 1500};
    auto* ring = new Circle(ANNULUS, POINT{2000, 1500});
    ring->points[1] = {2000 + 500, 1500};
    ring->points[2] = {2000 + 1000, 1500};
    ring->pointCount = 3;
    for (Shape* s : {static_cast<Shape*>(disc), static_cast<Shape*>(ring)}) {
      m.currentLayer->AddShape(s);
      s->complete = true;
    }
    for (Circle* c : {disc, ring}) {
      std::vector<double> t;
      PixelStats st;
      for (int i = 0; i < 5; ++i) {
        auto t0 = Clock::now();
        c->GetPixelStats(st);
        t.push_back(Ms(t0, Clock::now()));
      }
      const double mpix = st.count / 1e6;
      std::printf("target pixel statistics of a %s at %d bits (%.2f Mpixel): %.0f Mpixel/s (goal > 50 Mpixel/s)\n",
                  c == disc ? "disc" : "ring", bits, mpix, mpix / (Median(t) / 1000));
    }
    // Polygons filling the 4000 × 3000 box: a star of n vertices about the centre, radii alternating.
    if (bits != 24) continue;
    for (int n : {10, 1000, 32768}) {
      auto* poly = new Poly(6, POINT{0, 0}, 0);
      poly->points.clear();
      for (int i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265358979 * i / n, r = i % 2 ? 0.8 : 1.0;
        poly->points.push_back(POINT{static_cast<LONG>(2000 + 2000 * r * std::cos(a)), static_cast<LONG>(1500 + 1500 * r * std::sin(a))});
      }
      poly->points[0].y = 0, poly->points[1].y = 2999;  // the box reaches both edges
      poly->UpdateBounds();
      m.currentLayer->AddShape(poly);
      poly->complete = true;
      std::vector<double> t;
      PixelStats st;
      for (int i = 0; i < 5; ++i) {
        auto t0 = Clock::now();
        poly->GetPixelStats(st);
        t.push_back(Ms(t0, Clock::now()));
      }
      std::printf("target pixel statistics of a %d-vertex polygon in a 4000 x 3000 box (%.2f Mpixel): %.1f ms, %.0f Mpixel/s "
                  "(goal > 50 Mpixel/s)\n", n, st.count / 1e6, Median(t), st.count / 1e6 / (Median(t) / 1000));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  MessageQueue::Instance().AttachToThisThread();
  // One figure alone when named ("hits", "repaint", "records", "statistics"), for profiling.
  const std::string only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "hits") BenchHits();
  if (only.empty() || only == "repaint") BenchRepaint();
  if (only.empty() || only == "records") BenchRecords();
  if (only.empty() || only == "statistics") BenchStatistics();
  return 0;
}
