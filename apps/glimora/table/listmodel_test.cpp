#include "table/listmodel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "measure/measure_test_support.h"
#include "measure/point.h"

namespace table {
namespace {

const std::string kColtype = "5b0c8f0e-0000-4000-8000-00000000000a";

class ListModel : public MeasureFixture {
 protected:
  void SetUp() override {
    MeasureFixture::SetUp();
    Config() = TableConfiguration{};
    Config().coltypes = {{kColtype, u"Twice x", true}};
    Config().rowtypes = {{"d03e285c-b110-44b0-b434-d05b24832546", u"Count"}};
    LuaobjRecord l;
    l.type = 2;
    l.columnType = kColtype;
    l.code = "function main(o) return o[1].pt[1].x * 2 end";
    Config().luaobjs = {l};
    SetShowSubobjects(false);
    Layout() = BuiltinLayout(Config());
    ResolveColumnTitles(Layout(), Config());
    model.InitColumns();
    hub = std::make_unique<MeasurePanesHub>(&model);
    SetMeasurePanes(hub.get());
  }
  void TearDown() override {
    SetMeasurePanes(nullptr);
    MeasureFixture::TearDown();
  }
  int LuaColumn() const {
    for (int c = 0; c < model.columnCount(); ++c)
      if (Layout().columns[static_cast<size_t>(model.LayoutPosition(c))].key.guid == kColtype) return c;
    return -1;
  }
  MeasureListModel model;
  std::unique_ptr<MeasurePanesHub> hub;
};

TEST_F(ListModel, TenThousandObjectsCostOnlyTheCellsAsked) {
  for (int i = 0; i < 10000; ++i) Add(new Point(POINT{i % 100, i / 100}));
  model.ResetItems();
  EXPECT_EQ(model.rowCount(), 10001);  // and the count row
  const int lua = LuaColumn();
  ASSERT_GE(lua, 0);
  EXPECT_EQ(model.headerData(lua, Qt::Horizontal, Qt::DisplayRole).toString(), "Twice x");
  EXPECT_EQ(model.data(model.index(5023, lua), Qt::DisplayRole).toString(), "46.00");
  EXPECT_EQ(model.data(model.index(5023, 0), Qt::DisplayRole).toString(), "5024");
  size_t evaluated = 0;
  for (const auto& o : layer->objects) evaluated += o->scriptCache.empty() ? 0 : 1;
  EXPECT_EQ(evaluated, 1u);
  EXPECT_EQ(model.data(model.index(10000, lua), Qt::DisplayRole).toString(), "10000");  // counts every row
}

TEST_F(ListModel, FollowsTheEvents) {
  Add(new Point(POINT{1, 1}));
  model.ResetItems();
  EXPECT_EQ(model.rowCount(), 2);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  Add(new Point(POINT{2, 2}));  // sends 10: one sync once the queued events are handled
  Add(new Point(POINT{3, 3}));
  EXPECT_EQ(model.rowCount(), 2);
  QCoreApplication::processEvents();
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(model.rowCount(), 4);
  layer->DeleteShape(layer->objects.back().get());
  ASSERT_EQ(removed.count(), 1);
  removed.clear();
  EXPECT_EQ(model.rowCount(), 3);
  // Another manager's addition is not this list's business; a reset is everyone's.
  CMeasureManager other(FakeView(0x77), nullptr);
  NotifyMeasureEvent(&other, 10, nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(inserted.count(), 1);
  NotifyMeasureEvent(&other, 0, nullptr);
  EXPECT_EQ(reset.count(), 1);
  layer->DeleteShape(layer->objects.back().get());  // sends 11
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(model.rowCount(), 2);
  // A changed object redraws its row and, with its values gone, the statistics rows.
  changed.clear();
  layer->objects[0]->NotifyChanged(false, true);
  ASSERT_FALSE(changed.isEmpty());
  EXPECT_EQ(changed.first()[0].toModelIndex().row(), 0);
  EXPECT_EQ(changed.last()[1].toModelIndex().row(), 1);
  ToggleShowSubobjects();
  EXPECT_TRUE(ShowSubobjects());
  EXPECT_EQ(reset.count(), 2);
}

TEST_F(ListModel, TheCurrentObjectsRow) {
  Add(new Point(POINT{1, 1}));
  Shape* second = Add(new Point(POINT{2, 2}));
  model.ResetItems();
  manager->view.selectionEnabled = 1;
  manager->view.selection = {second};
  NotifyMeasureEvent(manager.get(), 14, nullptr);
  EXPECT_EQ(model.HotRow(), 1);
  manager->view.selection.clear();
  NotifyMeasureEvent(manager.get(), 14, nullptr);
  EXPECT_EQ(model.HotRow(), -1);
}

}  // namespace
}  // namespace table
