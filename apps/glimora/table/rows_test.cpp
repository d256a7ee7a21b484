#include "table/rows.h"

#include <gtest/gtest.h>

#include "measure/circle.h"
#include "measure/export.h"
#include "measure/measure_test_support.h"
#include "measure/point.h"
#include "measure/properties.h"
#include "measure/rect.h"
#include "measure/text.h"

namespace table {
namespace {

const char* const kCount = "d03e285c-b110-44b0-b434-d05b24832546";
const char* const kStddev = "33b6c512-a57c-4175-832f-992eb2e25234";
const char* const kSample = "d310811c-a204-46aa-bfa1-ad206415bd74";
const char* const kMean = "90b9e544-33fa-4be6-9a79-63098687fa88";
const std::string kColtype = "5b0c8f0e-0000-4000-8000-000000000001";
const std::string kRowtype = "5b0c8f0e-0000-4000-8000-000000000002";
const std::string kMeatype = "5b0c8f0e-0000-4000-8000-000000000003";

class Rows : public MeasureFixture {
 protected:
  void SetUp() override {
    MeasureFixture::SetUp();
    Config() = TableConfiguration{};
    SetShowSubobjects(false);
    type.guid = kMeatype;
    type.name = u"Pair";
  }
  void TearDown() override {
    DefaultLuaLimits() = LuaLimits{};
    MeasureFixture::TearDown();
  }
  Point* AddPoint(int x, int y) { return Add(new Point(POINT{x, y})); }
  CombinedObject* Group(std::vector<Shape*> members, bool typed, bool listed) {
    auto g = std::make_unique<CombinedObject>();
    g->type = typed ? &type : nullptr;
    g->listed = listed ? 1 : 0;
    g->members = std::move(members);
    layer->combined.push_back(std::move(g));
    return layer->combined.back().get();
  }
  void AddLua(MeaType t, const std::string& code, LuaValueKind kind = LuaReal, int32_t column = 0) {
    LuaobjRecord l;
    l.guid = "lua-" + std::to_string(Config().luaobjs.size());
    l.type = t;
    l.code = code;
    l.kind = kind;
    l.column = column;
    if (!column) l.columnType = kColtype;
    if (t == kMeaMeaobj) l.meaType = kMeatype;
    Config().luaobjs.push_back(l);
  }
  // The Lua object of the row type kRowtype in the Lua column.
  void AddRowLua(const std::string& code) {
    LuaobjRecord l;
    l.type = kMeaNone;
    l.rowType = kRowtype;
    l.columnType = kColtype;
    l.code = code;
    Config().luaobjs.push_back(l);
  }
  WString Cell(int item, const ColumnKey& key) { return CellText(LayerRows(*layer, ShowSubobjects()), item, key); }
  static ColumnKey Lua() { return ColumnKey::Coltype(kColtype); }
  MeasurementType type;
};

std::vector<std::string> Describe(const LayerRows& rows) {
  std::vector<std::string> out;
  for (const RowEntry& e : rows.Entries()) {
    WString n;
    if (e.object) e.object->GetDisplayName(n);
    out.push_back(e.object ? WToUtf8(n) : "G" + WToUtf8(e.group->name));
  }
  return out;
}

TEST_F(Rows, TheRowModelWithAndWithoutSubobjects) {
  Shape* a = AddPoint(1, 1);
  Shape* b = AddPoint(2, 2);
  Add(new Text(POINT{5, 5}));
  Shape* c = AddPoint(3, 3);
  Shape* d = AddPoint(4, 4);
  for (auto [s, n] : {std::pair{a, u"a"}, {b, u"b"}, {c, u"c"}, {d, u"d"}}) s->SetName(n);
  Group({a, c}, true, true)->name = u"1";   // a user-defined object, members apart
  Group({d}, true, false)->name = u"2";     // its row flag cleared
  Group({b, c}, false, true)->name = u"3";  // made by Combine: no row, hides nothing

  const LayerRows on(*layer, true);
  EXPECT_EQ(Describe(on), (std::vector<std::string>{"a", "b", "c", "G1", "d"}));
  EXPECT_EQ(on.ObjectRow(3), 2);   // c
  EXPECT_EQ(on.ObjectRow(2), -1);  // the text
  EXPECT_EQ(on.GroupRow(0), 3);    // a's group follows its last member
  EXPECT_EQ(on.GroupRow(4), -1);   // d's group has no row

  const LayerRows off(*layer, false);
  EXPECT_EQ(Describe(off), (std::vector<std::string>{"b", "G1"}));
  EXPECT_EQ(off.ObjectRow(0), -1);
  EXPECT_EQ(off.GroupRow(0), 1);
  EXPECT_EQ(off.ObjectRow(1), 0);
}

TEST_F(Rows, StatisticsRowsFollowObjectRowsOnly) {
  Config().rowtypes = {{kCount, u"Count"}, {kMean, u"Mean"}, {kStddev, u"SD"}, {kSample, u"SSD"}};
  Add(new Text(POINT{5, 5}));
  EXPECT_EQ(LayerRows(*layer, false).ItemCount(), 0);  // texts only: no rows, no statistics

  auto* r = Add(new Rect(0, POINT{0, 0}));
  r->pt2 = {10, 20};
  const ColumnKey width = ColumnKey::Builtin(10), angle = ColumnKey::Builtin(6), name = ColumnKey::Builtin(1);
  EXPECT_EQ(LayerRows(*layer, false).ItemCount(), 5);
  EXPECT_EQ(Cell(1, name), u"Count");
  EXPECT_EQ(Cell(1, width), u"1");
  EXPECT_EQ(Cell(1, angle), u"");     // no values: empty, not 0
  EXPECT_EQ(Cell(3, width), u"0.00");  // one value: deviation 0
  EXPECT_EQ(Cell(4, width), u"");      // the sample deviation needs two
  auto* r2 = Add(new Rect(0, POINT{0, 0}));
  r2->pt2 = {30, 20};
  EXPECT_EQ(Cell(1, width), u"30.00");  // the objects' rows come first
  EXPECT_EQ(Cell(2, width), u"2");
  EXPECT_EQ(Cell(3, width), u"20.00");
  EXPECT_EQ(Cell(4, width), u"10.00");
  EXPECT_EQ(Cell(5, width), u"14.14");
  EXPECT_EQ(Cell(0, ColumnKey::Builtin(0)), u"1");
}

TEST_F(Rows, LuaColumnsAreCachedUntilTheObjectChanges) {
  Point* p = AddPoint(21, 2);
  AddLua(2, "function main(o) return o[1].pt[1].x * 2 end");
  EXPECT_EQ(Cell(0, Lua()), u"42.00");
  const uint64_t runs = LuaScriptsRun();
  EXPECT_EQ(Cell(0, Lua()), u"42.00");  // from the cache
  EXPECT_EQ(LuaScriptsRun(), runs);
  Config().luaobjs[0].code = "function main(o) return 1 end";
  EXPECT_EQ(Cell(0, Lua()), u"1.00");  // another script: computed again
  Config().luaobjs[0].code = "function main(o) return o[1].pt[1].x end";
  EXPECT_EQ(Cell(0, Lua()), u"21.00");
  p->NotifyChanged(false, false);
  p->pt1.x = 5;
  EXPECT_EQ(Cell(0, Lua()), u"5.00");  // the object changed
  // Built-in columns without their own value fall back to the Lua object of that column.
  AddLua(2, "function main(o) return 0.5 end", LuaAngle, 6);
  Settings().angleUnit = 1;
  EXPECT_EQ(Cell(0, ColumnKey::Builtin(6)), u"28.65");
  // Other kinds are not served.
  Add(new Rect(0, POINT{0, 0}))->pt2 = {4, 4};
  EXPECT_EQ(Cell(1, Lua()), u"");
}

TEST_F(Rows, LuaCellTextsForFailures) {
  Point* p = AddPoint(1, 1);
  DefaultLuaLimits().instructions = 1'000'000;
  struct Case {
    const char* script;
    const char16_t* text;
  };
  const Case cases[] = {
      {"function main(o) return nil end", u"ids_typemis"},
      {"function main(o) return o[1].name end", u""},  // an empty text is an empty cell
      {"function main(o) return 'x' .. 'y' end", u"xy"},
      {"function main(o) return true end", u"ids_true"},
      {"function main(o) while true do end end", u"ids_luatime"},
  };
  for (const Case& c : cases) {
    Config().luaobjs.clear();
    AddLua(2, c.script);
    p->NotifyChanged(false, false);
    const WString expected = c.text[0] ? WString(c.text) : WString(u"ids_na");
    EXPECT_EQ(Cell(0, Lua()), expected) << c.script;
  }
  p->complete = false;  // still being drawn
  p->NotifyChanged(false, false);
  EXPECT_EQ(Cell(0, Lua()), u"ids_na");
}

TEST_F(Rows, UserDefinedObjectsAndRowTypes) {
  Shape* a = AddPoint(1, 1);
  Shape* b = AddPoint(5, 1);
  Group({a, b}, true, true);
  Group({AddPoint(9, 9)}, true, true);
  AddLua(kMeaMeaobj, "function main(o) return o[2].pt[1].x - o[1].pt[1].x end", LuaLength);
  const LayerRows rows(*layer, false);
  ASSERT_EQ(rows.RowCount(), 2);
  EXPECT_EQ(CellText(rows, 0, ColumnKey::Builtin(1)), u"Pair1");
  EXPECT_EQ(CellText(rows, 1, ColumnKey::Builtin(1)), u"Pair2");
  EXPECT_EQ(CellText(rows, 0, Lua()), u"4.00");
  EXPECT_NE(CellText(rows, 1, Lua()).find(u"nil"), WString::npos);  // the script's own error text
  // A row of its own over every listed object, members included.
  Config().rowtypes = {{kMean, u"Mean"}, {kRowtype, u"All"}};
  AddRowLua("function main(o) return #o end");
  const LayerRows again(*layer, false);
  EXPECT_EQ(CellText(again, 3, Lua()), u"3.00");
  EXPECT_EQ(CellText(again, 3, ColumnKey::Builtin(1)), u"All");
  EXPECT_EQ(CellText(again, 2, Lua()), u"4.00");  // the mean of the number rows (the failed one has none)
}

// A user-defined row's script runs once, not at every paint, until an object of the layer changes.
TEST_F(Rows, AUserDefinedRowIsComputedOnceUntilAnObjectChanges) {
  Point* a = AddPoint(1, 1);
  AddPoint(5, 1);
  Config().rowtypes = {{kRowtype, u"All"}};
  AddRowLua("function main(o) local s = 0 for i = 1, #o do s = s + o[i].pt[1].x end return s end");
  const uint64_t before = LuaScriptsRun();
  for (int paint = 0; paint < 5; ++paint) EXPECT_EQ(Cell(2, Lua()), u"6.00");
  EXPECT_EQ(LuaScriptsRun(), before + 1);
  a->pt1 = {11, 1};
  a->NotifyChanged(false, false);
  EXPECT_EQ(Cell(2, Lua()), u"16.00");
  EXPECT_EQ(Cell(2, Lua()), u"16.00");
  EXPECT_EQ(LuaScriptsRun(), before + 2);
  // Another object, another order or another script: computed again.
  AddPoint(100, 1);
  EXPECT_EQ(Cell(3, Lua()), u"116.00");
  std::swap(layer->objects[0], layer->objects[2]);
  Config().luaobjs[0].code = "function main(o) return o[1].pt[1].x end";
  EXPECT_EQ(Cell(3, Lua()), u"100.00");
  EXPECT_EQ(LuaScriptsRun(), before + 4);
  // Exports compute afresh.
  EXPECT_EQ(CellText(LayerRows(*layer, false), 3, Lua(), false), u"100.00");
  EXPECT_EQ(LuaScriptsRun(), before + 5);
}

TEST_F(Rows, ExportsAndPrintingGetTheListsRows) {
  Config().rowtypes = {{kCount, u"Count"}, {kMean, u"Mean"}};
  Layout() = BuiltinLayout(Config());
  Add(new Rect(0, POINT{0, 0}))->pt2 = {10, 20};
  Group({AddPoint(1, 1), AddPoint(5, 1)}, true, true);
  SetTableRowSource(AppendExportRows);
  std::vector<ExportRow> rows;
  GetExportRows(*layer, rows);
  SetTableRowSource(nullptr);
  ASSERT_EQ(rows.size(), 4u);  // the rectangle, the user-defined object, two statistics rows
  EXPECT_EQ(rows[1].cells[1], u"Pair1");
  EXPECT_EQ(rows[2].cells[1], u"Count");
  EXPECT_EQ(rows[2].cells[10], u"1");  // one width: the rectangle's
  EXPECT_EQ(rows[3].cells[0], u"4");
  // Without row types only the list's rows.
  Config().rowtypes.clear();
  rows.clear();
  AppendExportRows(*layer, rows);
  EXPECT_EQ(rows.size(), 2u);
}

TEST_F(Rows, PropertyRowsOfTheLuaObjectsOfTheObjectsType) {
  Config().coltypes = {{kColtype, u"Twice x"}};
  Point* p = AddPoint(21, 2);
  AddLua(2, "function main(o) return o[1].pt[1].x * 2 end");
  AddLua(kMeaMeaobj, "function main(o) return 1 end");  // for a measurement type: not an object's row
  AddLua(5, "function main(o) return 2 end");            // another type
  ShapeProperties props(kCollectValues);
  AddLuaValueRows(*p, props, true);
  ASSERT_EQ(props.values.size(), 1u);
  EXPECT_EQ(props.values[0].name, u"Twice x");
  EXPECT_EQ(props.values[0].text, u"42.00");
  EXPECT_EQ(props.values[0].kind, 28);
  p->complete = false;  // still being drawn: nothing computed
  ShapeProperties drawing(kCollectValues);
  p->NotifyChanged(false, false);
  AddLuaValueRows(*p, drawing, true);
  ASSERT_EQ(drawing.values.size(), 1u);
  EXPECT_EQ(drawing.values[0].text, u"ids_na");
}

}  // namespace
}  // namespace table
