/*
 * Drives the CSV, HTML and Excel exports by filling a layer with objects, producing the text or
 * workbook and comparing it with what lands in a scratch file. Save dialogs, message boxes and the
 * desktop's open command are replaced by scripted doubles, so a test queues its answers first,
 * runs the export and then inspects the recorded requests and calls. Workbooks are read back
 * through Python with openpyxl, which must therefore be installed. Expected captions come from Tr
 * rather than literals, so they follow the program's own texts.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "measure/export.h"
#include "measure/measure_test_support.h"
#include "measure/point.h"
#include "measure/rect.h"
#include "platform/shellops.h"
#include "widgets/filedlg.h"

namespace {

// The shell double is installed after the base fixture is set up and removed before the base is
// torn down, so the global pointer does not outlive the member it points to.
class Exports : public MeasureFixture {
 protected:
  void SetUp() override {
    MeasureFixture::SetUp();
    SetShellOps(&shell);
  }
  void TearDown() override {
    SetShellOps(nullptr);
    MeasureFixture::TearDown();
  }
  RecordingShellOps shell;
};

// Binary mode keeps the CR LF line ends and the byte-order mark intact for exact comparison. A
// file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs the system Python with openpyxl over a workbook and returns what it prints.
std::string ReadWorkbook(const std::string& path) {
  // Each sheet row becomes one line such as "A2=p1|B2=..."; empty cells are left out, so
  // neighbours in the output need not be neighbours in the sheet.
  const std::string script =
      "import openpyxl,sys\n"
      "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
      "for row in ws.iter_rows():\n"
      "  print('|'.join('%s=%s'%(c.coordinate,c.value) for c in row if c.value is not None))\n";
  const std::string py = ScratchPath("read_xlsx.py");
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before popen starts Python.
  std::ofstream(py) << script;
  const std::string cmd = std::string(MEASURE_PYTHON) + " " + py + " " + path;
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  while (p && fgets(buf, sizeof(buf), p)) out += buf;
  if (p) pclose(p);
  std::remove(py.c_str());
  return out;
}

}  // namespace

TEST_F(Exports, CsvCellsAreQuotedAndFormulaSignsNeutralised) {
  EXPECT_EQ(CsvCell(u"a,b", true), "\"a,b\"");
  EXPECT_EQ(CsvCell(u"say \"hi\"", true), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvCell(u"=SUM(A1)", true), "'=SUM(A1)");
  EXPECT_EQ(CsvCell(u"@x", true), "'@x");
  EXPECT_EQ(CsvCell(u"\tx", true), "'\tx");
  // Both rules apply to one cell: the minus sign gets its apostrophe first, then the comma causes
  // quoting, so the apostrophe ends up inside the quotes.
  EXPECT_EQ(CsvCell(u"-1,5", true), "\"'-1,5\"");
  // The same character takes one byte in the narrow encoding and two in UTF-8, which shows that
  // the flag reaches the conversion.
  EXPECT_EQ(CsvCell(u"\u00e9", false), "\xe9");
  EXPECT_EQ(CsvCell(u"\u00e9", true), "\xc3\xa9");
}

TEST_F(Exports, CsvFileHoldsTheHeaderAndTheNonEmptyColumns) {
  Add(new Point(POINT{3, 4}))->SetName(u"caf\u00e9");
  Add(new Point(POINT{5, 6}));
  Settings().csvUtf8 = true;
  const std::string csv = CsvExportText(*manager, true);
  // This must stop the test on failure, since substr(3) below throws when the text is shorter than
  // the byte-order mark.
  ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  std::istringstream lines(csv.substr(3));
  std::string header, first;
  // getline removes only the LF, so the CR of each line end stays and is part of the expected
  // strings.
  std::getline(lines, header);
  std::getline(lines, first);
  // Index, name, centre and type: the columns some row fills; the others are left out.
  EXPECT_EQ(header, WToUtf8(Tr("ids_index") + u"," + Tr("ids_name") + u"," + Tr("ids_sheet2") + u"," +
                            Tr("ids_type")) + "\r");
  // The centre holds a comma and so arrives quoted, while the name and type stay bare.
  EXPECT_EQ(first, "1,caf\xc3\xa9,\"(3.00, 4.00)\"," + WToUtf8(GetMeatypeName(2)) + "\r");
  EXPECT_NE(CsvExportText(*manager, false).find("1,caf\xe9,"), std::string::npos);

  ScopedFileDialogs dialogs;
  const std::string path = ScratchPath("table.csv");
  dialogs.dialogs.saveAnswers = {Utf8ToW(path)};
  ExportCsv(manager.get());
  EXPECT_EQ(ReadFile(path), csv);
  EXPECT_EQ(dialogs.dialogs.requests[0].filter, u"CSV File (*.csv)|*.csv|All Files (*.*)|*.*||");
  std::remove(path.c_str());
}

TEST_F(Exports, HtmlEscapesNamesAndSpansEachLayer) {
  Add(new Point(POINT{1, 1}))->SetName(u"<b>&\"x\"");
  Add(new Point(POINT{2, 2}));
  Add(new Point(POINT{3, 3}));
  layer->SetName(u"A&B");
  const std::string html = HtmlExportText(*manager);
  EXPECT_NE(html.find("<td>&lt;b&gt;&amp;&quot;x&quot;</td>"), std::string::npos);
  // The raw text must be absent from the whole page, not merely escaped in the one cell checked
  // above.
  EXPECT_EQ(html.find("<b>&"), std::string::npos);
  EXPECT_NE(html.find("<th rowspan=9>A&amp;B</th>"), std::string::npos);  // 3 objects and 6 statistics rows
  EXPECT_NE(html.find("<td>&nbsp;</td>"), std::string::npos);
  ScopedFileDialogs dialogs;
  const std::string path = ScratchPath("table.html");
  dialogs.dialogs.saveAnswers = {Utf8ToW(path)};
  EXPECT_EQ(ExportHtml(manager.get()), path);
  EXPECT_EQ(ReadFile(path), html);
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"open " + path}));
  EXPECT_TRUE(boxes.boxes.shown.empty());
  std::remove(path.c_str());
}

// The HTML and Excel exports go where the user says; with no program to open them the user is told where
// the file is; a file that cannot be written is told and leaves nothing behind, and an existing file that
// cannot be replaced stays as it was.
TEST_F(Exports, ExportsSayWhereTheFileIsOrWhyItIsNot) {
  Add(new Point(POINT{1, 1}));
  ScopedFileDialogs dialogs;
  // Makes the double report that no program opened the file, which should lead to a message but
  // still return the path.
  shell.answer = false;
  const std::string html = ScratchPath("shown.html"), book = ScratchPath("shown.xlsx");
  dialogs.dialogs.saveAnswers = {Utf8ToW(html), Utf8ToW(book)};
  EXPECT_EQ(ExportHtml(manager.get()), html);
  EXPECT_EQ(ExportLayerToExcel(manager.get()), book);
  ASSERT_EQ(boxes.boxes.shown.size(), 2u);
  EXPECT_NE(boxes.boxes.shown[0].text.find(Utf8ToW(html)), WString::npos);
  EXPECT_NE(boxes.boxes.shown[1].text.find(Utf8ToW(book)), WString::npos);
  EXPECT_EQ(dialogs.dialogs.requests[1].defaultExt, u"xlsx");
  EXPECT_FALSE(ReadWorkbook(book).empty());
  std::remove(html.c_str());
  std::remove(book.c_str());

  // Cancelled: nothing written, nothing said.
  boxes.boxes.shown.clear();
  // The two queued answers are used up, so this dialog ends as cancelled.
  EXPECT_EQ(ExportHtml(manager.get()), "");
  EXPECT_TRUE(boxes.boxes.shown.empty());
  // A folder that does not exist, and a name taken by a folder.
  const std::string folder = ScratchPath("taken.csv");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // The first path fails because its parent folder is absent, the second because a folder already
  // has the file's name.
  dialogs.dialogs.saveAnswers = {Utf8ToW(ScratchPath("missing/table.html")), Utf8ToW(folder)};
  EXPECT_EQ(ExportHtml(manager.get()), "");
  ExportCsv(manager.get());
  ASSERT_EQ(boxes.boxes.shown.size(), 2u);
  EXPECT_NE(boxes.boxes.shown[1].text.find(Tr("ids_errsavefile")), WString::npos);
  struct stat st {};
  // The folder must survive the failed export as a folder.
  EXPECT_TRUE(stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  const std::string name = folder.substr(folder.rfind('/') + 1);
  int left = 0;
  if (DIR* d = opendir(::testing::TempDir().c_str())) {
    while (dirent* e = readdir(d)) left += std::string(e->d_name).rfind(name + ".", 0) == 0;
    closedir(d);
  }
  EXPECT_EQ(left, 0);
  rmdir(folder.c_str());
}

TEST_F(Exports, ExcelWorkbookHoldsTheCellsColumnNamesAndUnits) {
  EXPECT_EQ(ExcelColumnName(0), "A");
  EXPECT_EQ(ExcelColumnName(10), "K");
  EXPECT_EQ(ExcelColumnName(39), "AN");
  // One letter covers 0 to 25 and two letters 26 to 701, so 26 * 27 = 702 is the first name with
  // three.
  EXPECT_EQ(ExcelColumnName(26 * 27), "AAA");

  Add(new Point(POINT{3, 4}))->SetName(u"p1");
  ExportTable t;
  GetExportRows(*layer, t.rows);
  t.calibrated = true;
  // Three lengths are put in by hand, since a point has none; they should spread over one cell
  // each, D2 to F2.
  t.rows[0].segments = u"1.00;2.00;3.00";
  const std::string path = ScratchPath("table.xlsx");
  ASSERT_TRUE(WriteExcelWorkbook(path, {t}));
  const std::string cells = ReadWorkbook(path);
  std::remove(path.c_str());
  // Column 0 (the ordinal) is not exported; name, centre and type follow from A; segments after them.
  EXPECT_NE(cells.find("A1=" + WToUtf8(Tr("ids_name"))), std::string::npos) << cells;
  EXPECT_NE(cells.find("A2=p1|B2=(3.00, 4.00)|C2=" + WToUtf8(GetMeatypeName(2)) + "|D2=1.00|E2=2.00|F2=3.00"),
            std::string::npos)
      << cells;
}

TEST_F(Exports, ExcelAndCsvHeadersCarryUnitsWhenUnitsAreShown) {
  auto* line = new Rect(3, POINT{0, 0});
  // A 30 by 40 offset gives a length of exactly 50, the "=50.00" looked for below.
  line->pt2 = {30, 40};
  layer->AddShape(line);
  manager->SetResolution(1000);
  Settings().currentUnit = 3;  // millimetres: one pixel per unit here
  Settings().drawSizeUnit = true;
  Settings().angleUnit = 1;
  ExportTable t;
  GetExportRows(*layer, t.rows);
  // The rows were gathered by hand, so the flag is too; without it the length header would carry
  // no unit.
  t.calibrated = true;
  const std::string path = ScratchPath("units.xlsx");
  ASSERT_TRUE(WriteExcelWorkbook(path, {t}));
  const std::string cells = ReadWorkbook(path);
  std::remove(path.c_str());
  EXPECT_NE(cells.find("=" + WToUtf8(Tr("ids_sheet5")) + "(mm)"), std::string::npos) << cells;
  EXPECT_NE(cells.find("=" + WToUtf8(Tr("ids_angle")) + "(" + WToUtf8(Tr("ids_anglesym1")) + ")"), std::string::npos)
      << cells;
  EXPECT_NE(cells.find("=50.00"), std::string::npos) << cells;
  // The CSV file's header line names the same units; without units shown it has none.
  const std::string csv = CsvExportText(*manager, true);
  // Cutting at the first CR isolates the header line, still with its byte-order mark, hence the
  // searches instead of an equality check.
  const std::string header = csv.substr(0, csv.find('\r'));
  EXPECT_NE(header.find(WToUtf8(Tr("ids_sheet5")) + "(mm)"), std::string::npos) << header;
  EXPECT_NE(header.find(WToUtf8(Tr("ids_angle")) + "(" + WToUtf8(Tr("ids_anglesym1")) + ")"), std::string::npos) << header;
  Settings().drawSizeUnit = false;
  const std::string plain = CsvExportText(*manager, true);
  EXPECT_EQ(plain.substr(0, plain.find('\r')).find("(mm)"), std::string::npos);
}
