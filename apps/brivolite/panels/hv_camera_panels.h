// The panels of the column that drive the open camera: resolutions, snapshot and recording; auto exposure,
// target, exposure time and gain; flips (the white-balance family is in hv_wb_panels.h). Each
// control goes out as a signal; the controller connects them to the camera and feeds the camera's events
// back through the set* operations, which emit nothing.
#pragma once

#include "camera_param.h"
#include "hv_panel.h"
#include "hv_wb_panels.h"

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

// The plain capture panel, and the base of the trigger panel: the resolution boxes, snapshot and record are
// shared; the exposure and trigger operations do nothing here.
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
  void setSnapBoxIndex(int index);
  void setRecordState(bool recording);

  // Items 0 snapshot button, 1 record button, 2 snapshot box, 3 preview box.
  virtual void enableUI(int item, bool enable);
  virtual void setAutoExp(bool) {}
  virtual bool isAutoExp() const { return false; }
  virtual bool isTriggerMode() const { return false; }
  virtual void setExpTgtValue(int, int, int) {}
  virtual void setExpGainValue(int, int, int) {}
  virtual void setExpTimeValue(int, int, int) {}
  virtual void setExpTgtLabel(int) {}
  virtual void setExpTimeLabel(unsigned int) {}
  virtual void setExpGainLabel(int) {}
  virtual void enableTriggerPanel(bool, const CameraParam&) {}
  virtual void setVideoModeOn(bool) {}
  virtual void triggerDone() {}
  virtual void setTriggerTimeValue(long long, long) {}
  virtual void initTriggerSource(unsigned int, unsigned int) {}
  virtual void setTriggerSourceValue(int, bool) {}
  virtual void setTriggerNumberValue(int, bool) {}
  virtual int getExpTimeSliderPos() const { return 0; }
  virtual int getExpGainSliderPos() const { return 0; }
  virtual unsigned long long getTriggerTimeValue() const { return 0; }

  QComboBox* previewBox = nullptr;
  QComboBox* snapBox = nullptr;
  QPushButton* snapButton = nullptr;
  QPushButton* recordButton = nullptr;
  bool m_bExpTimeEdit = false;

 protected:
  // For a derived panel that builds its own group box: it calls initPanel() itself.
  HvNCapturePanel(QWidget* parent, bool deferBuild);
  // The snapshot and record buttons, the boxes, and the two resolution rows in `grid` from `row` on.
  QHBoxLayout* makeCaptureControls(QGridLayout* grid, int row, int span);

  QWidget* m_pParent;
};

class HvNExpPanel : public HvPanel {
  Q_OBJECT
 public:
  explicit HvNExpPanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/exposure.png", "ids_expandgain", m_pParent); }
  void initGroupBox() override;
  // The camera places its exposure region by whether the panel is open.
  void hideStatusChanged() override { emit expPanelHideStatusChanged(1); }
  void setAutoExp(bool on);
  void setTargetValue(int value, int min, int max);
  void setExpTimeValue(int pos, int min, int max);
  void setGainValue(int value, int min, int max);
  virtual void setExpTimeLabel(unsigned int microseconds);
  virtual void setGainLabel(int value);
  // Low-light compensation: only the low-light panel has it.
  virtual void enableLLC(bool) {}
  virtual void setLLC(bool) {}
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
  void stateLLCChanged(int state);
  void expPanelHideStatusChanged(int type);

 protected:
  // For a derived panel that lays out its own group box: it calls initPanel() itself.
  HvNExpPanel(QWidget* parent, bool deferBuild) : HvPanel(nullptr), m_pParent(parent) { (void)deferBuild; }
  void makeControls();
  void connectControls();
  void enableForAuto(bool on);
  QWidget* m_pParent;
};

// Auto exposure, low-light compensation, exposure time and gain, without a target.
class HvLLExpPanel : public HvNExpPanel {
  Q_OBJECT
 public:
  explicit HvLLExpPanel(QWidget* parent);
  void initGroupBox() override;
  void enableLLC(bool on) override;
  void setLLC(bool on) override;
  // Microseconds always; the gain as the camera counts it, with one decimal.
  void setExpTimeLabel(unsigned int microseconds) override;
  void setGainLabel(int value) override;

  QCheckBox* llcBox;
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
