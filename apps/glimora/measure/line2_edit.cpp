// The line objects in the property grid and their labels under the mouse: property rows, coordinate edits
// that keep the lines parallel or perpendicular, property edits, label hits and label moves.
#include <algorithm>
#include <cmath>

#include "measure/line2.h"
#include "measure/manager.h"

namespace {

LONG Round(double v) { return RoundHalfUp(v); }

// The distance of p from the segment a-b.
double DistanceToSegment(DPOINT p, DPOINT a, DPOINT b) {
  // The projection is clamped to the ends, so a point beyond a or b is measured to that end. When
  // a and b coincide, l2 is 0 and t stays 0, which avoids the division and yields the distance to
  // a.
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The main pen group of the extension pen's default colour.
const char* ExtensionColourKey(int32_t kind) {
  // PARALLEL4 and both ratio kinds share the default key. FillProperties hands the resulting
  // colour to the main pen rows as well as to the extension colour row.
  switch (kind) {
    case PARALLEL2:
      return "PARALLEL_logpenx.lopnColor";
    case VERTICAL4:
    case VERTICAL3:
      return "VERTICAL_logpenx.lopnColor";
    case PARALLELANY:
      return "PARALLELANY_logpenx.lopnColor";
    default:
      return "PARALLEL4_logpenx.lopnColor";
  }
}

}  // namespace

// ---- labels under the mouse ------------------------------------------------------------------------------

bool Line2::HitTestLabel(POINT client, int& label) const {
  // With bit 4 of labelMix the distance segment itself counts as label 1. It is tried before both
  // rectangles, and the second before the main one, so label 1 wins where they overlap. `label` is
  // left untouched on a miss.
  if ((lineKind == PARALLEL2 || lineKind == PARALLEL4) && (labelMix & (1ull << 4))) {
    const DistanceSegment d = GetDistanceSegment(true);
    if (d.kind) {
      const MeasureViewState* v = ViewState();
      // The view origin is subtracted so that q can be compared with the scaled ends of the
      // segment; without a view state the client position is used as it is.
      const DPOINT q{static_cast<double>(client.x - (v ? v->originX : 0)),
                     static_cast<double>(client.y - (v ? v->originY : 0))};
      if (DistanceToSegment(q, ScaleD(d.m), ScaleD(d.f)) < HitTolerance()) return label = 1, true;
    }
  }
  if (!secondLabelRect.IsRectEmpty() && PtInRect(secondLabelRect, client)) return label = 1, true;
  if (!labelRect.IsRectEmpty() && PtInRect(labelRect, client)) return label = 0, true;
  return false;
}

void Line2::MoveLabelBy(POINT off, int label) {
  const bool distanceKind = lineKind == PARALLEL2 || lineKind == PARALLEL4;
  if (label < 0) {
    // The end of a slide: the distance segment moves along the lines, so only one coordinate counts.
    if (!distanceKind) return;
    // The steeper direction of A decides which coordinate survives: a flat A from (0,10) to
    // (40,10) turns an offset of (5,3) into (5,0). At exactly 45 degrees y is kept.
    const LONG dx = P(1).x - P(0).x, dy = P(1).y - P(0).y;
    const POINT before = secondLabelOffset;
    if (dx == 0 || (dy != 0 && std::abs(dy) >= std::abs(dx)))
      secondLabelOffset.x = 0;
    else
      secondLabelOffset.y = 0;
    if (!(before == secondLabelOffset)) RedrawShape(this);
    return;
  }
  if (label == 0) return Shape::MoveLabelBy(off, label);
  if (label != 1) return;
  // While the segment is being dragged both coordinates accumulate, without the rectangle check
  // used below; the call with a negative label drops the one across the lines afterwards.
  if (distanceKind && (labelMix & (1ull << 4))) {
    secondLabelOffset.x += off.x;
    secondLabelOffset.y += off.y;
    RedrawShape(this);
    return;
  }
  if (secondLabelRect.IsRectEmpty() || !ClampLabelOffset(off, secondLabelRect)) return;
  secondLabelOffset.x += off.x;
  secondLabelOffset.y += off.y;
  RedrawShape(this);
}

// ---- coordinate edits ------------------------------------------------------------------------------------

bool Line2::SetConstrainedCoordinate(int i, POINT v, char axis) {
  // The other line is the reference: editing A (points 0 and 1) follows B, editing B follows A.
  // The partner, i ^ 1, is the other end of the edited line.
  const POINT a = P(i < 2 ? 2 : 0), b = P(i < 2 ? 3 : 1);
  POINT& t = P(i);
  POINT& partner = P(i ^ 1);
  const bool vertical = a.x == b.x, horizontal = !vertical && a.y == b.y;
  if (!vertical && !horizontal) {
    // Neither k nor the run can be 0 here, so both divisions hold. The line through the partner
    // fixes the point: with A from (0,0) to (40,20) and the partner at (50,60), k is 0.5 and c is
    // 35, so x = 20 gives y = 45 and y = 55 gives x = 40.
    double k = static_cast<double>(b.y - a.y) / (b.x - a.x);
    if (lineKind == VERTICAL4) k = -1 / k;
    const double c = partner.y - partner.x * k;
    if (axis == 'X')
      t = {v.x, Round(v.x * k + c)};
    else
      t = {Round((v.y - c) / k), v.y};
    return true;
  }
  // B runs along one axis: the edit either moves the point along it or moves the whole line across.
  const bool alongX = (lineKind == PARALLEL2) == horizontal;
  // alongX holds for a parallel to a horizontal reference and for a perpendicular to a vertical
  // one. An edit across the line must take the partner along, or the line would tilt.
  if (axis == 'X') {
    t.x = v.x;
    if (!alongX) partner.x = v.x;
  } else {
    t.y = v.y;
    if (alongX) partner.y = v.y;
  }
  return true;
}

bool Line2::SetParallel4Coordinate(int i, POINT v, char axis) {
  const POINT a = P(i < 2 ? 2 : 0), b = P(i < 2 ? 3 : 1);
  POINT& t = P(i);
  POINT& partner = P(i ^ 1);
  if (a.x == b.x) {
    if (axis == 'X')
      t.x = partner.x = v.x;
    else
      t.y = v.y;
  } else if (a.y == b.y) {
    if (axis == 'X')
      t.x = v.x;
    else
      t.y = partner.y = v.y;
  } else {
    // The partner stays put and the point slides on the parallel through it. The horizontal branch
    // above keeps k from being 0 in the division.
    const double k = static_cast<double>(b.y - a.y) / (b.x - a.x), c = partner.y - partner.x * k;
    if (axis == 'X')
      t = {v.x, Round(v.x * k + c)};
    else
      t = {Round((v.y - c) / k), v.y};
  }
  return true;
}

void Line2::SetFootCoordinate(POINT v, char axis) {
  // The same rule on either axis: `a` is the edited coordinate, `b` the other.
  LONG POINT::*const a = axis == 'X' ? &POINT::x : &POINT::y;
  LONG POINT::*const b = axis == 'X' ? &POINT::y : &POINT::x;
  // These are copies because p2 and p3 below are references into the object; the sloped case needs
  // the foot's old position after p3 has been overwritten.
  const POINT p0 = P(0), p1 = P(1), old = P(3);
  POINT& p2 = P(2);
  POINT& p3 = P(3);
  if (p0.*a == p1.*a) {
    // A runs across the edited axis: the foot cannot move that way.
    p3.*a = p0.*a;
    // The other coordinate comes from p2, which puts the foot squarely opposite it on A, whatever
    // value was typed.
    p3.*b = p2.*b;
  } else if (p0.*b == p1.*b) {
    // p2 and the foot shift together along A, so the perpendicular keeps its length.
    p2.*a = p3.*a = v.*a;
    p3.*b = p0.*b;
  } else {
    // The foot is placed on A's line and p2 is moved by the same offset, which keeps direction and
    // length. With A from (0,0) to (80,40) and the foot at (36,18), x = 60 gives the foot (60,30),
    // a shift of (24,12), so p2 goes from (20,50) to (44,62).
    p3.*a = v.*a;
    p3.*b = Round(p0.*b + static_cast<double>(v.*a - p0.*a) * (p1.*b - p0.*b) / (p1.*a - p0.*a));
    p2.x += p3.x - old.x;
    p2.y += p3.y - old.y;
  }
}

bool Line2::SetPointFromGrid(int i, const NamedPoint& np) {
  const POINT v = np.point;
  if (lineKind == PARALLELANY) {
    if (i < 0 || i >= static_cast<int>(anyPoints.size())) return false;
    POINT& q = anyPoints[static_cast<size_t>(i)];
    if (q == v) return true;
    q = v;
  } else {
    // The constraints read both ends of two lines, so an object that is still incomplete refuses
    // edits. An unchanged point returns true below without a redraw.
    if (i < 0 || i >= count || count != (lineKind == PARALLEL4 ? 8 : 4)) return false;
    const POINT cur = P(i);
    if (cur == v) return true;
    // The grid edits one coordinate; when it does not say which, the one that differs.
    const char axis = np.axis ? np.axis : cur.x != v.x ? 'X' : 'Y';
    // If no axis was given and both coordinates differ, X wins and the new y is ignored.
    if (lineKind == PARALLEL2 || lineKind == VERTICAL4) {
      SetConstrainedCoordinate(i, v, axis);
    } else if (lineKind == PARALLEL4) {
      SetParallel4Coordinate(i, v, axis);
    } else if (lineKind == VERTICAL3 && i == 3) {
      SetFootCoordinate(v, axis);
    } else {
      // The ratio kinds and points 0 to 2 of VERTICAL3 move without a constraint; moving A or p2
      // leaves the VERTICAL3 foot out of place until UpdateFoot recomputes it.
      if (axis == 'X')
        P(i).x = v.x;
      else
        P(i).y = v.y;
      UpdateFoot();
    }
  }
  RedrawFinal();
  return true;
}

// ---- property edits --------------------------------------------------------------------------------------

bool Line2::ApplyProperty(const PropertyItem& item) {
  // Returns true even for an equal value, since the result says whether the property was handled,
  // not whether it changed. PropertyChanged runs on a real change alone.
  auto set = [&](auto& field, auto value) {
    if (field == value) return true;
    field = value;
    PropertyChanged();
    return true;
  };
  switch (item.kind) {
    case 17: return ApplyLabelType(item);
    case 1:
    case 2:
    case 3:
      return ApplyPenProperty(item);
    case 28:
      return (lineKind == PARALLEL2 || lineKind == PARALLEL4 || lineKind == PARALLELANY) && ApplyLabelPos(item);
    case 12:
      // Stored as 0 or 1, so that two different nonzero values do not count as a change.
      return set(showExtensionLines, int32_t{item.value != 0});
    case 13:
      return set(extensionPen.lopnWidth.x, static_cast<LONG>(item.value));
    case 14:
      return set(extensionPen.lopnColor, static_cast<COLORREF>(item.value));
    case 15:
      return set(extensionPen.lopnStyle, static_cast<UINT>(item.value));
    case 34: {
      // Bit 0 switches cumulative distances; the other option bits must survive the edit.
      const uint32_t bits = item.value ? optionBits | 1u : optionBits & ~1u;
      if (bits == optionBits) return true;
      optionBits = bits;
      PropertyChanged();
      NotifyEvent(20);
      return true;
    }
    default:
      return false;
  }
}

// ---- property rows ---------------------------------------------------------------------------------------

void Line2::FillProperties(ShapeProperties& p, bool useCache) {
  const bool distanceKind = lineKind == PARALLEL2 || lineKind == PARALLEL4;
  const bool ratioKind = lineKind == PROFILEDEGREE || lineKind == FLATNESSRATIO;
  if (p.flags & kCollectItems) {
    AddNameProperty(p);
    AddLabelTypeProperty(p);
    const auto def = static_cast<COLORREF>(DefaultValue(ExtensionColourKey(lineKind)));
    if (distanceKind || lineKind == PARALLELANY) p.AddProperty(28, Tr("ids_labelpos"), labelpos);
    AddPenProperties(p, def);
    // The kinds 12 to 15, 28 and 34 given to these rows are the ones ApplyProperty switches on, so
    // the two must stay in step.
    if (!ratioKind) {
      p.AddProperty(12, Tr("ids_mline"), showExtensionLines);
      p.AddRangeProperty(13, Tr("ids_mlinewidth"), extensionPen.lopnWidth.x, 0, 8);
      p.AddColorProperty(14, Tr("ids_mlinecolor"), extensionPen.lopnColor, def);
      p.AddRangeProperty(15, Tr("ids_mlinestyle"), extensionPen.lopnStyle, 0, 4);
    }
    if (lineKind == PARALLELANY) p.AddProperty(34, Tr("ids_acum"), optionBits & 1);
  }
  if (p.flags & kCollectValues) {
    DPOINT foot;
    if (GetPerpendicularFoot(foot)) AddRealPointRow(p, Tr("ids_foot"), foot);
    if (lineKind == PARALLELANY)
      AddDistanceRow(p);
    else if (lineKind != PARALLEL4)
      AddLengthRow(p, "ids_sheet5");
    WString t;
    if (lineKind == PROFILEDEGREE) {
      p.AddValue(Tr("ids_pdegree"), FormatProfileDegree(t) ? t : Tr("ids_na"), 25);
    } else if (lineKind == FLATNESSRATIO) {
      p.AddValue(Tr("ids_fratio"), FormatFlatnessRatio(t) ? t : Tr("ids_na"), 27);
    } else if ((lineKind == VERTICAL4 || lineKind == VERTICAL3) && count == 4) {
      // Both slopes: of A, then of the perpendicular.
      const POINT p0 = P(0), p1 = P(1), p2 = P(2), p3 = P(3);
      // The sign is turned because y grows downwards: A from (0,0) to (40,20) falls to the right
      // and shows -0.50. An upright line has no slope and would divide by zero.
      t = p0.x == p1.x ? WString(u"NA") : FormatSingle(-static_cast<double>(p0.y - p1.y) / (p0.x - p1.x));
      t += u", ";
      t += p2.x == p3.x ? Tr("ids_na") : FormatSingle(-static_cast<double>(p2.y - p3.y) / (p2.x - p3.x));
      p.AddValue(Tr("ids_slope"), t, 3);
    } else if (lineKind != PARALLELANY && count >= 2) {
      // PARALLELANY is left out because its points live in anyPoints, not in P. A perpendicular
      // with just its first line placed also lands here and shows that line's slope.
      AddSlopeRow(p, P(1).x - P(0).x, P(1).y - P(0).y);
    }
    if (!ratioKind) AddAngleRows(p);
    if (distanceKind) {
      AddDistanceRow(p);
    } else if (lineKind == PARALLELANY) {
      AddMeanSegmentLengthRow(p, "ids_avgdistance");
      AddSegmentLengthStdDevRow(p);
      p.AddShapeValue(this, Tr("ids_segdistance"), 15);
    }
    Shape::FillProperties(p, useCache);
  }
  if (p.flags & kCollectPoints) {
    if (lineKind == PARALLELANY) {
      for (size_t i = 0; i < anyPoints.size(); ++i)
        p.AddPoint(Format(Tr("ids_pointname"), static_cast<int>(i + 1)), anyPoints[i]);
    } else if (lineKind == PARALLEL4) {
      // Points are listed in whole pairs: with a count of 7 the loop stops after i = 4, and the
      // unpaired seventh point gets no row.
      for (int i = 0; i < count - 1 && i < 8; i += 2) {
        p.AddPoint(TrNumbered("ids_sheet7", i / 2 + 1), P(i));
        p.AddPoint(TrNumbered("ids_sheet8", i / 2 + 1), P(i + 1));
      }
    } else {
      // An object still being placed lists the points it has so far, in the index order that
      // SetPointFromGrid uses.
      const int n = std::clamp(count, 0, 4);
      if (n > 0) p.AddPoint(TrNumbered("ids_sheet7", 1), P(0));
      if (n > 1) p.AddPoint(TrNumbered("ids_sheet8", 1), P(1));
      if (n > 2) p.AddPoint(TrNumbered("ids_sheet7", 2), P(2));
      if (n > 3) p.AddPoint(lineKind == VERTICAL3 ? Tr("ids_foot") : TrNumbered("ids_sheet8", 2), P(3));
    }
  }
}
