// The panels of the column that drive the open camera: resolutions, snapshot and recording; auto exposure,
// target, exposure time and gain; colour temperature and tint with one-push white balance; flips. Each
// control goes out as a signal; the controller connects them to the camera and feeds the camera's events
// back through the set* operations, which emit nothing.
#pragma once

#include "hv_panel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

class HvNCapturePanel : public HvPanel {
  Q_OBJECT
 public:
  explicit HvNCapturePanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/res.png", "ids_capres", m_pParent); }
  void initGroupBox() override;
  void appendPreviewRes(const QString& text);
  void appendSnapRes(const QString& text);
  void clearComBox();
  void setPreviewBoxIndex(int index);
  void setRecordState(bool recording);

  QComboBox* previewBox;
  QComboBox* snapBox;
  QPushButton* snapButton;
  QPushButton* recordButton;

 private:
  QWidget* m_pParent;
};

class HvNExpPanel : public HvPanel {
  Q_OBJECT
 public:
  explicit HvNExpPanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/exposure.png", "ids_expandgain", m_pParent); }
  void initGroupBox() override;
  void setAutoExp(bool on);
  void setTargetValue(int value, int min, int max);
  void setExpTimeValue(int pos, int min, int max);
  void setGainValue(int value, int min, int max);
  void setExpTimeLabel(unsigned int microseconds);
  void setGainLabel(int value);
  // "%.2fms" below a minute, with minutes (and hours) in front above.
  static QString expTimeText(unsigned long long microseconds);

  bool m_bMsUnit = false;
  QCheckBox* autoBox;
  QSlider* targetSlider;
  QLabel* targetValue;
  QSlider* timeSlider;
  QPushButton* timeButton;
  QSlider* gainSlider;
  QLabel* gainValue;
  QPushButton* defaultsButton;

 signals:
  void autoExpStateChanged(int state);
  void expTgtValueChanged(int value);
  void expTimeSliderChanged(int position);
  void expGainValueChanged(int value);
  void expDftClicked(bool);
  void expTimeEditClicked();

 private:
  void enableForAuto(bool on);
  QWidget* m_pParent;
};

class HvTWBPanel : public HvPanel {
  Q_OBJECT
 public:
  explicit HvTWBPanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/wb.png", "ids_whitebalance", m_pParent); }
  void initGroupBox() override;
  void setTempValue(int value);
  void setTintValue(int value);

  QPushButton* onePushButton;
  QPushButton* defaultsButton;
  QSlider* tempSlider;
  QLabel* tempValue;
  QSlider* tintSlider;
  QLabel* tintValue;

 signals:
  void wbClicked(bool);
  void wbDftClicked(bool);
  void wbTempValueChanged(int value);
  void wbTintValueChanged(int value);

 private:
  QWidget* m_pParent;
};

class HvFlipPanel : public HvPanel {
  Q_OBJECT
 public:
  explicit HvFlipPanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/flip.png", "ids_flip", m_pParent); }
  void initGroupBox() override;
  void setHFlipChecked(bool on);
  void setVFlipChecked(bool on);

  QCheckBox* hBox;
  QCheckBox* vBox;

 signals:
  void clickedHFlip(bool checked);
  void clickedVFlip(bool checked);

 private:
  QWidget* m_pParent;
};
