// The property pane: a docking pane holding the property grid of the current manager's selection. It hangs
// on the measurement panes' event hub after the measurement list.
#pragma once

#include "measure/services.h"
#include "props/list.h"
#include "widgets/controls.h"
#include "widgets/propgrid.h"

class QMainWindow;

namespace props {

constexpr int kPropertyPaneId = 12;

class CPropertyPane final : public CDockablePane, public IMeasurePanes {
 public:
  explicit CPropertyPane(QWidget* parent = nullptr);
  ~CPropertyPane() override;
  CPropertyList& List() { return list_; }
  grid::CPropertyGridCtrl& Grid() { return *grid_; }
  grid::PropertyGridItems& Items() { return items_; }

  // IMeasurePanes
  void OnMeasureEvent(CMeasureManager* manager, int event, const void* info) override;
  void OnShapeChanged(Shape& shape, bool light) override;
  void OnCurrentManagerChanged() override;
  void OnPaneColors(COLORREF text, COLORREF background, COLORREF line) override;

 protected:
  bool OnShowControlBarMenu(QMenu& menu) override {
    LocalizePaneMenu(menu);
    return true;
  }
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  grid::PropertyGridItems items_;
  CPropertyList list_{items_};
  grid::CPropertyGridCtrl* grid_;
};

// The process-wide pane, or null.
CPropertyPane* PropertyPane();
// Makes the pane, docks it as a tab beside the host pane (or on the right) and hangs it on the hub.
CPropertyPane* CreatePropertyPane(QMainWindow& frame, CDockablePane* tabHost);

}  // namespace props
