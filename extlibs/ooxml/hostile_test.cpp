// Templates as a stranger may make them: deep nesting, fields used many times, zip bombs, names that leave
// the package, data that looks like fields, rows without numbers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <pugixml.hpp>

#include "ooxml/ooxml.h"
#include "test_support.h"

using namespace ooxml_testing;

namespace {

// Fills awkward templates with FillWord and FillExcel and checks the result, the refusal message
// or the memory used. Each test writes t.docx or t.xlsx into the fixture's dir_, fills it to
// o.docx or o.xlsx there, and then looks at raw zip parts or at the line dumps that Read gets from
// a reader script. Two tests measure memory by running the fill in InChild, which forks and takes
// the kernel's figures through StatusKb, so they need Linux's /proc. Files and the two numbers
// sent through the pipe are what comes back from the child.
long StatusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  // The key must stand at the very start of a line; stol skips the blanks and stops at the unit,
  // so "VmRSS:   5120 kB" gives 5120.
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

// What fn returns and how much its process's resident size grew while it ran (MiB), fn run in a child
// process so that nothing else of the tests counts.
struct ChildRun {
  // The defaults make a child that sent no report fail: not ok, and a growth far above the 24 MiB
  // the tests allow.
  bool ok = false;
  double growth = 1e9;
};
ChildRun InChild(const std::function<bool()>& fn) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The temporary stream is closed at the end of this statement, so the reset has reached the
    // kernel before the first figure is taken.
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long before = StatusKb("VmRSS:");
    const long ok = fn();
    // Peak minus starting size, so memory that fn took and gave back still counts.
    const long msg[2] = {ok, StatusKb("VmHWM:") - before};
    (void)!write(fds[1], msg, sizeof msg);
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which would
    // otherwise run or be flushed twice.
    _exit(0);
  }
  // The parent must drop its own write end first: while it is open, a child that died silently
  // would leave read waiting for ever instead of seeing the end.
  close(fds[1]);
  long msg[2] = {0, 0};
  const bool got = read(fds[0], msg, sizeof msg) == static_cast<ssize_t>(sizeof msg);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!got) return {};
  return {msg[0] != 0, static_cast<double>(msg[1]) / 1024.0};
}

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t k = 0; k < n; ++k) out += s;
  return out;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (auto& l : lines) all += l + "\n";
  return all;
}

}  // namespace

TEST_F(OoxmlTest, DeeplyNestedWordTemplatesAreWalkedWithoutRecursion) {
  // 100,000 levels around a paragraph, around the run inside one, and inside a table cell's paragraph.
  const size_t depth = 100000;
  // Spread over an 8 MiB stack, the usual Linux limit, 100,000 nested calls would have about 84
  // bytes each, less than a recursive walk of the tree needs.
  const std::string open = Repeat("<w:customXml>", depth), close = Repeat("</w:customXml>", depth);
  const std::string body = open + Para(TextRun("Year {{YYYY}}")) + close + "<w:p>" + open + TextRun("short {{YY}}") + close +
                           "</w:p><w:tbl><w:tr><w:tc><w:p>" + open + TextRun("{{MT}}") + close + "</w:p></w:tc></w:tr></w:tbl>";
  WriteDocx(dir_ / "t.docx", body);
  std::string why;
  ASSERT_TRUE(ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "o.docx").string(), Content(), why)) << why;
  const std::string doc = ZipPart(dir_ / "o.docx", "word/document.xml");
  EXPECT_NE(doc.find("Year 2005"), std::string::npos);
  EXPECT_NE(doc.find("short 5"), std::string::npos);
  EXPECT_EQ(Count(doc, ">c3<"), 1u);  // the table grew into its three rows
  EXPECT_EQ(doc.find("{{"), std::string::npos);
}

TEST_F(OoxmlTest, ASharedStringWithAFieldIsReplacedOnceForAllItsCells) {
  // One 64 KiB shared string, half of it bold, holding a field, in 2000 cells.
  const std::string tail(64 << 10, 'x');
  std::string rows;
  for (int r = 1; r <= 2000; ++r) rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>0</v></c></row>";
  WriteZip(dir_ / "t.xlsx", XlsxParts(rows, "<si><r><t>{{YYYY}} </t></r><r><rPr><b/></rPr><t>" + tail + "</t></r></si>"));
  std::string why;
  ooxml::Limits small;
  small.maxMemory = 8u << 20;  // the item twice and the sheet fit; a copy for each cell would not
  ASSERT_TRUE(ooxml::FillExcel((dir_ / "t.xlsx").string(), (dir_ / "o.xlsx").string(), Content(), why, small)) << why;

  pugi::xml_document sheet, sst;
  ASSERT_TRUE(sheet.load_string(ZipPart(dir_ / "o.xlsx", "xl/worksheets/sheet1.xml").c_str()));
  ASSERT_TRUE(sst.load_string(ZipPart(dir_ / "o.xlsx", "xl/sharedStrings.xml").c_str()));
  std::vector<pugi::xml_node> items;
  for (auto si : sst.child("sst").children("si")) items.push_back(si);
  std::set<std::string> pointedAt;
  size_t cells = 0;
  for (auto row : sheet.child("worksheet").child("sheetData").children("row"))
    for (auto c : row.children("c")) {
      ++cells;
      EXPECT_STREQ(c.attribute("t").value(), "s");
      pointedAt.insert(c.child("v").text().get());
    }
  EXPECT_EQ(cells, 2000u);
  ASSERT_EQ(pointedAt.size(), 1u);  // every cell still points at one item
  // The filled item need not sit at index 0 as in the template, so the test follows the index the
  // cells now hold.
  const size_t k = std::stoul(*pointedAt.begin());
  ASSERT_LT(k, items.size());
  // The item keeps its runs and their formats.
  auto runs = items[k].children("r");
  ASSERT_EQ(std::distance(runs.begin(), runs.end()), 2);
  EXPECT_STREQ(items[k].child("r").child("t").text().get(), "2005 ");
  EXPECT_TRUE(items[k].child("r").next_sibling("r").child("rPr").child("b"));
  EXPECT_LT(fs::file_size(dir_ / "o.xlsx"), 64u << 10);
}

TEST_F(OoxmlTest, AReportThatWouldOutgrowItsBudgetIsRefused) {
  // A table row of 4000 cells grown into 2000 rows, in Word and in Excel.
  ooxml::ReportContent c = Content();
  // 2000 rows of 4001 cells are about 8 million cells, so 32 MiB would leave some 4 bytes for one.
  c.tables = {std::vector<std::vector<std::string>>(2000, {"1", "2"})};
  ooxml::Limits small;
  small.maxMemory = 32u << 20;
  std::string why;
  WriteDocx(dir_ / "t.docx", "<w:tbl><w:tr>" + Cell("{{MT}}") + Repeat("<w:tc><w:p/></w:tc>", 4000) + "</w:tr></w:tbl>");
  EXPECT_FALSE(ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "o.docx").string(), c, why, small));
  EXPECT_NE(why.find("32 MiB"), std::string::npos) << why;
  EXPECT_FALSE(fs::exists(dir_ / "o.docx"));
  std::string cells;
  for (int k = 1; k <= 4000; ++k) cells += "<c s=\"1\"/>";
  WriteZip(dir_ / "t.xlsx", XlsxParts("<row r=\"1\">" + TextCell("A1", "{{MT}}") + cells + "</row>", ""));
  // Cleared so that the Word message cannot satisfy the Excel check.
  why.clear();
  EXPECT_FALSE(ooxml::FillExcel((dir_ / "t.xlsx").string(), (dir_ / "o.xlsx").string(), c, why, small));
  EXPECT_NE(why.find("32 MiB"), std::string::npos) << why;
  EXPECT_FALSE(fs::exists(dir_ / "o.xlsx"));
  // With room enough both are filled.
  c.tables[0].resize(5);
  EXPECT_TRUE(ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "o.docx").string(), c, why, small)) << why;
  EXPECT_TRUE(ooxml::FillExcel((dir_ / "t.xlsx").string(), (dir_ / "o.xlsx").string(), c, why, small)) << why;
}

TEST_F(OoxmlTest, PartsThatAreNotFilledAreCopiedWithoutBeingHeld) {
  // Three media parts of 48 MiB that pack into a few hundred KiB.
  Parts parts = DocxParts(Para(TextRun("{{YYYY}}")));
  for (int k = 1; k <= 3; ++k) parts.push_back({"word/media/big" + std::to_string(k) + ".bin", std::string(48u << 20, '\0')});
  WriteZip(dir_ / "t.docx", parts);
  // Frees the 144 MiB of strings before the fork, so the child does not start with them.
  parts.clear();
  parts.shrink_to_fit();
  ChildRun run = InChild([&] {
    std::string why;
    return ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "o.docx").string(), Content(), why);
  });
  EXPECT_TRUE(run.ok);
  // Below the size of even one 48 MiB part, so holding a single one whole would fail.
  EXPECT_LT(run.growth, 24) << "MiB";
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(ZipPart(dir_ / "o.docx", "word/media/big" + std::to_string(k) + ".bin").size(), 48u << 20);
  EXPECT_NE(ZipPart(dir_ / "o.docx", "word/document.xml").find(">2005<"), std::string::npos);
}

TEST_F(OoxmlTest, APartTooLargeToFillIsRefusedBeforeItIsRead) {
  // 40 MiB of paragraphs in a small file: its tree would take many times that.
  WriteDocx(dir_ / "t.docx", Repeat(Para(TextRun("x")), (40u << 20) / Para(TextRun("x")).size()));
  std::string why;
  ChildRun run = InChild([&] { return ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "o.docx").string(), Content(), why); });
  EXPECT_FALSE(run.ok);
  EXPECT_LT(run.growth, 24) << "MiB";
  // Run again in this process because why was set in the child's copy of memory and is still empty
  // here; it also shows that a real refusal, not a dead child, made ok false.
  EXPECT_FALSE(ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "o.docx").string(), Content(), why));
  EXPECT_NE(why.find("word/document.xml"), std::string::npos) << why;
  EXPECT_FALSE(fs::exists(dir_ / "o.docx"));
}

TEST_F(OoxmlTest, FieldsAreFoundInOnePassWhereverTheyAreSplit) {
  std::string many;
  for (int k = 0; k < 10000; ++k) many += TextRun("{{YYYY}}");
  WriteDocx(dir_ / "t.docx", Para(many) + Para(TextRun("{{{YY}} {{YY{{YY}} {{") + TextRun("Y") + TextRun("Y}") + TextRun("} {{YY}}}} {{nope}} {{{{")));
  std::string why;
  ASSERT_TRUE(ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "o.docx").string(), Content(), why)) << why;
  auto p = With(Read("read_docx.py", dir_ / "o.docx"), "P|");
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], Repeat("2005", 10000));
  // A spare brace before or after a field stays: {{{YY}} matches from its second brace and gives
  // {5. Unknown names and openings without an end are left as they were.
  EXPECT_EQ(p[1], "{5 {{YY5 5 5}} {{nope}} {{{{");
}

TEST_F(OoxmlTest, ExcelRowsAndCellsWithoutReferencesFollowTheOnesBefore) {
  WriteZip(dir_ / "t.xlsx", XlsxParts("<row>" + TextCell("", "{{YYYY}}") + "</row><row/><row>" + TextCell("", "{{MT}}") + "<c/>" +
                                          TextCell("", "tail") + "</row><row r=\"6\">" + TextCell("A6", "end") + "</row>",
                                      ""));
  std::string why;
  ASSERT_TRUE(ooxml::FillExcel((dir_ / "t.xlsx").string(), (dir_ / "o.xlsx").string(), Content(), why)) << why;
  // Unnumbered rows take 1, 2 and 3. The three table rows fill 3 to 5, so the row marked 6 moves
  // by two to 8; tail, in the third cell of its row, stays in column C and ends up beside the last
  // table row.
  EXPECT_EQ(Lines(Read("read_xlsx.py", dir_ / "o.xlsx")),
            "C|A1|2005|\nC|A3|1|\nC|B3|a1|\nC|A4|2|\nC|B4|b2|\nC|A5|3|\nC|B5|c3|\nC|C5|tail|\nC|A8|end|\n");
}

TEST_F(OoxmlTest, DataWrittenIntoAReportIsNeverReadAsAField) {
  ooxml::ReportContent c;
  // The values and the table cells spell fields themselves; {{A}} gives {{YY}}, which has a value
  // of its own, so a second pass over the output would show.
  c.fields = {{"{{A}}", "{{YY}}"}, {"{{YY}}", "5"}, {"{{MT.1.1.1}}", "{{MT}}"}};
  c.headers = {"{{MT}}", "{{YY}}"};
  c.tables = {{{"{{MT}}", "{{MH}}"}, {"{{MT.1}}", "{{YYYY}}"}, {"{{MT.1.1}}", "x"}}};
  std::string why;

  WriteZip(dir_ / "t.xlsx", XlsxParts("<row r=\"1\">" + TextCell("A1", "{{A}} {{YY}}") + "</row><row r=\"3\">" + TextCell("A3", "{{MH}}") +
                                          "</row><row r=\"4\">" + TextCell("A4", "{{MT}}") + "</row><row r=\"6\">" +
                                          TextCell("A6", "{{MT.1.1.1}}") + "</row>",
                                      ""));
  ASSERT_TRUE(ooxml::FillExcel((dir_ / "t.xlsx").string(), (dir_ / "o.xlsx").string(), c, why)) << why;
  // A8 is the telling cell: the field from row 6 gives {{MT}}, and had that been read again, a
  // second table would have grown there. Its row moved from 6 to 8 since the table added two.
  EXPECT_EQ(Lines(Read("read_xlsx.py", dir_ / "o.xlsx")),
            "C|A1|{{YY}} 5|\nC|A3|{{MT}}|\nC|B3|{{YY}}|\nC|A4|{{MT}}|\nC|B4|{{MH}}|\nC|A5|{{MT.1}}|\nC|B5|{{YYYY}}|\n"
            "C|A6|{{MT.1.1}}|\nC|B6|x|\nC|A8|{{MT}}|\n");

  WriteDocx(dir_ / "t.docx", Para(TextRun("{{A}} {{YY}}")) + "<w:tbl><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr>" +
                                 Cell("{{MH}}", 4000) + "</w:tr><w:tr>" + Cell("{{MT}}", 4000) +
                                 "</w:tr></w:tbl><w:p/><w:tbl><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr>" +
                                 Cell("{{MT.1.1.1}}", 4000) + "</w:tr></w:tbl>");
  ASSERT_TRUE(ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "o.docx").string(), c, why)) << why;
  auto out = Read("read_docx.py", dir_ / "o.docx");
  EXPECT_EQ(With(out, "P|").front(), "{{YY}} 5");
  // One template column becomes two, as the headers and rows have two cells; the header line and
  // three data rows make four.
  EXPECT_EQ(With(out, "T|0|"), (std::vector<std::string>{"{{MT}}|{{YY}}", "{{MT}}|{{MH}}", "{{MT.1}}|{{YYYY}}", "{{MT.1.1}}|x"}));
  EXPECT_EQ(With(out, "T|1|"), (std::vector<std::string>{"{{MT}}"}));
}

TEST_F(OoxmlTest, OnlyWellFormedPartNamesReachTheReport) {
  Parts parts = DocxParts(Para(TextRun("{{YYYY}}")));
  std::vector<std::string> kept;
  for (auto& p : parts) kept.push_back(p.first);
  parts.push_back({"customXml/item1.xml", "<a/>"});
  kept.push_back("customXml/item1.xml");
  // Among these names are parent, current and empty folders, a leading slash, a drive, a
  // backslash, a folder ending in a dot, percent-encoded dots and slashes, and a control
  // character.
  for (const char* bad : {"../../x.xml", "/abs.xml", "word/../up.xml", "word\\back.xml", "C:/drive.xml", "word/./dot.xml",
                          "word//empty.xml", "word/trail./x.xml", "word/media/PH.BMP", "word/%2e%2e/enc.xml", "word/a%2fb.xml",
                          "word/tab\t.xml"})
    parts.push_back({bad, "<a/>"});
  WriteZip(dir_ / "t.docx", parts);
  std::string why;
  ASSERT_TRUE(ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "o.docx").string(), Content(), why)) << why;
  auto names = ZipNames(dir_ / "o.docx");
  std::sort(names.begin(), names.end());
  std::sort(kept.begin(), kept.end());
  // Both lists are sorted, so order does not matter, but a missing, extra or doubled part does.
  EXPECT_EQ(names, kept);
}
