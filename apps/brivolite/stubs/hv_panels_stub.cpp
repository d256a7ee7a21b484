/*
 * Builds bars and dialog parts from plain Qt widgets and turns their clicks into signals. In the
 * processing bar an action's position is its mode number; the click handler and reset() both emit
 * it, so checking and unchecking send the same signal.
 */
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "hv_panels.h"
#include "hv_save_panel.h"
#include "lib_loader.h"
#include "map_loader.h"

HvDockBar::HvDockBar(QWidget* parent) : QToolBar(parent) {
  setObjectName("dockBar");
  setOrientation(Qt::Vertical);
}

void HvDockBar::addItem(HvPanel* panel) {
  QAction* a = addAction(panel->windowIcon(), panel->windowTitle());
  a->setCheckable(true);
}

HvDockTitle::HvDockTitle(int, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 2, 2, 2);
  row->addWidget(new QLabel(tr_key("ids_camera"), this));
  row->addStretch();
  auto* hide = new QToolButton(this);
  hide->setArrowType(Qt::LeftArrow);
  hide->setAutoRaise(true);
  row->addWidget(hide);
  connect(hide, &QToolButton::clicked, this, &HvDockTitle::hideDock);
}

HvAdvBar::HvAdvBar(QWidget* parent) : QToolBar(parent) {
  setObjectName("advBar");
  setIconSize(QSize(22, 22));
  int mode = 0;  // 0 live stitching, 1 focus stacking
  for (const char* key : {"ids_stitch", "ids_edf"}) {
    QAction* a = addAction(tr_key(key));
    a->setCheckable(true);
    // mode is captured by value, so each action keeps its own number although the loop goes on
    // counting.
    connect(a, &QAction::triggered, this, [this, mode] { emit process(mode); });
    ++mode;
  }
}

void HvAdvBar::reset() {
  const QList<QAction*> modes = actions();
  for (int i = 0; i < modes.size(); ++i) {
    if (!modes[i]->isChecked()) continue;
    // setChecked() does not fire triggered, so process has to be emitted by hand, after the
    // uncheck.
    modes[i]->setChecked(false);
    emit process(i);
  }
}

void HvAdvBar::enableAdv(bool on) {
  for (QAction* a : actions()) a->setEnabled(on);
}

HvTriggerOptionDlg::HvTriggerOptionDlg(QWidget* parent) : QDialog(parent), save(new HvSavePanel(false, this)) {
  // As a child outside any layout it would otherwise appear on top of the dialog's content.
  save->hide();
}

void HvTriggerOptionDlg::setParams(const SSParam& p) {
  params = p;
  save->setParams(p);
}
