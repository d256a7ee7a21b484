#include "measure_host.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QPixmap>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <utility>

#include "vocabulary.h"

namespace {
// Not owned. Whoever installs a host must take it out before destroying it; null brings the plain
// host back.
MeasureHost* g_host = nullptr;
MeasureHost& plainHost() {
  // Built on first use, so measureHost() also works while other static objects are still being
  // constructed.
  static MeasureHost host;
  return host;
}
}  // namespace

MeasureHost::MeasureHost() : defaults(builtInShapeDefaults()) {}

bool MeasureHost::askText(QString& /*text*/) { return false; }

bool MeasureHost::editShapeItem(tagShapeItem& /*row*/) { return false; }

namespace {
// The message box's codes and Qt's buttons, one for one.
constexpr std::pair<int, QMessageBox::StandardButton> kButtons[] = {{kMeasureMsgYes, QMessageBox::Yes},
                                                                  {kMeasureMsgNo, QMessageBox::No},
                                                                  {kMeasureMsgOk, QMessageBox::Ok},
                                                                  {kMeasureMsgCancel, QMessageBox::Cancel}};
}  // namespace

int MeasureHost::message(const QString& text, int buttons) {
  QMessageBox::StandardButtons qt;
  // Translates each set bit. Ok with Cancel is 128 + 64 = 192 and gives Qt's Ok and Cancel; the
  // second loop turns Qt's answer back into one code.
  for (const auto& [code, button] : kButtons)
    if (buttons & code) qt |= button;
  const int answer = QMessageBox::question(dialogParent(), QString(), text, qt);
  for (const auto& [code, button] : kButtons)
    if (answer == button) return code;
  return kMeasureMsgCancel;  // closed without a button
}

namespace {
// A small pictogram of a tool, drawn where the application has no image of its own.
void drawGlyph(QPainter& p, const QString& n) {
  // Coordinates are pixels on the 22 x 22 pixmap that measureIcon prepares.
  auto line = [&](double x1, double y1, double x2, double y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); };
  auto circle = [&](double cx, double cy, double r) { p.drawEllipse(QPointF(cx, cy), r, r); };
  // Prefix tests let variants share a base drawing, to which an exact name then adds its detail:
  // angle2 gets one more line than angle.
  if (n.startsWith("select")) {
    p.drawPolygon(QPolygonF({{6, 3}, {6, 17}, {10, 13}, {13, 19}, {15, 18}, {12, 12}, {17, 12}}));
  } else if (n == "point") {
    line(5, 11, 17, 11), line(11, 5, 11, 17);
  } else if (n == "arrow") {
    line(4, 18, 18, 4), line(18, 4, 11, 5), line(18, 4, 17, 11);
  } else if (n.startsWith("angle")) {
    line(4, 18, 19, 18), line(4, 18, 16, 5);
    if (n == "angle2") line(8, 3, 8, 12);
  } else if (n == "arbline") {
    line(4, 18, 18, 4);
  } else if (n == "hline") {
    line(3, 11, 19, 11), line(3, 7, 3, 15), line(19, 7, 19, 15);
  } else if (n == "vline") {
    line(11, 3, 11, 19), line(7, 3, 15, 3), line(7, 19, 15, 19);
  } else if (n == "parallel" || n == "twoParallel") {
    line(3, 7, 19, 7), line(3, 15, 19, 15);
    // Adds lines at y 11 and 19 to those at 7 and 15, which makes two pairs.
    if (n == "twoParallel") line(3, 11, 19, 11), line(3, 19, 19, 19);
  } else if (n.startsWith("vtline")) {
    line(3, 17, 19, 17), line(11, 4, 11, 17), line(11, 14, 14, 14), line(14, 14, 14, 17);
  } else if (n == "arc") {
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 180 *
    // 16 is the upper half.
    p.drawArc(QRectF(3, 5, 16, 16), 0, 180 * 16);
  } else if (n == "curve") {
    QPainterPath path(QPointF(3, 15));
    path.cubicTo(QPointF(8, 2), QPointF(13, 20), QPointF(19, 7));
    p.drawPath(path);
  } else if (n == "rectangle") {
    p.drawRect(QRectF(4, 6, 14, 10));
  } else if (n == "ellipse") {
    p.drawEllipse(QRectF(3, 6, 16, 10));
  } else if (n.startsWith("circle")) {
    circle(11, 11, 7);
    if (n == "circle2") line(4, 11, 18, 11);
    if (n == "circle3") p.drawPoint(QPointF(11, 4)), p.drawPoint(QPointF(5, 14)), p.drawPoint(QPointF(17, 14));
  } else if (n.startsWith("twoCircles")) {
    circle(7, 11, 4.5), circle(16, 11, 4.5), line(7, 11, 16, 11);
  } else if (n == "annulus") {
    circle(11, 11, 8), circle(11, 11, 4);
  } else if (n == "polygon") {
    p.drawPolygon(QPolygonF({{4, 17}, {7, 5}, {17, 4}, {19, 14}, {11, 19}}));
  } else if (n == "text") {
    QFont f = p.font();
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(0, 0, 22, 22), Qt::AlignCenter, "T");
  } else if (n == "scalebar") {
    line(3, 14, 19, 14), line(3, 9, 3, 18), line(19, 9, 19, 18), line(11, 11, 11, 14);
  } else if (n == "calibration") {
    line(3, 11, 19, 11), line(3, 6, 3, 16), line(19, 6, 19, 16), line(7, 8, 7, 11), line(15, 8, 15, 11);
  } else if (n.startsWith("layer")) {
    p.drawPolygon(QPolygonF({{3, 9}, {11, 5}, {19, 9}, {11, 13}}));
    p.drawPolyline(QPolygonF({{3, 13}, {11, 17}, {19, 13}}));
    if (n == "layerburn") line(4, 19, 18, 3);
  } else if (n == "export") {
    p.drawRect(QRectF(4, 4, 11, 14)), line(10, 11, 19, 11), line(19, 11, 16, 8), line(19, 11, 16, 14);
  } else if (n == "delete") {
    line(5, 5, 17, 17), line(17, 5, 5, 17);
  } else if (n == "visible" || n == "unvisible") {
    p.drawEllipse(QRectF(3, 7, 16, 8)), circle(11, 11, 2);
    if (n == "unvisible") line(4, 18, 18, 4);
  } else if (n == "lock" || n == "unlock") {
    p.drawRect(QRectF(6, 10, 10, 8));
    // The unlocked shackle ends 30 degrees early and leaves a gap on its left side.
    p.drawArc(QRectF(8, 4, 6, 10), 0, n == "lock" ? 180 * 16 : 150 * 16);
  } else {
    // An unknown name still gives a distinguishable icon: its first three characters.
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    p.drawText(QRectF(0, 0, 22, 22), Qt::AlignCenter, n.left(3));
  }
}
}  // namespace

QIcon measureIcon(const QString& resource) {
  if (QFile::exists(resource)) return QIcon(resource);
  QPixmap pm(22, 22);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(30, 60, 110), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // baseName() drops the folder and everything from the first dot, so a path ending in /arc.png
  // draws "arc".
  drawGlyph(p, QFileInfo(resource).baseName());
  return QIcon(pm);
}

tagShapeProperty MeasureHost::defaultProperty(int type) const {
  // The host's own list comes first and may be shorter than the type table; the built-in list
  // covers the rest. A type outside both gets a red pen instead of an invalid index.
  if (type >= 0 && type < defaults.size()) return defaults[type];
  const QList<tagShapeProperty> builtIn = builtInShapeDefaults();
  return type >= 0 && type < builtIn.size() ? builtIn[type] : tagShapeProperty{0, 0, QColor(Qt::red)};
}

MeasureHost& measureHost() { return g_host ? *g_host : plainHost(); }

void setMeasureHost(MeasureHost* host) { g_host = host; }

QString mtr(const char* key) { return measureHost().text(QString::fromLatin1(key)); }

QString fillPrintf(const QString& text, const QStringList& values) {
  static const QRegularExpression conversion(R"(%(%|[1-9]|[-+ #0]*\d*(?:\.\d+)?(?:l|ll|h)?[diufFeEgGsx]))");
  QString out;
  int at = 0, next = 0;
  for (auto it = conversion.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(at, m.capturedStart() - at);
    // "%%" becomes a percent sign and uses no value; other conversions take the next one in order
    // of appearance, whatever number they carry. "%d x %d, %.1f%%" with 640, 480 and 2.5 gives
    // "640 x 480, 2.5%". Missing values become empty, and inserted values aren't searched again.
    out += m.captured(1) == "%" ? QString("%") : values.value(next++);
    at = m.capturedEnd();
  }
  return out + text.mid(at);
}

QList<tagShapeProperty> builtInShapeDefaults() {
  QList<tagShapeProperty> l;
  // The position in the list is the shape type, so each type needs its entry, in order.
  for (int t = 0; t < kShapeTypeCount; ++t) {
    QColor c = getDefColor(t);
    // The cross lines have no colour of their own in the type table.
    if (!c.isValid()) c = QColor("cyan");
    l.append({0, 0, c});
  }
  return l;
}

double currentPixelRatio() {
  const double res = measureHost().resolution();
  // Uses the same test as currentUnit(), so an uncalibrated value is both unscaled and labelled in
  // pixels.
  return res > 0 ? px2UnitRatio(res, measureHost().unit()) : 1.0;
}

int currentUnit() { return measureHost().resolution() > 0 ? measureHost().unit() : 0; }

QString measureSingleByte(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    const ushort u = c.unicode();
    // The full-width forms lie at a fixed distance of 0xFEE0 from ASCII: 0xFF11 becomes 0x31, the
    // digit 1. The wide blank 0x3000 lies outside that range and needs its own case.
    if (u >= 0xFF01 && u <= 0xFF5E)
      c = QChar(static_cast<ushort>(u - 0xFEE0));
    else if (u == 0x3000)
      c = QChar(' ');
  }
  return out;
}

double parseDecimal(const QString& text, bool* ok) {
  QString t = measureSingleByte(text).trimmed();
  // Counted before the comma is replaced, so "1,234.5" with its two separators is refused, while
  // "1,5" is read as 1.5. A single comma is always a decimal mark: "1,234" gives 1.234.
  bool good = t.count('.') + t.count(',') <= 1;
  t.replace(',', '.');
  const double v = good ? QLocale::c().toDouble(t, &good) : 0;
  good = good && std::isfinite(v);
  if (ok) *ok = good;
  return good ? v : 0;
}
