/*
 * Runs the user's commands on records and on the files and images stored with them, taking the
 * database, the record ids and the stored keys from the list's current page. Each command checks
 * its cell or rows, asks where something would be lost or a file opened, and then does its
 * database work inside RunDbCommand, whose false result ends it. After a successful change the
 * page's map and cell text are updated by hand, so the list agrees with the database without a new
 * query. Files opened with the desktop's program are written into folders recorded in one
 * process-wide list, which RemoveOpenedStoredFiles() empties.
 */
#include "dbview/record_commands.h"

#include <i18n/i18n.h>

#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "dbview/db_status.h"
#include "image/imagefile.h"
#include "platform/shellops.h"
#include "safefile/safefile.h"
#include "view/scope_frame.h"
#include "view/scope_view.h"
#include "view/view_module.h"
#include "widgets/filedlg.h"
#include "widgets/msgbox.h"

namespace {

// Splits a record's image keys at the semicolons and drops empty parts, so "a;;b;" gives "a" and
// "b". The loop also runs with start equal to the size, where it finds an empty part and ends.
std::vector<WString> SplitKeys(WStringView text) {
  std::vector<WString> keys;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u';', start);
    if (end == WStringView::npos) end = text.size();
    if (end > start) keys.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return keys;
}

// The result points into the database's own column vector, so it holds only as long as that vector
// is not resized. A null database or a column that is not listed gives nullptr.
const DbColumnDef* ColumnOf(const DbRecordList& list, int listColumn) {
  const int def = list.DefinitionOf(listColumn);
  if (!list.Database() || def < 0) return nullptr;
  return &list.Database()->columns[static_cast<size_t>(def)];
}

// An unlisted column gives definition -1, for which StoredValue() returns an empty key.
WString StoredKey(const DbRecordList& list, int row, int listColumn) {
  return list.StoredValue(row, list.DefinitionOf(listColumn));
}

bool Ask(WStringView text) { return AfxMessageBox(text, MB_ICONQUESTION | MB_YESNO) == IDYES; }

// The folders of the stored files this process opened.
std::vector<QString>& OpenedFolders() {
  // A function-local static is built on first use and gives OpenStoredFile() and
  // RemoveOpenedStoredFiles() the same list.
  static std::vector<QString> folders;
  return folders;
}

}  // namespace

QString StoredFilesFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath("dbfiles");
}

void RemoveOpenedStoredFiles() {
  for (const QString& folder : OpenedFolders()) QDir(folder).removeRecursively();
  // Forgetting the folders makes a second call, when the frame closes and then the program ends,
  // do nothing.
  OpenedFolders().clear();
}

void RemoveLeftoverStoredFiles() {
  const QDir base(StoredFilesFolder());
  for (const QString& name : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    // "<process id>-<uuid>": a folder of a process that still runs (another instance) stays.
    bool number = false;
    const qint64 pid = name.section('-', 0, 0).toLongLong(&number);
    // Signal 0 sends nothing and only tests whether the process exists; EPERM means that it does
    // but belongs to another user. Ids of 0 or less would address process groups, and the upper
    // bound keeps the cast to pid_t from changing the number. A folder whose name does not start
    // with a usable number is removed.
    if (number && pid > 0 && pid <= INT32_MAX && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
    QDir(base.filePath(name)).removeRecursively();
  }
}

bool DeleteSelectedRecords(DbRecordList& list, const std::vector<int>& rows) {
  CDb* db = list.Database();
  // Cids() leaves out rows that are not on the page, so the question counts the records that will
  // really be deleted.
  const std::vector<int64_t> cids = list.Cids(rows);
  if (!db || cids.empty()) return false;
  const WString question = cids.size() == 1 ? WString(i18n_string("ids_deleteitem"))
                                            : i18n_format(i18n_string("ids_deleteitems"), {Format(u"%d", static_cast<int>(cids.size()))});
  if (!Ask(question)) return false;
  // The keys are read from a copy, so that a failed delete leaves the page's map as it was.
  std::map<WString, WString> stored = list.Stored();
  const std::vector<WString> keys = CollectImageKeys(*db, stored, cids);
  // The image keys were collected before this step because they are found through the records that
  // it deletes. The page's map is replaced only after it has succeeded.
  if (!RunDbCommand([&] { return DeleteRecords(*db, cids, keys); })) return false;
  list.Stored() = std::move(stored);
  return true;
}

// The 2 is a definition index, not a list column, so the answer is the same when the image column
// is hidden or moved.
bool RecordHasImages(const DbRecordList& list, int row) { return !list.StoredValue(row, 2).empty(); }

bool OpenStoredImage(const DbImageBlob& blob) {
  ImageFile f;
  std::string why;
  // The decoder's reason and the file name are added to the message only when they are there, each
  // on its own line.
  if (!OpenImageMemory(blob.data.data(), blob.data.size(), f, &why)) {
    WString text = i18n_string("ids_erropenfile");
    if (!why.empty()) text += u"\r\n" + Utf8ToW(why);
    if (!blob.fileName.empty()) text += u"\r\n" + blob.fileName;
    AfxMessageBox(text, MB_ICONWARNING);
    return false;
  }
  CScopeFrame* frame = NewScopeFrame(CScopeView::kImage);
  if (!frame) return false;
  const WString title = blob.fileName.empty() ? WString() : u"*" + blob.fileName;
  frame->View()->SetImage(std::move(f.dib), std::move(f.measureData), 0, 0, title, &f.info, 0, f.resolution);
  return true;
}

// A key whose blob comes back empty is passed over without a message, and an image that cannot be
// decoded is told by OpenStoredImage(); neither is counted, and the loop goes on.
int OpenRecordImages(DbRecordList& list, int row) {
  CDb* db = list.Database();
  if (!db) return 0;
  int opened = 0;
  for (const WString& key : SplitKeys(list.StoredValue(row, 2))) {
    DbImageBlob blob;
    blob.key = key;
    // A failed read is told and ends the command: the next images would fail the same way.
    if (!RunDbCommand([&] { return ReadImageBlob(*db, blob); })) break;
    if (!blob.data.empty() && OpenStoredImage(blob)) ++opened;
  }
  return opened;
}

bool IsFileCell(const DbRecordList& list, int row, int listColumn) {
  const DbColumnDef* col = ColumnOf(list, listColumn);
  return row >= 0 && col && col->type == DbColFile;
}

// A row past the end of the page needs no test of its own: it has no stored key and so gives
// false.
bool CellHasStoredFile(const DbRecordList& list, int row, int listColumn) {
  return IsFileCell(list, row, listColumn) && !StoredKey(list, row, listColumn).empty();
}

// Only the part after the last dot counts, in lower case: "x.TIFF" gives "tiff" and passes,
// "run.sh" gives "sh" and does not. A name without a dot has an empty suffix, which matches
// nothing.
bool IsOpenableFileName(WStringView name) {
  static const char* const kTypes[] = {"bmp", "png", "jpg", "jpeg", "tif", "tiff", "gif", "webp", "fit", "fits",
                                       "pdf", "txt", "csv", "rtf", "odt", "ods", "odp", "doc", "docx", "xls",
                                       "xlsx", "ppt", "pptx"};
  const QString ext = QFileInfo(WToQt(name)).suffix().toLower();
  return std::any_of(std::begin(kTypes), std::end(kTypes), [&](const char* t) { return ext == t; });
}

// The type is checked before the question and the question comes before the read, so a refusal or
// a No leaves nothing on the disk.
bool OpenStoredFile(DbRecordList& list, int row, int listColumn) {
  CDb* db = list.Database();
  if (!db || !CellHasStoredFile(list, row, listColumn)) return false;
  // Only the last part of the shown path is used, because it becomes the name of a file inside the
  // new folder.
  const WString name = FileNameOfPath(list.CellText(row, listColumn));
  if (name.empty() || name == u"." || name == u".." || !IsOpenableFileName(name)) {
    AfxMessageBox(i18n_format(i18n_string("ids_dbfiletype"), {name}), MB_ICONWARNING);
    return false;
  }
  if (!Ask(i18n_format(i18n_string("ids_dbopenfile"), {name}))) return false;
  DbImageBlob blob;
  blob.key = StoredKey(list, row, listColumn);
  if (!RunDbCommand([&] { return ReadImageBlob(*db, blob); }) || blob.data.empty()) return false;
  // A folder of its own that only the user reads, under the cache folder, named after this process.
  const QString folder = QDir(StoredFilesFolder())
                             .filePath(QString::number(QCoreApplication::applicationPid()) + "-" +
                                       QUuid::createUuid().toString(QUuid::WithoutBraces));
  if (!QDir().mkpath(folder)) return false;
  // Recorded before the file is written, so the folder is removed later even when the write or the
  // opening fails.
  OpenedFolders().push_back(folder);
  // The rights are narrowed while the folder is still empty, so the file's bytes are never in a
  // folder with wider rights.
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString path = QDir(folder).filePath(WToQt(name));
  if (!safefile::WriteFile(QFile::encodeName(path).toStdString(), blob.data)) return false;
  return ShellOps().Open(QtToW(path));
}

bool SaveStoredFileAs(DbRecordList& list, int row, int listColumn, QWidget* parent) {
  CDb* db = list.Database();
  if (!db || !CellHasStoredFile(list, row, listColumn)) return false;
  DbImageBlob blob;
  blob.key = StoredKey(list, row, listColumn);
  // The bytes are read before the dialog opens, so the user is not asked for a path when there is
  // nothing to save.
  if (!RunDbCommand([&] { return ReadImageBlob(*db, blob); }) || blob.data.empty()) return false;
  FileDialogRequest r;
  r.initialPath = FileNameOfPath(list.CellText(row, listColumn));
  // For "report.pdf" the default extension is "pdf".
  r.defaultExt = QtToW(QFileInfo(WToQt(r.initialPath)).suffix());
  r.overwritePrompt = true;
  const std::optional<WString> path = FileDialogs().Save(parent, r);
  if (!path) return false;
  // A failure leaves the old file.
  if (const safefile::Result saved = safefile::WriteFile(WToUtf8(*path), blob.data); !saved) {
    AfxMessageBox(i18n_format(i18n_string("ids_dbfilenotsaved"), {*path, Utf8ToW(saved.Text())}), MB_ICONWARNING);
    return false;
  }
  return true;
}

bool DeleteStoredFileOfCell(DbRecordList& list, int row, int listColumn) {
  CDb* db = list.Database();
  const DbColumnDef* col = ColumnOf(list, listColumn);
  if (!db || !col || !CellHasStoredFile(list, row, listColumn)) return false;
  if (!Ask(i18n_string("ids_pddeletesure"))) return false;
  // The key is taken while the page's map still has it; the entry is erased below.
  const WString key = StoredKey(list, row, listColumn);
  if (!RunDbCommand([&] { return DeleteStoredFile(*db, col->id, list.Cid(row), key); })) return false;
  list.SetCellText(row, listColumn, u"");
  list.Stored().erase(StoredValueKey(col->id, list.Cid(row)));
  return true;
}

bool ReplaceStoredFileOfCell(DbRecordList& list, int row, int listColumn, QWidget* parent) {
  CDb* db = list.Database();
  const DbColumnDef* col = ColumnOf(list, listColumn);
  // Unlike the delete, this asks only for a file column and not for a stored file, so an empty
  // cell can be filled; oldKey is then empty.
  if (!db || !col || !IsFileCell(list, row, listColumn)) return false;
  FileDialogRequest r;
  const std::vector<WString> chosen = FileDialogs().Open(parent, r);
  if (chosen.empty()) return false;
  DbFieldValue file;
  file.path = chosen.front();
  // The chosen file is loaded before the database is touched, so an unreadable file leaves the
  // stored one in place.
  if (const DbStatus read = LoadFileBlob(file.blob, file.path); !read) {
    ShowDbStatus(read);
    return false;
  }
  const WString oldKey = StoredKey(list, row, listColumn);
  if (!RunDbCommand([&] { return ReplaceStoredFile(*db, col->id, list.Cid(row), oldKey, file); })) return false;
  const WString shown = FileNameOfPath(file.path);
  // ReplaceStoredFile() fills file.text, and the part before the first '*' is the new key. It goes
  // into the map before SetCellText() announces the change, so whoever reacts to that already
  // finds the new key.
  list.Stored()[StoredValueKey(col->id, list.Cid(row))] = file.text.substr(0, file.text.find(u'*'));
  list.SetCellText(row, listColumn, shown);
  return true;
}
