/*
 * Builds measurement objects with fixed points, runs Lua scripts over them through RunLuaOnShapes
 * and compares the outcome with literal values. For whole tables a serialiser script written in
 * Lua turns the first object's table into one line with sorted keys, so an extra, missing or
 * wrongly typed entry changes the text. The fixture's helpers register and name each shape, so the
 * names in the expected text are known in advance. Other tests return single fields or sums of
 * strings, to look at scaling, the info table, group rows and refused objects.
 */
#include "table/luaobjects.h"

#include <gtest/gtest.h>

#include "measure/angle.h"
#include "measure/circle.h"
#include "measure/line2.h"
#include "measure/measure_test_support.h"
#include "measure/point.h"
#include "measure/poly.h"
#include "measure/rect.h"
#include "measure/text.h"

namespace table {
namespace {

// Turns the first object's table into text: keys sorted (numbers first), numbers with three decimals unless
// integers, an array index written only where a hole came before it.
const char* const kSerialiser = R"lua(
local function ser(v)
  local t = type(v)
  if t == 'table' then
    local keys = {}
    for k in pairs(v) do keys[#keys + 1] = k end
    table.sort(keys, function(a, b)
      if type(a) == type(b) then return a < b end
      return type(a) == 'number'
    end)
    local parts, n = {}, 0
    for _, k in ipairs(keys) do
      local prefix = ''
      if type(k) == 'number' then
        n = n + 1
        if k ~= n then prefix = '[' .. k .. ']=' n = k end
      else
        prefix = k .. '='
      end
      parts[#parts + 1] = prefix .. ser(v[k])
    end
    return '{' .. table.concat(parts, ',') .. '}'
  elseif t == 'number' then
    if math.type(v) == 'integer' then return tostring(v) end
    if v ~= v then return 'nan' end
    return string.format('%.3f', v)
  end
  return tostring(v)
end
function main(o, i) return ser(o[1]) end
)lua";

// The helpers set the points directly instead of drawing, so whatever a shape derives from its
// points has to be brought up to date by hand where a kind needs it.
class LuaObjects : public MeasureFixture {
 protected:
  // A result without text becomes "<refused>", which no serialised table can equal since those
  // begin with a brace. No group function is passed, so "group" is absent from the expected
  // tables.
  std::string Table(const Shape& s) {
    const LuaResult r = RunLuaOnShapes({&s}, kSerialiser);
    return r.Text() ? *r.Text() : std::string("<refused>");
  }
  // Hands the shape back under its own type, so that the caller can go on setting points that
  // Shape does not offer.
  template <typename T>
  T* Named(T* s, const char16_t* name) {
    Add(s)->SetName(name);
    return s;
  }
  // The count is separate from the number of points because the slots may have a gap: the
  // two-circle case below fills five slots and passes 4, and slot 2 does not appear in its "pt".
  // pts must hold at least one point, as the constructor takes the first.
  Circle* MakeCircle(int32_t kind, std::vector<POINT> pts, int count) {
    auto* c = new Circle(kind, pts[0]);
    for (size_t i = 0; i < pts.size(); ++i) c->points[i] = pts[i];
    c->pointCount = count;
    return Named(c, u"C");
  }
  // The constructor reads pts[0] before pts is moved from, so these steps cannot change places.
  // The bounds come last, once both outlines are in.
  Poly* MakePoly(int32_t kind, std::vector<POINT> pts, std::vector<POINT> inner = {}) {
    auto* p = new Poly(kind, pts[0], 0);
    p->points = std::move(pts);
    p->innerPoints = std::move(inner);
    p->UpdateBounds();
    return Named(p, u"Q");
  }
};

// Points are integers and come out bare, while measured values are floats and come out with three
// decimals, so the text also pins the number type of each field.
TEST_F(LuaObjects, EveryKindsTableInPixels) {
  auto* point = Named(new Point(POINT{10, 20}), u"P");
  auto* angle = Named(new Angle(false, POINT{10, 0}), u"A");
  // The middle point is the apex: the arms run to (10,0) and (0,10), which gives a right angle,
  // 1.571 in radians.
  angle->points[1] = {0, 0};
  angle->points[2] = {0, 10};
  angle->pointCount = 3;
  auto* rect = Named(new Rect(0, POINT{0, 0}), u"R");
  // Width 30 and height 40 give the area 1200 and, as "length", the perimeter 2 * (30 + 40) = 140.
  rect->pt2 = {30, 40};
  // The same class with kind 3 is a line: its length is the diagonal, the root of 900 + 1600,
  // which is 50, and it has no area, width or height.
  auto* line = Named(new Rect(3, POINT{0, 0}), u"L");
  line->pt2 = {30, 40};
  struct Case {
    const Shape* shape;
    const char* expected;
  };
  // Figures to check by hand: radius 10 gives 62.832 round and 314.159 of area. Segments of 5 and
  // 6 have the mean 5.5 and squared deviations adding up to 0.5, divided by n - 1 = 1, hence the
  // deviation 0.707. An inner outline of 100 in an outer one of 400 is a hollowness of 25 percent.
  const Case cases[] = {
      {point, "{name=P,pt={{x=10,y=20}},type=point}"},
      {angle, "{angle=1.571,name=A,pt={{x=10,y=0},{x=0,y=0},{x=0,y=10}},type=angle}"},
      {rect, "{area=1200.000,height=40.000,length=140.000,name=R,pt={{x=0,y=0},{x=30,y=40}},type=rect,width=30.000}"},
      {line, "{length=50.000,name=L,pt={{x=0,y=0},{x=30,y=40}},type=line}"},
      {MakeCircle(CIRCLE1, {{50, 50}, {50, 60}}, 2),
       "{area=314.159,center={50.000,50.000},length=62.832,name=C,pt={{x=50,y=50},{x=50,y=60}},radius=10.000,"
       "type=circle}"},
      {MakeCircle(ANNULUS, {{50, 50}, {60, 50}, {70, 50}}, 3),
       // An unfilled ring's area is its inner disc's.
       "{area=314.159,center={50.000,50.000},length={62.832,125.664},name=C,"
       "pt={{x=50,y=50},{x=60,y=50},{x=70,y=50}},radius={10.000,20.000},type=annulus}"},
      // The two circles' points come in order: centre 1, rim 1, centre 2, rim 2.
      {MakeCircle(TWOCIRCLE1, {{10, 10}, {10, 15}, {0, 0}, {40, 10}, {40, 20}}, 4),
       "{area={78.540,314.159},center={{10.000,10.000},{40.000,10.000}},distance=30.000,length={31.416,62.832},"
       "name=C,pt={{x=10,y=10},{x=10,y=15},{x=40,y=10},{x=40,y=20}},radius={5.000,10.000},type=twocircle}"},
      {MakePoly(6, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}),
       "{angledeviation=0.000,area=100.000,center={5.000,5.000},length=40.000,lengthdeviation=0.000,name=Q,"
       "pt={{x=0,y=0},{x=10,y=0},{x=10,y=10},{x=0,y=10}},segmentangle={1.571,1.571,1.571,1.571},"
       "segmentlength={10.000,10.000,10.000,10.000},type=poly}"},
      // A multi-segment line has no angles; a free-hand curve only its length.
      {MakePoly(19, {{0, 0}, {3, 4}, {3, 10}}),
       "{length=11.000,lengthdeviation=0.707,name=Q,pt={{x=0,y=0},{x=3,y=4},{x=3,y=10}},"
       "segmentlength={5.000,6.000},type=linemulti}"},
      {MakePoly(16, {{0, 0}, {3, 4}}), "{length=5.000,name=Q,pt={{x=0,y=0},{x=3,y=4}},type=curve2}"},
      {MakePoly(22, {{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{5, 5}, {15, 5}, {15, 15}, {5, 15}}),
       "{area={400.000,100.000},hollowness=25.000,name=Q,pt={{{x=0,y=0},{x=20,y=0},{x=20,y=20},{x=0,y=20}},"
       "{{x=5,y=5},{x=15,y=5},{x=15,y=15},{x=5,y=15}}},type=polyhollowness}"},
  };
  // The type is added to the message because the cases share this one line, and a failure would
  // not otherwise tell which kind it was.
  for (const Case& c : cases) EXPECT_EQ(Table(*c.shape), c.expected) << c.shape->GetMeaType();
}

// Covers kinds that have no table at all as well as kinds that lack the points for one.
TEST_F(LuaObjects, RefusedKindsStopTheScript) {
  auto* arrow = Add(new Rect(6, POINT{0, 0}));
  arrow->pt2 = {9, 9};
  auto* twoPointAngle = Add(new Angle(false, POINT{0, 0}));  // still being drawn
  // How many points are enough depends on the kind: two serve for the curve of kind 16 in the test
  // above, but not for the polygon of kind 6 here. In the last case the outer outline is complete
  // and the inner one, with two points, is enough to refuse the object.
  const Shape* refused[] = {
      arrow,
      twoPointAngle,
      MakeCircle(CIRCLE3, {{0, 0}, {10, 0}}, 2),
      MakeCircle(CIRCLE3, {{0, 0}, {10, 0}, {20, 0}}, 3),  // no circle through three points on a line
      MakePoly(26, {{0, 0}, {10, 0}, {10, 10}}),            // free-hand polygon
      MakePoly(3, {{0, 0}, {10, 0}, {10, 10}}),             // three-point rectangle
      MakePoly(6, {{0, 0}, {10, 0}}),
      MakePoly(22, {{0, 0}, {20, 0}, {20, 20}}, {{5, 5}, {15, 5}}),
  };
  for (const Shape* s : refused) EXPECT_EQ(Table(*s), "<refused>") << s->GetMeaType();
  // One refused member empties the whole evaluation.
  auto* point = Add(new Point(POINT{1, 1}));
  // The point alone would be accepted. An empty result, rather than a count of 1, shows that the
  // refused arrow is not merely skipped.
  EXPECT_TRUE(RunLuaOnShapes({point, arrow}, "function main(o) return #o end").Empty());
  // The same object given twice counts twice, and Lua's integer 2 comes back as the number 2.0.
  EXPECT_EQ(RunLuaOnShapes({point, point}, "function main(o) return #o end"), LuaResult{2.0});
}

// Moves between pixels and millimetres: a centre of 50 pixels is 25.0 and a radius of 10 pixels is
// 5.0 for a circle, whereas a ring has its radii scaled and its centre left alone.
TEST_F(LuaObjects, ScaledValuesAndTheInfoTable) {
  Settings().currentUnit = 3;  // millimetres
  manager->SetResolution(2000);  // 2 pixels a millimetre
  Circle* circle = MakeCircle(CIRCLE1, {{50, 50}, {50, 60}}, 2);
  Circle* ring = MakeCircle(ANNULUS, {{50, 50}, {60, 50}, {70, 50}}, 3);
  // A ring's radius is a list, hence the index; the circle's below is a plain number. Joining with
  // ".." writes a float with its ".0", so the expected text shows that these are floats.
  const char* script = "function main(o, i) local c = o[1] return c.center[1] .. ' ' .. c.radius[1] end";
  EXPECT_EQ(RunLuaOnShapes({ring}, script), LuaResult{std::string("50.0 5.0")});  // the ring's centre in pixels
  EXPECT_EQ(RunLuaOnShapes({circle}, "function main(o) return o[1].center[1] .. ' ' .. o[1].radius end"),
            LuaResult{std::string("25.0 5.0")});
  EXPECT_EQ(RunLuaOnShapes({circle}, "function main(o, i) return i.unitabbr .. i.unitratio .. ' ' .. i.resolution end"),
            LuaResult{std::string("mm1000.0 2000.0")});
  // The circle is not rebuilt: the info table follows the unit set at the time of the run, and
  // unit 0 is reported with the ratio -1.
  Settings().currentUnit = 0;
  EXPECT_EQ(RunLuaOnShapes({circle}, "function main(o, i) return i.unitratio end"), LuaResult{-1.0});
}

// A text is not refused like the arrow: it gets a table, but one without "type" or "pt", so a
// script cannot count on those keys.
TEST_F(LuaObjects, TextsHaveANameAloneAndMembersTheirGroupRow) {
  auto* text = Add(new Text());
  text->SetName(u"T");
  EXPECT_EQ(Table(*text), "{name=T}");
  auto* point = Named(new Point(POINT{3, 4}), u"P");
  // The function answers 7 for whatever it is given, so the value can only have reached "group"
  // through it.
  const LuaResult r = RunLuaOnShapes({point}, "function main(o) return o[1].group end",
                                     [](const Shape&) { return 7; });
  EXPECT_EQ(r, LuaResult{7.0});
}

TEST_F(LuaObjects, LineObjectsTables) {
  // Sets count to the number of points given, so a short list stands for a line object still being
  // drawn.
  auto make = [this](int32_t kind, std::vector<POINT> pts) {
    auto* l = new Line2(kind, pts[0]);
    for (size_t i = 0; i < pts.size(); ++i) l->P(static_cast<int>(i)) = pts[i];
    l->count = static_cast<int32_t>(pts.size());
    return Named(l, u"N");
  };
  // The fourth point is only a place for the foot, so that the count is complete; UpdateFoot then
  // drops (4,6) onto the line from (0,0) to (10,0), which gives (4,0) and the length 6.
  auto* vertical3 = make(VERTICAL3, {{0, 0}, {10, 0}, {4, 6}, {0, 0}});
  vertical3->UpdateFoot();
  struct Case {
    const Shape* shape;
    const char* expected;
  };
  // In the PARALLEL4 case the midlines lie at y = 2 and y = 12, hence 10. With lengths 10 and 8
  // the profile degree is (10 - 8) / 10 = 20 percent and the flatness ratio 10 / 8 = 1.25.
  const Case cases[] = {
      {make(PARALLEL2, {{0, 0}, {10, 0}, {0, 5}, {20, 5}}), "{distance=5.000,length={10.000,20.000},name=N,pt={{x=0,y=0},{x=10,y=0},{x=0,y=5},{x=20,y=5}},type=parallel2}"},
      {make(VERTICAL4, {{0, 0}, {10, 0}, {5, -5}, {5, 5}}), "{length={10.000,10.000},name=N,pt={{x=0,y=0},{x=10,y=0},{x=5,y=-5},{x=5,y=5}},type=vertical}"},
      // The foot is the fourth point; "pt" has the three the user set.
      {vertical3, "{foot={4,0},length=6.000,name=N,pt={{x=0,y=0},{x=10,y=0},{x=4,y=6}},type=vertical}"},
      // The distance of the two midlines.
      {make(PARALLEL4, {{0, 0}, {10, 0}, {0, 4}, {10, 4}, {0, 10}, {10, 10}, {0, 14}, {10, 14}}), "{distance=10.000,name=N,pt={{x=0,y=0},{x=10,y=0},{x=0,y=4},{x=10,y=4},{x=0,y=10},{x=10,y=10},{x=0,y=14},"
       "{x=10,y=14}},type=parallel4}"},
      {make(PROFILEDEGREE, {{0, 0}, {10, 0}, {0, 5}, {8, 5}}), "{length={10.000,8.000},name=N,profiledegree=20.000,pt={{x=0,y=0},{x=10,y=0},{x=0,y=5},{x=8,y=5}},"
       "type=profiledegree}"},
      {make(FLATNESSRATIO, {{0, 0}, {10, 0}, {0, 5}, {8, 5}}), "{flatnessratio=1.250,length={10.000,8.000},name=N,pt={{x=0,y=0},{x=10,y=0},{x=0,y=5},{x=8,y=5}},"
       "type=flatnessratio}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Table(*c.shape), c.expected) << c.shape->GetMeaType();
  // Parallels through any points, and lines still being drawn, have no table.
  auto* any = make(PARALLELANY, {{0, 0}, {10, 0}, {5, 5}});
  any->anyPoints = {{0, 0}, {10, 0}, {5, 5}};
  EXPECT_EQ(Table(*any), "<refused>");
  // Three points of the four needed; the next line has four of eight.
  EXPECT_EQ(Table(*make(PARALLEL2, {{0, 0}, {10, 0}, {0, 5}})), "<refused>");
  EXPECT_EQ(Table(*make(PARALLEL4, {{0, 0}, {10, 0}, {0, 4}, {10, 4}})), "<refused>");
}

}  // namespace
}  // namespace table
