// The white-balance panels. Cameras differ in what they offer, so the panel is a family: HvWBPanel declares
// every white-balance operation with a harmless default and each member implements the subset of one kind of
// camera: temperature and tint with one push (HvTWBPanel), an automatic switch with temperature (HvAWBPanel),
// three gains with one push, plain or with an automatic/manual choice (HvRGBWBPanel), and three gains under
// automatic, manual or region-automatic modes (HvROIWBPanel). Modes: 0 manual, 1 automatic, 2 within the region.
#pragma once

#include "hv_panel.h"

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

class HvWBPanel : public HvPanel {
  Q_OBJECT
 public:
  explicit HvWBPanel(QWidget* parent = nullptr) : HvPanel(parent) {}
  void hideStatusChanged() override { emit wbPanelHideStatusChanged(2); }
  virtual void enableTemp(bool) {}
  virtual void enableTint(bool) {}
  virtual void enableAWB(bool) {}
  virtual void enableBtns(bool) {}
  virtual void enableBtnPush(bool) {}
  virtual void enableBtnDft(bool) {}
  virtual void enableWBR(bool) {}
  virtual void enableWBG(bool) {}
  virtual void enableWBB(bool) {}
  virtual void enableWBMode(bool) {}
  virtual void setAutoWB(int) {}
  virtual void setTempValue(unsigned int, unsigned int, unsigned int) {}
  virtual void setTintValue(unsigned int, unsigned int, unsigned int) {}
  virtual void setWBRValue(unsigned int, unsigned int, unsigned int) {}
  virtual void setWBGValue(unsigned int, unsigned int, unsigned int) {}
  virtual void setWBBValue(unsigned int, unsigned int, unsigned int) {}
  virtual bool isAutoWB() { return false; }
  virtual bool isManual() { return true; }
  virtual bool isROi() { return true; }
  virtual void setWBMode(int) {}
  virtual int getTempSliderPos() { return 0; }
  virtual int getTintSliderPos() { return 0; }
  virtual int getWBRSliderPos() { return 0; }
  virtual int getWBGSliderPos() { return 0; }
  virtual int getWBBSliderPos() { return 0; }
  virtual void setTempLabel(int) {}
  virtual void SetTintLabel(int) {}
  virtual void setWBRLabel(int) {}
  virtual void setWBGLabel(int) {}
  virtual void setWBBLabel(int) {}

 signals:
  void sliderPressed();
  void sliderReleased();
  void wbPanelHideStatusChanged(int type);
  void stateAutoWBChanged(int mode);
  void clickedWB(bool checked);
  void clickedWBDft(bool checked);
  void valueWBTempChanged(int value);
  void valueWBTintChanged(int value);
  void valueWBRChanged(int value);
  void valueWBGChanged(int value);
  void valueWBBChanged(int value);
  void wbMode(int mode);

 protected:
  // A horizontal tracking slider whose presses and releases the panel reports.
  QSlider* makeSlider(int min, int max, int value);
  // Name label at column 0 and value label at column 7 on `row`, the slider across 8 columns below.
  static void addRows(QGridLayout* grid, int row, QLabel* name, QSlider* slider, QLabel* value);
};

// Temperature and tint, one push and defaults. Its setters keep the camera's report from going back to it:
// a one-push result arrives as temperature then tint, and echoing the first would put a mixed pair.
class HvTWBPanel : public HvWBPanel {
  Q_OBJECT
 public:
  explicit HvTWBPanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/wb.png", "ids_whitebalance", m_pParent); }
  void initGroupBox() override;
  void enableTemp(bool on) override;
  void enableTint(bool on) override;
  void enableBtns(bool on) override;
  void setTempValue(unsigned int value, unsigned int min, unsigned int max) override;
  void setTintValue(unsigned int value, unsigned int min, unsigned int max) override;
  int getTempSliderPos() override;
  int getTintSliderPos() override;
  void setTempLabel(int v) override;
  void SetTintLabel(int v) override;

  QPushButton* defaultsButton;
  QPushButton* onePushButton;
  QSlider* tempSlider;
  QLabel* tempValue;
  QSlider* tintSlider;
  QLabel* tintValue;

 private:
  QWidget* m_pParent;
};

class HvAWBPanel : public HvWBPanel {
  Q_OBJECT
 public:
  explicit HvAWBPanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/wb.png", "ids_whitebalance", m_pParent); }
  void initGroupBox() override;
  void enableTemp(bool on) override;
  void enableAWB(bool on) override;
  void enableBtns(bool on) override;
  void setAutoWB(int mode) override;
  void setTempValue(unsigned int value, unsigned int min, unsigned int max) override;
  bool isAutoWB() override;
  int getTempSliderPos() override;
  void setTempLabel(int v) override;

  QCheckBox* autoBox;
  QPushButton* defaultsButton;
  QSlider* tempSlider;
  QLabel* tempValue;

 private slots:
  void onStateChangedAWB(int state);

 private:
  QWidget* m_pParent;
};

// The red, green and blue gain rows of the two gain forms: a value sets the slider like a drag, and a moved
// slider goes out and shows its value.
class HvGainWBPanel : public HvWBPanel {
 public:
  void setWBRValue(unsigned int value, unsigned int min, unsigned int max) override;
  void setWBGValue(unsigned int value, unsigned int min, unsigned int max) override;
  void setWBBValue(unsigned int value, unsigned int min, unsigned int max) override;
  int getWBRSliderPos() override;
  int getWBGSliderPos() override;
  int getWBBSliderPos() override;
  void setWBRLabel(int v) override;
  void setWBGLabel(int v) override;
  void setWBBLabel(int v) override;

  QSlider* gainSlider[3] = {};
  QLabel* gainValue[3] = {};

 protected:
  // The sliders at the starting gains and their value labels, with `parent` (null: the layout's widget).
  void makeGains(QWidget* parent);
};

class HvRGBWBPanel : public HvGainWBPanel {
  Q_OBJECT
 public:
  // twoMode: an automatic/manual choice over the red and blue gains instead of the three gains.
  HvRGBWBPanel(QWidget* parent, bool twoMode);
  void initNavBar() override { makeNavBar(":/images/wb.png", "ids_whitebalance", m_pParent); }
  void initGroupBox() override;
  void enableBtns(bool on) override;
  void enableBtnPush(bool on) override;
  void enableBtnDft(bool on) override;
  void enableWBR(bool on) override;
  void enableWBG(bool on) override;
  void enableWBB(bool on) override;
  void enableWBMode(bool on) override;
  bool isManual() override;
  void setWBMode(int mode) override;

  QPushButton* defaultsButton;
  QPushButton* onePushButton;
  QButtonGroup* modeGroup;
  QRadioButton* autoRadio;
  QRadioButton* manualRadio;
  QRadioButton* regionRadio;

 private slots:
  void onRadioClickedWB();

 private:
  void enableGain(int i, bool on);
  QWidget* m_pParent;
  bool twoMode;
};

class HvROIWBPanel : public HvGainWBPanel {
  Q_OBJECT
 public:
  explicit HvROIWBPanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/wb.png", "ids_whitebalance", m_pParent); }
  void initGroupBox() override;
  void enableBtnDft(bool on) override;
  void enableWBR(bool on) override;
  void enableWBG(bool on) override;
  void enableWBB(bool on) override;
  void enableWBMode(bool on) override;
  void setAutoWB(int mode) override;
  bool isManual() override;
  bool isROi() override;

  QRadioButton* autoRadio;
  QRadioButton* manualRadio;
  QRadioButton* regionRadio;
  QPushButton* defaultsButton;

 private slots:
  void onWBRadioClicked();

 private:
  QWidget* m_pParent;
};
