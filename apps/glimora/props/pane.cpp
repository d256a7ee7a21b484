/*
 * Joins a property grid and a property list in one docking pane and carries changes both ways.
 * Edits and button presses in the grid reach the list through callbacks on the item collection;
 * measurement events, shape changes and view switches come in through the pane interface. While
 * the pane is hidden, shape changes and view switches are dropped, and the list is told of each
 * show and hide.
 */
#include "props/pane.h"

#include <QInputDialog>
#include <QMainWindow>
#include <QTimer>
#include <QVBoxLayout>

#include "measure/shape.h"
#include "platform/display_list.h"
#include "table/pane.h"

namespace props {

namespace {
// The first pane built, not owned here; a later one does not replace it.
CPropertyPane* g_pane = nullptr;
}

// Titled apart from the measurement pane (whose title is "ids_sheet"), as the View menu names it.
CPropertyPane::CPropertyPane(QWidget* parent) : CDockablePane(kPropertyPaneId, Tr("ids_propertypane"), parent) {
  auto* host = new QWidget(this);
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(1, 1, 1, 1);
  grid_ = new grid::CPropertyGridCtrl(items_, host);
  grid_->SetBoolLabels(Tr("ids_true"), Tr("ids_false"));
  layout->addWidget(grid_);
  setWidget(host);
  list_.CreateGrid();
  items_.onChanged = [this](grid::PropertyItem& item) { list_.OnPropertyChanged(&item); };
  // The buttons post their message: the dialog runs once the click is over.
  items_.onButton = [this](grid::PropertyItem&, UINT message) {
    // With this as the timer's context, a pane destroyed before the call drops it.
    QTimer::singleShot(0, this, [this, message] {
      if (message == EditDialogMessage()) list_.OnEditDialog();
      else if (message == EditNameMessage()) list_.OnEditName();
    });
  };
  list_.nameDialog = [this](HWND, const WString& name) -> std::optional<WString> {
    bool ok = false;
    const QString t = QInputDialog::getText(this, WToQt(Tr("ids_name")), WToQt(Tr("ids_name")), QLineEdit::Normal,
                                            WToQt(name), &ok);
    if (!ok) return std::nullopt;
    // Cancel gives no value, while an emptied box gives an empty name; longer names are cut to 62
    // characters.
    return QtToW(t).substr(0, 62);
  };
  if (!g_pane) g_pane = this;
}

CPropertyPane::~CPropertyPane() {
  if (g_pane == this) g_pane = nullptr;
  // The hub must not keep a pointer to a dead pane, but another pane's registration is left alone.
  if (table::MeasurementPane() && table::MeasurementPane()->Hub().PropertyPanes() == this)
    table::MeasurementPane()->Hub().SetPropertyPanes(nullptr);
}

void CPropertyPane::OnMeasureEvent(CMeasureManager*, int event, const void* info) {
  // Forwarded even when hidden, with the visibility passed along for the list to weigh.
  list_.OnMeasureEvent(event, isVisible(), info);
}

void CPropertyPane::OnShapeChanged(Shape&, bool light) {
  if (isVisible()) list_.UpdateObject(light);
}

void CPropertyPane::OnCurrentManagerChanged() {
  if (isVisible()) list_.UpdateSelection();
}

void CPropertyPane::OnPaneColors(COLORREF text, COLORREF background, COLORREF line) {
  grid_->SetColors(QColorOf(background), QColorOf(text), QColorOf(line), QColorOf(line));
}

void CPropertyPane::showEvent(QShowEvent* e) {
  CDockablePane::showEvent(e);
  list_.OnShowWindow(true);
}
void CPropertyPane::hideEvent(QHideEvent* e) {
  CDockablePane::hideEvent(e);
  list_.OnShowWindow(false);
}

CPropertyPane* PropertyPane() { return g_pane; }

CPropertyPane* CreatePropertyPane(QMainWindow& frame, CDockablePane* tabHost) {
  auto* pane = new CPropertyPane(&frame);
  frame.addDockWidget(Qt::RightDockWidgetArea, pane);
  if (tabHost) pane->AttachToTabWnd(tabHost, &frame, false);
  if (table::MeasurementPane()) table::MeasurementPane()->Hub().SetPropertyPanes(pane);
  return pane;
}

}  // namespace props
