#include "table/listmodel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include "measure/measure_test_support.h"
#include "measure/export.h"
#include "measure/point.h"
#include "measure/services.h"
#include "table/lua.h"
#include "table/luaruns.h"
#include "table/table_module.h"
#include "platform/message.h"
#include "shell/progress.h"
#include "shell/resources.h"
#include "widgets/dialog.h"
#include "widgets/filedlg.h"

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
  // The cell's text once the values asked for have come (each is made off the window's thread).
  QString settled(int row, int column) {
    QString text = model.data(model.index(row, column), Qt::DisplayRole).toString();
    for (int i = 0; i < 5000 && LuaColumnRuns::Instance().Pending() > 0; ++i) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      text = model.data(model.index(row, column), Qt::DisplayRole).toString();
    }
    return text;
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
  EXPECT_EQ(settled(5023, lua), "46.00");
  EXPECT_EQ(model.data(model.index(5023, 0), Qt::DisplayRole).toString(), "5024");
  size_t evaluated = 0;
  for (const auto& o : layer->objects) evaluated += o->scriptCache.empty() ? 0 : 1;
  EXPECT_EQ(evaluated, 1u);
  EXPECT_EQ(settled(10000, lua), "10000");  // counts every row, once their values have come
}

// A script of a Lua column runs off the window's thread: the cell is empty until its value comes, the row is
// drawn again then, and the value is kept (a paint runs nothing more) until the object changes.
TEST_F(ListModel, LuaValuesComeOffTheWindowsThreadAndAreKept) {
  Add(new Point(POINT{7, 1}));
  Add(new Point(POINT{8, 1}));
  model.ResetItems();
  const int lua = LuaColumn();
  Config().luaobjs[0].code = "function main(o) local t = os and 0 or 0; for i = 1, 3000000 do t = t + 1 end "
                             "return o[1].pt[1].x * 2 end";
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  EXPECT_EQ(model.data(model.index(1, lua), Qt::DisplayRole).toString(), "");  // asked for, not waited for
  EXPECT_GT(LuaColumnRuns::Instance().Pending(), 0);
  EXPECT_EQ(settled(1, lua), "16.00");
  EXPECT_GE(changed.count(), 1);
  const uint64_t runs = LuaScriptsRun();
  EXPECT_EQ(settled(1, lua), "16.00");
  EXPECT_EQ(LuaScriptsRun(), runs);
  layer->objects[1]->NotifyChanged(false, false);
  EXPECT_EQ(settled(1, lua), "16.00");
  EXPECT_EQ(LuaScriptsRun(), runs + 1);
}

// Cancel stops the scripts on their way: their cells say so until their object changes; the total budget of
// an evaluation stops what comes after it, with its own text.
TEST_F(ListModel, CancelAndTheTotalBudgetStopTheScripts) {
  for (int i = 0; i < 3; ++i) Add(new Point(POINT{i, 1}));
  model.ResetItems();
  const int lua = LuaColumn();
  Config().luaobjs[0].code = "function main(o) while true do end end";
  const LuaRunLimits saved = WorkerLuaLimits();
  WorkerLuaLimits().each.time = std::chrono::milliseconds(60000);
  WorkerLuaLimits().each.instructions = ~uint64_t{0};
  model.data(model.index(0, lua), Qt::DisplayRole);
  model.data(model.index(1, lua), Qt::DisplayRole);
  LuaColumnRuns::Instance().Cancel();
  EXPECT_EQ(settled(0, lua), QString::fromStdU16String(Tr("ids_luacancelled")));
  EXPECT_EQ(settled(1, lua), QString::fromStdU16String(Tr("ids_luacancelled")));
  WorkerLuaLimits().total = std::chrono::milliseconds(50);
  for (auto& o : layer->objects) o->NotifyChanged(false, false);
  for (int r = 0; r < 3; ++r) model.data(model.index(r, lua), Qt::DisplayRole);
  const QString total = QString::fromStdU16String(Tr("ids_luatotaltime"));
  EXPECT_EQ(settled(0, lua), total);  // cut at the evaluation's 50 ms
  EXPECT_EQ(settled(2, lua), total);  // not started
  WorkerLuaLimits() = saved;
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

// An export makes the values the rows lack on the worker under the progress dialog and takes the values kept:
// a second export runs no script, and Cancel there ends the export before a file is asked for.
TEST_F(ListModel, ExportsMakeTheMissingValuesOnceAndCancelEndsThem) {
  for (int i = 1; i <= 5; ++i) Add(new Point(POINT{i, 1}));
  model.ResetItems();
  PublishTableColumns();
  SetExportPreparer(PrepareLuaValues);
  RegisterShellResources(false);
  int progressShown = 0;
  bool cancel = false;
  SetModalAnswerer([&](CDialog& d) -> INT_PTR {
    auto* p = dynamic_cast<CProgressDlg*>(&d);
    if (!p) return d.ResultCode();
    ++progressShown;
    if (cancel) p->OnCancel();
    for (int i = 0; i < 5000 && !p->Ended(); ++i) {
      QCoreApplication::processEvents();
      MessageQueue::Instance().Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return p->ResultCode();
  });
  ScopedFileDialogs dialogs;
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/t.csv";
  dialogs.dialogs.saveAnswers = {Utf8ToW(path), Utf8ToW(path)};
  const uint64_t before = LuaScriptsRun();
  ExportCsv(manager.get());
  EXPECT_EQ(progressShown, 1);
  EXPECT_EQ(LuaScriptsRun(), before + 5);
  QFile in(QString::fromStdString(path));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const std::string csv = in.readAll().toStdString();
  for (const char* v : {"2.00", "4.00", "6.00", "8.00", "10.00"}) EXPECT_NE(csv.find(v), std::string::npos) << v << "\n" << csv;
  ExportCsv(manager.get());
  EXPECT_EQ(progressShown, 1);  // nothing was missing
  EXPECT_EQ(LuaScriptsRun(), before + 5);
  layer->objects[0]->NotifyChanged(false, false);
  cancel = true;
  ExportCsv(manager.get());
  EXPECT_EQ(progressShown, 2);
  EXPECT_EQ(dialogs.dialogs.requests.size(), 2u);  // the cancelled export asked for no file
  SetModalAnswerer(nullptr);
  SetExportPreparer(nullptr);
}

}  // namespace
}  // namespace table
