// A workbook read back by the system Python for the tests of every spreadsheet export (openpyxl for the
// cells, zipfile for the pictures).
#pragma once

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>

namespace workbook_testing {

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
  FILE* p = popen((std::string(WORKBOOK_PYTHON) + " " + py + " '" + path + "' 2>&1").c_str(), "r");
  std::string out;
  char buf[4096];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  return out;
}

}  // namespace workbook_testing
