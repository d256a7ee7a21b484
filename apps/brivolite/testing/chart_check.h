// Whether an image shows the emulated camera's test chart upright and unmirrored: the red, green and blue
// patches at the left of its top row where the chart has them (upside down the grey lane of the moving disc
// lies there, mirrored the zone plate).
#pragma once

#include <QImage>
#include <QString>

#include "testing/scene.h"

// Empty when upright; else what is out of place.
inline QString chartOutOfPlace(const QImage& shown) {
  using brivo::testing::ChartPatch;
  using brivo::testing::Scene;
  if (shown.isNull()) return "no image";
  const QImage image = shown.convertToFormat(QImage::Format_RGB888);
  static const char* kNames[] = {"red", "green", "blue"};
  QString wrong;
  for (int i = 0; i < 3; ++i) {
    const ChartPatch& p = Scene::ChartPatches()[size_t(i)];
    // The middle of the patch, in the image's pixels.
    const int x0 = int((p.x0 * 0.7f + p.x1 * 0.3f) * float(image.width()));
    const int x1 = int((p.x0 * 0.3f + p.x1 * 0.7f) * float(image.width()));
    const int y0 = int((p.y0 * 0.7f + p.y1 * 0.3f) * float(image.height()));
    const int y1 = int((p.y0 * 0.3f + p.y1 * 0.7f) * float(image.height()));
    double sum[3] = {0, 0, 0};
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 3; ++c) sum[c] += image.constScanLine(y)[x * 3 + c];
    if (!(sum[i] > sum[(i + 1) % 3] * 1.5 && sum[i] > sum[(i + 2) % 3] * 1.5))
      wrong += QString("%1 patch shows %2 %3 %4; ").arg(kNames[i]).arg(sum[0]).arg(sum[1]).arg(sum[2]);
  }
  return wrong;
}
