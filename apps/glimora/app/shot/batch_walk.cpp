// The real program under Xvfb combining images as a user does: the browser lists a folder of three exposures
// (a dark PNG, a 16-bit TIFF and a bright PNG) and merges them from the menu bar's Process menu under the
// progress dialog; two of them, picked in turn, become the colour composite's channels in that order; the
// thumbnail view (Window menu) picks them with a click and a Ctrl-click and, from its context menu, compares
// them, merges them, makes a report of them and their colour composite, inserts them into a SQLite image
// database, browses their folder and closes them; Edit > Copy puts their files on the clipboard. Then a
// folder of three tiles cut from one scene is stitched through the stitching wizard, from the browser and,
// opened, from the thumbnail view, whose context menu quick-saves one panorama and deletes the other; a stack
// of three frames, each sharp in another third, is focus-stacked the same two ways, then all picked, none,
// and one frame's path and file copied and cut; and the emulated camera's live video joins the thumbnail
// view. Every result is checked by its pixels, in the report's file, on the clipboard or in the database, and
// pictured.
//
//   brivo-emucam --product 0x6310 -- glimora-batch-walk PICTURE
//
// Quits with 0 when every check passed; the pictures are PICTURE with "-<step>" before ".png".
#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#include "app/areas.h"
#include "app/shot/program_walk.h"
#include "batch/batch_module.h"
#include "batch/scene_fixture.h"
#include "platform/shellops.h"
#include "browser/browse_view.h"
#include "browser/browser_area.h"
#include "browser/fixtures.h"
#include "browser/folders_pane.h"
#include "browser/module.h"
#include "compose/compose_module.h"
#include "compose/edf_sheet.h"
#include "compose/stitch_sheet.h"
#include "database/schema.h"
#include "database/session.h"
#include "database/testing_fixture.h"
#include "dbview/db_module.h"
#include "ooxml/ooxml.h"
#include "report/generate.h"
#include "report/report_menu.h"
#include "compose/composite_widgets.h"
#include "camera/devices.h"
#include "capture/capture_module.h"
#include "capture/video_frame.h"
#include "i18n/i18n.h"
#include "image/dib_convert.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/libraries.h"
#include "shell/mainframe.h"
#include "shell/progress.h"
#include "view/compare_view.h"
#include "view/scope_view.h"
#include "view/thumbnail_view.h"
#include "view/view_ids.h"
#include "view/view_module.h"
#include "view/live_thumbnail.h"
#include "shell/shot/walk_run.h"
#include "widgets/shot/shot_app.h"
#include "widgets/shot/walk_menus.h"

namespace {

using glimora_shot::Check;
using glimora_shot::Click;
using glimora_shot::Mouse;
using glimora_shot::WaitFor;

using glimora_shot::ShotName;

void Shot(const QString& picture, const char* what) {
  QTest::qWait(300);
  Check(glimora_shot::SaveScreen(ShotName(picture, what)), QString("%1 pictured").arg(what));
}

// Notes when a progress dialog is shown, however briefly.
struct ShownWatch : QObject {
  bool shown = false;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && dynamic_cast<CProgressDlg*>(o)) shown = true;
    return false;
  }
};

// The exposures of one scene: a third, the whole and twice the light; and a folder of three overlapping tiles
// cut from a textured scene.
struct Fixture {
  QString set;
  QImage scene, dark, bright;
  QString tiles;
  QImage tiled;
  QString stacked;
  std::vector<QImage> stack;
};

Fixture MakeFixture() {
  Fixture f;
  f.set = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/Bilder/Belichtung";
  QDir().mkpath(f.set);
  f.scene = browse_fixtures::Picture(320, 240, QColor(150, 120, 90), "HDR");
  f.dark = f.scene;
  f.bright = f.scene;
  for (int y = 0; y < f.scene.height(); ++y)
    for (int x = 0; x < 3 * f.scene.width(); ++x) {
      f.dark.scanLine(y)[x] = static_cast<uint8_t>(f.scene.constScanLine(y)[x] / 3);
      f.bright.scanLine(y)[x] = static_cast<uint8_t>(std::min(255, f.scene.constScanLine(y)[x] * 2));
    }
  const std::string set = QFile::encodeName(f.set).toStdString() + "/";
  Check(browse_fixtures::Save(set + "a-dark.png", f.dark) &&
            browse_fixtures::Save(set + "b-mid.tif", f.scene.convertToFormat(QImage::Format_RGBX64)) &&
            browse_fixtures::Save(set + "c-bright.png", f.bright),
        "the three exposures written");
  f.tiles = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/Bilder/Kacheln";
  QDir().mkpath(f.tiles);
  f.tiled = batch_fixtures::Scene(640, 260, 6);
  for (int i = 0; i < 3; ++i)
    Check(browse_fixtures::Save(QFile::encodeName(QString("%1/tile-%2.png").arg(f.tiles).arg(i + 1)).toStdString(),
                                f.tiled.copy(170 * i, 0, 300, 260)),
          QString("tile %1 written").arg(i + 1));
  f.stacked = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/Bilder/Stapel";
  QDir().mkpath(f.stacked);
  const QImage sharp = batch_fixtures::Scene(360, 240, 9);
  for (int i = 0; i < 3; ++i) {
    f.stack.push_back(batch_fixtures::SharpBand(sharp, i, 3));
    Check(browse_fixtures::Save(QFile::encodeName(QString("%1/focus-%2.png").arg(f.stacked).arg(i + 1)).toStdString(), f.stack.back()),
          QString("frame %1 of the stack written").arg(i + 1));
  }
  return f;
}

double MeanLevel(const QImage& img) {
  double sum = 0;
  const QImage rgb = img.convertToFormat(QImage::Format_RGB888);
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < 3 * rgb.width(); ++x) sum += rgb.constScanLine(y)[x];
  return sum / (3.0 * rgb.width() * rgb.height());
}

std::vector<CScopeView*> ImageViews(CMainFrame* main) {
  std::vector<CScopeView*> out;
  for (CMDIChildWnd* c : main->Children())
    if (auto* v = dynamic_cast<CScopeView*>(c->GetActiveView())) out.push_back(v);
  return out;
}

// The context menu's entry of a command (in a submenu too), chosen with the keys once the menu is up.
void ChooseFromPopup(UINT id, bool* found) {
  QTimer::singleShot(300, [id, found] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* hit = nullptr;
    QMenu* in = menu;
    if (menu)
      for (QAction* a : menu->actions()) {
        if (a->property("cmdId").toUInt() == id) hit = a;
        if (a->menu())
          for (QAction* b : a->menu()->actions())
            if (b->property("cmdId").toUInt() == id) {
              hit = b;
              in = a->menu();
            }
      }
    if (!menu) return;
    if (hit && in != menu) {
      // The submenu's states are set as it opens.
      menu->setActiveAction(in->menuAction());
      QTest::keyClick(menu, Qt::Key_Right);
      QTest::qWait(200);
    }
    *found = hit && hit->isEnabled();
    if (!*found) {
      if (in != menu) in->close();
      menu->close();
      return;
    }
    in->setActiveAction(hit);
    QTest::qWait(200);
    Shot(ShotName(QString::fromLocal8Bit(qgetenv("BATCH_WALK_PICTURE")), "menu"), QString::number(id).toLatin1().constData());
    QTest::keyClick(in, Qt::Key_Return);
  });
}

// A right click on the entry and the command from the context menu.
bool ContextCommand(CThumbnailView* t, size_t entry, UINT id) {
  bool found = false;
  if (entry >= t->Entries().size()) return false;
  // Scrolled into sight first, as a user would.
  const QRect seen(QPoint(t->horizontalScrollBar()->value(), t->verticalScrollBar()->value()), t->viewport()->size());
  if (!seen.contains(t->HitRect(entry))) {
    t->verticalScrollBar()->setValue(t->GetItemRect(entry).top());
    QTest::qWait(200);
  }
  ChooseFromPopup(id, &found);
  const QPoint at = t->HitRect(entry).center() - QPoint(t->horizontalScrollBar()->value(), t->verticalScrollBar()->value());
  Mouse(t->viewport(), QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
  Mouse(t->viewport(), QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
  QTest::qWait(100);
  return found;
}

size_t EntryOf(CThumbnailView* t, CScopeView* v) {
  for (size_t i = 0; i < t->Entries().size(); ++i)
    if (t->Entries()[i]->view == v) return i;
  return t->Entries().size();
}

// The folder chosen in the folders pane and listed in the browser, every one of its `count` files done.
CBrowseView* ListFolder(CMainFrame* main, const QString& folder, size_t count, const char* what) {
  main->ShowPane(ids::kPaneFolders);
  CFoldersPane* folders = TheFoldersPane();
  Check(folders != nullptr, "the folders pane");
  if (!folders) return nullptr;
  const std::string bytes = QFile::encodeName(folder).toStdString() + "/";
  Check(folders->SelectPath(bytes), QString("%1: the folder chosen in the tree").arg(what));
  ShowBrowseFrame();
  CBrowseView* view = nullptr;
  const bool listed = WaitFor([&] {
    view = TheBrowseView();
    return view && browse::TheModule().currentFolder == bytes && view->Ready() && view->PassComplete() &&
           view->Items().size() == count &&
           std::all_of(view->Items().begin(), view->Items().end(), [](const auto& i) { return i->Done(); });
  });
  Check(listed, QString("the browser lists %1").arg(what));
  if (CBrowseFrame* f = TheBrowseFrame()) f->showMaximized();
  return listed ? view : nullptr;
}

// The windows opened since there were `before`, once `count` more are open.
std::vector<CScopeView*> NewViews(CMainFrame* main, size_t before, size_t count, int ms) {
  std::vector<CScopeView*> all;
  WaitFor([&] {
    all = ImageViews(main);
    return all.size() >= before + count;
  }, ms);
  return all.size() >= before + count ? std::vector<CScopeView*>(all.begin() + static_cast<long>(before), all.end())
                                       : std::vector<CScopeView*>{};
}

// The stitching wizard's flat projection chosen and its two pages pictured, then Finish; the panorama checked
// against the scene the tiles were cut from. The panorama's view, or null.
CScopeView* StitchThrough(CMainFrame* main, const Fixture& fx, const QString& picture, const char* what, const std::function<void()>& start) {
  bool asked = false;
  glimora_shot::WhenModal<compose::CStitchPropertySheet>([&](compose::CStitchPropertySheet& sheet) {
    asked = true;
    QTest::qWait(300);
    sheet.option1.ControlAs<QComboBox>(1147)->setCurrentIndex(0);
    Shot(picture, QString("%1-options1").arg(what).toLatin1().constData());
    sheet.PressNext();
    Shot(picture, QString("%1-options2").arg(what).toLatin1().constData());
    sheet.PressFinish();
  });
  const size_t before = ImageViews(main).size();
  start();
  const std::vector<CScopeView*> made = NewViews(main, before, 1, 120000);
  Check(asked, QString("%1: the stitching wizard asked for its options").arg(what));
  Check(made.size() == 1, QString("%1: the panorama opens in a new window").arg(what));
  if (made.size() != 1 || !made[0]->HasImage()) return nullptr;
  const QImage pano = DibToQImage(made[0]->Image()).convertToFormat(QImage::Format_RGB888);
  std::printf("batch-walk: %s panorama %d x %d\n", what, pano.width(), pano.height());
  Check(std::abs(pano.width() - 640) <= 40 && std::abs(pano.height() - 260) <= 30, QString("%1: the panorama spans the three tiles").arg(what));
  if (pano.size() == fx.tiled.size()) {
    double diff = 0;
    for (int y = 0; y < pano.height(); ++y)
      for (int x = 0; x < 3 * pano.width(); ++x) diff += std::abs(pano.constScanLine(y)[x] - fx.tiled.constScanLine(y)[x]);
    diff /= 3.0 * pano.width() * pano.height();
    std::printf("batch-walk: %s panorama differs from the scene by %.1f levels\n", what, diff);
    Check(diff < 12, QString("%1: the panorama shows the scene the tiles were cut from").arg(what));
  }
  Shot(picture, QString("%1-result").arg(what).toLatin1().constData());
  return made[0];
}

// Every file the browser lists picked with a click and Ctrl-clicks.
void PickAll(CBrowseView* view) {
  for (size_t i = 0; i < view->Items().size(); ++i) {
    const RECT r = view->ClientCell(*view->Items()[i]);
    Click(view->viewport(), QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2 - 10), i == 0 ? Qt::NoModifier : Qt::ControlModifier);
  }
}

// The browser's picked files opened from Browse > Open, then picked in the thumbnail view; the view and the
// last picked entry, or null when that failed.
std::pair<CThumbnailView*, size_t> OpenAndPickInThumbnails(CMainFrame* main, CBrowseView* view, const char* what) {
  if (CBrowseFrame* f = TheBrowseFrame()) f->MDIActivate();
  QTest::qWait(200);
  std::vector<WString> paths;
  for (const auto& i : view->SelectedItems()) paths.push_back(browse::DisplayText(i->File()));
  const size_t before = ImageViews(main).size();
  QAction* open = glimora_shot::MenuAction(main->menuBar(), bids::kCmdOpen);
  Check(open && open->isEnabled(), QString("%1: Browse > Open enabled").arg(what));
  if (open) open->trigger();
  Check(WaitFor([&] { return ImageViews(main).size() == before + paths.size(); }, 20000), QString("%1: Browse > Open opens each").arg(what));
  CThumbnailFrame* frame = ShowThumbnailFrame();
  CThumbnailView* t = frame ? frame->View() : nullptr;
  if (!t) return {nullptr, 0};
  frame->showMaximized();
  QTest::qWait(300);
  const QPoint scroll(t->horizontalScrollBar()->value(), t->verticalScrollBar()->value());
  size_t picked = 0, last = 0;
  for (size_t e = 0; e < t->Entries().size(); ++e) {
    const CScopeView* v = t->Entries()[e]->view;
    if (!v || std::find_if(paths.begin(), paths.end(), [&](const WString& p) { return EqualsNoCase(p, v->path); }) == paths.end())
      continue;
    Click(t->viewport(), t->HitRect(e).center() - scroll, picked++ == 0 ? Qt::NoModifier : Qt::ControlModifier);
    last = e;
  }
  const bool ok = picked == paths.size() && static_cast<size_t>(t->GetSelectedCount()) == picked;
  Check(ok, QString("%1: picked in the thumbnail view").arg(what));
  return {ok ? t : nullptr, last};
}

// Three overlapping tiles cut from one scene: the whole folder stitched from the browser's Process menu, then,
// opened, from the thumbnail view's context menu, both through the stitching wizard with a flat projection.
void StitchTiles(CMainFrame* main, const Fixture& fx, const QString& picture) {
  CBrowseView* view = ListFolder(main, fx.tiles, 3, "the three tiles");
  if (!view) return;
  QAction* stitch = glimora_shot::MenuAction(main->menuBar(), bids::kCmdStitch);
  Check(stitch && stitch->isEnabled(), "Process > Stitch enabled on the folder");
  if (!stitch) return;
  CScopeView* first = StitchThrough(main, fx, picture, "stitch-files", [stitch] { stitch->trigger(); });

  PickAll(view);
  const auto [t, last] = OpenAndPickInThumbnails(main, view, "the tiles");
  if (!t) return;
  CScopeView* second = StitchThrough(main, fx, picture, "stitch-thumbs", [t = t, last = last] {
    Check(ContextCommand(t, last, ids::kCmdStitch), "Stitch in the context menu");
  });
  if (!first || !second) return;

  // The entry of a view picked alone, scrolled into sight.
  auto pickAlone = [t = t](CScopeView* v) {
    const size_t e = EntryOf(t, v);
    if (e >= t->Entries().size()) return e;
    t->verticalScrollBar()->setValue(t->GetItemRect(e).top());
    QTest::qWait(200);
    const QPoint scroll(t->horizontalScrollBar()->value(), t->verticalScrollBar()->value());
    Click(t->viewport(), t->HitRect(e).center() - scroll);
    return e;
  };
  if (CThumbnailFrame* f = ShowThumbnailFrame()) f->showMaximized();
  QTest::qWait(200);

  // Quick Save from the context menu: the second panorama written as a new file, which reads back as it.
  size_t e = pickAlone(second);
  Check(t->GetSelectedCount() == 1, "the second panorama picked alone");
  Check(ContextCommand(t, e, vids::kCmdQuickSave), "Quick Save in the context menu");
  Check(WaitFor([&] { return !second->path.empty() && QFileInfo::exists(WToQt(second->path)); }, 10000), "Quick Save writes a file");
  if (!second->path.empty()) {
    const QImage saved(WToQt(second->path));
    const QImage shown = DibToQImage(second->Image());
    std::printf("batch-walk: quick-saved %s, mean %.1f (view %.1f)\n", WToUtf8(second->path).c_str(), saved.isNull() ? -1.0 : MeanLevel(saved),
                MeanLevel(shown));
    Check(saved.size() == shown.size() && std::abs(MeanLevel(saved) - MeanLevel(shown)) < 2, "the quick-saved file holds the panorama");
  }

  // Delete from the context menu on the first panorama, never saved: asked once, Yes, closed with no question
  // about saving it.
  e = pickAlone(first);
  QStringList asked;
  glimora_shot::WhenModal<QMessageBox>([&](QMessageBox& box) {
    asked << box.text();
    if (QAbstractButton* yes = box.button(QMessageBox::Yes)) yes->click();
  });
  const size_t open = ImageViews(main).size();
  Check(ContextCommand(t, e, ids::kCmdEditClear), "Delete in the context menu");
  Check(WaitFor([&] { return ImageViews(main).size() == open - 1; }, 10000), "Delete closes the panorama");
  QTest::qWait(300);
  Check(asked.size() == 1 && asked[0] == WToQt(i18n_string("ids_deleteitem")) && !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()),
        "after one question and without the save question");
}

// The sum of the grey steps between neighbours in the upright strip [x0, x1): how much fine detail it holds.
double Detail(const QImage& img, int x0, int x1) {
  double d = 0;
  for (int y = 8; y < img.height() - 8; ++y)
    for (int x = x0; x < x1; ++x)
      d += std::abs(qGray(img.pixel(x + 1, y)) - qGray(img.pixel(x, y))) + std::abs(qGray(img.pixel(x, y + 1)) - qGray(img.pixel(x, y)));
  return d;
}

// Every page of the focus-stacking wizard pictured, then Finish; the fused image checked strip by strip: each
// as sharp as the frame that is sharp there, clearly sharper than the frames blurred there.
void StackThrough(CMainFrame* main, const Fixture& fx, const QString& picture, const char* what, const std::function<void()>& start) {
  bool asked = false;
  glimora_shot::WhenModal<compose::CEdfPropertySheet>([&](compose::CEdfPropertySheet& sheet) {
    asked = true;
    QTest::qWait(300);
    int page = 0;
    do
      Shot(picture, QString("%1-page%2").arg(what).arg(++page).toLatin1().constData());
    while ((sheet.WizardButtons() & PSWIZB_NEXT) && sheet.PressNext() == false && page < 6);
    sheet.PressFinish();
  });
  const size_t before = ImageViews(main).size();
  start();
  const std::vector<CScopeView*> made = NewViews(main, before, 1, 120000);
  Check(asked, QString("%1: the focus-stacking wizard asked for its method").arg(what));
  Check(made.size() == 1, QString("%1: the fused image opens in a new window").arg(what));
  if (made.size() != 1 || !made[0]->HasImage()) return;
  const QImage fused = DibToQImage(made[0]->Image());
  Check(fused.size() == fx.stack[0].size(), QString("%1: the fused image has the frames' size").arg(what));
  if (fused.size() != fx.stack[0].size()) return;
  const int w = fused.width(), bands = static_cast<int>(fx.stack.size());
  for (int b = 0; b < bands; ++b) {
    const int x0 = b * w / bands + 6, x1 = (b + 1) * w / bands - 6;
    const double f = Detail(fused, x0, x1), sharp = Detail(fx.stack[static_cast<size_t>(b)], x0, x1),
                 blurred = Detail(fx.stack[static_cast<size_t>((b + 1) % bands)], x0, x1);
    std::printf("batch-walk: %s strip %d detail: fused %.0f, sharp frame %.0f, blurred frame %.0f\n", what, b + 1, f, sharp, blurred);
    Check(f > 0.7 * sharp && f > 1.5 * blurred, QString("%1: strip %2 of the fused image is sharp").arg(what).arg(b + 1));
  }
  Shot(picture, QString("%1-result").arg(what).toLatin1().constData());
}

// A focus stack of three frames, each sharp in another third: fused from the browser's selection (Process
// menu), then, opened in windows, from the thumbnail view's context menu.
void StackFrames(CMainFrame* main, const Fixture& fx, const QString& picture) {
  CBrowseView* view = ListFolder(main, fx.stacked, fx.stack.size(), "the focus stack");
  if (!view) return;
  PickAll(view);
  Check(view->SelectedItems().size() == fx.stack.size(), "the frames picked in the browser");
  QAction* edf = glimora_shot::MenuAction(main->menuBar(), bids::kCmdEdf);
  Check(edf && edf->isEnabled(), "Process > EDF enabled on the picked frames");
  if (!edf) return;
  StackThrough(main, fx, picture, "edf-files", [edf] { edf->trigger(); });

  const auto [t, last] = OpenAndPickInThumbnails(main, view, "the frames");
  if (!t) return;
  StackThrough(main, fx, picture, "edf-thumbs", [t = t, last = last] {
    Check(ContextCommand(t, last, ids::kCmdEdf), "EDF in the context menu");
  });

  // Edit > Select All and Edit > Select None.
  if (CThumbnailFrame* f = ShowThumbnailFrame()) f->showMaximized();
  QTest::qWait(200);
  auto edit = [main](UINT id) {
    QAction* a = glimora_shot::MenuAction(main->menuBar(), id);
    if (a && a->isEnabled()) a->trigger();
    return a && a->isEnabled();
  };
  Check(edit(ids::kCmdSelectAll) && t->GetSelectedCount() == t->Entries().size(), "Edit > Select All picks every entry");
  Check(edit(vids::kCmdSelectNone) && t->GetSelectedCount() == 0, "Edit > Select None picks none");

  // Copy Full Path on the last frame alone: its path as text on the clipboard.
  const QPoint scroll(t->horizontalScrollBar()->value(), t->verticalScrollBar()->value());
  Click(t->viewport(), t->HitRect(last).center() - scroll);
  Check(t->GetSelectedCount() == 1 && t->Entries()[last]->Selected(), "the last frame picked alone");
  Check(ContextCommand(t, last, vids::kCmdCopyFullPath), "Copy Full Path in the context menu");
  const CScopeView* frame = t->Entries()[last]->view;
  Check(frame && QApplication::clipboard()->text() == WToQt(frame->path), "the clipboard holds its full path");

  // Edit > Cut: its file on the clipboard, marked to be moved.
  Check(edit(ids::kCmdEditCut), "Edit > Cut enabled");
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  const QList<QUrl> urls = clip ? clip->urls() : QList<QUrl>{};
  Check(frame && urls.size() == 1 && urls[0].toLocalFile() == WToQt(frame->path) &&
            clip->data("x-special/gnome-copied-files").startsWith("cut\n"),
        "the clipboard holds its file, to be moved");
}

// The emulated camera's live video, chosen from the camera menu, as the thumbnail view's first entry: labelled
// with its source and its cell showing the live picture.
void LiveEntry(CMainFrame* main, const QString& picture) {
  RefreshCameraList();
  const auto& list = CameraDeviceList();
  size_t index = list.size();
  for (size_t i = 0; i < list.size() && index == list.size(); ++i)
    if (list[i].kind == kKindNative) index = i;
  Check(index < list.size(), "the emulated camera in the device list");
  if (index == list.size()) return;
  const UINT device = ids::kCmdDeviceFirst + static_cast<UINT>(index);
  if (QAction* a = glimora_shot::MenuAction(main->menuBar(), device))
    a->trigger();
  else
    main->SendMessage(WM_COMMAND, device);
  Check(WaitFor([main] { return LiveFrameOf(main) && LiveFrameOf(main)->View()->FramesShown() >= 10; }), "live frames shown");
  ILiveThumbnail* live = LiveThumbnail();
  Check(live != nullptr, "the live frame offers its thumbnail");
  if (!live) return;
  const WString name = WString(i18n_string("ids_video")) + u" [" + live->SourceName() + u"]";
  // The live entry's cell against the live frame: a picture of the same mean level, not an empty cell.
  auto showsLive = [&](CThumbnailView* t, size_t entry) {
    t->verticalScrollBar()->setValue(t->GetItemRect(entry).top());
    QTest::qWait(300);
    const QPoint scroll(t->horizontalScrollBar()->value(), t->verticalScrollBar()->value());
    const QRect place = CThumbnailView::Placement(live->FrameSize(), t->GetItemRect(entry).translated(-scroll), t->Side(), t->Margin())
                            .adjusted(2, 2, -2, -2);
    const QImage shown = t->viewport()->grab().toImage().copy(place);
    const QImage now = live->Picture();
    if (shown.isNull() || now.isNull()) return false;
    const double cell = MeanLevel(shown), video = MeanLevel(now);
    double spread = 0;
    const QImage grey = shown.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y)
      for (int x = 0; x < grey.width(); ++x) spread = std::max(spread, std::abs(grey.constScanLine(y)[x] - cell));
    std::printf("batch-walk: live cell %d x %d mean %.1f (video %.1f), widest step from it %.0f\n", shown.width(), shown.height(), cell, video, spread);
    return std::abs(cell - video) < 25 && spread > 20;
  };

  // The open thumbnail view gains the live entry after the images it shows.
  CThumbnailFrame* frame = ShowThumbnailFrame();
  CThumbnailView* t = frame ? frame->View() : nullptr;
  if (!t || t->Entries().empty()) return;
  frame->showMaximized();
  QTest::qWait(600);
  const size_t last = t->Entries().size() - 1;
  Check(t->Entries()[last]->Live() && CThumbnailView::Label(*t->Entries()[last]) == name,
        QString("the live video joins the open thumbnail view last, as \"%1\"").arg(WToQt(name)));
  Check(showsLive(t, last), "its cell shows the live picture");
  Shot(picture, "live-joined");

  // Opened again, the thumbnail view shows the live video first.
  frame->SendMessage(WM_CLOSE);
  Check(WaitFor([] { return TheThumbnailView() == nullptr; }, 10000), "the thumbnail view closes");
  QAction* thumbs = glimora_shot::MenuAction(main->menuBar(), ids::kCmdThumbnailView);
  if (thumbs) thumbs->trigger();
  Check(WaitFor([] { return TheThumbnailView() != nullptr; }, 10000), "Window > Open Images opens it again");
  t = TheThumbnailView();
  if (!t || t->Entries().empty()) return;
  if (CThumbnailFrame* f = ShowThumbnailFrame()) f->showMaximized();
  QTest::qWait(600);
  Check(t->Entries()[0]->Live() && CThumbnailView::Label(*t->Entries()[0]) == name, "the live video is now the first entry");
  Check(showsLive(t, 0), "its cell follows the live picture");
  Shot(picture, "live-thumbs");
}

void Walk(CScopeApp& app, const Fixture& fx, const QString& picture) {
  CMainFrame* main = app.MainFrame();
  main->resize(1240, 840);
  CBrowseView* view = ListFolder(main, fx.set, 3, "the three exposures");
  if (!view) return;
  Shot(picture, "browser");

  // Nothing selected: HDR from the menu bar takes the whole folder.
  QAction* hdr = glimora_shot::MenuAction(main->menuBar(), bids::kCmdHdr);
  Check(hdr && hdr->isEnabled(), "Process > HDR enabled on the folder");
  size_t before = main->Children().size();
  ShownWatch progress;
  qApp->installEventFilter(&progress);
  if (hdr) hdr->trigger();
  Check(WaitFor([&] { return main->Children().size() == before + 1; }), "the merged image opens in a new window");
  qApp->removeEventFilter(&progress);
  Check(progress.shown, "the job ran under the progress dialog");
  std::vector<CScopeView*> views = ImageViews(main);
  CScopeView* merged = views.empty() ? nullptr : views.back();
  if (merged && merged->HasImage()) {
    const QImage m = DibToQImage(merged->Image());
    Check(m.width() == 320 && m.height() == 240 && DibHeader(merged->Image())->biBitCount == 24, "the merge is 320 × 240 at 24 bits");
    const double lm = MeanLevel(m), ld = MeanLevel(fx.dark), lb = MeanLevel(fx.bright);
    std::printf("batch-walk: mean levels dark %.1f merged %.1f bright %.1f\n", ld, lm, lb);
    Check(lm > ld && lm < lb + 1, "the merge lies between the darkest and the brightest exposure");
  }
  Shot(picture, "hdr-files");

  // The bright exposure, then the dark one, picked in the browser: Process > Color Composite opens both and
  // takes them as channels in the order they were picked.
  if (CBrowseFrame* f = TheBrowseFrame()) f->MDIActivate();
  QTest::qWait(200);
  auto cellOf = [&](const char* name) {
    for (const auto& i : view->Items())
      if (i->Name() == name) {
        const RECT r = view->ClientCell(*i);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2 - 10);
      }
    return QPoint();
  };
  Click(view->viewport(), cellOf("c-bright.png"));
  Click(view->viewport(), cellOf("a-dark.png"), Qt::ControlModifier);
  Check(view->SelectedItems().size() == 2, "two exposures picked in the browser");
  QAction* composite = glimora_shot::MenuAction(main->menuBar(), vids::kCmdColorComposite);
  Check(composite && composite->isEnabled(), "Process > Color Composite enabled");
  if (composite) composite->trigger();
  Check(WaitFor([] { return compose::StillCompositeWindow() != nullptr; }, 20000), "the colour composite opens");
  if (compose::CDialogColorComposite* c = compose::StillCompositeWindow()) {
    std::vector<WString> names;
    for (const auto& ch : c->model.channels) names.push_back(ch.name);
    Check(names == std::vector<WString>{u"c-bright.png", u"a-dark.png"}, "its channels in the order they were picked");
    Shot(picture, "composite");
    c->close();
    QTest::qWait(200);
  }
  CScopeView* dark = nullptr;
  CScopeView* bright = nullptr;
  for (CScopeView* v : ImageViews(main)) {
    if (QFileInfo(WToQt(v->path)).fileName() == "a-dark.png") dark = v;
    if (QFileInfo(WToQt(v->path)).fileName() == "c-bright.png") bright = v;
  }
  Check(dark && bright && ImageViews(main).size() == 3, "the composite opened both files in windows");
  if (!dark || !bright) return;

  // Window > Open Images shows the thumbnail view.
  QAction* thumbs = glimora_shot::MenuAction(main->menuBar(), ids::kCmdThumbnailView);
  Check(thumbs != nullptr, "Window > Open Images");
  if (thumbs) thumbs->trigger();
  Check(WaitFor([] { return TheThumbnailView() != nullptr; }, 10000), "the thumbnail view opens");
  CThumbnailView* t = TheThumbnailView();
  if (!t) return;
  QTest::qWait(300);
  Check(t->Entries().size() == 3, "one entry for each open image");
  const size_t ed = EntryOf(t, dark), eb = EntryOf(t, bright);
  if (ed >= t->Entries().size() || eb >= t->Entries().size()) return;
  const QPoint scroll(t->horizontalScrollBar()->value(), t->verticalScrollBar()->value());
  Click(t->viewport(), t->HitRect(ed).center() - scroll);
  Click(t->viewport(), t->HitRect(eb).center() - scroll, Qt::ControlModifier);
  Check(t->GetSelectedCount() == 2 && t->StatusText() == u"2/3", "a click and a Ctrl-click pick two");
  Shot(picture, "thumbs");

  // Compare from the context menu: a compare window of the two.
  before = main->Children().size();
  Check(ContextCommand(t, eb, vids::kCmdCompare), "Compare in the context menu");
  CCompareFrame* compare = nullptr;
  Check(WaitFor([&] {
          for (CMDIChildWnd* c : main->Children())
            if (auto* f = dynamic_cast<CCompareFrame*>(c)) compare = f;
          return compare != nullptr;
        },
        10000),
        "Compare opens a compare window");
  if (compare) Check(compare->View()->Entries().size() == 2, "the compare window shows the two");
  Shot(picture, "compare");
  if (CThumbnailFrame* f = ShowThumbnailFrame()) f->showMaximized();
  QTest::qWait(200);

  // HDR from the context menu: the two picked exposures merge at once.
  before = ImageViews(main).size();
  Check(ContextCommand(t, eb, ids::kCmdHdr), "HDR in the context menu");
  Check(WaitFor([&] { return ImageViews(main).size() == before + 1; }, 20000), "the merge of the two opens");
  views = ImageViews(main);
  if (!views.empty() && views.back()->HasImage()) {
    const QImage m = DibToQImage(views.back()->Image());
    Check(m.size() == QSize(320, 240), "the merge of the two is 320 × 240");
    Check(MeanLevel(m) > MeanLevel(fx.dark), "and brighter than the dark one");
  }
  Shot(picture, "hdr-thumbs");

  // Current Report from the context menu: the default template filled with the two pictures and opened.
  {
    std::string report;
    report::ReportOpenerFn desktop = report::ReportOpener();
    report::ReportOpener() = [&report](const WString& path) {
      report = WToUtf8(path);
      return true;
    };
    Check(ContextCommand(t, EntryOf(t, bright), vids::kCmdCurrentReport), "Current Report in the context menu");
    QTest::qWait(300);
    report::ReportOpener() = desktop;
    std::printf("batch-walk: report %s\n", report.c_str());
    ooxml::Package pkg;
    std::string why;
    int pictures = 0;
    if (!report.empty() && pkg.Open(report, why))
      for (const std::string& name : pkg.Names())
        if (name.rfind("word/media/", 0) == 0) ++pictures;
    Check(QString::fromStdString(report).endsWith(".docx") && pictures == 2, "the report opened holds the two pictures");
    if (!report.empty()) QFile::remove(QFile::decodeName(report.c_str()));
  }

  // Color Composite from the context menu, the bright one picked before the dark one: its channels in that order.
  if (CThumbnailFrame* f = ShowThumbnailFrame()) f->showMaximized();
  QTest::qWait(200);
  Click(t->viewport(), t->HitRect(EntryOf(t, bright)).center() - scroll);
  Click(t->viewport(), t->HitRect(EntryOf(t, dark)).center() - scroll, Qt::ControlModifier);
  Check(ContextCommand(t, EntryOf(t, dark), vids::kCmdColorComposite), "Color Composite in the context menu");
  Check(WaitFor([] { return compose::StillCompositeWindow() != nullptr; }, 20000), "the colour composite of the two opens");
  if (compose::CDialogColorComposite* c = compose::StillCompositeWindow()) {
    std::vector<WString> names;
    for (const auto& ch : c->model.channels) names.push_back(ch.name);
    Check(names == std::vector<WString>{u"c-bright.png", u"a-dark.png"}, "its channels in the order they were picked");
    Shot(picture, "composite-thumbs");
    c->close();
    QTest::qWait(200);
  }

  // Copy from the frame's Edit menu: the two files on the clipboard.
  if (CThumbnailFrame* f = ShowThumbnailFrame()) f->showMaximized();
  QTest::qWait(200);
  Click(t->viewport(), t->HitRect(EntryOf(t, dark)).center() - scroll);
  Click(t->viewport(), t->HitRect(EntryOf(t, bright)).center() - scroll, Qt::ControlModifier);
  QAction* copy = glimora_shot::MenuAction(main->menuBar(), ids::kCmdEditCopy);
  Check(copy && copy->isEnabled(), "Edit > Copy enabled");
  if (copy) copy->trigger();
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  QStringList urls;
  if (clip)
    for (const QUrl& u : clip->urls()) urls << QFileInfo(u.toLocalFile()).fileName();
  Check(urls == QStringList({"a-dark.png", "c-bright.png"}), "the clipboard holds the two files");

  // Insert into Database from the context menu, on a fresh SQLite database: one record holding both images.
  {
    std::vector<DbColumnDef> defs;
    DefaultColumns(defs);
    std::unique_ptr<CDb> db = CreateTestDatabase(TestServer::Sqlite, defs, "batchwalk");
    Check(db != nullptr, "a SQLite image database made");
    if (db) {
      DbSession::Instance().Adopt(std::move(db));
      glimora_shot::WhenModal<QDialog>([&](QDialog& d) {
        Shot(picture, "insert");
        for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
          if (b->text() == "OK" && b->isEnabled()) {
            b->click();
            return;
          }
        d.reject();
      });
      Check(ContextCommand(t, EntryOf(t, bright), vids::kCmdInsertDatabase), "Insert into Database in the context menu");
      QTest::qWait(300);
      CDb* current = DbSession::Instance().Current();
      Check(current && CountRows(*current, u"TBMAINZY") == 1 && CountRows(*current, u"TBIMGTX") == 2,
            "the database holds one record with the two images");
    }
  }

  // Browse Containing Folder (the context menu's File submenu) on the dark one alone: the browser lists its folder.
  Click(t->viewport(), QPoint(t->viewport()->width() - 8, t->viewport()->height() - 8));
  Click(t->viewport(), t->HitRect(EntryOf(t, dark)).center() - scroll);
  Check(t->GetSelectedCount() == 1, "a click on the empty space and one on the dark image pick it alone");
  Check(ContextCommand(t, EntryOf(t, dark), vids::kCmdBrowseFolder), "Browse Containing Folder in the context menu");
  const std::string setBytes = QFile::encodeName(fx.set).toStdString() + "/";
  Check(WaitFor([&] { return TheBrowseView() && TheBrowseFrame() && main->MDIGetActive() == TheBrowseFrame(); }, 10000),
        "the browser comes to the front");
  Check(WaitFor([&] { return browse::TheModule().currentFolder == setBytes; }, 10000), "on the image's folder");
  Shot(picture, "browse-folder");
  if (CThumbnailFrame* f = ShowThumbnailFrame()) f->showMaximized();
  QTest::qWait(200);

  // Open Containing Folder and File Properties (the context menu's File submenu) and File > Open in External
  // Application on the dark one alone: the desktop is asked to show its folder and its properties, the set
  // program gets the image quick-saved.
  {
    Click(t->viewport(), t->HitRect(EntryOf(t, dark)).center() - scroll);
    const std::string file = WToUtf8(dark->path);
    const std::string folder = QFileInfo(WToQt(dark->path)).absolutePath().toStdString();
    RecordingShellOps shell;
    SetShellOps(&shell);
    const WString program = app.externalProgram;
    app.externalProgram = u"/usr/bin/gimp";
    Check(ContextCommand(t, EntryOf(t, dark), vids::kCmdOpenContainingFolder), "Open Containing Folder in the context menu");
    Check(ContextCommand(t, EntryOf(t, dark), vids::kCmdFileProperties), "File Properties in the context menu");
    QAction* external = glimora_shot::MenuAction(main->menuBar(), vids::kCmdExternalApp);
    Check(external != nullptr, "File > Open in External Application");
    if (external) external->trigger();
    app.externalProgram = program;
    SetShellOps(nullptr);
    for (const std::string& c : shell.calls) std::printf("batch-walk: asked the desktop: %s\n", c.c_str());
    // The external program gets the image quick-saved first, as it stands.
    const std::string saved = WToUtf8(dark->path);
    Check(shell.calls == std::vector<std::string>{"explore " + folder, "properties " + file, "run /usr/bin/gimp " + saved} &&
              saved != file && QFileInfo::exists(QString::fromStdString(saved)),
          "the desktop shows its folder and its properties, the program gets its quick-saved file");
  }

  // Close Others from the context menu with the two exposures picked: the two merges go, each never saved and
  // its save question answered No.
  Click(t->viewport(), t->HitRect(EntryOf(t, dark)).center() - scroll);
  Click(t->viewport(), t->HitRect(EntryOf(t, bright)).center() - scroll, Qt::ControlModifier);
  {
    int asked = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&asked] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        if (QAbstractButton* no = box->button(QMessageBox::No)) {
          ++asked;
          no->click();
        }
    });
    answer.start(50);
    Check(ContextCommand(t, EntryOf(t, dark), vids::kCmdCloseOthers), "Close Others in the context menu");
    Check(WaitFor([&] { return ImageViews(main).size() == 2; }, 10000), "Close Others keeps only the two picked");
    answer.stop();
    Check(asked == 2 && t->Entries().size() == 2, "after a save question for each merge");
  }

  // Close from the context menu: both windows go.
  Check(t->GetSelectedCount() == 2, "the two exposures still picked");
  Check(ContextCommand(t, EntryOf(t, dark), vids::kCmdCloseSelected), "Close in the context menu");
  Check(WaitFor([&] { return ImageViews(main).empty(); }, 10000), "Close closes the two windows");
  Check(t->Entries().empty(), "their entries leave the thumbnail view");
  Shot(picture, "closed");

  StitchTiles(main, fx, picture);
  StackFrames(main, fx, picture);
  LiveEntry(main, picture);
}

}  // namespace

int main(int argc, char** argv) {
  const QString picture = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (argc > 1) qputenv("BATCH_WALK_PICTURE", argv[1]);
  Fixture fx;
  glimora_shot::ProgramWalk w;
  w.name = "batch-walk";
  w.afterStart = [&](CScopeApp&) { fx = MakeFixture(); };
  w.walk = [&](CScopeApp& app) { Walk(app, fx, picture); };
  return glimora_shot::RunProgramWalk(argc, argv, w);
}
