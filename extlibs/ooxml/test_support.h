// What the filler tests share: templates written part by part, and the filled files read back by python-docx
// and openpyxl (testdata/read_*.py), one line per found item.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <zip.h>

#include "ooxml/ooxml.h"

namespace ooxml_testing {

namespace fs = std::filesystem;


// Builds small Word and Excel templates as XML strings and reads filled files back, as raw zip
// entries or as lines printed by a Python script. The Word helpers nest from the inside out: runs
// go into paragraphs, those into a body, and DocxParts wraps the body with the parts that must
// refer to each other. Templates reach the disk in two ways, through libzip alone in WriteZip or
// through ooxml::Package in WriteXlsx, so a broken package writer shows up only in tests using the
// second. The builders do not escape what they are given, so callers pass text that is already
// valid XML. OoxmlTest supplies the directory and Content the values to fill in.
inline const char* kDocNs =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture")"
    R"( xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office")"
    R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")";

inline std::string Bmp(int w, int h) {
  // Rows of 24-bit pixels are padded to a multiple of four bytes after the 54 header bytes. For 2
  // x 2, a row of 6 bytes becomes 8, so the string has 54 + 16 = 70 bytes.
  std::string s(54 + static_cast<size_t>((w * 3 + 3) / 4 * 4 * h), '\0');
  // Writes the low n bytes of v, lowest first, whatever the byte order of the machine: put(2, 70,
  // 4) stores 70, 0, 0, 0.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  // Only the header is written from here on; the pixels stay zero, which gives a black picture.
  s[0] = 'B', s[1] = 'M';
  put(2, static_cast<uint32_t>(s.size()), 4), put(10, 54, 4), put(14, 40, 4), put(18, w, 4), put(22, h, 4);
  put(26, 1, 2), put(28, 24, 2);
  return s;
}

// The space attribute keeps blanks at the ends of the text, so a placeholder cut over several runs
// reads back exactly as written. The text goes in raw: a literal ampersand or less-than sign has
// to come already escaped.
inline std::string TextRun(const std::string& text, bool bold = false) {
  return std::string("<w:r>") + (bold ? "<w:rPr><w:b/></w:rPr>" : "") + "<w:t xml:space=\"preserve\">" + text +
         "</w:t></w:r>";
}
inline std::string Para(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }
// The text sits in a paragraph because a Word table cell must hold one. It is bold, which lets a
// test see whether the formatting outlives a fill. The width is in twentieths of a point, so the
// default 2400 is 120 points.
inline std::string Cell(const std::string& text, int width = 2400) {
  return "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(width) + "\" w:type=\"dxa\"/></w:tcPr>" + Para(TextRun(text, true)) +
         "</w:tc>";
}

// A picture placeholder of w x h points, inline or floating, named by title or description.
inline std::string Drawing(bool inl, const std::string& attr, const std::string& name, double w, double h, int id) {
  // Points become EMU at 12700 each, with fractions cut off: 72 points give 914400. The same
  // string serves the outer extent and the picture's own size, so the two agree in the template.
  std::string ext = "cx=\"" + std::to_string(static_cast<long>(w * 12700)) + "\" cy=\"" +
                    std::to_string(static_cast<long>(h * 12700)) + "\"";
  // attr is the name of the XML attribute that carries the placeholder, such as title or descr.
  // The picture refers to rIdPh, which DocxParts defines; in a package without that relationship
  // it would point at nothing.
  std::string body = "<wp:extent " + ext + "/><wp:docPr id=\"" + std::to_string(id) + "\" name=\"p\" " + attr +
                     "=\"" + name +
                     "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                     "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"ph\"/><pic:cNvPicPr/></pic:nvPicPr>"
                     "<pic:blipFill><a:blip r:embed=\"rIdPh\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
                     "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext " +
                     ext + "/></a:xfrm><a:prstGeom prst=\"rect\"/></pic:spPr></pic:pic></a:graphicData></a:graphic>";
  // The empty text run in front makes the paragraph hold a run besides the one with the picture.
  if (inl) return TextRun("") + "<w:r><w:drawing><wp:inline>" + body + "</wp:inline></w:drawing></w:r>";
  // A floating picture needs its wrap element between the extent and docPr, and an inline one has
  // none. The shared body is therefore cut at the docPr tag and the wrap put in between; body must
  // go on holding that tag, or the cut fails.
  return "<w:r><w:drawing><wp:anchor behindDoc=\"0\" simplePos=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\" "
         "relativeHeight=\"1\" distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:simplePos x=\"0\" y=\"0\"/>"
         "<wp:positionH relativeFrom=\"column\"><wp:posOffset>0</wp:posOffset></wp:positionH>"
         "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>" +
         body.substr(0, body.find("<wp:docPr")) + "<wp:wrapNone/>" + body.substr(body.find("<wp:docPr")) +
         "</wp:anchor></w:drawing></w:r>";
}

using Parts = std::vector<std::pair<std::string, std::string>>;

// A zip of the parts as they are, names unchecked (libzip's own writer, not the package's).
inline void WriteZip(const fs::path& path, const Parts& parts) {
  int err = 0;
  // Truncating drops the entries of an archive already at this path, so a second write does not
  // mix with the first.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_TRUE(z) << err;
  for (const auto& [name, bytes] : parts) {
    // The last argument, 0, leaves the bytes with the caller. libzip reads them no sooner than
    // zip_close, so they must live until then; the loop binds references into parts, not copies,
    // which keeps them valid.
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name << ": " << zip_strerror(z);
  }
  // Nothing is on disk before this call, so errors in writing the file appear here and not in the
  // loop.
  ASSERT_EQ(zip_close(z), 0);
}

// The names of a zip's entries in their order, and one entry's bytes ("" when there is none).
inline std::vector<std::string> ZipNames(const fs::path& path) {
  std::vector<std::string> names;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names.push_back(zip_get_name(z, i, 0));
  // Discarding closes the archive without writing. The names were copied into strings before,
  // since libzip's pointers end with the archive.
  zip_discard(z);
  return names;
}
inline std::string ZipPart(const fs::path& path, const std::string& name) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) return {};
  std::string out;
  zip_stat_t st;
  if (zip_stat(z, name.c_str(), 0, &st) == 0) {
    if (zip_file_t* f = zip_fopen(z, name.c_str(), 0)) {
      out.resize(st.size);
      // A short read gives an empty string, not a partial one. An empty result can thus mean no
      // archive, no such entry, a failed read or an entry that is really empty.
      if (zip_fread(f, out.data(), st.size) != static_cast<zip_int64_t>(st.size)) out.clear();
      zip_fclose(f);
    }
  }
  zip_discard(z);
  return out;
}

// A Word package around the body, with one placeholder picture (word/media/ph.bmp).
inline Parts DocxParts(const std::string& body) {
  return {{"[Content_Types].xml",
           R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
           R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
           R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="bmp" ContentType="image/bmp"/>)"
           R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)"},
          {"_rels/.rels",
           R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
           R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)"},
          {"word/_rels/document.xml.rels",
           R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
           R"(<Relationship Id="rIdPh" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/ph.bmp"/></Relationships>)"},
          {"word/media/ph.bmp", Bmp(2, 2)},
          {"word/document.xml",
           std::string("<?xml version=\"1.0\"?><w:document") + kDocNs + "><w:body>" + body + "</w:body></w:document>"}};
}

inline void WriteDocx(const fs::path& path, const std::string& body) { WriteZip(path, DocxParts(body)); }

// An Excel package of one sheet: its sheetData's rows and the shared strings' items as given.
inline Parts XlsxParts(const std::string& rows, const std::string& sharedItems) {
  // Starts with a blank so that it can be joined straight onto a tag name.
  const char* main = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  return {{"[Content_Types].xml",
           R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
           R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
           R"(<Default Extension="xml" ContentType="application/xml"/>)"
           R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
           R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
           R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>)"},
          {"_rels/.rels",
           R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
           R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
          {"xl/workbook.xml",
           std::string("<?xml version=\"1.0\"?><workbook") + main +
               R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Report" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
          {"xl/_rels/workbook.xml.rels",
           R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
           R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
           R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
          {"xl/sharedStrings.xml", std::string("<?xml version=\"1.0\"?><sst") + main + ">" + sharedItems + "</sst>"},
          {"xl/worksheets/sheet1.xml", std::string("<?xml version=\"1.0\"?><worksheet") + main + "><sheetData>" + rows + "</sheetData></worksheet>"}};
}

// An inline-string cell, with its reference when one is given.
inline std::string TextCell(const std::string& ref, const std::string& text) {
  return "<c" + (ref.empty() ? std::string() : " r=\"" + ref + "\"") + " t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Error output is merged in, so a traceback from the script arrives as lines and shows up in a
// failed comparison; Python's warnings are turned off to keep them out. The exit status is not
// reported. If the process cannot be started, the result is empty.
inline std::vector<std::string> Read(const char* script, const fs::path& file) {
  std::string cmd = std::string("/usr/bin/python3 -W ignore ") + OOXML_READERS + "/" + script + " '" + file.string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> f(popen(cmd.c_str(), "r"), pclose);
  std::vector<std::string> lines;
  std::array<char, 4096> buf;
  std::string cur;
  // fgets hands over at most 4095 characters, so a line is complete only once its newline is
  // there. One of 5000 characters comes as 4095 and then 906 with the newline, and is joined in
  // cur.
  while (f && fgets(buf.data(), buf.size(), f.get())) {
    cur += buf.data();
    if (!cur.empty() && cur.back() == '\n') {
      cur.pop_back();
      lines.push_back(cur);
      cur.clear();
    }
  }
  // Keeps a last line that ends without a newline.
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// Keeps the lines that start with the prefix and cuts it off, in their order; a prefix further
// inside a line does not count. An empty prefix returns the lines unchanged.
inline std::vector<std::string> With(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> v;
  for (auto& l : lines)
    if (l.rfind(prefix, 0) == 0) v.push_back(l.substr(prefix.size()));
  return v;
}

// Gives a test its own directory, made before the body runs and removed after it.
class OoxmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart, and the test's name keeps
    // tests within one process apart.
    dir_ = fs::temp_directory_path() / ("ooxml_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Setting OOXML_KEEP to anything, even an empty value, leaves the files for a look by hand.
    if (!getenv("OOXML_KEEP")) fs::remove_all(dir_);
  }
  fs::path dir_;
};

inline ooxml::ReportContent Content() {
  ooxml::ReportContent c;
  // The keys {{YYYY}} and {{YY}} begin alike, so only a match up to the closing braces tells them
  // apart. The value of {{X}} is made of XML markup characters and must come out as text, and that
  // of {{lu}} is not plain ASCII.
  c.fields = {{"{{YYYY}}", "2005"}, {"{{YY}}", "5"}, {"{{lu}}", "µm"}, {"{{X}}", "<&>"}};
  c.headers = {"No.", "Length"};
  // Two tables of two rows and one row, each as wide as the headers. A placeholder for all tables
  // writes three rows, so the Excel filler inserts two and moves what lies below down by two.
  c.tables = {{{"1", "a1"}, {"2", "b2"}}, {{"3", "c3"}}};
  return c;
}

// A workbook whose first sheet holds the given cells (reference, text, bold) as shared or inline strings,
// merged ranges, and one picture placeholder between two cells.
inline void WriteXlsx(const fs::path& path, const std::vector<std::tuple<std::string, std::string, bool>>& cells,
               const std::string& merged, const std::string& pictureTitle, int pictureRow) {
  // Parts are only collected here; the file appears with Save at the end.
  ooxml::Package p;
  p.Put("[Content_Types].xml",
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="bmp" ContentType="image/bmp"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
        R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
        R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
        R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
        R"(<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/></Types>)");
  p.Put("_rels/.rels",
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
  p.Put("xl/workbook.xml",
        R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<sheets><sheet name="Report" sheetId="1" r:id="rId1"/></sheets></workbook>)");
  // The filler opens the shared strings by their fixed path and not through this relationship, so
  // renaming that part would leave shared cells unfilled.
  p.Put("xl/_rels/workbook.xml.rels",
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
        R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)");
  // Two cell formats, counted from 0: the first plain, the second with the bold font. A bold cell
  // selects the second with s="1".
  p.Put("xl/styles.xml",
        R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>)"
        R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="1"><border/></borders>)"
        R"(<cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="2"><xf fontId="0"/><xf fontId="1" applyFont="1"/></cellXfs></styleSheet>)");
  // Shared strings for even cells, inline strings for odd ones; rows in order.
  std::string sst, rows;
  int shared = 0;
  // An ordered map puts the rows in ascending order whatever the order of the input. Within a row
  // the cells stay as given, so callers list them from left to right.
  std::map<long, std::string> byRow;
  for (size_t k = 0; k < cells.size(); ++k) {
    auto& [ref, text, bold] = cells[k];
    // The row is what follows the letters: AB12 gives 12. A reference without a digit makes substr
    // throw.
    long row = std::stol(ref.substr(ref.find_first_of("0123456789")));
    std::string c = "<c r=\"" + ref + "\"" + (bold ? " s=\"1\"" : "");
    // Alternating covers both ways of storing text in one sheet. The shared index has its own
    // counter: cells 0, 2 and 4 point at items 0, 1 and 2.
    if (k % 2 == 0) {
      c += " t=\"s\"><v>" + std::to_string(shared++) + "</v></c>";
      // Halving the text over two runs makes a placeholder straddle them: {{YYYY}} becomes {{YY
      // and YY}}. The cut counts bytes, so the middle must not fall inside a multi-byte character
      // or an XML entity.
      sst += "<si><r><t>" + text.substr(0, text.size() / 2) + "</t></r><r><rPr><b/></rPr><t>" + text.substr(text.size() / 2) +
             "</t></r></si>";
    } else {
      c += " t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    }
    byRow[row] += c;
  }
  for (auto& [r, cs] : byRow) rows += "<row r=\"" + std::to_string(r) + "\">" + cs + "</row>";
  p.Put("xl/sharedStrings.xml", R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
                                    sst + "</sst>");
  // The stated dimension reaches one row and one column past the 128 rows and A to Z that the
  // filler scans. merged is a single range, as the count is fixed at 1; when it is empty the
  // element is left out.
  p.Put("xl/worksheets/sheet1.xml",
        R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<dimension ref="A1:AA129"/><sheetData>)" +
            rows + "</sheetData>" + (merged.empty() ? "" : "<mergeCells count=\"1\"><mergeCell ref=\"" + merged + "\"/></mergeCells>") +
            R"(<drawing r:id="rId1"/></worksheet>)");
  p.Put("xl/worksheets/_rels/sheet1.xml.rels",
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing" Target="../drawings/drawing1.xml"/></Relationships>)");
  p.Put("xl/drawings/_rels/drawing1.xml.rels",
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="../media/ph.bmp"/></Relationships>)");
  p.Put("xl/media/ph.bmp", Bmp(2, 2));
  // Drawing rows count from 0, so a pictureRow of 9 puts the top edge at sheet row 10. The picture
  // spans six rows from column D, but the filler takes its box from the extent inside the picture,
  // 1270000 EMU or 100 points each way.
  std::string r = std::to_string(pictureRow);
  p.Put("xl/drawings/drawing1.xml",
        R"(<?xml version="1.0"?><xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<xdr:twoCellAnchor editAs="oneCell"><xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>)" + r +
            R"(</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>5</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>)" +
            std::to_string(pictureRow + 6) +
            R"(</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="ph" title=")" +
            pictureTitle +
            R"("/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>)"
            R"(<xdr:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="1270000" cy="1270000"/></a:xfrm><a:prstGeom prst="rect"/></xdr:spPr></xdr:pic><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>)");
  std::string why;
  ASSERT_TRUE(p.Save(path.string(), why)) << why;
}


}  // namespace ooxml_testing
