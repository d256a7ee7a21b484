// The real program under Xvfb browsing folders as a user does: in the folders pane it opens the home folder
// with the mouse, double-clicks a folder of pictures (every readable kind, a damaged file and a symbolic link)
// and waits for the thumbnails; sorts by size from the menu bar; selects with Ctrl-clicks and with a rubber
// band; copies with Ctrl+C and pastes with Ctrl+V into another folder; deletes one file to the desktop's
// trash with the Delete key; goes back and forward with the pane's buttons; opens a picture with a double
// click. Every step is checked on the disk and in the list, and pictured.
//
//   glimora-browser-walk PICTURE
//
// Quits with 0 when every check passed; the pictures are PICTURE with "-<step>" before ".png".
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "browser/browse_view.h"
#include "browser/browser_area.h"
#include "browser/cache.h"
#include "browser/fixtures.h"
#include "browser/folders_pane.h"
#include "browser/module.h"
#include "capture/capture_module.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "shell/shot/walk_run.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/controls.h"
#include "widgets/shot/shot_app.h"
#include "widgets/shot/walk_menus.h"
#include "widgets/tooltips.h"

using namespace browse;

namespace {

using glimora_shot::Check;
using glimora_shot::Click;
using glimora_shot::Mouse;
using glimora_shot::WaitFor;

void DoubleClick(QWidget* w, QPoint at) {
  Click(w, at);
  Mouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

using glimora_shot::ShotName;

void Shot(const QString& picture, const char* what) {
  QTest::qWait(300);
  Check(glimora_shot::SaveScreen(ShotName(picture, what)), QString("%1 pictured").arg(what));
}

using glimora_shot::MenuAction;

std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool Exists(const QString& path) {
  struct stat st {};
  return ::lstat(Bytes(path).c_str(), &st) == 0;
}

std::vector<std::string> Names(const CBrowseView* v) {
  std::vector<std::string> out;
  for (const ItemPtr& i : v->Items()) out.push_back(i->Name());
  return out;
}

std::vector<std::string> SelectedNames(const CBrowseView* v) {
  std::vector<std::string> out;
  for (const ItemPtr& i : v->SelectedItems()) out.push_back(i->Name());
  return out;
}

bool AllDone(const CBrowseView* v) {
  return v->Ready() && v->PassComplete() &&
         std::all_of(v->Items().begin(), v->Items().end(), [](const ItemPtr& i) { return i->Done(); });
}

// The centre of an item's cell in the view's viewport.
QPoint CellCentre(const CBrowseView* v, size_t k) {
  const RECT r = v->ClientCell(*v->Items()[k]);
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2 - 10);
}

// The tree's row of a folder (by its name) below a parent row.
QModelIndex Child(QTreeView* tree, const QModelIndex& parent, const QString& name) {
  const QAbstractItemModel* m = tree->model();
  for (int r = 0; r < m->rowCount(parent); ++r) {
    const QModelIndex i = m->index(r, 0, parent);
    if (i.data().toString() == name) return i;
  }
  return {};
}

// Opens a folder of the tree by a click on its expander, as a user does.
void Expand(QTreeView* tree, const QModelIndex& i) {
  tree->scrollTo(i);
  const QRect r = tree->visualRect(i);
  Click(tree->viewport(), QPoint(r.left() - tree->indentation() / 2, r.center().y()));
  if (!tree->isExpanded(i)) tree->expand(i);  // a style without an expander there
  QTest::qWait(100);
}

void ClickRow(QTreeView* tree, const QPersistentModelIndex& i) {
  tree->scrollTo(i);
  QTest::qWait(50);
  Click(tree->viewport(), tree->visualRect(i).center());
}

void PressButton(CMFCToolBarEx* bar, UINT id) {
  QAction* a = bar->ButtonAction(id);
  QWidget* b = a ? bar->widgetForAction(a) : nullptr;
  Check(b && a->isEnabled(), QString("button %1 enabled").arg(id));
  if (b) QTest::mouseClick(b, Qt::LeftButton);
  QTest::qWait(100);
}

struct Fixture {
  QString set, other, trash;
  std::vector<QString> readable;  // the files with thumbnails
};

Fixture MakeFixture() {
  Fixture f;
  const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
  f.set = home + "/Bilder/Proben";
  f.other = home + "/Bilder/Auswahl";
  f.trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
  QDir().mkpath(f.set);
  QDir().mkpath(f.other);
  const struct {
    const char* name;
    QImage image;
  } pictures[] = {
      {"aurora.jpg", browse_fixtures::Picture(640, 480, QColor(40, 150, 90), "JPEG")},
      {"cells.png", browse_fixtures::Picture(300, 200, QColor(190, 60, 120), "PNG")},
      {"deep.tif", browse_fixtures::Picture(240, 320, QColor(60, 90, 200), "TIFF 16").convertToFormat(QImage::Format_RGBX64)},
      {"grey.bmp", browse_fixtures::Picture(200, 200, QColor(128, 128, 128), "BMP").convertToFormat(QImage::Format_Grayscale8)},
      {"strip.png", browse_fixtures::Picture(500, 90, QColor(200, 140, 30), "strip")},
      {"tiny.jpg", browse_fixtures::Picture(40, 30, QColor(220, 40, 40))},
  };
  for (const auto& p : pictures) {
    const QString path = f.set + "/" + p.name;
    Check(browse_fixtures::Save(Bytes(path), p.image), QString("fixture %1 written").arg(p.name));
    f.readable.push_back(p.name);
  }
  std::ofstream(Bytes(f.set + "/damaged.jpg"), std::ios::binary) << "\xff\xd8\xff\xe0 not a picture after all";
  Check(::symlink(Bytes(f.set + "/cells.png").c_str(), Bytes(f.set + "/cells.png.lnk").c_str()) == 0, "the link made");
  std::ofstream(Bytes(f.set + "/notes.txt")) << "not an image";
  return f;
}

void Walk(CScopeApp& app, const Fixture& fx, const QString& picture) {
  CMainFrame* main = app.MainFrame();
  main->resize(1240, 840);
  CDockablePane* pane = main->Pane(ids::kPaneFolders);
  Check(pane != nullptr, "the folders pane exists");
  if (!pane) return;
  pane->ShowPane(true, true);
  CFoldersPane* folders = TheFoldersPane();
  Check(folders != nullptr, "the folders pane holds the tree");
  if (!folders) return;
  QTreeView* tree = folders->Tree();
  QTest::qWait(300);

  // Home, then its "Bilder", with the mouse; a double click on "Proben" opens the browser on it.
  const QModelIndex home = tree->model()->index(0, 0);
  Expand(tree, home);
  const QModelIndex pictures = Child(tree, home, "Bilder");
  Check(pictures.isValid(), "Bilder under the home folder");
  if (!pictures.isValid()) return;
  Expand(tree, pictures);
  const QPersistentModelIndex set = Child(tree, pictures, "Proben"), other = Child(tree, pictures, "Auswahl");
  Check(set.isValid() && other.isValid(), "both folders in the tree");
  if (!set.isValid() || !other.isValid()) return;
  tree->scrollTo(set);
  DoubleClick(tree->viewport(), tree->visualRect(set).center());
  Check(WaitFor([] { return TheBrowseView() != nullptr; }, 10000), "a double click opens the browser");
  CBrowseView* view = TheBrowseView();
  if (!view) return;
  if (CBrowseFrame* frame = TheBrowseFrame()) frame->showMaximized();
  const std::string setBytes = Bytes(fx.set) + "/", otherBytes = Bytes(fx.other) + "/";
  Check(WaitFor([&] { return TheModule().currentFolder == setBytes && AllDone(view) && view->Items().size() == 8; }),
        "the folder listed with every thumbnail in");
  std::set<std::string> withThumbs, without;
  for (const ItemPtr& i : view->Items()) (i->thumbs.HasAny() ? withThumbs : without).insert(i->Name());
  Check(without == std::set<std::string>{"damaged.jpg"}, "only the damaged file has no thumbnail");
  Check(withThumbs.count("cells.png.lnk") == 1, "the link shows its target's thumbnail");
  for (const ItemPtr& i : view->Items())
    if (i->Name() == "deep.tif") Check(i->thumbs.imageBitCount == 48, "the 16-bit TIFF is listed with 48 bits");
  // The cache holds one file per picture (the link shares its target's).
  int cached = 0;
  for (const QString& n : fx.readable)
    if (const auto c = GetThumbnailCachePath(Bytes(fx.set + "/" + n)); c && Exists(QFile::decodeName(c->c_str()))) ++cached;
  Check(cached == static_cast<int>(fx.readable.size()), "every picture cached");
  Shot(picture, "listed");

  // Sort by size from the menu bar's Browse menu (its Sort submenu pictured open).
  QMenu* sortMenu = nullptr;
  QAction* bySize = MenuAction(main->menuBar(), bids::kCmdSortSize, &sortMenu);
  Check(bySize && bySize->isEnabled(), "Sort by Size in the menu bar");
  if (bySize && sortMenu) {
    for (QAction* a : main->menuBar()->actions())
      if (a->menu() && a->menu()->actions().contains(sortMenu->menuAction())) {
        main->menuBar()->setActiveAction(a);
        QTest::qWait(300);
        a->menu()->setActiveAction(sortMenu->menuAction());
        QTest::qWait(300);
        Shot(picture, "sort-menu");
        sortMenu->hide();
        a->menu()->hide();
        main->menuBar()->setActiveAction(nullptr);
        QTest::qWait(100);
      }
    bySize->trigger();
  }
  Check(WaitFor([&] { return AllDone(view); }), "sorted");
  std::vector<long> areas;
  for (const ItemPtr& i : view->Items()) areas.push_back(static_cast<long>(i->thumbs.imageWidth) * i->thumbs.imageHeight);
  Check(std::is_sorted(areas.begin(), areas.end()) && view->Items().front()->Name() == "damaged.jpg" &&
            view->Items()[1]->Name() == "tiny.jpg" && view->Items().back()->Name() == "aurora.jpg",
        "sorted by size, the damaged file first and the largest last");

  // Ctrl-clicks: one, two more, and one of them off again.
  view->setFocus();
  QWidget* port = view->viewport();
  Click(port, CellCentre(view, 1));
  Click(port, CellCentre(view, 3), Qt::ControlModifier);
  Click(port, CellCentre(view, 5), Qt::ControlModifier);
  Click(port, CellCentre(view, 3), Qt::ControlModifier);
  const std::vector<std::string> names = Names(view);
  Check(SelectedNames(view) == std::vector<std::string>{names[1], names[5]}, "Ctrl-clicks add and remove");
  Check(view->StatusCountText() == u"2, 8", "the status bar counts the selection");
  Shot(picture, "ctrl-select");

  // A rubber band from the empty space below the rows up into the third column's first cell.
  const int columns = view->Columns(), rows = view->CurrentLayout().rows;
  const QPoint from(6, rows * view->Metrics().largeCellHeight + 12);
  Check(from.y() < port->height() - 4, "empty space below the rows");
  const QPoint to = CellCentre(view, 2);
  Mouse(port, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  for (int s = 1; s <= 10; ++s)
    Mouse(port, QEvent::MouseMove, from + (to - from) * s / 10, Qt::NoButton, Qt::LeftButton);
  QTest::qWait(100);
  Shot(picture, "band");
  Mouse(port, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  std::vector<std::string> banded;
  for (size_t k = 0; k < names.size(); ++k)
    if (static_cast<int>(k) % columns <= 2) banded.push_back(names[k]);
  Check(SelectedNames(view) == banded, "the band selects the cells it meets and only those");

  // Copy, then paste into the other folder: the rescan lists what came.
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  Check(clip && clip->urls().size() == static_cast<int>(banded.size()) &&
            clip->data("x-special/gnome-copied-files").startsWith("copy\n"),
        "the clipboard offers the files as a list of addresses and as the desktop's copied files");
  ClickRow(tree, other);
  Check(WaitFor([&] { return TheModule().currentFolder == otherBytes && AllDone(view); }), "the other folder listed");
  Check(view->Items().empty(), "the other folder is empty");
  view->setFocus();
  QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
  bool pasted = true;
  for (const std::string& n : banded) pasted = pasted && Exists(fx.other + "/" + QString::fromStdString(n));
  Check(pasted, "Ctrl+V copies the files");
  Check(WaitFor([&] { return view->Items().size() == banded.size() && AllDone(view); }, 20000),
        "the rescan lists the pasted files with their thumbnails");
  Shot(picture, "pasted");

  // One of them to the trash with the Delete key.
  size_t victim = 0;
  for (size_t k = 0; k < view->Items().size(); ++k)
    if (view->Items()[k]->thumbs.HasAny()) victim = k;
  const QString gone = QString::fromStdString(view->Items()[victim]->Name());
  Click(port, CellCentre(view, victim));
  QTest::keyClick(view, Qt::Key_Delete);
  Check(!Exists(fx.other + "/" + gone) && Exists(fx.trash + "/" + gone), "Delete moves the file to the trash");
  Check(view->Items().size() == banded.size() - 1, "its item leaves the list at once");
  Shot(picture, "deleted");

  // Back to the first folder and forward again with the pane's buttons.
  PressButton(folders->ToolBar(), bids::kCmdBack);
  Check(WaitFor([&] { return TheModule().currentFolder == setBytes && AllDone(view) && view->Items().size() == 8; }),
        "Back lists the first folder again");
  Check(folders->History().ForwardList().size() == 1, "Back keeps where it came from");
  PressButton(folders->ToolBar(), bids::kCmdForward);
  Check(WaitFor([&] { return TheModule().currentFolder == otherBytes && AllDone(view); }), "Forward lists the other folder");
  PressButton(folders->ToolBar(), bids::kCmdBack);
  Check(WaitFor([&] { return TheModule().currentFolder == setBytes && AllDone(view) && view->Items().size() == 8; }),
        "Back once more");
  Shot(picture, "back");

  // A double click opens the picture in an image window.
  size_t target = 0;
  for (size_t k = 0; k < view->Items().size(); ++k)
    if (view->Items()[k]->Name() == "aurora.jpg") target = k;
  const size_t before = main->Children().size();
  DoubleClick(port, CellCentre(view, target));
  const bool opened = WaitFor(
      [&] {
        for (CMDIChildWnd* c : main->Children())
          if (dynamic_cast<CScopeView*>(c->GetActiveView()) && c->windowTitle().contains("aurora")) return true;
        return false;
      },
      20000);
  Check(opened && main->Children().size() == before + 1, "a double click opens the picture");
  Shot(picture, "opened");
}

}  // namespace

int main(int argc, char** argv) {
  glimora_shot::Outcome().name = "browser-walk";
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Glimora");
  if (argc < 2) {
    std::fprintf(stderr, "usage: glimora-browser-walk PICTURE\n");
    return 5;
  }
  const QString picture = QString::fromLocal8Bit(argv[1]);
  CapdeckLibraries libraries(ShippedMakerLibraries());
  CScopeApp app;
  RegisterImageViews(app);
  RegisterCaptureArea(app);
  RegisterBrowserArea(app);
  StartupOptions options;
  options.makers = &libraries;
  if (!app.Start(options)) return 3;
  const Fixture fx = MakeFixture();
  return glimora_shot::RunWalk(app, 180000, [&] {
    Walk(app, fx, picture);
  });
}
