// The main window's settings: every top-level key of the application's settings store, read once when the
// window is built and written once when it closes.
#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

#include "save_rules.h"
#include "shell_types.h"

class QSettings;

struct AppSettings {
  QString workDir;
  int triggerShowMode = 0;
  int calibrationIndex = 1;
  bool measureWithLayer = true;
  int panelWidth = 360;
  SSParam saveParams;  // quick save and recording (the options' saving page)
  // The trigger options' and the time-lapse dialog's own image rules: choosing a folder there leaves the
  // quick save's alone. Until first stored they are the quick save's.
  SSParam triggerParams, timeLapseParams;
  IOParam ioParam;
  QString language;
  QList<bool> measureStates;
  QList<tagShapeProperty> shapeProperties;
  QList<Calibration> calibrations;

  static constexpr int kShapeTypes = 25;
  static constexpr int kMaxCalibrations = 1000;  // entries read from the store at most

  // Reads every key with its default; an empty language is chosen from `locale`; `defaultColor` gives the
  // colour of a shape type that has none stored.
  void load(QSettings& store, const std::function<QColor(int)>& defaultColor, const QLocale& locale);
  // Writes every key; `calibrationIndexNow` is the magnification chosen on the measurement bar.
  void save(QSettings& store, int calibrationIndexNow) const;
};

// The interface language for a system locale.
QString languageForLocale(const QLocale& locale);
// Column names behind the MeasureState_ keys, untranslated, in table order.
const QStringList& measureColumnNames();
