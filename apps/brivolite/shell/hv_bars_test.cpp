// The dock title, the dock bar with its pop-up and the stitching/focus-stacking bar headless, and the main
// window folding its camera column into the dock bar and back.
#include "hv_bars.h"

#include <gtest/gtest.h>

#include "window_test_support.h"

#include <QAction>
#include <QDockWidget>
#include <QGroupBox>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "hv_ctrl_panel.h"
#include "hv_panel.h"
#include "identity.h"
#include "lib_loader.h"
#include "main_window.h"
#include "map_loader.h"

namespace {

// A panel of known size with no device behind it, so the tests can compare the pop-up's place and
// the signal counts exactly.
class FixedPanel : public HvPanel {
  Q_OBJECT
 public:
  // initNavBar and initGroupBox read key and h, and a virtual call from the base constructor would
  // not reach these overrides, so initPanel runs in the body, once both members are set. The title
  // pointer is kept, not copied, which suits the string literals used here.
  explicit FixedPanel(const char* title, int height = 100) : HvPanel(nullptr), h(height), key(title) { initPanel(); }
  void initNavBar() override { makeNavBar(":/images/open.svg", key, nullptr); }
  void initGroupBox() override {
    m_pGroupBox = new QGroupBox;
    m_pGroupBox->setFixedSize(200, h);
  }

 signals:
  // Nothing in this class emits it, so the counts taken below show that it is raised from outside
  // on a panel that declares it.
  void histPanelHideStatusChanged(int type);

 private:
  int h;
  const char* key;
};

// In the first row the pop-up would end at 500 + 250 = 750 in a bar 600 high, so it moves up to
// 600 - 250 = 350; x is 30 + 2. In the last row 200 - 300 gives -100: the bottom edges still line
// up and the top is not held at 0.
TEST(DockBar, PopupIsPlacedBesideItsActionAndKeptInsideTheBar) {
  struct Case {
    int barWidth, barHeight, actionTop, popupHeight;
    QPoint at;
  } cases[] = {
      {30, 600, 500, 250, {32, 350}},  // would reach below the bar: ends at its bottom
      {30, 600, 100, 250, {32, 100}},
      {30, 600, 350, 250, {32, 350}},  // ends exactly at the bottom
      {24, 200, 40, 300, {26, -100}},  // taller than the bar
  };
  for (const Case& c : cases)
    EXPECT_EQ(HvDockBar::popupPosition(c.barWidth, c.barHeight, c.actionTop, c.popupHeight), c.at) << c.actionTop;
}

TEST(DockBar, AnIconOpensItsPanelASecondClickClosesItAnotherIconSwitches) {
  MapLoader ml;
  QMainWindow window;
  auto* bar = new HvDockBar(&window);
  window.addToolBar(Qt::LeftToolBarArea, bar);
  FixedPanel a("ids_flip"), b("ids_histogram");
  QSignalSpy histogram(&b, &FixedPanel::histPanelHideStatusChanged);
  // A null panel adds no action: the list below still has two.
  bar->addItem(nullptr);
  bar->addItem(&a);
  bar->addItem(&b);
  window.resize(800, 600);
  window.show();
  const QList<QAction*> actions = bar->panelActions();
  ASSERT_EQ(actions.size(), 2);
  // Panel actions sit between the separator and the empty, disabled insertion action.
  const QList<QAction*> all = bar->actions();
  // The show action has index 0 and the separator 1, so the first panel lands at 2.
  EXPECT_EQ(all.indexOf(actions[0]), 2);
  EXPECT_FALSE(all.last()->isEnabled());

  actions[0]->trigger();
  EXPECT_EQ(bar->currentPanel(), &a);
  EXPECT_TRUE(bar->popup()->isVisible());
  EXPECT_EQ(a.parentWidget(), bar->popup());
  EXPECT_TRUE(actions[0]->isChecked());
  // The pop-up's x is in its parent's coordinates, so the bar's point has to be mapped to the
  // window before the two can be compared.
  EXPECT_EQ(bar->popup()->x(), bar->mapToParent(QPoint(bar->width() + 2, 0)).x());

  actions[1]->trigger();
  EXPECT_EQ(bar->currentPanel(), &b);
  EXPECT_TRUE(a.isHidden());
  EXPECT_FALSE(actions[0]->isChecked());
  EXPECT_TRUE(actions[1]->isChecked());
  // The spy watches b alone, so opening a before did not count.
  EXPECT_EQ(histogram.count(), 1);

  actions[1]->trigger();
  EXPECT_EQ(bar->currentPanel(), nullptr);
  EXPECT_FALSE(bar->popup()->isVisible());
  EXPECT_FALSE(actions[0]->isChecked());
  EXPECT_FALSE(actions[1]->isChecked());
  EXPECT_EQ(histogram.count(), 2);  // reported on closing too
  ASSERT_EQ(histogram.at(1).at(0).toInt(), 9);

  // A panel is opened again so that the bar's own button has a pop-up to close.
  actions[0]->trigger();
  QSignalSpy hidden(bar, &HvDockBar::sideBarHidden);
  bar->showAction()->trigger();
  EXPECT_TRUE(bar->isHidden());
  EXPECT_FALSE(bar->popup()->isVisible());
  EXPECT_EQ(bar->currentPanel(), nullptr);
  EXPECT_FALSE(actions[0]->isChecked());
  ASSERT_EQ(hidden.count(), 1);
  // The signal carries false here. MainWindow::onShowSideDocks does not read the argument and
  // takes the signal itself as its cue.
  EXPECT_FALSE(hidden.at(0).at(0).toBool());

  bar->resetBar();
  EXPECT_TRUE(bar->panelActions().isEmpty());
  EXPECT_EQ(bar->actions().size(), 3);  // show, separator, insertion
}

TEST(DockTitle, HidesOrClosesItsDock) {
  QDockWidget dock;
  auto* title = new HvDockTitle(HvDockTitle::eDockCamera, &dock);
  dock.setTitleBarWidget(title);
  dock.show();
  EXPECT_EQ(title->sizeHint(), QSize(10, 20));
  QSignalSpy hide(title, &HvDockTitle::hideDock), closed(title, &HvDockTitle::closeDock);
  // The button just emits hideDock. Folding the dock away is up to the listener, in the program
  // MainWindow::onHideSideDocks, so the dock is still visible here.
  title->hideButton()->click();
  EXPECT_EQ(hide.count(), 1);
  EXPECT_TRUE(dock.isVisible());
  title->onClickClose();
  EXPECT_FALSE(dock.isVisible());
  ASSERT_EQ(closed.count(), 1);
  EXPECT_EQ(closed.at(0).at(0).toInt(), 1);
}

TEST(AdvBar, OneModeAtATimeAndResetStopsTheOneThatRuns) {
  MapLoader ml;
  HvAdvBar bar;
  EXPECT_FALSE(bar.evfAction->isEnabled());
  EXPECT_FALSE(bar.edfAction->isEnabled());
  EXPECT_EQ(bar.evfAction->shortcut(), QKeySequence("Ctrl+T"));
  EXPECT_EQ(bar.edfAction->shortcut(), QKeySequence("Ctrl+F"));
  bar.enableAdv(true);
  QList<int> modes;
  QObject::connect(&bar, &HvAdvBar::process, [&modes](eAdvMode m) { modes << m; });
  bar.evfAction->trigger();
  EXPECT_TRUE(bar.stitching());
  EXPECT_FALSE(bar.edfAction->isEnabled());
  bar.evfAction->trigger();
  EXPECT_FALSE(bar.stitching());
  EXPECT_TRUE(bar.edfAction->isEnabled());
  bar.edfAction->trigger();
  EXPECT_FALSE(bar.evfAction->isEnabled());
  // Starting and stopping emit the same mode, so a listener has to toggle or ask stitching() and
  // stacking(). On, off and the other mode on give three entries; reset adds the fourth for the
  // mode that still runs.
  EXPECT_EQ(modes, QList<int>({eAdvStitch, eAdvStitch, eAdvEdf}));
  bar.reset();
  EXPECT_FALSE(bar.stacking());
  EXPECT_EQ(modes.size(), 4);
  EXPECT_EQ(modes.last(), eAdvEdf);
  bar.reset();  // nothing runs: nothing to report
  EXPECT_EQ(modes.size(), 4);
}

class BarWindowTest : public WindowTest {};

TEST_F(BarWindowTest, ClosingAProcessingTabStopsItsModeAndWithoutACameraDisablesTheBar) {
  {
    MainWindow w;
    ASSERT_NE(w.advBar, nullptr);
    // There is no camera in this test, so it enables the bar by hand; closing the processing tab
    // disables it again.
    w.advBar->enableAdv(true);
    QList<int> modes;
    QObject::connect(w.advBar, &HvAdvBar::process, [&modes](eAdvMode m) { modes << m; });
    w.advBar->edfAction->trigger();
    w.ctrlPanel->closeView(1);  // an image tab: nothing
    EXPECT_TRUE(w.advBar->stacking());
    w.ctrlPanel->closeView(2);
    EXPECT_FALSE(w.advBar->stacking());
    EXPECT_EQ(modes, QList<int>({eAdvEdf, eAdvEdf}));
    EXPECT_FALSE(w.advBar->evfAction->isEnabled());
    EXPECT_FALSE(w.advBar->edfAction->isEnabled());
  }
}

TEST_F(BarWindowTest, TheColumnFoldsIntoTheDockBarAndBackInItsOrder) {
  {
    MainWindow w;
    w.show();
    const QList<HvPanel*> order = w.ctrlPanel->visiblePanels();
    ASSERT_GE(order.size(), 2);
    ASSERT_EQ(w.dockBar->panelActions().size(), order.size());
    w.onHideSideDocks();
    EXPECT_TRUE(w.leftDock->isHidden());
    EXPECT_TRUE(w.dockBar->isVisible());
    // Panels that the column does not show are switched too, so none is left in the other mode
    // when it appears later.
    for (HvPanel* p : w.ctrlPanel->allPanels()) EXPECT_TRUE(p->dockMode());
    w.dockBar->panelActions()[1]->trigger();
    EXPECT_EQ(w.dockBar->currentPanel(), order[1]);
    // The bar's own button brings the column back, every panel in its place.
    w.dockBar->showAction()->trigger();
    EXPECT_TRUE(w.dockBar->isHidden());
    EXPECT_TRUE(w.leftDock->isVisible());
    for (HvPanel* p : w.ctrlPanel->allPanels()) EXPECT_FALSE(p->dockMode());
    QWidget* column = order[0]->parentWidget();
    ASSERT_NE(column, nullptr);
    // indexOf gives -1 for a panel that is not in the layout, and -1 > -1 fails, so this start
    // value catches a missing first panel as well as a wrong order.
    int last = -1;
    for (HvPanel* p : w.ctrlPanel->allPanels()) {
      EXPECT_EQ(p->parentWidget(), column);
      const int at = column->layout()->indexOf(p);
      EXPECT_GT(at, last);
      last = at;
    }
    EXPECT_TRUE(order[1]->isVisible());
  }
}

}  // namespace

#include "hv_bars_test.moc"
