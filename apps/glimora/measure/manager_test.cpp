/*
 * Exercises the measurement manager and its layers through a fixture that supplies one manager
 * with a first layer and stands in for the surroundings: panes log the events sent to them,
 * message boxes answer from a queue, and the shift key is a plain flag. The cases add points, run
 * a command, then check both the stored state and the logged event codes. Logs build up during a
 * case, so they are cleared just before the step whose events are compared. Layers own the points;
 * selections and groups hold plain pointers to them.
 */
#include <gtest/gtest.h>

#include "measure/measure_test_support.h"
#include "measure/point.h"
#include "measure/records.h"
#include "measure/text.h"

namespace {
class Managers : public MeasureFixture {};
}  // namespace

TEST_F(Managers, LayersNamesCurrentAndVisibility) {
  CMeasureManager fresh(FakeView(0x77), nullptr);
  EXPECT_TRUE(fresh.layers.empty());
  EXPECT_EQ(fresh.currentLayer, nullptr);

  const WString seventy(70, u'x');
  CLayer* l1 = manager->NewLayer(seventy.c_str());
  // The name buffer holds 64 characters with its terminator, so 70 characters are cut to 63.
  EXPECT_EQ(l1->Name(), WString(63, u'x'));
  CLayer* l2 = manager->NewLayer(u"two");
  EXPECT_EQ(manager->currentLayer, l2);
  EXPECT_EQ(panes.Codes(), (std::vector<int>{1, 5, 8, 5, 8}));

  // Deleting a layer below the current one keeps the same layer current; the current one is refused.
  boxes.boxes.answers = {IDYES};
  EXPECT_TRUE(manager->DeleteLayer(0, true));
  EXPECT_EQ(manager->currentLayer, l2);
  // The fixture's layer was at 0, l1 at 1 and l2 at 2, so removing the lowest moves l2 from 2 to
  // 1. The index has to follow the pointer, or the two would name different layers.
  EXPECT_EQ(manager->currentIndex, 1);
  EXPECT_FALSE(manager->DeleteLayer(1, true));
  EXPECT_EQ(boxes.boxes.shown.back().text, Tr("ids_removecurrent"));
  EXPECT_FALSE(manager->DeleteLayer(5, true));

  // A hidden layer made current is shown again; the current layer cannot be hidden.
  manager->ToggleLayerVisible(0);
  EXPECT_EQ(l1->visible, 0u);
  manager->ToggleLayerVisible(1);
  EXPECT_EQ(l2->visible, 1u);
  manager->SetCurrentLayer(0);
  EXPECT_EQ(l1->visible, 1u);
}

TEST_F(Managers, OutputDrawingIncludesHiddenLayersScreenDrawingDoesNot) {
  // With labelMix at 0 no label adds drawing records, so the counts below cover only crosses and
  // handles.
  Add(new Point(POINT{10, 10}))->labelMix = 0;
  CLayer* hidden = manager->NewLayer(u"hidden");
  auto* second = new Point(POINT{20, 20});
  second->labelMix = 0;
  hidden->AddShape(second);
  // A new layer becomes current, and the current layer refuses to be hidden, so the first layer is
  // made current again before the toggle.
  manager->SetCurrentLayer(0);
  manager->ToggleLayerVisible(1);
  manager->view.selectionEnabled = 1;
  manager->view.Select(layer->At(0), false, false, false);
  ShapeDrawing screen, output;
  GdiDC s(screen), o(output);
  manager->Draw(s, false);
  manager->Draw(o, true);
  EXPECT_EQ(screen.size(), 3u);  // one cross (two lines) and its handle
  EXPECT_EQ(output.size(), 4u);  // two crosses, no handles
}

TEST_F(Managers, RemovingAGroupMemberDissolvesTheGroup) {
  auto* a = Add(new Point(POINT{1, 1}));
  auto* b = Add(new Point(POINT{2, 2}));
  auto* c = Add(new Point(POINT{3, 3}));
  auto g = std::make_unique<CombinedObject>();
  g->members = {a, b, c};
  layer->combined.push_back(std::move(g));
  // Two members would still remain, yet the whole group goes. The other objects stay in the layer
  // in their old order, so c moves from position 2 to 1.
  layer->RemoveShape(b);
  EXPECT_TRUE(layer->combined.empty());
  EXPECT_EQ(layer->objects.size(), 2u);
  EXPECT_EQ(layer->At(1), c);
}

TEST_F(Managers, FindMeasureManagerCachesOnlyWhatItFinds) {
  EXPECT_EQ(FindMeasureManager(FakeView()), manager.get());
  // This miss must not be remembered: the same window gets a manager further down and has to be
  // found then.
  EXPECT_EQ(FindMeasureManager(FakeView(0x1234)), nullptr);
  EXPECT_EQ(FindMeasureManager(nullptr), nullptr);
  {
    CMeasureManager other(FakeView(0x1234), nullptr);
    EXPECT_EQ(FindMeasureManager(FakeView(0x1234)), &other);
  }
  // The manager died with the block above, so a lookup that had succeeded must not keep returning
  // its pointer.
  EXPECT_EQ(FindMeasureManager(FakeView(0x1234)), nullptr);
}

TEST_F(Managers, AnActivatedViewMakesItsManagerCurrentAndRefreshesThePanesOnceWithoutEvents) {
  CMeasureManager other(FakeView(0x52), nullptr);
  panes.events.clear();
  callbacks.clear();
  SetActiveMeasureView(FakeView());  // current already
  EXPECT_EQ(panes.refreshes, 0);
  SetActiveMeasureView(FakeView(0x52));
  EXPECT_EQ(CurrentPanesManager(), &other);
  SetActiveMeasureView(FakeView(0x52));  // the same view again
  EXPECT_EQ(panes.refreshes, 1);
  // This call and the null one after it add a single refresh between them, taking the count from 1
  // to 2, because no manager is current after either.
  SetActiveMeasureView(FakeView(0x99));  // a window without a manager: none is current
  EXPECT_EQ(CurrentPanesManager(), nullptr);
  SetActiveMeasureView(nullptr);
  EXPECT_EQ(panes.refreshes, 2);
  Settings().astronomy = true;  // no panes to refresh
  // The current manager still changes in this mode; only the refresh is left out, so the count
  // stays at 2.
  SetActiveMeasureView(FakeView());
  EXPECT_EQ(CurrentPanesManager(), manager.get());
  EXPECT_EQ(panes.refreshes, 2);
  EXPECT_TRUE(panes.events.empty());
  EXPECT_TRUE(callbacks.empty());
  Settings().astronomy = false;
}

TEST_F(Managers, SelectionEventsFollowSetChanges) {
  auto* a = Add(new Point(POINT{1, 1}));
  auto* b = Add(new Point(POINT{50, 50}));
  auto* c = Add(new Point(POINT{90, 90}));
  auto g = std::make_unique<CombinedObject>();
  g->members = {a, b};
  layer->combined.push_back(std::move(g));
  panes.events.clear();

  // One member with the group option selects all members; the events come once.
  manager->view.Select(b, true, false, true);
  // The selection lists the members in group order, although b was the one picked.
  EXPECT_EQ(manager->view.selection, (std::vector<Shape*>{a, b}));
  EXPECT_EQ(panes.Codes(), (std::vector<int>{14, 15}));
  panes.events.clear();
  // The first call adds c to a and b and sends both events. The second finds the same set selected
  // and sends nothing, so the codes appear once.
  layer->SelectAll();
  layer->SelectAll();
  EXPECT_EQ(panes.Codes(), (std::vector<int>{14, 15}));

  // A band from either corner selects the same objects; nothing touched leaves the selection empty.
  manager->ClearSelection();
  // Left and top exceed right and bottom here, as when a band is dragged up and to the left. The
  // points at 1 and 50 lie inside it, the one at 90 outside.
  layer->SelectInRect(RECT{60, 60, 0, 0}, false);
  EXPECT_EQ(manager->view.selection.size(), 2u);  // a and b through their group
  manager->ClearSelection();
  layer->SelectInRect(RECT{0, 0, 60, 60}, false);
  EXPECT_EQ(manager->view.selection.size(), 2u);
  // This band holds no point, and without the add option the earlier selection is replaced by
  // nothing rather than kept.
  layer->SelectInRect(RECT{95, 0, 98, 5}, false);
  EXPECT_TRUE(manager->view.selection.empty());

  // A statistics row or an empty row clears the selection.
  manager->view.selectionEnabled = 1;
  // Row 2 is c, the third object added; row 10 below lies past the last row.
  layer->SelectRow(2);
  EXPECT_EQ(manager->view.selection, (std::vector<Shape*>{c}));
  layer->SelectRow(10);
  EXPECT_TRUE(manager->view.selection.empty());
}

TEST_F(Managers, DeletingTheSelectionAsksUnlessShiftCutOrRecording) {
  auto* a = Add(new Point(POINT{1, 1}));
  auto* b = Add(new Point(POINT{2, 2}));
  auto* c = Add(new Point(POINT{3, 3}));
  Add(new Point(POINT{4, 4}));
  manager->view.Select(a, false, false, false);
  boxes.boxes.answers = {IDNO};
  // The queued answer is no, so all four objects stay. The one box shown here is the whole count
  // that the later checks compare with, which proves that neither shift nor cutting asks again.
  layer->DeleteSelection(false);
  EXPECT_EQ(layer->objects.size(), 4u);
  host.shift = true;
  layer->DeleteSelection(false);
  EXPECT_EQ(layer->objects.size(), 3u);
  EXPECT_EQ(boxes.boxes.shown.size(), 1u);
  host.shift = false;

  // Cutting three objects copies them and removes them without a question; event 11 tells where they were.
  manager->view.Select(c, false, false, false);
  manager->view.Select(b, false, true, false);
  manager->view.Select(layer->At(2), false, true, false);
  panes.events.clear();
  layer->DeleteSelection(true);
  EXPECT_EQ(boxes.boxes.shown.size(), 1u);
  EXPECT_TRUE(layer->objects.empty());
  EXPECT_TRUE(clipboard.HasFormat(kMeasureClipboardFormat));
  ASSERT_EQ(panes.events.size(), 1u);
  EXPECT_EQ(panes.events[0].event, 11);
  EXPECT_EQ(panes.events[0].count, 3);
  EXPECT_EQ(panes.events[0].layer, 0);
  // Rows come in selection order, not sorted: c, b and the last point stood at 1, 0 and 2. They
  // are positions from before any removal; counted while removing, the last one would have been 0.
  EXPECT_EQ(panes.events[0].rows, (std::vector<int32_t>{1, 0, 2}));
}

TEST_F(Managers, RecordModeWritesTheRowsOfDeletedObjects) {
  const std::string path = ScratchPath("record.csv");
  // A file left from an earlier run could add lines and upset the count at the end.
  std::remove(path.c_str());
  Settings().recordMode = true;
  Settings().recordFile = path;
  auto* a = Add(new Point(POINT{3, 4}));
  Add(new Point(POINT{5, 6}));
  manager->view.Select(a, false, false, false);
  layer->DeleteSelection(false);
  EXPECT_TRUE(boxes.boxes.shown.empty());
  // Deleting list rows in record mode removes without writing rows.
  EXPECT_TRUE(layer->DeleteRows({0}));
  EXPECT_TRUE(layer->objects.empty());
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  char buf[512] = {};
  const size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
  std::fclose(f);
  std::remove(path.c_str());
  const std::string text(buf, n);
  // The value contains a comma, so it stands in quotes to remain one CSV field.
  EXPECT_NE(text.find("\"(3.00, 4.00)\""), std::string::npos) << text;
  EXPECT_EQ(text.find("(5.00, 6.00)"), std::string::npos) << text;
  // A single line break means one row for the one object deleted through the selection, and no
  // heading line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}
