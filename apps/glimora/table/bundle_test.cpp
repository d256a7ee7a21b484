/*
 * Exercises bundle export and import against golden configuration files placed in the test's data
 * directory. The cases cover a full round trip, bundles that must be refused before any change,
 * collections emptied by an import, and a layout refused while the collections still go in. Most
 * start from LoadGolden and then edit the exported JSON behind its 16-byte magic to produce the
 * input they need.
 */
#include "table/bundle.h"

#include <gtest/gtest.h>

#include "table/table_test_support.h"

namespace table {
namespace {

using testing::DataPath;
using testing::Exists;
using testing::Golden;

class Bundles : public testing::TableTest {
 protected:
  void LoadGolden() {
    for (const char* ext : {".joj", ".jco", ".jro", ".jlu", ".jct"})
      ASSERT_TRUE(WriteWholeFile(DataPath(ext), Golden((std::string("golden") + ext).c_str())));
    // Has to be set before loading, because LoadRowtypes inserts the statistics rows according to
    // these switches.
    Statistics().mean = true;
    LoadTableConfiguration();
    // The layout is built after the configuration is loaded, since both it and its titles are
    // derived from Config().
    Layout() = BuiltinLayout(Config());
    ResolveColumnTitles(Layout(), Config());
  }
  std::string Export() { return FormatTableBundle(MakeTableBundle(Config(), Layout())); }
};

TEST_F(Bundles, ExportIsCompactSortedAndImportsBackIntoTheSameConfiguration) {
  LoadGolden();
  // A width set by hand shows that the layout itself travels, not just a rebuilt default.
  Layout().columns[27].width = 77;
  const std::string bytes = Export();
  const nlohmann::json j = nlohmann::json::parse(bytes.substr(16));
  EXPECT_EQ(j.dump(), bytes.substr(16));  // compact, keys in order
  // Position 26 is the first one after the built-in columns. Its key has the top bit set and must
  // appear as a positive number, not as -2147483648.
  EXPECT_EQ(j["order"][26], 0x80000000u);
  EXPECT_EQ(j["order"][27], 0x80000001u);
  // Embedded images keep their own magic and the row types carry the statistics rows.
  std::vector<uint8_t> row = j["rowtype"].get<std::vector<uint8_t>>();
  std::vector<RowtypeRecord> rows;
  EXPECT_TRUE(ParseRowtypes(rows, std::string(row.begin(), row.end())).Clean());
  // Entry 1 of the fixed rows is the mean, which LoadGolden switched on; it stands ahead of the
  // user's row types.
  EXPECT_EQ(rows.front().guid, kFixedRows[1].guid);

  const TableConfiguration before = Config();
  const MeasureListLayout layout = Layout();
  // Configuration and layout are emptied first, so that whatever matches afterwards can only have
  // come from the bundle.
  Config() = TableConfiguration{};
  Layout() = BuiltinLayout(Config());
  const ImportReport r = ImportTableBundle(bytes, Config(), Layout());
  EXPECT_TRUE(r.applied && r.layoutApplied);
  EXPECT_EQ(Config().luaobjs, before.luaobjs);
  EXPECT_EQ(Config().presets, before.presets);
  // The used positions come back; the block after them is the import's own.
  for (int i = 0; i < 28; ++i) EXPECT_TRUE(Layout().columns[static_cast<size_t>(i)] == layout.columns[static_cast<size_t>(i)]) << i;
  // Exporting again gives the same bytes, the row types with their statistics rows included.
  EXPECT_TRUE(Export().substr(0, bytes.find("\"width\"")) == bytes.substr(0, bytes.find("\"width\"")));
  // The bundle carried the statistics row, but SaveRowtypes strips it, so the saved file equals
  // the golden one again.
  EXPECT_EQ(ReadWholeFile(DataPath(".jro")), Golden("golden.jro"));
}

TEST_F(Bundles, AnIncompleteBundleChangesNothing) {
  LoadGolden();
  const TableConfiguration before = Config();
  nlohmann::json j = nlohmann::json::parse(Export().substr(16));
  std::string magic = Export().substr(0, 16);
  auto short_width = j;
  // This leaves 127 widths: the JSON reads without error and the length check in Import has to
  // refuse it.
  short_width["width"].erase(short_width["width"].begin());
  auto no_luaobj = j;
  no_luaobj.erase("luaobj");
  auto bad_type = j;
  bad_type["visible"][3] = "1";
  // Numbers outside what their field holds are refused, not cut to it.
  std::vector<nlohmann::json> out_of_range(6, j);
  // Each of these values lies outside its field: 4294967296 is one above the uint32 maximum,
  // 2147483648 one above the int32 maximum and 256 one above a byte. 1e300 reaches the
  // floating-point branch.
  out_of_range[0]["width"][0] = 4294967296u;
  out_of_range[1]["visible"][0] = 2147483648u;
  out_of_range[2]["order"][0] = -1;
  out_of_range[3]["meatype"][0] = 256;
  out_of_range[4]["luaobj"][0] = -1;
  out_of_range[5]["order"][0] = 1e300;
  const std::string joj = Golden("golden.joj");
  // The last three entries are a valid object behind another file's magic, an object with a stray
  // bracket after it, and a magic with nothing behind it.
  std::vector<std::string> bad = {magic + short_width.dump(), magic + no_luaobj.dump(), magic + bad_type.dump(),
                                  joj.substr(0, 16) + j.dump(), magic + j.dump() + "]", magic};
  for (const nlohmann::json& o : out_of_range) bad.push_back(magic + o.dump());
  for (const std::string& bytes : bad) {
    EXPECT_FALSE(ImportTableBundle(bytes, Config(), Layout()).applied);
    EXPECT_EQ(Config().luaobjs, before.luaobjs);
  }
}

TEST_F(Bundles, EmptyCollectionsAreReplacedTooAndTheLostFilesKeptAsBad) {
  LoadGolden();
  nlohmann::json j = nlohmann::json::parse(Export().substr(16));
  j["luaobj"] = nlohmann::json::array();
  j["coltype"] = nlohmann::json::array();
  // The positions after the built-in columns are cleared, because the columns they name depend on
  // collections that this import empties.
  for (int i = 26; i < 128; ++i) j["order"][i] = 0;
  const ImportReport r = ImportTableBundle(Export().substr(0, 16) + j.dump(), Config(), Layout());
  EXPECT_TRUE(r.applied && r.layoutApplied);
  EXPECT_TRUE(Config().luaobjs.empty());
  EXPECT_TRUE(Config().coltypes.empty());
  // An empty collection is saved by deleting its file, so only the ".bad" copy remains.
  EXPECT_FALSE(Exists(DataPath(".jlu")));
  EXPECT_EQ(ReadWholeFile(DataPath(".jlu") + ".bad"), Golden("golden.jlu"));
  EXPECT_EQ(ReadWholeFile(DataPath(".jco") + ".bad"), Golden("golden.jco"));
  // The mea types were imported without a refusal, so no copy of their file was made.
  EXPECT_FALSE(Exists(DataPath(".joj") + ".bad"));
}

TEST_F(Bundles, ZeroOrderPositionsImportAsTheBuiltinColumnsAndABadLayoutStaysOut) {
  TableBundle b = MakeTableBundle(Config(), Layout());
  std::fill(b.order.begin(), b.order.end(), 0u);
  // Zero widths are expected to come back as the default column width.
  b.width.assign(128, 0);
  MeasureListLayout l;
  ASSERT_TRUE(ImportTableBundle(FormatTableBundle(b), Config(), l).layoutApplied);
  for (int i = 0; i < 26; ++i) EXPECT_EQ(l.columns[static_cast<size_t>(i)].key, ColumnKey::Builtin(i));
  EXPECT_EQ(l.columns[5].width, DefaultColumnWidth());
  EXPECT_EQ(l.UsedCount(), 26);
  // Position 3 imports as 3 through the zero rule, so two positions now claim the same column and
  // validation fails.
  b.order[4] = 3;  // a duplicate
  MeasureListLayout kept = l;
  const ImportReport r = ImportTableBundle(FormatTableBundle(b), Config(), l);
  EXPECT_TRUE(r.applied);
  EXPECT_FALSE(r.layoutApplied);
  // The collections went in, yet the caller's layout must be exactly what it was.
  EXPECT_EQ(l, kept);
}

}  // namespace
}  // namespace table
