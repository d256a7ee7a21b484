// The record commands on an SQLite image database in the headless application: deleting records with their
// images, opening a record's images in image windows, and a file column's stored file opened, deleted and
// replaced.
#include <gtest/gtest.h>

#include <i18n/i18n.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "database/records.h"
#include "database/schema.h"
#include "database/testing_fixture.h"
#include "dbview/record_commands.h"
#include "platform/shellops.h"
#include "shell/headless_test_support.h"
#include "shell/mainframe.h"
#include "view/scope_frame.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"

namespace {

// Encodes a 40 by 30 picture of one colour as PNG in memory, so the tests need no image files. The
// blob's key is not set here.
DbImageBlob Png(const char16_t* name, QColor colour) {
  QImage img(40, 30, QImage::Format_RGB888);
  img.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  DbImageBlob b;
  b.data.assign(bytes.begin(), bytes.end());
  b.fileName = name;
  return b;
}

DbFieldValue Text(WStringView t) {
  DbFieldValue v;
  v.text = WString(t);
  return v;
}

class RecordCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterImageViews(app_);
    ASSERT_TRUE(app_.Start(HeadlessStart(app_)));
    // From here on ShellOps().Open() is recorded in shell_.calls, so no desktop program starts.
    // TearDown() takes the pointer back before shell_ is destroyed.
    SetShellOps(&shell_);
    std::vector<DbColumnDef> defs;
    DefaultColumns(defs);
    defs.push_back(TestColumn(u"Title", DbColText));
    defs.push_back(TestColumn(u"Attachment", DbColFile));
    db_ = CreateTestDatabase(TestServer::Sqlite, defs, "commands");
    ASSERT_TRUE(db_);
    ASSERT_TRUE(folder_.isValid());
  }
  void TearDown() override {
    SetShellOps(nullptr);
    // The list lets go of the database before it is destroyed; in the other order it would keep a
    // dangling pointer.
    list_.SetDatabase(nullptr);
    db_.reset();
    app_.ExitInstance();
  }
  // A record with images and, when given, a stored file.
  void Insert(const char16_t* title, std::vector<DbImageBlob> images, const QString& fileName = {},
              const QByteArray& fileBytes = {}) {
    // Without a file name this stays empty and the record gets no attachment.
    DbFieldValue file;
    if (!fileName.isEmpty()) {
      file.path = QtToW(WriteFile(fileName, fileBytes));
      ASSERT_TRUE(LoadFileBlob(file.blob, file.path));
    }
    // One value for each column added after the default ones, in their order: "Title", then
    // "Attachment".
    std::vector<DbFieldValue> v = {Text(title), file};
    ASSERT_TRUE(InsertRecord(*db_, v, images));
  }
  QString WriteFile(const QString& name, const QByteArray& bytes) {
    const QString path = folder_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  void Show() {
    list_.SetDatabase(db_.get());
    // Set before the first query, when it only stores the number; Query() then fills a page of up
    // to ten rows, enough for all records of a test.
    list_.SetRowsPerPage(10);
    ASSERT_TRUE(list_.Query(true));
  }
  // Turns a column id into its place in the list, which is what the cell functions take; it is -1
  // for a column that is not shown.
  int Column(const char16_t* id) const { return list_.ListColumnOf(db_->ColumnIndex(id)); }
  std::vector<CScopeView*> ImageViews() {
    // Pending events are handled first, so that windows just opened have settled before they are
    // counted.
    QCoreApplication::processEvents();
    std::vector<CScopeView*> views;
    for (CMDIChildWnd* c : app_.MainFrame()->Children())
      if (auto* f = dynamic_cast<CScopeFrame*>(c)) views.push_back(f->View());
    return views;
  }

  ScopedMessageBoxes boxes_;
  ScopedFileDialogs files_;
  RecordingShellOps shell_;
  CScopeApp app_;
  std::unique_ptr<CDb> db_;
  DbRecordList list_;
  QTemporaryDir folder_;
};

TEST_F(RecordCommandsTest, DeletingRecordsTakesTheirImagesAndAskingNoKeepsEverything) {
  Insert(u"a", {Png(u"a1.png", Qt::red), Png(u"a2.png", Qt::green)});
  Insert(u"b", {}, "notes.txt", "text");
  Insert(u"c", {Png(u"c.png", Qt::blue)});
  Insert(u"keep", {Png(u"k.png", Qt::white)});
  Show();
  // Images and attachments share this table: two images of "a", the file of "b" and one image each
  // of "c" and "keep" make 5.
  ASSERT_EQ(CountRows(*db_, u"TBIMGTX"), 5);

  boxes_.boxes.answers = {IDNO};
  // After a No the records, their images and the page's map must all be as before; the map is what
  // RecordHasImages() reads.
  EXPECT_FALSE(DeleteSelectedRecords(list_, {0, 1, 2}));
  EXPECT_EQ(CountRows(*db_, u"TBMAINZY"), 4);
  EXPECT_EQ(CountRows(*db_, u"TBIMGTX"), 5);
  EXPECT_TRUE(RecordHasImages(list_, 0));

  boxes_.boxes.answers = {IDYES};
  // The three records take four of the five blobs with them: two images, one file and one image.
  ASSERT_TRUE(DeleteSelectedRecords(list_, {0, 1, 2}));
  EXPECT_EQ(boxes_.boxes.shown.back().text, i18n_format(i18n_string("ids_deleteitems"), {u"3"}));
  EXPECT_EQ(CountRows(*db_, u"TBMAINZY"), 1);
  EXPECT_EQ(CountRows(*db_, u"TBIMGTX"), 1);  // the images of "keep"
  // DeleteSelectedRecords() does not read the page again, so the test does; the one record left is
  // then row 0.
  ASSERT_TRUE(list_.Query(false));
  EXPECT_EQ(list_.CellText(0, Column(u"Title")), u"keep");
}

TEST_F(RecordCommandsTest, ARecordsImagesOpenInImageWindowsTitledByTheirNames) {
  DbImageBlob bad;
  // Three bytes that are no image: they can be stored and read back, and fail only when decoded.
  // That is the case in which OpenRecordImages() goes on instead of stopping.
  bad.data = {1, 2, 3};
  bad.fileName = u"broken.png";
  Insert(u"two", {Png(u"first.png", Qt::red), bad, Png(u"second.png", Qt::green)});
  Show();
  EXPECT_EQ(OpenRecordImages(list_, 0), 2);
  const std::vector<CScopeView*> views = ImageViews();
  ASSERT_EQ(views.size(), 2u);
  // OpenStoredImage() passes the name with a '*' in front, and the view's title is the name
  // without it.
  EXPECT_EQ(views[0]->title, u"first.png");
  EXPECT_EQ(views[1]->title, u"second.png");
  // The image that cannot be read is reported by its name; the others still open.
  ASSERT_EQ(boxes_.boxes.shown.size(), 1u);
  EXPECT_NE(boxes_.boxes.shown[0].text.find(u"broken.png"), WString::npos);
}

TEST_F(RecordCommandsTest, StoredFilesOpenOnlyForKnownTypesAfterTheUserConfirms) {
  // The records come back in the order they were added: row 0 holds the document, row 1 the
  // script.
  Insert(u"doc", {}, "report.pdf", "%PDF-1.4 stored");
  Insert(u"prog", {}, "run.sh", "#!/bin/sh\nrm -rf ~\n");
  Show();
  const int file = Column(u"Attachment");
  ASSERT_TRUE(CellHasStoredFile(list_, 0, file));
  EXPECT_FALSE(CellHasStoredFile(list_, 0, Column(u"Title")));

  boxes_.boxes.answers = {IDNO};
  EXPECT_FALSE(OpenStoredFile(list_, 0, file));
  EXPECT_TRUE(shell_.calls.empty());

  boxes_.boxes.answers = {IDYES};
  ASSERT_TRUE(OpenStoredFile(list_, 0, file));
  ASSERT_EQ(shell_.calls.size(), 1u);
  // The recorded call has five characters before the path, which are cut off here.
  const QString path = QString::fromStdString(shell_.calls[0].substr(5));
  EXPECT_TRUE(path.endsWith("/report.pdf"));
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("%PDF-1.4 stored"));

  // The opened file goes when its frame closes; at start, what a process that ended left goes too.
  EXPECT_TRUE(path.startsWith(StoredFilesFolder() + "/"));
  // The process id is one below the largest that RemoveLeftoverStoredFiles() accepts, far above
  // those a system hands out, so the folder counts as left by an ended process. The other folder
  // carries this process's own id.
  const QString gone = StoredFilesFolder() + "/2147483646-0000/left.pdf";
  const QString other = StoredFilesFolder() + "/" + QString::number(QCoreApplication::applicationPid()) + "-0000/kept.pdf";
  for (const QString& f : {gone, other}) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(f).path()));
    QFile(f).open(QIODevice::WriteOnly);
  }
  // Neither of the two folders made above was recorded as opened, so this call removes only the
  // folder of report.pdf.
  RemoveOpenedStoredFiles();
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).path()));
  RemoveLeftoverStoredFiles();
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(gone).path()));
  EXPECT_TRUE(QFileInfo::exists(other));  // a process that runs keeps its files

  // A script is refused before any question; nothing is written or opened.
  boxes_.boxes.shown.clear();
  EXPECT_FALSE(OpenStoredFile(list_, 1, file));
  EXPECT_EQ(shell_.calls.size(), 1u);
  // Exactly one box, of the warning kind, shows that the question was never asked.
  ASSERT_EQ(boxes_.boxes.shown.size(), 1u);
  EXPECT_EQ(boxes_.boxes.shown[0].type & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_FALSE(IsOpenableFileName(u"x.exe"));
  EXPECT_TRUE(IsOpenableFileName(u"x.TIFF"));
}

TEST_F(RecordCommandsTest, AStoredFileIsDeletedOrReplacedAndTheRecordsOtherValuesStay) {
  Insert(u"with file", {}, "old.txt", "old");
  Show();
  const int file = Column(u"Attachment"), title = Column(u"Title");
  // The id is kept so that the record's title can be read straight from the database at the end.
  const int64_t cid = list_.Cid(0);

  // Replaced by a file whose name holds an apostrophe: the name is kept, the old bytes are gone.
  files_.dialogs.openAnswers = {{QtToW(WriteFile("O'Neil's notes.txt", "new"))}};
  ASSERT_TRUE(ReplaceStoredFileOfCell(list_, 0, file, nullptr));
  EXPECT_EQ(list_.CellText(0, file), u"O'Neil's notes.txt");
  // Still one row: the new file took the place of the old one and was not added beside it.
  EXPECT_EQ(CountRows(*db_, u"TBIMGTX"), 1);
  // The name checked above was set in the page by the command; after this query it comes from the
  // database.
  ASSERT_TRUE(list_.Query(false));
  EXPECT_EQ(list_.CellText(0, file), u"O'Neil's notes.txt");
  DbImageBlob stored;
  // StoredValue() takes the index of the column's definition, not the list column held in "file".
  stored.key = list_.StoredValue(0, db_->ColumnIndex(u"Attachment"));
  ASSERT_TRUE(ReadImageBlob(*db_, stored));
  EXPECT_EQ(std::string(stored.data.begin(), stored.data.end()), "new");

  boxes_.boxes.answers = {IDNO};
  EXPECT_FALSE(DeleteStoredFileOfCell(list_, 0, file));
  EXPECT_EQ(CountRows(*db_, u"TBIMGTX"), 1);
  boxes_.boxes.answers = {IDYES};
  ASSERT_TRUE(DeleteStoredFileOfCell(list_, 0, file));
  // Cell text and stored key are checked without a new query, so this tests the command's own
  // update of the page.
  EXPECT_EQ(list_.CellText(0, file), u"");
  EXPECT_FALSE(CellHasStoredFile(list_, 0, file));
  EXPECT_EQ(CountRows(*db_, u"TBIMGTX"), 0);
  EXPECT_EQ(ReadStoredText(*db_, u"Title", cid).value_or(u""), u"with file");
  EXPECT_EQ(list_.CellText(0, title), u"with file");
}

}  // namespace
