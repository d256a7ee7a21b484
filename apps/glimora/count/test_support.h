// What the counting tests share: a scene of dark objects drawn in code, and a workbook read back by the
// system Python (openpyxl for the cells, zipfile for the pictures).
#pragma once

#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "image/dib.h"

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

// Runs the system Python over a workbook: every cell with its type and number format (openpyxl), then
// each picture's anchor cell and size in points and the kind of its file (the drawing part, read with
// zipfile as a second, independent reader).
inline std::string ReadWorkbook(const std::string& path) {
  static const char* script = R"py(import openpyxl, sys, zipfile, re
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in ws.iter_rows():
  for c in row:
    if c.value is not None:
      print('%s %s %r %s' % (c.coordinate, c.data_type, c.value, c.number_format))
for k, d in sorted(ws.column_dimensions.items()):
  if d.width: print('width %s %.1f' % (k, d.width))
z = zipfile.ZipFile(sys.argv[1])
for n in sorted(z.namelist()):
  if n.startswith('xl/media/'): print('media', n.rsplit('.', 1)[1])
  if n.startswith('xl/drawings/drawing'):
    x = z.read(n).decode()
    fr = re.search(r'<xdr:from><xdr:col>(\d+)</xdr:col>.*?<xdr:row>(\d+)</xdr:row>', x)
    ext = re.search(r'<a:ext cx="(\d+)" cy="(\d+)"', x)
    print('picture at col %s row %s size %.2f x %.2f pt' % (fr.group(1), fr.group(2), int(ext.group(1)) / 12700, int(ext.group(2)) / 12700))
)py";
  QTemporaryDir dir;
  const std::string py = dir.path().toStdString() + "/read.py";
  std::ofstream(py) << script;
  FILE* p = popen((std::string(COUNT_PYTHON) + " " + py + " '" + path + "' 2>&1").c_str(), "r");
  std::string out;
  char buf[4096];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  return out;
}

}  // namespace count_testing
