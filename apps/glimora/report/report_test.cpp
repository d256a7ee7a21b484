/*
 * Checks the path from shipped template files and measurement tables to a finished report. The
 * first tests decode shipped file names, install the templates into a folder and list them; the
 * next turn tables, columns and unit settings into field texts. The last ones run the whole
 * generation against the shipped templates and read the written Word or Excel file back as lines
 * of text to compare. The unit settings and the opener are shared by the whole process, so the
 * tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cstdio>
#include <memory>
#include <numeric>

#include "measure/services.h"
#include "report/generate.h"
#include "report/templates.h"
#include "report/test_support.h"

using report_testing::ReadDocx;

namespace {

WString W(const char* s) { return Utf8ToW(s); }
// Writes each UTF-16 unit as four hex digits, low byte first, the form that shipped names carry
// after "@". "AB" gives "41004200": 0x0041 becomes "4100" and 0x0042 becomes "4200".
std::string Hex16(const char16_t* s) {
  std::string out;
  char b[8];
  for (; *s; ++s) {
    std::snprintf(b, sizeof b, "%02X%02X", *s & 0xff, *s >> 8);
    out += b;
  }
  return out;
}


// Only "No." and "Length" should reach a report: the second column is switched off, and the fourth
// has type 0. The first column has type 0 as well and is still kept, so a missing type drops a
// column only after the first.
ExportColumns TwoColumns() {
  ExportColumns c;
  c.columns[0] = {80, true, u"No.", 0};
  c.columns[1] = {80, false, u"Hidden", 3};
  c.columns[2] = {80, true, u"Length", 3};
  c.columns[3] = {80, true, u"Undefined", 0};  // shown but of no type
  return c;
}

// Rows are numbered from 1, so row 2 holds "2", "x" and "L2". The "x" lies under the hidden column
// of TwoColumns and must not turn up in a report.
ExportTable Table(int rows, bool calibrated) {
  ExportTable t;
  t.calibrated = calibrated;
  for (int r = 0; r < rows; ++r) {
    ExportRow row;
    row.cells[0] = W(std::to_string(r + 1).c_str());
    row.cells[1] = u"x";
    row.cells[2] = W(("L" + std::to_string(r + 1)).c_str());
    t.rows.push_back(row);
  }
  return t;
}

// The marker for a missing field keeps it apart from a field that is present with an empty text,
// which the angle unit checks depend on.
std::string Field(const ooxml::ReportContent& c, const std::string& name) {
  for (auto& [f, v] : c.fields)
    if (f == name) return v;
  return "<absent>";
}

}  // namespace

// A name without "@" passes through unchanged. Behind "@" the digits must come in whole groups of
// four, and a decoded name that holds a path separator, a drive colon or is just ".." is refused,
// since it would lead out of the destination folder.
TEST(ReportTemplates, ShippedNames) {
  struct Case {
    std::string shipped;
    const char* installed;  // null: not installed
  } cases[] = {
      {"Plain.docx", "Plain.docx"},
      {"@41004200.docx", "AB.docx"},
      {"@" + Hex16(u"a.b") + ".docx", "a.b"},  // its own extension is kept
      {"@" + Hex16(u"Bild & Messung") + ".xlsx", "Bild & Messung.xlsx"},
      {"@4100420.docx", nullptr},  // odd digit count
      {"@41G0.docx", nullptr},     // not hex
      {"@41004200", nullptr},      // no "."
      {"@.docx", nullptr},         // empty name
      {"@" + Hex16(u"../x") + ".docx", nullptr},
      {"@" + Hex16(u"..") + ".docx", nullptr},
      {"@" + Hex16(u"sub\\x") + ".docx", nullptr},
      {"@" + Hex16(u"C:x") + ".docx", nullptr},
      {"@" + Hex16(u"/etc/x") + ".docx", nullptr},
  };
  for (auto& k : cases) {
    auto name = report::InstallName(W(k.shipped.c_str()));
    if (!k.installed) {
      EXPECT_FALSE(name) << k.shipped;
    } else {
      ASSERT_TRUE(name) << k.shipped;
      EXPECT_EQ(WToUtf8(*name), k.installed) << k.shipped;
    }
  }
  // Each ampersand is doubled so that a menu shows it instead of taking it as a shortcut mark: one
  // becomes two, two become four.
  EXPECT_EQ(report::MenuText(u"R&D && more.docx"), u"R&&D &&&& more.docx");
  // The program's file name and its "bin" folder are both dropped before "mso" is added.
  EXPECT_EQ(report::ShippedFolder(u"/opt/brivo/bin/Glimora"), u"/opt/brivo/mso");
}

TEST(ReportTemplates, InstallAndListKeepOthersAndSkipBadOnes) {
  QTemporaryDir root;
  // A folder named like a template must be neither installed nor listed.
  QDir(root.path()).mkpath("mso/folder.docx");
  QDir(root.path()).mkpath("templates");
  const QString mso = root.path() + "/mso/", dst = root.path() + "/templates/";
  for (const char* name : {"b.docx", "a.XLSX", ".hidden.docx", "@4100420.docx", "@41004200.docx", "note.txt"}) {
    QFile f(mso + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each file holds its own name, so the content found later tells which source it was copied
    // from.
    f.write(name);
  }
  QFile old(dst + "b.docx");
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  report::InstallReportTemplates(QtToW(mso), QtToW(dst), u"*.docx");
  auto list = report::FindReportTemplates(QtToW(dst));
  EXPECT_EQ(list, (std::vector<WString>{u"AB.docx", u"b.docx"}));
  QFile b(dst + "b.docx");
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  EXPECT_EQ(b.readAll(), "b.docx");  // overwritten
  report::InstallReportTemplates(QtToW(mso), QtToW(dst), u"*.xlsx");
  // The pattern matches "a.XLSX" whatever its case. Word templates are listed before workbooks, so
  // "a.XLSX" comes after "b.docx", and the second install leaves the first one's files in place.
  EXPECT_EQ(report::FindReportTemplates(QtToW(dst)), (std::vector<WString>{u"AB.docx", u"b.docx", u"a.XLSX"}));
}

TEST(ReportContent, FieldsUnitsAndTableFields) {
  SetLengthUnits({});
  const auto& units = LengthUnits();
  ASSERT_GE(units.size(), 2u);
  // The second unit is chosen so that a calibrated table and an uncalibrated one give different
  // names below.
  Settings().currentUnit = 1;
  Settings().angleUnit = 1;
  LocalTime t;
  t.year = 2005, t.month = 3, t.day = 7, t.hour = 9, t.minute = 5, t.second = 1;
  report::ReportInput in;
  in.columns = TwoColumns();
  in.tables = {Table(3, false)};
  auto c = report::BuildReportContent(in, t);
  // The short year is not padded, so 2005 gives "5". Case matters in field names: "mm" is the
  // month and "MM" the minute.
  EXPECT_EQ(Field(c, "{{YY}}"), "5");
  EXPECT_EQ(Field(c, "{{YYYY}}"), "2005");
  EXPECT_EQ(Field(c, "{{mm}}"), "03");
  EXPECT_EQ(Field(c, "{{m}}"), "3");
  EXPECT_EQ(Field(c, "{{HH}}") + Field(c, "{{MM}}") + Field(c, "{{SS}}"), "090501");
  EXPECT_EQ(Field(c, "{{LU}}"), WToUtf8(units[0].name));  // not calibrated: the first unit
  EXPECT_EQ(Field(c, "{{AU}}"), WToUtf8(Tr("ids_angle1")));
  EXPECT_EQ(c.headers, (std::vector<std::string>{"No.", "Length"}));
  ASSERT_EQ(c.tables.size(), 1u);
  EXPECT_EQ(c.tables[0], (std::vector<std::vector<std::string>>{{"1", "L1"}, {"2", "L2"}, {"3", "L3"}}));

  in.tables[0].calibrated = true;
  // No angle unit has this index; both angle fields must then be present but empty.
  Settings().angleUnit = 7;
  c = report::BuildReportContent(in, t);
  EXPECT_EQ(Field(c, "{{LU}}"), WToUtf8(units[1].name));
  EXPECT_EQ(Field(c, "{{su}}"), WToUtf8(units[1].abbreviation + Tr("ids_square")));
  EXPECT_EQ(Field(c, "{{AU}}"), "");
  EXPECT_EQ(Field(c, "{{au}}"), "");
  // Without a table there is no calibration to go by, so the first unit is used although the
  // second is still selected.
  in.tables.clear();
  c = report::BuildReportContent(in, t);
  EXPECT_EQ(Field(c, "{{LU}}"), WToUtf8(units[0].name));
  EXPECT_TRUE(c.tables.empty());
  ResetMeasureSettings();
}

// Only a known template extension counts as one: "a.b" still gets ".docx", and a trailing dot is
// not doubled.
TEST(ReportGenerate, TemplateNamesFromTheProfile) {
  EXPECT_EQ(report::TemplateFileName(u"Mine"), u"Mine.docx");
  EXPECT_EQ(report::TemplateFileName(u"Mine."), u"Mine.docx");
  EXPECT_EQ(report::TemplateFileName(u"Mine.XLSX"), u"Mine.XLSX");
  EXPECT_EQ(report::TemplateFileName(u"a.b"), u"a.b.docx");
}

TEST(ReportGenerate, ShippedWordTemplateFilledAndOpened) {
  QTemporaryDir root;
  const WString folder = QtToW(root.path());
  std::vector<WString> opened;
  auto saved = report::ReportOpener();
  report::ReportOpener() = [&](const WString& p) {
    opened.push_back(p);
    return true;
  };
  report::ReportInput in;
  in.columns = TwoColumns();
  in.tables = {Table(2, false)};
  QImage image(400, 100, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  in.images = {image};
  // The template is missing from the user's folder: the shipped ones are installed first.
  auto out = report::GenerateReport(in, WString(u"Glimora.docx"), folder, QtToW(REPORT_SHIPPED));
  // Put back before the first assertion that can leave the test, because the replacement refers to
  // the local list.
  report::ReportOpener() = saved;
  ASSERT_TRUE(out.written) << WToUtf8(out.message);
  EXPECT_TRUE(out.opened);
  EXPECT_EQ(opened, (std::vector<WString>{out.path}));
  EXPECT_TRUE(QFile::exists(root.path() + "/Bild & Messung.docx"));
  auto lines = ReadDocx(out.path);
  std::string all;
  for (auto& l : lines) all += l + "\n";
  EXPECT_NE(all.find("Lengths in " + WToUtf8(LengthUnits()[0].name)), std::string::npos) << all;
  EXPECT_NE(all.find("First value: L1, last value: L2"), std::string::npos) << all;
  EXPECT_NE(all.find("T|0|No.|Length\nT|0|1|L1\nT|0|2|L2\n"), std::string::npos) << all;
  // The picture is scaled by the smaller of 360/400 = 0.9 and 270/100 = 2.7, which gives 360 x 90
  // and keeps its proportions.
  EXPECT_NE(all.find("I|360.00|90.00|/word/media/brivo1.png"), std::string::npos) << all;  // 400 x 100 in 360 x 270
  EXPECT_EQ(all.find("{{"), std::string::npos) << all;
  report_testing::KeepForLooking(out.path);
  QFile::remove(QString::fromStdU16String(out.path));

  // An unreadable template is told of with its path; nothing is written.
  QDir(root.path()).mkpath("Dir.docx");
  out = report::GenerateReport(in, WString(u"Dir.docx"), folder, QtToW(REPORT_SHIPPED));
  EXPECT_FALSE(out.written);
  EXPECT_NE(out.message.find(u"Dir.docx"), WString::npos);
  // A template missing everywhere fails with the reason, and leaves no empty copy behind (in a temporary folder
  // of the test's own: other programs make copies in the shared one).
  QTemporaryDir temp;
  const QByteArray tmpdir = qgetenv("TMPDIR");
  qputenv("TMPDIR", temp.path().toLocal8Bit());
  out = report::GenerateReport(in, WString(u"Nothing.docx"), folder, QtToW(REPORT_SHIPPED));
  qputenv("TMPDIR", tmpdir);
  // An unset variable reads as empty, so writing it back would leave it set to nothing; it is
  // removed instead.
  if (tmpdir.isEmpty()) qunsetenv("TMPDIR");
  EXPECT_FALSE(out.written);
  EXPECT_FALSE(out.message.empty());
  EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files).isEmpty());
}

TEST(ReportGenerate, AWideTableFitsTheShippedTemplatesPages) {
  // Eleven visible columns and six rows, as a count with every measure shown gives them.
  static const char16_t* kHeaders[] = {u"No.", u"Name", u"Length [µm]", u"Area [µm²]", u"Perimeter [µm]", u"Diameter [µm]",
                                        u"Angle [°]", u"X [µm]", u"Y [µm]", u"Width [µm]", u"Height [µm]"};
  report::ReportInput in;
  // Columns after the first get types 2 to 11, because one of type 0 would be left out of the
  // report.
  for (int k = 0; k < 11; ++k) in.columns.columns[k] = {80, true, kHeaders[k], k == 0 ? 0 : k + 1};
  ExportTable t;
  for (int r = 0; r < 6; ++r) {
    ExportRow row;
    row.cells[0] = W(std::to_string(r + 1).c_str());
    row.cells[1] = u"Particle";
    for (int k = 2; k < 11; ++k) row.cells[k] = W(std::to_string(100 * k + r * 7).append(".25").c_str());
    t.rows.push_back(row);
  }
  in.tables = {t};
  QImage image(640, 480, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  in.images = {image};
  QTemporaryDir root;
  auto saved = report::ReportOpener();
  report::ReportOpener() = [](const WString&) { return true; };

  // Word: the table takes the whole text width of its section, each column by the longest word it holds.
  auto out = report::GenerateReport(in, WString(u"Glimora.docx"), QtToW(root.path()), QtToW(REPORT_SHIPPED));
  ASSERT_TRUE(out.written) << WToUtf8(out.message);
  auto lines = ReadDocx(out.path);
  std::string section, widths;
  for (auto& l : lines) {
    if (l.rfind("S|", 0) == 0) section = l.substr(2);
    if (l.rfind("TW|0|", 0) == 0) widths = l.substr(5);
  }
  ASSERT_FALSE(section.empty());
  std::vector<long> w;
  // Splits the comma-separated widths. After the last number the position passes the end of the
  // text, which ends the loop.
  for (size_t at = 0; at < widths.size();) {
    size_t end = widths.find(',', at);
    if (end == std::string::npos) end = widths.size();
    w.push_back(std::stol(widths.substr(at, end - at)));
    at = end + 1;
  }
  ASSERT_EQ(w.size(), 11u) << widths;
  // The sum must match exactly, so rounding the single widths may not lose or add anything.
  EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0L), std::stol(section)) << widths;
  EXPECT_GT(w[4], 2 * w[0]) << widths;  // "Perimeter" against "No."
  EXPECT_GT(w[1], w[7]) << widths;      // "Particle" against "[µm]" and "700.25"
  report_testing::KeepForLooking(out.path);
  QFile::remove(WToQt(out.path));

  // Excel: the picture starts below the table's last row, wherever the template put it.
  out = report::GenerateReport(in, WString(u"Glimora.xlsx"), QtToW(root.path()), QtToW(REPORT_SHIPPED));
  report::ReportOpener() = saved;
  ASSERT_TRUE(out.written) << WToUtf8(out.message);
  // A start of -1 makes the comparison below fail when the report holds no picture.
  long lastFilled = 0, pictureRow = -1;
  for (auto& l : report_testing::ReadXlsx(out.path)) {
    if (l.rfind("C|", 0) == 0 && l.find("|Particle|") != std::string::npos)
      lastFilled = std::max(lastFilled, std::stol(l.substr(l.find_first_of("0123456789"))));
    if (l.rfind("I|", 0) == 0) pictureRow = std::stol(l.substr(l.find("|row") + 4));
  }
  EXPECT_GT(lastFilled, 0);
  // Table rows count from 1: with the last one in row 20, a drawing row of 20 is the sheet's row
  // 21, the first free one, so equality is enough.
  EXPECT_GE(pictureRow, lastFilled);  // rows of the drawing count from 0
  report_testing::KeepForLooking(out.path);
  QFile::remove(WToQt(out.path));
}
