// What the counting tests share: a scene of dark objects drawn in code, and the workbook reader.
#pragma once

#include <cstring>
#include <string>

#include "image/dib.h"
#include "workbook/workbook_test_support.h"

namespace count_testing {

// Dark objects of known sizes on a white ground, drawn from the top-left.
struct Scene {
  int width = 300, height = 260;
  PackedDib dib = PackedDib::Create(300, 260, 24);
  Scene() { std::memset(dib.bits(), 255, dib.stride() * static_cast<size_t>(height)); }
  void Dark(int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = dib.bits() + static_cast<size_t>(height - 1 - y) * dib.stride() + 3 * static_cast<size_t>(x);
    p[0] = p[1] = p[2] = 0;
  }
  void Light(int x, int y) {
    uint8_t* p = dib.bits() + static_cast<size_t>(height - 1 - y) * dib.stride() + 3 * static_cast<size_t>(x);
    p[0] = p[1] = p[2] = 255;
  }
  // A disc, a disc with a hole, an ellipse, a touching pair and a disc cut by the top border.
  void Standard() {
    Ellipse(60, 60, 20, 20);
    Ellipse(160, 60, 25, 25);
    Ellipse(160, 60, 10, 10, true);
    Ellipse(80, 170, 30, 15);
    Ellipse(200, 170, 15, 15);
    Ellipse(228, 170, 15, 15);
    Ellipse(270, 0, 20, 20);
  }
  // An ellipse with half axes a (across) and b (down) centred at (cx, cy), pixel centres inside.
  void Ellipse(double cx, double cy, double a, double b, bool light = false) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const double dx = (x - cx) / a, dy = (y - cy) / b;
        if (dx * dx + dy * dy <= 1) light ? Light(x, y) : Dark(x, y);
      }
  }
};

using workbook_testing::ReadWorkbook;

}  // namespace count_testing
