#include <gtest/gtest.h>

#include "measure/measure_test_support.h"
#include "measure/point.h"

namespace {

class Ordering : public MeasureFixture {
 protected:
  // Five points a..e at x = 1..5, and the order read back by those x.
  void SetUp() override {
    MeasureFixture::SetUp();
    for (int i = 1; i <= 5; ++i) Add(new Point(POINT{i, 0}));
  }
  Shape* named(char name) {
    for (auto& o : layer->objects)
      if (o->pt1.x == name - 'a' + 1) return o.get();
    return nullptr;
  }
  std::string order() const {
    std::string s;
    for (const auto& o : layer->objects) s += static_cast<char>('a' + o->pt1.x - 1);
    return s;
  }
  void group(std::string members) {
    auto g = std::make_unique<CombinedObject>();
    for (char c : members) g->members.push_back(named(c));
    layer->combined.push_back(std::move(g));
  }
  void select(std::string names) {
    manager->view.ClearSelection();
    for (char c : names) manager->view.selection.push_back(named(c));
  }
};

TEST_F(Ordering, CommandsMoveTheObjectOrItsGroupAsOneBlock) {
  struct Case {
    const char* groups;  // groups separated by '|', member order as written
    const char* selected;
    int command;         // 0 top, 1 bottom, 2 up, 3 down
    const char* expect;
  };
  const Case cases[] = {
      {"", "b", 0, "acdeb"},
      {"", "e", 0, "abcde"},  // the last to the top: unchanged
      {"", "a", 1, "abcde"},  // the first to the bottom: unchanged
      {"", "d", 1, "dabce"},
      {"", "e", 2, "abcde"},  // nothing follows the last
      {"", "a", 3, "abcde"},  // nothing precedes the first
      {"", "b", 2, "acbde"},
      {"", "c", 3, "acbde"},
      {"cde", "b", 2, "acdeb"},   // past the whole group that follows
      {"bcd", "e", 3, "aebcd"},   // before the whole group that precedes
      {"db", "db", 0, "acedb"},   // the group keeps its members together, in member order
      {"db", "db", 1, "dbace"},
      {"ca", "ca", 2, "bdcae"},   // a spread group goes up past the object after its last member
      {"", "ac", 0, "bcdea"},     // the first of several without a group stands for them
  };
  for (const Case& c : cases) {
    layer->Clear();
    for (int i = 1; i <= 5; ++i) Add(new Point(POINT{i, 0}));
    std::string gs = c.groups;
    if (!gs.empty()) group(gs);
    select(c.selected);
    panes.events.clear();
    switch (c.command) {
      case 0: layer->BringToTop(); break;
      case 1: layer->SendToBottom(); break;
      case 2: layer->MoveUp(); break;
      default: layer->MoveDown(); break;
    }
    EXPECT_EQ(order(), c.expect) << c.groups << " " << c.selected << " " << c.command;
    EXPECT_EQ(layer->objects.size(), 5u);
  }
}

TEST_F(Ordering, TheSelectedObjectNeedsOneObjectOrOneGroup) {
  group("cd");
  select("ac");
  EXPECT_EQ(manager->GetSelectedObject(), named('a'));
  select("ca");  // the first is in a group and another selected object is not
  EXPECT_EQ(manager->GetSelectedObject(), nullptr);
  const std::string before = order();
  layer->BringToTop();
  EXPECT_EQ(order(), before);
  select("cd");
  EXPECT_EQ(manager->GetSelectedObject(), named('c'));
  select("");
  EXPECT_EQ(manager->GetSelectedObject(), nullptr);
}

TEST_F(Ordering, OffsetsRectanglesAndGeometryAtTheirEdges) {
  panes.events.clear();
  manager->OffsetAll(0, 0);
  EXPECT_TRUE(panes.events.empty());
  manager->OffsetAll(3, -2);
  EXPECT_EQ(layer->objects[0]->pt1, (POINT{-2, 2}));  // each object's Offset: its points less the offset
  EXPECT_EQ(panes.Codes(), (std::vector<int>{24}));

  panes.events.clear();
  const RECT before = manager->imageRect;
  manager->SetImageRect(RECT{10, 20, 0, 5});
  EXPECT_EQ(manager->imageRect.right, before.right);
  EXPECT_TRUE(panes.events.empty());

  select("a");
  manager->view.currentSelected = 4;
  ShapeGeometry g;
  EXPECT_EQ(manager->GetCurrentGeometry(g), -1);

  manager->view.numerator = 2;
  manager->view.originX = 10;
  RECT r{1, 2, 3, 4};
  manager->ImageToViewRect(r);
  EXPECT_EQ(r.left, 12);
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(r.right, 16);
}

}  // namespace
