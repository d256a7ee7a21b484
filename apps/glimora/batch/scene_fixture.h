// Pictures for the batch tests and walk: a textured scene whose overlapping cuts stitch, and frames of it
// blurred in bands for focus stacking.
#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <random>

namespace batch_fixtures {

// A textured scene: shading, blobs and lines in many colours, fine noise; the same seed gives the same scene.
inline QImage Scene(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  auto u = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  QImage img(w, h, QImage::Format_RGB888);
  QPainter p(&img);
  QLinearGradient g(0, 0, w, h);
  g.setColorAt(0, QColor(90, 120, 160));
  g.setColorAt(1, QColor(200, 170, 90));
  p.fillRect(img.rect(), g);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < w * h / 400; ++i) {
    const QColor c(u(0, 255), u(0, 255), u(0, 255));
    const QPoint at(u(0, w), u(0, h));
    const int r = u(2, 18);
    if (i % 3 == 0) {
      p.setPen(QPen(c, u(1, 3)));
      p.drawLine(at, at + QPoint(u(-3 * r, 3 * r), u(-3 * r, 3 * r)));
    } else {
      p.setPen(QPen(c, 2));
      p.setBrush(i % 3 == 1 ? QBrush(c) : QBrush());
      p.drawEllipse(at, r, r);
    }
  }
  p.end();
  for (int y = 0; y < h; ++y) {
    uint8_t* row = img.scanLine(y);
    for (int x = 0; x < 3 * w; ++x) row[x] = static_cast<uint8_t>(std::clamp(row[x] + u(-5, 5), 0, 255));
  }
  return img;
}

// The scene sharp in the `band`-th of `bands` upright strips and box-blurred elsewhere: a frame of a focus stack.
inline QImage SharpBand(const QImage& sharp, int band, int bands) {
  const QImage in = sharp.convertToFormat(QImage::Format_RGB888);
  QImage out = in.copy();
  const int w = in.width(), h = in.height(), r = 3, x0 = band * w / bands, x1 = (band + 1) * w / bands;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = out.scanLine(y);
    for (int x = 0; x < w; ++x) {
      if (x >= x0 && x < x1) continue;
      int sum[3] = {0, 0, 0}, n = 0;
      for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy) {
        const uint8_t* src = in.constScanLine(yy);
        for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx, ++n)
          for (int c = 0; c < 3; ++c) sum[c] += src[3 * xx + c];
      }
      for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<uint8_t>(sum[c] / n);
    }
  }
  return out;
}

}  // namespace batch_fixtures
