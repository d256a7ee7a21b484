/*
 * Closes views from the tab buttons, the context menu and double clicks, and marks titles. All of
 * these end in closeView, the one place that takes a page out and deletes it. closeWidgetAt and
 * closeAll settle the save question first, through the replaceable ask callback, and closeView
 * only carries out the answer. A view is asked about only if its saveEnabled returns true.
 */
#include "hv_tab_widget.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>

#include "hv_view.h"
#include "hv_widgets.h"
#include "map_loader.h"

HvTabWidget::HvTabWidget(QWidget* parent) : QTabWidget(parent) {
  setTabsClosable(true);
  setUsesScrollButtons(true);
  // The tab bar keeps the platform's look on this build; only the view area is styled.
  setStyleSheet("QStackedWidget{background-color:rgb(171,171,171);border:none;}");
  // Double clicks on a tab are delivered to the tab bar, so they are seen here only through a
  // filter.
  tabBar()->installEventFilter(this);
  connect(this, &QTabWidget::tabCloseRequested, this, &HvTabWidget::closeWidgetAt);

  tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* menu = new QMenu(tabBar());
  connect(menu->addAction(tr_key("nccls")), &QAction::triggered, this, &HvTabWidget::onCloseAct);
  connect(menu->addAction(tr_key("nccla")), &QAction::triggered, this, &HvTabWidget::onCloseOtherAct);
  connect(tabBar(), &QWidget::customContextMenuRequested, menu, [menu] { menu->popup(QCursor::pos()); });

  ask = [this](const QString& text, unsigned int buttons, unsigned int def) {
    HvMessageBox box(this, text, buttons, def);
    return box.display();
  };
}

HvView* HvTabWidget::viewAt(int index) const { return qobject_cast<HvView*>(widget(index)); }

void HvTabWidget::closeView(int index, bool save) {
  HvView* view = viewAt(index);
  view->closeView(save);
  // The view may have shown dialogs while closing, so its index is looked up again. removeTab
  // takes the page out but leaves it alive, hence the delete.
  removeTab(indexOf(view));
  delete view;
}

void HvTabWidget::closeWidgetAt(int index) {
  HvView* view = viewAt(index);
  if (!view) return;
  bool save = false;
  if (view->saveEnabled()) {
    const unsigned int answer = ask(tr_key("IDD_PROMTSAVE.com"), kMsgYes | kMsgNo | kMsgCancel, kMsgYes);
    // Cancel and a closed box both leave the tab as it is.
    if (answer != kMsgYes && answer != kMsgNo) return;
    save = answer == kMsgYes;
  }
  closeView(index, save);
}

bool HvTabWidget::closeAll(int except) {
  if (count() == 0) return true;
  unsigned int remembered = 0;
  // Runs from the last tab down, so a removal shifts neither the indices still to visit nor
  // `except`.
  for (int i = count() - 1; i >= 0; --i) {
    if (i == except) continue;
    HvView* view = viewAt(i);
    if (!view) continue;
    const bool unsaved = view->saveEnabled();
    unsigned int answer = remembered;
    if (!remembered && unsaved) {
      // Tab 0 is visited last, when a to-all answer would have no further tabs to cover.
      const unsigned int buttons =
          i == 0 ? (kMsgYes | kMsgNo | kMsgCancel) : (kMsgYes | kMsgNo | kMsgYesAll | kMsgNoAll | kMsgCancel);
      answer = ask(tr_key("IDD_PROMTSAVE.com"), buttons, kMsgYes);
      if (answer == kMsgYesAll || answer == kMsgNoAll) remembered = answer;
      if (answer != kMsgYes && answer != kMsgNo && answer != kMsgYesAll && answer != kMsgNoAll) return false;
    }
    // After a remembered yes-to-all, a view with nothing unsaved is still closed with save false.
    closeView(i, unsaved && (answer == kMsgYes || answer == kMsgYesAll));
  }
  return true;
}

void HvTabWidget::setToSave(const bool& modified) {
  const int index = currentIndex();
  QString title = tabText(index);
  // Without tabs the current index is -1 and its text is empty.
  if (title.isEmpty()) return;
  if (modified) {
    if (!title.endsWith('*')) title += '*';
  } else {
    title.remove('*');
  }
  setTabText(index, title);
}

void HvTabWidget::onCloseAct() { closeWidgetAt(currentIndex()); }

void HvTabWidget::onCloseOtherAct() { closeAll(currentIndex()); }

bool HvTabWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tabBar() && event->type() == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      const int index = tabBar()->tabAt(mouse->localPos().toPoint());
      if (index >= 0) closeWidgetAt(index);
      // A left double click is consumed even where it hits no tab.
      return true;
    }
  }
  return QTabWidget::eventFilter(watched, event);
}
