/*
 * Turns measured shapes into the Lua tables that a user's script reads. PushShapeTable picks a
 * pusher by the shape's dynamic type, and the pusher either refuses before anything is on the
 * stack or leaves one finished table there. RunLuaOnShapes builds these tables straight in the
 * script's own state. LuaObjectsSnapshot splits the work: Take builds each table in a scratch
 * state and copies it into plain Node trees, and Run later rebuilds the tables from those trees
 * without touching a shape. Both routes end in RunLuaScript, where one refused object stops the
 * run before main.
 */
#include "table/luaobjects.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>

#include "measure/angle.h"
#include "measure/circle.h"
#include "measure/geometry.h"
#include "measure/line2.h"
#include "measure/manager.h"
#include "measure/point.h"
#include "measure/poly.h"
#include "measure/rect.h"
#include "platform/codepage.h"

namespace table {

namespace {

using Getter = bool (Shape::*)(double&) const;

// A getter that returns false leaves the key unset, so the script reads nil instead of a
// misleading 0.
void SetIf(lua_State* L, const Shape& s, const char* key, Getter get) {
  double v = 0;
  if ((s.*get)(v)) LuaSetNumber(L, key, v);
}

void SetAreaPair(lua_State* L, const Shape& s) {
  double a = 0, b = 0;
  if (s.GetAreas(a, b)) LuaSetPair(L, "area", a, b);
}
// Both lengths must be there; with only one of them the key stays unset, so a script never meets
// half a pair.
void SetLengthPair(lua_State* L, const Shape& s) {
  double a = 0, b = 0;
  if (s.GetLength(a) && s.GetSecondLength(b)) LuaSetPair(L, "length", a, b);
}
void SetRadiusPair(lua_State* L, const Shape& s) {
  double a = 0, b = 0;
  if (s.GetRadii(a, b)) LuaSetPair(L, "radius", a, b);
}
void SetCenter(lua_State* L, const Shape& s) {
  DPOINT c;
  if (s.GetCenter(c)) LuaSetPair(L, "center", c.x, c.y);
}
// The smaller area over the larger, in percent; 0/0 reaches the script as NaN.
void SetHollowness(lua_State* L, const Shape& s) {
  double a = 0, b = 0;
  // Areas of 25 and 100 give 25, whichever of the two comes first.
  if (s.GetAreas(a, b)) LuaSetNumber(L, "hollowness", std::min(a, b) * 100 / std::max(a, b));
}
// Lengths and angles go in as arrays with holes: a segment whose getter fails stays nil at its own
// place, so the numbers of the later segments do not shift.
void SetSegments(lua_State* L, const Shape& s, bool angles) {
  // A negative count would turn into a huge size_t, so it is raised to 0 first and gives an empty
  // array.
  std::vector<std::optional<double>> lengths(static_cast<size_t>(std::max(0, s.GetSegmentCount())));
  for (size_t i = 0; i < lengths.size(); ++i) {
    double v = 0;
    if (s.GetSegmentLength(static_cast<int>(i), v)) lengths[i] = v;
  }
  LuaSetArray(L, "segmentlength", lengths);
  SetIf(L, s, "lengthdeviation", &Shape::GetSegmentLengthStdDev);
  if (!angles) return;
  std::vector<std::optional<double>> vertex(static_cast<size_t>(std::max(0, s.GetSegmentAngleCount())));
  for (size_t i = 0; i < vertex.size(); ++i) {
    double v = 0;
    if (s.GetSegmentAngle(static_cast<int>(i), v)) vertex[i] = v;
  }
  LuaSetArray(L, "segmentangle", vertex);
  SetIf(L, s, "angledeviation", &Shape::GetSegmentAngleStdDev);
}

std::vector<LuaPoint> Points(const POINT* p, size_t n) {
  std::vector<LuaPoint> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back({p[i].x, p[i].y});
  return out;
}
std::vector<LuaPoint> Points(const std::vector<POINT>& p) { return Points(p.data(), p.size()); }

// Leaves the new table on top of the stack, where the Set helpers expect it. Callers must
// therefore make every check that can refuse the shape before this call, as returning false
// promises that nothing was pushed. A groupRow of -1 means no group and leaves that key out. The 8
// only reserves room; more fields may follow.
void PushBase(lua_State* L, const Shape& s, int groupRow) {
  lua_createtable(L, 0, 8);
  WString name;
  s.GetDisplayName(name);
  LuaSetString(L, "name", WToNarrow(name));
  if (groupRow != -1) LuaSetInteger(L, "group", groupRow);
}

void SetType(lua_State* L, const char* type) { LuaSetString(L, "type", type); }

bool PushPoint(lua_State* L, const Point& p, int groupRow) {
  PushBase(L, p, groupRow);
  SetType(L, "point");
  LuaPushPoints(L, Points(&p.pt1, 1), "pt");
  return true;
}

bool PushAngle(lua_State* L, const Angle& a, int groupRow) {
  // An angle still being drawn, with fewer points than its form needs, is refused here while the
  // stack is untouched.
  if (a.pointCount != (a.isFourPoint ? 4 : 3)) return false;
  PushBase(L, a, groupRow);
  SetType(L, "angle");
  LuaPushPoints(L, Points(a.points, static_cast<size_t>(a.pointCount)), "pt");
  SetIf(L, a, "angle", &Shape::GetAngle);
  return true;
}

bool PushRect(lua_State* L, const Rect& r, int groupRow) {
  const int t = r.GetMeaType();
  // These types share one table form, "line", which gets a length but no area, width or height.
  const bool line = t == 5 || t == 19 || t == 20 || t == 27 || t == 28 || t == 29;
  if (t != 6 && t != 7 && !line) return false;  // the arrow and anything else
  PushBase(L, r, groupRow);
  const POINT ends[2] = {r.pt1, r.pt2};
  SetType(L, t == 6 ? "rect" : t == 7 ? "ellipse2p" : "line");
  LuaPushPoints(L, Points(ends, 2), "pt");
  if (t == 6) {
    SetIf(L, r, "width", &Shape::GetWidth);
    SetIf(L, r, "height", &Shape::GetHeight);
  }
  if (!line) SetIf(L, r, "area", &Shape::GetArea);
  SetIf(L, r, "length", &Shape::GetLength);
  if (t == 7) {
    SetIf(L, r, "eccentricity", &Shape::GetEccentricity);
    SetRadiusPair(L, r);
  }
  return true;
}

bool PushCircle(lua_State* L, const Circle& c, int groupRow) {
  // Lengths and coordinates held in pixels are divided by this: a radius of 50 pixels at 10 pixels
  // per unit reaches the script as 5.
  const double u = c.PixelsPerUnit();
  // Kept within 0 to 6 so that the count checks below work on a bounded number, whatever the shape
  // holds.
  const int n = std::clamp<int32_t>(c.pointCount, 0, 6);
  DPOINT centre, centreB;
  double radius = 0, radiusB = 0;
  // Captures by reference, so it must be called only after GetCircle has filled centre and radius.
  auto scaledCircle = [&] {
    LuaSetNumber(L, "radius", radius / u);
    LuaSetPair(L, "center", centre.x / u, centre.y / u);
  };
  switch (c.kind) {
    case CIRCLE1:
    case CIRCLE2:
    case CIRCLE3:
    case ARC: {
      const bool defined = c.GetCircle(centre, radius);
      // A three-point circle or an arc is refused until it has three points that define a circle.
      // The other two kinds are still pushed when GetCircle fails, only without radius and center.
      if ((c.kind == CIRCLE3 || c.kind == ARC) && (n != 3 || !defined)) return false;
      PushBase(L, c, groupRow);
      SetType(L, c.kind == ARC ? "arc" : "circle");
      LuaPushPoints(L, Points(c.points, c.kind == CIRCLE3 || c.kind == ARC ? 3 : 2), "pt");
      if (defined) scaledCircle();
      SetIf(L, c, "length", &Shape::GetLength);
      if (c.kind != ARC) SetIf(L, c, "area", &Shape::GetArea);
      return true;
    }
    case ANNULUS:
    case ANNULUS3: {
      std::vector<POINT> pts;
      double r1 = 0, r2 = 0;
      // With ANNULUS the first point is the centre and the next two give a radius each: (0,0) and
      // (3,4) make 5. With ANNULUS3 the first three points lie on one circle and the fourth sets
      // the second radius around the same centre.
      if (c.kind == ANNULUS) {
        if (n != 3) return false;
        centre = ToD(c.points[0]);
        r1 = Dist(c.points[0], c.points[1]);
        r2 = Dist(c.points[0], c.points[2]);
        pts.assign(c.points, c.points + 3);
      } else {
        if (n < 4 || !CircleFrom3Points(c.points[0], c.points[1], c.points[2], centre, r1)) return false;
        r2 = std::hypot(c.points[3].x - centre.x, c.points[3].y - centre.y);
        pts.assign(c.points, c.points + 4);
      }
      PushBase(L, c, groupRow);
      SetType(L, "annulus");
      LuaPushPoints(L, Points(pts), "pt");
      LuaSetPair(L, "center", centre.x, centre.y);  // in pixels, unlike a circle's
      LuaSetPair(L, "radius", r1 / u, r2 / u);
      SetIf(L, c, "area", &Shape::GetArea);
      SetLengthPair(L, c);
      return true;
    }
    case TWOCIRCLE1:
    case TWOCIRCLE3:
    case CIRCLEHOLLOWNESS: {
      std::vector<POINT> pts;
      if (c.kind == TWOCIRCLE1) {
        if (n < 4) return false;
        // Centre and rim of the first circle, then of the second (kept from the fourth slot on).
        pts = {c.points[0], c.points[1], c.points[3], c.points[4]};
      } else {
        if (n != 6) return false;
        pts.assign(c.points, c.points + 6);
      }
      // Both circles are worked out before PushBase, so a failure of either still leaves the stack
      // as it was.
      if (!c.GetCircleA(centre, radius) || !c.GetCircleB(centreB, radiusB)) return false;
      PushBase(L, c, groupRow);
      SetType(L, c.kind == CIRCLEHOLLOWNESS ? "circlehollowness" : "twocircle");
      LuaPushPoints(L, Points(pts), "pt");
      SetAreaPair(L, c);
      SetLengthPair(L, c);
      LuaSetPair(L, "radius", radius / u, radiusB / u);
      LuaSetPointPair(L, "center", centre.x / u, centre.y / u, centreB.x / u, centreB.y / u);
      if (c.kind == CIRCLEHOLLOWNESS) SetHollowness(L, c);
      else SetIf(L, c, "distance", &Shape::GetDistance);
      return true;
    }
    default:
      return false;
  }
}

bool PushPoly(lua_State* L, const Poly& p, int groupRow) {
  const size_t n = p.points.size();
  switch (p.GetMeaType()) {
    case 8:
      if (n < 3) return false;
      PushBase(L, p, groupRow);
      SetType(L, "poly");
      LuaPushPoints(L, Points(p.points), "pt");
      SetIf(L, p, "area", &Shape::GetArea);
      SetIf(L, p, "length", &Shape::GetLength);
      SetCenter(L, p);
      SetSegments(L, p, true);
      return true;
    case 31:
    case 32:
      // Everything below, the foci above all, comes from the fit, so a shape without a valid one
      // is refused.
      if (!p.fit.valid) return false;
      PushBase(L, p, groupRow);
      SetType(L, p.GetMeaType() == 31 ? "ellipse5p" : "ellipse3p");
      LuaPushPoints(L, Points(p.points), "pt");
      SetIf(L, p, "area", &Shape::GetArea);
      SetIf(L, p, "length", &Shape::GetLength);
      SetCenter(L, p);
      SetIf(L, p, "angle", &Shape::GetAngle);
      SetIf(L, p, "eccentricity", &Shape::GetEccentricity);
      SetRadiusPair(L, p);
      LuaSetPointPair(L, "f", p.fit.focus1.x, p.fit.focus1.y, p.fit.focus2.x, p.fit.focus2.y);
      return true;
    case 24:
    case 25:
    case 30:
      if (n < 2) return false;
      PushBase(L, p, groupRow);
      SetType(L, p.GetMeaType() == 24 ? "curve2" : "linemulti");
      LuaPushPoints(L, Points(p.points), "pt");
      SetIf(L, p, "length", &Shape::GetLength);
      // Type 24 gets no segment fields, 30 gets the lengths alone, and 25 gets lengths and angles.
      if (p.GetMeaType() != 24) SetSegments(L, p, p.GetMeaType() == 25);
      return true;
    case 37:
      if (n < 3 || p.innerPoints.size() < 3) return false;
      PushBase(L, p, groupRow);
      SetType(L, "polyhollowness");
      // Here pt is an array of two point arrays, the outline at 1 and the inner outline at 2. A
      // null key makes LuaPushPoints leave its array on the stack; lua_rawseti then pops it into
      // the outer array, which is back on top for the next step.
      lua_createtable(L, 2, 0);
      LuaPushPoints(L, Points(p.points), nullptr);
      lua_rawseti(L, -2, 1);
      LuaPushPoints(L, Points(p.innerPoints), nullptr);
      lua_rawseti(L, -2, 2);
      lua_setfield(L, -2, "pt");
      SetAreaPair(L, p);
      SetHollowness(L, p);
      return true;
    default:  // the free-hand polygon and the three-point rectangle
      return false;
  }
}

bool PushLine2(lua_State* L, const Line2& l, int groupRow) {
  const int n = l.count;
  // Checks kind and point count before anything is pushed; the kinds let through here are also the
  // only ones that index kTypes below.
  switch (l.lineKind) {
    case PARALLEL2:
    case VERTICAL4:
    case VERTICAL3:
    case PROFILEDEGREE:
    case FLATNESSRATIO:
      if (n != 4) return false;
      break;
    case PARALLEL4:
      if (n != 8) return false;
      break;
    default:  // the parallels through any points
      return false;
  }
  PushBase(L, l, groupRow);
  std::vector<LuaPoint> pts;
  // VERTICAL3 holds four points, but only the first three go into pt; the fourth is handed over as
  // foot.
  for (int i = 0; i < (l.lineKind == VERTICAL3 ? 3 : n); ++i) pts.push_back({l.P(i).x, l.P(i).y});
  // Indexed by the value of lineKind, so the order of the names must follow the enum; a kind added
  // in the middle would shift the names after it.
  static const char* const kTypes[] = {"parallel2", "vertical", "vertical", "parallel4", "profiledegree", "flatnessratio"};
  SetType(L, kTypes[l.lineKind]);
  LuaPushPoints(L, pts, "pt");
  double a = 0, b = 0;
  // The second getter is not called when the first fails, so a and b may be used only when both is
  // true.
  const bool both = l.GetLength(a) && l.GetSecondLength(b);
  switch (l.lineKind) {
    case PARALLEL2:
      SetLengthPair(L, l);
      SetIf(L, l, "distance", &Shape::GetDistance);
      break;
    case VERTICAL4: SetLengthPair(L, l); break;
    case VERTICAL3:
      SetIf(L, l, "length", &Shape::GetLength);
      // The new table sits above the shape's table; each lua_rawseti pops the number just pushed,
      // and lua_setfield pops the pair itself into the shape's table.
      lua_createtable(L, 2, 0);  // the foot, an integer pair
      lua_pushinteger(L, l.P(3).x);
      lua_rawseti(L, -2, 1);
      lua_pushinteger(L, l.P(3).y);
      lua_rawseti(L, -2, 2);
      lua_setfield(L, -2, "foot");
      break;
    case PARALLEL4: SetIf(L, l, "distance", &Shape::GetDistance); break;
    case PROFILEDEGREE:
      SetLengthPair(L, l);
      // The difference as a percentage of the longer length: 80 and 100 give 20, in either order.
      if (both) LuaSetNumber(L, "profiledegree", (std::max(a, b) - std::min(a, b)) * 100 / std::max(a, b));
      break;
    case FLATNESSRATIO:
      SetLengthPair(L, l);
      // First length over second, so the order matters here: 50 and 200 give 0.25, the other way
      // round 4.
      if (both) LuaSetNumber(L, "flatnessratio", a / b);
      break;
    default: break;
  }
  return true;
}

}  // namespace

// Returns true with exactly one table pushed, or false with the stack unchanged. The room for
// nested tables, keys and values is reserved once here, because the pushers do not check for it
// themselves.
bool PushShapeTable(lua_State* L, const Shape& s, int groupRow) {
  if (!lua_checkstack(L, 8)) return false;
  if (const auto* p = dynamic_cast<const Point*>(&s)) return PushPoint(L, *p, groupRow);
  if (const auto* a = dynamic_cast<const Angle*>(&s)) return PushAngle(L, *a, groupRow);
  if (const auto* r = dynamic_cast<const Rect*>(&s)) return PushRect(L, *r, groupRow);
  if (const auto* c = dynamic_cast<const Circle*>(&s)) return PushCircle(L, *c, groupRow);
  if (const auto* p = dynamic_cast<const Poly*>(&s)) return PushPoly(L, *p, groupRow);
  if (const auto* l = dynamic_cast<const Line2*>(&s)) return PushLine2(L, *l, groupRow);
  PushBase(L, s, groupRow);  // texts and scale bars: the name alone
  return true;
}

// Needs the shapes only for the length of the call, since the tables are built while RunLuaScript
// runs. An empty groupRow function is allowed and gives no group fields.
LuaResult RunLuaOnShapes(const std::vector<const Shape*>& objects, std::string_view script,
                         const GroupRowFn& groupRow) {
  // Must come before front(), which is undefined on an empty vector.
  if (objects.empty()) return {};
  const ::LengthUnit& unit = ::CurrentUnit();
  const CMeasureManager* m = objects.front()->Manager();
  const LuaInfo info{WToNarrow(unit.abbreviation), unit.ratio, m ? m->resolution : 0};
  return RunLuaScript(
      objects.size(),
      [&](lua_State* L, size_t i) {
        const Shape& s = *objects[i];
        return PushShapeTable(L, s, groupRow ? groupRow(s) : -1);
      },
      info, script);
}

// ---- snapshots ----

struct LuaObjectsSnapshot::Node {
  // kNil also stands for values that a snapshot does not carry, such as functions or userdata.
  enum Kind : uint8_t { kNil, kBool, kInteger, kNumber, kString, kTable } kind = kNil;
  bool boolean = false;
  lua_Integer integer = 0;
  double number = 0;
  std::string text;
  struct Field;  // a key and its value; a pair of Nodes would need Node complete here
  std::vector<Field> fields;
};

// Defined only now that Node is complete, since it holds two Nodes by value; the vector inside
// Node needs just the declaration.
struct LuaObjectsSnapshot::Node::Field {
  Node key, value;
};

namespace {

// An object's table is a few levels deep; anything deeper is left out.
constexpr int kMostDepth = 16;

// Copies the value at index into a Node and goes down into tables by recursion. The stack is left
// as it was found.
LuaObjectsSnapshot::Node Take(lua_State* L, int index, int depth) {
  using Node = LuaObjectsSnapshot::Node;
  Node n;
  // A relative index such as -1 would point elsewhere once lua_next pushes keys and values, so it
  // is made absolute first.
  index = lua_absindex(L, index);
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
      n.kind = Node::kBool;
      n.boolean = lua_toboolean(L, index) != 0;
      break;
    case LUA_TNUMBER:
      // Lua writes the integer 3 as "3" and the float 3.0 as "3.0", so the two are kept apart for
      // a script to see the same text after a snapshot.
      if (lua_isinteger(L, index)) {
        n.kind = Node::kInteger;
        n.integer = lua_tointeger(L, index);
      } else {
        n.kind = Node::kNumber;
        n.number = lua_tonumber(L, index);
      }
      break;
    case LUA_TSTRING: {
      size_t len = 0;
      // Called for real strings only. On a number it would convert the value in place, and a
      // converted key would confuse lua_next.
      const char* t = lua_tolstring(L, index, &len);
      n.kind = Node::kString;
      n.text.assign(t, len);
      break;
    }
    case LUA_TTABLE:
      n.kind = Node::kTable;
      // At the depth limit the table stays as an empty one. The limit also ends the recursion on a
      // table that contains itself.
      if (depth >= kMostDepth || !lua_checkstack(L, 3)) break;
      lua_pushnil(L);
      while (lua_next(L, index)) {
        // lua_next leaves the key at -2 and the value at -1. Only the value is popped afterwards,
        // because the next lua_next call needs the key to go on.
        n.fields.push_back({Take(L, -2, depth + 1), Take(L, -1, depth + 1)});
        lua_pop(L, 1);
      }
      break;
    default:
      break;
  }
  return n;
}

// The reverse of Take: leaves exactly one value on the stack, building nested tables by recursion.
void Push(lua_State* L, const LuaObjectsSnapshot::Node& n) {
  using Node = LuaObjectsSnapshot::Node;
  switch (n.kind) {
    case Node::kBool: lua_pushboolean(L, n.boolean); break;
    case Node::kInteger: lua_pushinteger(L, n.integer); break;
    case Node::kNumber: lua_pushnumber(L, n.number); break;
    case Node::kString: lua_pushlstring(L, n.text.data(), n.text.size()); break;
    case Node::kTable:
      lua_createtable(L, 0, static_cast<int>(n.fields.size()));
      for (const auto& [key, value] : n.fields) {
        // lua_rawset raises an error on a nil key, and Take records key types it does not carry as
        // kNil, so such fields are dropped.
        if (key.kind == Node::kNil || !lua_checkstack(L, 3)) continue;
        Push(L, key);
        Push(L, value);
        // With key and value on top the table is at -3; the call pops both, so the table is on top
        // again for the next field.
        lua_rawset(L, -3);
      }
      break;
    default: lua_pushnil(L);
  }
}

}  // namespace

// Reads everything the script will need now, the unit and resolution included, so that Run depends
// on neither the shapes nor the current settings. No objects give an empty snapshot; null comes
// back only when the scratch state could not be created.
std::shared_ptr<const LuaObjectsSnapshot> LuaObjectsSnapshot::Take(const std::vector<const Shape*>& objects,
                                                                   const GroupRowFn& groupRow) {
  auto snap = std::make_shared<LuaObjectsSnapshot>();
  if (objects.empty()) return snap;
  const ::LengthUnit& unit = ::CurrentUnit();
  const CMeasureManager* m = objects.front()->Manager();
  snap->info_ = LuaInfo{WToNarrow(unit.abbreviation), unit.ratio, m ? m->resolution : 0};
  // One scratch state for every snapshot of the window's thread: the tables are built and read back there.
  static const std::unique_ptr<lua_State, void (*)(lua_State*)> scratch(luaL_newstate(), lua_close);
  lua_State* L = scratch.get();
  if (!L) return nullptr;
  for (const Shape* s : objects) {
    // Drops the previous object's table, so the shared stack does not grow with the number of
    // objects.
    lua_settop(L, 0);
    // A refused shape is stored as null to keep tables_ in step with objects: entry i is always
    // object i. The table:: prefix is needed because plain Take would find this member function
    // instead of the copying one.
    if (PushShapeTable(L, *s, groupRow ? groupRow(*s) : -1) && lua_istable(L, -1))
      snap->tables_.push_back(std::make_shared<Node>(table::Take(L, -1, 0)));
    else
      snap->tables_.push_back(nullptr);
  }
  // Lets go of the last table, so the long-lived state can collect it.
  lua_settop(L, 0);
  return snap;
}

// Only reads the snapshot, so one snapshot can serve many scripts; each run gets freshly built
// tables, and what a script changes in them does not reach the next.
LuaResult LuaObjectsSnapshot::Run(std::string_view script, const LuaLimits& limits) const {
  if (tables_.empty()) return {};
  return RunLuaScript(
      tables_.size(),
      [&](lua_State* L, size_t i) {
        // A null entry refuses just as the shape did when the snapshot was taken, so the script
        // ends before main with an empty result.
        if (!tables_[i]) return false;
        Push(L, *tables_[i]);
        return true;
      },
      info_, script, limits);
}

}  // namespace table
