#include <gtest/gtest.h>

#include "measure/meaobj.h"
#include "measure/measure_test_support.h"
#include "measure/text.h"

namespace {

// The tool at zoom 1 over the fixture's view, with the user-defined types of each test.
class Meaobj : public MeasureFixture {
 protected:
  void SetUp() override {
    MeasureFixture::SetUp();
    host.client = RECT{0, 0, 200, 200};
    MeasurementTypes().clear();
    MeasurementTypes().reserve(8);
  }
  void TearDown() override {
    MeaobjTool().Clear();
    MeaobjTool().lastGuid.clear();
    SetMeaobjTypeList({});
    MeasurementTypes().clear();
    MeaTypeChangedHook() = nullptr;
    MeasureFixture::TearDown();
  }
  void Types(std::vector<MeasurementType> types) {
    std::vector<const MeasurementType*> list;
    for (auto& t : types) {
      MeasurementTypes().push_back(std::move(t));
      list.push_back(&MeasurementTypes().back());
    }
    SetMeaobjTypeList(list);
  }
  CMeaobjTool& Start(size_t index) {
    EXPECT_TRUE(MeaobjTool().Choose(index));
    EXPECT_EQ(CTool::CurrentMeaType(), 40);
    return MeaobjTool();
  }
  void Click(POINT p) {
    ASSERT_EQ(&CTool::FindTool(), &MeaobjTool());
    MeaobjTool().OnLButtonDown(FakeView(), 0, p);
    MeaobjTool().OnLButtonUp(FakeView(), 0, p);
  }
  // A two-point rectangle: press, move, press.
  void Rectangle(POINT a, POINT b) {
    Click(a);
    MeaobjTool().OnMouseMove(FakeView(), 0, b);
    Click(b);
  }
  size_t Groups() const { return layer->combined.size(); }
  const CombinedObject& Group(size_t i) const { return *layer->combined[i]; }
};

}  // namespace

TEST_F(Meaobj, OnePointTypeMakesACompleteObjectPerClickAndStays) {
  Types({{"g-pt", u"Spot", {2}}});
  Start(0);
  Click({10, 10});
  Click({20, 20});
  ASSERT_EQ(Groups(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(Group(i).complete);
    EXPECT_TRUE(Group(i).listed);
    EXPECT_EQ(Group(i).type, &MeasurementTypes()[0]);
    EXPECT_EQ(Group(i).members, (std::vector<Shape*>{layer->At(i)}));
  }
  EXPECT_EQ(CTool::CurrentMeaType(), 40);
  EXPECT_EQ(MeaobjTool().step, 0u);
  EXPECT_EQ(MeaobjTool().type, &MeasurementTypes()[0]);
  const std::vector<int> codes = panes.Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 27), 2);
  EXPECT_EQ(layer->GetRowCount(), 4);  // two points and two user-defined objects
}

TEST_F(Meaobj, PartsAreDrawnInOrderIntoOneOpenGroup) {
  Types({{"g-rp", u"Box and spot", {6, 2}}});
  Start(0);
  Rectangle({10, 10}, {40, 30});
  ASSERT_EQ(Groups(), 1u);
  EXPECT_FALSE(Group(0).complete);
  EXPECT_FALSE(Group(0).listed);  // no row while open
  EXPECT_EQ(MeaobjTool().step, 1u);
  EXPECT_EQ(CTool::CurrentMeaType(), 40);
  EXPECT_EQ(CTool::ConstructionWindow(), FakeView());

  Click({50, 50});
  ASSERT_EQ(layer->objects.size(), 2u);
  EXPECT_TRUE(Group(0).complete);
  EXPECT_EQ(Group(0).members, (std::vector<Shape*>{layer->At(0), layer->At(1)}));
  std::vector<int> kinds;
  for (const auto& o : layer->objects) kinds.push_back(o->GetMeaType());
  EXPECT_EQ(kinds, (std::vector<int>{6, 2}));
  EXPECT_EQ(manager->view.selection, (std::vector<Shape*>{layer->At(1)}));
  EXPECT_EQ(MeaobjTool().step, 0u);
  EXPECT_EQ(MeaobjTool().lastGuid, "g-rp");
  EXPECT_EQ(CTool::ConstructionWindow(), nullptr);

  // The next instance opens a second group.
  Click({60, 60});
  Click({70, 70});
  EXPECT_EQ(Groups(), 2u);
  EXPECT_FALSE(Group(1).complete);
}

// Each way of abandoning an instance, at the first part and at a later one.
TEST_F(Meaobj, CancelRules) {
  enum How { RightClick, DeleteKey, PartRemoved };
  struct Case {
    How how;
    bool afterFirstPart;
    int meaType;  // the current type afterwards
  };
  const Case cases[] = {{RightClick, false, 1}, {RightClick, true, 40}, {DeleteKey, false, 1},
                        {DeleteKey, true, 40}, {PartRemoved, true, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "how " << c.how << " after first part " << c.afterFirstPart);
    layer->Clear();
    MeasurementTypes().clear();
    SetMeaobjTypeList({});
    Types({{"g-pt", u"Spot and note", {2, 9}}});
    Start(0);
    if (c.afterFirstPart) Click({10, 10});
    ASSERT_EQ(MeaobjTool().step, c.afterFirstPart ? 1u : 0u);
    panes.events.clear();
    switch (c.how) {
      case RightClick: MeaobjTool().OnRButtonDown(FakeView(), 0, {30, 30}); break;
      case DeleteKey: EXPECT_FALSE(MeaobjTool().OnKeyDown(FakeView(), VK_DELETE, 1, 0)); break;
      case PartRemoved:
        // The text part's dialog cancelled: its own tool removes it.
        host.editAnswer.reset();
        Click({30, 30});
        Click({60, 40});
        break;
    }
    EXPECT_TRUE(layer->objects.empty());
    EXPECT_EQ(Groups(), 0u);
    EXPECT_EQ(CTool::CurrentMeaType(), c.meaType);
    EXPECT_EQ(MeaobjTool().step, 0u);
    EXPECT_EQ(MeaobjTool().type != nullptr, c.meaType == 40);
    EXPECT_EQ(CTool::ConstructionWindow(), nullptr);
    if (c.afterFirstPart) {
      // The discarded point is told with its former position.
      const auto it = std::find_if(panes.events.begin(), panes.events.end(),
                                   [](const RecordedEvent& e) { return e.event == 11 && e.count == 1; });
      ASSERT_NE(it, panes.events.end());
      EXPECT_EQ(it->rows, (std::vector<int32_t>{0}));
      EXPECT_EQ(it->layer, 0);
    }
  }
}

TEST_F(Meaobj, PartToolKeysAreForwardedWhileAPartIsInTheMaking) {
  Types({{"g-r", u"Box", {6}}});
  Start(0);
  Click({10, 10});
  ASSERT_EQ(layer->objects.size(), 1u);
  // Delete with a rectangle in the making goes to the rectangle tool, which deletes the selection; the part
  // its own tool removed abandons the instance, at step 0 the tool too.
  boxes.boxes.answers.push_back(IDYES);
  EXPECT_TRUE(MeaobjTool().OnKeyDown(FakeView(), VK_DELETE, 1, 0));
  EXPECT_TRUE(layer->objects.empty());
  EXPECT_EQ(Groups(), 0u);
  EXPECT_EQ(MeaobjTool().type, nullptr);
  EXPECT_EQ(CTool::CurrentMeaType(), 1);
}

TEST_F(Meaobj, MenuItems) {
  // No types: one disabled "ids_none".
  auto none = FillMeaobjMenu(FakeView(), true);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].id, kCmdMeaobjFirst);
  EXPECT_EQ(none[0].text, Tr("ids_none"));
  EXPECT_FALSE(none[0].enabled);

  Types({{"a", u"Cells & nuclei", {2}}, {"b", u"Gap", {5}}});
  Start(1);
  auto items = FillMeaobjMenu(FakeView(), true);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, 32000u);
  EXPECT_EQ(items[0].text, u"Cells && nuclei");
  EXPECT_EQ(items[1].id, 32001u);
  EXPECT_TRUE(items[0].enabled);
  EXPECT_FALSE(items[0].checked);
  EXPECT_TRUE(items[1].checked);
  EXPECT_FALSE(FillMeaobjMenu(FakeView(), false)[1].checked);
  // Without a view, or with a view whose manager has no current layer: disabled and unchecked.
  for (const auto& i : FillMeaobjMenu(nullptr, true)) EXPECT_FALSE(i.enabled || i.checked);
  manager->SetCurrentLayer(-1);
  for (const auto& i : FillMeaobjMenu(FakeView(), true)) EXPECT_FALSE(i.enabled || i.checked);
}

TEST_F(Meaobj, ReloadedListFindsTheTypeAgainOrLeavesTheTool) {
  Types({{"a", u"A", {2}}, {"b", u"B", {2}}});
  Start(1);
  int told = -1;
  MeaTypeChangedHook() = [&](int t) { told = t; };
  // The same guid at another place: still the tool's type.
  SetMeaobjTypeList({&MeasurementTypes()[1]});
  EXPECT_EQ(MeaobjTool().type, &MeasurementTypes()[1]);
  EXPECT_EQ(CTool::CurrentMeaType(), 40);
  EXPECT_EQ(told, -1);
  // Gone: the select tool.
  SetMeaobjTypeList({&MeasurementTypes()[0]});
  EXPECT_EQ(MeaobjTool().type, nullptr);
  EXPECT_EQ(CTool::CurrentMeaType(), 1);
  EXPECT_EQ(told, 1);
}
