// Figures of the measurement table, each printed as "target <name>: <measured> (goal <goal>)".
#include <QApplication>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "measure/manager.h"
#include "measure/point.h"
#include "measure/rect.h"
#include "platform/message.h"
#include "table/listmodel.h"
#include "table/luaobjects.h"

using namespace table;

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
// Takes its own copy, so sorting leaves the caller's samples in run order. An even count gives the
// upper of the two middle values; the 3 and 5 runs used here have a true middle.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

const char* const kScripts[5] = {
    "function main(o) return o[1].pt[1].x * 2 end",
    "function main(o) return o[1].pt[1].x + o[1].pt[1].y end",
    "function main(o) return o[1].name .. '!' end",
    "function main(o) local s = 0 for i = 1, 100 do s = s + i end return s end",
    "function main(o, i) return i.unitratio end",
};

// Ties each script to a column through a shared guid: the column type and the Lua record carry the
// same string. The layout is built from the configuration, so the columns have to be pushed first.
void Configure() {
  Config() = TableConfiguration{};
  for (int i = 0; i < 5; ++i) {
    // One appended digit completes the 12-digit last group, so this holds for i up to 9.
    const std::string guid = "7a000000-0000-4000-8000-00000000000" + std::to_string(i);
    Config().coltypes.push_back({guid, u"Lua", true});
    LuaobjRecord l;
    l.type = 2;
    l.columnType = guid;
    l.code = kScripts[i];
    Config().luaobjs.push_back(l);
  }
  Layout() = BuiltinLayout(Config());
  ResolveColumnTitles(Layout(), Config());
}

bool Wanted(int argc, char** argv, const char* name) {
  // With no argument every figure runs; otherwise the name must match exactly, and an unknown name
  // prints nothing.
  return argc < 2 || std::string(argv[1]) == name;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  MessageQueue::Instance().AttachToThisThread();
  Configure();
  CMeasureManager m(nullptr, nullptr);
  m.SetImageRect(RECT{0, 0, 3999, 2999});
  CLayer* layer = m.NewLayer(nullptr);
  for (int i = 0; i < 1000; ++i) {
    // A grid of 100 columns by 10 rows, 30 pixels apart: i = 999 lands at (2970, 270), inside the
    // image rectangle.
    auto* p = new Point(POINT{i % 100 * 30, i / 100 * 30});
    layer->AddShape(p);
    p->complete = true;
  }
  CurrentPanesManager() = &m;

  if (Wanted(argc, argv, "lua_evaluations_per_second")) {
    const Shape* s = layer->objects.front().get();
    std::vector<double> rates;
    for (int run = 0; run < 5; ++run) {
      const auto t0 = Clock::now();
      for (int i = 0; i < 2000; ++i) RunLuaOnShapes({s}, kScripts[i % 5]);
      // Milliseconds to seconds, then calls per second: 2000 calls in 400 ms give 5000.
      rates.push_back(2000 / (Ms(t0, Clock::now()) / 1000));
    }
    std::printf("target lua_evaluations_per_second: %.0f (goal 5000)\n", Median(rates));
  }

  MeasureListModel model;
  model.ResetItems();
  auto paint = [&] {
    size_t chars = 0;
    for (int r = 0; r < model.rowCount(); ++r)
      for (int c = 0; c < model.columnCount(); ++c) chars += model.data(model.index(r, c), Qt::DisplayRole).toString().size();
    return chars;
  };
  if (Wanted(argc, argv, "list_paint_1000x5_lua_cold_ms")) {
    std::vector<double> cold;
    for (int run = 0; run < 3; ++run) {
      // Emptied before the clock starts, so clearing costs no measured time and no run reuses
      // results cached by the one before.
      for (const auto& o : layer->objects) o->scriptCache.clear();
      const auto t0 = Clock::now();
      paint();
      cold.push_back(Ms(t0, Clock::now()));
    }
    std::printf("target list_paint_1000x5_lua_cold_ms: %.1f (goal 1000)\n", Median(cold));
  }
  if (Wanted(argc, argv, "list_paint_1000x5_lua_cached_ms")) {
    // Untimed pass that fills the caches, needed when the cold figure was not selected.
    paint();
    std::vector<double> warm;
    for (int run = 0; run < 5; ++run) {
      const auto t0 = Clock::now();
      paint();
      warm.push_back(Ms(t0, Clock::now()));
    }
    std::printf("target list_paint_1000x5_lua_cached_ms: %.1f (goal 100)\n", Median(warm));
  }
  // The global points at the local m, and would dangle once main returns.
  CurrentPanesManager() = nullptr;
  return 0;
}
