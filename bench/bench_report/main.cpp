// Figures of the report filler, each printed as "target <name>: <measured> (goal <goal>)". A fill that is
// linear in what it writes takes about eight times as long for eight times the rows.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ooxml/ooxml.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Builds small .docx and .xlsx templates in a temporary directory, has ooxml::FillWord and
// ooxml::FillExcel fill them with generated reports, and prints how the time grows with the size.
// WriteDocx and WriteXlsx assemble each package from string parts, Table supplies the rows, and
// Fill is the call that gets timed. The first figures are ratios of a large fill to a small one,
// the last is a plain time in seconds. A failed save or fill ends the process with status 1, so a
// printed figure comes from fills that reported success.
const char* kWordNs = R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
const char* kSheetNs = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"
                       R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
const char* kTypes = R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                     R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                     R"(<Default Extension="xml" ContentType="application/xml"/></Types>)";
// The argument is more than a target: it finishes the Type address, closes its quote, and brings
// the Target attribute and the end of the element. The single relationship is always rId1, the id
// that the sheet element in WriteXlsx refers to.
std::string Rels(const std::string& target) {
  return R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" +
         target + "</Relationships>";
}

void Save(ooxml::Package& p, const fs::path& path) {
  std::string why;
  if (!p.Save(path.string(), why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
  }
}

// The text goes in unescaped, so it must hold no < or &. An empty text still gives a cell with a
// paragraph and a run.
std::string WordCell(const std::string& text) {
  return "<w:tc><w:tcPr><w:tcW w:w=\"1100\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>" + text +
         "</w:t></w:r></w:p></w:tc>";
}

void WriteDocx(const fs::path& path, const std::string& body) {
  ooxml::Package p;
  p.Put("[Content_Types].xml", kTypes);
  p.Put("_rels/.rels", Rels(R"(officeDocument" Target="word/document.xml"/>)"));
  p.Put("word/document.xml", std::string("<?xml version=\"1.0\"?><w:document") + kWordNs + "><w:body>" + body + "</w:body></w:document>");
  Save(p, path);
}

void WriteXlsx(const fs::path& path, const std::string& rows) {
  ooxml::Package p;
  p.Put("[Content_Types].xml", kTypes);
  p.Put("_rels/.rels", Rels(R"(officeDocument" Target="xl/workbook.xml"/>)"));
  p.Put("xl/workbook.xml", std::string("<?xml version=\"1.0\"?><workbook") + kSheetNs +
                               R"(><sheets><sheet name="Report" sheetId="1" r:id="rId1"/></sheets></workbook>)");
  p.Put("xl/_rels/workbook.xml.rels", Rels(R"(worksheet" Target="worksheets/sheet1.xml"/>)"));
  p.Put("xl/worksheets/sheet1.xml",
        std::string("<?xml version=\"1.0\"?><worksheet") + kSheetNs + "><sheetData>" + rows + "</sheetData></worksheet>");
  Save(p, path);
}

// An inline string keeps the text in the sheet itself, so the package needs no shared strings
// part.
std::string XlsxText(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" s=\"1\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Each cell holds a different number, r * 8 + k with .25 behind it: row 1, column 2 (both from 0)
// gives 10.25, and the last cell of 2000 rows is 15999.25.
ooxml::ReportContent Table(size_t rows) {
  ooxml::ReportContent c;
  for (int k = 0; k < 8; ++k) c.headers.push_back("Column " + std::to_string(k + 1));
  auto& t = c.tables.emplace_back();
  for (size_t r = 0; r < rows; ++r) {
    auto& row = t.emplace_back();
    for (int k = 0; k < 8; ++k) row.push_back(std::to_string(r * 8 + k) + ".25");
  }
  return c;
}

template <class Fn>
double Seconds(Fn fn) {
  const auto t0 = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}
// Takes a copy, so the caller's order stays. The list must not be empty; five times give the third
// smallest, and an even count gives the upper of the two middle ones.
double Median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The medians of two fills timed in turn, so that the machine's load weighs on both alike.
template <class A, class B>
std::pair<double, double> Alternating(int runs, A a, B b) {
  std::vector<double> ta, tb;
  for (int k = 0; k < runs; ++k) {
    ta.push_back(Seconds(a));
    tb.push_back(Seconds(b));
  }
  return {Median(ta), Median(tb)};
}

// The flag picks the filler, not the file name, which is why the output can do without an
// extension.
void Fill(bool word, const fs::path& in, const fs::path& out, const ooxml::ReportContent& c) {
  std::string why;
  const bool ok = word ? ooxml::FillWord(in.string(), out.string(), c, why) : ooxml::FillExcel(in.string(), out.string(), c, why);
  if (!ok) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
  }
}

}  // namespace

int main() {
  // The process id keeps runs at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("bench_report_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path docx = dir / "t.docx", xlsx = dir / "t.xlsx", out = dir / "o";

  // A table of eight columns under its header row, with text before and after it.
  std::string header, body;
  for (int k = 0; k < 8; ++k) {
    header += WordCell(k == 0 ? "{{MH}}" : "");
    body += WordCell(k == 0 ? "{{MT}}" : "");
  }
  WriteDocx(docx, "<w:p><w:r><w:t>First {{MT.1.1.1}}, last {{MT.1.-1.8}}</w:t></w:r></w:p><w:tbl><w:tr>" + header +
                      "</w:tr><w:tr>" + body + "</w:tr></w:tbl><w:p><w:r><w:t>End</w:t></w:r></w:p>");
  // Rows 2 and 5 are left out, so the row numbers have gaps. I4 lies in the ninth column, one past
  // the eight that Table fills, and the text in row 6 stands below the placeholder row.
  WriteXlsx(xlsx, "<row r=\"1\">" + XlsxText("A1", "First {{MT.1.1.1}}") + "</row><row r=\"3\">" + XlsxText("A3", "{{MH}}") +
                      "</row><row r=\"4\">" + XlsxText("A4", "{{MT}}") + XlsxText("I4", "") + "</row><row r=\"6\">" +
                      XlsxText("A6", "End") + "</row>");
  const ooxml::ReportContent small = Table(2000), large = Table(16000);
  for (bool word : {true, false}) {
    const fs::path& in = word ? docx : xlsx;
    const auto [a, b] = Alternating(5, [&] { Fill(word, in, out, small); }, [&] { Fill(word, in, out, large); });
    std::printf("%s: 2000 rows %.3f s, 16000 rows %.3f s\n", word ? "Word" : "Excel", a, b);
    // Linear work gives about 8 and quadratic work would tend to 64, so 10 leaves some room for
    // noise. Costs that don't depend on the rows pull the ratio below 8.
    std::printf("target %s_rows_16000_vs_2000: %.1f (goal 10)\n", word ? "word" : "excel", b / a);
  }

  // One paragraph of runs that each hold a field.
  ooxml::ReportContent date;
  date.fields = {{"{{YYYY}}", "2005"}};
  auto runs = [&](const fs::path& path, size_t n) {
    std::string p = "<w:p>";
    // All runs share one paragraph, so a filler that went over the whole paragraph again for each
    // field would show up as quadratic.
    for (size_t k = 0; k < n; ++k) p += "<w:r><w:t>{{YYYY}}</w:t></w:r>";
    WriteDocx(path, p + "</w:p>");
  };
  runs(dir / "f10.docx", 10000);
  runs(dir / "f40.docx", 40000);
  const auto [f10, f40] =
      Alternating(5, [&] { Fill(true, dir / "f10.docx", out, date); }, [&] { Fill(true, dir / "f40.docx", out, date); });
  std::printf("Word fields: 10000 %.3f s, 40000 %.3f s\n", f10, f40);
  // Four times the fields: about 4 when linear, about 16 when quadratic.
  std::printf("target word_fields_40000_vs_10000: %.1f (goal 5)\n", f40 / f10);

  // A sheet of a million empty rows without numbers after the table.
  std::string rows = "<row r=\"1\">" + XlsxText("A1", "{{MT}}") + "</row>";
  // These rows carry no r attribute, so their numbers follow only from counting on from row 1: the
  // first is row 2, the last row 1000001.
  for (int k = 0; k < 1000000; ++k) rows += "<row/>";
  // Replaces the template of the Excel runs above, which must be done by now.
  WriteXlsx(xlsx, rows);
  std::vector<double> mt;
  for (int k = 0; k < 3; ++k) mt.push_back(Seconds([&] { Fill(false, xlsx, out, small); }));
  const double m = Median(mt);
  std::printf("target excel_million_unnumbered_rows_s: %.2f (goal 5)\n", m);

  // With the error code, a failed cleanup doesn't throw after the figures are out.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
