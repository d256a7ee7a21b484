// Stand-ins for the measurement tool bar, the measurement table and the three measurement pages of the
// settings dialog, until the measurement tools are built in. They keep the values the main window hands
// them and emit nothing.
#pragma once

#include <QList>
#include <QVector>
#include <QStringList>
#include <QTableWidget>
#include <QToolBar>
#include <QWidget>

#include "shell_types.h"

// Default colour of a shape type (0..24).
QColor getDefColor(int type);
// The measurement table's column names.
QStringList getInfoList(bool translated);

class HvMeasureBar : public QToolBar {
  Q_OBJECT
 public:
  explicit HvMeasureBar(QWidget* parent = nullptr);
  void addCalibrations(const QList<Calibration>& list);
  void setWithLayer(bool on) { withLayer = on; }
  void setMagnifyIndex(const int& index);
  void setUnitIndex(const int& index) { unitIndex = index; }
  int magnifyIndex() const { return magnify; }
  int currentUnitIndex() const { return unitIndex; }

 signals:
  void clicked(int actType);
  void scaleBarClicked();
  void deleteAllClicked();
  void saveWithLayer(bool withLayer);
  void calibrationClicked();
  void curUnitChanged(int index);
  void curMagnifyChanged(int index);
  void exportClicked();

 private:
  int entries = 1;  // "NA" plus one per calibration
  int magnify = 0;
  int unitIndex = 0;
  bool withLayer = true;
};

class HvMeasureInfo : public QTableWidget {
  Q_OBJECT
 public:
  explicit HvMeasureInfo(QWidget* parent = nullptr);
  void setShapeItemStates(const QList<bool>& states);

 signals:
  void postTableMsg(int kind, int value);
};

class HvOptionPanel : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  void setStates(const QList<bool>& list);
  QList<bool> getStates() const { return states; }

 private:
  QList<bool> states = QVector<bool>(18, true).toList();
};

class HvShapeSetPanel : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  void setProps(const QList<tagShapeProperty>& list) { props = list; }
  QList<tagShapeProperty> props;
};

class HvCalibManagerPanel : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  void setCalibrations(const QList<Calibration>& list) { calibrations = list; }
  QList<Calibration> calibrations;
};
