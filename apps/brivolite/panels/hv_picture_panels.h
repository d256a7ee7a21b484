// The panels of picture adjustments: hue, saturation, brightness, contrast and gamma; colour, grey or
// negative output; sharpness and denoise. Their setters move the sliders like a drag, so a changed
// position reaches the camera.
#pragma once

#include "hv_panel.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

class HvColorPanel : public HvPanel {
  Q_OBJECT
 public:
  // Sets up a page whose controls are public, so outside code can reach a slider or label directly
  // as well as through the setters, the position getters and the signals.
  explicit HvColorPanel(QWidget* parent);
  // Hands m_pParent on, so that member must be set before this runs. A virtual call made from the
  // base class constructor would not reach this override.
  void initNavBar() override { makeNavBar(":/images/color.png", "ids_coloradjust", m_pParent); }
  void initGroupBox() override;
  // Limits arrive unsigned and are read back as signed, so negative ones pass through.
  void setHueValue(unsigned int value, unsigned int min, unsigned int max);
  // With a 32-bit int, a limit of -255 travels as 4294967041 and becomes -255 again once converted
  // to int. Compare limits only after that conversion: as unsigned numbers, negative ones look
  // larger than all positive ones.
  void setSatValue(unsigned int value, unsigned int min, unsigned int max);
  void setBriValue(unsigned int value, unsigned int min, unsigned int max);
  void setContValue(unsigned int value, unsigned int min, unsigned int max);
  void setGammaValue(unsigned int value, unsigned int min, unsigned int max);
  int getHueSliderPos() const;
  int getSatSliderPos() const;
  int getBriSliderPos() const;
  int getContSliderPos() const;
  int getGammaSliderPos() const;
  void SetHueLabel(int v);
  void SetSatLabel(int v);
  void SetBriLabel(int v);
  void SetContLabel(int v);
  void SetGammaLabel(int v);
  void enableHue(bool on);
  void enableSat(bool on);
  void enableBri(bool on);
  void enableCont(bool on);
  void enableGamma(bool on);
  void enableDefBtn(bool on);

  // None of these pointers has an initialiser here, so nothing may read them before the code that
  // builds the controls has run.
  QPushButton* defaultsButton;
  QSlider* hueSlider;
  QLabel* hueValue;
  QSlider* satSlider;
  QLabel* satValue;
  QSlider* briSlider;
  QLabel* briValue;
  QSlider* conSlider;
  QLabel* conValue;
  QSlider* gamSlider;
  QLabel* gamValue;

 signals:
  // Press and release carry no argument, so a receiver cannot tell from the signal which slider
  // was touched; the value signals below are separate for each slider.
  void sliderPressed();
  void sliderReleased();
  void clickedColorDft(bool checked);
  void valueHueChanged(int value);
  void valueSatChanged(int value);
  void valueBriChanged(int value);
  void valueConChanged(int value);
  void valueGamChanged(int value);

 private slots:
  void onValueChangedHue(int v);
  void onValueChangedSat(int v);
  void onValueChangedBri(int v);
  void onValueChangedContrast(int v);
  void onValueChangedGamma(int v);

 private:
  QWidget* m_pParent;
};

class HvChromaPanel : public HvPanel {
  Q_OBJECT
 public:
  // The switch is given once, at construction; no other method takes one like it.
  HvChromaPanel(QWidget* parent, bool withNegative);
  void initNavBar() override { makeNavBar(":/images/mode.png", "ids_colorgray", m_pParent); }
  void initGroupBox() override;
  bool IsPolyMode() const;
  // A bool can only tell colour from not colour; choosing negative takes setColorMode(2).
  void setColorModeChecked(bool colour);
  // 2 negative, 1 grey, anything else colour.
  void setColorMode(int mode);

  QRadioButton* colorRadio;
  QRadioButton* grayRadio;
  QRadioButton* negRadio;
  QButtonGroup* group;

 signals:
  void clickedColorMode(int mode, bool colour);

 private slots:
  void onClickedColorMode();

 private:
  QWidget* m_pParent;
  bool negative;
};

class HvMiscPanel : public HvPanel {
  Q_OBJECT
 public:
  explicit HvMiscPanel(QWidget* parent);
  void initNavBar() override { makeNavBar(":/images/misc.png", "ids_misc", m_pParent); }
  void initGroupBox() override;
  // Limits are plain int here, unlike in the colour panel, so negative ones need no conversion.
  void setSharpnessValue(int value, int min, int max);
  void setDenoiseValue(int value, int min, int max);
  int getSharpnessSliderPos() const;
  int getDenoiseSliderPos() const;
  void setSharpnessLabel(int v);
  void setDenoiseLabel(int v);
  void enableSharpness(bool on);
  void enableDenoise(bool on);

  QLabel* srpName;
  QSlider* srpSlider;
  QLabel* srpValue;
  QLabel* denName;
  QSlider* denSlider;
  QLabel* denValue;
  QPushButton* defaultsButton;

 signals:
  void valueSharpnessChanged(int value);
  void valueDenoiseChanged(int value);
  void clickedMiscDefault();

 private slots:
  void onValueSharpnessChanged(int v);
  void onValueDenoiseChanged(int v);

 private:
  QWidget* m_pParent;
};
