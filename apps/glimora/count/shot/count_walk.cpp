// The real program under Xvfb counting a picture: opens cells on a light ground, counts them with "OTSU
// Dark" from the image window's "Count" menu (the options dialog answered with OK), opens the result list
// and exports it, then counts by hand with two classes (each added through its dialog, marks placed by mouse
// clicks on the view, one erased, one undone by Reset), exports the counts to the clipboard and to a
// workbook, and saves and loads a preset. The desktop's opener is stubbed: the workbooks are only checked.
//
//   glimora-count-walk FOLDER PICTURE
//
// Quits with 0 when every check passed; the pictures are PICTURE with "-<step>" before ".png".
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

#include "capture/capture_module.h"
#include "count/count_dialogs.h"
#include "count/count_ids.h"
#include "count/count_module.h"
#include "count/manual_dialogs.h"
#include "count/segm_dialogs.h"
#include "image/dib_convert.h"
#include "image/imagefile.h"
#include "platform/shellops.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "shell/shot/walk_run.h"
#include "table/table_module.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/dialog.h"
#include "widgets/shot/shot_app.h"
#include "widgets/shot/walk_menus.h"

namespace {

using count::CCountManualDlg;

using glimora_shot::Check;

// Twelve dark cells of several sizes on a light, shaded ground.
QImage Picture() {
  QImage img(560, 400, QImage::Format_RGB888);
  QPainter p(&img);
  QLinearGradient g(0, 0, 560, 400);
  g.setColorAt(0, QColor(235, 232, 220));
  g.setColorAt(1, QColor(215, 210, 200));
  p.fillRect(img.rect(), g);
  p.setPen(Qt::NoPen);
  p.setRenderHint(QPainter::Antialiasing);
  // Four columns 140 apart and three rows 125 apart: i = 5 has its centre at (200, 195) and radii
  // 37 and 21. The radii stay within 39 across and 38 down, so no cell touches another or the
  // border and each counts as one object. Walk repeats the centre formula for its clicks, so the
  // two must change together.
  for (int i = 0; i < 12; ++i) {
    p.setBrush(QColor(60 + (i * 13) % 40, 40, 90));
    p.drawEllipse(QPoint(60 + (i % 4) * 140, 70 + (i / 4) * 125), 22 + (i * 7) % 20, 18 + (i * 5) % 22);
  }
  return img;
}

// Null when no child window is active or when the active one shows another kind of view.
CScopeView* ActiveView(CMainFrame* f) {
  CMDIChildWnd* c = f->MDIGetActive();
  return c ? dynamic_cast<CScopeView*>(c->GetActiveView()) : nullptr;
}

using glimora_shot::MenuAction;

// Called before the click or trigger that opens the dialog: a modal dialog holds its caller until
// it closes, so the answer has to be waiting by then.
void WhenDialog(std::function<void(CDialog&)> act) { glimora_shot::WhenModal<CDialog>(std::move(act)); }

using glimora_shot::ShotName;

// Takes picture pixels and converts them with the view's current geometry, so callers need not
// know the zoom or scroll position. The wait lets the events that follow a click run before the
// next step.
void ClickImage(CScopeView* v, int x, int y) {
  const QPointF c = v->Geometry().ImageToClient(QPointF(x, y));
  QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, c.toPoint());
  QTest::qWait(50);
}

// The shape is a position in the dialog's list, not an identifier. Marks clicked afterwards go to
// the class added last, which the expected totals in Walk rely on.
void AddClass(CCountManualDlg* dlg, const QString& name, int shape) {
  WhenDialog([=](CDialog& d) {
    d.ControlAs<QLineEdit>(count::mids::kAddName)->setText(name);
    d.ControlAs<QComboBox>(count::mids::kAddShape)->setCurrentIndex(shape);
    QTest::qWait(200);
    if (auto* ok = d.ControlAs<QPushButton>(IDOK)) QTest::mouseClick(ok, Qt::LeftButton);
  });
  QTest::mouseClick(dlg->ControlAs<QPushButton>(count::mids::kAdd), Qt::LeftButton);
  QTest::qWait(100);
}

// The steps build on each other: view stays the uncounted original that each way of counting
// returns to, and shell.calls grows over the whole walk. A failed check does not stop the walk;
// only a missing view or a missing manual dialog does, as the rest would have nothing to work on.
void Walk(CScopeApp& app, const QString& picture, RecordingShellOps& shell) {
  using namespace cids;
  CMainFrame* main = app.MainFrame();
  main->resize(1240, 840);
  QTest::qWait(300);
  CScopeView* view = ActiveView(main);
  Check(view != nullptr, "the picture opened");
  if (!view) return;

  // The automatic count from the menu.
  QMenu* popup = nullptr;
  QAction* dark = MenuAction(main->menuBar(), kCmdOtsuDark, &popup);
  Check(dark && dark->isEnabled(), "OTSU Dark in the menu");
  // The menu is opened just for its picture and closed again, since an open popup takes the mouse
  // and keyboard input. The command itself is started by trigger below.
  if (popup) {
    for (QAction* a : main->menuBar()->actions())
      if (a->menu() == popup) main->menuBar()->setActiveAction(a);
    QTest::qWait(400);
    Check(glimora_shot::SaveScreen(ShotName(picture, "menu")), "the count menu pictured");
    popup->hide();
    main->menuBar()->setActiveAction(nullptr);
  }
  WhenDialog([&](CDialog& d) {
    if (auto* c = d.ControlAs<QComboBox>(kApproximation)) c->setCurrentIndex(1);
    QTest::qWait(200);
    Check(glimora_shot::SaveScreen(ShotName(picture, "options")), "the options pictured");
    if (auto* ok = d.ControlAs<QPushButton>(IDOK)) QTest::mouseClick(ok, Qt::LeftButton);
  });
  if (dark) dark->trigger();
  QTest::qWait(400);
  CScopeView* counted = ActiveView(main);
  const count::ViewCount* c = counted ? count::CountOf(*counted) : nullptr;
  Check(c && counted != view, "a new window keeps the count");
  // The -1 in the message tells a window without any count from a count that found 0 records.
  Check(c && c->records.size() == 12, QString("twelve cells counted (%1)").arg(c ? int(c->records.size()) : -1));
  if (QAction* result = MenuAction(main->menuBar(), kCmdResult)) result->trigger();
  QTest::qWait(300);
  auto* list = counted ? counted->findChild<count::CCountResultDlg*>() : nullptr;
  Check(list != nullptr, "the result list opened");
  if (list) {
    list->move(main->geometry().right() - list->width() - 20, main->geometry().top() + 80);
    list->list()->topLevelItem(2)->setSelected(true);
    QTest::qWait(300);
    Check(glimora_shot::SaveScreen(ShotName(picture, "result")), "the result pictured");
    QTest::mouseClick(list->ControlAs<QPushButton>(kResultExport), Qt::LeftButton);
    QTest::qWait(200);
    // The size test comes first, so back() is not reached on an empty list. The recorded call
    // holds the path from its sixth character on, and a missing file has size 0 and fails as an
    // empty one does.
    Check(shell.calls.size() == 1 && QFileInfo(QString::fromStdString(shell.calls.back().substr(5))).size() > 0,
          "the result workbook written and opened");
    QTest::mouseClick(list->ControlAs<QPushButton>(IDCANCEL), Qt::LeftButton);
    QTest::qWait(200);
  }

  // The colour cube: a pick on a cell previews the colours taken; OK counts them in a new window.
  view->ParentFrame()->MDIActivate();
  QTest::qWait(200);
  // Taken just before the command, because the number of windows depends on the earlier steps; the
  // check below wants exactly one more.
  const size_t windows = main->Children().size();
  if (QAction* cube = MenuAction(main->menuBar(), kCmdColorCube)) cube->trigger();
  QTest::qWait(300);
  auto* cubeDlg = view->findChild<count::CCountColorCubeDlg*>();
  Check(cubeDlg != nullptr, "the colour cube opened");
  if (cubeDlg) {
    cubeDlg->move(main->geometry().right() - cubeDlg->width() - 20, main->geometry().top() + 80);
    // Cells 0, 4 and 8 are the left column, with reds 60, 72 and 84, while the twelve cells range
    // from 60 to 99. The check therefore asks for at least one record and not for twelve.
    for (int i : {0, 4, 8}) ClickImage(view, 60 + (i % 4) * 140, 70 + (i / 4) * 125);
    QTest::qWait(300);
    Check(glimora_shot::SaveScreen(ShotName(picture, "cube")), "the colour cube pictured");
    QTest::mouseClick(cubeDlg->ControlAs<QPushButton>(IDOK), Qt::LeftButton);
    QTest::qWait(400);
    CScopeView* cubeCount = ActiveView(main);
    Check(main->Children().size() == windows + 1 && cubeCount && count::CountOf(*cubeCount) &&
              !count::CountOf(*cubeCount)->records.empty(),
          "the colour cube counted in a new window");
  }

  // The RGB histogram: the marks of each channel typed, the preview on the view, OK counts.
  view->ParentFrame()->MDIActivate();
  QTest::qWait(200);
  if (QAction* rgb = MenuAction(main->menuBar(), kCmdHistogramRgb)) rgb->trigger();
  QTest::qWait(300);
  auto* hist = view->findChild<count::CCountHistogramDlg*>();
  Check(hist != nullptr, "the histogram opened");
  if (hist) {
    hist->move(main->geometry().right() - hist->width() - 20, main->geometry().top() + 80);
    for (int ch = 0; ch < 3; ++ch) {
      // The two edit fields serve all three channels, so the channel is chosen before its marks
      // are typed.
      hist->ControlAs<QComboBox>(kHistChannel)->setCurrentIndex(ch);
      QTest::qWait(50);
      // The range 0 to 150 parts cells from ground in every channel: the cells have red 60 to 99,
      // green 40 and blue 90, and the ground does not fall below 215, 210 and 200. That is why
      // twelve records are expected.
      for (auto [id, text] : {std::pair{kHistLow, "0"}, std::pair{kHistHigh, "150"}}) {
        QLineEdit* e = hist->ControlAs<QLineEdit>(id);
        // With the old text selected, the typed digits replace it instead of being added to it;
        // Return then completes the entry.
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
      }
    }
    QTest::qWait(300);
    Check(glimora_shot::SaveScreen(ShotName(picture, "histogram")), "the histogram pictured");
    QTest::mouseClick(hist->ControlAs<QPushButton>(IDOK), Qt::LeftButton);
    QTest::qWait(400);
    CScopeView* histCount = ActiveView(main);
    const count::ViewCount* hc = histCount ? count::CountOf(*histCount) : nullptr;
    Check(hc && hc->records.size() == 12, QString("the histogram counted twelve cells (%1)").arg(hc ? int(hc->records.size()) : -1));
  }

  // Counting by hand on the original picture.
  view->ParentFrame()->MDIActivate();
  QTest::qWait(200);
  QAction* manual = MenuAction(main->menuBar(), kCmdManual);
  Check(manual && manual->isEnabled(), "Manual in the menu");
  if (manual) manual->trigger();
  QTest::qWait(300);
  CCountManualDlg* dlg = count::ManualCountDialog();
  Check(dlg != nullptr, "the manual count dialog opened");
  if (!dlg) return;
  dlg->move(main->geometry().right() - dlg->width() - 20, main->geometry().top() + 80);
  AddClass(dlg, "large", 1);
  // Five marks for the first class, on the top row and on cell 4 at (60, 195).
  for (int i : {0, 1, 2, 3, 4}) ClickImage(view, 60 + (i % 4) * 140, 70 + (i / 4) * 125);
  AddClass(dlg, "small", 6);
  for (int i : {5, 6, 7}) ClickImage(view, 60 + (i % 4) * 140, 70 + (i / 4) * 125);
  // A point on bare ground: the nearest cell is centred at (480, 320) and ends at y = 349. The
  // mark goes to the second class, which then has four.
  ClickImage(view, 500, 380);
  QTest::mouseClick(dlg->ControlAs<QAbstractButton>(count::mids::kErase), Qt::LeftButton);
  ClickImage(view, 500, 380);  // the stray mark erased
  // 5 + 4 marks less the erased one. Had the second click at that point placed a mark instead, the
  // total would be 10.
  Check(dlg->model.TotalMarks() == 8, QString("eight marks after the erase (%1)").arg(dlg->model.TotalMarks()));
  QTest::mouseClick(dlg->ControlAs<QAbstractButton>(count::mids::kShowSequence), Qt::LeftButton);
  QTest::qWait(300);
  Check(glimora_shot::SaveScreen(ShotName(picture, "manual")), "the manual count pictured");
  dlg->ExportToClipboard();
  const QString text = QApplication::clipboard()->text();
  // 5 of 8 marks are 62.50 %. The total is the last line and has no line end after it, hence
  // endsWith.
  Check(text.contains("large\t5\t62.50%\r\n") && text.endsWith("\t8\t100%"), "the clipboard text");
  dlg->ExportToExcel();
  // The second call of the whole walk: the first came from the result list, so this check also
  // fails if that export did not run.
  Check(shell.calls.size() == 2, "the manual workbook written and opened");

  // A preset saved under a name and loaded again.
  WhenDialog([&](CDialog& d) {
    // The name contains an ampersand, which Qt menus read as the mark of a shortcut key. The entry
    // is later found by its position, so its text is not compared.
    d.SetDlgItemText(1039, u"Cells & nuclei");
    QTest::qWait(200);
    if (auto* ok = d.ControlAs<QPushButton>(IDOK)) QTest::mouseClick(ok, Qt::LeftButton);
  });
  dlg->SavePreset();
  QTest::qWait(100);
  Check(dlg->presets.size() == 1, "the preset saved");
  // The signal is sent without showing the menu, so whatever fills the menu at that moment has run
  // before its actions are read.
  Q_EMIT dlg->presetMenu()->aboutToShow();
  const auto actions = dlg->presetMenu()->actions();
  // With one preset saved the menu is expected to have four actions, the preset last. With another
  // number nothing is loaded, and the next check fails because the eight marks are still there.
  if (actions.size() == 4) {
    actions[3]->trigger();
    QTest::qWait(200);
  }
  Check(dlg->model.classes.size() == 2 && dlg->model.TotalMarks() == 0, "the preset loaded without marks");
  Check(glimora_shot::SaveScreen(ShotName(picture, "preset")), "the loaded preset pictured");
}

}  // namespace

// Gives 5 for missing arguments, 6 when the picture could not be written and 3 when the program
// did not start; otherwise the result of the walk.
int main(int argc, char** argv) {
  glimora_shot::Outcome().name = "count-walk";
  // Line buffering brings each finished line out at once, even into a pipe or a file, so the
  // output up to that point survives if the walk is cut short.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Glimora");
  if (argc < 3) {
    std::fprintf(stderr, "usage: glimora-count-walk FOLDER PICTURE\n");
    return 5;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]), picture = QString::fromLocal8Bit(argv[2]);
  const QString file = glimora_shot::WriteFixture(folder, "cells.png", Picture());
  if (file.isEmpty()) return 6;
  RecordingShellOps shell;
  // Installed before the program starts, so that a workbook opened during the walk is recorded and
  // not handed to the desktop.
  SetShellOps(&shell);
  CapdeckLibraries libraries(ShippedMakerLibraries());
  CScopeApp app;
  RegisterImageViews(app);
  count::RegisterCountArea();
  RegisterCaptureArea(app);
  table::RegisterMeasureTable(app);
  StartupOptions options;
  options.makers = &libraries;
  if (!app.Start(options)) return 3;
  // Opened before the walk begins, because Walk takes the active view as its picture.
  OpenCommandLineFiles({QtToW(file)});
  const int r = glimora_shot::RunWalk(app, 180000, [&] {
    Walk(app, picture, shell);
  });
  // The recorder is a local of main, so the global pointer to it is cleared before it goes out of
  // scope.
  SetShellOps(nullptr);
  return r;
}
