// Screenshots of the measurement objects under a real display: every kind drawn through both renderers,
// and a small image view in which the mouse and keys draw, select, move, delete, copy and paste objects.
//
//   glimora-measure-shot OUTPUT_FOLDER
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "measure/angle.h"
#include "measure/circle.h"
#include "measure/line2.h"
#include "measure/manager.h"
#include "measure/point.h"
#include "measure/poly.h"
#include "measure/records.h"
#include "measure/rect.h"
#include "measure/scalebar.h"
#include "measure/text.h"
#include "measure/tools.h"
#include "measure/view_input.h"
#include "platform/clipboard.h"
#include "platform/message.h"
#include "widgets/msgbox.h"
#include "measure/shot/shot_view.h"
#include "widgets/shot/shot_app.h"

#include <i18n/i18n.h>

namespace {

using glimora_shot::MeasureView;
using glimora_shot::MoveMouse;


// Clicks of a measurement type's tool, each after a move to its point.
void ClickPoints(MeasureView& v, int meaType, const std::vector<QPoint>& pts) {
  CTool::CurrentMeaType() = meaType;
  for (const QPoint& p : pts) {
    MoveMouse(v, p);
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, p);
  }
}

// Every kind of object, placed by clicks of its tool.
void PlaceEveryKind(MeasureView& v) {
  auto clicks = [&](int meaType, std::vector<QPoint> pts) { ClickPoints(v, meaType, pts); };
  const int x0 = 30, dx = 145, y0 = 25, dy = 114;
  auto at = [&](int col, int row, int ox, int oy) { return QPoint(x0 + col * dx + ox, y0 + row * dy + oy); };
  clicks(2, {at(0, 0, 40, 40)});
  clicks(9, {at(1, 0, 0, 10), at(1, 0, 110, 60)});
  clicks(5, {at(2, 0, 0, 10), at(2, 0, 110, 80)});
  clicks(19, {at(3, 0, 50, 0), at(3, 0, 50, 100)});
  clicks(20, {at(4, 0, 0, 50), at(4, 0, 110, 50)});
  clicks(26, {at(5, 0, 0, 90), at(5, 0, 110, 10)});
  clicks(27, {at(0, 1, 10, 20), at(0, 1, 110, 50), at(0, 1, 100, 100)});
  clicks(28, {at(1, 1, 20, 10), at(1, 1, 20, 100), at(1, 1, 90, 50)});
  clicks(29, {at(2, 1, 10, 20), at(2, 1, 110, 20), at(2, 1, 50, 80)});
  clicks(6, {at(3, 1, 5, 10), at(3, 1, 115, 100)});
  clicks(7, {at(4, 1, 5, 10), at(4, 1, 115, 100)});
  clicks(3, {at(5, 1, 110, 20), at(5, 1, 20, 90), at(5, 1, 110, 100)});
  clicks(4, {at(0, 2, 0, 30), at(0, 2, 60, 100), at(0, 2, 110, 20), at(0, 2, 80, 60)});
  clicks(13, {at(1, 2, 55, 55), at(1, 2, 95, 55)});
  clicks(14, {at(2, 2, 10, 55), at(2, 2, 110, 55)});
  clicks(15, {at(3, 2, 10, 60), at(3, 2, 55, 10), at(3, 2, 105, 60)});
  clicks(12, {at(4, 2, 10, 70), at(4, 2, 55, 20), at(4, 2, 105, 70)});
  clicks(16, {at(5, 2, 55, 55), at(5, 2, 80, 55), at(5, 2, 105, 55)});
  clicks(17, {at(0, 3, 20, 55), at(0, 3, 55, 20), at(0, 3, 90, 55), at(0, 3, 110, 55)});
  clicks(22, {at(1, 3, 30, 50), at(1, 3, 55, 50), at(1, 3, 95, 70), at(1, 3, 110, 70)});
  clicks(21, {at(2, 3, 10, 40), at(2, 3, 35, 15), at(2, 3, 60, 40), at(2, 3, 70, 80), at(2, 3, 95, 55),
              at(2, 3, 120, 80)});
  clicks(36, {at(3, 3, 10, 55), at(3, 3, 60, 5), at(3, 3, 110, 55), at(3, 3, 35, 55), at(3, 3, 60, 30),
              at(3, 3, 85, 55)});
  clicks(31, {at(4, 3, 10, 50), at(4, 3, 60, 10), at(4, 3, 110, 50), at(4, 3, 60, 95), at(4, 3, 25, 80)});
  clicks(33, {at(5, 3, 10, 30), at(5, 3, 90, 10), at(5, 3, 110, 70)});
  auto rightAt = [&](QPoint p) { QTest::mouseClick(&v, Qt::RightButton, Qt::NoModifier, p); };
  clicks(8, {at(0, 4, 10, 10), at(0, 4, 110, 20), at(0, 4, 80, 90), at(0, 4, 20, 70)});
  rightAt(at(0, 4, 20, 70));
  clicks(25, {at(1, 4, 10, 80), at(1, 4, 40, 20), at(1, 4, 80, 70), at(1, 4, 115, 15)});
  rightAt(at(1, 4, 115, 15));
  clicks(30, {at(2, 4, 10, 80), at(2, 4, 40, 60), at(2, 4, 75, 40), at(2, 4, 110, 20)});
  rightAt(at(2, 4, 110, 20));
  clicks(32, {at(3, 4, 10, 30), at(3, 4, 100, 30), at(3, 4, 100, 90)});
  CTool::CurrentMeaType() = 37;
  clicks(37, {at(4, 4, 5, 5), at(4, 4, 115, 5), at(4, 4, 115, 105), at(4, 4, 5, 105)});
  rightAt(at(4, 4, 5, 105));
  clicks(37, {at(4, 4, 35, 35), at(4, 4, 85, 35), at(4, 4, 85, 75), at(4, 4, 35, 75)});
  rightAt(at(4, 4, 35, 75));
  // A free-hand polygon dragged with the button held.
  CTool::CurrentMeaType() = 34;
  QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, at(5, 4, 10, 50));
  for (int i = 1; i <= 24; ++i) {
    const double t = i * 6.2831853 / 24;
    const int x = 60 + static_cast<int>(50 * std::cos(t + 3.14159));
    const int y = 50 + static_cast<int>(40 * std::sin(t + 3.14159));
    MoveMouse(v, at(5, 4, x, y), Qt::LeftButton);
  }
  QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, at(5, 4, 12, 52));
  QTest::mouseClick(&v, Qt::RightButton, Qt::NoModifier, at(5, 4, 12, 52));
  CTool::CurrentMeaType() = 1;
  v.manager().ClearSelection();
}

// The seven line objects placed by clicks of the line tool, with their extension lines and labels; the last
// is a base line with parallels through three points, ended with the right button.
void PlaceLines(MeasureView& v) {
  auto clicks = [&](int meaType, std::vector<QPoint> pts) { ClickPoints(v, meaType, pts); };
  auto at = [&](int col, int row, int ox, int oy) { return QPoint(20 + col * 245 + ox, 20 + row * 290 + oy); };
  clicks(10, {at(0, 0, 10, 40), at(0, 0, 200, 90), at(0, 0, 20, 180), at(0, 0, 190, 230)});
  clicks(11, {at(1, 0, 10, 60), at(1, 0, 200, 120), at(1, 0, 110, 10), at(1, 0, 60, 240)});
  clicks(18, {at(2, 0, 20, 200), at(2, 0, 140, 230), at(2, 0, 150, 40)});
  clicks(23, {at(3, 0, 10, 20), at(3, 0, 200, 30), at(3, 0, 10, 70), at(3, 0, 200, 80), at(3, 0, 10, 170),
              at(3, 0, 200, 180), at(3, 0, 10, 240), at(3, 0, 200, 250)});
  clicks(35, {at(0, 1, 10, 40), at(0, 1, 200, 40), at(0, 1, 40, 160), at(0, 1, 170, 160)});
  clicks(38, {at(1, 1, 10, 40), at(1, 1, 200, 60), at(1, 1, 50, 180), at(1, 1, 160, 200)});
  clicks(39, {at(2, 1, 10, 30), at(2, 1, 210, 50), at(2, 1, 110, 100), at(2, 1, 100, 170), at(2, 1, 120, 250)});
  QTest::mouseClick(&v, Qt::RightButton, Qt::NoModifier, at(2, 1, 120, 250));
  CTool::CurrentMeaType() = 1;
  v.manager().ClearSelection();
}

// Painted at once, not on a queued update.
bool SaveNow(QWidget& w, const std::string& path) {
  w.repaint();
  return glimora_shot::Save(w, path);
}

// A fresh view through each renderer, filled by `place`, saved as NAME_gdi.png and NAME_d2d.png; `check` tells
// whether the pass placed what it should.
bool ShootBoth(const std::string& out, const char* name, const std::function<void(MeasureView&)>& place,
               const std::function<bool(MeasureView&, bool d2d)>& check) {
  bool ok = true;
  for (bool d2d : {false, true}) {
    MeasureView v(QSize(1000, 600), d2d, u"Glimora");
    v.show();
    if (!QTest::qWaitForWindowExposed(&v)) return false;
    place(v);
    ok &= SaveNow(v, out + "/" + name + (d2d ? "_d2d.png" : "_gdi.png"));
    ok &= check(v, d2d);
  }
  return ok;
}

bool Placed(MeasureView& v, int expected) {
  if (v.manager().GetShapeCount() == expected) return true;
  std::printf("FAILED: %d objects placed, not %d\n", v.manager().GetShapeCount(), expected);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  glimora_shot::ShotApp shot(argc, argv);
  if (shot.out.empty()) return 2;
  const std::string& out = shot.out;
  // The English texts of the keys these pictures show.
  i18n_load_memory(R"(<language code="en">
    <string key="ids_square">²</string><string key="ids_anglesym0"> rad</string>
    <string key="ids_anglesym1">°</string><string key="ids_anglesym2">π</string></language>)", "");
  ScriptedMessageBoxes boxes;  // every question answered Yes
  boxes.answers = {IDYES, IDYES, IDYES, IDYES};
  SetMessageBoxes(&boxes);
  Settings().autoName = true;
  Settings().drawSizeUnit = true;
  Settings().labelColor = RGB(255, 255, 0);
  for (const char* key : {"RECTANGLE_labelMix", "ELLIPSE_labelMix", "CIRCLE_labelMix", "ANNULUS_labelMix",
                          "POLY_labelMix", "LINE_labelMix", "ANGLE_labelMix"})
    SetDefaultValue(key, DefaultValue(key) | (int64_t{1} << 11));
  SetDefaultValue("LINE_arrow2", 2);
  SetDefaultValue("LINE3P_arrow", 1);
  SetDefaultValue("POLY_bConnectionPoint", 1);
  SetDefaultValue("CIRCLE_bCenter", 1);
  SetDefaultValue("TEXT_bBrush", 1);
  SetDefaultValue("TEXT_logbrush.lbColor", RGB(255, 255, 220));

  bool ok = true;
  std::vector<uint8_t> placed[2];  // the objects of each pass as records: the same clicks make the same objects
  ok &= ShootBoth(out, "glimora_measure_kinds", PlaceEveryKind, [&](MeasureView& v, bool d2d) {
    std::vector<Shape*> all;
    for (const auto& s : v.manager().currentLayer->objects) all.push_back(s.get());
    placed[d2d] = MakeClipboardBlock(all);
    return Placed(v, 30);
  });
  if (placed[0] != placed[1]) {
    std::printf("FAILED: the two passes placed different objects\n");
    ok = false;
  }

  // The line objects with extension lines, names and values.
  for (const char* group : {"PARALLEL", "VERTICAL", "PARALLEL4", "PARALLELANY"}) {
    SetDefaultValue(std::string(group) + "_blogpenx", 1);
    SetDefaultValue(std::string(group) + "_logpenx.lopnColor", RGB(0, 200, 255));
    SetDefaultValue(std::string(group) + "_logpenx.lopnStyle", PS_DASH);
  }
  for (const auto& [key, mix] : std::vector<std::pair<const char*, int64_t>>{
           {"PARALLEL_labelMix", 0x810}, {"PARALLEL4_labelMix", 0x810}, {"VERTICAL_labelMix", 0x804},
           {"PROFILEDEGREE_labelMix", 0x10800}, {"FLATNESSRATIO_labelMix", 0x40800},
           {"PARALLELANY_labelMix", 0x700800}})
    SetDefaultValue(key, mix);
  ok &= ShootBoth(out, "glimora_measure_lines", PlaceLines, [](MeasureView& v, bool) { return Placed(v, 7); });

  // Scale bars: the four quarter turns, with and without a background and ticks, in pixels and in a unit.
  ok &= ShootBoth(out, "glimora_measure_scalebar", [](MeasureView& v) {
    CMeasureManager& m = v.manager();
    m.resolution = 1e5;  // 100 pixels a millimetre
    Settings().currentUnit = 3;
    auto bar = [&](POINT at, double metres, int32_t pixels, int rotation, uint32_t flags) {
      auto* b = new Scalebar(at, metres, pixels);
      b->rotation = rotation;
      b->flags = flags;
      b->logpen.lopnWidth.x = 200;
      b->fontSize = 200;
      m.AddShapeToCurrentLayer(b);
    };
    bar(POINT{150, 150}, 0.002, -1, 0, Scalebar::kNormal);
    bar(POINT{450, 150}, 0, 150, 0, Scalebar::kTransparent | Scalebar::kBold);
    bar(POINT{750, 150}, 0.0015, -1, 2, Scalebar::kNormal | Scalebar::kNoTicks);
    bar(POINT{250, 420}, 0.001, -1, 1, Scalebar::kTransparent | Scalebar::kNormal);
    bar(POINT{650, 420}, 0, 200, 3, Scalebar::kHeavy);
  }, [](MeasureView& v, bool) {
    // The unit stays set until the picture is saved.
    Settings().currentUnit = 0;
    return Placed(v, 5);
  });

  // Draw, select, move, delete, copy and paste with the mouse and keys.
  MeasureView v(QSize(1000, 600), true, u"Glimora");
  v.show();
  if (!QTest::qWaitForWindowExposed(&v)) return 1;
  CLayer* layer = v.manager().currentLayer;
  auto tool = [&](int t) { CTool::CurrentMeaType() = t; };
  tool(6);
  QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  MoveMouse(v, QPoint(260, 200));
  QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(260, 200));
  tool(13);
  QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(450, 300));
  MoveMouse(v, QPoint(520, 300));
  QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(520, 300));
  tool(2);
  QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(700, 120));
  tool(1);
  // Select the rectangle by its edge and drag it.
  QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
  MoveMouse(v, QPoint(160, 250), Qt::LeftButton);
  QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, QPoint(160, 250));
  Shape* rect = layer->At(0);
  const bool moved = rect && rect->pt1 == POINT{160, 200};
  // Delete the point, copy the circle and paste it (the copy lands where its source is; move it aside).
  QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(700, 120));
  QTest::keyClick(&v, Qt::Key_Delete);
  QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(520, 300));
  QTest::keyClick(&v, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(&v, Qt::Key_V, Qt::ControlModifier);
  QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, QPoint(450, 370));  // on the circle, off its handles
  MoveMouse(v, QPoint(550, 470), Qt::LeftButton);
  QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, QPoint(550, 470));
  // A rubber band around everything selects all.
  QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  MoveMouse(v, QPoint(880, 580), Qt::LeftButton);
  MoveMouse(v, QPoint(880, 585), Qt::LeftButton);
  ok &= SaveNow(v, out + "/glimora_measure_edit_band.png");
  QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, QPoint(880, 585));
  ok &= SaveNow(v, out + "/glimora_measure_edit.png");
  const int count = v.manager().GetShapeCount();
  const size_t selected = v.manager().view.selection.size();
  const bool pasted = layer->objects.size() == 3 && layer->At(2)->GetMeaType() == 13;
  std::printf("objects %d selected %zu moved %d pasted %d\n", count, selected, moved, pasted);
  if (count != 3 || selected != 3 || !moved || !pasted) ok = false;
  SetMessageBoxes(nullptr);
  return ok ? 0 : 1;
}
