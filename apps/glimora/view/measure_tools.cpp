/*
 * Keeps the list of measurement tools and derives their names, menu and icons from type numbers.
 * The menu adds the type number to a command base, the name lookup searches the same list, and the
 * icon drawing switches on the same number. A type's number therefore has to agree in the list,
 * the drawing switch and whatever handles the commands.
 */
#include "view/measure_tools.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

#include "view/measure_hook.h"
#include "view/view_ids.h"

using namespace vids;

// The list is built once on the first call and then shared by reference. A family with a null
// popup has its tools placed directly in the menu. In the titles a single ampersand marks the
// access key and a double one shows as an ampersand.
const std::vector<MeaToolFamily>& MeaToolFamilies() {
  static const std::vector<MeaToolFamily> families = {
      {nullptr, {{2, u"Point"}}},
      {u"&Line",
       {{5, u"Line"}, {19, u"Vertical Line"}, {20, u"Horizontal Line"}, {30, u"Multipoint Line"}, {27, u"Line (3 Points)"},
        {28, u"Vertical Line (3 Points)"}, {29, u"Horizontal Line (3 Points)"}, {26, u"Arrow"}}},
      {u"&Angle", {{3, u"Angle (3 Points)"}, {4, u"Angle (4 Points)"}}},
      {u"&Rectangle && Ellipse",
       {{6, u"Rectangle (2 Points)"}, {33, u"Rectangle (3 Points)"}, {7, u"Ellipse (2 Points)"}, {32, u"Ellipse (3 Points)"},
        {31, u"Ellipse (5 Points)"}}},
      {u"&Polygon && Curve",
       {{8, u"Polygon (Multipoint Connection)"}, {34, u"Polygon (Random Connection)"}, {25, u"Curve (Multipoint Connection)"},
        {24, u"Curve (Random Connection)"}}},
      {u"C&ircle",
       {{13, u"Circle (Center+Radius)"}, {14, u"Circle (2 Points)"}, {15, u"Circle (3 Points)"}, {12, u"Arc"},
        {16, u"Annulus (Center+Radius)"}, {17, u"Annulus (3 Points)"}, {22, u"Two Circles (Center+Radius)"},
        {21, u"Two Circles (3 Points)"}}},
      {u"Para&llel && Vertical",
       {{10, u"Parallel Lines (4 Points)"}, {23, u"Parallel Lines (8 Points)"}, {39, u"Parallel Lines (Arbitrary)"},
        {11, u"Vertical (4 Points)"}, {18, u"Vertical (3 Points)"}}},
      {nullptr, {{9, u"Text"}}},
      {u"E&xtras",
       {{35, u"Profile Degree"}, {36, u"Circle Hollowness"}, {37, u"Polygon Hollowness"}, {38, u"Flatness Ratio"}}},
  };
  return families;
}

// A provided name wins over the English one in the list. The result is empty when neither knows
// the type, as for the select tool, type 1, which the list does not contain.
WString MeaToolName(int type) {
  WString name = ProvidedMeaTypeName(type);
  if (!name.empty()) return name;
  for (const MeaToolFamily& f : MeaToolFamilies())
    for (const MeaTypeTool& t : f.tools)
      if (t.type == type) return t.english;
  return {};
}

std::vector<MenuItem> MeasureToolMenuItems() {
  std::vector<MenuItem> out;
  out.push_back(MenuItem{kCmdSelectTool, u"Object &Select", {}});
  out.push_back(MenuItem::Separator());
  for (const MeaToolFamily& f : MeaToolFamilies()) {
    std::vector<MenuItem> items;
    // The command carries the type as an offset: the Line tool, type 5, gets kCmdMeaTypeBase + 5.
    // The text is the English name from the list, not a provided one.
    for (const MeaTypeTool& t : f.tools) items.push_back(MenuItem{kCmdMeaTypeBase + static_cast<UINT>(t.type), t.english, {}});
    if (f.popup) out.push_back(MenuItem::Popup(f.popup, std::move(items)));
    else out.insert(out.end(), items.begin(), items.end());
  }
  out.push_back(MenuItem{kCmdScaleBar, u"Scale &Bar...", {}});
  std::vector<MenuItem> user;
  // Both ends of the id range are included, and each entry is a placeholder text under its own
  // command.
  for (UINT id = kCmdMeaobjFirst; id <= kCmdMeaobjLast; ++id) user.push_back(MenuItem{id, u"(none)", {}});
  out.push_back(MenuItem::Popup(u"&Custom", std::move(user)));
  return out;
}

namespace {

// Drawn on a 32 × 32 grid; a small number in the lower right tells the variants of a shape apart.
void badge(QPainter& p, const char* text) {
  QFont f = p.font();
  f.setPixelSize(12);
  f.setBold(true);
  p.setFont(f);
  const QRectF box(19, 19, 13, 13);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 220));
  p.drawRoundedRect(box, 3, 3);
  p.restore();
  p.save();
  p.setPen(QColor(170, 30, 30));
  p.drawText(box, Qt::AlignCenter, QString::fromLatin1(text));
  p.restore();
}

// Filled with the pen's own colour; the restore puts back the empty brush, so outlines drawn
// afterwards stay unfilled.
void dot(QPainter& p, QPointF at) {
  p.save();
  p.setBrush(p.pen().color());
  p.drawEllipse(at, 2.2, 2.2);
  p.restore();
}

// Draws in the units of the 32 × 32 grid with a shared dark blue pen and no fill. A case that
// needs another pen for part of its shape saves the painter and restores it before going on.
void drawTool(QPainter& p, int type) {
  const QPen pen(QColor(25, 55, 110), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  auto line = [&](double x1, double y1, double x2, double y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); };
  // Draws a line with a tick across each end. The direction is turned by a right angle and scaled
  // to length 4, so a tick is 8 long: from (16, 4) to (16, 28) the offset is (-4, 0), and the
  // first tick runs from x = 20 to x = 12. The two ends must differ, because the length is a
  // divisor.
  auto ticked = [&](double x1, double y1, double x2, double y2) {
    line(x1, y1, x2, y2);
    const double dx = x2 - x1, dy = y2 - y1, n = std::hypot(dx, dy);
    const double ux = -dy / n * 4, uy = dx / n * 4;
    line(x1 - ux, y1 - uy, x1 + ux, y1 + uy);
    line(x2 - ux, y2 - uy, x2 + ux, y2 + uy);
  };
  auto circle = [&](double x, double y, double r) { p.drawEllipse(QPointF(x, y), r, r); };
  // Two joined curves make the open stroke; closing adds a third that returns to the start at (5,
  // 20).
  auto freehand = [&](bool closed) {
    QPainterPath path(QPointF(5, 20));
    path.cubicTo(QPointF(8, 4), QPointF(14, 26), QPointF(19, 9));
    path.cubicTo(QPointF(22, 2), QPointF(30, 12), QPointF(27, 24));
    if (closed) path.cubicTo(QPointF(22, 31), QPointF(10, 30), QPointF(5, 20));
    p.drawPath(path);
  };
  switch (type) {
    case 1: {  // the select tool: an arrow
      const QPointF arrow[] = {{8, 4}, {8, 26}, {13, 21}, {17, 29}, {21, 27}, {17, 19}, {24, 19}};
      p.setBrush(QColor(255, 255, 255));
      p.drawPolygon(arrow, 7);
      break;
    }
    case 2:
      line(16, 5, 16, 27);
      line(5, 16, 27, 16);
      dot(p, {16, 16});
      break;
    case 3:
    case 4:
      if (type == 3) {
        line(5, 26, 28, 26);
        line(5, 26, 22, 6);
      } else {
        line(3, 27, 18, 27);
        line(8, 6, 20, 20);
      }
      // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
      // rectangle is centred on (5, 26), the corner of the three-point angle, whose slanted side
      // rises at about 50 degrees.
      p.drawArc(QRectF(-5, 16, 20, 20), 0, 50 * 16);
      badge(p, type == 3 ? "3" : "4");
      break;
    case 5: ticked(5, 26, 27, 6); break;
    case 19: ticked(16, 4, 16, 28); break;
    case 20: ticked(4, 16, 28, 16); break;
    case 30: {
      const QPointF pts[] = {{4, 24}, {11, 10}, {18, 20}, {28, 6}};
      p.drawPolyline(pts, 4);
      for (QPointF q : pts) dot(p, q);
      break;
    }
    case 27:
    case 28:
    case 29: {
      // A dimension line: two witness lines and the measured line between them.
      p.save();
      // The witness lines are thinner than the measured line, which is drawn after the restore
      // with the full pen.
      p.setPen(QPen(pen.color(), 1.2));
      if (type == 28) {
        line(6, 5, 20, 5);
        line(6, 27, 20, 27);
      } else if (type == 29) {
        line(5, 6, 5, 20);
        line(27, 6, 27, 20);
      } else {
        line(4, 18, 12, 26);
        line(18, 4, 26, 12);
      }
      p.restore();
      if (type == 28) ticked(13, 5, 13, 27);
      else if (type == 29) ticked(5, 13, 27, 13);
      else ticked(8, 22, 22, 8);
      badge(p, "3");
      break;
    }
    case 26: {
      line(5, 27, 26, 6);
      const QPointF head[] = {{27, 5}, {17, 9}, {23, 15}};
      p.setBrush(pen.color());
      p.drawPolygon(head, 3);
      break;
    }
    case 6:
      p.drawRect(QRectF(5, 8, 22, 16));
      badge(p, "2");
      break;
    case 33: {
      const QPointF r[] = {{10, 3}, {29, 13}, {22, 27}, {3, 17}};
      p.drawPolygon(r, 4);
      badge(p, "3");
      break;
    }
    case 7:
    case 31:
    case 32:
      p.drawEllipse(QRectF(3, 8, 26, 16));
      // The three ellipse types share one outline and differ only in the badge: 7 shows 2, 32
      // shows 3 and 31 shows 5.
      badge(p, type == 7 ? "2" : type == 32 ? "3" : "5");
      break;
    case 8:
    case 37: {
      const QPointF pts[] = {{16, 3}, {29, 13}, {24, 28}, {8, 28}, {3, 13}};
      p.drawPolygon(pts, 5);
      // Type 8 marks its corners with dots, while type 37 gets a dashed inner polygon instead.
      if (type == 8) {
        for (QPointF q : pts) dot(p, q);
      } else {
        const QPointF inner[] = {{16, 10}, {22, 15}, {20, 22}, {12, 22}, {10, 15}};
        p.save();
        p.setPen(QPen(pen.color(), 1.4, Qt::DashLine));
        p.drawPolygon(inner, 5);
        p.restore();
      }
      break;
    }
    case 34: freehand(true); break;
    case 24: freehand(false); break;
    case 25: {
      QPainterPath path(QPointF(4, 24));
      path.quadTo(QPointF(10, 2), QPointF(16, 16));
      path.quadTo(QPointF(22, 30), QPointF(28, 8));
      p.drawPath(path);
      for (QPointF q : {QPointF(4, 24), QPointF(16, 16), QPointF(28, 8)}) dot(p, q);
      break;
    }
    case 13:
      circle(16, 16, 12);
      dot(p, {16, 16});
      line(16, 16, 27, 11);
      break;
    case 14:
      circle(16, 16, 12);
      dot(p, {4, 16});
      dot(p, {28, 16});
      break;
    case 15:
      circle(16, 16, 12);
      dot(p, {6, 9});
      dot(p, {26, 9});
      dot(p, {16, 28});
      break;
    case 12:
      // The arc starts at 20 degrees and spans 140, so it ends at 160 and is symmetric about the
      // vertical through its centre, where the dot goes.
      p.drawArc(QRectF(4, 6, 24, 24), 20 * 16, 140 * 16);
      dot(p, {16, 18});
      break;
    case 16:
    case 17:
      circle(16, 16, 13);
      circle(16, 16, 7);
      if (type == 16) dot(p, {16, 16});
      else badge(p, "3");
      break;
    case 21:
    case 22:
      circle(10, 16, 8);
      circle(23, 16, 7);
      if (type == 22) {
        dot(p, {10, 16});
        dot(p, {23, 16});
      } else {
        badge(p, "3");
      }
      break;
    case 10:
    case 23:
    case 39:
      line(4, 12, 28, 4);
      line(4, 28, 28, 20);
      // The same pair of lines serves three types: 10 shows 4, 23 shows 8 and 39 shows an
      // asterisk.
      badge(p, type == 10 ? "4" : type == 23 ? "8" : "*");
      break;
    case 11:
    case 18:
      line(4, 26, 28, 26);
      line(14, 26, 14, 4);
      // The small square at the foot of the upright marks the right angle.
      p.drawRect(QRectF(14, 20, 6, 6));
      badge(p, type == 11 ? "4" : "3");
      break;
    case 9: {
      QFont f = p.font();
      f.setPixelSize(26);
      f.setBold(true);
      p.setFont(f);
      p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("T"));
      break;
    }
    case 35: {
      p.save();
      p.setPen(QPen(pen.color(), 1.2));
      line(3, 8, 29, 8);
      line(3, 24, 29, 24);
      p.restore();
      QPainterPath path(QPointF(3, 16));
      path.cubicTo(QPointF(9, 6), QPointF(14, 26), QPointF(20, 14));
      path.quadTo(QPointF(24, 8), QPointF(29, 17));
      p.drawPath(path);
      break;
    }
    case 36:
      circle(16, 16, 13);
      p.save();
      p.setPen(QPen(pen.color(), 1.4, Qt::DashLine));
      // The dashed inner circle is centred at (17, 15), slightly off the outer one at (16, 16),
      // which sets it apart from the concentric rings of types 16 and 17.
      circle(17, 15, 7);
      p.restore();
      break;
    case 38:
      p.drawEllipse(QRectF(3, 10, 26, 12));
      p.save();
      p.setPen(QPen(pen.color(), 1.2));
      line(2, 7, 30, 7);
      line(2, 25, 30, 25);
      p.restore();
      break;
    // Types 40 and 41 have pictures here but no entry in the tool list, so MeaToolName finds a
    // name for them only if one is provided.
    case 40:  // the user-defined types: parts drawn one after another
      p.drawRect(QRectF(3, 5, 15, 11));
      circle(21, 21, 8);
      dot(p, {21, 21});
      break;
    case 41:  // the scale bar
      p.setBrush(pen.color());
      p.drawRect(QRectF(4, 18, 24, 5));
      line(4, 12, 4, 23);
      line(28, 12, 28, 23);
      break;
    // An unknown type draws nothing, which leaves its icon fully transparent.
    default: break;
  }
}

}  // namespace

// The pixmap has the size of the drawing grid, so one drawing unit is one pixel.
QIcon MeaTypeIcon(int type) {
  QPixmap pix(32, 32);
  // A new QPixmap has undefined contents, so it is cleared before painting.
  pix.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixmap is handed to the icon; copying a pixmap
    // that is still being painted on is not allowed.
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    drawTool(p, type);
  }
  return QIcon(pix);
}
