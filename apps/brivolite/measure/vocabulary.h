// Names, units, column lists and the CSV form of measurement rows.
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include "measure_types.h"

// Units per pixel for a resolution in pixels per metre.
double px2UnitRatio(double resolution, int unit);
QString getUnitStr(int unit);

QString typeToString(int type);
QString typeToStringFull(int type);
QString typeToShortString(int type);
QColor getDefColor(int type);

// Kind of editor of a column.
enum eItemType : int {
  eItemVisible = 0,
  eItemLock = 1,
  eItemLabel = 2,
  eItemPenWidth = 3,
  eItemPenColor = 4,
  eItemPenStyle = 5,
  eItemLine = 6,
  eItemMultiLine = 7,
  eItemNumber = 8,
  eItemPoint = 9,
};

QStringList getMeasureList(bool translated);
QStringList getInfoList(bool translated);
QStringList getExportHeader(bool translated);
eItemType itemType(const QString& title);

QString string2String(const QString& s);
QString point2String(const QPointF& p);
QString double2String(const double& v);
// One CSV line of 13 fields, without line end.
QString formatShapeItem(const tagShapeItem& row);

// One CSV field as RFC 4180 wants it, with a leading formula sign neutralised.
QString csvField(const QString& field);
// The whole export: header and the visible rows, CRLF line ends, as UTF-8 text.
QByteArray exportCsv(const QList<tagShapeItem>& rows);
