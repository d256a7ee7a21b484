// The two modal dialogs the main window builds once and opens again and again: the trigger options (what
// becomes of each triggered image, and the camera's input/output lines) and the time-lapse capture (when and
// how many images, and where they are saved). Each run starts from what the window hands in; only OK writes
// back, and the window reads the results after exec().
#pragma once

#include <QDialog>

#include "save_rules.h"
#include "shell_types.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class HvSavePanel;

class HvTriggerOptionDlg : public QDialog {
  Q_OBJECT
 public:
  explicit HvTriggerOptionDlg(QWidget* parent = nullptr);

  void setParams(const SSParam& params);
  void setTriggerShowMode(const eTriggerShowMode& mode);
  void setIOSupp(const bool& supported);
  void setIOParam(const IOParam& param);

  eTriggerShowMode triggerShowMode() const { return showMode; }
  const IOParam& ioParam() const { return io; }
  HvSavePanel* savePanel() const { return save; }
  bool ioShown() const { return ioFlag; }

  void setLineSelect(int line);
  void setGpioMode(int mode);
  void setOutputMode(int mode);

  QTabWidget* tabs = nullptr;
  QWidget* sequencePage = nullptr;
  QWidget* ioPage = nullptr;
  QButtonGroup* modeGroup = nullptr;
  QComboBox* lineBox = nullptr;
  QComboBox* gpioModeBox = nullptr;
  QComboBox* inputActivationBox = nullptr;
  QComboBox* outputInverterBox = nullptr;
  QComboBox* outputModeBox = nullptr;
  QComboBox* strobeDelayModeBox = nullptr;
  QComboBox* counterSourceBox = nullptr;
  QComboBox* pwmSourceBox = nullptr;
  QSpinBox* debouncerBox = nullptr;
  QSpinBox* triggerDelayBox = nullptr;
  QSpinBox* strobeDelayTimeBox = nullptr;
  QSpinBox* strobeDurationBox = nullptr;
  QSpinBox* userValueBox = nullptr;
  QSpinBox* counterValueBox = nullptr;
  QLabel* formatLabel = nullptr;
  QPushButton* resetButton = nullptr;
  QPushButton* okButton = nullptr;
  QPushButton* cancelButton = nullptr;

 signals:
  void counterReset();

 public slots:
  void onTriggerModeClicked(int id);
  void onLsComboIndexChanged(int index) { setLineSelect(index); }
  void onGmComboIndexChanged(int index) { setGpioMode(index); }
  void onOmComboIndexChanged(int index) { setOutputMode(index); }
  void onAccept();

 private:
  void initSequencePanel();
  void initControlPanel();
  void checkModeRadio(int mode);

  bool ioFlag = true;
  HvSavePanel* save = nullptr;
  eTriggerShowMode showMode = eTriggerShowLive;
  IOParam io;
};

class HvAutoCaptureDlg : public QDialog {
  Q_OBJECT
 public:
  explicit HvAutoCaptureDlg(QWidget* parent = nullptr);

  void setParams(const SSParam& params);
  HvSavePanel* savePanel() const { return save; }
  // What the camera reads while a series runs: seconds between images, -1 for every frame; the number of
  // images, -1 for no limit.
  int interval() const;
  int count() const;

  QRadioButton* everyFrameRadio = nullptr;
  QRadioButton* intervalRadio = nullptr;
  QSpinBox* intervalBox = nullptr;
  QCheckBox* countCheck = nullptr;
  QSpinBox* countBox = nullptr;
  QPushButton* okButton = nullptr;
  QPushButton* cancelButton = nullptr;

 private slots:
  void capRadioToggled();
  void capNumCkbToggled(bool on);

 private:
  void initPanel();

  HvSavePanel* save = nullptr;
};
