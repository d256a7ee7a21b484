#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <tuple>
#include <sstream>

#include "common.h"
#include "ooxml/ooxml.h"
#include "test_support.h"

using namespace ooxml_testing;

TEST(OoxmlPure, PlaceholderNumbersAndChoice) {
  EXPECT_EQ(ooxml::PlaceholderNumber("{{IP}}"), 0);
  EXPECT_EQ(ooxml::PlaceholderNumber("{{IP2}}"), 2);
  EXPECT_EQ(ooxml::PlaceholderNumber("{{IP3 left"), 3);  // text after the number is accepted
  EXPECT_EQ(ooxml::PlaceholderNumber("{{IP}"), -1);
  EXPECT_EQ(ooxml::PlaceholderNumber("picture"), -1);
  // Numbered ones take their own image whatever the order; one unnumbered makes all go by position.
  EXPECT_EQ(ooxml::ChoosePictures({2, 1}, 2), (std::vector<int>{1, 0}));
  EXPECT_EQ(ooxml::ChoosePictures({2, 0, 1}, 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ooxml::ChoosePictures({0, 0, 0}, 2), (std::vector<int>{0, 1, -1}));
  EXPECT_EQ(ooxml::ChoosePictures({5}, 2), (std::vector<int>{-1}));
  auto [w, h] = ooxml::FitIntoBox(400, 100, 100, 100);
  EXPECT_DOUBLE_EQ(w, 100);
  EXPECT_DOUBLE_EQ(h, 25);
}

TEST(OoxmlPure, TablePlaceholders) {
  auto c = Content();
  using P = ooxml::TablePlaceholder;
  struct Case {
    const char* text;
    P::Kind kind;
    int table, row;
  } cases[] = {{"{{MT}}", P::kAll, 0, 0},    {"{{MT.2}}", P::kTable, 2, 0}, {"{{MT.1.2}}", P::kRow, 1, 2},
               {"{{MH}}", P::kHeader, 0, 0}, {"{{MT.3}}", P::kNone, 0, 0},  {"{{MT.2.2}}", P::kNone, 0, 0},
               {"x{{MT}}", P::kNone, 0, 0},  {"{{MT.}}", P::kNone, 0, 0},   {"{{MT.1.1.1}}", P::kNone, 0, 0}};
  for (auto& k : cases) {
    auto p = ooxml::ParseTablePlaceholder(k.text, c);
    EXPECT_EQ(p.kind, k.kind) << k.text;
    EXPECT_EQ(p.table, k.table) << k.text;
    EXPECT_EQ(p.row, k.row) << k.text;
  }
}

TEST_F(OoxmlTest, WordFieldsAlsoSplitAcrossRunsAreReplacedAndEscaped) {
  // Table cell fields from the tables: row n and row -1 of a table of n rows are the same.
  WriteDocx(dir_ / "t.docx", Para(TextRun("Year {{YY") + TextRun("YY}}, short {") + TextRun("{YY}} in {{lu}}")) +
                                 Para(TextRun("last {{MT.1.-1.2}} esc {{X}} {{MT.1.2.1}}={{MT.1.-1.1}} {{MT.2.1.2}}")) +
                                 Para(TextRun("kept {{YYY}} {{unknown}}")));
  std::string why;
  ASSERT_TRUE(ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "o.docx").string(), Content(), why)) << why;
  auto p = With(Read("read_docx.py", dir_ / "o.docx"), "P|");
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0], "Year 2005, short 5 in µm");
  EXPECT_EQ(p[1], "last b2 esc <&> 2=2 c3");
  EXPECT_EQ(p[2], "kept {{YYY}} {{unknown}}");
}

TEST_F(OoxmlTest, WordTablesGrowFromThePlaceholderRow) {
  // Table 0: one column with {{MT}} under {{MH}}: splits into the two visible columns of equal width and
  // grows to all three rows. Table 1: {{MT.1}} and {{MT.2}} in rows of one table, a fixed row, a mixed cell.
  std::string t0 = "<w:tbl><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr>" + Cell("{{MH}}", 4000) +
                   "</w:tr><w:tr>" + Cell("{{MT}}", 4000) + "</w:tr></w:tbl>";
  std::string t1 = "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/>"
                   "</w:tblGrid><w:tr>" +
                   Cell("{{MT.1}}") + Cell("x") + Cell("y") + "</w:tr><w:tr>" + Cell("z") + Cell("{{MT.2}}") +
                   Cell("w") + "</w:tr><w:tr>" + Cell("{{MT.1.2}}") + Cell("") + Cell("") + "</w:tr><w:tr>" +
                   Cell("a {{MT}}") + Cell("") + Cell("") + "</w:tr></w:tbl>";
  WriteDocx(dir_ / "t.docx", t0 + Para("") + t1);
  std::string why;
  ASSERT_TRUE(ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "o.docx").string(), Content(), why)) << why;
  auto out = Read("read_docx.py", dir_ / "o.docx");
  EXPECT_EQ(With(out, "TW|0|"), (std::vector<std::string>{"2000,2000"}));
  EXPECT_EQ(With(out, "T|0|"), (std::vector<std::string>{"No.|Length", "1|a1", "2|b2", "3|c3"}));
  EXPECT_EQ(With(out, "T|1|"),
            (std::vector<std::string>{"1|a1|", "2|b2|y", "z|3|c3", "2|b2|", "a {{MT}}||"}));
}

TEST_F(OoxmlTest, WordPicturesFitTheirBoxes) {
  // Numbered 2 then 1, inline and floating; one by description; one beyond the images stays.
  WriteDocx(dir_ / "t.docx", Para(Drawing(true, "title", "{{IP2}}", 100, 100, 1)) +
                                 Para(Drawing(true, "descr", "{{IP1}}", 200, 50, 2)) +
                                 Para(Drawing(false, "title", "{{IP3}}", 80, 80, 3)) +
                                 Para(Drawing(true, "title", "logo", 30, 30, 4)));
  auto c = Content();
  c.pictures = {{Bmp(400, 100), "bmp", 400, 100}, {Bmp(10, 20), "bmp", 10, 20}, {Bmp(8, 8), "bmp", 8, 8}};
  std::string why;
  ASSERT_TRUE(ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "o.docx").string(), c, why)) << why;
  auto out = Read("read_docx.py", dir_ / "o.docx");
  auto pics = With(out, "I|");
  ASSERT_EQ(pics.size(), 3u);
  EXPECT_EQ(pics[0].substr(0, pics[0].find("|/")), "50.00|100.00");  // image 2 (10 x 20) into 100 x 100
  EXPECT_EQ(pics[1].substr(0, pics[1].find("|/")), "200.00|50.00");  // image 1 (400 x 100) into 200 x 50
  EXPECT_NE(pics[0].find(std::to_string(Bmp(10, 20).size())), std::string::npos);
  EXPECT_EQ(pics[2], "30.00|30.00|/word/media/ph.bmp|" + std::to_string(Bmp(2, 2).size()));
  EXPECT_EQ(With(out, "A|"), (std::vector<std::string>{"80.00|80.00"}));
}

// An older picture placeholder: a VML shape with the given style and attribute.
std::string VmlPicture(const std::string& style, const std::string& attr) {
  return "<w:r><w:pict><v:shape type=\"#_x0000_t75\" style=\"" + style + "\" " + attr +
         "=\"{{IP}}\"><v:imagedata r:id=\"rIdPh\" o:title=\"ph\"/></v:shape></w:pict></w:r>";
}

TEST_F(OoxmlTest, WordVmlPicturesAreFittedLikeTheOthers) {
  // By position: the inline ones first (DrawingML, then VML by title), then the floating VML one by its
  // alternative text. The VML fallback of a newer picture is not counted.
  WriteDocx(dir_ / "t.docx",
            Para(VmlPicture("position:absolute;margin-left:0;width:2in;height:1in", "alt")) +
                Para(Drawing(true, "title", "{{IP}}", 100, 100, 1)) +
                Para("<mc:AlternateContent><mc:Choice Requires=\"wps\"/><mc:Fallback>" +
                     VmlPicture("width:10pt;height:10pt", "alt") + "</mc:Fallback></mc:AlternateContent>") +
                Para(VmlPicture("width:100pt; height:100pt", "title")));
  auto c = Content();
  c.pictures = {{Bmp(400, 100), "bmp", 400, 100}, {Bmp(10, 20), "bmp", 10, 20}, {Bmp(8, 8), "bmp", 8, 8}};
  std::string why;
  ASSERT_TRUE(ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "o.docx").string(), c, why)) << why;
  auto out = Read("read_docx.py", dir_ / "o.docx");
  auto size = [](int w, int h) { return "/word/media/brivo" + std::string("|") + std::to_string(Bmp(w, h).size()); };
  std::vector<std::string> vml;
  for (auto& v : With(out, "V|")) vml.push_back(std::regex_replace(v, std::regex("brivo\\d+\\.bmp"), "brivo"));
  EXPECT_EQ(vml, (std::vector<std::string>{"72.00pt|72.00pt|" + size(8, 8) + "|",
                                           "10pt|10pt|/word/media/ph.bmp|" + std::to_string(Bmp(2, 2).size()) + "|{{IP}}",
                                           "50.00pt|100.00pt|" + size(10, 20) + "|"}));
  auto pics = With(out, "I|");
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_EQ(pics[0].substr(0, pics[0].find("|/")), "100.00|25.00");
}

TEST_F(OoxmlTest, WordTemplatesWithOtherPrefixesAreFilled) {
  // The same names under the prefixes Python's ElementTree writes ("ns0:" for Word's main namespace).
  std::string table = "<w:tbl><w:tblGrid><w:gridCol w:w=\"2400\"/><w:gridCol w:w=\"2400\"/></w:tblGrid><w:tr>" +
                      Cell("{{MT.1}}") + Cell("") + "</w:tr></w:tbl>";
  WriteDocx(dir_ / "t.docx", Para(TextRun("Year {{YY") + TextRun("YY}}")) + table + Para(Drawing(true, "descr", "{{IP}}", 100, 100, 1)));
  ooxml::Package pkg;
  std::string why;
  ASSERT_TRUE(pkg.Open((dir_ / "t.docx").string(), why)) << why;
  std::string xml;
  ASSERT_TRUE(pkg.Read("word/document.xml", xml, why)) << why;
  for (auto [from, to] : {std::pair{"<w:", "<ns0:"}, {"</w:", "</ns0:"}, {" w:", " ns0:"}, {"xmlns:w=", "xmlns:ns0="},
                          {"<pic:", "<ns1:"}, {"</pic:", "</ns1:"}, {"xmlns:pic=", "xmlns:ns1="}})
    for (size_t at = xml.find(from); at != std::string::npos; at = xml.find(from, at + std::strlen(to)))
      xml.replace(at, std::strlen(from), to);
  ASSERT_EQ(xml.find("<w:"), std::string::npos);
  pkg.Put("word/document.xml", xml);
  ASSERT_TRUE(pkg.Save((dir_ / "t.docx").string(), why)) << why;

  auto c = Content();
  c.pictures = {{Bmp(400, 100), "bmp", 400, 100}};
  ASSERT_TRUE(ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "o.docx").string(), c, why)) << why;
  auto out = Read("read_docx.py", dir_ / "o.docx");
  EXPECT_EQ(With(out, "P|").front(), "Year 2005");
  EXPECT_EQ(With(out, "T|0|"), (std::vector<std::string>{"1|a1", "2|b2"}));
  auto pics = With(out, "I|");
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_EQ(pics[0].substr(0, pics[0].find("|/")), "100.00|25.00");
}

TEST_F(OoxmlTest, UnreadableTemplatesAndUnwritableCopiesFail) {
  std::string why;
  EXPECT_FALSE(ooxml::FillWord((dir_ / "missing.docx").string(), (dir_ / "o.docx").string(), Content(), why));
  EXPECT_FALSE(why.empty());
  std::ofstream(dir_ / "junk.docx") << "not a zip";
  EXPECT_FALSE(ooxml::FillWord((dir_ / "junk.docx").string(), (dir_ / "o.docx").string(), Content(), why));
  WriteDocx(dir_ / "t.docx", Para(TextRun("x")));
  EXPECT_FALSE(ooxml::FillExcel((dir_ / "t.docx").string(), (dir_ / "o.xlsx").string(), Content(), why));
  EXPECT_FALSE(ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "no" / "o.docx").string(), Content(), why));
  EXPECT_FALSE(fs::exists(dir_ / "o.docx"));
  // A failed rename (a folder stands at the path) leaves what stands there and no temporary file.
  fs::create_directories(dir_ / "keep.docx" / "inside");
  EXPECT_FALSE(ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "keep.docx").string(), Content(), why));
  EXPECT_TRUE(fs::exists(dir_ / "keep.docx" / "inside"));
  size_t entries = 0;
  for (auto& e : fs::directory_iterator(dir_)) entries += e.path().filename().string().find(".tmp") != std::string::npos;
  EXPECT_EQ(entries, 0u);
}


TEST_F(OoxmlTest, ExcelFieldsTablesAndPictures) {
  WriteXlsx(dir_ / "t.xlsx",
            {{"A1", "Date {{YYYY}}/{{YY}} in {{lu}}", false},
             {"B1", "{{X}} {{MT.1.-1.2}}", false},
             {"Y2", "{{MH}}", false},
             {"A3", "{{MH}}", true},
             {"Z3", "{{MH}}", false},
             {"A4", "{{MT}}", true},
             {"B4", "", true},
             {"C4", "tail", false},
             {"AA5", "{{MT}}", false},
             {"A8", "{{MT.1.2}}", false},
             {"A9", "{{MT.2}}", false},
             {"B9", "{{MT.1}}", false},
             {"A12", "merged", false},
             {"A129", "{{MT}}", false}},
            "A12:B12", "{{IP}}", 10);
  auto c = Content();
  c.pictures = {{Bmp(400, 100), "bmp", 400, 100}};
  std::string why;
  ASSERT_TRUE(ooxml::FillExcel((dir_ / "t.xlsx").string(), (dir_ / "o.xlsx").string(), c, why)) << why;
  auto out = Read("read_xlsx.py", dir_ / "o.xlsx");
  std::string all;
  for (auto& l : out) all += l + "\n";
  // {{MT}} grew to three rows formatted as its own; the one right of Z and the one below 128 stayed; the row
  // below moved with its merged range and the picture, now 100 x 25 points at its top-left cell.
  EXPECT_EQ(all,
            "C|A1|Date 2005/5 in µm|\n"
            "C|B1|<&> b2|\n"
            "C|Y2|No.|\n"
            "C|Z2|Length|\n"
            "C|A3|No.|bold\n"
            "C|B3|Length|\n"
            "C|Z3|No.|\n"
            "C|A4|1|bold\n"
            "C|B4|a1|bold\n"
            "C|A5|2|bold\n"
            "C|B5|b2|bold\n"
            "C|A6|3|bold\n"
            "C|B6|c3|bold\n"
            "C|C6|tail|\n"
            "C|AA7|{{MT}}|\n"
            "C|A10|2|\n"
            "C|B10|b2|\n"
            "C|A11|3|\n"
            "C|B11|c3|\n"
            "C|A14|merged|\n"
            "C|A131|{{MT}}|\n"
            "M|A14:B14\n"
            "I|oneCellAnchor|100.00|25.00|row12|col3\n")
      << all;
}

TEST_F(OoxmlTest, ExcelTemplatesOfOtherWritersAndReferencesToGrownRows) {
  // openpyxl writes the drawing without prefixes; the table grows by two rows above row 2, and every
  // reference to the rows from 2 on moves with them: on the sheet, from the other sheet, in a name, the
  // range of an Excel table.
  std::ofstream(dir_ / "ph.bmp", std::ios::binary) << Bmp(40, 20);
  std::string cmd = std::string("/usr/bin/python3 -W ignore ") + OOXML_READERS + "/make_xlsx.py '" + (dir_ / "t.xlsx").string() +
                    "' '" + (dir_ / "ph.bmp").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto c = Content();
  c.pictures = {{Bmp(400, 100), "bmp", 400, 100}};
  std::string why;
  ASSERT_TRUE(ooxml::FillExcel((dir_ / "t.xlsx").string(), (dir_ / "o.xlsx").string(), c, why)) << why;
  std::string all;
  for (auto& l : Read("read_xlsx.py", dir_ / "o.xlsx")) all += l + "\n";
  EXPECT_EQ(all,
            "C|A1|2005|\n"
            "C|C1|=SUM(A5:A6)+LOG10(A5)&\"A3\"|\n"
            "C|A2|1|\n"
            "C|B2|a1|\n"
            "C|A3|2|\n"
            "C|B3|b2|\n"
            "C|A4|3|\n"
            "C|B4|c3|\n"
            "C|A5|7|\n"
            "C|A6|8|\n"
            "C|C7|=A4+$A$5+'Data 1'!A6+Other!A3|\n"
            "C|E7|Name|\n"
            "C|F7|Value|\n"
            "C|C8|=SUM(5:6)|\n"
            "C|E8|a|\n"
            "C|F8|1|\n"
            "T|Kept|E7:F8\n"
            "I|oneCellAnchor|30.00|7.50|row3|col4\n"
            "S|Other|A1|='Data 1'!A5*2+A3\n"
            "N|Values|'Data 1'!$A$5:$A$6\n")
      << all;
}

TEST(OoxmlPure, FormulaRowsMoveBelowInsertedRows) {
  // Rows from 5 on move down by 3 on sheet "Data"; a table of formula, whether it is on that sheet, result.
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"A4+A5+$B$9+B$5+$B5", true, "A4+A8+$B$12+B$8+$B8"},
      {"SUM(A1:A5)*SUM(A5:C7)", true, "SUM(A1:A8)*SUM(A8:C10)"},
      {"LOG10(A5)+ATAN2(1,2)+1E5+X5Y", true, "LOG10(A8)+ATAN2(1,2)+1E5+X5Y"},
      {"\"A5\"&\"say \"\"B6\"\"\"&C6", true, "\"A5\"&\"say \"\"B6\"\"\"&C9"},
      {"Data!A5+data!A6+Other!A5+'Data'!A7+'It''s'!A5", false, "Data!A8+data!A9+Other!A5+'Data'!A10+'It''s'!A5"},
      {"A5+Data!A5", false, "A5+Data!A8"},
      {"Data!A5:B6+A5:B6", false, "Data!A8:B9+A5:B6"},
      {"[1]Data!A5+'[2]Data'!A5+Table1[Col5]", true, "[1]Data!A5+'[2]Data'!A5+Table1[Col5]"},
      {"SUM(5:6)+SUM($4:$5)+SUM(A:A)", true, "SUM(8:9)+SUM($4:$8)+SUM(A:A)"},
      {"ABCD5+XFE5+A0+A1048577", true, "ABCD5+XFE5+A0+A1048577"},
  };
  for (auto& [in, local, want] : cases) EXPECT_EQ(ooxml::detail::ShiftFormulaRows(in, "Data", local, 5, 3), want) << in;
}

TEST_F(OoxmlTest, FieldsWithNothingToFillBecomeEmpty) {
  // A cell field of no cell, table placeholders of no table or row, and with no rows at all every table
  // placeholder; texts that only hold a placeholder among others, and cells outside the scan, stay.
  WriteXlsx(dir_ / "t.xlsx",
            {{"A1", "{{MT.1.9.1}} and {{MT.3.1.1}} {{unknown}}", false},
             {"A3", "{{MT.3}}", false},
             {"A4", "{{MT.1.7}}", false},
             {"A6", "x {{MT}}", false},
             {"AA6", "{{MT}}", false}},
            "", "logo", 20);
  std::string why;
  ASSERT_TRUE(ooxml::FillExcel((dir_ / "t.xlsx").string(), (dir_ / "o.xlsx").string(), Content(), why)) << why;
  std::string all;
  for (auto& l : Read("read_xlsx.py", dir_ / "o.xlsx")) all += l + "\n";
  EXPECT_EQ(all, "C|A1| and  {{unknown}}|\nC|A6|x {{MT}}|\nC|AA6|{{MT}}|\nI|twoCellAnchor|100.00|100.00|row20|col3\n") << all;

  auto none = Content();
  none.tables.clear();
  WriteXlsx(dir_ / "t.xlsx", {{"A1", "{{MH}}", false}, {"A2", "{{MT}}", false}, {"B2", "{{MT.1}}", false}}, "", "logo", 20);
  ASSERT_TRUE(ooxml::FillExcel((dir_ / "t.xlsx").string(), (dir_ / "o.xlsx").string(), none, why)) << why;
  all.clear();
  for (auto& l : Read("read_xlsx.py", dir_ / "o.xlsx")) all += l + "\n";
  EXPECT_EQ(all, "I|twoCellAnchor|100.00|100.00|row20|col3\n") << all;

  WriteDocx(dir_ / "t.docx", Para(TextRun("[{{MT.1.9.1}}]")) +
                                 "<w:tbl><w:tblGrid><w:gridCol w:w=\"2400\"/><w:gridCol w:w=\"2400\"/></w:tblGrid><w:tr>" +
                                 Cell("{{MT.3}}") + Cell("{{MT.1.2}}") + "</w:tr><w:tr>" + Cell("{{MH}}") + Cell("a {{MT}}") + "</w:tr></w:tbl>");
  ASSERT_TRUE(ooxml::FillWord((dir_ / "t.docx").string(), (dir_ / "o.docx").string(), none, why)) << why;
  auto out = Read("read_docx.py", dir_ / "o.docx");
  EXPECT_EQ(With(out, "P|"), (std::vector<std::string>{"[]"}));
  EXPECT_EQ(With(out, "T|0|"), (std::vector<std::string>{"|", "|a {{MT}}"}));
}

TEST_F(OoxmlTest, ExcelPicturesGoBelowTheCellsTheFillWrote) {
  // The placeholder's box covers the table as it grows; it moves below it, past a cell that holds a text.
  WriteXlsx(dir_ / "t.xlsx", {{"C1", "{{MH}}", false}, {"C2", "{{MT}}", false}, {"D5", "kept", false}, {"A9", "left of it", false}},
            "", "{{IP}}", 1);
  auto c = Content();
  c.pictures = {{Bmp(400, 100), "bmp", 400, 100}};
  std::string why;
  ASSERT_TRUE(ooxml::FillExcel((dir_ / "t.xlsx").string(), (dir_ / "o.xlsx").string(), c, why)) << why;
  std::string all;
  for (auto& l : Read("read_xlsx.py", dir_ / "o.xlsx")) all += l + "\n";
  // The table fills C1:D4; "kept" moved to D7; the picture (two rows high) starts in row 8.
  EXPECT_NE(all.find("C|D7|kept|\n"), std::string::npos) << all;
  EXPECT_NE(all.find("I|oneCellAnchor|100.00|25.00|row7|col3\n"), std::string::npos) << all;
}

TEST_F(OoxmlTest, AFillTellsItsProgressAndStopsWhenCancelled) {
  auto c = Content();
  c.tables = {std::vector<std::vector<std::string>>(3000, {"1", "2"})};
  WriteDocx(dir_ / "t.docx", "<w:tbl><w:tblGrid><w:gridCol w:w=\"4000\"/></w:tblGrid><w:tr>" + Cell("{{MT}}", 4000) + "</w:tr></w:tbl>");
  WriteXlsx(dir_ / "t.xlsx", {{"A1", "{{MT}}", false}}, "", "logo", 20);
  for (bool word : {true, false}) {
    const fs::path in = dir_ / (word ? "t.docx" : "t.xlsx"), out = dir_ / (word ? "o.docx" : "o.xlsx");
    auto fill = [&](const ooxml::FillProgress& p, std::string& why) {
      return word ? ooxml::FillWord(in.string(), out.string(), c, why, {}, p) : ooxml::FillExcel(in.string(), out.string(), c, why, {}, p);
    };
    std::vector<int> told;
    ooxml::FillProgress p;
    p.report = [&](int percent) { told.push_back(percent); };
    std::string why;
    ASSERT_TRUE(fill(p, why)) << why;
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end())) << word;
    EXPECT_EQ(told.back(), 100) << word;
    EXPECT_GT(std::count_if(told.begin(), told.end(), [](int v) { return v > 20 && v < 75; }), 0) << word;  // the rows
    // Cancelled at its third report: nothing is written, and the file that stood there stays.
    std::ofstream(out) << "old";
    int reports = 0;
    p.report = [&](int) { ++reports; };
    p.cancelled = [&] { return reports >= 3; };
    EXPECT_FALSE(fill(p, why));
    EXPECT_EQ(why, "cancelled");
    std::string kept;
    std::getline(std::ifstream(out) >> std::ws, kept);
    EXPECT_EQ(kept, "old");
  }
}
