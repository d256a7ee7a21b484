// The measurement tool bar: tools (some behind a drop-down), scale bar, calibration, layer or burn, export,
// and the unit and magnification choices. It only emits; the main window acts in the current view.
#pragma once

#include <QAction>
#include <QList>
#include <QToolBar>

#include "measure_types.h"

// Declares the tool numbers, the action that carries one, and the bar that arranges those actions.
// An HvAction may stand for several tools, and its number changes when one is picked from its
// menu. The bar reports through signals and keeps only the state its controls show, so a caller
// sets that state with the setters and listens for changes.
class QActionGroup;
class QComboBox;
class QMenu;

// Tool of a bar action; 28-31 move the selection by a pixel, 32 deletes it.
enum eActType : int {
  // The values count up from 0 to eActText at 23, so a name put in between shifts the ones after
  // it.
  eActSelect = 0,
  eActPoint,
  eActAngle,
  eAct4PtAngle,
  eActArrow,
  eActLine,
  eActHLine,
  eActVLine,
  eActParallel,
  eActTwoParallels,
  eActVertical,
  eAct4PtVertical,
  eActArc,
  eActCurve,
  eActRect,
  eActEllipse,
  eActCircle,
  eAct2PtCircle,
  eAct3PtCircle,
  eActTwoCircles,
  eAct3PtTwoCircles,
  eActAnnulus,
  eActPolygon,
  eActText,
  // These have fixed values apart from the run above and no button in the bar's tool list.
  eActMoveLeft = 28,
  eActMoveRight = 29,
  eActMoveUp = 30,
  eActMoveDown = 31,
  eActDelete = 32
};

class HvAction : public QAction {
  Q_OBJECT
 public:
  HvAction(int tool, QWidget* parent);
  HvAction(int tool, const QList<int>& tools, const QList<QIcon>& icons, QWidget* parent);
  int tool() const { return m_tool; }
  // Null for an action without a menu.
  QActionGroup* menuGroup() const { return m_group; }
 public slots:
  void onTriggered(QAction* a);

 private:
  // The tool a click reports now; onTriggered replaces it when an alternative is picked.
  int m_tool;
  QMenu* m_menu = nullptr;
  QActionGroup* m_group = nullptr;
};

class HvMeasureBar : public QToolBar {
  Q_OBJECT
 public:
  explicit HvMeasureBar(QWidget* parent = nullptr);
  void enableBtn(bool on);
  void setEnable(bool on);
  void setSelectMode();
  void setUnitIndex(const int& index);
  void setMagnifyIndex(const int& index);
  void addCalibrations(const QList<Calibration>& list);
  void resetMagnifyItem();
  void setWithLayer(const bool& on);
  bool withLayer() const { return m_withLayer; }
  int magnifyIndex() const;
  int currentUnitIndex() const;

  QActionGroup* toolGroup() const { return m_tools; }
  // In bar order, with the select tool first.
  QList<HvAction*> toolActions() const { return m_toolActions; }
  QAction* scaleBarAction() const { return m_scaleBar; }
  QAction* calibrationAction() const { return m_calibration; }
  QAction* layerAction() const { return m_layer; }
  QAction* exportAction() const { return m_export; }
  QAction* deleteAllAction() const { return m_deleteAll; }
  QComboBox* unitBox() const { return m_unit; }
  QComboBox* magnifyBox() const { return m_magnify; }

 signals:
  void curUnitChanged(int index);
  // Can carry -1 for a moment while the list is being refilled.
  void curMagnifyChanged(int index);
  void clicked(int tool);
  void scaleBarClicked();
  void calibrationClicked();
  void deleteAllClicked();
  void exportClicked();
  // Carries the new state after a click: true for layer mode, false for burn mode.
  void saveWithLayer(bool withLayer);

 public slots:
  void onActionClicked(QAction* a);
  void onLayerClicked();

 private:
  void showLayer();

  // The starting value matches the icon and tip the constructor gives m_layer.
  bool m_withLayer = true;
  QActionGroup* m_tools;
  QList<HvAction*> m_toolActions;
  QAction* m_scaleBar;
  QAction* m_calibration;
  QAction* m_layer;
  QAction* m_deleteAll;
  QAction* m_export;
  QComboBox* m_unit;
  QComboBox* m_magnify;
};
