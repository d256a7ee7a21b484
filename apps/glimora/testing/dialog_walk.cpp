#include "testing/dialog_walk.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/cmdui.h"
#include "widgets/dialog.h"
#include "widgets/resource.h"
#include "widgets/shot/shot_app.h"

namespace {

// Commands the walk leaves alone: they end the program or close the frame it works in.
const std::set<UINT> kLeftAlone = {ids::kCmdAppExit, ids::kCmdCloseFrame, ids::kCmdFileClose, ids::kCmdCloseAllButThis,
                                   30234 /* full screen */};

QWidget* FocusIn(QWidget* window) {
  QWidget* f = QApplication::focusWidget();
  return f && f->window() == window->window() ? f : window;
}

// Keys as the keyboard gives them: each press and release a new event for the focus of the widget's window,
// delivered by the event loop.
void Key(QWidget* w, int key, const QString& text = {}) {
  for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QWidget* to = w->window()->focusWidget() ? w->window()->focusWidget() : w;
    QCoreApplication::postEvent(to, new QKeyEvent(t, key, Qt::NoModifier, text));
    QCoreApplication::processEvents();
  }
}
void Type(QWidget* w, const QString& text) {
  for (QChar c : text) Key(w, c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode(), QString(c));
}

class DialogWalk {
 public:
  DialogWalk(CScopeApp& app, QString prefix, std::function<void(bool)> done)
      : app_(app), prefix_(std::move(prefix)), done_(std::move(done)) {}

  void Run() {
    main_ = app_.MainFrame();
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::HomeLocation)).filePath("dialog-walk");
    QDir().mkpath(folder);
    picture_ = QDir(folder).filePath("walk.png");
    QImage img(320, 240, QImage::Format_RGB888);
    img.fill(QColor(60, 90, 140));
    QPainter(&img).fillRect(80, 60, 160, 120, QColor(220, 200, 120));
    check(img.save(picture_), "the picture written");
    // Where a save cannot be written, whoever runs the walk (root writes into read-only folders): a name
    // below a plain file.
    QFile blocker(QDir(folder).filePath("blocker"));
    check(blocker.open(QIODevice::WriteOnly) && blocker.write("x") == 1, "the blocking file written");
    blocker.close();
    blocked_ = QStringLiteral("blocker/walk-copy.png");

    answers_ = new QTimer(main_);
    QObject::connect(answers_, &QTimer::timeout, [this] { answer(); });
    answers_->start(120);

    step(300, [this] {
      view_ = OpenFileInNewFrame(QtToW(picture_));
      check(view_ != nullptr, "the picture opened");
      // The measurement, layer and property panes each have a title of their own.
      std::set<QString> titles;
      for (int id : {ids::kPaneMeasurement, ids::kPaneLayer, ids::kPaneProperty})
        if (CDockablePane* p = main_->Pane(id)) titles.insert(p->windowTitle());
      check(titles.size() == 3, "the three measurement panes are told apart by their titles");
    });
    // Save As where it cannot be written: the file dialog takes the name as typed, the error box's OK is
    // clicked, then Save As again and a name typed into the new dialog.
    step(300, [this] {
      if (!view_) return;
      script([this](QWidget* w) {
        // The dialog starts on the picture's own type, and each filter shows its patterns once.
        if (auto* d = qobject_cast<QFileDialog*>(w)) {
          bool once = true;
          for (const QString& f : d->nameFilters()) once = once && f.count('(') == 1;
          std::printf("walk: save filter \"%s\"\n", d->selectedNameFilter().toUtf8().constData());
          check(d->selectedNameFilter() == "PNG (*.png)" && once, "the save dialog offers the picture's type first, each filter once");
        }
        typeFileName(w, blocked_, true);
      });
      script([this](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        check(box != nullptr, "the failed save told");
        if (box) std::printf("walk: box \"%s\"\n", box->text().toUtf8().constData());
        shot("save-error");
        // OK clicked with the mouse: the last key the program saw went to the first dialog, now gone.
        if (QAbstractButton* ok = box ? box->button(QMessageBox::Ok) : nullptr) QTest::mouseClick(ok, Qt::LeftButton);
        else Key(FocusIn(w), Qt::Key_Return);
      });
      // The keys that follow go into the next dialog, as the user's did.
      main_->RouteCommand(ids::kCmdFileSaveAs);
      script([this](QWidget* w) { typeFileName(w, QStringLiteral("second try"), false); });
      main_->RouteCommand(ids::kCmdFileSaveAs);
      typeIntoView();
      check(scripted_.empty(), "both file dialogs and the box came up");
    });
    step(200, [this] { runMenuCommands(); });
    step(200, [this] {
      activateView();
      main_->UpdateMenu();
      for (int id : DialogTemplateIds()) {
        CDialog d(id, main_);
        std::printf("walk: dialog %d \"%s\"\n", id, FindDialogTemplate(id)->key.c_str());
        d.DoModal();
        typeIntoView();
      }
    });
    step(300, [this] {
      check(!QApplication::activeModalWidget(), "no window left open");
      std::printf("walk: %d windows answered\n", answered_);
      check(answered_ > 20, "the commands and dialogs opened windows");
      shot("end");
      answers_->stop();
      if (CScopeView* v = view_.data()) v->modifiedImage = v->modifiedMeasure = false;
      done_(ok_);
    });
    next(0);
  }

 private:
  void step(int ms, std::function<void()> f) { steps_.push_back({ms, std::move(f)}); }
  void next(size_t i) {
    if (i >= steps_.size()) return;
    QTimer::singleShot(steps_[i].first, [this, i] {
      steps_[i].second();
      next(i + 1);
    });
  }
  void script(std::function<void(QWidget*)> a) { scripted_.push_back(std::move(a)); }
  void check(bool c, const char* what) {
    std::printf("walk: %s: %s\n", what, c ? "yes" : "NO");
    ok_ = ok_ && c;
  }
  void shot(const char* name) {
    const QString file = prefix_ + "-" + name + ".png";
    const bool saved = glimora_shot::SaveScreen(file);
    std::printf("walk: picture %s %s\n", file.toUtf8().constData(), saved ? "saved" : "FAILED");
    ok_ = ok_ && saved;
  }

  // Types the name into the file dialog's name field as a person does; Return accepts, else Escape.
  void typeFileName(QWidget* w, const QString& name, bool accept) {
    auto* d = qobject_cast<QFileDialog*>(w);
    check(d != nullptr, "a file dialog");
    if (!d) return;
    d->setDirectory(QFileInfo(picture_).absolutePath());
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    if (!edit) return check(false, "the file dialog's name field");
    edit->setFocus();
    edit->selectAll();
    Type(edit, name);
    Key(edit, accept ? Qt::Key_Return : Qt::Key_Escape);
  }

  void activateView() {
    if (!view_) return;
    view_->ParentFrame()->MDIActivate();
    view_->setFocus();
  }

  // Keys where the user's keys go once a window has closed.
  void typeIntoView() {
    activateView();
    QApplication::processEvents();
    Type(main_, "ab");
    Key(main_, Qt::Key_Left);
    Key(main_, Qt::Key_Right);
  }

  // Every command of the menu bars of the image frame and of the main frame with no child, each run by
  // its menu item when the item is enabled.
  void runMenuCommands() {
    std::vector<std::pair<QString, UINT>> commands;
    auto collect = [&](auto&& self, QMenu* m, const QString& path) -> void {
      for (QAction* a : m->actions()) {
        if (a->menu()) {
          self(self, a->menu(), path + a->text() + " > ");
          continue;
        }
        const QVariant id = a->property("cmdId");
        if (id.isValid() && !kLeftAlone.count(id.toUInt())) commands.push_back({path + a->text(), id.toUInt()});
      }
    };
    activateView();
    main_->UpdateMenu();
    for (QAction* a : main_->menuBar()->actions())
      if (a->menu()) collect(collect, a->menu(), a->text() + " > ");
    int run = 0;
    for (const auto& [path, id] : commands) {
      activateView();
      main_->UpdateMenu();
      QAction* action = findAction(id);
      if (!action) continue;
      UpdateActionFromRoute(action, *main_);
      if (!action->isEnabled()) continue;
      std::printf("walk: command %u %s\n", id, path.toUtf8().constData());
      action->trigger();
      ++run;
      typeIntoView();
    }
    std::printf("walk: %d commands run\n", run);
    check(run > 10, "the menus' commands ran");
  }

  QAction* findAction(UINT id) const {
    std::function<QAction*(QMenu*)> in = [&](QMenu* m) -> QAction* {
      for (QAction* a : m->actions()) {
        if (a->menu()) {
          if (QAction* f = in(a->menu())) return f;
        } else if (a->property("cmdId").toUInt() == id) {
          return a;
        }
      }
      return nullptr;
    };
    for (QAction* a : main_->menuBar()->actions())
      if (a->menu())
        if (QAction* f = in(a->menu())) return f;
    return nullptr;
  }

  // The window that came up: the scripted answer when one waits, else a few keys typed into it and Escape;
  // one that stays is closed and fails the walk.
  void answer() {
    QWidget* w = QApplication::activePopupWidget();
    if (!w) w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    if (w != current_) {
      current_ = w;
      ticks_ = 0;
      ++answered_;
      std::printf("walk: window %s \"%s\"\n", w->metaObject()->className(), w->windowTitle().toUtf8().constData());
      if (!scripted_.empty()) {
        auto a = std::move(scripted_.front());
        scripted_.pop_front();
        a(w);
        return;
      }
      Type(FocusIn(w), "x1");
      return;
    }
    ++ticks_;
    if (ticks_ == 1) {
      Key(FocusIn(w), Qt::Key_Escape);
    } else if (ticks_ > 8) {
      check(false, (std::string("the window closed by Escape: ") + w->metaObject()->className()).c_str());
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      else w->close();
    }
  }

  CScopeApp& app_;
  QString prefix_;
  std::function<void(bool)> done_;
  CMainFrame* main_ = nullptr;
  QPointer<CScopeView> view_;
  QString picture_, blocked_;
  QTimer* answers_ = nullptr;
  QPointer<QWidget> current_;
  int ticks_ = 0, answered_ = 0;
  std::deque<std::function<void(QWidget*)>> scripted_;
  std::vector<std::pair<int, std::function<void()>>> steps_;
  bool ok_ = true;
};

}  // namespace

void StartDialogWalk(CScopeApp& app, const QString& prefix, std::function<void(bool)> done) {
  auto* walk = new DialogWalk(app, prefix, std::move(done));  // lives to the end of the program
  walk->Run();
}
