/*
 * Works the docking panes with QTest mouse events and records the outcome of each step in one
 * overall verdict. Unlike a chain of callbacks it runs straight through, letting the event loop
 * turn inside its waits, and reports through done before StartPaneWalk returns. First ends by
 * leaving a particular pane arrangement, and Second only inspects what came back of it, so the two
 * must run in that order. The property sheets are handled from a timer that is started before the
 * command that opens them.
 */
#include "testing/pane_walk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QMdiArea>
#include <QMenu>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <cstdio>
#include <functional>

#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/autohide.h"
#include "widgets/controls.h"
#include "widgets/propsheet.h"
#include "widgets/shot/shot_app.h"

namespace {

// A failed step normally does not stop the run, so one run reports as many results as possible; it
// is cut short only where the next step would have nothing to act on. First and Second set f_
// before anything else, as the helpers depend on it.
class PaneWalk {
 public:
  PaneWalk(CScopeApp& app, QString prefix) : app_(app), prefix_(std::move(prefix)) {}

  bool First() {
    f_ = app_.MainFrame();
    QTest::qWait(800);
    // Comes before the pane steps because they need an image window to move the pointer to and to
    // give the focus to.
    openPicture();
    CAutoHideManager& m = CAutoHideManager::Of(*f_);
    CDockablePane* measure = f_->Pane(ids::kPaneMeasurement);
    if (!measure) return check(false, "the measurement pane");
    check(measure->IsAutoHidden() && m.TabOf(*measure) && m.TabOf(*measure)->isVisible(),
          "on a first run the measurement pane waits auto-hidden at its edge");
    shot("first-run");
    QAbstractButton* tab = m.TabOf(*measure);
    // No separate failure is needed: without a tab the check above has already turned ok_ false.
    if (!tab) return ok_;

    // Pointed at, it slides out; the pointer elsewhere, it slides back.
    QTest::mouseMove(tab, tab->rect().center());
    check(waitFor([&] { return slidOut(m, measure); }), "pointing at the tab slides the pane out");
    shot("slid-out");
    pointAtTheImage();
    check(waitFor([&] { return !m.SlidOut(); }), "the pointer elsewhere, the pane slides back");
    // Clicked, it takes the focus and stays out until the focus goes elsewhere.
    QTest::mouseClick(tab, Qt::LeftButton);
    check(waitFor([&] { return slidOut(m, measure); }), "clicking the tab slides the pane out");
    pointAtTheImage();
    // That something does not happen cannot be polled for, so the pane gets 600 ms in which it
    // could slide back and is then looked at once.
    QTest::qWait(600);
    check(m.SlidOut() == measure, "with the focus it stays out while the pointer is elsewhere");
    if (view_) QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, view_->viewport()->rect().center());
    check(waitFor([&] { return !m.SlidOut(); }), "a click into the image window slides it back");
    QTest::mouseClick(tab, Qt::LeftButton);
    waitFor([&] { return slidOut(m, measure); });
    QTest::mouseClick(m.Pin(), Qt::LeftButton);
    check(waitFor([&] { return measure->isVisible() && !measure->IsAutoHidden() && !m.Panel()->isVisible(); }),
          "the pin docks it again");

    // Every pane through the Auto Hide of its caption's menu, slid out by pointing, pinned back.
    bool menuPictured = false;
    for (int id : {ids::kPaneCamera, ids::kPaneFolders, ids::kPaneUndo, ids::kPaneLayer, ids::kPaneProperty, ids::kPaneMeasurement}) {
      CDockablePane* p = f_->Pane(id);
      if (!p) {
        check(false, "a pane of the main frame");
        continue;
      }
      p->ShowPane(true, true);
      QTest::qWait(300);
      // The failure is already recorded inside autoHideFromMenu, so the loop just goes on to the
      // next pane.
      if (!autoHideFromMenu(*p, !menuPictured)) continue;
      menuPictured = true;
      QAbstractButton* t = m.TabOf(*p);
      if (!t) continue;
      // Takes the pointer off first, so that the move onto the tab is a fresh entry.
      pointAtTheImage();
      QTest::qWait(300);
      QTest::mouseMove(t, t->rect().center());
      const bool out = waitFor([&] { return slidOut(m, p); });
      std::printf("walk: pane %d \"%s\" slid out %d\n", id, p->windowTitle().toUtf8().constData(), out);
      check(out, "pointing at a pane's tab slides it out");
      if (id == ids::kPaneUndo) shot("slid-out-undo");
      QTest::mouseClick(m.Pin(), Qt::LeftButton);
      check(waitFor([&] { return p->isVisible() && !p->IsAutoHidden(); }), "its pin docks it again");
    }

    // Left for the second run: the folders pane auto-hidden, the undo pane floating over the main frame.
    if (CDockablePane* folders = f_->Pane(ids::kPaneFolders)) {
      folders->ShowPane(true, true);
      QTest::qWait(200);
      autoHideFromMenu(*folders, false);
    }
    if (CDockablePane* undo = f_->Pane(ids::kPaneUndo)) {
      undo->setFloating(true);
      undo->move(f_->mapToGlobal(QPoint(f_->width() / 3, f_->height() / 3)));
      undo->resize(ScaleOf(260), ScaleOf(300));
    }
    QTest::qWait(300);
    shot("left");
    pictureSheets();
    return ok_;
  }

  bool Second() {
    f_ = app_.MainFrame();
    QTest::qWait(1000);
    CAutoHideManager& m = CAutoHideManager::Of(*f_);
    CDockablePane* folders = f_->Pane(ids::kPaneFolders);
    CDockablePane* measure = f_->Pane(ids::kPaneMeasurement);
    CDockablePane* undo = f_->Pane(ids::kPaneUndo);
    check(folders && folders->IsAutoHidden() && m.TabOf(*folders) && m.TabOf(*folders)->isVisible(),
          "the folders pane is auto-hidden again");
    check(measure && !measure->IsAutoHidden() && measure->isVisible(), "the measurement pane stays docked");
    // isVisible alone is not enough, since a window covered by another still counts as visible;
    // the topmost window at the pane's centre must be the pane itself.
    const bool front = undo && undo->isFloating() && undo->isVisible() &&
                       QApplication::topLevelAt(undo->geometry().center()) == undo;
    check(front, "the floating undo pane comes back in front of the main frame");
    shot("second-run");
    return ok_;
  }

 private:
  // Sizes are given for 96 dpi: at 144 dpi, 24 becomes 36.
  static int ScaleOf(int v) { return static_cast<int>(v * QApplication::primaryScreen()->logicalDotsPerInchX() / 96); }

  // ok_ stays false after the first failure, while the return value is about this step alone, so
  // callers can branch on it.
  bool check(bool c, const char* what) {
    std::printf("walk: %s: %s\n", what, c ? "yes" : "NO");
    ok_ = ok_ && c;
    return c;
  }
  void shot(const char* name) {
    const QString file = prefix_ + "-" + name + ".png";
    const bool saved = glimora_shot::SaveScreen(file);
    std::printf("walk: picture %s %s\n", file.toUtf8().constData(), saved ? "saved" : "FAILED");
    ok_ = ok_ && saved;
  }
  // The condition runs again after the loop, so it must bear repeated calls, and the result is the
  // state at return. The event loop turns between polls, which lets animations and posted events
  // proceed.
  static bool waitFor(const std::function<bool()>& c, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!c() && t.elapsed() < ms) QTest::qWait(30);
    return c();
  }
  // Out and fully open: the slide has ended.
  static bool slidOut(CAutoHideManager& m, CDockablePane* p) {
    // Remembers the panel size from the previous call, so the answer depends on being polled.
    // Sizes of 500, 620, 700 and 700 give true only at the fourth. Width and height are added so
    // that growth in either direction is noticed.
    static int last = -1;
    const int size = m.Panel()->width() + m.Panel()->height();
    const bool still = size == last;
    last = size;
    return m.SlidOut() == p && m.Panel()->isVisible() && still;
  }

  void openPicture() {
    // Writes panes.png into the home folder, replacing a file of that name.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    const QString file = QDir(folder).filePath("panes.png");
    QImage img(400, 300, QImage::Format_RGB888);
    img.fill(QColor(70, 110, 160));
    img.save(file);
    view_ = OpenFileInNewFrame(QtToW(file));
    check(view_ != nullptr, "a picture open");
    QTest::qWait(300);
  }
  void pointAtTheImage() {
    if (view_) QTest::mouseMove(view_->viewport(), view_->viewport()->rect().center());
    else QTest::mouseMove(f_->MdiArea()->viewport(), f_->MdiArea()->viewport()->rect().center());
  }

  // A right click on the pane's caption opens its menu; Auto Hide is clicked in it.
  bool autoHideFromMenu(CDockablePane& p, bool picture) {
    QWidget* body = p.widget();
    // The space above the body is the caption, and half of it is its middle: a body starting at 24
    // gives 12. Without a body a fixed 6 is used.
    const int captionY = body ? std::max(2, body->geometry().top() / 2) : 6;
    const QPoint at = p.mapTo(f_, QPoint(ScaleOf(24), captionY));
    // The click goes to the main frame's window rather than to a widget, so Qt finds the widget
    // under the point itself. The pane must therefore be docked, as a floating one has its own
    // window.
    QTest::mouseClick(f_->windowHandle(), Qt::RightButton, {}, at);
    QMenu* menu = nullptr;
    waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 2000);
    if (!check(menu != nullptr, "a right click on a pane's caption shows its menu")) return false;
    QTest::qWait(200);
    if (picture) shot("pane-menu");
    // Picks the third entry by position, so the menu's order matters; value() gives null when
    // there are fewer. The text is printed but not compared.
    QAction* autoHide = menu->actions().value(2);
    std::printf("walk: pane menu of \"%s\": %s\n", p.windowTitle().toUtf8().constData(),
                autoHide ? autoHide->text().toUtf8().constData() : "-");
    if (!autoHide || !autoHide->isEnabled()) {
      // An open popup would take the clicks of the following steps, so it is closed before giving
      // up.
      menu->close();
      return check(false, "the pane menu offers Auto Hide");
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(autoHide).center());
    return check(waitFor([&] { return p.IsAutoHidden(); }), "Auto Hide in the pane menu hides the pane at its edge");
  }

  // The measurement defaults in their list look, and the preferences on the options page.
  void pictureSheets() {
    auto whenSheet = [this](const char* name, std::function<void(CPropertySheet&)> act) {
      auto* poll = new QTimer;
      QObject::connect(poll, &QTimer::timeout, [this, poll, name, act] {
        auto* s = dynamic_cast<CPropertySheet*>(QApplication::activeModalWidget());
        if (!s || !s->isVisible()) return;
        // Stopped before act runs, because the clicks and waits that follow turn the event loop
        // and the timer would otherwise enter this handler again.
        poll->stop();
        poll->deleteLater();
        act(*s);
        QTest::qWait(400);
        shot(name);
        s->PressCancel();
      });
      poll->start(100);
    };
    // Set up before the command, so the poll is already running when the sheet appears.
    whenSheet("defaults", [this](CPropertySheet& s) {
      auto* list = s.findChild<QListWidget*>("sheetList");
      check(list && list->count() == 5, "the measurement defaults list their pages on the left");
      if (list) QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
      check(s.GetActiveIndex() == 1, "a click in the list turns the page");
    });
    f_->RouteCommand(ids::kCmdMeasureDefaults);
    // Set up only after the first command, since a poll accepts whichever property sheet is active
    // and both would otherwise go for the first one.
    whenSheet("options", [this](CPropertySheet& s) {
      auto* tabs = s.findChild<QTabBar*>();
      // The options page is expected to be last: with four pages, index 3.
      const int last = s.GetPageCount() - 1;
      if (tabs) QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(last).center());
      check(tabs && s.GetActiveIndex() == last, "the preferences show the options page");
    });
    f_->RouteCommand(ids::kCmdPreferences);
  }

  CScopeApp& app_;
  QString prefix_;
  CMainFrame* f_ = nullptr;
  // Becomes null by itself if the image window is destroyed, which the helpers test before using
  // it.
  QPointer<CScopeView> view_;
  bool ok_ = true;
};

}  // namespace

void StartPaneWalk(CScopeApp& app, const QString& prefix, bool second, std::function<void(bool)> done) {
  // The walk lives on the stack and the sheet polls hold its address, so they must be finished
  // before this function returns.
  PaneWalk walk(app, prefix);
  const bool ok = second ? walk.Second() : walk.First();
  done(ok);
}
