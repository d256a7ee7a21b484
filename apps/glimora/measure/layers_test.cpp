/*
 * Runs the layer rows and commands on a real manager whose message boxes are replaced by a
 * recording. Each test queues its answers before the command that asks, then compares the texts
 * shown, the layers left and the current index. The fixture supplies a manager that already has
 * one unnamed layer, so added layers start at row 2.
 */
#include <gtest/gtest.h>

#include "measure/layers.h"
#include "measure/measure_test_support.h"
#include "measure/point.h"

namespace {

class Layers : public MeasureFixture {
 protected:
  // The name dialog is kept outside the fixture, so it must be removed here or the next test would
  // still run this test's lambda.
  void TearDown() override {
    SetLayerNameDialog(nullptr);
    MeasureFixture::TearDown();
  }
  // Gives the message texts in the order shown; an empty list proves that nothing was asked.
  std::vector<WString> Shown() const {
    std::vector<WString> t;
    for (const auto& b : boxes.boxes.shown) t.push_back(b.text);
    return t;
  }
};

TEST_F(Layers, RowsOfTheBackgroundAndTheLayers) {
  // A separate manager is needed for the case without layers, since the fixture's already has one.
  CMeasureManager empty(FakeView(0x70), nullptr);
  EXPECT_EQ(LayerRowCount(&empty), 1);
  EXPECT_EQ(LayerRowText(&empty, 0), GetBackgroundLayerText());
  EXPECT_TRUE(LayerRowVisible(&empty, 0));
  EXPECT_TRUE(LayerRowCurrent(&empty, 0));

  manager->NewLayer(u"Second");
  ASSERT_EQ(LayerRowCount(manager.get()), 3);
  EXPECT_EQ(LayerRowText(manager.get(), 1), Tr("ids_noname"));  // the fixture's layer has no name
  EXPECT_EQ(LayerRowText(manager.get(), 2), u"Second");
  EXPECT_TRUE(LayerRowCurrent(manager.get(), 2));
  // The current layer's row is neither removed nor hidden; row 0 is never either.
  EXPECT_FALSE(LayerCommandEnabled(manager.get(), kLayerRemove, {2}));
  EXPECT_TRUE(LayerCommandEnabled(manager.get(), kLayerRemove, {1}));
  EXPECT_FALSE(LayerCommandEnabled(manager.get(), kLayerShow, {0}));
  EXPECT_FALSE(LayerCommandEnabled(manager.get(), kLayerClearObjects, {}));
  layer->AddShape(new Point(POINT{1, 1}));
  EXPECT_TRUE(LayerCommandEnabled(manager.get(), kLayerClearObjects, {}));

  // The current mark of row 0 leaves no layer current.
  ASSERT_TRUE(RunLayerCommand(manager.get(), kLayerCurrent, 0));
  EXPECT_EQ(manager->currentIndex, -1);
  EXPECT_TRUE(LayerRowCurrent(manager.get(), 0));
}

TEST_F(Layers, TheDeleteKeyAsksUnlessShiftAndSparesTheCurrentLayer) {
  manager->NewLayer(u"B");
  manager->NewLayer(u"C");  // current: row 3
  EXPECT_FALSE(DeleteLayerRow(manager.get(), 0, true));
  EXPECT_FALSE(DeleteLayerRow(manager.get(), 3, true));
  EXPECT_TRUE(Shown().empty());
  // Row 2 is layer B at index 1. Removing it leaves the fixture's layer in row 1 and C in row 2.
  EXPECT_TRUE(DeleteLayerRow(manager.get(), 2, true));  // no question
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(manager->layers.size(), 2u);
  boxes.boxes.answers.push_back(IDNO);
  EXPECT_FALSE(DeleteLayerRow(manager.get(), 1, false));
  EXPECT_EQ(Shown(), std::vector<WString>{Tr("ids_removelayer")});
  EXPECT_EQ(manager->layers.size(), 2u);
}

TEST_F(Layers, NamesThatAreTakenAskFirst) {
  layer->SetName(u"Cells");
  SetLayerNameDialog([](WString& n) {
    n = u"Cells";
    return true;
  });
  boxes.boxes.answers.push_back(IDNO);
  EXPECT_FALSE(RunLayerCommand(manager.get(), kLayerNew, -1));
  EXPECT_EQ(Shown(), std::vector<WString>{Tr("ids_layersamename")});
  EXPECT_EQ(manager->layers.size(), 1u);
  // An accidental Enter must not create the duplicate, so the box has to offer its second button,
  // No, as the default.
  EXPECT_EQ(boxes.boxes.shown[0].type & MB_DEFBUTTON2, MB_DEFBUTTON2);
  boxes.boxes.answers.push_back(IDYES);
  EXPECT_TRUE(RunLayerCommand(manager.get(), kLayerNew, -1));
  EXPECT_EQ(manager->layers.size(), 2u);
  EXPECT_EQ(manager->currentIndex, 1);
  // The background's text is taken as well; an empty name shows the automatic one.
  boxes.boxes.answers.push_back(IDNO);
  EXPECT_FALSE(RenameLayer(manager.get(), 1, GetBackgroundLayerText()));
  EXPECT_TRUE(RenameLayer(manager.get(), 1, u""));
  EXPECT_EQ(LayerRowText(manager.get(), 2), Tr("ids_noname"));

  // Clearing every object keeps the layers; clearing all layers leaves none.
  layer->AddShape(new Point(POINT{1, 1}));
  boxes.boxes.answers.push_back(IDYES);
  EXPECT_TRUE(RunLayerCommand(manager.get(), kLayerClearObjects, -1));
  EXPECT_EQ(manager->GetShapeCount(), 0);
  EXPECT_EQ(manager->layers.size(), 2u);
  boxes.boxes.answers.push_back(IDYES);
  EXPECT_TRUE(RunLayerCommand(manager.get(), kLayerClearAll, -1));
  EXPECT_TRUE(manager->layers.empty());
  // Clearing removed the layer this fixture pointer refers to, so it is reset before the teardown
  // runs.
  layer = nullptr;
}

}  // namespace
