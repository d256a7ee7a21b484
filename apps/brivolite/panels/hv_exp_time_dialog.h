// Asks for an exact exposure time in hours, minutes, seconds and milliseconds within the camera's range;
// OK outside the range warns and keeps the dialog open.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QDoubleSpinBox;
class QSpinBox;

class HvExpTimeEditDialog : public QDialog {
  Q_OBJECT
 public:
  // Times in microseconds, or in milliseconds when msUnit is set.
  HvExpTimeEditDialog(long current, long min, long max, bool msUnit, QWidget* parent = nullptr);

  QString getExactTime(unsigned int time) const;
  void onAccepted();

  // The out-of-range warning; tests answer it.
  std::function<void(const QString& text)> warn;

  QString minText, maxText;
  long m_expTime;
  long minimum, maximum;
  bool msUnit;
  QSpinBox* hours;
  QSpinBox* minutes;
  QSpinBox* seconds;
  QDoubleSpinBox* millis;
};
