/*
 * Checks the translation map against small in-memory tables, then the real table files and the XML
 * reader on their own. The fixture's FakeWin supplies the resources, the UI language and the
 * window texts, and records the message boxes. Since the map is shared by the whole process and
 * loaded once, it is reset around each fixture test, and a test sets the UI language before its
 * first lookup. The table test reads its files from a directory fixed at build time and does not
 * touch the map.
 */
#include "core/mui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/mini_xml.h"
#include "testing/fake_win.h"

namespace brivo::twain::testing {
namespace {

// Each odd entry exercises one rule: a byte order mark before the declaration, "exposure" given
// twice, one text under two ids ("aa" and "ab", "exposure" and "zz"), and entries with no id, no
// val or an empty val.
const char* kEnglish =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mui>\n<!-- pages -->\n"
    "<str id=\"exposure\" val=\"Exposure\"/>\n<str id=\"ok\" val=\"OK\"/>\n"
    "<str id=\"range\" val=\"Range\"/>\n<str id=\"inputo\" val=\"The input value is out of range [%.1f, %.1f].\"/>\n"
    "<str id=\"zz\" val=\"Exposure\"/>\n<str id=\"aa\" val=\"Twice\"/>\n<str id=\"ab\" val=\"Twice\"/>\n"
    "<str id=\"lines\" val=\"one\\r\\ntwo\\tthree\"/>\n<str id=\"exposure\" val=\"Not this one\"/>\n"
    "<str val=\"no id\"/>\n<str id=\"noval\"/>\n<str id=\"empty\" val=\"\"/>\n"
    "<str id=\"amp\" val=\"Fit &amp; Go &#x263A;\"/>\n</mui>\n";
// "ok" is empty and so counts as untranslated, while "unknown" has no English entry and must be
// dropped.
const char* kGerman =
    "<mui><str id=\"exposure\" val=\"Belichtung\"/><str id=\"ok\" val=\"\"/><str id=\"range\" val=\"Bereich\"/>"
    "<str id=\"inputo\" val=\"Wert au&#xDF;erhalb [%.1f, %.1f].\"/><str id=\"aa\" val=\"Zweimal A\"/>"
    "<str id=\"ab\" val=\"Zweimal B\"/><str id=\"unknown\" val=\"Unbekannt\"/><str id=\"zz\" val=\"ZZ\"/></mui>";

class MuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset comes first, so that tables loaded by an earlier test cannot hide the ones set here.
    MuiResetForTest();
    win.muiResources["EN"] = kEnglish;
    win.muiResources["DE"] = kGerman;
  }
  void TearDown() override { MuiResetForTest(); }
  FakeWin win;
};

// Regional variants share a row through their low ten bits: 1031 and 2055 both reduce to 7.
// Chinese is told apart by whole identifier.
TEST(MuiLanguage, CodesByWholeIdentifierThenPrimaryLanguage) {
  struct Case {
    uint16_t id;
    const char* code;
  };
  for (const Case& c : std::vector<Case>{{1031, "DE"}, {2055, "DE"}, {2052, "HANS"}, {4100, "HANS"}, {1028, "HANT"},
                                         {3076, "HANT"}, {5124, "HANT"}, {1025, "AR"}, {1044, "NO"}, {2068, "NO"},
                                         {1046, "PT"}, {1041, "JA"}, {1054, "TH"}, {1057, "ID"}, {1086, "MS"}}) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(MuiLanguageCode(c.id), nullptr);
    EXPECT_STREQ(MuiLanguageCode(c.id), c.code);
  }
  EXPECT_EQ(MuiLanguageCode(1033), nullptr) << "English has no table";
  EXPECT_EQ(MuiLanguageCode(2057), nullptr);
}

// Language 0 makes MuiInit ask for the UI language, here 1031, which selects the DE table. The
// first lookup loads both tables for the rest of the test.
TEST_F(MuiTest, GermanInterfaceTranslatesTextsAndLabels) {
  win.uiLanguage = 1031;
  // Both "exposure" and "zz" carry this English text; "exposure" sorts first, so "ZZ" is not used.
  EXPECT_EQ(MuiString(0, u"Exposure"), u"Belichtung") << "the first id of that text decides";
  EXPECT_EQ(MuiString(0, u"Twice"), u"Zweimal A");
  EXPECT_EQ(MuiString(0, u"OK"), u"OK") << "an empty translation keeps the English";
  EXPECT_EQ(MuiString(0, u"Unbekannt"), u"Unbekannt");
  void* label = reinterpret_cast<void*>(0x50);
  void* button = reinterpret_cast<void*>(0x60);
  void* other = reinterpret_cast<void*>(0x70);
  win.windowTexts[label] = u"Exposure:";
  win.windowTexts[button] = u"OK";
  // The colon form needs a translation to apply, and "ok" has none, so this label must stay
  // unchanged.
  win.windowTexts[other] = u"OK:";
  for (void* w : {label, button, other}) MuiTranslateChildProc(w, 0);
  EXPECT_EQ(win.windowTexts[label], u"Belichtung:");
  EXPECT_EQ(win.windowTexts[button], u"OK");
  EXPECT_EQ(win.windowTexts[other], u"OK:");
}

// The two languages end in the same state by different ways: 1033 has no code at all, while 1025
// gives "AR", for which the fixture holds no resource.
TEST_F(MuiTest, EnglishOrALanguageWithoutTableKeepsEveryText) {
  for (uint16_t lang : {uint16_t{1033}, uint16_t{1025}}) {
    SCOPED_TRACE(lang);
    // Without this the second language would be ignored, since the tables load once.
    MuiResetForTest();
    win.uiLanguage = lang;
    EXPECT_EQ(MuiString(0, u"Exposure"), u"Exposure");
    void* label = reinterpret_cast<void*>(0x50);
    win.windowTexts[label] = u"Exposure:";
    MuiTranslateWindow(label);
    EXPECT_EQ(win.windowTexts[label], u"Exposure:");
  }
  // The reference table's rules: escapes, first occurrence, entries skipped.
  EXPECT_TRUE(MuiHasTable());
  EXPECT_EQ(MuiString(0, u"one\r\ntwo\tthree"), u"one\r\ntwo\tthree");
}

TEST_F(MuiTest, MessageTextsAreFilledNotFormatted) {
  win.uiLanguage = 1031;
  MuiMessageBox(0, nullptr, u"The input value is out of range [%.1f, %.1f].", nullptr, kMbIconWarning,
                {MuiDecimal(-30.0, 1), MuiDecimal(30.0, 1)});
  ASSERT_EQ(win.boxes.size(), 1u);
  EXPECT_EQ(win.boxes[0].text, u"Wert au\u00DFerhalb [-30.0, 30.0].");
  // The test table has no "Error" entry, so the default caption stays English.
  EXPECT_EQ(win.boxes[0].caption, u"Error");
  // The numbered places leave the running count at zero, so "%s" takes "a" and "%d" takes "b".
  // "%n" is no accepted conversion and stays, and the last "%s" finds no argument and becomes
  // empty.
  EXPECT_EQ(MuiFill(u"%2 before %1, %% and %s%d%n%s", {u"a", u"b"}), u"b before a, % and ab%n");
  EXPECT_EQ(MuiFill(u"%u Bits", {u"12"}), u"12 Bits");
  EXPECT_EQ(MuiFill(u"100%", {}), u"100%");
}

// 5008 characters exceed the first three buffers of 256, 1024 and 4096, so the text is read in the
// fourth round.
TEST_F(MuiTest, LongWindowTextsAreReadWhole) {
  win.uiLanguage = 1031;
  // Called directly because translating a window does not load the tables itself.
  MuiInit(0);
  void* w = reinterpret_cast<void*>(0x80);
  const std::u16string longText(5000, u'x');
  win.windowTexts[w] = longText + u"Exposure";
  MuiTranslateWindow(w);
  EXPECT_EQ(win.windowTexts[w].size(), 5008u) << "no cut text compared or written";
}

// The tables the module carries: the reference holds every id once, each
// language only ids of the reference, with the same places to fill.
TEST(MuiTables, EveryLanguageTranslatesReferenceIdsKeepingTheirPlaces) {
  auto read = [](const std::filesystem::path& p) {
    // Room for one mebibyte, then shrunk to what was read; a file that cannot be opened leaves no
    // bytes and parses to null.
    std::vector<uint8_t> bytes(1 << 20);
    FILE* f = std::fopen(p.string().c_str(), "rb");
    bytes.resize(f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0);
    if (f) std::fclose(f);
    return ParseXml(bytes.data(), bytes.size());
  };
  // Collects the places in order of appearance, four characters for the "%.1f" form and two for
  // the rest. Comparing the results means a translation must also keep the order of its places.
  auto places = [](const std::string& text) {
    std::string p;
    for (size_t i = 0; i + 1 < text.size(); ++i)
      if (text[i] == '%') p += text.substr(i, text[i + 1] == '.' ? 4 : 2);
    return p;
  };
  const std::filesystem::path dir = BRIVO_TWAIN_MUI_DIR;
  const auto en = read(dir / "EN.xml");
  ASSERT_NE(en, nullptr);
  std::map<std::string, std::string> reference;
  for (const auto& c : en->Find("mui")->children)
    if (const std::string* id = c->Attribute("id")) {
      // emplace refuses an id already present, which is how a repeated reference id is caught.
      EXPECT_TRUE(reference.emplace(*id, *c->Attribute("val")).second) << *id;
    }
  // Adding or removing a reference text means changing this count.
  EXPECT_EQ(reference.size(), 150u);
  EXPECT_EQ(reference["exportfail"], "Failed to export.");
  std::set<std::string> codes;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    const std::string code = f.path().stem().string();
    if (code == "EN") continue;
    codes.insert(code);
    SCOPED_TRACE(code);
    const auto table = read(f.path());
    ASSERT_NE(table, nullptr);
    size_t n = 0;
    for (const auto& c : table->Find("mui")->children) {
      const std::string* id = c->Attribute("id");
      if (!id) continue;
      ++n;
      ASSERT_EQ(reference.count(*id), 1u) << *id;
      EXPECT_EQ(places(*c->Attribute("val")), places(reference[*id])) << *id;
    }
    // Leaves room for a table to lack a few of the 150 ids; those texts are shown in English.
    EXPECT_GT(n, 140u);
  }
  // A new language file fails here until its code is added to the set.
  EXPECT_EQ(codes, (std::set<std::string>{"CA", "DE", "ES", "FR", "HANS", "HANT", "HU", "ID", "IT", "JA", "KO", "MS",
                                          "PL", "PT", "RU", "TH", "TR", "UK"}));
}

// One accepted document covers both quote styles, entities, a comment and CDATA. The refused ones
// each break one rule, such as a repeated attribute, a second root or text before the root; the
// reader answers null for them, not a partial tree.
TEST(MiniXml, ReadsWellFormedDocumentsOnly) {
  auto parse = [](const std::string& s) { return ParseXml(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
  const auto doc = parse("<?xml version='1.0'?><!-- c --><a x='1' y=\"&lt;&#65;&gt;\"><b/><![CDATA[<]]>t</a>");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(*doc->Attribute("y"), "<A>");
  EXPECT_NE(doc->Find("b"), nullptr);
  for (const char* bad : {"", "<a>", "<a></b>", "<a x=1/>", "<a x='1' x='2'/>", "<a/><b/>", "text<a/>",
                          "<a x='&bogus;'/>", "<a x='&#0;'/>", "<a x='<'/>", "<a><!-- open</a>", "<a x='1'y='2'/>"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(parse(bad), nullptr);
  }
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<a>";
  EXPECT_EQ(parse(deep), nullptr);
}

}  // namespace
}  // namespace brivo::twain::testing
