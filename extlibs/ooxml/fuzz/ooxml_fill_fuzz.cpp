// Report templates come from anyone: a template's parts, or a whole template, filled as Word and as Excel.
// Input: a zip file ("PK" first) filled both ways; otherwise a first byte that chooses Word (even) or Excel
// (odd) and then parts separated by NUL bytes, put into a package of that kind whose other parts are fixed:
//   Word:  word/document.xml, word/header1.xml, word/_rels/document.xml.rels
//   Excel: xl/worksheets/sheet1.xml, xl/sharedStrings.xml, xl/drawings/drawing1.xml, xl/workbook.xml
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ooxml/ooxml.h"

namespace {

// Feeds fuzzer bytes to ooxml::FillWord and ooxml::FillExcel by way of real files. The entry point
// either writes the input out unchanged or builds a Package from it with Rel, Bmp and Split, saves
// it under a per-process name in /tmp, and lets Fill run the filler on that path. Return values
// and refusal reasons are dropped, since a refused template is a normal outcome; what a run can
// reveal is a crash, a hang or a sanitizer report. The report content and the two paths are built
// once and shared by later runs.
const char* kRelsHead = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
const char* kType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Nothing is escaped, so the three arguments must already be fit for an XML attribute; the callers
// pass literals.
std::string Rel(const char* id, const char* type, const char* target) {
  return std::string("<Relationship Id=\"") + id + "\" Type=\"" + kType + type + "\" Target=\"" + target + "\"/>";
}

// A one-pixel 24-bit picture: 14 bytes of file header, 40 of info header and the pixel, whose 3
// bytes are padded to a row of 4, make 58.
std::string Bmp() {
  std::string s(58, '\0');
  auto put = [&](size_t at, uint32_t v, int n) {
    // Low byte first: 58 over 4 bytes gives 3A 00 00 00.
    for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  s[0] = 'B', s[1] = 'M';
  put(2, 58, 4), put(10, 54, 4), put(14, 40, 4), put(18, 1, 4), put(22, 1, 4), put(26, 1, 2), put(28, 24, 2);
  return s;
}

const ooxml::ReportContent& Content() {
  static const ooxml::ReportContent c = [] {
    ooxml::ReportContent r;
    // The last value holds another field's text as well as & and <, which need escaping on the way
    // into XML.
    r.fields = {{"{{YYYY}}", "2005"}, {"{{YY}}", "5"}, {"{{lu}}", "µm"}, {"{{LD}}", "{{YY}} & <more>"}};
    r.headers = {"No.", "Length", "Area"};
    r.tables = {{{"1", "a1", "{{MT}}"}, {"2", "b2", "x"}, {"3", "c3", "{{MH}}"}}, {{"4", "d4", ""}}};
    r.pictures = {{Bmp(), "bmp", 1, 1}, {Bmp(), "bmp", 1, 1}};
    return r;
  }();
  return c;
}

std::vector<std::string> Split(const uint8_t* data, size_t size) {
  // Starting with one part keeps back() valid and means that no bytes at all still give one empty
  // part; "a", NUL, "b", NUL gives three, the last empty.
  std::vector<std::string> parts(1);
  for (size_t k = 0; k < size; ++k) {
    if (data[k] == 0) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[k]);
    }
  }
  return parts;
}

bool Write(ooxml::Package& p, const std::string& path) {
  std::string why;
  return p.Save(path, why);
}

void Fill(bool word, const std::string& in, const std::string& out) {
  ooxml::Limits limits;
  limits.maxParsedPart = 4u << 20;
  limits.maxMemory = 256u << 20;
  std::string why;
  if (word) {
    ooxml::FillWord(in, out, Content(), why, limits);
  } else {
    ooxml::FillExcel(in, out, Content(), why, limits);
  }
  std::remove(out.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string in = "/tmp/ooxml_fill_fuzz_" + std::to_string(getpid()) + ".zip";
  static const std::string out = in + ".out";
  if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
    if (FILE* f = std::fopen(in.c_str(), "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
      Fill(true, in, out);
      Fill(false, in, out);
    }
    std::remove(in.c_str());
    return 0;
  }
  // Without this, data[0] would be read past the end and size - 1 would wrap round.
  if (size < 1) return 0;
  const bool word = (data[0] & 1) == 0;
  std::vector<std::string> parts = Split(data + 1, size - 1);
  ooxml::Package p;
  p.Put("[Content_Types].xml",
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/></Types>)");
  if (word) {
    // Missing parts become empty and surplus ones are dropped, so the indexes below exist whatever
    // number of NUL bytes came in.
    parts.resize(3);
    p.Put("_rels/.rels", kRelsHead + Rel("rId1", "officeDocument", "word/document.xml") + "</Relationships>");
    p.Put("word/document.xml", parts[0]);
    p.Put("word/header1.xml", parts[1]);
    p.Put("word/_rels/document.xml.rels",
          parts[2].empty() ? kRelsHead + Rel("rIdPh", "image", "media/ph.bmp") + Rel("rIdH", "header", "header1.xml") + "</Relationships>"
                           : parts[2]);
    p.Put("word/media/ph.bmp", Bmp());
  } else {
    parts.resize(4);
    p.Put("_rels/.rels", kRelsHead + Rel("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>");
    // An empty fourth part falls back to a workbook whose name V points at rows 3 and 4 of Report,
    // as the formula on the second sheet does, so rows inserted there have references elsewhere to
    // shift.
    p.Put("xl/workbook.xml",
          parts[3].empty() ? R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"
                             R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                             R"(<sheets><sheet name="Report" sheetId="1" r:id="rId1"/><sheet name="Other" sheetId="2" r:id="rId3"/></sheets>)"
                             R"(<definedNames><definedName name="V">Report!$A$3:$A$4</definedName></definedNames></workbook>)"
                           : parts[3]);
    p.Put("xl/_rels/workbook.xml.rels", kRelsHead + Rel("rId1", "worksheet", "worksheets/sheet1.xml") +
                                            Rel("rId2", "sharedStrings", "sharedStrings.xml") +
                                            Rel("rId3", "worksheet", "worksheets/sheet2.xml") + "</Relationships>");
    p.Put("xl/worksheets/sheet1.xml", parts[0]);
    p.Put("xl/worksheets/sheet2.xml",
          R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
          R"(<row r="1"><c r="A1"><f>Report!A3+Report!A4</f></c></row></sheetData></worksheet>)");
    p.Put("xl/sharedStrings.xml", parts[1]);
    p.Put("xl/worksheets/_rels/sheet1.xml.rels", kRelsHead + Rel("rId1", "drawing", "../drawings/drawing1.xml") + "</Relationships>");
    p.Put("xl/drawings/drawing1.xml", parts[2]);
    // Targets are relative to the folder of the part that owns them: ../media/ph.bmp from
    // xl/drawings is xl/media/ph.bmp.
    p.Put("xl/drawings/_rels/drawing1.xml.rels", kRelsHead + Rel("rId1", "image", "../media/ph.bmp") + "</Relationships>");
    p.Put("xl/media/ph.bmp", Bmp());
  }
  if (Write(p, in)) Fill(word, in, out);
  std::remove(in.c_str());
  return 0;
}
