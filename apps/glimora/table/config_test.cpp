/*
 * Checks how the configuration files are parsed and formatted, how the statistics rows are merged
 * into the row types, and how the lists are saved and loaded. The first tests work on strings and
 * local lists: Image puts a file's leading bytes before a JSON text, and GoldenConfig parses the
 * sample files into one configuration. The ConfigStore tests go through the shared Config() and
 * the files under DataPath. Lua objects refer to measurement, column and row types by identifier,
 * so those types have to be parsed first throughout.
 */
#include "table/config.h"

#include <gtest/gtest.h>

#include "table/bundle.h"
#include "table/table_test_support.h"
#include "testing/heap_peak.h"

namespace table {
namespace {

using testing::DataPath;
using testing::Exists;
using testing::Golden;

// The 16 leading bytes are copied with an explicit length, so a zero byte among them would not cut
// the string short.
std::string Image(ConfigFile f, const std::string& json) {
  const auto& m = ConfigFileMagic(f);
  return std::string(reinterpret_cast<const char*>(m.data()), 16) + json;
}

// The Lua objects are checked against `c` as filled so far; parsed before the types they name,
// their bindings would not be found and the entries would be dropped. EXPECT is used because
// ASSERT cannot return from a function that gives back a value.
TableConfiguration GoldenConfig() {
  TableConfiguration c;
  EXPECT_TRUE(ParseMeatypes(c.meatypes, Golden("golden.joj")).Clean());
  EXPECT_TRUE(ParseColtypes(c.coltypes, Golden("golden.jco")).Clean());
  EXPECT_TRUE(ParseRowtypes(c.rowtypes, Golden("golden.jro")).Clean());
  EXPECT_TRUE(ParseLuaobjs(c.luaobjs, Golden("golden.jlu"), c).Clean());
  EXPECT_TRUE(ParseColumnPresets(c.presets, Golden("golden.jct")).Clean());
  return c;
}

TEST(ConfigFiles, GoldenFilesRoundTripByteForByte) {
  const TableConfiguration c = GoldenConfig();
  EXPECT_EQ(FormatMeatypes(c.meatypes), Golden("golden.joj"));
  EXPECT_EQ(FormatColtypes(c.coltypes), Golden("golden.jco"));
  EXPECT_EQ(FormatRowtypes(c.rowtypes), Golden("golden.jro"));
  EXPECT_EQ(FormatLuaobjs(c.luaobjs), Golden("golden.jlu"));
  EXPECT_EQ(FormatColumnPresets(c.presets), Golden("golden.jct"));
  ASSERT_EQ(c.meatypes.size(), 1u);
  EXPECT_EQ(c.meatypes[0].name, u"Spalt µm");
  // Member codes keep their order and their repeats: 5 stands both first and last.
  EXPECT_EQ(c.meatypes[0].codes, (std::vector<MeaType>{5, 15, 5}));
  ASSERT_EQ(c.luaobjs.size(), 3u);
  // The three objects are bound in three ways, to a column type, a row type and a measurement
  // type.
  EXPECT_EQ(c.luaobjs[0].columnType, c.coltypes[0].guid);
  EXPECT_EQ(c.luaobjs[1].rowType, c.rowtypes[0].guid);
  EXPECT_EQ(c.luaobjs[2].meaType, c.meatypes[0].guid);
  EXPECT_EQ(c.luaobjs[2].code, "function main(o) return o[1].name .. \"\\t\" end");
  EXPECT_EQ(c.luaobjs[2].kind, LuaString);
  // An empty list is the two characters of an empty array.
  EXPECT_EQ(FormatRowtypes({}), Image(ConfigFile::Rowtypes, "[]"));
}

// One element of a Lua file with the expected outcome. An entry can be dropped while its document
// is accepted, so the two results are kept apart.
struct LuaCase {
  const char* element;
  size_t kept;   // entries left
  bool document; // the document was taken
};

TEST(ConfigFiles, LuaObjectsKeepOnlyBoundEntriesAndMissingKeysRefuseTheDocument) {
  const TableConfiguration refs = GoldenConfig();
  // The keys common to all cases; the text ends in a comma so that a case's own keys can follow
  // directly.
  const std::string base = R"("guid": "g1", "code": "x", "e": "real", )";
  const LuaCase cases[] = {
      {R"("mtype": 5, "draw": "RECT2")", 1, true},  // needs neither "mguid", "rguid" nor "cguid"
      {R"("mtype": 7, "draw": "RECT2")", 0, true},  // not a column a script may fill
      {R"("mtype": 0, "cguid": "null", "draw": "RECT2")", 0, true},
      {R"("mtype": 0, "cguid": "0f8a4c2e-6b1d-4c3a-8e9f-112233445566", "draw": "RECT2")", 1, true},
      {R"("mtype": 5, "draw": "MEAOBJ", "mguid": "nobody")", 0, true},
      {R"("mtype": 5, "draw": "MEAOBJ")", 0, false},  // no "mguid": the whole file goes
      {R"("mtype": 5, "draw": "NONE", "rguid": "77e1d0c2-3b4a-4f5e-9d8c-7b6a59483726")", 1, true},
      {R"("mtype": 5, "draw": "TEXT")", 0, false},    // an unknown name is type 0, which needs "rguid"
      {R"("mtype": 5, "draw": "ARROW", "rguid": "x")", 0, true},
      {R"("mtype": "5", "draw": "RECT2")", 0, false},
      {R"("mtype": 5.5, "draw": "RECT2")", 0, false},
  };
  for (const LuaCase& c : cases) {
    // The list starts with an entry that has no valid binding. A good document replaces it; after
    // a refused one the checks still run over the old list and remove it, so the size is 0 either
    // way.
    std::vector<LuaobjRecord> list{LuaobjRecord{}};  // what a refused document leaves
    list[0].guid = "before";
    const ParseReport r = ParseLuaobjs(list, Image(ConfigFile::Luaobjs, "[{" + base + c.element + "}]"), refs);
    // Tells the two kinds of empty result apart: "mguid": "nobody" is an accepted document whose
    // entry is dropped, while a missing "mguid" refuses the document.
    EXPECT_EQ(r.document, c.document) << c.element;
    if (c.document) EXPECT_EQ(list.size(), c.kept) << c.element;
    else EXPECT_EQ(list.size(), 0u) << c.element;  // the old entry fails the checks
  }
}

TEST(ConfigFiles, EntryChecksOfTheOtherFiles) {
  std::vector<MeatypeRecord> m;
  // A type without members is dropped, yet the document counts as taken.
  EXPECT_TRUE(ParseMeatypes(m, Image(ConfigFile::Meatypes, R"([{"guid":"a","name":"n","vec":[]}])")).document);
  EXPECT_TRUE(m.empty());
  // An unknown member name does not drop the entry; it is read as type 0.
  ParseMeatypes(m, Image(ConfigFile::Meatypes, R"([{"guid":"a","name":"n","vec":["FOO"]}])"));
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].codes, std::vector<MeaType>{0});
  std::vector<ColumnPreset> p;
  ParseColumnPresets(p, Image(ConfigFile::Presets, R"([
      {"name":"a","vec":[{"guid":"","mtype":1,"visible":1,"width":-1}]},
      {"name":"b","vec":[{"guid":"","mtype":128,"visible":1,"width":9},{"guid":"","mtype":129,"visible":1,"width":9}]},
      {"name":"","vec":[{"guid":"","mtype":1,"visible":1,"width":9}]}])"));
  // Preset "a" goes because its one column has width -1, and the third because its name is empty.
  // "b" stays with column 128 but loses 129.
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].name, u"b");
  ASSERT_EQ(p[0].columns.size(), 1u);
  EXPECT_EQ(p[0].columns[0].code, 128);
  // Two entries with one identifier are both kept; a lookup finds the first.
  TableConfiguration c;
  ParseColtypes(c.coltypes, Image(ConfigFile::Coltypes, R"([{"guid":"x","name":"one"},{"guid":"x","name":"two"}])"));
  ASSERT_EQ(c.coltypes.size(), 2u);
  EXPECT_EQ(c.FindColtype("x")->name, u"one");
}

// The faults are, in order: text after the array, an object in place of the array, a missing key,
// a byte that is not UTF-8, another file's leading bytes, and leading bytes with no JSON after
// them.
TEST(ConfigFiles, AnyFaultInTheDocumentKeepsTheListAsItWas) {
  const std::vector<RowtypeRecord> before{{"keep", u"me"}};
  for (const std::string& image :
       {Image(ConfigFile::Rowtypes, R"([{"guid":"a","name":"b"}] x)"),
        Image(ConfigFile::Rowtypes, R"({"guid":"a","name":"b"})"),
        Image(ConfigFile::Rowtypes, R"([{"guid":"a"}])"),
        Image(ConfigFile::Rowtypes, "[{\"guid\":\"a\",\"name\":\"\xff\"}]"),
        Image(ConfigFile::Coltypes, R"([{"guid":"a","name":"b"}])"),
        Image(ConfigFile::Rowtypes, "").substr(0, 16)}) {
    // Each image gets a fresh copy, so a change made by one cannot show up as the failure of the
    // next.
    std::vector<RowtypeRecord> list = before;
    EXPECT_FALSE(ParseRowtypes(list, image).document);
    EXPECT_EQ(list, before);
  }
}

TEST(StatisticRows, FixedRowsComeFirstInTheirOrderAndNeverReachTheFile) {
  // The list already holds the fixed row of entry 3, whose switch is off below, so the merge must
  // remove it as well as add the two rows that are on.
  std::vector<RowtypeRecord> list{{"a", u"A"}, {kFixedRows[3].guid, u"old min"}, {"b", u"B"}};
  StatisticsSwitches on;
  on.mean = on.count = true;
  SyncStatisticRows(list, on);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].guid, kFixedRows[0].guid);
  EXPECT_EQ(list[0].name, u"ids_count");
  EXPECT_EQ(list[1].guid, kFixedRows[1].guid);
  EXPECT_EQ(list[2].guid, "a");
  EXPECT_EQ(list[3].guid, "b");
  // With the switches off the fixed rows go and the user's "a" and "b" remain.
  SyncStatisticRows(list, StatisticsSwitches{});
  EXPECT_EQ(list.size(), 2u);
}

class ConfigStore : public testing::TableTest {};

TEST_F(ConfigStore, SavingWritesTheFileOrDeletesItAndLoadingFollowsTheOrder) {
  Config() = GoldenConfig();
  Statistics().count = true;
  SyncStatisticRows();
  SaveMeatypes(), SaveColtypes(), SaveRowtypes(), SaveLuaobjs(), SaveColumnPresets();
  EXPECT_EQ(ReadWholeFile(DataPath(".jro")), Golden("golden.jro"));  // without the count row
  EXPECT_EQ(ReadWholeFile(DataPath(".jlu")), Golden("golden.jlu"));
  // Taken after the merge, so the copy includes the count row that the row file leaves out.
  const TableConfiguration saved = Config();
  Config() = TableConfiguration{};
  LoadTableConfiguration();
  EXPECT_EQ(Config().luaobjs, saved.luaobjs);
  // The lists are equal again although the file lacks the count row: loading puts it back from the
  // switch, which is still on.
  EXPECT_EQ(Config().rowtypes, saved.rowtypes);
  EXPECT_FALSE(Exists(DataPath(".jlu") + ".bad"));
  // Saving an empty list deletes the file, and loading without a file gives an empty list.
  Config().luaobjs.clear();
  SaveLuaobjs();
  EXPECT_FALSE(Exists(DataPath(".jlu")));
  LoadLuaobjs();
  EXPECT_TRUE(Config().luaobjs.empty());
}

TEST_F(ConfigStore, AFileWithABadElementIsKeptAsBadBeforeItIsReplaced) {
  // The second element has no name, which refuses the document as a whole; the valid "A" is not
  // loaded either.
  const std::string bad = Image(ConfigFile::Coltypes, R"([{"guid":"a","name":"A"},{"guid":"b"}])");
  ASSERT_TRUE(WriteWholeFile(DataPath(".jco"), bad));
  LoadColtypes();
  EXPECT_TRUE(Config().coltypes.empty());
  Config().coltypes.push_back({"c", u"C"});
  // The save replaces the file, so the refused bytes must be found under the .bad name afterwards.
  SaveColtypes();
  EXPECT_EQ(ReadWholeFile(DataPath(".jco") + ".bad"), bad);
}

// A file far larger than any table's is neither read (a JSON document takes several times its size) nor lost.
TEST_F(ConfigStore, AFileTooLargeForATableIsNotReadAndKeptAsBad) {
  // Blanks are valid inside a JSON array, so the size is what speaks against this file.
  const std::string huge = Image(ConfigFile::Luaobjs, "[" + std::string(kMaxConfigFileBytes, ' ') + "]");
  ASSERT_TRUE(WriteWholeFile(DataPath(".jlu"), huge));
  const std::string bundle = DataPath(".jmt");
  ASSERT_TRUE(WriteWholeFile(bundle, FormatTableBundle({}) + std::string(kMaxBundleFileBytes, ' ')));
  // Opened once the large strings exist, so that what is measured is the loading and the import.
  brivo::testing::HeapPeakScope heap;
  LoadLuaobjs();
  EXPECT_FALSE(ImportTableBundle(bundle).applied);
  if (BRIVO_HEAP_PEAK) {
    // The limit is 1 MiB, checked where heap measurement is available.
    EXPECT_LT(heap.Peak(), 1 << 20);
  }
  EXPECT_TRUE(Config().luaobjs.empty());
  EXPECT_EQ(ReadWholeFile(DataPath(".jlu") + ".bad", huge.size()), huge);
}

}  // namespace
}  // namespace table
