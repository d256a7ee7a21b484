// Bars of the main window's frame: the camera dock's title bar, the slim vertical bar that stands in for the
// hidden camera dock and pops each control panel up beside its icon, and the tool bar that starts and stops
// live stitching and focus stacking.
#pragma once

#include <QPoint>
#include <QToolBar>
#include <QVector>
#include <QWidget>

#include "camera_param.h"

class QAction;
class QActionGroup;
class QPushButton;
class QVBoxLayout;
class HvPanel;

class HvDockTitle : public QWidget {
  Q_OBJECT
 public:
  enum eDockType : int { eDockNone = 0, eDockCamera = 1 };
  HvDockTitle(eDockType type, QWidget* parent = nullptr);

  QSize minimumSizeHint() const override { return {10, 20}; }
  QSize sizeHint() const override { return {10, 20}; }
  QPushButton* hideButton() const { return button; }

 signals:
  void hideDock();
  void closeDock(int type);

 public slots:
  void onClickClose();

 private:
  eDockType type;
  QPushButton* button;
};

class HvDockBar : public QToolBar {
  Q_OBJECT
 public:
  explicit HvDockBar(QWidget* parent = nullptr);

  void addItem(HvPanel* panel);
  void resetBar();
  // Where the pop-up goes, in the bar's own coordinates: 2 pixels right of the bar, level with the action's
  // top, moved up to end at the bar's bottom when it would reach below it.
  static QPoint popupPosition(int barWidth, int barHeight, int actionTop, int popupHeight);

  QWidget* popup() const { return pop; }
  HvPanel* currentPanel() const { return current; }
  QList<QAction*> panelActions() const;
  QAction* showAction() const { return showDock; }

 signals:
  void sideBarHidden(const bool& hidden);

 public slots:
  void onActionTriggered(QAction* action);
  void onHide();

 private:
  void createToolBar();

  QAction* insertion = nullptr;
  QWidget* pop = nullptr;
  HvPanel* current = nullptr;
  QActionGroup* group = nullptr;
  QVBoxLayout* popLayout = nullptr;
  QVector<HvPanel*> panels;
  QAction* showDock = nullptr;
};

class HvAdvBar : public QToolBar {
  Q_OBJECT
 public:
  explicit HvAdvBar(QWidget* parent = nullptr);

  void enableAdv(bool enable);
  // Stops the mode that is on, if any, by reporting it once more.
  void reset();
  bool stitching() const { return evfOn; }
  bool stacking() const { return edfOn; }

  QAction* evfAction = nullptr;
  QAction* edfAction = nullptr;

 signals:
  void process(eAdvMode mode);

 public slots:
  void onEVFActionClicked();
  void onEDFActionClicked();

 private:
  bool evfOn = false;
  bool edfOn = false;
};
