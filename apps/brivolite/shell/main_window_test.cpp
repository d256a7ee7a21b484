/*
 * Builds real main windows and checks what a user would notice: docks, tool bar, settings kept
 * between runs, closing and the options dialog. Tests talk to the window through its public
 * members and read the settings store directly with QSettings. A restart is played by closing one
 * window, letting it go out of scope and building another, which loads what the first one wrote.
 * Questions and modal dialogs are answered by replaced callbacks or by timers, so that nothing
 * waits for a person.
 */
#include "main_window.h"

#include <gtest/gtest.h>

#include "window_test_support.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QMouseEvent>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>

#include <thread>

#include "hv_bars.h"
#include "hv_ctrl_panel.h"
#include "hv_trigger_dialogs.h"
#include "hv_save_panel.h"
#include "hv_set_dlg.h"
#include "hv_tab_widget.h"
#include "hv_view.h"
#include "hv_widgets.h"
#include "identity.h"
#include "lib_loader.h"
#include "map_loader.h"

namespace {

class MainWindowTest : public WindowTest {};

TEST_F(MainWindowTest, BuildsDocksBarsAndStatusFields) {
  MainWindow w;
  EXPECT_EQ(g_mw, &w);
  EXPECT_EQ(w.dockWidgetArea(w.leftDock), Qt::LeftDockWidgetArea);
  EXPECT_EQ(w.leftDock->features(), QDockWidget::DockWidgetClosable);
  EXPECT_EQ(w.leftDock->widget(), w.ctrlPanel);
  EXPECT_NE(qobject_cast<HvDockTitle*>(w.leftDock->titleBarWidget()), nullptr);
  EXPECT_EQ(w.dockWidgetArea(w.bottomDock), Qt::BottomDockWidgetArea);
  EXPECT_TRUE(w.bottomDock->isHidden());
  EXPECT_TRUE(w.dockBar->isHidden());
  EXPECT_NE(w.advBar, nullptr);

  const QList<QAction*> expected = {w.openAction,      w.saveAction,   w.quickSaveAction,
                                    w.timeLapseAction, w.optionAction, w.aboutAction};
  // The bar may hold other actions too. Filtering keeps the bar's own order, so the comparison
  // checks the sequence of the six as well as their presence.
  QList<QAction*> actions;
  for (QAction* a : w.findChild<QToolBar*>("mainBar")->actions())
    if (expected.contains(a)) actions << a;
  EXPECT_EQ(actions, expected);
  EXPECT_TRUE(w.openAction->isEnabled());
  EXPECT_FALSE(w.saveAction->isEnabled());
  EXPECT_FALSE(w.quickSaveAction->isEnabled());
  EXPECT_FALSE(w.timeLapseAction->isEnabled());
  EXPECT_EQ(w.zoomBox->count(), 12);
  EXPECT_EQ(w.statusBar()->findChildren<HvStatusBarItem*>().size(), 5);
  EXPECT_EQ(w.sizeHint(), QSize(1000, 800));
}

// Both static callbacks get the window as their context pointer and are called from a second
// thread here, as a library would call them.
TEST_F(MainWindowTest, LibraryCallbacksReachTheControlPanelOnTheInterfaceThread) {
  MainWindow w;
  std::thread library([&w] {
    MainWindow::PylvexHotPlugCallback(&w);
    MainWindow::StrelnetEventCallback(4, 7, &w, nullptr);
  });
  // Joining first means both callbacks have returned, yet the count is still 0: delivery needs
  // this thread's event loop, which processEvents() runs next.
  library.join();
  EXPECT_EQ(w.ctrlPanel->hotPlugCount, 0);  // queued, not called on the library's thread
  QCoreApplication::processEvents();
  EXPECT_EQ(w.ctrlPanel->hotPlugCount, 1);
  ASSERT_EQ(w.ctrlPanel->netEvents.size(), 1);
  EXPECT_EQ(w.ctrlPanel->netEvents[0], qMakePair(4u, 7u));
}

TEST_F(MainWindowTest, SettingsSurviveARestart) {
  {
    // The block ends this QSettings before the window is built, and its destructor writes out
    // pending changes.
    QSettings s(get__APP_ORG_NAME(), get__CFG_NAME());
    s.setValue("PanelWidth", 420);
    s.setValue("SaveRules_Image", 2);
    s.setValue("SettingLang", "de");
  }
  {
    MainWindow w;
    EXPECT_EQ(w.settings().panelWidth, 420);
    EXPECT_EQ(w.settings().saveParams.imageRule, 2);
    EXPECT_EQ(w.languageCode(), "de");
    // This changes only the settings in memory; the successful close() below is what stores them.
    w.setWithLayer(false);
    w.show();
    EXPECT_TRUE(w.close());
  }
  QSettings s(get__APP_ORG_NAME(), get__CFG_NAME());
  EXPECT_EQ(s.value("PanelWidth").toInt(), 420);
  EXPECT_EQ(s.value("SaveRules_Image").toInt(), 2);
  EXPECT_FALSE(s.value("MeasureWithLayer").toBool());
  // Never set by this test, so closing also writes values that were left at their defaults.
  EXPECT_EQ(s.value("Default_Property/size").toInt(), 25);
  MainWindow again;
  EXPECT_FALSE(again.settings().measureWithLayer);
}

// The language files installed beside the program are the ones offered; German is among them and shows.
TEST_F(MainWindowTest, GermanIsOfferedAndShownFromTheInstalledLanguageFiles) {
  ASSERT_TRUE(QFile::exists(QString(BRIVOLITE_BIN_DIR) + "/i18n/de.xml"));
  QSettings(get__APP_ORG_NAME(), get__CFG_NAME()).setValue("SettingLang", "de");
  MainWindow w;
  EXPECT_EQ(tr_key("ids_camera"), "Kamera");
  EXPECT_EQ(w.leftDock->windowTitle(), "Kamera");
  EXPECT_EQ(w.saveAction->text(), "Speichern");
  QStringList offered;
  for (const QRadioButton* b : w.setDlg->langPanel->buttons()) offered << b->text();
  // The whole list is compared, so installing a further language file means extending this
  // expectation.
  EXPECT_EQ(offered, QStringList({"English", "German (Deutsch)"}));
}

TEST_F(MainWindowTest, CancelledCloseKeepsTheWindowAndItsSettingsUnwritten) {
  MainWindow w;
  HvImageView* view = w.createImageView(true);
  ASSERT_TRUE(w.addViewTab(view, "captured", 10, 10, 0, true));
  EXPECT_EQ(w.viewTabs->tabText(0), "captured*");
  // The duplicate is found by the plain title, although the first tab now reads "captured*"
  // because its image is unsaved.
  EXPECT_FALSE(w.addViewTab(w.createImageView(false), "captured", 10, 10, 0, true));
  w.viewTabs->ask = [](const QString&, unsigned, unsigned) { return 64u; };
  w.show();
  EXPECT_FALSE(w.close());
  EXPECT_EQ(w.viewTabs->count(), 1);
  // A refused close must stop before the save; this key would exist if the settings had been
  // written.
  EXPECT_FALSE(QSettings(get__APP_ORG_NAME(), get__CFG_NAME()).contains("PanelWidth"));
}

}  // namespace

namespace {

TEST_F(MainWindowTest, DraggedDockWidthSurvivesLayoutChangesAndRuns) {
  {
    MainWindow w;
    // A filter on the application object sees events for the dock before the dock does, which is
    // how the window learns of the press and release sent below.
    qApp->installEventFilter(&w);
    w.resize(1200, 800);
    w.show();
    QCoreApplication::processEvents();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.leftDock, &press);
    w.resizeDocks({w.leftDock}, {500}, Qt::Horizontal);
    QCoreApplication::processEvents();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.leftDock, &release);
    EXPECT_EQ(w.settings().panelWidth, 500);
    // A wider window would let the layout hand the dock more room; it has to stay at the dragged
    // 500.
    w.resize(1400, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.leftDock->width(), 500);
    EXPECT_TRUE(w.close());
  }
  MainWindow next;
  EXPECT_EQ(next.settings().panelWidth, 500);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, SettingsDialogAppliesOnlyWhenAccepted) {
  // The language page lists English and German.
  QTemporaryDir languages;
  // The files stay empty: the page needs only their names to offer two languages.
  for (const char* code : {"en", "de"}) {
    QFile f(languages.filePath(QString(code) + ".xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  HvLangPanel::languageFolder = languages.path();
  MainWindow w;
  // The folder is static, so leaving it set would carry this temporary path into windows built by
  // later tests.
  HvLangPanel::languageFolder.clear();
  const QString before = w.languageCode();
  ASSERT_EQ(w.setDlg->langPanel->buttons().size(), 2);
  // Cancelling comes first, while the settings are still untouched; after an accepted round the
  // language would already differ from the starting one.
  for (bool accept : {false, true}) {
    // Queued before onSetting(), which blocks in the dialog; the timer fires inside the dialog's
    // own event loop, edits the pages and ends it.
    QTimer::singleShot(0, &w, [&w, accept] {
      w.setDlg->langPanel->buttons()[1]->click();  // German
      SSParam p = w.setDlg->savePanel->getParams();
      p.imagePrefix = "shot_";
      w.setDlg->savePanel->setParams(p);
      accept ? w.setDlg->accept() : w.setDlg->reject();
    });
    w.onSetting();
    if (!accept) {
      EXPECT_EQ(w.languageCode(), before);
      EXPECT_TRUE(w.settings().saveParams.imagePrefix.isEmpty());
    }
  }
  EXPECT_EQ(w.languageCode(), "de");
  EXPECT_EQ(w.settings().saveParams.imagePrefix, "shot_");
  // The dialog is filled from the window again before it shows.
  QTimer::singleShot(0, &w, [&w] {
    EXPECT_TRUE(w.setDlg->langPanel->buttons()[1]->isChecked());
    w.setDlg->reject();
  });
  w.onSetting();
}

}  // namespace
