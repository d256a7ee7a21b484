// New spreadsheet workbooks for the exports that hand a table to the user's spreadsheet program: one sheet of
// texts, numbers and pictures written as an .xlsx file with libxlsxwriter, saved completely or not at all,
// then opened with the desktop's default program. A failure to write or to open the file is what the user
// hears of, with its reason.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/wstr.h"

namespace workbook {

class Workbook {
 public:
  // Cells by 0-based row and column.
  void Text(uint32_t row, uint16_t column, WStringView text);
  void Number(uint32_t row, uint16_t column, double value);
  // A picture (BMP, PNG or JPEG bytes of a picture of that pixel size) with its top-left corner at the
  // cell, shown at the size in points, its aspect ratio locked.
  void Picture(uint32_t row, uint16_t column, std::vector<uint8_t> bytes, int pixelWidth, int pixelHeight,
               double widthPoints, double heightPoints);
  // Every column as wide as its longest text or number (as the spreadsheet's AutoFit makes it).
  void FitColumns() { fit_ = true; }
  // A column of this width in characters (over what FitColumns gives it).
  void ColumnWidth(uint16_t column, double characters) { columnWidths_[column] = characters; }

  // Writes the workbook to the path through a temporary file beside it, renamed over the path once it is
  // complete; false with the reason when that fails (a file already at the path then stays as it was).
  bool Save(const WString& path, std::string& why) const;

 private:
  struct Cell {
    bool number = false;
    std::string text;  // UTF-8
    double value = 0;
  };
  struct Pic {
    uint32_t row;
    uint16_t column;
    std::vector<uint8_t> bytes;
    double xScale, yScale;
  };
  std::map<std::pair<uint32_t, uint16_t>, Cell> cells_;
  std::vector<Pic> pictures_;
  bool fit_ = false;
  std::map<uint16_t, double> columnWidths_;
};

// A picture's points from pixels as the spreadsheet shows a 96 DPI picture: 3/4 of a point a pixel.
constexpr double kPointsPerPixel = 0.75;

// A packed 24-bit DIB as the bytes of a .bmp file (the 14-byte file header before the block), with its
// vertical resolution set to the horizontal one; the caller's block is not changed. Empty for no DIB.
std::vector<uint8_t> BitmapFileBytes(const void* dib);

struct ExportOutcome {
  bool written = false;
  bool opened = false;
  WString path;
  std::string why;  // what failed
};

// Saves the workbook as <stem>.xlsx in a new folder of the program's temporary folder and opens it with the
// desktop's program for its type (ShellOps). The outcome says how far it got.
ExportOutcome SaveAndOpen(const Workbook& book, WStringView stem);
// The warning of an outcome that did not end opened (empty for an opened file).
WString OutcomeText(const ExportOutcome& outcome);
// A warning box for an outcome that did not end opened: the file not written ("ids_xlsxwritefail") or not
// opened ("ids_xlsxopenfail"), each with the path and the reason. Nothing for an opened file.
void ReportOutcome(const ExportOutcome& outcome);

}  // namespace workbook
