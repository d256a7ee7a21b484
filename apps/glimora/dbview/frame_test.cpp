// The database frame in the application: made for the current database with its columns and first page, the
// find tool bar's history and time range kept across frames, and the commands and the automatic connection
// of the menu View, Database.
#include <gtest/gtest.h>

#include <i18n/i18n.h>

#include <QComboBox>
#include <QCoreApplication>

#include <chrono>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QTableView>

#include "database/schema.h"
#include "database/session.h"
#include "database/testing_fixture.h"
#include "dbview/db_frame.h"
#include "dbview/db_module.h"
#include "dbview/insert_dlg.h"
#include "shell/headless_test_support.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/view_ids.h"
#include "platform/message.h"
#include "shell/ids.h"
#include "widgets/dialog.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace {

void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

class DbFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterDatabaseArea(app_);
    ASSERT_TRUE(app_.Start(HeadlessStart(app_)));
    std::vector<DbColumnDef> defs;
    DefaultColumns(defs);
    defs.push_back(TestColumn(u"Title", DbColText));
    defs.push_back(TestColumn(u"Cells", DbColSmallInt));
    defs.back().caption = u"Cell count";
    params_ = TestServerParams(TestServer::Sqlite, UniqueTestDatabaseName("frame"));
    DbSession::Instance().CreateNew(params_, defs);
    ASSERT_TRUE(DbSession::Instance().IsOpen());
  }
  void TearDown() override {
    DbSession::Instance().Disconnect();
    app_.ExitInstance();
  }
  CDbFrame* Frame() {
    Settle();
    return TheDbFrame();
  }

  ScopedMessageBoxes boxes_;
  CScopeApp app_;
  DbConnectParams params_;
};

TEST_F(DbFrameTest, TheNewDatabaseOpensItsFrameWithTheVisibleColumnsAndTheStoredFindColumn) {
  CDbFrame* f = Frame();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Records().columnCount(), 5);
  EXPECT_TRUE(f->Records().Ready());
  EXPECT_EQ(f->FindField()->count(), 4);  // CID, CTIME, Title, Cells: not the images
  EXPECT_EQ(f->TimeFrom()->dateTime(), QDateTime(QDate::currentDate(), QTime(0, 0)));
  EXPECT_EQ(f->TimeTo()->time(), QTime(23, 59, 59));

  // The find column by its id, whatever its caption and letter case; history a (key 0), b, c.
  app_.WriteProfileString(u"Db", u"Findid", u"cells");
  for (int k = 0; k < 10; ++k) app_.WriteProfileString(u"Db", Format(u"Findstr%d", k), k < 3 ? WString(1, u"abc"[k]) : WString());
  app_.WriteProfileString(u"Db", u"Findstr7", u"seven");
  // A changed time range and a find are what the next frame starts with.
  const QDateTime from(QDate(2025, 1, 2), QTime(3, 4));
  f->TimeFrom()->setDateTime(from);
  DbSession::Instance().closeFrame();
  Settle();
  ASSERT_EQ(TheDbFrame(), nullptr);

  ASSERT_NE(ShowDbFrame(), nullptr);
  f = Frame();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->FindField()->currentText(), "Cell count");
  EXPECT_EQ(f->Records().Find().columnId, u"Cells");
  ASSERT_EQ(f->FindText()->count(), 4);
  EXPECT_EQ(f->FindText()->itemText(0), "a");
  EXPECT_EQ(f->FindText()->itemText(3), "seven");
  EXPECT_EQ(f->FindText()->currentText(), "seven");
  EXPECT_EQ(f->TimeFrom()->dateTime(), from);

  // Closing with three entries writes keys 0-2 and keeps the others.
  f->FindText()->clear();
  for (const char* s : {"x", "y", "z"}) f->FindText()->addItem(s);
  DbSession::Instance().closeFrame();
  Settle();
  EXPECT_EQ(app_.GetProfileString(u"Db", u"Findstr0"), u"x");
  EXPECT_EQ(app_.GetProfileString(u"Db", u"Findstr2"), u"z");
  EXPECT_EQ(app_.GetProfileString(u"Db", u"Findstr7"), u"seven");
}

TEST_F(DbFrameTest, DisconnectClosesTheFrameAndTheAutomaticConnectionOpensWithoutOne) {
  ASSERT_NE(Frame(), nullptr);
  app_.OnCmdMsg(dbids::kCmdDbDisconnect, 0, nullptr);
  Settle();
  EXPECT_EQ(TheDbFrame(), nullptr);
  EXPECT_EQ(DbSession::Instance().Current(), nullptr);
  CCmdUI ui(dbids::kCmdDbDisconnect);
  ASSERT_TRUE(app_.OnCmdMsg(dbids::kCmdDbDisconnect, CN_UPDATE_COMMAND_UI, &ui));
  EXPECT_EQ(ui.enabled, false);

  // Message 1170: the profile's database (New saved it) becomes current; no frame.
  app_.MainFrame()->SendMessage(ids::kMsgDbAutoConnect, 0, 0);
  Settle();
  EXPECT_TRUE(DbSession::Instance().IsOpen());
  EXPECT_EQ(TheDbFrame(), nullptr);
  // Connect while open only shows the frame.
  app_.OnCmdMsg(dbids::kCmdDbConnect, 0, nullptr);
  EXPECT_NE(Frame(), nullptr);
}

TEST_F(DbFrameTest, DropAsksFirstWithNoAsTheDefault) {
  ASSERT_NE(Frame(), nullptr);
  boxes_.boxes.answers = {IDNO};
  app_.OnCmdMsg(dbids::kCmdDbDrop, 0, nullptr);
  ASSERT_EQ(boxes_.boxes.shown.size(), 1u);
  EXPECT_EQ(boxes_.boxes.shown[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  EXPECT_TRUE(DbSession::Instance().IsOpen());
  boxes_.boxes.answers = {IDYES};
  app_.OnCmdMsg(dbids::kCmdDbDrop, 0, nullptr);
  Settle();
  EXPECT_EQ(boxes_.boxes.shown.size(), 2u);  // the question only: every table went
  EXPECT_EQ(DbSession::Instance().Current(), nullptr);
  EXPECT_EQ(TheDbFrame(), nullptr);
}

// The record is stored from the form's OK: while that fails (a server gone away) the form stays with what was
// typed, and the next OK stores it.
TEST_F(DbFrameTest, TheInsertFormStaysWithWhatWasTypedUntilTheRecordIsStored) {
  CDb& db = *DbSession::Instance().Current();
  int attempts = 0;
  std::vector<WString> stored;
  SetModalAnswerer([&](CDialog& d) -> INT_PTR {
    auto& dlg = static_cast<CDbInserDlg&>(d);
    auto* title = qobject_cast<QLineEdit*>(dlg.Editor(0));
    if (!title) return IDCANCEL;
    title->setText("Liver 7");
    dlg.OnOK();
    EXPECT_FALSE(d.Ended());
    EXPECT_EQ(title->text(), "Liver 7");
    dlg.OnOK();
    EXPECT_TRUE(d.Ended());
    return d.ResultCode();
  });
  CDbInserDlg dlg(db.columns);
  dlg.store = [&](std::vector<DbFieldValue>& values) {
    if (++attempts == 1) return DbStatus::Fail(DbErrc::ConnectionLost, "ids_dblost");
    stored.push_back(values.at(0).text);
    return DbStatus();
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  SetModalAnswerer(nullptr);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(stored, std::vector<WString>{u"Liver 7"});
  ASSERT_EQ(boxes_.boxes.shown.size(), 1u);
  EXPECT_EQ(boxes_.boxes.shown[0].text, i18n_string("ids_dblost"));
}

TEST_F(DbFrameTest, ADarkStylePaintsTheHeaderTextInTheWindowTextColour) {
  CDbFrame* f = Frame();
  ASSERT_NE(f, nullptr);
  QHeaderView* header = f->List()->horizontalHeader();
  const QColor light(0xE0, 0xE0, 0xE0), black(Qt::black);
  // A dark style whose button text stays black, as a light style has it.
  QPalette dark = f->List()->palette();
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
  dark.setColor(QPalette::WindowText, light);
  dark.setColor(QPalette::ButtonText, black);
  f->List()->setPalette(dark);
  EXPECT_EQ(header->palette().color(QPalette::ButtonText), light);
  EXPECT_EQ(header->palette().color(QPalette::Button), dark.color(QPalette::Button));
  const QImage shot = header->grab().toImage();
  int textPixels = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (QColor(shot.pixel(x, y)).lightness() >= 0xC8) ++textPixels;
  EXPECT_GT(textPixels, 20) << "no light text painted on the dark header";

  // A light style again: the button-text colour as the list has it.
  QPalette bright = dark;
  bright.setColor(QPalette::Window, Qt::white);
  f->List()->setPalette(bright);
  EXPECT_EQ(header->palette().color(QPalette::ButtonText), black);
}

// The record menus carry Current Report and the templates' pop-up after Open Image, enabled as Open Image is;
// the pop-up's items are filled by whoever the application names.
TEST_F(DbFrameTest, TheRecordMenusOfferTheReportCommandsEnabledAsOpenImage) {
  CDbFrame* f = Frame();
  ASSERT_NE(f, nullptr);
  for (int menu : {dbids::kMenuRecord, dbids::kMenuFile}) {
    const MenuTemplate* t = FindMenuTemplate(menu);
    ASSERT_TRUE(t);
    const std::vector<MenuItem>& items = t->popups.front().children;
    auto open = std::find_if(items.begin(), items.end(), [](const MenuItem& i) { return i.id == dbids::kCmdOpenImage; });
    ASSERT_TRUE(open != items.end() && open + 2 < items.end()) << menu;
    EXPECT_EQ(open[1].id, vids::kCmdCurrentReport);
    EXPECT_EQ(open[2].text, u"Re&port");
    ASSERT_EQ(open[2].children.size(), dbids::kReportMenuItems);
    EXPECT_EQ(open[2].children.front().id, vids::kCmdReportFirst);
  }
  std::vector<std::pair<UINT, bool>> filled;
  SetDbReportMenuUpdate([&](CCmdUI& ui, bool enabled) { filled.emplace_back(ui.m_nID, enabled); });
  for (UINT id : {vids::kCmdCurrentReport, vids::kCmdReportFirst, vids::kCmdReportFirst + 3}) {
    CCmdUI ui(id);
    ui.Enable(TRUE);
    ASSERT_TRUE(f->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui)) << id;
    if (id == vids::kCmdCurrentReport) {
      EXPECT_EQ(ui.enabled, false);  // no record with images is selected
    }
  }
  SetDbReportMenuUpdate(nullptr);
  EXPECT_EQ(filled, (std::vector<std::pair<UINT, bool>>{{vids::kCmdReportFirst, false}, {vids::kCmdReportFirst + 3, false}}));
  // The commands themselves do nothing in this frame, but are its own.
  EXPECT_TRUE(f->OnCmdMsg(vids::kCmdCurrentReport, 0, nullptr));
}

// Making a database runs its statements on a worker under the progress dialog: the dialog is up while this
// thread goes on handling events, and the worker's end closes it. A failing statement comes back here as a
// message, with nothing of the schema left half made.
TEST_F(DbFrameTest, ANewDatabaseIsMadeOnAWorkerUnderTheProgressDialog) {
  std::vector<int> shown;
  SetModalAnswerer([&](CDialog& d) {
    shown.push_back(d.TemplateId());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!d.Ended() && std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      MessageQueue::Instance().Pump();
    }
    EXPECT_TRUE(d.Ended()) << "the worker's end did not close the dialog";
    return d.ResultCode();
  });
  std::vector<DbColumnDef> defs;
  DefaultColumns(defs);
  defs.push_back(TestColumn(u"Title", DbColText));
  const DbConnectParams params = TestServerParams(TestServer::Sqlite, UniqueTestDatabaseName("worker"));
  ASSERT_TRUE(DbSession::Instance().CreateNew(params, defs));
  EXPECT_EQ(shown, (std::vector<int>{ids::kDlgProgress}));
  ASSERT_TRUE(DbSession::Instance().IsOpen());
  EXPECT_EQ(DbSession::Instance().Current()->columns.size(), 4u);

  // The same file again, under the German texts: its tables exist, so the schema fails on the worker and comes
  // back here, led by a sentence in the user's language with the server's own words after it.
  i18n_load(GLIMORA_LANG_SOURCE, "de");
  DbSession::Instance().Disconnect();
  shown.clear();
  const DbStatus again = DbSession::Instance().CreateNew(params, defs);
  SetModalAnswerer(nullptr);
  EXPECT_EQ(shown, (std::vector<int>{ids::kDlgProgress}));
  EXPECT_EQ(again.code(), DbErrc::Server);
  const WString lead = u"Die Bilddatenbank konnte nicht angelegt werden.\r\n\r\n";
  EXPECT_TRUE(again.Text().starts_with(lead)) << WToUtf8(again.Text());
  EXPECT_NE(again.Text().find(u"already exists"), WString::npos) << WToUtf8(again.Text());
  i18n_load(GLIMORA_LANG_SOURCE, "en");
  // What was there stays as it was: the first database opens with its columns.
  ASSERT_TRUE(DbSession::Instance().Connect(params));
  EXPECT_EQ(DbSession::Instance().Current()->columns.size(), 4u);
}

// Columns that never had a width stored share the list but do not cut their captions; a stored width is kept.
TEST_F(DbFrameTest, ColumnsWithoutAStoredWidthAreNotNarrowerThanTheirCaptions) {
  DbSession::Instance().Disconnect();
  std::vector<DbColumnDef> defs;
  DefaultColumns(defs);
  for (int i = 0; i < 9; ++i) {
    defs.push_back(TestColumn(Format(u"Col%d", i).c_str(), DbColText));
    defs.back().caption = Format(u"A rather long caption %d", i);
  }
  DbSession::Instance().CreateNew(TestServerParams(TestServer::Sqlite, UniqueTestDatabaseName("widths")), defs);
  CDbFrame* f = Frame();
  ASSERT_NE(f, nullptr);
  app_.MainFrame()->resize(900, 600);
  app_.MainFrame()->show();
  f->SubWindow()->showMaximized();
  Settle();
  f->RecalcLayout();
  ASSERT_GT(f->UsableWidth(), 400);
  QHeaderView* header = f->List()->horizontalHeader();
  const QFontMetrics fm(header->font());
  ASSERT_EQ(f->Records().columnCount(), 12);
  for (int c = 0; c < 12; ++c) {
    const QString caption = f->Records().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_GE(header->sectionSize(c), fm.horizontalAdvance(caption)) << caption.toStdString();
  }
  // A width the user stored (a tenth of the list) is what the column gets, caption or not.
  CDb& db = *DbSession::Instance().Current();
  const int def = f->Records().DefinitionOf(4);
  ASSERT_GE(def, 0);
  db.columns[static_cast<size_t>(def)].width = 100000;
  db.columns[static_cast<size_t>(def)].widthShared = false;
  f->UpdateColumnWidths();
  EXPECT_EQ(header->sectionSize(4), ColumnWidthFromShare(f->UsableWidth(), 100000));
  EXPECT_LT(header->sectionSize(4), fm.horizontalAdvance(f->Records().headerData(4, Qt::Horizontal, Qt::DisplayRole).toString()));
}

}  // namespace
