/*
 * Collects cells and pictures in memory, writes them as an .xlsx file with libxlsxwriter and opens
 * the result. Save writes to a temporary file and commits it only when every step has succeeded.
 * SaveAndOpen puts the file in a new temporary folder and records how far it got in an
 * ExportOutcome, from which OutcomeText and ReportOutcome make the user's message.
 */
#include "workbook/workbook.h"

#include <sys/stat.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstring>

#include "i18n/i18n.h"
#include "image/dib.h"
#include "platform/shellops.h"
#include "safefile/safefile.h"
#include "shell/helpers.h"
#include "widgets/msgbox.h"

namespace workbook {

// A later Text or Number at the same row and column replaces the earlier cell.
void Workbook::Text(uint32_t row, uint16_t column, WStringView text) {
  cells_[{row, column}] = Cell{false, WToUtf8(text), 0};
}

void Workbook::Number(uint32_t row, uint16_t column, double value) { cells_[{row, column}] = Cell{true, {}, value}; }

// A picture without bytes or with a size of zero or less is ignored, which also keeps the scale
// from dividing by zero. At 3/4 of a point a pixel, 200 pixels are 150 points, so asking for 75
// gives a scale of 0.5.
void Workbook::Picture(uint32_t row, uint16_t column, std::vector<uint8_t> bytes, int pixelWidth, int pixelHeight,
                       double widthPoints, double heightPoints) {
  if (bytes.empty() || pixelWidth <= 0 || pixelHeight <= 0) return;
  // The spreadsheet sizes a picture of 96 DPI at 3/4 of a point a pixel; the scale makes it the points asked.
  pictures_.push_back(Pic{row, column, std::move(bytes), widthPoints / (pixelWidth * kPointsPerPixel),
                          heightPoints / (pixelHeight * kPointsPerPixel)});
}

namespace {

// The width of a column in characters for its longest cell, as AutoFit makes it roughly.
double CellWidth(const std::string& utf8) {
  size_t chars = 0;
  // UTF-8 continuation bytes (10xxxxxx) are skipped, so characters are counted: "Größe" has 7
  // bytes but 5 characters, giving a width of 6.5.
  for (unsigned char c : utf8) chars += (c & 0xC0) != 0x80;
  return static_cast<double>(chars) + 1.5;
}

}  // namespace

bool Workbook::Save(const WString& path, std::string& why) const {
  // libxlsxwriter writes the temporary file by its name; a failed save keeps the file it would have replaced.
  safefile::Replacement file(WToUtf8(path));
  if (const safefile::Result r = file.Started(); !r) {
    why = r.Text();
    return false;
  }
  lxw_workbook* wb = workbook_new(file.TemporaryPath().c_str());
  if (!wb) {
    why = "the workbook could not be started";
    return false;
  }
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  std::map<uint16_t, double> widths;
  // A missing sheet becomes an error code rather than a return, so that the workbook is still
  // closed below.
  lxw_error err = ws ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
  for (const auto& [at, cell] : cells_) {
    if (err != LXW_NO_ERROR) break;
    if (cell.number) {
      err = worksheet_write_number(ws, at.first, at.second, cell.value, nullptr);
      char buf[64];
      // This text only measures the column; the cell keeps the full value. 1234.5 has 6 characters
      // and so a width of 7.5.
      std::snprintf(buf, sizeof buf, "%.15g", cell.value);
      widths[at.second] = std::max(widths[at.second], CellWidth(buf));
    } else {
      err = worksheet_write_string(ws, at.first, at.second, cell.text.c_str(), nullptr);
      widths[at.second] = std::max(widths[at.second], CellWidth(cell.text));
    }
  }
  // Fitted columns are never narrower than 8.43: a longest cell of 5 characters gives 8.43, one of
  // 20 gives 21.5.
  if (err == LXW_NO_ERROR && fit_)
    for (const auto& [column, width] : widths) worksheet_set_column(ws, column, column, std::max(width, 8.43), nullptr);
  // Set after the fitted widths, so an explicit width wins for its column.
  if (err == LXW_NO_ERROR)
    for (const auto& [column, width] : columnWidths_) worksheet_set_column(ws, column, column, width, nullptr);
  for (const Pic& p : pictures_) {
    if (err != LXW_NO_ERROR) break;
    lxw_image_options o{};
    o.x_scale = p.xScale;
    o.y_scale = p.yScale;
    o.object_position = LXW_OBJECT_MOVE_DONT_SIZE;
    err = worksheet_insert_image_buffer_opt(ws, p.row, p.column, p.bytes.data(), p.bytes.size(), &o);
  }
  // Closing writes the file and frees the workbook, so it must run after an error too, and before
  // Commit. The first error is the one reported.
  const lxw_error closed = workbook_close(wb);
  if (err == LXW_NO_ERROR) err = closed;
  if (err != LXW_NO_ERROR) {
    why = lxw_strerror(err);
    return false;
  }
  const safefile::Result r = file.Commit();
  if (!r) why = r.Text();
  return bool(r);
}

std::vector<uint8_t> BitmapFileBytes(const void* dib) {
  if (!dib) return {};
  BITMAPINFOHEADER h;
  // Copied rather than cast, so the block needs no particular alignment.
  std::memcpy(&h, dib, sizeof h);
  const size_t size = DibContentSize(dib);
  if (size == 0) return {};
  // Pixels start after the file header, the info header and the colour table: 14 + 40 + 4 * 256 =
  // 1078 for a 40-byte header with 256 colours, 54 with none.
  const size_t offset = 14 + h.biSize + 4u * DibColorCount(dib);
  std::vector<uint8_t> out(14 + size);
  auto put16 = [&](size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  // Low byte first, as the format wants: 1078 (0x436) is stored as 36 04 00 00.
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(14 + size));
  put32(10, static_cast<uint32_t>(offset));
  std::memcpy(out.data() + 14, dib, size);
  // The copy's vertical resolution follows the horizontal one; the caller's block stays as it is.
  std::memcpy(out.data() + 14 + offsetof(BITMAPINFOHEADER, biYPelsPerMeter), &h.biXPelsPerMeter, sizeof(LONG));
  return out;
}

ExportOutcome SaveAndOpen(const Workbook& book, WStringView stem) {
  ExportOutcome o;
  WString folder;
  // Mode 0700 keeps the exported data readable by the current user only.
  if (!MakeTempGuidPath(folder, u"Glimora") || mkdir(WToUtf8(folder).c_str(), 0700) != 0) {
    o.why = "no temporary folder";
    return o;
  }
  // The stem must be a plain file name; a slash in it would point into a folder that was not
  // created.
  o.path = folder + u"/" + WString(stem) + u".xlsx";
  if (!book.Save(o.path, o.why)) return o;
  o.written = true;
  o.opened = ShellOps().Open(o.path);
  if (!o.opened) o.why = "no program opens .xlsx files";
  return o;
}

WString OutcomeText(const ExportOutcome& o) {
  if (o.opened) return {};
  // The written flag tells a file that exists but did not open from one that could not be saved.
  // The path is empty when the folder failed.
  return Format(u"%s\n%s\n%s", i18n_string(o.written ? "ids_xlsxopenfail" : "ids_xlsxwritefail"), o.path, Utf8ToW(o.why));
}

void ReportOutcome(const ExportOutcome& o) {
  if (!o.opened) AfxMessageBox(OutcomeText(o), MB_OK | MB_ICONWARNING);
}

}  // namespace workbook
