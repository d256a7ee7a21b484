// The measurement pane: a docking pane with a vertical tool bar (the Excel, CSV and HTML exports, the record
// file, the show sub-objects switch, the table settings) and the measurement list over its model; the
// header's menu hides columns and applies column presets.
#pragma once

#include <QTableView>
#include <QToolBar>

#include <functional>

#include "widgets/controls.h"
#include "table/listmodel.h"

class CMainFrame;

namespace table {

class CMeasurementPane : public CDockablePane {
 public:
  explicit CMeasurementPane(QWidget* parent = nullptr);
  ~CMeasurementPane() override;

  MeasureListModel& Model() { return model_; }
  QTableView* List() { return list_; }
  QToolBar* ToolBar() { return bar_; }
  MeasurePanesHub& Hub() { return hub_; }
  // The tool bar's commands (30327 HTML, 31565 Excel, 31566 CSV, 31567 record, 31584 sub-objects, 30338
  // settings) and the header menu's (31575 hide, 31600 + i preset i).
  void RunCommand(int id);
  // The column layout shown again: titles, widths and the shown columns.
  void InitColumns();
  // Scrolls the list to the current object.
  void ShowCurrentObject();
  // The list's widths back into the layout.
  void SaveColumnWidths();

  int rightClickedColumn = -1;

 protected:
  bool OnShowControlBarMenu(QMenu& menu) override;

 private:
  void ShowHeaderMenu(const QPoint& at);
  void UpdateCommands();

  MeasureListModel model_;
  MeasurePanesHub hub_;
  QTableView* list_;
  QToolBar* bar_;
};

CMeasurementPane* MeasurementPane();
// The measurement defaults sheet at a page (its area installs it); without it the settings command shows
// the measurement list page alone.
void SetMeasureDefaultsSheet(std::function<void(int page, QWidget* parent)> sheet);
// Makes the measurement pane, docks it beside the tab host and routes the measurement events to it.
bool CreateMeasurePanes(CMainFrame& frame, CDockablePane* tabHost, int width);

}  // namespace table
