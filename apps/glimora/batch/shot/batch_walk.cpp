// The real program under Xvfb combining images as a user does: the browser lists a folder of three exposures
// (a dark PNG, a 16-bit TIFF and a bright PNG) and merges them from the menu bar's Process menu under the
// progress dialog; two of them, picked in turn, become the colour composite's channels in that order; the
// thumbnail view (Window menu) picks them with a click and a Ctrl-click and, from its context menu, compares
// them, merges them, makes a report of them, inserts them into a SQLite image database, browses their folder
// and closes them; Edit > Copy puts their files on the clipboard. Every result is checked by its pixels, in
// the report's file, on the clipboard or in the database, and pictured.
//
//   glimora-batch-walk PICTURE
//
// Quits with 0 when every check passed; the pictures are PICTURE with "-<step>" before ".png".
#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "batch/batch_module.h"
#include "browser/browse_view.h"
#include "browser/browser_area.h"
#include "browser/fixtures.h"
#include "browser/folders_pane.h"
#include "browser/module.h"
#include "compose/compose_module.h"
#include "database/schema.h"
#include "database/session.h"
#include "database/testing_fixture.h"
#include "dbview/db_module.h"
#include "ooxml/ooxml.h"
#include "report/generate.h"
#include "report/report_menu.h"
#include "compose/composite_widgets.h"
#include "capture/capture_module.h"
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
#include "shell/shot/walk_run.h"
#include "widgets/shot/shot_app.h"
#include "widgets/shot/walk_menus.h"

namespace {

using glimora_shot::Check;

bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
           Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, at, w->mapToGlobal(at), button, held, mods);
  QApplication::sendEvent(w, &e);
  QApplication::processEvents();
}

void Click(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
  Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
}

QString ShotName(const QString& picture, const char* what) {
  QString s = picture;
  s.replace(QStringLiteral(".png"), QStringLiteral("-%1.png").arg(what));
  return s;
}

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

// The exposures of one scene: a third, the whole and twice the light.
struct Fixture {
  QString set;
  QImage scene, dark, bright;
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

void Walk(CScopeApp& app, const Fixture& fx, const QString& picture) {
  CMainFrame* main = app.MainFrame();
  main->resize(1240, 840);
  main->ShowPane(ids::kPaneFolders);
  CFoldersPane* folders = TheFoldersPane();
  Check(folders != nullptr, "the folders pane");
  if (!folders) return;
  Check(folders->SelectPath(QFile::encodeName(fx.set).toStdString() + "/"), "the folder chosen in the tree");
  ShowBrowseFrame();
  CBrowseView* view = nullptr;
  Check(WaitFor([&] {
          view = TheBrowseView();
          return view && view->Ready() && view->PassComplete() && view->Items().size() == 3 &&
                 std::all_of(view->Items().begin(), view->Items().end(), [](const auto& i) { return i->Done(); });
        }),
        "the browser lists the three exposures");
  if (!view) return;
  if (CBrowseFrame* f = TheBrowseFrame()) f->showMaximized();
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
      for (const auto& [name, bytes] : pkg.Parts())
        if (name.rfind("word/media/", 0) == 0) ++pictures;
    Check(QString::fromStdString(report).endsWith(".docx") && pictures == 2, "the report opened holds the two pictures");
    if (!report.empty()) QFile::remove(QFile::decodeName(report.c_str()));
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
  Click(t->viewport(), t->HitRect(EntryOf(t, dark)).center() - scroll);
  Click(t->viewport(), t->HitRect(EntryOf(t, bright)).center() - scroll, Qt::ControlModifier);

  // Close from the context menu: both windows go.
  const size_t open = ImageViews(main).size();
  Check(ContextCommand(t, EntryOf(t, dark), vids::kCmdCloseSelected), "Close in the context menu");
  Check(WaitFor([&] { return ImageViews(main).size() == open - 2; }, 10000), "Close closes the two windows");
  Check(t->Entries().size() == 2, "their entries leave the thumbnail view");
  Shot(picture, "closed");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Glimora");
  if (argc < 2) {
    std::fprintf(stderr, "usage: glimora-batch-walk PICTURE\n");
    return 5;
  }
  const QString picture = QString::fromLocal8Bit(argv[1]);
  qputenv("BATCH_WALK_PICTURE", argv[1]);
  CapdeckLibraries libraries(ShippedMakerLibraries());
  CScopeApp app;
  RegisterImageViews(app);
  RegisterCaptureArea(app);
  RegisterBrowserArea(app);
  compose::RegisterComposeArea(app);
  report::RegisterReportArea(app);
  RegisterDatabaseArea(app);
  batch::RegisterBatchArea(app);
  StartupOptions options;
  options.makers = &libraries;
  if (!app.Start(options)) return 3;
  glimora_shot::Outcome().name = "batch-walk";
  const Fixture fx = MakeFixture();
  return glimora_shot::RunWalk(app, 240000, [&] { Walk(app, fx, picture); });
}
