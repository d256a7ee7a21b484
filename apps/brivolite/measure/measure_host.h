// What the measurement model asks of the application around it: the current view, the resolution and unit
// in force, the default pens, translated texts and the few modal questions. The main window installs its
// own host; tests install one that answers without a screen.
#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include "measure_types.h"

class QWidget;
class QIcon;

// Button codes of the application's message box.
constexpr int kMeasureMsgNo = 1;
constexpr int kMeasureMsgYes = 2;
constexpr int kMeasureMsgCancel = 64;
constexpr int kMeasureMsgOk = 128;

class MeasureHost {
 public:
  MeasureHost();
  virtual ~MeasureHost() = default;

  // The current view: whether one is open, its zoom factor, its visible width and centre in image pixels.
  virtual bool hasView() const { return false; }
  virtual double viewScale() const { return 1.0; }
  virtual double viewWidthToImage() const { return 0; }
  virtual QPointF viewCenterToImage() const { return {}; }

  // Resolution (pixels per metre, 0 uncalibrated) and unit the measurements use now.
  virtual double resolution() const { return 0; }
  virtual int unit() const { return 0; }

  // Translated text of a key; a host without a language map shows the key itself.
  virtual QString text(const QString& key) const { return key; }

  // Parent of the model's dialogs.
  virtual QWidget* dialogParent() const { return nullptr; }

  // Text entry for a new text shape: true with the text when accepted.
  virtual bool askText(QString& text);
  // Property dialog over one row: true with the edited row when the user changed something.
  virtual bool editShapeItem(tagShapeItem& row);
  // A message with buttons (bits of the message box's code set); returns the code pressed.
  virtual int message(const QString& text, int buttons);

  // Default pen of a type; entries exist for every shape type.
  virtual tagShapeProperty defaultProperty(int type) const;
  QList<tagShapeProperty> defaults;
};

// The host in force; never null (a plain host until the application installs its own).
MeasureHost& measureHost();
void setMeasureHost(MeasureHost* host);

// Translated text of a key through the host.
QString mtr(const char* key);

// A translated text with its printf-like conversions ("%d", "%.1f", "%s", "%1" ...) filled in turn by the
// given values; the text itself is never used as a format, so a translation cannot make it read memory.
QString fillPrintf(const QString& text, const QStringList& values);

// The built-in default pens of all 27 types.
QList<tagShapeProperty> builtInShapeDefaults();

// Units per pixel in force for labels and rows: 1 when uncalibrated.
double currentPixelRatio();
// The unit in force: 0 (pixels) whenever the resolution is not above 0.
int currentUnit();

// An icon of the application's resources, or a drawn stand-in when the resource is missing.
QIcon measureIcon(const QString& resource);

// Full-width digits, signs and letters become their ASCII forms before a number is parsed.
QString measureSingleByte(const QString& text);
// A decimal number as a person types it, the same under every locale: a point or a comma before the fraction,
// no grouping, blanks around it ignored, full-width forms as ASCII. 0 with *ok false for anything else.
double parseDecimal(const QString& text, bool* ok = nullptr);
