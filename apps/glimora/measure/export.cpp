/*
 * Turns measured shapes into rows of text cells and writes them as CSV, HTML or Excel files, as
 * lines appended to a record file, or as clipboard text. A shape goes through FormatShapeRow into
 * GetExportRows, which adds statistics; BuildExportColumns then drops empty columns, and a writer
 * produces the output. The layer exports run the preparer hook before reading rows, then choose a
 * path with AskExportFile and save through FinishExport. Column choice, units and encoding come
 * from the shared table configuration and settings, and two replaceable hooks are kept as globals.
 */
#include "measure/export.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

#include "measure/manager.h"
#include "measure/shape.h"
#include "platform/clipboard.h"
#include "platform/codepage.h"
#include "platform/shellops.h"
#include "safefile/safefile.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"
#include "workbook/workbook.h"

namespace {

WString Cut(const WString& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// Maps a built-in column type to the shape's formatter. False means that the shape has no such
// value or that the type is outside 1 to 25; FormatShapeRow then tries a user column of the same
// type.
bool CellText(const Shape& s, int type, WString& t) {
  switch (type) {
    case 1: return s.GetDisplayName(t);
    case 2: return s.FormatCenter(t);
    case 3: return s.FormatDiameter(t);
    case 4: return s.FormatArea(t);
    case 5: return s.FormatLength(t);
    case 6: return s.FormatAngle(t);
    case 7: return s.FormatStartPoint(t);
    case 8: return s.FormatEndPoint(t);
    case 9: return s.FormatDistance(t);
    case 10: return s.FormatWidth(t);
    case 11: return s.FormatHeight(t);
    case 12: return s.FormatEccentricity(t);
    case 13: return s.FormatMeanSegmentAngle(t);
    case 14: return s.FormatMeanSegmentLength(t);
    // The angle deviation is tried only when the shape gives no length deviation, so one column
    // serves both.
    case 15: return s.FormatSegmentLengthStdDev(t) || s.FormatSegmentAngleStdDev(t);
    case 16: return s.FormatRadius(t);
    case 17: return s.FormatHollowness(t);
    case 18: return s.FormatProfileDegree(t);
    case 19: return s.FormatFlatnessRatio(t);
    case 20: return s.FormatPerimeter(t);
    case 21: return s.FormatTotalLength(t);
    case 22: return s.FormatSegmentCount(t);
    case 23: return s.FormatEdgeCount(t);
    case 24: return s.FormatMeanIntensity(t, false);
    case 25: return s.FormatTypeName(t);
    default: return false;
  }
}

// This test and the next two decide which unit ExportHeader puts behind a heading. Besides the
// fixed types they look through the user-defined ones, where unitKind 1 marks a length, 2 an angle
// and 3 an area.
bool IsLengthColumn(int t) {
  if (t == 3 || t == 5 || t == 9 || t == 10 || t == 11 || t == 14 || t == 16 || t == 21) return true;
  for (const auto& u : TableConfig().userTypes)
    if (u.id == t && u.unitKind == 1) return true;
  return false;
}
bool IsAreaColumn(int t) {
  if (t == 4) return true;
  for (const auto& u : TableConfig().userTypes)
    if (u.id == t && u.unitKind == 3) return true;
  return false;
}
bool IsAngleColumn(int t) {
  if (t == 6 || t == 13) return true;
  for (const auto& u : TableConfig().userTypes)
    if (u.id == t && u.unitKind == 2) return true;
  return false;
}

std::string Encode(WStringView text, bool utf8) { return utf8 ? WToUtf8(text) : WToNarrow(text); }

// The file an export goes to, chosen in the save dialog (overwriting asks first); none when cancelled.
std::optional<std::string> AskExportFile(const char16_t* filter, const char16_t* extension) {
  FileDialogRequest req;
  req.filter = filter;
  req.defaultExt = extension;
  req.overwritePrompt = true;
  const auto path = FileDialogs().Save(nullptr, req);
  if (!path) return std::nullopt;
  // Export paths travel as UTF-8 from here on and are converted back to wide text for messages,
  // the shell and the workbook.
  return WToUtf8(*path);
}

// Saves the chosen file (a failed save keeps the file it would have replaced); a failure says which file could
// not be saved. With open, the desktop's program for the file's type shows it, and when there is none the user
// is told where the file is.
bool FinishExport(const std::string& path, const std::function<bool(const std::string&)>& save, bool open) {
  if (!save(path)) {
    AfxMessageBox(Format(u"%s: %s", Tr("ids_errsavefile"), Utf8ToW(path)), MB_OK | MB_ICONWARNING);
    return false;
  }
  // A file that cannot be opened still counts as exported: the user gets a notice and the result
  // stays true, because the save has already succeeded.
  if (open && !ShellOps().Open(Utf8ToW(path)))
    AfxMessageBox(Format(u"%s\n%s", Tr("ids_exportnoprogram"), Utf8ToW(path)), MB_OK | MB_ICONINFORMATION);
  return true;
}

// Wraps finished bytes in a save callback for the overload above. Capturing by reference is fine
// because the callback runs before this call returns.
bool FinishExport(const std::string& path, const std::string& bytes, bool open) {
  return FinishExport(path, [&](const std::string& p) { return bool(safefile::WriteFile(p, bytes)); }, open);
}

constexpr const char16_t* kCsvFilter = u"CSV File (*.csv)|*.csv|All Files (*.*)|*.*||";
constexpr const char16_t* kExcelFilter = u"Excel Workbook (*.xlsx)|*.xlsx|All Files (*.*)|*.*||";

// The statistics rows of a layer's object rows: per numeric column the count, mean, maximum, minimum and the
// two standard deviations of the cells that hold one number.
void AppendStatistics(std::vector<ExportRow>& out, size_t first) {
  static const char* const titles[6] = {"ids_count", "ids_mean", "ids_max", "ids_min", "ids_stddev",
                                        "ids_sampstddev"};
  std::vector<ExportRow> stats(6);
  for (int i = 0; i < 6; ++i) stats[static_cast<size_t>(i)].cells[0] = Tr(titles[i]);
  for (int c = 1; c < 128; ++c) {
    std::vector<double> v;
    for (size_t r = first; r < out.size(); ++r) {
      const std::string s = WToUtf8(out[r].cells[c]);
      if (s.empty()) continue;
      char* end = nullptr;
      const double x = std::strtod(s.c_str(), &end);
      // The whole cell must parse as a number, so a cell such as "3;4" is left out. strtod also
      // accepts "inf" and "nan", which isfinite keeps away from the sums.
      if (end && *end == 0 && std::isfinite(x)) v.push_back(x);
    }
    if (v.empty()) continue;
    double sum = 0, mx = v[0], mn = v[0];
    for (double x : v) sum += x, mx = std::max(mx, x), mn = std::min(mn, x);
    const double mean = sum / static_cast<double>(v.size());
    double ss = 0;
    for (double x : v) ss += (x - mean) * (x - mean);
    const double n = static_cast<double>(v.size());
    stats[0].cells[c] = Format(u"%u", static_cast<unsigned>(v.size()));
    stats[1].cells[c] = FormatSingle(mean);
    stats[2].cells[c] = FormatSingle(mx);
    stats[3].cells[c] = FormatSingle(mn);
    // The first deviation divides by n and the second by n - 1. For 2, 4 and 6 the mean is 4 and
    // ss is 8, which gives about 1.63 and exactly 2. With a single value the second would divide
    // by zero, so its cell stays empty.
    stats[4].cells[c] = FormatSingle(std::sqrt(ss / n));
    if (v.size() > 1) stats[5].cells[c] = FormatSingle(std::sqrt(ss / (n - 1)));
  }
  // The rows are added only after every column has been evaluated; added earlier, they would be
  // read as further measurements.
  out.insert(out.end(), stats.begin(), stats.end());
}

std::vector<ExportRow> AllRows(const CMeasureManager& m) {
  std::vector<ExportRow> rows;
  for (const auto& l : m.layers) GetExportRows(*l, rows);
  return rows;
}

// Lengths and areas get their unit in a heading only when the manager has a resolution above the
// rounding threshold and the current unit has a positive ratio.
bool Calibrated(const CMeasureManager& m) { return m.resolution > DBL_EPSILON && CurrentUnit().ratio > 0; }

}  // namespace

bool FormatTableCell(const Shape& s, int type, WString& t) { return CellText(s, type, t); }

// Fills the cells at the indexes of the configured columns; disabled columns leave an empty cell,
// so an index means the same column in the row and in the configuration. The ordinal is zero-based
// here and shown from 1.
bool FormatShapeRow(const Shape& s, int ordinal, ExportRow& row) {
  row = ExportRow{};
  const MeasureTableConfig& cfg = TableConfig();
  for (int i = 0; i < 128; ++i) {
    const TableColumn& c = cfg.columns[i];
    if (!c.enabled) continue;
    WString t;
    if (c.type == 0) {
      // Type 0 is the running number and is written in column 0 only; in any other position it
      // gives an empty cell.
      if (i == 0) t = Format(u"%d", ordinal + 1);
    } else if (c.type >= 1 && c.type <= 25) {
      if (!CellText(s, c.type, t)) {
        // A formatter that returned false may have left text behind, so it is cleared before the
        // user column is tried.
        t.clear();
        FormatUserColumn(s, c.type, t);
      }
    } else {
      FormatUserColumn(s, c.type, t);
    }
    row.cells[i] = Cut(t, 127);
  }
  row.segments = ExportSegments(s);
  return true;
}

// Joins the segment lengths with semicolons for kinds 6, 17 and 19; other kinds give an empty
// text. The list ends at the first segment that has no length. WriteExcelWorkbook splits the text
// again at the semicolons.
WString ExportSegments(const Shape& s) {
  WString out;
  const int k = s.GetObjectKind();
  if (k != 6 && k != 17 && k != 19) return out;
  const int n = s.GetSegmentCount();
  for (int j = 0; j < n; ++j) {
    double v;
    if (!s.GetSegmentLength(j, v)) break;
    const WString t = FormatSingle(v);
    const size_t add = t.size() + (out.empty() ? 0 : 1);
    // Keeps the text below 1024 characters, counting the separator. A value that would reach the
    // limit is left out whole, so no number is cut in the middle.
    if (out.size() + add >= 1024) continue;
    if (!out.empty()) out += u";";
    out += t;
  }
  return out;
}

namespace {
TableRowSource g_tableRows;
ExportPreparer g_prepare;
// Without a preparer an export goes ahead. With one, a false result stops the export before any
// row is read or a dialog opens.
bool prepared(const CMeasureManager& m) { return !g_prepare || g_prepare(m); }
}  // namespace

// An installed source takes over GetExportRows completely, statistics included; setting an empty
// one brings back the built-in rows.
void SetTableRowSource(TableRowSource source) { g_tableRows = std::move(source); }
void SetExportPreparer(ExportPreparer preparer) { g_prepare = std::move(preparer); }

void GetExportRows(const CLayer& layer, std::vector<ExportRow>& out) {
  if (g_tableRows) return g_tableRows(layer, out);
  const size_t first = out.size();
  int ordinal = 0;
  for (const auto& o : layer.objects) {
    const int k = o->GetObjectKind();
    // Objects of these kinds get no row. The ordinal advances only for exported objects, so the
    // numbering has no gaps.
    if (k == 7 || k == 15 || k == 18) continue;
    ExportRow r;
    FormatShapeRow(*o, ordinal++, r);
    out.push_back(std::move(r));
  }
  // A layer without exported objects adds nothing at all, not even statistics; HtmlExportText
  // relies on this to leave such a layer out.
  if (out.size() > first) AppendStatistics(out, first);
}

ExportColumns BuildExportColumns(const std::vector<ExportRow>& rows) {
  ExportColumns c;
  const MeasureTableConfig& cfg = TableConfig();
  for (int i = 0; i < 128; ++i) c.columns[i] = cfg.columns[i];
  // Starts at 1 so that column 0, with the numbers and the statistics titles, keeps its configured
  // state. Any other column is switched off when no row has text in it. Pass the rows of all
  // layers together, or the layers would end up with different columns.
  for (int i = 1; i < 128; ++i) {
    const bool any = std::any_of(rows.begin(), rows.end(), [&](const ExportRow& r) { return !r.cells[i].empty(); });
    if (!any) c.columns[i].enabled = false;
  }
  return c;
}

std::string CsvCell(WStringView text, bool utf8) {
  WString t(text);
  // A spreadsheet may take a cell that starts with one of these characters for a formula, so an
  // apostrophe goes in front. This happens before quoting, so the apostrophe lands inside the
  // quotes: =A,B becomes "'=A,B".
  if (!t.empty() && (t[0] == u'=' || t[0] == u'+' || t[0] == u'-' || t[0] == u'@' || t[0] == u'\t' || t[0] == u'\r'))
    t.insert(t.begin(), u'\'');
  if (t.find(u',') != WString::npos || t.find(u'"') != WString::npos) {
    WString q = u"\"";
    for (char16_t c : t) {
      // A quote inside a quoted cell is doubled, so a"b is written as "a""b".
      if (c == u'"') q += u'"';
      q += c;
    }
    q += u'"';
    t = q;
  }
  return Encode(t, utf8);
}

bool WriteCsvCell(FILE* f, WStringView text, bool utf8) {
  const std::string s = CsvCell(text, utf8);
  return s.empty() || std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

bool AppendShapeRows(FILE* f, bool utf8, const std::vector<Shape*>& list) {
  const MeasureTableConfig& cfg = TableConfig();
  for (const Shape* s : list) {
    ExportRow row;
    FormatShapeRow(*s, 0, row);
    bool first = true;
    for (int i = 0; i < 128; ++i) {
      // Types 0 and 1, the running number and the display name, are left out of the record lines;
      // this is why the callers can pass ordinal 0 above.
      if (!cfg.columns[i].enabled || cfg.columns[i].type <= 1) continue;
      if (!first && std::fputc(',', f) == EOF) return false;
      first = false;
      if (!WriteCsvCell(f, row.cells[i], utf8)) return false;
    }
    if (std::fputs("\r\n", f) == EOF) return false;
  }
  return true;
}

void AppendMeasurementsToFile(const std::vector<Shape*>& list) {
  const std::string& path = Settings().recordFile;
  if (path.empty() || list.empty()) return;
  // Append mode sends each write to the end of the file, while the plus allows the first bytes to
  // be read back.
  FILE* f = std::fopen(path.c_str(), "a+b");
  if (!f) {
    AfxMessageBox(Tr("ids_errgeneric"), MB_OK | MB_ICONWARNING);
    return;
  }
  std::fseek(f, 0, SEEK_END);
  bool utf8 = Settings().csvUtf8;
  if (std::ftell(f) > 0) {
    unsigned char bom[3] = {};
    std::fseek(f, 0, SEEK_SET);
    // A file with content keeps its own encoding whatever the setting says: UTF-8 if it starts
    // with the byte order mark, else the narrow code page. The setting counts only for a new or
    // empty file, which then receives the mark.
    utf8 = std::fread(bom, 1, 3, f) == 3 && bom[0] == 0xEF && bom[1] == 0xBB && bom[2] == 0xBF;
    // C requires a repositioning call between reading and writing on the same stream.
    std::fseek(f, 0, SEEK_END);
  } else if (utf8) {
    std::fwrite("\xEF\xBB\xBF", 1, 3, f);
  }
  const bool ok = AppendShapeRows(f, utf8, list);
  // fclose stands first in the condition so that it runs even after a failed write; it also
  // reports errors from flushing buffered data.
  if (std::fclose(f) != 0 || !ok) AfxMessageBox(Tr("ids_errgeneric"), MB_OK | MB_ICONWARNING);
}

WString ExportHeader(const TableColumn& c, bool calibrated) {
  WString header = c.header;
  if (!Settings().drawSizeUnit) return header;
  const LengthUnit& lu = CurrentUnit();
  // Takes the first name that is not empty: abbreviation, then code, then full name. With the unit
  // mm, a length heading L becomes L(mm).
  const WString unit = !lu.abbreviation.empty() ? lu.abbreviation : !lu.code.empty() ? lu.code : lu.name;
  if (calibrated && IsLengthColumn(c.type)) header += u"(" + unit + u")";
  else if (calibrated && IsAreaColumn(c.type)) header += u"(" + unit + Tr("ids_square") + u")";
  static const char* const angleSyms[3] = {"ids_anglesym0", "ids_anglesym1", "ids_anglesym2"};
  // Angles do not depend on calibration, so their symbol is added either way. The clamp keeps a
  // setting outside 0 to 2 from indexing past the table.
  if (IsAngleColumn(c.type)) header = Format(u"%s(%s)", header, Tr(angleSyms[std::clamp(Settings().angleUnit, 0, 2)]));
  return header;
}

std::string CsvExportText(const CMeasureManager& m, bool utf8) {
  const std::vector<ExportRow> rows = AllRows(m);
  // The empty result, without even a byte order mark, tells ExportCsv that there is nothing to
  // save, and no dialog appears.
  if (rows.empty()) return {};
  const ExportColumns cols = BuildExportColumns(rows);
  std::string out = utf8 ? "\xEF\xBB\xBF" : "";
  bool first = true;
  for (int i = 0; i < 128; ++i) {
    if (!cols.Written(i)) continue;
    if (!first) out += ',';
    first = false;
    out += Encode(ExportHeader(cols.columns[i], Calibrated(m)), utf8);
  }
  out += "\r\n";
  for (const ExportRow& r : rows) {
    first = true;
    for (int i = 0; i < 128; ++i) {
      // The heading loop uses the same test, which keeps each cell under its heading.
      if (!cols.Written(i)) continue;
      if (!first) out += ',';
      first = false;
      out += CsvCell(r.cells[i], utf8);
    }
    out += "\r\n";
  }
  return out;
}

void ExportCsv(CMeasureManager* m) {
  if (!m || !prepared(*m)) return;
  const std::string text = CsvExportText(*m, Settings().csvUtf8);
  if (text.empty()) return;
  if (const auto path = AskExportFile(kCsvFilter, u"csv"))
    FinishExport(*path, text, false);
}

WString EscapeHtml(WStringView text) {
  WString out;
  // Works in one pass over the input, so the ampersand of an inserted entity is not escaped again.
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string HtmlExportText(const CMeasureManager& m) {
  const ExportColumns cols = BuildExportColumns(AllRows(m));
  int written = 0;
  for (int i = 0; i < 128; ++i)
    if (cols.Written(i)) ++written;
  auto u8 = [](WStringView t) { return WToUtf8(EscapeHtml(t)); };
  std::string o;
  o += "<html><head>\r\n";
  o += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n";
  o += "</head><body><br>\r\n";
  o += "<table border=\"1\" align=\"center\" width=\"100%\">\r\n";
  o += "<tr align=\"center\"><th>" + u8(Tr("ids_layername")) + "</th>";
  for (int i = 0; i < 128; ++i)
    if (cols.Written(i)) o += "<th>" + u8(cols.columns[i].header) + "</th>";
  o += "</tr>\r\n";
  for (const auto& l : m.layers) {
    std::vector<ExportRow> rows;
    GetExportRows(*l, rows);
    if (rows.empty()) continue;
    const WString name = l->Name().empty() ? l->defaultName : l->Name();
    // The layer name spans all rows of its layer. It shares the table row with the first object,
    // so only later rows open their own.
    o += "<tr align=\"center\"><th rowspan=" + std::to_string(rows.size()) + ">" + u8(name) + "</th>";
    for (size_t r = 0; r < rows.size(); ++r) {
      if (r > 0) o += "<tr align=\"center\">";
      for (int i = 0; i < 128; ++i) {
        if (!cols.Written(i)) continue;
        const WString& c = rows[r].cells[i];
        // The filler for an empty cell bypasses the escaping, which would turn it into visible
        // text.
        o += "<td>" + (c.empty() ? std::string("&nbsp;") : u8(c)) + "</td>";
      }
      o += "</tr>\r\n";
    }
  }
  static const char* const angleKeys[3] = {"ids_angle0", "ids_angle1", "ids_angle2"};
  // The headings carry no units here, so the footer names them. Without calibration it names the
  // first entry of the unit list instead of the chosen unit. Its cell spans the written columns
  // plus the layer name column.
  const LengthUnit& unit = Calibrated(m) ? CurrentUnit() : LengthUnits()[0];
  o += "<tr><td align=\"right\" colspan=" + std::to_string(written + 1) + "><font size=-2>";
  o += u8(Tr("ids_lengthunit")) + ":" + u8(unit.name) + ", " + u8(Tr("ids_angleunit")) + ":" +
       u8(Tr(angleKeys[std::clamp(Settings().angleUnit, 0, 2)]));
  o += "</font></td></tr>\r\n";
  o += "</table></body></html>";
  return o;
}

std::string ExportHtml(CMeasureManager* m) {
  if (!m || !prepared(*m)) return {};
  const auto path = AskExportFile(u"HTML File (*.html)|*.html|All Files (*.*)|*.*||", u"html");
  if (!path) return {};
  const std::string text = HtmlExportText(*m);
  return FinishExport(*path, text, true) ? *path : std::string();
}

// Takes a zero-based index. Up to 25 there is one letter; then the first letter counts from 64,
// since it starts at 1: 26 gives AA and 701 gives ZZ.
std::string ExcelColumnName(int h) {
  std::string s;
  if (h < 26) {
    s += static_cast<char>(65 + h);
  } else if (h / 26 <= 26) {
    s += static_cast<char>(64 + h / 26);
    s += static_cast<char>(65 + h % 26);
  } else {
    s += static_cast<char>(64 + h / 676);
    s += static_cast<char>(64 + (h % 676) / 26);
    s += static_cast<char>(65 + (h % 676) % 26);
  }
  return s;
}

// Puts the rows of all tables one below the other on a single sheet under one heading row. The
// columns are chosen over all tables together, and the first table decides whether headings show
// length units.
bool WriteExcelWorkbook(const std::string& path, const std::vector<ExportTable>& tables) {
  std::vector<ExportRow> all;
  for (const auto& t : tables) all.insert(all.end(), t.rows.begin(), t.rows.end());
  const ExportColumns cols = BuildExportColumns(all);
  std::vector<int> written;  // column 0, the ordinal, is not exported to Excel
  for (int i = 1; i < 128; ++i)
    if (cols.Written(i)) written.push_back(i);
  workbook::Workbook book;
  std::vector<size_t> widths(written.size(), 8);
  const bool calibrated = !tables.empty() && tables.front().calibrated;
  for (size_t h = 0; h < written.size(); ++h) {
    const WString header = ExportHeader(cols.columns[written[h]], calibrated);
    book.Text(0, static_cast<uint16_t>(h), header);
    widths[h] = std::max(widths[h], header.size());
  }
  uint32_t row = 1;
  for (const ExportRow& r : all) {
    for (size_t h = 0; h < written.size(); ++h) {
      const WString& t = r.cells[written[h]];
      if (t.empty()) continue;
      book.Text(row, static_cast<uint16_t>(h), t);
      widths[h] = std::max(widths[h], t.size());
    }
    if (!r.segments.empty()) {
      size_t k = 0, start = 0;
      // Each segment length gets its own cell to the right of the table columns. For "12;7" the
      // first turn takes "12" and sets start to 3; the second finds no semicolon, takes "7" up to
      // the end and sets start to 5, past the size of 4, which ends the loop.
      while (start <= r.segments.size()) {
        const size_t end = std::min(r.segments.find(u';', start), r.segments.size());
        book.Text(row, static_cast<uint16_t>(written.size() + k), r.segments.substr(start, end - start));
        ++k;
        start = end + 1;
      }
    }
    ++row;
  }
  for (size_t h = 0; h < written.size(); ++h)
    book.ColumnWidth(static_cast<uint16_t>(h), static_cast<double>(widths[h]) + 2);
  std::string why;
  return book.Save(Utf8ToW(path), why);
}

std::string ExportLayerToExcel(CMeasureManager* m) {
  // The preparer is asked last, so it does not run when there is no current layer or the layer has
  // no objects.
  if (!m || !m->currentLayer || m->currentLayer->objects.empty() || !prepared(*m)) return {};
  ExportTable t;
  GetExportRows(*m->currentLayer, t.rows);
  t.calibrated = Calibrated(*m);
  const auto path = AskExportFile(kExcelFilter, u"xlsx");
  if (!path) return {};
  return FinishExport(*path, [&](const std::string& p) { return WriteExcelWorkbook(p, {t}); }, true) ? *path : std::string();
}

namespace {
// Returns one entry per segment, with an empty text where the shape gives no value, so the index
// still names the segment. Angles are converted with AngleFactor; lengths are used as they come.
std::vector<WString> SegmentValues(const Shape& s, bool lengths) {
  std::vector<WString> out;
  const int n = lengths ? s.GetSegmentCount() : s.GetSegmentAngleCount();
  for (int i = 0; i < n; ++i) {
    double v = 0;
    if (lengths ? s.GetSegmentLength(i, v) : s.GetSegmentAngle(i, v))
      out.push_back(FormatSingle(lengths ? v : v * AngleFactor()));
    else
      out.emplace_back();
  }
  return out;
}
}  // namespace

WString SegmentValuesText(const Shape& s, bool lengths) {
  WString t;
  for (const WString& v : SegmentValues(s, lengths)) {
    // Missing values are dropped here, so 3, none, 5 becomes "3,5". WriteSegmentWorkbook instead
    // leaves the second row blank and keeps 5 in the third.
    if (v.empty()) continue;
    if (!t.empty()) t += u",";
    t += v;
  }
  return t;
}

bool WriteSegmentWorkbook(const std::string& path, const Shape& s, bool lengths) {
  const std::vector<WString> values = SegmentValues(s, lengths);
  // Also true for a shape without segments, so no workbook is written in either case.
  if (std::all_of(values.begin(), values.end(), [](const WString& v) { return v.empty(); })) return false;
  workbook::Workbook book;
  for (size_t i = 0; i < values.size(); ++i)
    if (!values[i].empty()) book.Text(static_cast<uint32_t>(i), 0, values[i]);
  std::string why;
  return book.Save(Utf8ToW(path), why);
}

// Mode 2 writes a workbook, mode 0 fills the clipboard, and any other mode saves a CSV file in the
// narrow code page. Each path first checks that there is a value, so the user is not asked for a
// file that would stay empty.
void ExportSegmentValues(const Shape& s, bool lengths, int mode) {
  if (mode == 2) {
    if (SegmentValuesText(s, lengths).empty()) return;
    if (const auto path = AskExportFile(kExcelFilter, u"xlsx"))
      FinishExport(*path, [&](const std::string& p) { return WriteSegmentWorkbook(p, s, lengths); }, true);
    return;
  }
  const WString text = SegmentValuesText(s, lengths);
  if (text.empty()) return;
  if (mode == 0) {
    Clipboard().SetText(text);
    return;
  }
  const std::string narrow = WToNarrow(text);
  if (const auto path = AskExportFile(kCsvFilter, u"csv"))
    FinishExport(*path, narrow, false);
}
