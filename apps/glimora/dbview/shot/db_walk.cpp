// The real program under Xvfb with an image database: a database of 60 records is made on the data source of
// the environment (SQLite without one; the PostgreSQL server the tests start with BRIVO_DB_PG_*), then the user
// connects from the menu View, Database, Connect (the form filled from the profile, OK pressed), the frame
// shows the first page, the next page button is pressed, a header is clicked to sort, a find is typed with
// Enter, and a cell is edited in place. Each step is checked against the database and pictured.
//
//   glimora-db-walk [--postgres] PICTURE
//
// Quits with 0 when every check passed; the pictures are PICTURE with "-<step>" before ".png".
#include <i18n/i18n.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "database/create.h"
#include "database/records.h"
#include "database/schema.h"
#include "database/session.h"
#include "database/testing_fixture.h"
#include "dbview/db_frame.h"
#include "capture/capture_module.h"
#include "dbview/db_module.h"
#include "dbview/record_commands.h"
#include "dbview/wizard.h"
#include "shell/ids.h"
#include "view/scope_view.h"
#include "view/view_ids.h"
#include "shell/app.h"
#include "shell/mainframe.h"
#include "shell/shot/walk_run.h"
#include "view/view_module.h"
#include "widgets/shot/shot_app.h"

namespace {

using glimora_shot::Check;

using glimora_shot::ShotName;

QAction* FindAction(const QList<QAction*>& actions, UINT id) {
  for (QAction* a : actions) {
    if (a->menu())
      if (QAction* in = FindAction(a->menu()->actions(), id)) return in;
    if (a->property("cmdId").toUInt() == id) return a;
  }
  return nullptr;
}

// Runs fn on the modal window of type W as soon as one is up (the event loop polled), with null after 30 s.
template <typename W>
void WhenModal(std::function<void(W*)> fn, int tries = 300) {
  QTimer::singleShot(100, [fn, tries] {
    if (auto* w = dynamic_cast<W*>(QApplication::activeModalWidget())) return fn(w);
    if (tries > 0) return WhenModal<W>(fn, tries - 1);
    fn(nullptr);
  });
}

DbFieldValue Text(WStringView t) {
  DbFieldValue v;
  v.text = WString(t);
  return v;
}

bool Seed(TestServer server) {
  std::vector<DbColumnDef> defs;
  DefaultColumns(defs);
  defs.push_back(TestColumn(u"Sample", DbColText, true));
  defs.back().caption = u"Sample";
  defs.push_back(TestColumn(u"Cells", DbColSmallInt));
  defs.push_back(TestColumn(u"Stain", DbColText));
  defs.back().valueList = JoinValueList({u"HE", u"Giemsa", u"PAS"});
  defs.push_back(TestColumn(u"Valid", DbColBool));
  const DbConnectParams p = TestServerParams(server, UniqueTestDatabaseName("walk"));
  DbStatus made;
  std::unique_ptr<CDb> db = CreateImageDatabase(p, defs, made);
  if (!db) return false;
  std::vector<DbImageBlob> none;
  const char16_t* stains[] = {u"HE", u"Giemsa", u"PAS"};
  for (int i = 0; i < 60; ++i) {
    std::vector<DbFieldValue> v = {Text(Format(u"Liver %02d", i)), Text(Format(u"%d", 100 + 7 * i)), Text(stains[i % 3]),
                                   DbFieldValue{}};
    v[3].flag = i % 2 == 0;
    if (!InsertRecord(*db, v, none)) return false;
  }
  return true;  // the profile holds the connection (New saved it)
}

void Walk(CScopeApp& app, const QString& picture, TestServer server) {
  CMainFrame* main = app.MainFrame();
  main->resize(1260, 820);
  // The panes aside: the frame gets the width its find tool bar needs.
  for (QDockWidget* d : main->findChildren<QDockWidget*>()) d->hide();
  // Connect: the form comes filled from the profile; OK.
  WhenModal<QDialog>([&](QDialog* dlg) {
    Check(dlg != nullptr, "the connect dialog opened");
    if (!dlg) return;
    Check(glimora_shot::SaveScreen(ShotName(picture, "connect")), "the connect dialog pictured");
    for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
      if (b->text() == "OK" && b->isEnabled()) {
        b->click();
        break;
      }
  });
  QAction* connect = FindAction(main->menuBar()->actions(), dbids::kCmdDbConnect);
  Check(connect != nullptr, "Connect in the menu View, Database");
  if (!connect) return;
  connect->trigger();
  QTest::qWait(800);
  CDbFrame* f = TheDbFrame();
  Check(f != nullptr, "the database frame opened");
  if (!f) return;
  f->SubWindow()->showMaximized();
  QTest::qWait(500);
  DbRecordList& r = f->Records();
  Check(r.Matches() == 60 && r.rowCount() > 0 && r.rowCount() < 60, "the first page lists records");
  Check(glimora_shot::SaveScreen(ShotName(picture, "frame")), "the frame pictured");

  // The next page from the find tool bar.
  if (QAction* next = f->FindBar()->ButtonAction(dbids::kCmdNextPage); next && next->isEnabled()) {
    QTest::mouseClick(f->FindBar()->widgetForAction(next), Qt::LeftButton);
    QTest::qWait(300);
    Check(r.Page() == 1, "the next page");
  } else {
    Check(false, "the next page button enabled");
  }

  // A click on the header of "Cells" sorts, a second one flips.
  const int cells = r.ListColumnOf(r.Database()->ColumnIndex(u"Cells"));
  QHeaderView* header = f->List()->horizontalHeader();
  const QPoint at(header->sectionViewportPosition(cells) + header->sectionSize(cells) / 2, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  QTest::qWait(300);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  QTest::qWait(300);
  Check(r.SortColumn() == cells && !r.Order().ascending && r.Page() == 0 && r.CellText(0, cells) == u"513",
        "sorted by Cells, largest first");

  // A find typed into the find text, Enter.
  const int sample = r.ListColumnOf(r.Database()->ColumnIndex(u"Sample"));
  f->FindField()->setCurrentIndex(f->FindField()->findText("Sample"));
  QLineEdit* text = f->FindText()->lineEdit();
  text->setFocus();
  text->selectAll();
  QTest::keyClicks(text, "Liver 1*");
  QTest::keyClick(text, Qt::Key_Return);
  QTest::qWait(400);
  Check(r.Matches() == 10, "the find for \"Liver 1*\" gives 10 records");
  Check(glimora_shot::SaveScreen(ShotName(picture, "find")), "the find pictured");

  // A cell edited in place: the Cells of the first row, Enter.
  const QModelIndex cell = r.index(0, cells);
  const int64_t cid = r.Cid(0);
  f->List()->setCurrentIndex(cell);
  f->List()->edit(cell);
  QTest::qWait(200);
  if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
    editor->selectAll();
    QTest::keyClicks(editor, "4321");
    QTest::keyClick(editor, Qt::Key_Return);
  }
  QTest::qWait(300);
  Check(ReadStoredText(*r.Database(), u"Cells", cid).value_or(u"") == u"4321", "the edited cell is stored");
  Check(glimora_shot::SaveScreen(ShotName(picture, "edit")), "the edit pictured");
  (void)sample;

  // An open image into the database from its window's menu: the insert dialog filled, OK.
  const QString file = QDir(QDir::tempPath()).filePath(QString("db-walk-%1.png").arg(QCoreApplication::applicationPid()));
  QImage img(320, 240, QImage::Format_RGB888);
  img.fill(QColor(180, 60, 120));
  img.save(file);
  OpenCommandLineFiles({QtToW(file)});
  QTest::qWait(600);
  CScopeView* view = ActiveScopeView();
  Check(view != nullptr && view->HasImage(), "the image opened");
  WhenModal<QDialog>([&](QDialog* dlg) {
    Check(dlg != nullptr, "the insert dialog opened");
    if (!dlg) return;
    if (auto* e = dlg->findChild<QLineEdit*>("Sample")) e->setText("Inserted sample");
    if (auto* e = dlg->findChild<QLineEdit*>("Cells")) e->setText("77");
    QTest::qWait(200);
    Check(glimora_shot::SaveScreen(ShotName(picture, "insert")), "the insert dialog pictured");
    for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
      if (b->text() == "OK") {
        b->click();
        break;
      }
  });
  QAction* insert = FindAction(main->menuBar()->actions(), vids::kCmdInsertDatabase);
  Check(insert != nullptr && insert->isEnabled(), "Insert into Database in the image window's menu");
  if (!insert) return;
  insert->trigger();
  QTest::qWait(800);
  f->MDIActivate();
  QTest::qWait(300);
  Check(r.Total() == 61, "the record is inserted");

  // Found by its sample, its image opened back from the record with a double click.
  text->setFocus();
  text->selectAll();
  QTest::keyClicks(text, "Inserted*");
  QTest::keyClick(text, Qt::Key_Return);
  QTest::qWait(400);
  Check(r.Matches() == 1 && RecordHasImages(r, 0), "the new record is found with its image");
  const QModelIndex id = r.index(0, 0);
  const QPoint at0 = f->List()->visualRect(id).center();
  QTest::mousePress(f->List()->viewport(), Qt::LeftButton, {}, at0);
  QTest::mouseRelease(f->List()->viewport(), Qt::LeftButton, {}, at0);
  QTest::mouseDClick(f->List()->viewport(), Qt::LeftButton, {}, at0);
  QTest::qWait(600);
  CScopeView* back = ActiveScopeView();
  Check(back && back != view && back->HasImage() && back->title.find(u"db-walk") != WString::npos,
        "the stored image opened in a new window");
  Check(glimora_shot::SaveScreen(ShotName(picture, "image")), "the stored image pictured");

  // The record deleted from the frame's Edit menu, the question answered Yes.
  f->MDIActivate();
  QTest::qWait(300);
  f->List()->selectRow(0);
  WhenModal<QMessageBox>([](QMessageBox* box) {
    if (QAbstractButton* yes = box ? box->button(QMessageBox::Yes) : nullptr) yes->click();
  });
  if (QAction* del = FindAction(main->menuBar()->actions(), ids::kCmdEditClear)) {
    del->trigger();
  } else {
    Check(false, "Delete in the frame's Edit menu");
  }
  QTest::qWait(800);
  Check(r.Total() == 60 && r.Matches() == 0, "the record and its image are deleted");

  // Another client stores two records; F5 in the frame shows them with the totals and pages that follow.
  {
    text->setFocus();
    text->clear();
    QTest::keyClick(text, Qt::Key_Return);
    QTest::qWait(400);
    Check(r.Matches() == 60, "an empty find lists every record");
    CDb other;
    const DbConnectParams p = TestServerParams(server, r.Database()->databaseName);
    std::vector<DbImageBlob> none;
    bool stored = ConnectDatabase(other, &p, true) && other.LoadConfig();
    for (int i = 0; stored && i < 2; ++i) {
      std::vector<DbFieldValue> v = {Text(u"From another client"), Text(u"1"), Text(u"HE"), DbFieldValue{}};
      stored = InsertRecord(other, v, none).ok();
    }
    Check(stored, "another client stores two records");
    const int64_t pagesBefore = r.PageCount();
    f->List()->setFocus();
    QTest::keyClick(f->List(), Qt::Key_F5);
    QTest::qWait(600);
    Check(r.Total() == 62 && r.Matches() == 62, "F5 counts the records another client stored");
    Check(r.PageCount() >= pagesBefore, "the pages follow the count");
    Check(glimora_shot::SaveScreen(ShotName(picture, "refreshed")), "the refreshed frame pictured");
  }

  // The server goes away while the insert form is open: the form stays with what was typed, the loss is told in
  // the user's language, and once the server is back OK stores the record.
  const char* stop = std::getenv("BRIVO_DB_PG_STOP");
  const char* start = std::getenv("BRIVO_DB_PG_START");
  if (server == TestServer::Postgres && stop && start) {
    if (CMDIChildWnd* image = view->ParentFrame()) image->MDIActivate();
    QTest::qWait(300);
    WhenModal<QDialog>([&](QDialog* dlg) {
      Check(dlg != nullptr, "the insert dialog opened again");
      if (!dlg) return;
      auto* typed = dlg->findChild<QLineEdit*>("Sample");
      if (typed) typed->setText("Typed while the server was away");
      if (auto* e = dlg->findChild<QLineEdit*>("Cells")) e->setText("99");
      QAbstractButton* ok = nullptr;
      for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
        if (b->text() == "OK") ok = b;
      if (!ok || !typed) return Check(false, "the insert dialog's OK and sample");
      Check(std::system(stop) == 0, "the server stopped");
      WString told;
      WhenModal<QMessageBox>([&](QMessageBox* box) {
        if (!box) return;
        told = QtToW(box->text());
        QTest::qWait(200);
        Check(glimora_shot::SaveScreen(ShotName(picture, "lost")), "the lost server pictured");
        if (QAbstractButton* b = box->button(QMessageBox::Ok)) b->click();
      });
      ok->click();
      QTest::qWait(300);
      Check(told.starts_with(i18n_string("ids_dblost")), "the loss told in the user's language");
      Check(dlg->isVisible() && typed->text() == "Typed while the server was away", "the form stays with what was typed");
      Check(glimora_shot::SaveScreen(ShotName(picture, "kept")), "the kept form pictured");
      Check(std::system(start) == 0, "the server started again");
      ok->click();
      QTest::qWait(300);
      Check(!dlg->isVisible(), "OK stores the record once the server is back");
    });
    if (insert->isEnabled()) insert->trigger();
    else Check(false, "Insert into Database enabled again");
    QTest::qWait(800);
    f->MDIActivate();
    QTest::qWait(300);
    Check(r.Total() == 63, "the record typed while the server was away is stored");
  }
  QFile::remove(file);

  // A new database from the wizard: the connection, then one column of every type.
  const WString madeName = Utf8ToW(server == TestServer::Sqlite ? "WizardMade" : "wizardmade") +
                           Format(u"%lld", static_cast<long long>(QCoreApplication::applicationPid()));
  WhenModal<CDbSheet>([&](CDbSheet* sheet) {
    Check(sheet != nullptr, "the wizard opened");
    if (!sheet) return;
    sheet->step1.SetDlgItemText(dbids::kDatabase, madeName);
    QTest::qWait(200);
    Check(glimora_shot::SaveScreen(ShotName(picture, "wizard1")), "the wizard's connection pictured");
    sheet->PressNext();
    Check(sheet->GetActiveIndex() == 1, "Next to the columns");
    const std::vector<int16_t>& types = DbColumnTypes();
    for (size_t i = 0; i < types.size(); ++i) {
      WhenModal<CDbColumnDlg>([&, i](CDbColumnDlg* dlg) {
        if (!dlg) return;
        dlg->SetDlgItemText(1039, Format(u"Col%d", static_cast<int>(i)));
        dlg->SetDlgItemText(1041, ColumnTypeCaption(types[i]));
        auto* type = dlg->ControlAs<QComboBox>(1143);
        type->setCurrentIndex(type->findData(types[i]));
        QTest::qWait(100);
        if (types[i] == DbColDecimal)
          Check(glimora_shot::SaveScreen(ShotName(picture, "column")), "the column dialog pictured");
        for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
          if (b->text() == "OK") {
            b->click();
            break;
          }
      });
      sheet->step2.OnAdd();
    }
    Check(sheet->step2.columns.Defs().size() == 3 + types.size(), "a column of every type in the list");
    QTest::qWait(200);
    Check(glimora_shot::SaveScreen(ShotName(picture, "wizard2")), "the wizard's columns pictured");
    Check(sheet->PressFinish(), "Finish");
  });
  if (QAction* create = FindAction(main->menuBar()->actions(), dbids::kCmdDbNew)) {
    create->trigger();
  } else {
    Check(false, "New in the menu View, Database");
  }
  QTest::qWait(1500);
  CDbFrame* made = TheDbFrame();
  Check(made && made != f && made->Records().Database() &&
            made->Records().Database()->columns.size() == 3 + DbColumnTypes().size() && made->Records().Total() == 0,
        "the new database's frame with its columns");
  if (made) made->SubWindow()->showMaximized();
  QTest::qWait(400);
  Check(glimora_shot::SaveScreen(ShotName(picture, "new")), "the new database pictured");

  // The same name once more: the server refuses its tables, told by a sentence in the user's language first.
  WString told;
  WhenModal<CDbSheet>([&](CDbSheet* sheet) {
    if (!sheet) return Check(false, "the wizard opened again");
    sheet->step1.SetDlgItemText(dbids::kDatabase, madeName);
    sheet->PressNext();
    // The refusal comes once the wizard has closed.
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      if (!box) return;
      told = QtToW(box->text());
      QTest::qWait(200);
      Check(glimora_shot::SaveScreen(ShotName(picture, "exists")), "the refused name pictured");
      if (QAbstractButton* b = box->button(QMessageBox::Ok)) b->click();
    });
    Check(sheet->PressFinish(), "Finish on a name that exists");
  });
  if (QAction* create = FindAction(main->menuBar()->actions(), dbids::kCmdDbNew)) create->trigger();
  QTest::qWait(2000);
  Check(told.starts_with(WString(i18n_string("ids_dbcreatefail")) + u"\r\n\r\n") && told.size() > 60,
        "a name that exists is told by a translated sentence, the server's words after it");
}

}  // namespace

int main(int argc, char** argv) {
  glimora_shot::Outcome().name = "db-walk";
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Glimora");
  TestServer server = TestServer::Sqlite;
  QString picture;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--postgres"))
      server = TestServer::Postgres;
    else
      picture = QString::fromLocal8Bit(argv[i]);
  }
  if (picture.isEmpty()) {
    std::fprintf(stderr, "usage: glimora-db-walk [--postgres] PICTURE\n");
    return 5;
  }
  CapdeckLibraries libraries(ShippedMakerLibraries());
  CScopeApp app;
  RegisterImageViews(app);
  RegisterDatabaseArea(app);
  StartupOptions options;
  options.makers = &libraries;
  if (!app.Start(options)) return 3;
  if (!TestServerAvailable(server) || !Seed(server)) {
    std::fprintf(stderr, "db-walk: the database could not be made\n");
    return 6;
  }
  return glimora_shot::RunWalk(app, 120000, [&] {
    Walk(app, picture, server);
    DbSession::Instance().Disconnect();
  });
}
