#include "vocabulary.h"

#include <QByteArray>
#include <cmath>

#include "measure_host.h"

int g_iMulti = 0;

bool tagShapeItem::operator==(const tagShapeItem& o) const {
  auto samePt = [](const QPointF& a, const QPointF& b) {
    return std::fabs(a.x() - b.x()) <= 1e-12 && std::fabs(a.y() - b.y()) <= 1e-12;
  };
  auto sameVal = [](double a, double b) { return std::fabs(a - b) < 1e-6; };
  return visible == o.visible && lock == o.lock && type == o.type && name == o.name && lineColor == o.lineColor &&
         lineWidth == o.lineWidth && lineStyle == o.lineStyle && shapeLabel.bits == o.shapeLabel.bits &&
         showLabel.bits == o.showLabel.bits && text == o.text && samePt(center, o.center) && samePt(start, o.start) &&
         samePt(end, o.end) && sameVal(length, o.length) && sameVal(angle, o.angle) && sameVal(diameter, o.diameter) &&
         sameVal(perimeter, o.perimeter) && sameVal(area, o.area) && sameVal(distance, o.distance) &&
         sameVal(width, o.width);
}

double px2UnitRatio(double resolution, int unit) {
  switch (unit) {
    case eUnitNm:
      return 1.0 / (resolution / 1e9);
    case eUnitUm:
      return 1.0 / (resolution / 1e6);
    case eUnitMm:
      return 1.0 / (resolution / 1000.0);
    case eUnitCm:
      return 1.0 / (resolution / 100.0);
    case eUnitM:
      return 1.0 / resolution;
    case eUnitInch:
      return 1.0 / (resolution * 0.0254);
    default:
      return 1.0;
  }
}

QString getUnitStr(int unit) {
  switch (unit) {
    case eUnitNm:
      return QStringLiteral("nm");
    case eUnitUm:
      return mtr("ids_abbrum");
    case eUnitMm:
      return QStringLiteral("mm");
    case eUnitCm:
      return QStringLiteral("cm");
    case eUnitM:
      return QStringLiteral("m");
    case eUnitInch:
      return QStringLiteral("inch");
    default:
      return QStringLiteral("px");
  }
}

namespace {

struct TypeNames {
  const char* list;  // nullptr: null text
  const char* full;
  const char* prefix;
  const char* colour;  // nullptr: invalid colour
};

constexpr TypeNames kTypeNames[kShapeTypeCount] = {
    {"ids_rect", "ids_rect", "R", "blue"},
    {"ids_ellipse", "ids_ellipse", "E", "darkred"},
    {"ids_polygon", "ids_polygon", "Py", "darkgreen"},
    {"ids_line", "ids_hline", "L", "pink"},
    {"ids_line", "ids_vline", "L", "deeppink"},
    {"ids_line", "ids_line", "L", "red"},
    {"ids_arrow", "ids_arrow", "Ao", "brown"},
    {"ids_point", "ids_point", "Pt", "green"},
    {"ids_angle", "ids_angle3p", "A", "yellow"},
    {"ids_angle", "ids_angle4p", "A", "gold"},
    {"ids_parallel", "ids_parallel", "P", "orangered"},
    {"ids_line4", "ids_line4", "P", "lightblue"},
    {"ids_vertical", "ids_vertical3p", "V", "orangered"},
    {"ids_vertical", "ids_vertical4p", "V", "lightblue"},
    {"ids_circle", "ids_circle", "C", "green"},
    {"ids_circle", "ids_circle2", "C", "lime"},
    {"ids_circle", "ids_circle3", "C", "forestgreen"},
    {"ids_curve", "ids_curve", "Cv", "black"},
    {"ids_annulus", "ids_annulus", "An", "purple"},
    {"ids_twocircles", "ids_twocircles", "Tc", "darkblue"},
    {"ids_twocircles", "ids_twocircle2p", "Tc", "mediumblue"},
    {"ids_arc", "ids_arc", "Ar", "purple"},
    {"ids_text", "ids_text", "T", "red"},
    {"ids_scalebar", "ids_scalebar", "S", "red"},
    {nullptr, "ids_calibrate", "", "red"},
    {"ids_line", nullptr, "L", nullptr},
    {"ids_line", nullptr, "L", nullptr},
};

bool validType(int type) { return type >= 0 && type < kShapeTypeCount; }

struct Column {
  const char* key;
  const char* english;
};

// Every column of the table, in column order.
constexpr Column kColumns[19] = {
    {"ids_layer0", "Visible"},      {"ids_lock", "Lock"},           {"ids_type", "Type"},
    {"ids_name", "Name"},           {"ids_label", "Label"},         {"ids_text", "Text"},
    {"ids_sheet2", "Center"},       {"ids_sheet7", "Start"},        {"ids_sheet8", "End"},
    {"ids_sheet3", "Diameter"},     {"ids_perimeter", "Perimeter"}, {"ids_sheet4", "Area"},
    {"ids_sheet5", "Length"},       {"ids_angle", "Angle"},         {"ids_sheet9", "Distance"},
    {"ids_width", "Width"},         {"ids_linewidth", "LineWidth"}, {"ids_linecolor", "LineColor"},
    {"ids_linestyle", "LineStyle"},
};

QString columnTitle(int i, bool translated) {
  return translated ? mtr(kColumns[i].key) : QString::fromLatin1(kColumns[i].english);
}

}  // namespace

QString typeToString(int type) {
  if (!validType(type) || !kTypeNames[type].list) return QString();
  return mtr(kTypeNames[type].list);
}

QString typeToStringFull(int type) {
  if (!validType(type) || !kTypeNames[type].full) return QString();
  return mtr(kTypeNames[type].full);
}

QString typeToShortString(int type) {
  if (!validType(type)) return QString("");
  return QString::fromLatin1(kTypeNames[type].prefix);
}

QColor getDefColor(int type) {
  if (!validType(type) || !kTypeNames[type].colour) return QColor();
  return QColor(QString::fromLatin1(kTypeNames[type].colour));
}

QStringList getMeasureList(bool translated) {
  QStringList l;
  for (int i = 4; i <= 15; ++i) l << columnTitle(i, translated);
  return l;
}

QStringList getInfoList(bool translated) {
  QStringList l;
  for (int i = 0; i <= 3; ++i) l << columnTitle(i, translated);
  l << getMeasureList(translated);
  for (int i = 16; i <= 18; ++i) l << columnTitle(i, translated);
  return l;
}

QStringList getExportHeader(bool translated) {
  QStringList l;
  l << columnTitle(2, translated) << columnTitle(3, translated);
  l << getMeasureList(translated);
  return l;
}

eItemType itemType(const QString& title) {
  static constexpr std::pair<const char*, eItemType> kOrder[] = {
      {"ids_layer0", eItemVisible},     {"ids_lock", eItemLock},          {"ids_label", eItemLabel},
      {"ids_linewidth", eItemPenWidth}, {"ids_linecolor", eItemPenColor}, {"ids_linestyle", eItemPenStyle},
      {"ids_text", eItemMultiLine},     {"ids_type", eItemLine},          {"ids_name", eItemLine},
      {"ids_sheet2", eItemPoint},       {"ids_sheet7", eItemPoint},       {"ids_sheet8", eItemPoint},
  };
  for (const auto& [key, kind] : kOrder)
    if (title == mtr(key)) return kind;
  return eItemNumber;
}

QString string2String(const QString& s) { return s.isNull() ? QString("") : s; }

QString point2String(const QPointF& p) {
  if (p.x() == 0.0 && p.y() == 0.0) return QString("");
  return QString("(%1,%2)").arg(QString::number(p.x(), 'f', 2), QString::number(p.y(), 'f', 2));
}

QString double2String(const double& v) {
  if (v < 0) return QString("");
  return QString::number(v, 'f', 2);
}

QString csvField(const QString& field) {
  QString f = field;
  // A spreadsheet would run a cell starting with one of these as a formula.
  if (!f.isEmpty() && (f[0] == '=' || f[0] == '+' || f[0] == '-' || f[0] == '@' || f[0] == '\t' || f[0] == '\r'))
    f.prepend('\'');
  if (f.contains(',') || f.contains('"') || f.contains('\n') || f.contains('\r')) {
    f.replace("\"", "\"\"");
    f = '"' + f + '"';
  }
  return f;
}

QString formatShapeItem(const tagShapeItem& row) {
  const QStringList fields = {
      typeToString(row.type),   string2String(row.name),   string2String(row.text),     point2String(row.center),
      point2String(row.start),  point2String(row.end),     double2String(row.diameter), double2String(row.perimeter),
      double2String(row.area),  double2String(row.length), double2String(row.angle),    double2String(row.distance),
      double2String(row.width),
  };
  QStringList out;
  for (const QString& f : fields) out << csvField(f);
  return out.join(',');
}

QByteArray exportCsv(const QList<tagShapeItem>& rows) {
  QStringList header = getExportHeader(true);
  header.removeAt(2);  // the label has no value to export
  QStringList cells;
  for (const QString& h : header) cells << csvField(h);
  QString text = cells.join(',') + "\r\n";
  for (const tagShapeItem& r : rows)
    if (r.visible) text += formatShapeItem(r) + "\r\n";
  return text.toUtf8();
}
