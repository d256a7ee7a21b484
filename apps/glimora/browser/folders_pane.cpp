/*
 * Shows folders as a tree read from disk level by level, and turns a change of the current row
 * into a history entry and a message to the browser view. Each item carries its path as file-name
 * bytes ending in a slash; QString serves Qt calls and display. Clicks, Back, Forward, the capture
 * button and the restored folder meet in onCurrentChanged, all but the clicks by way of
 * SelectPath. The constructor therefore fills the roots, connects the signals and sets g_pane
 * before it restores a folder.
 */
#include "browser/folders_pane.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include "browser/browse_view.h"
#include "browser/module.h"
#include "capdeck/capdeck.h"
#include "i18n/i18n.h"
#include "platform/shellops.h"
#include "shell/app.h"
#include "shell/helpers.h"
#include "widgets/tooltips.h"

using namespace bids;

namespace {

constexpr int kPathRole = Qt::UserRole + 1;   // the folder's bytes, with a trailing separator
constexpr int kFilledRole = Qt::UserRole + 2; // its sub-folders were read

CFoldersPane* g_pane = nullptr;

// An empty path comes out as "/", so a caller whose path may be empty has to test it first.
std::string bytesOf(const QString& path) {
  std::string s = QFile::encodeName(path).toStdString();
  if (s.empty() || s.back() != '/') s.push_back('/');
  return s;
}

QString textOf(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

std::string itemPath(const QStandardItem* item) { return item ? item->data(kPathRole).toByteArray().toStdString() : std::string(); }

WString key(const char* k) { return i18n_string(k); }

}  // namespace

GL_MESSAGE_MAP(CFoldersPane, CWnd, [](MessageMapOf<CFoldersPane>& m) {
  m.Command(kCmdBack, &CFoldersPane::OnBack)
      .Command(kCmdForward, &CFoldersPane::OnForward)
      .Command(kCmdBrowse, &CFoldersPane::OnBrowse)
      .Command(kCmdGoAutoFolder, &CFoldersPane::OnGoAutoFolder)
      .Command(kCmdOpenAutoFolder, &CFoldersPane::OnOpenAutoFolder)
      .Command(kCmdOpenRecordFolder, &CFoldersPane::OnOpenRecordFolder);
})

CFoldersPane::CFoldersPane(CScopeApp& app, QWidget* parent)
    : QtWnd<QWidget>(parent), app_(app), tree_(new QTreeView(this)), toolbar_(new CMFCToolBarEx(kFoldersToolbar, "Folders", this)) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(1, 0, 1, 1);
  l->setSpacing(1);
  toolbar_->setMovable(false);
  toolbar_->setIconSize(QSize(16, 16));
  toolbar_->LoadButtons({{kCmdBack, u"Back", {}},
                         {kCmdForward, u"Forward", {}},
                         {},
                         {kCmdBrowse, u"Browse", {}},
                         {kCmdGoAutoFolder, u"Capture Folder", {}},
                         {},
                         {kCmdOpenAutoFolder, u"Open Capture Folder", {}},
                         {kCmdOpenRecordFolder, u"Open Record Folder", {}}},
                        [this](UINT id) { SendMessage(WM_COMMAND, id, 0); });  // forwards the button's
  const std::pair<UINT, QStyle::StandardPixmap> icons[] = {
      {kCmdBack, QStyle::SP_ArrowBack},        {kCmdForward, QStyle::SP_ArrowForward},
      {kCmdBrowse, QStyle::SP_FileDialogContentsView}, {kCmdGoAutoFolder, QStyle::SP_DirHomeIcon},
      {kCmdOpenAutoFolder, QStyle::SP_DirOpenIcon},    {kCmdOpenRecordFolder, QStyle::SP_DriveHDIcon}};
  for (const auto& [id, icon] : icons)
    if (QAction* a = toolbar_->ButtonAction(id)) a->setIcon(style()->standardIcon(icon));
  tree_->setObjectName("folderTree");
  tree_->setProperty("ctrlId", kFoldersTree);
  tree_->setHeaderHidden(true);
  tree_->setModel(&model_);
  // Standard items are editable by default, so without this a double click would open a text
  // editor on the folder's name.
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  l->addWidget(toolbar_);
  l->addWidget(tree_, 1);
  buildRoots();
  // SelectPath expands folders too; populate returns at once for those already read.
  connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& i) { populate(model_.itemFromIndex(i)); });
  // setModel gives the view a new selection model, so connecting any earlier would miss its
  // changes.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& now, const QModelIndex&) { onCurrentChanged(now); });
  connect(tree_, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) { onDoubleClicked(i); });
  g_pane = this;
  // Looks at g_pane at call time instead of holding this, so the hook gives nothing once the pane
  // is destroyed.
  browse::TheModule().selectedFolder = [] { return g_pane ? g_pane->GetSelectedPath() : std::nullopt; };
  // The folder of the last run comes back as the first history entry.
  if (app_.GetProfileInt(u"Settings", u"SaveCurrentDirectory", 1) != 0) {
    const WString dir = app_.GetProfileString(u"titleext", u"dir");
    if (!dir.empty()) SelectPath(bytesOf(WToQt(dir)));
  }
  // Needed even when nothing was restored, as onCurrentChanged has not run then.
  UpdateButtons();
}

CFoldersPane::~CFoldersPane() {
  if (g_pane == this) g_pane = nullptr;
}

CFoldersPane* TheFoldersPane() { return g_pane; }

// A null parent makes the folder a root. The model owns the item once it is appended. The path
// must end in a slash, because populate and SelectPath build on it.
QStandardItem* CFoldersPane::addFolder(QStandardItem* parent, const QString& text, const std::string& path) {
  auto* item = new QStandardItem(style()->standardIcon(QStyle::SP_DirIcon), text);
  item->setData(QByteArray::fromStdString(path), kPathRole);
  item->setData(false, kFilledRole);
  item->setToolTip(textOf(path));
  // A stand-in child gives the folder its expander until its sub-folders are read.
  item->appendRow(new QStandardItem);
  (parent ? parent : model_.invisibleRootItem())->appendRow(item);
  return item;
}

void CFoldersPane::buildRoots() {
  addFolder(nullptr, WToQt(key("ids_homefolder")), bytesOf(QDir::homePath()));
  if (const auto a = AutoCaptureFolder(false); a && QFileInfo(textOf(*a)).isDir())
    addFolder(nullptr, WToQt(key("ids_capturefolder")), *a);
  if (const std::string r = RecordFolder(); !r.empty() && QFileInfo(textOf(r)).isDir())
    addFolder(nullptr, WToQt(key("ids_recordfolder")), r);
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
    // Disks the system mounted; its own file systems (proc, sys, run) are not volumes to browse.
    if (!v.isValid() || !v.isReady() || v.isRoot() || !v.device().startsWith("/dev/")) continue;
    const QString name = v.displayName().isEmpty() ? v.rootPath() : v.displayName();
    addFolder(nullptr, name, bytesOf(v.rootPath()));
  }
  // With "/" among the roots, SelectPath finds a starting item for every absolute path.
  addFolder(nullptr, WToQt(key("ids_filesystem")), "/");
}

void CFoldersPane::populate(QStandardItem* item) {
  if (!item || item->data(kFilledRole).toBool()) return;
  // The mark is final: the folder is not read from disk again while its item lives.
  item->setData(true, kFilledRole);
  item->removeRows(0, item->rowCount());
  const QDir dir(textOf(itemPath(item)));
  // Hidden folders are left out, as the filter lacks QDir::Hidden, so SelectPath cannot step into
  // them either.
  for (const QFileInfo& f : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
    addFolder(item, f.fileName(), itemPath(item) + QFile::encodeName(f.fileName()).toStdString() + "/");
}

std::optional<std::string> CFoldersPane::GetSelectedPath() const {
  const std::string p = itemPath(model_.itemFromIndex(tree_->currentIndex()));
  if (p.empty()) return std::nullopt;
  return p;
}

// Walks down from a root one path part at a time, reading folders as it goes. With roots
// "/home/u/" and "/", the folder "/home/u/pics/cells" gains its slash, starts at "/home/u/" (best
// is 8), then matches the children "/home/u/pics/" (at is 13) and "/home/u/pics/cells/" (at is 19,
// the end).
bool CFoldersPane::SelectPath(const std::string& folder) {
  std::string want = folder;
  if (want.empty() || want.front() != '/') return false;
  if (want.back() != '/') want.push_back('/');
  // The root that holds the folder most closely.
  QStandardItem* node = nullptr;
  size_t best = 0;
  for (int r = 0; r < model_.rowCount(); ++r) {
    QStandardItem* root = model_.item(r);
    const std::string p = itemPath(root);
    // Both sides end in a slash, so "/home/u/" does not match "/home/us/". Of roots with equal
    // paths the first wins, since a later one must be strictly longer.
    if (want.compare(0, p.size(), p) == 0 && p.size() > best) {
      node = root;
      best = p.size();
    }
  }
  if (!node) return false;
  size_t at = best;
  while (at < want.size()) {
    const size_t slash = want.find('/', at);
    const std::string part = want.substr(at, slash - at);
    at = slash + 1;
    if (part.empty()) continue;
    populate(node);
    QStandardItem* next = nullptr;
    for (int r = 0; r < node->rowCount() && !next; ++r)
      if (itemPath(node->child(r)) == want.substr(0, at)) next = node->child(r);
    // The current row is unchanged here, though folders read on the way stay filled.
    if (!next) return false;
    node = next;
  }
  const QModelIndex index = model_.indexFromItem(node);
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) tree_->expand(up);
  // Emits currentChanged, which runs onCurrentChanged and so records the visit; selecting the row
  // that is already current emits nothing.
  tree_->setCurrentIndex(index);
  tree_->scrollTo(index);
  return true;
}

void CFoldersPane::onCurrentChanged(const QModelIndex& index) {
  const std::string path = itemPath(model_.itemFromIndex(index));
  // A folder that is gone adds no history entry; the browser is told all the same.
  if (!path.empty() && QFileInfo(textOf(path)).isDir()) history_.Visited(path);
  // The message carries no path; the view asks for it through selectedFolder. Posting lets this
  // handler finish first.
  if (HWND v = browse::TheModule().view.load()) ::PostMessage(v, bids::kMsgChangeCurrentFolder, 0, 0);
  UpdateButtons();
}

void CFoldersPane::onDoubleClicked(const QModelIndex&) {
  if (app_.dblclickFolders && GetSelectedPath()) ShowBrowseFrame();
}

// history_ has already dropped the target when SelectPath runs, and onCurrentChanged adds it
// again. UpdateButtons is called here too because a selection that changes nothing skips that
// handler.
void CFoldersPane::OnBack() {
  if (const auto to = history_.Back()) SelectPath(*to);
  UpdateButtons();
}

void CFoldersPane::OnForward() {
  if (const auto to = history_.Forward()) SelectPath(*to);
  UpdateButtons();
}

void CFoldersPane::OnBrowse() { ShowBrowseFrame(); }

std::optional<std::string> CFoldersPane::AutoCaptureFolder(bool create) const {
  WString path;
  // The empty test matters, since bytesOf would turn an empty path into the file system's root.
  if (!GetProfileSavePath(nullptr, path, app_.astronomy ? u"Autoastro" : u"Auto", create) || path.empty()) return std::nullopt;
  if (create && !QFileInfo(WToQt(path)).isDir()) return std::nullopt;
  return bytesOf(WToQt(path));
}

std::string CFoldersPane::RecordFolder() const {
  char16_t buf[260] = {};
  if (capdeck_record_dir(buf, 260) != CAPDECK_OK || !buf[0]) return {};
  return bytesOf(WToQt(WString(buf)));
}

void CFoldersPane::OnGoAutoFolder() {
  if (const auto f = AutoCaptureFolder(true)) SelectPath(*f);
}

void CFoldersPane::OnOpenAutoFolder() {
  if (const auto f = AutoCaptureFolder(true)) ShellOps().Explore(QtToW(textOf(*f)));
}

void CFoldersPane::OnOpenRecordFolder() {
  if (const std::string r = RecordFolder(); !r.empty()) ShellOps().Explore(QtToW(textOf(r)));
}

// Runs after each selection change, so it looks the folders up without creating them. Only Back
// and Forward are enabled or disabled; the capture buttons keep their former tool tips while their
// folder is unknown.
void CFoldersPane::UpdateButtons() {
  if (QAction* a = toolbar_->ButtonAction(kCmdBack)) {
    a->setEnabled(history_.CanBack());
    a->setToolTip(WToQt(key("ids_back")));
  }
  if (QAction* a = toolbar_->ButtonAction(kCmdForward)) {
    a->setEnabled(history_.CanForward());
    a->setToolTip(WToQt(key("ids_forward")));
  }
  if (QAction* a = toolbar_->ButtonAction(kCmdBrowse)) a->setToolTip(WToQt(key("ids_browse")));
  const auto autoFolder = AutoCaptureFolder(false);
  const std::string record = RecordFolder();
  if (QAction* a = toolbar_->ButtonAction(kCmdGoAutoFolder))
    if (autoFolder) a->setToolTip(WToQt(key("ids_browse")) + " " + textOf(*autoFolder));
  if (QAction* a = toolbar_->ButtonAction(kCmdOpenAutoFolder))
    if (autoFolder) a->setToolTip(WToQt(key("ids_open")) + " " + textOf(*autoFolder));
  if (QAction* a = toolbar_->ButtonAction(kCmdOpenRecordFolder))
    if (!record.empty()) a->setToolTip(WToQt(key("ids_open")) + " " + textOf(record));
}
