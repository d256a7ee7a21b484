/*
 * Drives the dialog rules directly, with the shared Config() as their state and no window open.
 * Each test fills Config() or a presenter, calls the rule and checks both the verdict and what was
 * written back. Expected captions and messages are the bare keys, so the tests hold only while
 * translation returns a key unchanged.
 */
#include "table/dialogs.h"

#include <QTemporaryDir>

#include <fstream>

#include "table/bundle.h"
#include "table/table_test_support.h"
#include "widgets/msgbox.h"

namespace table {
namespace {

using Dialogs = testing::TableTest;

TEST_F(Dialogs, TypeNames) {
  std::vector<ColtypeRecord> cols = {{"g1", u"Ratio", true}};
  struct Case {
    WString in;
    bool ok;
    WString out;
  };
  const Case cases[] = {
      {u"  Ratio  ", false, u"Ratio"},
      {u"ratio", true, u"ratio"},        // names compare exactly
      {u"", true, u""},                  // an empty name passes
      {u"ids_name", false, u"ids_name"},  // a built-in column's caption
      {WString(200, u'x'), true, WString(127, u'x')},
  };
  // The name is changed even when it is refused: "  Ratio  " comes back as "Ratio" together with
  // false.
  for (const Case& c : cases) {
    WString name = c.in;
    EXPECT_EQ(AcceptTypeName(name, cols), c.ok) << WToUtf8(c.in);
    EXPECT_EQ(name, c.out);
  }
  // The list is empty, so only the built-in caption can cause this refusal.
  std::vector<RowtypeRecord> rows;
  WString row = u"ids_sheet5";
  EXPECT_FALSE(AcceptTypeName(row, rows));
}

TEST_F(Dialogs, NewMeasurementTypes) {
  AddMeatypePresenter p;
  p.name = u"Pair";
  p.members = {2};
  EXPECT_FALSE(p.OkEnabled());
  p.members.push_back(2);  // the same member twice
  EXPECT_TRUE(p.OkEnabled());
  EXPECT_TRUE(p.Accept({}));
  // The name alone decides: the stored members {2, 3} differ from {2, 2} here, and it is still
  // refused.
  EXPECT_FALSE(p.Accept({{"g", u"Pair", {2, 3}}}));
  p.name = u"ids_point";  // a measurable type's display name
  EXPECT_FALSE(p.Accept({}));
  p.name = u"   ";
  EXPECT_FALSE(p.OkEnabled());
}

TEST_F(Dialogs, CommittingMeasurementTypesDropsLuaObjectsOfGoneTypes) {
  Config().meatypes = {{"keep", u"A", {2, 3}}, {"gone", u"B", {2, 4}}};
  LuaobjRecord bound, other;
  bound.type = kMeaMeaobj;
  bound.meaType = "gone";
  other.type = 2;
  Config().luaobjs = {bound, other};
  // The argument holds a copy of the record, so replacing the list inside the call cannot pull it
  // away. "gone" is left out of it, which unbinds the first Lua object; the other has a plain type
  // and stays.
  CommitMeatypes({Config().meatypes[0]});
  ASSERT_EQ(Config().luaobjs.size(), 1u);
  EXPECT_EQ(Config().luaobjs[0].type, 2);
  EXPECT_EQ(Config().meatypes.size(), 1u);
  EXPECT_EQ(NewGuidString().size(), 36u);
}

TEST_F(Dialogs, NewLuaObjects) {
  Config().coltypes = {{"c1", u"Mine", true}};
  Config().rowtypes = {{"d03e285c-b110-44b0-b434-d05b24832546", u"Count"}, {"r1", u"Sum"}};
  LuaDialogPresenter d(Config());
  EXPECT_EQ(d.Columns().size(), 18u);
  EXPECT_EQ(d.Objects().size(), 36u);  // 35 measurable types and the row type that is not a statistic
  EXPECT_EQ(d.Objects()[3].type, 5);   // LINE, chosen at the start
  // An index into the choices is not a column key: choice 12 carries key 17.
  d.ChooseColumn(12);
  EXPECT_EQ(d.Columns()[12].key, 17);
  EXPECT_EQ(d.kind, 4);  // hollowness: percent
  // The column type follows the 17 built-in choices, hence index 17.
  d.ChooseColumn(17);
  EXPECT_EQ(d.kind, 0);  // a column type
  EXPECT_FALSE(d.OkEnabled());

  QTemporaryDir dir;
  auto write = [&](const char* name, const char* text) {
    const std::string path = dir.path().toStdString() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return Utf8ToW(path);
  };
  WString message;
  d.path = write("empty.lua", "");
  EXPECT_FALSE(d.Accept({}, message));
  EXPECT_EQ(message, u"ids_errfileformat");
  d.path = u"/nonexistent/x.lua";
  EXPECT_FALSE(d.Accept({}, message));
  EXPECT_EQ(message, u"ids_erropenfile");
  d.path = write("bad.lua", "function main(o)\n  return 1 +\nend\n");
  EXPECT_FALSE(d.Accept({}, message));
  EXPECT_NE(message.find(u":3:"), WString::npos) << WToUtf8(message);
  // The check compiles only: a top level that would never end is not run.
  d.path = write("loop.lua", "while true do end function main(o) return 1 end");
  const auto r = d.Accept({}, message);
  ASSERT_TRUE(r) << WToUtf8(message);
  EXPECT_EQ(r->columnType, "c1");
  EXPECT_EQ(r->type, 5);
  EXPECT_EQ(r->guid.size(), 36u);
  EXPECT_FALSE(d.Accept({*r}, message));
  EXPECT_EQ(message, u"ids_sameluaerr");
  // Column and script stay the same; another object is enough to make the binding new.
  d.object = 35;  // the row type
  const auto row = d.Accept({*r}, message);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->type, kMeaNone);
  EXPECT_EQ(row->rowType, "r1");
}

TEST_F(Dialogs, AnImportAsksBeforeItReplacesEverything) {
  Config().coltypes = {{"c1", u"Mine", true}};
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/empty.jmt";
  Config() = TableConfiguration{};
  ASSERT_TRUE(ExportTableBundle(BuiltinLayout(Config()), path));
  // The bundle was exported without column types, so this one disappears only if the import really
  // replaces the configuration.
  Config().coltypes = {{"c1", u"Mine", true}};
  ScriptedMessageBoxes boxes;
  boxes.answers = {IDNO, IDYES};
  SetMessageBoxes(&boxes);
  EXPECT_FALSE(ImportBundleAsked(path));
  EXPECT_EQ(Config().coltypes.size(), 1u);
  EXPECT_TRUE(ImportBundleAsked(path));
  EXPECT_TRUE(Config().coltypes.empty());
  // The boxes are local to this test, so the global pointer must be cleared before they are
  // destroyed.
  SetMessageBoxes(nullptr);
}

}  // namespace
}  // namespace table
