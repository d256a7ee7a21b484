// The measurement pane under a real display: built-in, statistics and Lua columns over objects of several
// kinds, saved as a PNG in the folder given.
#include <QApplication>
#include <QTest>

#include <cstdio>
#include <string>

#include "measure/circle.h"
#include "measure/manager.h"
#include "measure/point.h"
#include "measure/poly.h"
#include "measure/rect.h"
#include "platform/message.h"
#include "table/pane.h"
#include "widgets/shot/shot_app.h"

using namespace table;

namespace {

// A Lua object serves the column whose guid it carries, so Configure uses each of these keys in
// the column types, in the Lua objects and to find the column again.
const std::string kTwice = "6f1a4b2e-8c3d-4e5f-9a0b-1c2d3e4f5a01";
const std::string kKind = "6f1a4b2e-8c3d-4e5f-9a0b-1c2d3e4f5a02";
const std::string kSlow = "6f1a4b2e-8c3d-4e5f-9a0b-1c2d3e4f5a03";

void Configure() {
  Config().coltypes = {{kTwice, u"Aspect (Lua)", true}, {kKind, u"Kind (Lua)", true}, {kSlow, u"Loop (Lua)", true}};
  // The statistic rows as the table page switches them on, named in the interface's language.
  Statistics().count = Statistics().mean = true;
  // Has to follow the switches above; count and mean give the two statistics rows that main
  // expects.
  SyncStatisticRows();
  auto lua = [](MeaType t, const std::string& col, const char* code, LuaValueKind kind) {
    LuaobjRecord l;
    l.type = t;
    l.columnType = col;
    l.code = code;
    l.kind = kind;
    Config().luaobjs.push_back(l);
  };
  for (MeaType t : {2, 6, 13, 8}) lua(t, kKind, "function main(o) return o[1].type .. ' #' .. #o[1].pt end", LuaString);
  lua(6, kTwice, "function main(o) return o[1].width / o[1].height end", LuaReal);
  lua(13, kTwice, "function main(o) return o[1].area / o[1].length end", LuaReal);
  // This script never ends, so its cells show the message of the instruction limit set in main.
  lua(8, kSlow, "function main(o) while true do end end", LuaReal);
  lua(2, kSlow, "function main(o) return o[1].pt[1].x > 100 end", LuaBool);
  // Built once the column types are in place, since the Lua column widened below is looked up in
  // this layout by its guid.
  Layout() = BuiltinLayout(Config());
  for (int i = 6; i < 13; ++i) Layout().columns[static_cast<size_t>(i)].visible = 0;  // keep it narrow
  Layout().columns[2].width = 130;
  for (auto& c : Layout().columns)
    if (c.key.guid == kSlow) c.width = 200;  // the time limit's message in full
  ResolveColumnTitles(Layout(), Config());
}

void Fill(CLayer& l) {
  // Objects still marked as being drawn get no Lua values, so each one is completed by hand here.
  auto name = [](Shape* s, const char16_t* n) { s->SetName(n), s->complete = true; };
  for (int i = 0; i < 3; ++i) {
    auto* p = new Point(POINT{60 + 40 * i, 30 + 10 * i});
    l.AddShape(p);
    name(p, i == 0 ? u"P1" : i == 1 ? u"P2" : u"P3");
  }
  // 60 wide and 30 high, which gives the aspect column a ratio of 2.
  auto* r = new Rect(0, POINT{10, 10});
  r->pt2 = {70, 40};
  l.AddShape(r);
  name(r, u"Box");
  auto* c = new Circle(CIRCLE1, POINT{200, 200});
  c->points[1] = {200, 230};
  c->pointCount = 2;
  l.AddShape(c);
  name(c, u"Well");
  auto* q = new Poly(6, POINT{0, 0}, 0);
  q->points = {{0, 0}, {40, 0}, {40, 30}, {0, 30}};
  // The points were written directly, so the bounds have to be brought up to date before the layer
  // takes the shape.
  q->UpdateBounds();
  l.AddShape(q);
  name(q, u"Plot");
}

}  // namespace

int main(int argc, char** argv) {
  glimora_shot::ShotApp shot(argc, argv);
  if (!shot.LoadLanguage()) return 2;
  DefaultLuaLimits().instructions = 2'000'000;
  Configure();
  CMeasureManager manager(nullptr, nullptr);
  manager.SetImageRect(RECT{0, 0, 639, 479});
  CLayer* layer = manager.NewLayer(nullptr);
  CurrentPanesManager() = &manager;
  Fill(*layer);

  CMeasurementPane pane;
  SetMeasurePanes(&pane.Hub());
  pane.resize(1220, 300);
  pane.show();
  if (!QTest::qWaitForWindowExposed(&pane)) return 1;
  NotifyMeasureEvent(&manager, 2, &manager);
  // Keeps the event loop running, so that pending repaints are done before the picture is taken.
  QTest::qWait(100);
  const bool ok = glimora_shot::Save(pane, shot.out + "/glimora_table_list_" + shot.language + ".png");
  std::printf("rows %d, columns %d\n", pane.Model().rowCount(), pane.Model().columnCount());
  // The hub belongs to the pane and the manager is a local too, so both global pointers are
  // cleared before the two are destroyed.
  SetMeasurePanes(nullptr);
  CurrentPanesManager() = nullptr;
  // Eight rows are three points, rectangle, circle and polygon, plus count and mean.
  return ok && pane.Model().rowCount() == 8 ? 0 : 1;
}
