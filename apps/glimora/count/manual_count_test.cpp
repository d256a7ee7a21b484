/*
 * Exercises manual counting without a window: list rows, modes, erasing, the exchange of class
 * lists with views, the clipboard text and both drawing paths. The fixture loads a small
 * translation table and forgets the last classes around each test, because both outlive a
 * ManualCount. Drawings are recorded in a DisplayList, whose operations are then compared by kind,
 * points, colour and text. The export options test clears the profile store itself, since it
 * relies on the defaults.
 */
#include "count/manual_count.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "platform/d2d.h"
#include "platform/display_list.h"
#include "platform/gdi.h"
#include "platform/profile.h"
#include "platform/winapp.h"

namespace count {
namespace {

class ManualCounting : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n_load_memory(R"(<language code="en"><string key="ids_type">Type</string><string key="ids_count">Count</string>)"
                     R"(<string key="ids_perct">Percent</string><string key="ids_total">Total</string>)"
                     R"(<string key="ids_noname">(no name)</string></language>)",
                     "");
    ForgetLastCountClasses();
  }
  void TearDown() override {
    i18n_load_memory("", "");
    ForgetLastCountClasses();
  }
  // A red square. The default size of 3 reaches 3 pixels at 96 DPI, which the erase test relies
  // on.
  static CountManualClass Class(const char16_t* name, std::vector<POINT> marks = {}, uint8_t size = 3) {
    return {name, 0x0000FF, size, 0, std::move(marks)};
  }
};

TEST_F(ManualCounting, RowsCountsAndSharesWithTheTotalRowFromTwoClasses) {
  ManualCount m;
  m.Add(Class(u"a", {{1, 1}}));
  EXPECT_EQ(m.RowCount(), 1u);
  m.Add(Class(u"", {{2, 2}}));
  m.Add(Class(u"c", {{3, 3}}));
  EXPECT_EQ(m.current, 2);
  ASSERT_EQ(m.RowCount(), 4u);
  EXPECT_EQ(m.NameText(1), u"(no name)");
  EXPECT_EQ(m.NameText(3), u"Total");
  EXPECT_EQ(m.ShareText(0), u"33.33%");
  EXPECT_EQ(m.CountText(3), u"3");
  EXPECT_EQ(m.ShareText(3), u"100%");
  // Add made the third class current, so this removes c and leaves the other two.
  ASSERT_TRUE(m.DeleteCurrent());
  EXPECT_EQ(m.current, -1);
  EXPECT_FALSE(m.DeleteCurrent());
  // The delete left no current class, so a row has to be chosen before the next one can succeed.
  m.ToggleCurrent(1);
  ASSERT_TRUE(m.DeleteCurrent());
  EXPECT_EQ(m.RowCount(), 1u);  // back to one class: no total row

  // Two classes have a total row even without marks, so the loop also covers the total's blank
  // share.
  ManualCount empty;
  empty.Add(Class(u"x"));
  empty.Add(Class(u"y"));
  for (size_t r = 0; r < empty.RowCount(); ++r) EXPECT_EQ(empty.ShareText(r), u"") << r;  // no marks at all
}

TEST_F(ManualCounting, CurrentClassEraseModeRenameAndColour) {
  ManualCount m;
  m.Add(Class(u"a"));
  m.Add(Class(u"b"));
  // Drops class b, which the second Add had made current.
  m.SetErase(true);
  EXPECT_EQ(m.current, -1);
  EXPECT_FALSE(m.AddMark({1, 1}));  // no current class: the click adds nothing
  m.ToggleCurrent(0);
  EXPECT_EQ(m.current, 0);
  EXPECT_FALSE(m.erase);
  m.ToggleCurrent(0);
  EXPECT_EQ(m.current, -1);
  EXPECT_FALSE(m.Rename(0, u"   "));
  EXPECT_FALSE(m.Rename(0, u" a "));
  EXPECT_TRUE(m.Rename(0, u" new "));
  EXPECT_EQ(m.classes[0].name, u"new");
  EXPECT_TRUE(m.SetColor(1, -1));  // the automatic entry: the default colour of row 1
  EXPECT_EQ(m.classes[1].color, 0x00FF00u);
  EXPECT_FALSE(m.SetColor(1, 0x00FF00));
  EXPECT_EQ(DefaultClassColor(20), 0x00C0A8u);
  EXPECT_EQ(DefaultClassColor(19), 0x00C0A8u);
  EXPECT_EQ(DefaultClassColor(3), 0x000080u);
}

TEST_F(ManualCounting, EraseTakesTheFirstMarkInReachOfEachClass) {
  ManualCount m;
  // Two marks of class 0 in reach: only the earlier goes. Class 1 of size 1 reaches 2 pixels, not 1.
  m.Add(Class(u"a", {{10, 10}, {11, 10}, {40, 40}}));
  m.Add(Class(u"b", {{12, 10}}, 1));
  m.Add(Class(u"c", {{13, 10}}, 1));
  const auto identity = [](POINT p) { return p; };
  // One mark of a at distance 0 and the mark of b at exactly 2 pixels: the edge of the reach
  // counts.
  EXPECT_EQ(m.EraseAt({10, 10}, identity, 96), 2);
  EXPECT_EQ(m.classes[0].marks, (std::vector<POINT>{{11, 10}, {40, 40}}));
  EXPECT_TRUE(m.classes[1].marks.empty());
  EXPECT_EQ(m.classes[2].marks.size(), 1u);  // 3 pixels away
  // The reach is in view pixels and scales with the screen: 192 DPI doubles it.
  EXPECT_EQ(m.EraseAt({10, 10}, identity, 192), 2);
  // Through the view's zoom: the mark's drawn centre counts.
  EXPECT_EQ(m.EraseAt({80, 80}, [](POINT p) { return POINT{p.x * 2, p.y * 2}; }, 96), 1);
  // Only the mark at (40, 40) was left by then; the doubling function draws it at (80, 80), right
  // under the click.
  EXPECT_TRUE(m.classes[0].marks.empty());
}

TEST_F(ManualCounting, ClassListsTravelWithTheViewsAndSeedEmptyViewsWithoutMarks) {
  ClassList first{Class(u"a", {{1, 2}}), Class(u"b", {{3, 4}})}, second;
  ManualCount m;
  // Stands for an index left over from a longer list.
  m.current = 5;
  m.Attach(first);
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(m.current, 1);  // beyond the end: the last class
  // Gives the marks back to the first view and leaves unmarked copies of a and b as the last
  // classes, which the empty second view receives next.
  m.Detach(first);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].marks.size(), 1u);  // marks stay with their view
  m.Attach(second);  // a view without classes starts with the last classes, without marks
  ASSERT_EQ(m.classes.size(), 2u);
  EXPECT_EQ(m.classes[1].name, u"b");
  EXPECT_TRUE(m.classes[1].marks.empty());
  m.Detach(second);
  // The first view's own list returns, untouched by the copies the second view was given.
  m.Attach(first);
  EXPECT_EQ(m.classes[1].marks, (std::vector<POINT>{{3, 4}}));

  // A preset replaces the classes and their marks; the current class stays.
  m.current = 0;
  m.LoadPreset({u"p", {{u"x", 7, 5, 2}}});
  ASSERT_EQ(m.classes.size(), 1u);
  EXPECT_TRUE(m.classes[0].marks.empty());
  EXPECT_EQ(m.current, 0);
  // Colour 7, size 5 and shape 2 survive the way through LoadPreset and back; the preset's name
  // comes from the argument.
  EXPECT_EQ(m.MakePreset(u"q"), (CountManualPreset{u"q", {{u"x", 7, 5, 2}}}));
}

TEST_F(ManualCounting, ClipboardTextIsByteExact) {
  struct Case {
    const char* what;
    ClassList classes;
    const char16_t* text;
  };
  // The cases separate the rules: a total line without a final break, a single class without a
  // total line, and classes without marks, whose share is empty but whose tab remains.
  const Case cases[] = {
      {"total", {Class(u"a", {{0, 0}, {1, 1}}), Class(u"", {{2, 2}})},
       u"Type\tCount\tPercent\r\na\t2\t66.67%\r\n(no name)\t1\t33.33%\r\nTotal\t3\t100%"},
      {"one class", {Class(u"a", {{0, 0}})}, u"Type\tCount\tPercent\r\na\t1\t100.00%\r\n"},
      {"no marks", {Class(u"a"), Class(u"b")}, u"Type\tCount\tPercent\r\na\t0\t\r\nb\t0\t\r\n"},
  };
  for (const Case& c : cases) {
    ManualCount m;
    m.classes = c.classes;
    EXPECT_EQ(WToUtf8(m.ClipboardText()), WToUtf8(c.text)) << c.what;
  }
}

TEST_F(ManualCounting, MarksAreDrawnAtTheZoomWithNumbersPerClass) {
  ManualCount m;
  // Class c has no marks and draws nothing, so the three shapes and three numbers come from the
  // two marks of a and the one of b.
  m.classes = {{u"a", 0x0000FF, 2, 2, {{10, 20}, {30, 40}}}, {u"b", 0x00FF00, 4, 0, {{5, 5}}}, {u"c", 1, 3, 1, {}}};
  m.showSequence = true;
  DisplayList out;
  CDC dc(&out, 96, 96);
  m.DrawMarks(dc, {0, 0}, 1, 2, 700, 200, 96, 96, u"Sans");
  std::vector<const DrawOp*> shapes, texts;
  // Both lists keep the recorded order, so index 2 in each belongs to class b.
  for (const DrawOp& op : out.ops) (op.kind == DrawKind::Text ? texts : shapes).push_back(&op);
  ASSERT_EQ(shapes.size(), 3u);
  ASSERT_EQ(texts.size(), 3u);
  // Class a at half zoom, size 2 at 200 %: half = 4; a triangle with its apex at the top centre.
  EXPECT_EQ(shapes[0]->kind, DrawKind::Polygon);
  // The mark (10, 20) lands on (5, 10), which puts its square at (1, 6, 9, 14).
  EXPECT_EQ(shapes[0]->points, (std::vector<QPointF>{{5, 6}, {1, 14}, {9, 14}}));
  EXPECT_EQ(shapes[2]->kind, DrawKind::FillRect);
  EXPECT_EQ(texts[0]->text, u"1");
  EXPECT_EQ(texts[1]->text, u"2");
  EXPECT_EQ(texts[2]->text, u"1");  // numbers restart for each class
  EXPECT_EQ(texts[0]->fontWeight, 700);
  EXPECT_EQ(texts[0]->pen, 0x0000FFu);
  EXPECT_EQ(texts[2]->pen, 0x00FF00u);
}

TEST_F(ManualCounting, Direct2DMarksKeepTheirShapesAndNumbersAtTheZoom) {
  ManualCount m;
  m.classes = {{u"a", 0x0000FF, 2, 2, {{10, 20}}}, {u"b", 0x00FF00, 4, 0, {{5, 5}}}, {u"c", 0xFF0000, 3, 1, {{40, 40}}}};
  m.showSequence = true;
  DisplayList out;
  RenderTarget rt(&out);
  SolidColorBrush brush;
  TextFormat format;
  m.DrawMarksD2D(rt, brush, &format, {100, 0}, 1, 2, 96, 96);
  std::vector<const DrawOp*> shapes, texts;
  for (const DrawOp& op : out.ops) (op.kind == DrawKind::Text ? texts : shapes).push_back(&op);
  ASSERT_EQ(shapes.size(), 3u);
  ASSERT_EQ(texts.size(), 3u);
  // Half zoom from the origin (100, 0); half = the size at 96 DPI.
  EXPECT_EQ(shapes[0]->kind, DrawKind::Polygon);
  EXPECT_TRUE(shapes[0]->fill);
  // The centre is (100 + 5, 10) and half is 2, so the apex is at y 8 and the base at y 12.
  EXPECT_EQ(shapes[0]->points, (std::vector<QPointF>{{105, 8}, {103, 12}, {107, 12}}));
  EXPECT_EQ(shapes[0]->brush, 0x0000FFu);
  EXPECT_EQ(shapes[1]->kind, DrawKind::FillRect);
  // Half of 5 rounds up to 3, giving the centre (103, 3) with 4 pixels on each side.
  EXPECT_EQ(shapes[1]->points, (std::vector<QPointF>{{99, -1}, {107, 7}}));
  EXPECT_EQ(shapes[2]->kind, DrawKind::Ellipse);
  EXPECT_TRUE(shapes[2]->fill);
  EXPECT_EQ(shapes[2]->points, (std::vector<QPointF>{{117, 17}, {123, 23}}));
  EXPECT_EQ(shapes[2]->brush, 0xFF0000u);
  // The numbers right of each mark, leading and vertically centred.
  EXPECT_EQ(texts[0]->text, u"1");
  // Left is the centre 105 plus twice the half of 2; the top is the mark's upper edge at 8 less
  // the 72 pixels of extra room.
  EXPECT_EQ(texts[0]->points[0], QPointF(109, 8 - 72));
  // The mask shows vertical centring with neither horizontal centring nor right alignment.
  EXPECT_EQ(texts[0]->textFlags & (DT_VCENTER | DT_CENTER | DT_RIGHT), DT_VCENTER);
}

TEST_F(ManualCounting, ExportOptionsSizeFollowsTheImageHeightAndTheZoom) {
  ProfileStore::Instance().Clear();
  CWinApp profile;
  ManualExportOptions a(1024, profile);
  EXPECT_EQ(a.sizePercent, 100);
  EXPECT_EQ(a.weight, 1);
  ManualExportOptions b(2048, profile);
  EXPECT_EQ(b.sizePercent, 200);
  // Half of the base of 200 gives 100. The call also stores weight 2, which the third object reads
  // back below.
  b.Accept(2, 50, profile);
  EXPECT_EQ(b.sizePercent, 100);
  // Replaces only the stored zoom of 50 with one beyond the upper bound.
  profile.WriteProfileInt(u"ManualCountExport", u"zoom", 9999);
  ManualExportOptions c(2048, profile);
  EXPECT_EQ(c.zoom, 400);
  EXPECT_EQ(c.weight, 2);
  c.Defaults();
  // The defaults reset the zoom, not the base, so the size is again the 200 that follows from the
  // image height.
  EXPECT_EQ(c.sizePercent, 200);
  EXPECT_EQ(c.weight, 1);
}

}  // namespace
}  // namespace count
