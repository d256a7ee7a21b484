#include <gtest/gtest.h>

#include "measure/measure_test_support.h"
#include "measure/point.h"
#include "measure/text.h"
#include "measure/view_input.h"

namespace {

// Mouse input as the view sends it: client points with the view at zoom 2 and its image origin at (10, 10).
class Tools : public MeasureFixture {
 protected:
  void SetUp() override {
    MeasureFixture::SetUp();
    manager->view.numerator = 2;
    manager->view.originX = 10;
    manager->view.originY = 10;
    host.client = RECT{0, 0, 400, 400};
  }
  static POINT C(int ix, int iy) { return {ix * 2 + 10, iy * 2 + 10}; }  // image -> client
  CTool& Use(int meaType) {
    CTool::CurrentMeaType() = meaType;
    return CTool::FindTool();
  }
  void Click(int meaType, POINT client, UINT flags = 0) {
    CTool& t = Use(meaType);
    t.OnLButtonDown(FakeView(), flags, client);
    t.OnLButtonUp(FakeView(), flags, client);
  }
  void Drag(POINT from, POINT to, UINT flags = 0) {
    CTool& t = Use(1);
    t.OnLButtonDown(FakeView(), flags, from);
    t.OnMouseMove(FakeView(), flags, to);
    t.OnLButtonUp(FakeView(), flags, to);
  }
};

}  // namespace

TEST_F(Tools, PointToolPlacesSelectsAndFinishesInOneClick) {
  Click(2, C(20, 30));
  ASSERT_EQ(layer->objects.size(), 1u);
  Shape* p = layer->At(0);
  EXPECT_EQ(p->pt1, (POINT{20, 30}));
  EXPECT_TRUE(p->complete);
  EXPECT_EQ(manager->view.selection, (std::vector<Shape*>{p}));
  EXPECT_EQ(panes.Codes(), (std::vector<int>{10, 14, 15, 25}));
  EXPECT_EQ(CTool::ConstructionWindow(), nullptr);

  // Outside the image: a warning beep and nothing else.
  Click(2, C(150, 30));
  EXPECT_EQ(layer->objects.size(), 1u);
  EXPECT_EQ(boxes.boxes.beeps, (std::vector<UINT>{MB_ICONWARNING}));
}

TEST_F(Tools, TextToolDragsItsRectangleAndDropsItWhenTheDialogIsCancelled) {
  CTool& t = Use(9);
  host.editAnswer = u"label";
  t.OnLButtonDown(FakeView(), 0, C(10, 10));
  EXPECT_EQ(CTool::ConstructionWindow(), FakeView());
  t.OnMouseMove(FakeView(), 0, C(40, 20));
  t.OnLButtonDown(FakeView(), 0, C(50, 30));
  ASSERT_EQ(layer->objects.size(), 1u);
  auto* text = static_cast<Text*>(layer->At(0));
  EXPECT_EQ(text->pt2, (POINT{50, 30}));
  EXPECT_EQ(text->text, u"label");
  EXPECT_EQ(CTool::ConstructionWindow(), nullptr);

  host.editAnswer.reset();
  t.OnLButtonDown(FakeView(), 0, C(60, 60));
  t.OnLButtonDown(FakeView(), 0, C(70, 70));
  EXPECT_EQ(layer->objects.size(), 1u);
}

// Lines, rectangles and ellipses: a second press where the first was (a stray click, a double click) does
// not finish an object of no extent; the next press after a move does, and a press elsewhere with no move
// between gives the corner.
TEST_F(Tools, AStrayClickMakesNoLineOfNoLength) {
  for (int type : {5, 6, 7, 19, 26}) {
    for (bool moved : {true, false}) {
      Click(type, C(20, 20));
      Click(type, C(20, 20));
      ASSERT_EQ(layer->objects.size(), 1u) << type;
      Shape* s = layer->At(0);
      ASSERT_NE(s, nullptr);
      EXPECT_FALSE(s->complete) << type;
      EXPECT_EQ(CTool::ConstructionWindow(), FakeView()) << type;
      if (moved) Use(type).OnMouseMove(FakeView(), 0, C(40, 35));
      Click(type, C(40, 35));
      EXPECT_TRUE(s->complete) << type;
      EXPECT_NE(s->pt1, s->pt2) << type;
      EXPECT_EQ(CTool::ConstructionWindow(), nullptr) << type;
      layer->DeleteShape(s);
    }
  }
}

TEST_F(Tools, RightButtonAndKeys) {
  Click(2, C(20, 20));
  Click(2, C(40, 40));
  // A right click without an object in the making clears the selection and returns to the select tool.
  CTool& pt = Use(2);
  pt.OnRButtonDown(FakeView(), 0, C(1, 1));
  EXPECT_TRUE(manager->view.selection.empty());
  EXPECT_EQ(CTool::CurrentMeaType(), 1);

  // Arrow keys move the selection by the repeat count as a final step; Ctrl+A selects all; Delete deletes.
  CTool& sel = Use(1);
  manager->view.Select(layer->At(0), false, false, false);
  EXPECT_TRUE(sel.OnKeyDown(FakeView(), VK_RIGHT, 3, 0));
  EXPECT_EQ(layer->At(0)->pt1, (POINT{23, 20}));
  EXPECT_FALSE(sel.OnKeyDown(FakeView(), VK_LEFT, 0, 0));
  host.ctrl = true;
  EXPECT_TRUE(sel.OnKeyDown(FakeView(), 0x41, 1, 0));
  host.ctrl = false;
  EXPECT_EQ(manager->view.selection.size(), 2u);
  host.shift = true;
  EXPECT_TRUE(sel.OnKeyDown(FakeView(), VK_DELETE, 1, 0));
  EXPECT_TRUE(layer->objects.empty());
  EXPECT_FALSE(sel.OnKeyDown(FakeView(0x666), VK_DELETE, 1, 0));
}

TEST_F(Tools, CancelAllRemovesUnfinishedObjectsOfTheCurrentLayerOnly) {
  CTool& t = Use(9);
  t.OnLButtonDown(FakeView(), 0, C(10, 10));
  ASSERT_EQ(layer->objects.size(), 1u);
  CTool::CancelAll(manager.get());
  EXPECT_TRUE(layer->objects.empty());
  EXPECT_EQ(t.object, nullptr);
  EXPECT_EQ(CTool::ConstructionWindow(), nullptr);
}

TEST_F(Tools, SelectToolClicksMovesAndBands) {
  auto* a = Add(new Point(POINT{20, 20}));
  auto* b = Add(new Point(POINT{60, 60}));
  auto* c = Add(new Point(POINT{80, 20}));
  auto g = std::make_unique<CombinedObject>();
  g->members = {a, b};
  layer->combined.push_back(std::move(g));

  // A plain click selects the group; Ctrl+click one member only.
  Click(1, C(20, 20));
  EXPECT_EQ(manager->view.selection, (std::vector<Shape*>{a, b}));
  Click(1, C(60, 60), MK_CONTROL);
  EXPECT_EQ(manager->view.selection, (std::vector<Shape*>{b}));

  // Shift+click adds; on a selected object it keeps the selection and moves it.
  Click(1, C(80, 20), MK_SHIFT);
  EXPECT_EQ(manager->view.selection, (std::vector<Shape*>{b, c}));
  panes.events.clear();
  callbacks.clear();
  Drag(C(80, 20), C(85, 25), MK_SHIFT);
  EXPECT_EQ(b->pt1, (POINT{65, 65}));
  EXPECT_EQ(c->pt1, (POINT{85, 25}));
  // The drag steps are light; the release commits once for both objects (event 12 with count 2).
  ASSERT_FALSE(callbacks.empty());
  EXPECT_EQ(callbacks.back().event, 12);
  EXPECT_EQ(callbacks.back().count, 2);

  // A press beside everything without Shift clears the selection and starts a band; drawn from the right
  // it selects what drawn from the left does.
  Drag(C(90, 90), C(50, 50));
  EXPECT_EQ(manager->view.selection, (std::vector<Shape*>{a, b}));  // b brings its group
  manager->ClearSelection();
  Drag(C(50, 50), C(90, 90));
  EXPECT_EQ(manager->view.selection, (std::vector<Shape*>{a, b}));
  Drag(C(95, 95), C(96, 96));
  EXPECT_TRUE(manager->view.selection.empty());
}

TEST_F(Tools, SelectToolPrefersTheHandleOfTheOneSelectedObject) {
  auto* under = Add(new Text(POINT{30, 30}));
  under->pt2 = {60, 60};
  auto* over = Add(new Point(POINT{60, 60}));
  manager->view.Select(under, false, false, false);
  Drag(C(60, 60), C(70, 65));
  EXPECT_EQ(under->pt2, (POINT{70, 65}));
  EXPECT_EQ(over->pt1, (POINT{60, 60}));
  EXPECT_EQ(host.capture, nullptr);
}

TEST_F(Tools, LabelDragsMoveOnlyThatObjectsLabel) {
  auto* p = Add(new Point(POINT{50, 50}));
  auto* q = Add(new Point(POINT{52, 80}));
  p->SetName(u"P");
  p->labelMix = uint64_t{1} << 11;
  q->labelMix = uint64_t{1} << 11;
  q->SetName(u"Q");
  manager->redrawPending = true;
  manager->LayoutLabels(true);
  ASSERT_FALSE(p->labelRect.IsRectEmpty());
  const POINT inLabel{p->labelRect.left + 2, p->labelRect.top + 2};
  ASSERT_EQ(manager->HitShape(manager->view.ClientToImage(inLabel)), nullptr);
  Drag(inLabel, POINT{inLabel.x + 10, inLabel.y + 4});
  EXPECT_EQ(p->labelOffset, (POINT{5, 2}));
  EXPECT_EQ(q->labelOffset, (POINT{0, 0}));
  EXPECT_EQ(manager->view.selection, (std::vector<Shape*>{p}));
}

TEST_F(Tools, TheViewMakesALayerCurrentAndPastesIntoAnEmptyView) {
  Add(new Point(POINT{20, 20}));
  MeasureViewInput input(*manager);
  EXPECT_TRUE(input.Command(kViewCmdCopy));  // nothing selected: the whole layer

  CMeasureManager empty(FakeView(0x77), nullptr);
  empty.SetImageRect(RECT{0, 0, 99, 99});
  MeasureViewInput other(empty);
  CTool::CurrentMeaType() = 2;
  EXPECT_TRUE(other.Command(kViewCmdPaste));
  ASSERT_EQ(empty.layers.size(), 1u);
  EXPECT_EQ(empty.currentLayer->objects.size(), 1u);
  EXPECT_EQ(CTool::CurrentMeaType(), 1);

  // A placing tool on a view whose layers are none current makes layer 0 current first.
  manager->SetCurrentLayer(-1);
  CTool::CurrentMeaType() = 2;
  input.LButtonDown(0, C(40, 40));
  EXPECT_EQ(manager->currentIndex, 0);
  EXPECT_EQ(layer->objects.size(), 2u);

  // Shift pressed while a line is drawn: a move at the cursor with the step flag holds it vertical.
  CTool::CurrentMeaType() = 5;
  input.LButtonDown(0, C(10, 10));
  input.MouseMove(0, C(30, 40));
  host.shift = true;
  input.KeyDown(VK_SHIFT, 1, 0, C(30, 40));
  host.shift = false;
  EXPECT_EQ(CTool::FindTool().object->pt2, (POINT{10, 40}));
  CTool::CancelAll(manager.get());
}
