// Dark-field correction: how many covered-lens frames to average, the capture button, its progress, and the
// switch that applies the dark frame; and the modal countdown a camera asks for while it settles.
#pragma once

#include <QDialog>

#include "hv_panel.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

class HvDfcPanel : public HvPanel {
  Q_OBJECT
 public:
  explicit HvDfcPanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/dfc.png", "ids_dfc", m_pParent); }
  void initGroupBox() override;
  int getCurrentNums() const;
  void setProgressInfo(const QString& text);
  void setBtnText(const QString& text);
  void setCheckBoxEnabled(bool on);
  void setCheckBoxChecked(bool on);

  QPushButton* captureButton;
  QCheckBox* enableBox;
  QSpinBox* countBox;
  QLabel* progress;

 signals:
  void clickedDfcCapture();
  void dfcStatusChanged(bool on);

 public slots:
  void onStatusChanged(int state);
  void onClickedDfcCapture(bool checked);

 private:
  QWidget* m_pParent;
};

class HvTimerDialog : public QDialog {
  Q_OBJECT
 public:
  explicit HvTimerDialog(QWidget* parent = nullptr);
  void startTimer(const int& seconds);
  int remaining() const { return left; }
  QLabel* countLabel() const { return count; }

 public slots:
  void onTimeout();

 private:
  QLabel* count;
  int left = 0;
  QTimer* timer;
};
