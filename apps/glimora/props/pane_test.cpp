// The property pane's grid as a person uses it: typing into the value cells and toggling label items.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>

#include "measure/measure_test_support.h"
#include "measure/rect.h"
#include "props/collection.h"
#include "props/pane.h"

using namespace props;

namespace {

// Runs a real, shown pane on the measurement fixture, since the pane ignores shape changes and
// view switches while hidden and the cell editors need a visible grid.
class PaneTest : public MeasureFixture {
 protected:
  void SetUp() override {
    MeasureFixture::SetUp();
    pane = std::make_unique<CPropertyPane>();
    // The pane is hung on the measurement events directly, with no hub between.
    SetMeasurePanes(pane.get());
    pane->resize(320, 480);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
  }
  void TearDown() override {
    // Unhooked before it is destroyed, so that no event from the base fixture's teardown reaches a
    // dead pane.
    SetMeasurePanes(nullptr);
    pane.reset();
    MeasureFixture::TearDown();
  }
  // Relies on the kept items and the group's sub-items running in the same order: the index found
  // in one is used in the other. Null when the group is not there or holds no such kind.
  grid::PropertyItem* ItemOfKind(int kind) {
    const auto& kept = pane->List().Kept().items;
    grid::PropertyItem* group = pane->List().GroupItem(kAppearance);
    for (size_t i = 0; group && i < kept.size(); ++i)
      if (kept[i].kind == kind) return group->SubItem(i);
    return nullptr;
  }
  template <typename W>
  W* OpenEditor(grid::PropertyItem* item) {
    pane->Grid().EditItem(item);
    QApplication::processEvents();
    // The open editor: findChild would match any widget of the editor's Qt base class.
    for (QWidget* w : pane->Grid().viewport()->findChildren<QWidget*>())
      if (auto* e = dynamic_cast<W*>(w); e && e->isVisible()) return e;
    return nullptr;
  }
  std::unique_ptr<CPropertyPane> pane;
};

}  // namespace

TEST_F(PaneTest, TypingAWidthOfTwelveShowsAndAppliesEight) {
  auto* r = Add(new Rect(0, POINT{10, 20}));
  r->pt2 = {40, 60};
  manager->view.selection = {r};
  // The selection was assigned directly, so the event is sent by hand to make the pane take it up.
  NotifyMeasureEvent(manager.get(), 14, nullptr);
  QApplication::processEvents();
  grid::PropertyItem* width = ItemOfKind(1);
  ASSERT_NE(width, nullptr);
  auto* spin = OpenEditor<QSpinBox>(width);
  ASSERT_NE(spin, nullptr);
  spin->setValue(12);
  QTest::keyClick(spin, Qt::Key_Return);
  QApplication::processEvents();
  // The entered 12 is stored as 8, and the cell has to show the stored number. The item is looked
  // up afresh, so the check does not rest on the old pointer outliving the edit.
  EXPECT_EQ(r->logpen.lopnWidth.x, 8);
  EXPECT_EQ(pane->Grid().Model().data(pane->Grid().ValueIndex(ItemOfKind(1)), Qt::DisplayRole).toString(), "8");
}

TEST_F(PaneTest, ToggledLabelItemsShowAtOnceAndReachTheObject) {
  auto* r = Add(new Rect(0, POINT{10, 20}));
  r->pt2 = {40, 60};
  r->labelMix = 0;
  manager->view.selection = {r};
  NotifyMeasureEvent(manager.get(), 14, nullptr);
  QApplication::processEvents();
  grid::PropertyItem* label = ItemOfKind(17);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->FormatProperty(), label->noneText);
  auto* combo = OpenEditor<grid::CCheckComboBox>(label);
  ASSERT_NE(combo, nullptr);
  ASSERT_GE(combo->count(), 2);
  QApplication::processEvents();
  // Two clicks into the open list: both entries checked, the list still open.
  for (int row : {0, 1}) {
    const QRect at = combo->view()->visualRect(combo->view()->model()->index(row, 0));
    QTest::mouseClick(combo->view()->viewport(), Qt::LeftButton, {}, at.center());
  }
  EXPECT_TRUE(combo->view()->isVisible());
  EXPECT_EQ(label->checked, (std::set<int>{0, 1}));
  EXPECT_EQ(label->FormatProperty(), label->Options()[0] + u"; " + label->Options()[1]);
  const auto& items = GetLabelMixItems(r->GetObjectKind());
  // Row i of the list stands for bit items[i] of the mask, not for bit i; the expected mask then
  // goes through MaskLabelMix for this object's kind.
  EXPECT_EQ(r->labelMix, MaskLabelMix((uint64_t{1} << items[0]) | (uint64_t{1} << items[1]), r->GetObjectKind()));
}

TEST_F(PaneTest, AnActivatedViewShowsItsSelection) {
  CMeasureManager other(FakeView(0x77), nullptr);
  CLayer* l = other.NewLayer(nullptr);
  auto* r = new Rect(0, POINT{1, 2});
  r->pt2 = {30, 40};
  l->AddShape(r);
  r->complete = true;
  other.view.selection = {r};
  SetActiveMeasureView(FakeView(0x77));
  EXPECT_EQ(pane->List().ShownObject(), r);
  // Going back to the fixture's view also makes the pane let go of r before the second manager
  // leaves scope.
  SetActiveMeasureView(FakeView());
  EXPECT_EQ(pane->List().ShownObject(), nullptr);  // this view selects nothing
}

TEST_F(PaneTest, ThePaneColoursPaintTheGridAndItsGroupRows) {
  ColorMeasurePanes(RGB(10, 20, 30), RGB(250, 250, 240), RGB(200, 210, 220));
  const QModelIndex group = pane->Grid().Model().index(0, 0);
  // The arguments above run text, background, line; the line colour is the one that fills the
  // group rows.
  EXPECT_EQ(pane->Grid().Model().data(group, Qt::BackgroundRole).value<QColor>(), QColor(200, 210, 220));
  EXPECT_EQ(pane->Grid().palette().color(QPalette::Base), QColor(250, 250, 240));
  EXPECT_EQ(pane->Grid().palette().color(QPalette::Text), QColor(10, 20, 30));
}
