// The layer pane: the current manager's layers in a list (visible box, current mark, name) under a tool bar
// of the layer commands. It hears the measurement events before the other panes.
#pragma once

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>

#include <map>

#include "measure/services.h"
#include "widgets/controls.h"

class CMainFrame;

class CLayerPane final : public CDockablePane, public IMeasurePanes {
 public:
  explicit CLayerPane(QWidget* parent = nullptr);
  ~CLayerPane() override;

  void OnMeasureEvent(CMeasureManager* manager, int event, const void* info) override;
  void OnShapeChanged(Shape&, bool) override {}
  void OnCurrentManagerChanged() override { Reload(); }
  void OnPaneColors(COLORREF text, COLORREF background, COLORREF) override { SetListColors(list_, text, background); }

  QTreeWidget* List() { return list_; }
  QToolBar* ToolBar() { return bar_; }
  // The rows again from the current manager, and the commands' states.
  void Reload();
  void RunCommand(int command);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  bool OnShowControlBarMenu(QMenu& menu) override {
    LocalizePaneMenu(menu);
    return true;
  }

 private:
  int SelectedRow() const;
  void UpdateCommands();
  void OnClicked(QTreeWidgetItem* item, int column);
  void OnContextMenu(const QPoint& at);

  QToolBar* bar_;
  QTreeWidget* list_;
  std::map<int, QAction*> actions_;
  bool reloading_ = false;
  int menuRow_ = -1;  // the row last right-clicked

 public:
  // The context menu while it is open (tests and pictures).
  QMenu* contextMenu_ = nullptr;
};

// Makes the layer pane, docks it in the frame and routes the measurement events to it.
CLayerPane* CreateLayerPane(CMainFrame& frame);
CLayerPane* LayerPane();
