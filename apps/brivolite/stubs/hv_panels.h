// Stand-ins for the side bars until they are built: the dock bar, the dock title, the stitching and focus-stacking bar,
// and the trigger-options and time-lapse dialogs.
#pragma once

#include <QDialog>
#include <QList>
#include <QToolBar>
#include <QWidget>

#include "hv_ctrl_panel.h"
#include "hv_panel.h"
#include "save_rules.h"
#include "shell_types.h"

class QLabel;
class QListWidget;
class HvSavePanel;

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
  explicit HvTriggerOptionDlg(QWidget* parent = nullptr);
  void setTriggerShowMode(int mode) { showMode = mode; }
  void setParams(const SSParam& p);
  // The dialog's own saving page, which names triggered images saved to files.
  HvSavePanel* savePanel() const { return save; }
  void setIOSupp(bool on) { ioSupported = on; }
  void setIOParam(const IOParam& p) { ioParam = p; }

  int showMode = 0;
  SSParam params;
  bool ioSupported = false;
  IOParam ioParam;

 signals:
  void counterReset();

 private:
  HvSavePanel* save;
};

class HvAutoCaptureDlg : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;
  void setParams(const SSParam& p) { params = p; }
  SSParam params;
  int intervalSeconds = 0;  // 0: every frame
  int imageCount = -1;      // -1: the count field is off
};
