// The property list over the current manager's selection: what each group shows, when the grid is rebuilt
// and when values are written in place, and edits that go back to the object.
#include <gtest/gtest.h>

#include "measure/measure_test_support.h"
#include "measure/circle.h"
#include "measure/point.h"
#include "measure/poly.h"
#include "measure/rect.h"
#include "props/collection.h"
#include "props/list.h"
#include "table/config.h"
#include "table/layout.h"
#include "table/lua.h"

using namespace props;
using GItem = grid::PropertyItem;

namespace {

// The measurement events reach the list as the pane's hub delivers them, and are recorded.
class ListPanes final : public IMeasurePanes {
 public:
  // Records first, then hands the event on, so the recorder holds it even if the list's own
  // handling sends more. The pane always counts as visible here; hiding is tested through
  // OnShowWindow.
  void OnMeasureEvent(CMeasureManager* m, int event, const void* info) override {
    recorder.OnMeasureEvent(m, event, info);
    if (list) list->OnMeasureEvent(event, true, info);
  }
  // The light flag becomes valuesKept of UpdateObject: a light change lets the list use values
  // already computed, any other asks for new ones.
  void OnShapeChanged(Shape& s, bool light) override {
    recorder.OnShapeChanged(s, light);
    if (list) list->UpdateObject(light);
  }
  // Not owned, and null until SetUp sets it; events that come earlier are just recorded.
  CPropertyList* list = nullptr;
  EventRecorder recorder;
};

// Puts a real list over a real item grid, without a window. Selections are made by Select, user
// input is imitated by Edit, and changes of the objects come back to the list through forward.
class PropertyListTest : public MeasureFixture {
 protected:
  // The four groups must exist before forward.list is set, because from then on an event may write
  // into them.
  void SetUp() override {
    MeasureFixture::SetUp();
    list.CreateGrid();
    forward.list = &list;
    SetMeasurePanes(&forward);
    // Closes the loop of an edit: the grid reports the item, the list applies it to the object,
    // and the object's event returns through forward.
    grid.onChanged = [this](GItem& item) { list.OnPropertyChanged(&item); };
  }
  Rect* AddRect(POINT a, POINT b) {
    auto* r = Add(new Rect(0, a));
    r->pt2 = b;
    return r;
  }
  // The same class as AddRect, but built with kind 3 instead of 0; pt1 and pt2 are then the ends
  // of the line.
  Rect* AddLine(POINT a, POINT b) {
    auto* r = Add(new Rect(3, a));
    r->pt2 = b;
    return r;
  }
  // Writes the selection directly, so the list has to be told by hand. The order of the shapes is
  // kept, which matters for pairs.
  void Select(std::vector<Shape*> shapes) {
    manager->view.selection = shapes;
    list.UpdateSelection();
  }
  // Aborts on a missing group instead of returning null, since the callers dereference the result
  // at once.
  GItem* Group(int g) {
    GItem* i = list.GroupItem(g);
    if (!i) std::abort();
    return i;
  }
  // A sub-item that the test expects to exist.
  GItem* Sub(int g, size_t k) {
    GItem* i = Group(g)->SubItem(k);
    // The ASSERT macros cannot be used in a function that returns a value, so the failure is
    // recorded first and the abort follows through the comma operator.
    if (!i) ADD_FAILURE() << "no sub-item " << k << " in group " << g, std::abort();
    return i;
  }
  // The appearance sub-item of a property-item kind.
  GItem* ItemOfKind(int kind) {
    // Goes by way of the kept record: the kind gives index i there, and the grid item is the one
    // whose data word is kItemTag + i, for example 0x10000002 for index 2. Null means the object
    // has no such property.
    for (size_t i = 0; i < list.Kept().items.size(); ++i)
      if (list.Kept().items[i].kind == kind)
        for (size_t k = 0; k < Group(kAppearance)->SubItemCount(); ++k)
          if (Sub(kAppearance, k)->Data() == kItemTag + i) return Sub(kAppearance, k);
    return nullptr;
  }
  GItem* Named(int g, const std::u16string& name) {
    for (size_t k = 0; k < Group(g)->SubItemCount(); ++k)
      if (Sub(g, k)->Name() == name) return Sub(g, k);
    return nullptr;
  }
  // Imitates input by the user. The value must be in the item before the notification, because the
  // list is handed nothing but the item. A null item ends this helper alone; the calling test goes
  // on.
  void Edit(GItem* item, grid::Value v) {
    ASSERT_NE(item, nullptr);
    item->SetValue(v);
    grid.NotifyChanged(*item);
  }

  // Must stay declared before list, which keeps a reference to it: members are built in this order
  // and destroyed in reverse.
  grid::PropertyGridItems grid;
  CPropertyList list{grid};
  ListPanes forward;
};

}  // namespace

TEST_F(PropertyListTest, OneObjectFillsTheFourGroupsWithTaggedItems) {
  Rect* r = AddRect({10, 20}, {40, 60});
  r->SetName(u"Box");
  Select({r});
  EXPECT_EQ(list.ShownObject(), r);
  ASSERT_EQ(grid.GroupCount(), 4u);
  // Appearance: name, label type, pen, fill, named by their kinds, data by index.
  const auto& items = list.Kept().items;
  ASSERT_EQ(Group(kAppearance)->SubItemCount(), items.size());
  // The appearance items stand in the order of the kept record, so position and index agree here.
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(Sub(kAppearance, i)->Data(), kItemTag + i);
    EXPECT_EQ(Sub(kAppearance, i)->Name(), GetPropertyItemName(items[i].kind));
  }
  GItem* width = ItemOfKind(1);
  ASSERT_NE(width, nullptr);
  EXPECT_TRUE(width->spin);
  EXPECT_EQ(width->spinMax, 8);
  EXPECT_EQ(ItemOfKind(23)->Text(), AbbreviateText(u"Box", false));
  EXPECT_EQ(ItemOfKind(23)->message, EditNameMessage());
  EXPECT_EQ(ItemOfKind(3)->Class(), grid::ItemClass::LineStyle);
  EXPECT_EQ(ItemOfKind(2)->Class(), grid::ItemClass::Colour);
  // Geometry: the value rows as read-only texts.
  ASSERT_EQ(Group(kGeometry)->SubItemCount(), list.Kept().values.size());
  // 40 - 10 = 30, written without decimals because no scale is involved in the text.
  EXPECT_EQ(Named(kGeometry, Tr("ids_width"))->Text(), u"30");
  EXPECT_FALSE(Named(kGeometry, Tr("ids_width"))->editable);
  // Coordinates: "name.X" / "name.Y" with axis letters.
  ASSERT_EQ(Group(kCoordinates)->SubItemCount(), 4u);
  // Two corners give four items in the order X, Y, X, Y, so item 0 is 10 and item 3 is 60.
  GItem* x = Sub(kCoordinates, 0);
  EXPECT_EQ(x->Name(), Tr("ids_sheet7") + u".X");
  EXPECT_EQ(x->axis, 'X');
  EXPECT_EQ(x->Int(), 10);
  EXPECT_EQ(Sub(kCoordinates, 3)->Int(), 60);
  // The index in the data word counts points, not items: item 2 is the X of the second corner and
  // carries 1. The axis letter tells X from Y.
  EXPECT_EQ(x->Data(), kPointTag + 0);
  EXPECT_EQ(Sub(kCoordinates, 2)->Data(), kPointTag + 1);
  EXPECT_TRUE(Group(kAppearance)->expanded && Group(kGeometry)->expanded && Group(kCoordinates)->expanded);
  // No image: no statistics.
  EXPECT_EQ(Group(kIntensity)->SubItemCount(), 0u);
}

// A polygon would flood the group with its vertices, so it gets three items: the vertex number and
// the X and Y of that one vertex, at first vertex 1 at (5, 6).
TEST_F(PropertyListTest, UnnamedPointsAreXAndYAndAPolygonShowsOneVertex) {
  ShapeProperties p;
  p.AddPoint(u"", POINT{1, 2});
  EXPECT_TRUE(p.points[0].name.empty());
  auto* poly = Add(new Poly(6, POINT{0, 0}, 0));
  poly->points = {{5, 6}, {40, 0}, {40, 30}};
  // The vertices were assigned directly, so the bounds have to be brought in step by hand.
  poly->UpdateBounds();
  Select({poly});
  ASSERT_EQ(Group(kCoordinates)->SubItemCount(), 3u);
  EXPECT_EQ(Sub(kCoordinates, 0)->Name(), Tr("ids_lnum"));
  EXPECT_EQ(Sub(kCoordinates, 0)->axis, 'N');
  EXPECT_EQ(Sub(kCoordinates, 1)->Name(), u"X");
  EXPECT_EQ(Sub(kCoordinates, 1)->Int(), 5);
  EXPECT_EQ(Sub(kCoordinates, 2)->Int(), 6);
}

// Equal item pointers before and after stand for a grid that was not rebuilt; the layout counter
// backs this up.
TEST_F(PropertyListTest, SelectingTheSameObjectAgainKeepsTheGridAndDraggingWritesInPlace) {
  Rect* r = AddRect({10, 20}, {40, 60});
  Select({r});
  GItem* widthRow = Named(kGeometry, Tr("ids_width"));
  GItem* x = Sub(kCoordinates, 0);
  const int layouts = grid.layouts;
  Select({r});
  EXPECT_EQ(Named(kGeometry, Tr("ids_width")), widthRow);
  // A drag: the object changes and notifies; the same items get the new texts.
  r->MoveBy(POINT{5, 0}, 0);
  // The list learns of the move through forward. X goes from 10 to 15, while the width stays 30
  // because both corners move.
  r->NotifyChanged(false, true);
  EXPECT_EQ(Named(kGeometry, Tr("ids_width")), widthRow);
  EXPECT_EQ(Sub(kCoordinates, 0), x);
  EXPECT_EQ(x->Int(), 15);
  EXPECT_LE(grid.layouts - layouts, 1);  // the selection's own layout, no rebuild
  EXPECT_GT(grid.invalidations, 0);
}

// The points differ by 3 and 4, so the distance is 5 in either order; a swapped pair must still be
// rebuilt.
TEST_F(PropertyListTest, TwoObjectsShowTheirRelationAndTheOrderOfSelectionCounts) {
  Shape* p = Add(new Point(POINT{10, 7}));
  Shape* q = Add(new Point(POINT{13, 11}));
  Select({p, q});
  EXPECT_EQ(list.ShownPair(), std::make_pair(p, q));
  ASSERT_EQ(Group(kGeometry)->SubItemCount(), 1u);
  EXPECT_EQ(Sub(kGeometry, 0)->Name(), Tr("ids_sheet9"));
  EXPECT_EQ(Sub(kGeometry, 0)->Text(), FormatSingle(5));
  EXPECT_EQ(Group(kAppearance)->SubItemCount(), 0u);
  // A changed name serves as the mark of the old item. Comparing pointers would not do, since a
  // new item may get the address of the deleted one.
  Sub(kGeometry, 0)->SetName(u"marker");
  Select({q, p});
  EXPECT_EQ(list.ShownPair(), std::make_pair(q, p));
  EXPECT_EQ(Sub(kGeometry, 0)->Name(), Tr("ids_sheet9"));  // rebuilt
  GItem* before = nullptr;
  // Hidden, the pane keeps nothing; shown again, it shows the relation again.
  list.OnShowWindow(false);
  EXPECT_EQ(Group(kGeometry)->SubItemCount(), 0u);
  EXPECT_TRUE(list.Kept().values.empty());
  list.OnShowWindow(true);
  ASSERT_EQ(Group(kGeometry)->SubItemCount(), 1u);
  EXPECT_EQ(Sub(kGeometry, 0)->Text(), FormatSingle(5));
  // Moving one of them updates the distance in place.
  before = Sub(kGeometry, 0);
  // Moves q from (13, 11) to (10, 7), exactly onto p, so the distance becomes 0.
  q->MoveBy(POINT{-3, -4}, 0);
  NotifyMeasureEvent(manager.get(), 12, nullptr);
  EXPECT_EQ(Sub(kGeometry, 0), before);
  EXPECT_EQ(before->Text(), FormatSingle(0));
}

// A polyline and a point have no relation value, so the geometry group stays empty. An empty
// selection must also drop the shown object and the pair, not just the items.
TEST_F(PropertyListTest, PairsWithoutHandlerAndEmptySelectionShowNothing) {
  auto* poly = Add(new Poly(17, POINT{0, 0}, 0));
  Shape* p = Add(new Point(POINT{1, 1}));
  Select({poly, p});
  EXPECT_EQ(Group(kGeometry)->SubItemCount(), 0u);
  Select({});
  EXPECT_EQ(list.ShownObject(), nullptr);
  EXPECT_EQ(list.ShownPair().first, nullptr);
  for (int g = 0; g < 4; ++g) EXPECT_EQ(Group(g)->SubItemCount(), 0u);
}

TEST_F(PropertyListTest, ComboItemsShowTheClampedOptionAndLabelItemsTheirChecks) {
  Rect* line = AddLine({0, 0}, {30, 40});
  line->labelpos = 1;
  Select({line});
  GItem* pos = ItemOfKind(28);
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(pos->Text(), Tr("ids_sheet7"));
  GItem* label = ItemOfKind(17);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Options().size(), GetLabelMixItems(line->GetObjectKind()).size());
  // Changed on the item alone, without a notification: this checks the text for no checked entries
  // and leaves the line's own label mix as it was.
  label->checked.clear();
  EXPECT_EQ(label->FormatProperty(), label->noneText);
}

// ---- editing -------------------------------------------------------------------------------------------------

TEST_F(PropertyListTest, AWidthOutsideItsRangeIsPutBackToTheBoundAndApplied) {
  Rect* r = AddRect({10, 20}, {40, 60});
  Select({r});
  GItem* width = ItemOfKind(1);
  // Putting a value back changes the item after the input, so the grid must be repainted to show
  // the 8 instead of the typed 12.
  const int before = grid.invalidations;
  Edit(width, 12);
  EXPECT_EQ(width->Int(), 8);
  EXPECT_EQ(r->logpen.lopnWidth.x, 8);
  EXPECT_GT(grid.invalidations, before);
  Edit(ItemOfKind(1), -3);
  EXPECT_EQ(ItemOfKind(1)->Int(), 0);
  EXPECT_EQ(r->logpen.lopnWidth.x, 0);
  // The object's event 13 brought the grid in step without rebuilding it.
  EXPECT_EQ(ItemOfKind(1), width);
}

TEST_F(PropertyListTest, ColourSwitchAndLabelEditsReachTheObject) {
  Rect* r = AddRect({10, 20}, {40, 60});
  Select({r});
  panes.events.clear();
  Edit(ItemOfKind(2), grid::Colour{0x00FF00});
  EXPECT_EQ(r->logpen.lopnColor, 0x00FF00u);
  GItem* colour = ItemOfKind(2);
  // The automatic choice is a flag beside the value. The list then applies the default colour of
  // the kept property, found by masking the tag off the data word: 0x10000002 gives index 2.
  colour->automaticChosen = true;
  grid.NotifyChanged(*colour);
  EXPECT_EQ(r->logpen.lopnColor, list.Kept().items[static_cast<size_t>(colour->Data() & ~kTagMask)].defaultColor);
  Edit(ItemOfKind(4), true);
  EXPECT_EQ(r->bBrush, 1);
  GItem* label = ItemOfKind(17);
  // These are positions in the list of label items for this kind of object, not bit numbers. The
  // bits set in labelMix are items[0] and items[1], masked to what the kind allows.
  label->checked = {0, 1};
  grid.NotifyChanged(*label);
  const auto& items = GetLabelMixItems(r->GetObjectKind());
  EXPECT_EQ(r->labelMix, MaskLabelMix((uint64_t{1} << items[0]) | (uint64_t{1} << items[1]), r->GetObjectKind()));
}

// Out-of-range input is moved to the nearest pixel, not refused: -5 becomes 0 and 500 becomes 99,
// both in the object and in the item.
TEST_F(PropertyListTest, CoordinatesAreClampedToTheImageAndMoveTheObject) {
  Shape* p = Add(new Point(POINT{10, 7}));
  Select({p});
  GItem* x = Sub(kCoordinates, 0);
  Edit(x, -5);
  EXPECT_EQ(p->pt1.x, 0);
  EXPECT_EQ(Sub(kCoordinates, 0)->Int(), 0);
  Edit(Sub(kCoordinates, 1), 500);
  EXPECT_EQ(p->pt1.y, 99);
  EXPECT_EQ(Sub(kCoordinates, 1)->Int(), 99);
}

// A combined object shows the points of its members, named after them, and an edited coordinate moves that
// member only.
TEST_F(PropertyListTest, TheMembersOfACombinedObjectShowAndTakeTheirCoordinates) {
  MeasurementType type;
  type.guid = "5b0c8f0e-0000-4000-8000-0000000000cc";
  type.name = u"Box & spot";
  Rect* box = AddRect({10, 10}, {20, 30});
  box->SetName(u"Box");
  Shape* spot = Add(new Point(POINT{40, 50}));
  spot->SetName(u"Spot");
  auto g = std::make_unique<CombinedObject>();
  g->type = &type;
  g->members = {box, spot};
  // The layer owns the group from here on; the selection finds it by its members.
  layer->combined.push_back(std::move(g));
  // Two selected objects would normally be shown as a pair. As they are the members of one
  // combined object, that object is shown instead.
  Select({box, spot});
  ASSERT_EQ(list.ShownCombined().members.size(), 2u);
  ASSERT_EQ(Group(kCoordinates)->SubItemCount(), 6u);  // two corners and the point, X and Y each
  WString names;
  for (size_t k = 0; k < 6; ++k) names += Sub(kCoordinates, k)->Name() + u"|";
  EXPECT_EQ(names.find(u"Box "), 0u) << WToUtf8(names);
  EXPECT_NE(names.find(u"Spot"), WString::npos) << WToUtf8(names);
  // Items 0 to 3 are the corners of the box and 4 and 5 the point, so this is the X of the spot.
  // The index must be led back to the member and to the point within it.
  Edit(Sub(kCoordinates, 4), 45);
  EXPECT_EQ(spot->pt1.x, 45);
  EXPECT_EQ(box->pt1, (POINT{10, 10}));
  Edit(Sub(kCoordinates, 1), 500);  // clamped to the image, as for one object
  EXPECT_EQ(box->pt1.y, 99);
  EXPECT_EQ(Sub(kCoordinates, 1)->Int(), 99);
  EXPECT_EQ(spot->pt1, (POINT{45, 50}));
}

// Vertex numbers count from 1: with three vertices 0 becomes 1 and 9 becomes 3, which is points[2]
// at (40, 30). The number only chooses what is shown, and a later X goes to that vertex.
TEST_F(PropertyListTest, AVertexNumberOutsideTheListShowsTheNearestVertex) {
  auto* poly = Add(new Poly(6, POINT{0, 0}, 0));
  poly->points = {{5, 6}, {40, 0}, {40, 30}};
  poly->UpdateBounds();
  Select({poly});
  GItem* n = Sub(kCoordinates, 0);
  Edit(n, 0);
  EXPECT_EQ(n->Int(), 1);
  Edit(n, 9);
  EXPECT_EQ(n->Int(), 3);
  EXPECT_EQ(Sub(kCoordinates, 1)->Int(), 40);
  EXPECT_EQ(Sub(kCoordinates, 2)->Int(), 30);
  // Typing X moves that vertex.
  Edit(Sub(kCoordinates, 1), 33);
  EXPECT_EQ(poly->points[2].x, 33);
  EXPECT_EQ(poly->points[0].x, 5);
}

// Repeated values merge in the list; the export entries are still told by what they are.
TEST_F(PropertyListTest, ExportEntriesOfASegmentListAreChosenByTheirDataNotPosition) {
  auto* poly = Add(new Poly(17, POINT{0, 0}, 0));
  // Three lengths of 10 merge into one option, so the export entries stand at 1 to 3. Counting
  // segments instead would look for them from position 3 on.
  poly->points = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};  // three segments of the same length
  poly->UpdateBounds();
  poly->complete = true;
  Select({poly});
  GItem* segments = nullptr;
  for (size_t k = 0; k < Group(kGeometry)->SubItemCount(); ++k)
    if (!segments && Sub(kGeometry, k)->Class() == grid::ItemClass::Segment) segments = Sub(kGeometry, k);
  ASSERT_NE(segments, nullptr);
  ASSERT_EQ(segments->Options().size(), 4u);  // one merged length, three export entries
  std::vector<std::pair<bool, int>> exports;
  list.exportSegments = [&](const Shape&, bool lengths, int action) { exports.push_back({lengths, action}); };
  // Entry 1 is action 0 and entry 3 is action 2; entry 0 is the merged length and must not call
  // the export.
  segments->dropSelection = 1;  // the first export entry
  segments->SetValue(1);
  grid.NotifyChanged(*segments);
  segments->dropSelection = 3;
  grid.NotifyChanged(*segments);
  segments->dropSelection = 0;  // a value: no export
  grid.NotifyChanged(*segments);
  EXPECT_EQ(exports, (std::vector<std::pair<bool, int>>{{true, 0}, {true, 2}}));
  // After an export the item shows a value again, not the title of the export entry.
  EXPECT_EQ(segments->Text(), segments->Options()[0]);
}

TEST_F(PropertyListTest, RenamingGoesThroughTheNameDialogAndTheSameNameChangesNothing) {
  Rect* r = AddRect({10, 20}, {40, 60});
  r->SetName(u"Box");
  Select({r});
  std::optional<WString> answer = u"Box";
  // Takes answer by reference, so the second call of OnEditName gets the new reply from the same
  // dialog.
  list.nameDialog = [&](HWND, const WString& current) {
    EXPECT_EQ(current, u"Box");
    return answer;
  };
  // Drops what the selection may have recorded, so that an unchanged name can be checked to send
  // no event and a new one to send exactly event 16.
  forward.recorder.events.clear();
  list.OnEditName();
  EXPECT_TRUE(forward.recorder.events.empty());
  answer = u"Well";
  list.OnEditName();
  EXPECT_EQ(r->OwnName(), u"Well");
  ASSERT_EQ(forward.recorder.Codes(), std::vector<int>{16});
  EXPECT_EQ(ItemOfKind(23)->Text(), AbbreviateText(u"Well", false));
}

// A distance belongs to two objects and cannot be written back to either, so a notification from
// its row must end without an event.
TEST_F(PropertyListTest, NothingIsAppliedWhileAPairIsShown) {
  Shape* p = Add(new Point(POINT{10, 7}));
  Shape* q = Add(new Point(POINT{13, 11}));
  Select({p, q});
  GItem* d = Sub(kGeometry, 0);
  forward.recorder.events.clear();
  grid.NotifyChanged(*d);
  EXPECT_TRUE(forward.recorder.events.empty());
}

// ---- statistics ----------------------------------------------------------------------------------------------

namespace {
// An 8-bit grey packed DIB of w × h with the grey level v everywhere.
std::vector<uint8_t> GreyDib(int w, int h, uint8_t v) {
  // DIB rows are padded to a multiple of four bytes: a width of 100 stays 100, and 101 would give
  // 104.
  const uint32_t stride = static_cast<uint32_t>((w + 3) / 4 * 4);
  std::vector<uint8_t> d;
  RecordWriter hdr(d);
  hdr.u32(40), hdr.i32(w), hdr.i32(h), hdr.u16(1), hdr.u16(8), hdr.u32(0);
  hdr.u32(0), hdr.i32(0), hdr.i32(0), hdr.u32(256), hdr.u32(0);
  // A straight palette, entry i being grey i, so that a pixel's value is its grey level.
  for (int i = 0; i < 256; ++i) hdr.u8(static_cast<uint8_t>(i)), hdr.u8(static_cast<uint8_t>(i)), hdr.u8(static_cast<uint8_t>(i)), hdr.u8(0);
  // Adds the pixels after the 40 header bytes and 1024 palette bytes; the padding gets the value v
  // too.
  d.resize(d.size() + stride * static_cast<uint32_t>(h), v);
  return d;
}
}  // namespace

TEST_F(PropertyListTest, TheIntensityGroupFollowsAnImageChange) {
  auto dark = GreyDib(100, 100, 10), bright = GreyDib(100, 100, 200);
  manager->SetImage(dark.data());
  auto* c = Add(new Circle(CIRCLE1, POINT{50, 50}));
  c->points[1] = {50, 60};
  c->pointCount = 2;
  Select({c});
  ASSERT_EQ(Group(kIntensity)->SubItemCount(), 6u);
  EXPECT_EQ(Sub(kIntensity, 0)->Name(), Tr("ids_count"));
  PixelStats st;
  ASSERT_TRUE(c->GetPixelStats(st));
  EXPECT_EQ(Sub(kIntensity, 1)->Text(), FormatSingle(st.mean));
  // Kept apart because st is filled again for the bright image.
  const double darkMean = st.mean;
  GItem* mean = Sub(kIntensity, 1);
  manager->SetImage(bright.data());
  // Sent by hand after the image is replaced. The rows are the same as before, so the mean must be
  // written into the existing item.
  list.OnMeasureEvent(22, true);
  EXPECT_EQ(Sub(kIntensity, 1), mean);
  ASSERT_TRUE(c->GetPixelStats(st));
  EXPECT_GT(st.mean, darkMean);
  EXPECT_EQ(mean->Text(), FormatSingle(st.mean));
  // Taken off the manager while dark and bright still exist, as they are gone before the fixture
  // is torn down.
  manager->SetImage(nullptr);
}

TEST_F(PropertyListTest, AUserDefinedObjectShowsTheLuaValuesOfItsTypeAndTakesThemFromItsCache) {
  const std::string kType = "5b0c8f0e-0000-4000-8000-0000000000aa", kColumn = "5b0c8f0e-0000-4000-8000-0000000000bb";
  // The configuration is shared by the whole program, so the test starts from an empty one and
  // empties it again at its end.
  table::Config() = table::TableConfiguration{};
  table::Config().coltypes.push_back({kColumn, u"Span"});
  const auto lua = [&](std::string meaType, int column, const char* code) {
    table::LuaobjRecord l;
    l.guid = "lua-" + std::to_string(table::Config().luaobjs.size());
    l.type = table::kMeaMeaobj;
    l.meaType = std::move(meaType);
    l.column = column;
    // Column 0 stands for a user-defined column, found by its type; another number, such as 9
    // below, is a built-in column and takes its title from there.
    if (!column) l.columnType = kColumn;
    l.code = code;
    table::Config().luaobjs.push_back(l);
  };
  // Lua counts from 1: the first corners of the two members are at x 40 and 10, which gives 30.00.
  // The next script returns the number of members, 2.00.
  lua(kType, 0, "function main(o) return o[2].pt[1].x - o[1].pt[1].x end");
  lua(kType, 9, "function main(o) return #o end");
  lua("another type", 0, "function main(o) return 99 end");
  MeasurementType type;
  type.guid = kType;
  type.name = u"Pair";
  Rect* a = AddRect({10, 10}, {20, 20});
  Rect* b = AddRect({40, 10}, {50, 20});
  auto g = std::make_unique<CombinedObject>();
  g->type = &type;
  g->members = {a, b};
  // Taken before the move, after which g is empty.
  CombinedObject* live = g.get();
  layer->combined.push_back(std::move(g));

  Select({a, b});
  ASSERT_EQ(list.ShownCombined().members.size(), 2u);
  ASSERT_EQ(Group(kGeometry)->SubItemCount(), 2u);  // the other type's Lua object has no row
  EXPECT_EQ(Named(kGeometry, u"Span")->Text(), u"30.00");
  EXPECT_EQ(Named(kGeometry, table::BuiltinColumnTitle(9))->Text(), u"2.00");
  EXPECT_FALSE(live->valueCache.empty());  // the list finds the values computed

  // Kept values come from the cache until the object or the script changes.
  const uint64_t runs = table::LuaScriptsRun();
  list.UpdateObject(true);
  EXPECT_EQ(Named(kGeometry, u"Span")->Text(), u"30.00");
  EXPECT_EQ(table::LuaScriptsRun(), runs);
  // The values are still said to be kept, but the script differs from the one they were computed
  // with, so the row must change to 7.00.
  table::Config().luaobjs[0].code = "function main(o) return 7 end";
  list.UpdateObject(true);
  EXPECT_EQ(Named(kGeometry, u"Span")->Text(), u"7.00");
  table::Config() = table::TableConfiguration{};
}
