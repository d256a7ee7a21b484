// The device-setting panels: cooling and fan, conversion gain, frame speed, light-source frequency,
// binning or skipping, and bit depth. A user's change goes out as a signal; the set* operations show the
// camera's values and limits.
#pragma once

#include "hv_panel.h"

class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

class HvTecPanel : public HvPanel {
  Q_OBJECT
 public:
  explicit HvTecPanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/cooling.png", "ids_cool", m_pParent); }
  void initGroupBox() override;
  // Tenths of a degree in, whole degrees shown.
  void setTemp(int value, int min, int max);
  void setTecOn(bool on);
  void enableTecOn(bool enable);
  int getTempValue() const;
  void setFanSpeedValue(unsigned int value, unsigned int min, unsigned int max);
  void enableFanSpeedSet(bool enable);
  int getFanSpeedSliderPos() const;

  QPushButton* applyButton;
  QRadioButton* onRadio;
  QRadioButton* offRadio;
  QSpinBox* tempBox;
  QSlider* fanSlider;

 signals:
  void fanSpeedLevelChanged(int value);
  void tecTempChanged(int value);
  void tecStatusChanged(bool enable, int value);

 public slots:
  void onTecStatusChanged();
  void onTecTempChanged();
  void onFanSpeedLevelChanged(int value);

 private:
  QWidget* m_pParent;
};

class HvGainPanel : public HvPanel {
  Q_OBJECT
 public:
  explicit HvGainPanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/cg.png", "ids_cvtgain", m_pParent); }
  void initGroupBox() override;
  // 0 LCG, 1 HCG, 2 HDR, -1 none.
  int GetGainMode() const;
  void setGainMode(int maxMode, int mode, bool checked);

  QRadioButton* hcgRadio;
  QRadioButton* lcgRadio;
  QRadioButton* hdrRadio;

 signals:
  void clickedGain(int mode, bool checked);

 public slots:
  void onClickedGain(bool checked = false);

 private:
  QWidget* m_pParent;
};

class HvFramePanel : public HvPanel {
  Q_OBJECT
 public:
  explicit HvFramePanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/speed.png", "ids_framerate", m_pParent); }
  void initGroupBox() override;
  void setFrameSpeedValue(unsigned int value, unsigned int min, unsigned int max);
  int getFrameSpeedSliderPos() const;

  QSlider* speedSlider;

 signals:
  void valueFrameSpeedChanged(int value);

 public slots:
  void onValueChangedFrameSpeedLevel(int value);

 private:
  QWidget* m_pParent;
};

class HvPowerPanel : public HvPanel {
  Q_OBJECT
 public:
  explicit HvPowerPanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/light.png", "ids_power", m_pParent); }
  void initGroupBox() override;
  // 0 60 Hz, 1 50 Hz, 2 DC, -1 none.
  int GetCheckedIndex() const;
  void setChecked(int index, bool checked);

  QRadioButton* ac50Radio;
  QRadioButton* ac60Radio;
  QRadioButton* dcRadio;

 signals:
  void clickedLightFrequency(int index, bool checked);
  // Milliseconds between exposure times that do not flicker under this light.
  void expTimeStepChanged(float step);

 public slots:
  void onClickedLightFrequency(bool checked = false);

 private:
  QWidget* m_pParent;
};

class HvSamplePanel : public HvPanel {
  Q_OBJECT
 public:
  explicit HvSamplePanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/sample.png", "ids_sampling", m_pParent); }
  void initGroupBox() override;
  // 0 bin, 1 skip, -1 none.
  int GetSubSampleMode() const;
  void setSubSampleMode(int mode, bool checked);

  QRadioButton* binRadio;
  QRadioButton* skipRadio;

 signals:
  void clickedSubSample(int mode, bool checked);

 public slots:
  void onClickedSubsample(bool checked = false);

 private:
  QWidget* m_pParent;
};

class HvBitdepthPanel : public HvPanel {
  Q_OBJECT
 public:
  explicit HvBitdepthPanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/bitdepth.png", "ids_bitdepth", m_pParent); }
  void initGroupBox() override;
  // 0 low depth (8 bits), 1 high depth, -1 none.
  int GetBitdepthMode() const;
  void setBitdepthMode(int maxBits, int mode, bool checked);
  // The "ids_bits" pattern with its number place filled.
  static QString bitsText(int bits);

  QRadioButton* lowRadio;
  QRadioButton* highRadio;

 signals:
  void clickedBitdepth(int mode, bool checked);

 public slots:
  void onClickedBitdepth(bool checked = false);

 private:
  QWidget* m_pParent;
};
