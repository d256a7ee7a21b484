/*
 * Holds the title strip of a dock, the side bar that shows one panel at a time in a pop-up, and
 * the bar that switches stitching and focus stacking. In the side bar, addItem pairs each panel
 * with a checkable action, and a click finds the panel by the action's position. The processing
 * bar keeps an on/off flag per mode and reports every change with the same signal.
 */
#include "hv_bars.h"

#include <QAction>
#include <QActionGroup>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QMetaMethod>
#include <QPushButton>
#include <QVBoxLayout>

#include "hv_panel.h"
#include "map_loader.h"

HvDockTitle::HvDockTitle(eDockType dockType, QWidget* parent)
    : QWidget(parent), type(dockType), button(new QPushButton(QIcon(":/images/hide.png"), QString(), this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  button->setStyleSheet("border: 0px");
  button->setMinimumSize(20, 20);
  row->addWidget(button, 0, Qt::AlignRight);
  connect(button, &QPushButton::clicked, this, &HvDockTitle::hideDock);
}

void HvDockTitle::onClickClose() {
  if (auto* dock = qobject_cast<QDockWidget*>(parentWidget())) dock->close();
  emit closeDock(type);
}

HvDockBar::HvDockBar(QWidget* parent) : QToolBar(parent), group(new QActionGroup(this)) {
  setObjectName("dockBar");
  group->setExclusive(true);
  connect(group, &QActionGroup::triggered, this, &HvDockBar::onActionTriggered);
  createToolBar();
  // The pop-up floats over the window beside the bar; a bar without a window keeps it as its own child.
  pop = new QWidget(parent ? parent : this);
  pop->setObjectName("dockBarPopup");
  pop->setAutoFillBackground(true);
  popLayout = new QVBoxLayout(pop);
  popLayout->setSizeConstraint(QLayout::SetFixedSize);
  popLayout->setContentsMargins(1, 1, 1, 1);
  pop->hide();
}

void HvDockBar::createToolBar() {
  setIconSize(QSize(20, 20));
  setFloatable(false);
  setMovable(false);
  setAllowedAreas(Qt::LeftToolBarArea);
  setOrientation(Qt::Vertical);
  showDock = addAction(QIcon(":/images/show.png"), QString());
  connect(showDock, &QAction::triggered, this, &HvDockBar::onHide);
  addSeparator();
  // An empty, disabled action marks the place where panels go in; addItem inserts before it, so
  // they appear in the order added.
  insertion = addAction(QString());
  insertion->setEnabled(false);
}

// The action and the panel are appended together because onActionTriggered uses one index for both
// lists; adding to only one would open the wrong panel.
void HvDockBar::addItem(HvPanel* panel) {
  if (!panel) return;
  auto* action = new QAction(HvPanel::initIcon(panel->m_iconPath), panel->m_title, this);
  action->setCheckable(true);
  action->setChecked(false);
  group->addAction(action);
  insertAction(insertion, action);
  panels.append(panel);
}

QList<QAction*> HvDockBar::panelActions() const { return group->actions(); }

// Lines the pop-up up with its action, moved up if it would pass the bar's lower end. With a bar
// 600 high, an action at 550 and a pop-up 200 high, 750 is too far, so y becomes 400.
QPoint HvDockBar::popupPosition(int barWidth, int barHeight, int actionTop, int popupHeight) {
  int y = actionTop;
  if (y + popupHeight > barHeight) y = barHeight - popupHeight;
  return {barWidth + 2, y};
}

void HvDockBar::onActionTriggered(QAction* action) {
  const int b = static_cast<int>(group->actions().indexOf(action));
  if (b < 0 || b >= panels.size()) return;
  for (HvPanel* p : panels) p->hide();
  action->setChecked(false);
  pop->hide();
  HvPanel* chosen = panels[b];
  // Clicking another action swaps the panel; clicking the open one again leaves everything hidden,
  // as the lines above have already done.
  if (current != chosen) {
    action->setChecked(true);
    pop->show();
    popLayout->addWidget(chosen);
    chosen->show();
    // The pop-up must take its new panel's size first, since its height decides the position.
    pop->adjustSize();
    const QPoint at = popupPosition(width(), height(), actionGeometry(action).top(), pop->height());
    pop->move(mapToParent(at));
    pop->raise();
    current = chosen;
  } else {
    current = nullptr;
  }
  // The histogram panel starts or stops the live histogram by whether it is on screen.
  const int signal = chosen->metaObject()->indexOfSignal("histPanelHideStatusChanged(int)");
  // Looking the signal up by name spares the bar from knowing the panel's class; other panels give
  // -1. It goes out last, when the panel's visibility is settled.
  if (signal >= 0) chosen->metaObject()->method(signal).invoke(chosen, Qt::DirectConnection, Q_ARG(int, 9));
}

void HvDockBar::onHide() {
  for (QAction* a : group->actions()) a->setChecked(false);
  hide();
  // An open pop-up would otherwise stay over the views with its panel gone back to the dock.
  pop->hide();
  current = nullptr;
  emit sideBarHidden(false);
}

void HvDockBar::resetBar() {
  pop->hide();
  // The loop runs over a copy of the list, so removing actions does not disturb it. The panels
  // themselves are only forgotten, not deleted.
  for (QAction* a : group->actions()) {
    group->removeAction(a);
    removeAction(a);
    delete a;
  }
  panels.clear();
  current = nullptr;
}

HvAdvBar::HvAdvBar(QWidget* parent) : QToolBar(parent) {
  setObjectName("advBar");
  setIconSize(QSize(22, 22));
  setAllowedAreas(Qt::TopToolBarArea);
  setFloatable(false);
  evfAction = addAction(QIcon(":/images/evf.svg"), tr_key("ids_stitch"));
  evfAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
  edfAction = addAction(QIcon(":/images/edf.svg"), tr_key("ids_edf"));
  edfAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
  evfAction->setEnabled(false);
  edfAction->setEnabled(false);
  connect(evfAction, &QAction::triggered, this, &HvAdvBar::onEVFActionClicked);
  connect(edfAction, &QAction::triggered, this, &HvAdvBar::onEDFActionClicked);
}

// The same signal means start and stop, so the receiver must tell them apart by state. The other
// mode's action is disabled while this one is on.
void HvAdvBar::onEVFActionClicked() {
  evfOn = !evfOn;
  edfAction->setEnabled(!evfOn);
  emit process(eAdvStitch);
}

void HvAdvBar::onEDFActionClicked() {
  edfOn = !edfOn;
  evfAction->setEnabled(!edfOn);
  emit process(eAdvEdf);
}

void HvAdvBar::enableAdv(bool enable) {
  evfAction->setEnabled(enable);
  edfAction->setEnabled(enable);
}

// Ends a running mode as a second click would, clearing the flag before the signal so that a
// receiver reading it sees the mode off. With nothing running it emits nothing.
void HvAdvBar::reset() {
  if (evfOn) {
    evfOn = false;
    emit process(eAdvStitch);
  } else if (edfOn) {
    edfOn = false;
    emit process(eAdvEdf);
  }
}
