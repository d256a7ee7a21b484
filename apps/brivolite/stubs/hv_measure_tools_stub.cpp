/*
 * Keeps the magnification index within the calibration entries and gives the table one column per
 * name, each hidden or shown by its position.
 */
#include "hv_measure_tools.h"

#include <QHeaderView>

#include "app_settings.h"

// The measurement vocabulary has its own once the measurement tools are built in.
#if !__has_include("vocabulary.h")
QColor getDefColor(int) { return QColor(Qt::red); }

QStringList getInfoList(bool) { return measureColumnNames(); }
#endif

HvMeasureBar::HvMeasureBar(QWidget* parent) : QToolBar(parent) {
  setObjectName("measureBar");
  setIconSize(QSize(22, 22));
}

void HvMeasureBar::addCalibrations(const QList<Calibration>& list) {
  entries = 1 + static_cast<int>(list.size());
  // With two calibrations entries is 3, so indexes 0 to 2 stay, while a 4 left from a longer list
  // falls back to 0.
  if (magnify >= entries) magnify = 0;
}

void HvMeasureBar::setMagnifyIndex(const int& index) { magnify = index >= 0 && index < entries ? index : 0; }

HvMeasureInfo::HvMeasureInfo(QWidget* parent) : QTableWidget(parent) {
  setColumnCount(static_cast<int>(getInfoList(true).size()));
  setHorizontalHeaderLabels(getInfoList(true));
  verticalHeader()->hide();
}

void HvMeasureInfo::setShapeItemStates(const QList<bool>& states) {
  for (int i = 0; i < states.size() && i < columnCount(); ++i) setColumnHidden(i, !states[i]);
}

void HvOptionPanel::setStates(const QList<bool>& list) {
  // A list of another length is ignored whole, so states keeps its 18 entries.
  if (list.size() == states.size()) states = list;
}
