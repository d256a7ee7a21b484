// Stand-ins for the camera column and the side bars until the camera panels are built: the camera control
// panel with its signals and slots, the dock bar, the dock title, the stitching and focus-stacking bar, and
// the trigger-options and time-lapse dialogs.
#pragma once

#include <QDialog>
#include <QList>
#include <QToolBar>
#include <QWidget>

#include "save_rules.h"
#include "shell_types.h"

class QLabel;
class QListWidget;

class HvPanel : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  virtual void reset(bool /*forDockBar*/) {}
};

class HvCtrlPanel : public QWidget {
  Q_OBJECT
 public:
  explicit HvCtrlPanel(QWidget* parent = nullptr);
  QList<HvPanel*> visiblePanels() const { return {}; }
  int hotPlugCount = 0;  // hot-plug notices handled
  QList<QPair<uint, uint>> netEvents;

 public slots:
  void notifyEvent(uint event, uint value);
  void onEventHotPlug(const QString& id);
  void onQuickSaveImage() {}
  void onProcess(int /*mode*/) {}
  void closeView(int /*viewType*/) {}

 signals:
  void notifyFpsInfo(const QString& text);
  void notifyRecordInfo(const QString& text);
  void notifyTempInfo(const QString& text);
  void notifyProfileInfo();
  void errorOccured(int error);
  void warnOccured(int warning);
  void openTriggerOptionDlg();
  void autoCaptureFinished();
  void eventHotPlug(const QString& id);

 private:
  void enumerate();
  QListWidget* cameraList;
};

class HvDockBar : public QToolBar {
  Q_OBJECT
 public:
  explicit HvDockBar(QWidget* parent = nullptr);
  void resetBar() { clear(); }
  void addItem(HvPanel* panel);

 signals:
  void sideBarHidden(bool hidden);
};

class HvDockTitle : public QWidget {
  Q_OBJECT
 public:
  HvDockTitle(int dockType, QWidget* parent = nullptr);

 signals:
  void hideDock();
};

class HvAdvBar : public QToolBar {
  Q_OBJECT
 public:
  explicit HvAdvBar(QWidget* parent = nullptr);
  // Unchecks an active mode and reports it, so that it stops.
  void reset();
  void enableAdv(bool on);

 signals:
  void process(int mode);
};

class HvTriggerOptionDlg : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;
  void setTriggerShowMode(int mode) { showMode = mode; }
  void setParams(const SSParam& p) { params = p; }
  void setIOSupp(bool on) { ioSupported = on; }
  void setIOParam(const IOParam& p) { ioParam = p; }

  int showMode = 0;
  SSParam params;
  bool ioSupported = false;
  IOParam ioParam;

 signals:
  void counterReset();
};

class HvAutoCaptureDlg : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;
  void setParams(const SSParam& p) { params = p; }
  SSParam params;
};
