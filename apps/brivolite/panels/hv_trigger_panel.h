// The capture panel of cameras that can be triggered: besides resolutions, snapshot and record, a gain slider
// and the choice between video mode (auto exposure, target, exposure time) and trigger mode (source, trigger
// time in five fields, the software actions single, loop and sequence, the sequence count and the options).
#pragma once

#include "hv_camera_panels.h"

class QGroupBox;
class QRadioButton;
class QSpinBox;

class HvTriggerPanel : public HvNCapturePanel {
  Q_OBJECT
 public:
  explicit HvTriggerPanel(QWidget* parent);
  void initGroupBox() override;
  void hideStatusChanged() override { emit expPanelHideStatusChanged(1); }

  void enableUI(int item, bool enable) override;
  void setAutoExp(bool on) override;
  bool isAutoExp() const override;
  bool isTriggerMode() const override;
  void setExpTgtValue(int value, int min, int max) override;
  void setExpGainValue(int value, int min, int max) override;
  void setExpTimeValue(int pos, int min, int max) override;
  void setExpTgtLabel(int value) override;
  void setExpTimeLabel(unsigned int microseconds) override;
  void setExpGainLabel(int value) override;
  void enableTriggerPanel(bool enable, const CameraParam& param) override;
  void setVideoModeOn(bool video) override;
  void triggerDone() override;
  void setTriggerTimeValue(long long microseconds, long maxMicroseconds) override;
  void initTriggerSource(unsigned int flags, unsigned int extended) override;
  void setTriggerSourceValue(int index, bool enable) override;
  void setTriggerNumberValue(int number, bool enable) override;
  int getExpTimeSliderPos() const override;
  int getExpGainSliderPos() const override;
  unsigned long long getTriggerTimeValue() const override;

  // With the camera's IO lines listed the software source is the sixth entry, else the first.
  bool isSoftware(int index) const;
  void enableTriggerTimeSpinbox(long long maxMicroseconds);
  bool running() const { return m_bRunning; }

  QCheckBox* autoBox;
  QLabel* targetLabel;
  QSlider* targetSlider;
  QLabel* targetValue;
  QLabel* expTimeLabel;
  QLabel* trigTimeLabel;
  QSlider* timeSlider;
  QPushButton* timeButton;
  QLabel* gainLabel;
  QSlider* gainSlider;
  QLabel* gainValue;
  QRadioButton* videoRadio;
  QRadioButton* triggerRadio;
  QComboBox* sourceBox;
  QSpinBox* timeField[5];
  QPushButton* singleButton;
  QPushButton* loopButton;
  QPushButton* seqButton;
  QPushButton* optionButton;
  QSpinBox* seqCount;
  QGroupBox* videoGroup;
  QGroupBox* triggerGroup;

 signals:
  void expPanelHideStatusChanged(int type);
  void sliderPressed();
  void sliderReleased();
  void expTimeSliderReleased();
  void aexpStateChanged(int state);
  void expTgtValueChanged(int value);
  void expTimeValueChanged(int pos);
  void expGainValueChanged(int pos);
  void captureModeChanged(bool video);
  void trigger(eTriggerType type);
  void triggerTimeChange(qulonglong microseconds);
  void triggerSourceChange(int index);
  void triggerNumberChange(int number);
  void btnOptionClicked();
  void valueExpTimeEdit();

 public slots:
  void onExpTgtValueChanged(int value);
  void onExpTimeValueChanged(int value);
  void onExpGainValueChanged(int value);
  void onVideoModeClicked(bool checked);
  void onTriggerModeClicked(bool checked);
  void onTriggerSourceChanged(int index);
  void onTriggerTimeChanged(int);
  void onBtnSingleClicked();
  void onBtnLoopClicked();
  void onBtnSeqClicked();

 private:
  // Starts or stops one software action; the three buttons share one running flag.
  void toggleAction(QPushButton* button, const char* idleKey, eTriggerType start);

  bool m_bRunning = false;
  bool m_bExtended = false;
  long long m_maxTime = 0;
};
