// The exports of the measurement table: rows formatted by the table's column rules, the CSV file, the HTML
// table opened in the browser, the Excel workbook (a real .xlsx file) and the CSV record file; and the
// segment-value export of polygons and curves.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "measure/services.h"
#include "platform/wstr.h"

class Shape;
class CLayer;
class CMeasureManager;

// One exported row: the texts of table columns 0 to 127 and the segment lengths separated by ";".
struct ExportRow {
  WString cells[128];
  WString segments;
};
struct ExportTable {
  std::vector<ExportRow> rows;
  bool calibrated = false;
};
struct ExportColumns {
  TableColumn columns[128];
  // Whether column i is written: enabled and, except column 0, of a type other than 0.
  bool Written(int i) const { return columns[i].enabled && (i == 0 || columns[i].type != 0); }
};

// The text of a built-in table column (1 to 25) of an object; false when the object has no such value.
bool FormatTableCell(const Shape& s, int type, WString& t);
bool FormatShapeRow(const Shape& s, int ordinal, ExportRow& row);
// The segment lengths of polygons, curves and multi-segment lines joined by ";" (at most 1023 units).
WString ExportSegments(const Shape& s);
// The rows of a layer as the measurement table shows them (object rows, rows of user-defined objects, the
// statistics rows of the row types); the table installs the source. Without it: one row per listed object,
// then the six statistics rows when there are object rows.
// Called by the table exports before a file is asked for, with the manager whose layers they write; false (the
// user cancelled) ends the export. The table sets it: the values its rows lack are made first.
using ExportPreparer = std::function<bool(const CMeasureManager&)>;
void SetExportPreparer(ExportPreparer preparer);
using TableRowSource = std::function<void(const CLayer&, std::vector<ExportRow>&)>;
void SetTableRowSource(TableRowSource source);
void GetExportRows(const CLayer& layer, std::vector<ExportRow>& out);
// The table configuration with every column after column 0 that is empty in all rows disabled.
ExportColumns BuildExportColumns(const std::vector<ExportRow>& rows);

// A cell of a CSV file: quoted when it holds "," or a double quote; a leading = + - @ tab or CR neutralised
// with an apostrophe, so that a spreadsheet does not run it as a formula.
std::string CsvCell(WStringView text, bool utf8);
bool WriteCsvCell(FILE* f, WStringView text, bool utf8);
bool AppendShapeRows(FILE* f, bool utf8, const std::vector<Shape*>& list);
// Appends the rows of the objects to the measurement pane's record file.
void AppendMeasurementsToFile(const std::vector<Shape*>& list);

// The exports ask where the file goes and write it through a temporary file beside it (a failure says so and
// leaves an existing file as it was); the HTML and Excel files are then opened with the desktop's program,
// and when none opens them the user is told where they are.
// A column's header as the Excel and CSV files write it: with the unit of its values in brackets when units
// are shown (lengths and areas only when calibrated; angles always).
WString ExportHeader(const TableColumn& c, bool calibrated);
// The whole CSV file of a manager's layers (what ExportCsv writes).
std::string CsvExportText(const CMeasureManager& m, bool utf8);
void ExportCsv(CMeasureManager* m);
// The HTML table of a manager's layers, with every name and text escaped.
std::string HtmlExportText(const CMeasureManager& m);
// Writes the HTML table to the chosen file and opens it; the path, or empty when cancelled or not written.
std::string ExportHtml(CMeasureManager* m);
WString EscapeHtml(WStringView text);

// The letters of an Excel column counted from 0 (A ... Z, AA ... ZZ, AAA ...).
std::string ExcelColumnName(int h);
// Writes the tables as the first worksheet of a new workbook; false when the file cannot be written.
bool WriteExcelWorkbook(const std::string& path, const std::vector<ExportTable>& tables);
// The current layer of the manager to a new workbook, opened with the desktop's program; the path or empty.
std::string ExportLayerToExcel(CMeasureManager* m);

// Segment lengths (lengths) or vertex angles of an object: mode 0 clipboard, 1 CSV file, 2 Excel workbook.
WString SegmentValuesText(const Shape& s, bool lengths);
void ExportSegmentValues(const Shape& s, bool lengths, int mode);
bool WriteSegmentWorkbook(const std::string& path, const Shape& s, bool lengths);
