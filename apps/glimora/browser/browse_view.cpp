/*
 * Shows one folder's files as a grid of thumbnail cells and carries out the sorting, selecting,
 * deleting, pasting and dragging done on them. The list belongs to a module shared with the
 * thumbnail thread, so an edit of it stops the thread's pass with Abort, takes the list lock, lays
 * the cells out again and lets the pass go on through Release. Folder scans and change checks run
 * on a worker and come back as posted messages that carry a listing number, by which answers for a
 * folder already left are dropped. Mouse positions and cells are kept in content coordinates and
 * shifted by the scroll position for drawing.
 */
#include "browser/browse_view.h"

#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QTimer>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <unordered_map>
#include <unordered_set>

#include "browser/cache.h"
#include "browser/files.h"
#include "browser/module.h"
#include "i18n/i18n.h"
#include "platform/clipboard.h"
#include "platform/gdi.h"
#include "platform/shellops.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "widgets/cmdui.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

using namespace browse;
using namespace bids;

namespace {

// Set by the view's constructor and cleared by its destructor, there only while it still points to
// that view, so an older view that goes late does not unregister a newer one. g_frame follows the
// same rule.
CBrowseView* g_view = nullptr;
CBrowseFrame* g_frame = nullptr;

// A static inside the function is built at the first call, so a command can be registered however
// early that happens.
std::map<UINT, BrowseCommand>& registered() {
  static std::map<UINT, BrowseCommand> commands;
  return commands;
}

// The commands whose work is registered from outside through RegisterBrowseCommand; OnCmdMsg
// catches them before the message map is asked.
bool areaCommand(UINT id) { return id == kCmdEdf || id == kCmdStitch || id == kCmdHdr || id == kCmdColorComposite; }

// What the folder worker sends back.
struct FolderListing {
  // The value of listing_ when the job was posted. An answer whose token no longer matches is
  // thrown away.
  uint64_t token = 0;
  std::vector<Listed> files;
};
// The result of one Rescan. Verdicts name their items by serial and not by index or pointer,
// because the list may be sorted or shortened while the worker runs; unchanged files are left out.
struct FilesChecked {
  uint64_t token = 0;
  std::vector<std::pair<uint64_t, ChangeCheck>> verdicts;
  // Stays empty as well when the search for new files was skipped because the check took too long.
  std::vector<Listed> added;
};

COLORREF colorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// Gives the path as bytes in the file system's encoding, the form the list and the file operations
// use; urlsOf goes the other way.
std::string pathOfUrl(const QUrl& u) { return QFile::encodeName(u.toLocalFile()).toStdString(); }

QList<QUrl> urlsOf(const std::vector<std::string>& paths) {
  QList<QUrl> urls;
  for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(p))));
  return urls;
}

std::vector<WString> textsOf(const std::vector<std::string>& paths) {
  std::vector<WString> out;
  for (const std::string& p : paths) out.push_back(DisplayText(p));
  return out;
}

// The question before a file of that name is replaced.
AskReplace askReplace(const char* key) {
  // The lambda keeps the bare pointer, so the key has to outlive it; the callers pass string
  // literals. Closing the box without a choice ends in the default case and counts as Cancel.
  return [key](const std::string& name) {
    switch (AfxMessageBox(i18n_format(i18n_string(key), {DisplayText(name)}), MB_YESNOCANCEL | MB_ICONQUESTION)) {
      case IDYES: return Answer::Yes;
      case IDNO: return Answer::No;
      default: return Answer::Cancel;
    }
  };
}

// The copy of a folder into itself is asked about first, since it is told by a flag and not by an
// error number.
WString reasonText(const FileFailure& f) {
  if (f.intoItself) return i18n_string("ids_browseintoitself");
  WString reason;
  switch (f.error) {
    case ENOENT:
    case ENOTDIR: reason = i18n_string("ids_errnofile"); break;
    case EACCES:
    case EPERM:
    case EROFS: reason = i18n_string("ids_errpermission"); break;
    case ENOSPC:
    case EDQUOT: reason = i18n_string("ids_errdiskfull"); break;
    case EXDEV: reason = i18n_string("ids_errtrash"); break;
    case EEXIST: reason = i18n_string("ids_errexists"); break;
    default: reason = Utf8ToW(std::strerror(f.error)); break;
  }
  // The system's own name of the error, which a translated reason stands for and a search finds.
  const char* name = strerrorname_np(f.error);
  // A full disk thus reads as the translated reason followed by " (ENOSPC)". For a number without
  // a name the function returns null and the reason stands alone.
  return name ? reason + u" (" + Utf8ToW(name) + u")" : reason;
}

}  // namespace

// The range entries bind runs of consecutive ids to one handler, which subtracts the first id of
// the run to get its key or direction. The ids must therefore stay consecutive and in the order of
// the sort keys and modes.
GL_MESSAGE_MAP(CBrowseView, CWnd, [](MessageMapOf<CBrowseView>& m) {
  using namespace ids;
  m.On(WM_TIMER, &CBrowseView::OnTimer)
      .On(kMsgThumbnailsDone, &CBrowseView::OnThumbnailsDone)
      .On(kMsgItemDone, &CBrowseView::OnItemDone)
      .On(kMsgFolderListed, &CBrowseView::OnFolderListed)
      .On(kMsgFilesChecked, &CBrowseView::OnFilesChecked)
      .On(kMsgChangeCurrentFolder, &CBrowseView::OnFolderChanged)
      .On(kMsgPerformDrop, &CBrowseView::OnDropFiles)
      .Command(kCmdOpen, &CBrowseView::OnOpen)
      .Update(kCmdOpen, &CBrowseView::OnUpdateOpen)
      .CommandRange(kCmdSortName, kCmdSortHeight, &CBrowseView::OnSortKey)
      .UpdateRange(kCmdSortName, kCmdSortHeight, &CBrowseView::OnUpdateSortKey)
      .CommandRange(kCmdAscending, kCmdDescending, &CBrowseView::OnDirection)
      .UpdateRange(kCmdAscending, kCmdDescending, &CBrowseView::OnUpdateDirection)
      .CommandRange(kCmdLargeIcons, kCmdSmallIcons, &CBrowseView::OnIcons)
      .UpdateRange(kCmdLargeIcons, kCmdSmallIcons, &CBrowseView::OnUpdateIcons)
      .Command(kCmdRefresh, &CBrowseView::OnRefresh)
      .Update(kCmdRefresh, std::function<void(CBrowseView&, CCmdUI&)>([](CBrowseView&, CCmdUI& ui) { ui.Enable(TRUE); }))
      .Command(kCmdProperties, &CBrowseView::OnProperties)
      .Update(kCmdProperties, &CBrowseView::OnUpdateProperties)
      .Command(kCmdSelectAll, &CBrowseView::OnSelectAll)
      .Update(kCmdSelectAll, std::function<void(CBrowseView&, CCmdUI&)>([](CBrowseView&, CCmdUI& ui) { ui.Enable(TRUE); }))
      .Command(kCmdSelectNone, &CBrowseView::OnSelectNone)
      .Update(kCmdSelectNone, &CBrowseView::OnUpdateAnySelected)
      .Command(kCmdClearCache, &CBrowseView::OnClearCache)
      .Update(kCmdClearCache, std::function<void(CBrowseView&, CCmdUI&)>([](CBrowseView&, CCmdUI& ui) { ui.Enable(TRUE); }))
      .Command(kCmdEditClear, &CBrowseView::OnDelete)
      .Update(kCmdEditClear, &CBrowseView::OnUpdateAnySelected)
      .Command(kCmdEditCopy, &CBrowseView::OnCopy)
      .Update(kCmdEditCopy, &CBrowseView::OnUpdateAnySelected)
      .Command(kCmdEditCut, &CBrowseView::OnCut)
      .Update(kCmdEditCut, &CBrowseView::OnUpdateAnySelected)
      .Command(kCmdEditPaste, &CBrowseView::OnPaste)
      .Update(kCmdEditPaste, &CBrowseView::OnUpdatePaste)
      .Command(kCmdPasteShortcut, &CBrowseView::OnPasteShortcut)
      .Update(kCmdPasteShortcut, &CBrowseView::OnUpdatePasteShortcut)
      .Update(kStatusBrowseName, &CBrowseView::OnUpdateStatusName)
      .Update(kStatusBrowseCount, &CBrowseView::OnUpdateStatusCount)
      .Update(kStatusBrowseSize, &CBrowseView::OnUpdateStatusSize);
})

void RegisterBrowseCommand(UINT id, BrowseCommand command) { registered()[id] = std::move(command); }

CBrowseView::CBrowseView(QWidget* parent)
    : QtWnd<QAbstractScrollArea>(parent), sel_(TheModule().list.items, TheModule().metrics, TheModule().selectionCounter) {
  setFrameShape(QFrame::NoFrame);
  // paintEvent fills the exposed part itself, so Qt need not clear it first.
  viewport()->setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  g_view = this;
  TheModule().view = m_hWnd;
  watcher_ = new QFileSystemWatcher(this);
  watchDelay_ = new QTimer(this);
  watchDelay_->setSingleShot(true);
  watchDelay_->setInterval(kWatchDelayMs);
  // Each change starts the single-shot timer over, so a burst, such as many files being copied in,
  // leads to one check once the folder has been quiet for kWatchDelayMs.
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { watchDelay_->start(); });
  connect(watchDelay_, &QTimer::timeout, this, [this] {
    // Rescan would return at once while a check is under way and the change would be lost. The
    // flag makes OnFilesChecked start the delay again.
    if (checking_)
      watchedChange_ = true;
    else
      Rescan(true);
  });
}

CBrowseView::~CBrowseView() {
  Module& m = TheModule();
  // The pass stops, every item goes: a closed browser keeps no list.
  m.Abort();
  if (g_view == this) {
    g_view = nullptr;
    m.view = nullptr;
  }
  ClearBrowseItems();
  // The list has just been emptied, so a finished pass over the old one must not count for the
  // next view.
  if (m.thread) m.thread->passComplete = 0;
}

// Expects the view to be placed in its frame already. The first listing is posted rather than
// called, so it runs from the message loop after the frame's constructor has returned.
void CBrowseView::OnInitialUpdate() {
  SetTimer(kTimerRescan, static_cast<UINT>(rescanInterval_));
  SetTimer(kTimerCleanup, kCleanupPeriodMs);
  ready_ = true;
  layout_ = {};
  horizontalScrollBar()->setRange(0, 0);
  verticalScrollBar()->setRange(0, 0);
  PostMessage(kMsgChangeCurrentFolder, 0, 0);
}

const std::vector<ItemPtr>& CBrowseView::Items() const { return TheModule().list.items; }
bool CBrowseView::Large() const { return TheModule().largeMode != 0; }
const Metrics& CBrowseView::Metrics() const { return TheModule().metrics; }
// False also when there is no thread, which keeps the sort commands disabled and the timed rescan
// idle.
bool CBrowseView::PassComplete() const {
  const Module& m = TheModule();
  return m.thread && m.thread->passComplete.load() != 0;
}

// Collects File(), in list order, for opening and for jobs. Deleting, copying and dragging use
// path instead, which for a link is the link itself.
std::vector<std::string> CBrowseView::SelectedFiles() const {
  std::vector<std::string> out;
  for (const ItemPtr& i : Items())
    if (i->Selected()) out.push_back(i->File());
  return out;
}

// A single selected item does not count as a choice: with one of five files selected the job gets
// all five, with two selected it gets those two.
std::vector<std::string> CBrowseView::JobFiles() const {
  if (browse::SelectedCount(Items()) >= 2) return SelectedFiles();
  std::vector<std::string> out;
  for (const ItemPtr& i : Items()) out.push_back(i->File());
  return out;
}

POINT CBrowseView::scroll() const { return POINT{horizontalScrollBar()->value(), verticalScrollBar()->value()}; }

// The list's cells are in content coordinates. A click at y 40 in a view scrolled down by 300 is
// looked up at 340; ClientCell does the reverse.
POINT CBrowseView::toContent(QPoint client) const { return POINT{client.x() + scroll().x, client.y() + scroll().y}; }

RECT CBrowseView::ClientCell(const BrowseItem& item) const {
  RECT r = Large() ? item.largeCell : item.smallCell;
  OffsetRect(r, -scroll().x, -scroll().y);
  return r;
}

// The thumbnail thread gets this index so that it can begin with what the user sees. It depends on
// layout_.columns, so a changed list has to be laid out first.
int CBrowseView::firstVisible() const { return FirstVisibleIndex(scroll().y, Metrics(), Large(), layout_.columns); }

// ---- layout and listing ----

void CBrowseView::LayoutItems() {
  Module& m = TheModule();
  // The interval follows the number of items, and the timer is touched only when it differs from
  // the running one. Before OnInitialUpdate only the number is kept, with which that method then
  // starts the timer.
  const int interval = RescanInterval(m.list.items.size());
  if (interval != rescanInterval_) {
    rescanInterval_ = interval;
    if (ready_) SetTimer(kTimerRescan, static_cast<UINT>(interval));
  }
  // The viewport is already smaller by any scroll bar that is shown, so the layout is told which
  // bars are up and how thick they are.
  Client c;
  c.width = viewport()->width();
  c.height = viewport()->height();
  c.vbarShown = verticalScrollBar()->isVisible();
  c.hbarShown = horizontalScrollBar()->isVisible();
  c.vbarWidth = c.hbarHeight = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  layout_ = browse::LayoutItems(m.list.items, m.metrics, Large(), c);
  const int cw = m.metrics.CellWidth(Large()), ch = m.metrics.CellHeight(Large());
  // The scroll sizes: the whole grid, a page of one cell, a line of a tenth of it.
  horizontalScrollBar()->setRange(0, std::max(0, layout_.totalWidth - viewport()->width()));
  // A grid 2000 pixels high in a viewport of 600 scrolls from 0 to 1400. One that fits would give
  // a negative end, which is raised to 0.
  verticalScrollBar()->setRange(0, std::max(0, layout_.totalHeight - viewport()->height()));
  horizontalScrollBar()->setPageStep(cw);
  verticalScrollBar()->setPageStep(ch);
  // The lower limit of 1 keeps the arrow keys moving when a cell is smaller than ten pixels.
  horizontalScrollBar()->setSingleStep(std::max(1, cw / 10));
  verticalScrollBar()->setSingleStep(std::max(1, ch / 10));
  viewport()->update();
}

// Empties the list at once and asks the worker for the folder's files; OnFolderListed fills it
// later. The pass is stopped before the items go, because the thread works on them.
void CBrowseView::RefreshList() {
  Module& m = TheModule();
  m.Abort();
  ClearBrowseItems();
  LayoutItems();
  if (m.thread) m.thread->passComplete = 0;
  // Makes every answer still on its way stale, listings and change checks alike. That is why
  // checking_ can be cleared below although an old check may still be running.
  ++listing_;
  checking_ = false;
  watchedChange_ = false;
  watchDelay_->stop();
  // QFileSystemWatcher prints a warning when it is given an empty list to remove.
  if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
  if (!m.currentFolder.empty()) watcher_->addPath(QFile::decodeName(QByteArray::fromStdString(m.currentFolder)));
  if (m.currentFolder.empty() || !m.worker) return;  // the thread stays at abort until the next release
  const uint64_t token = listing_;
  const std::string folder = m.currentFolder;
  // The job captures the window handle and copies of the token and folder, not this: the view can
  // be destroyed while the worker is still scanning.
  const HWND self = m_hWnd;
  m.worker->Post([token, folder, self] {
    FolderListing l;
    l.token = token;
    ScanFolder(folder, l.files);
    ::PostMessage(self, kMsgFolderListed, 0, 0, MakePayload(std::move(l)));
  });
}

LRESULT CBrowseView::OnFolderListed(WPARAM, LPARAM) {
  std::unique_ptr<FolderListing> l = TakePayload<FolderListing>();
  // Also covers a message whose payload is missing.
  if (!l || l->token != listing_) return 0;  // a folder left meanwhile
  Module& m = TheModule();
  m.Abort();
  std::unique_lock<std::mutex> lock(m.list.lock);
  m.list.items.clear();
  m.list.items.reserve(l->files.size());
  for (Listed& f : l->files) m.list.items.push_back(NewBrowseItem(std::move(f.path), std::move(f.target)));
  // Sizes are known only once the thumbnails are done: those keys sort when the pass completes.
  if (m.sortBy < kSortSize)
    SortBrowseItems(m.list.items, m.sortBy, m.sortMode, [](const BrowseItem& i) { return GetFileTypeIndex(i.File()); });
  LayoutItems();
  // The layout above comes first because firstVisible reads the new column count. Release gets the
  // lock that is still held, so the thread does not see a half-built list.
  m.Release(lock, firstVisible());
  ready_ = true;
  return 0;
}

// No folder, or an empty one, leaves the browser with an empty list and nothing watched.
void CBrowseView::ChangeFolder(const std::optional<std::string>& folder) {
  Module& m = TheModule();
  if (folder && !folder->empty()) {
    // The process's current folder follows the browser (it is kept for the next start).
    QDir::setCurrent(QFile::decodeName(QByteArray::fromStdString(*folder)));
    m.currentFolder = *folder;
    // currentFolder is either empty or ends in a slash: "/a/b" is kept as "/a/b/". Other code
    // compares it as a string and relies on this form.
    if (m.currentFolder.back() != '/') m.currentFolder.push_back('/');
  } else {
    m.currentFolder.clear();
  }
  RefreshList();
}

LRESULT CBrowseView::OnFolderChanged(WPARAM, LPARAM) {
  const Module& m = TheModule();
  ChangeFolder(m.selectedFolder ? m.selectedFolder() : std::nullopt);
  return 0;
}

// Compares the listed files with the disk on the worker and looks for new ones. The timer's call
// waits until the pass is complete; the watcher's call does not. checking_ allows one check at a
// time for a listing.
void CBrowseView::Rescan(bool watched) {
  Module& m = TheModule();
  if (!ready_ || (!watched && !PassComplete()) || checking_ || !m.worker || m.currentFolder.empty()) return;
  // A copy of what the check needs from an item, so that the worker can go through the files
  // without holding the list lock.
  struct Entry {
    uint64_t serial;
    std::string path;
    std::optional<std::string> target;
    FileTime stored;
  };
  std::vector<Entry> entries;
  std::vector<std::string> names;
  {
    // The pass is complete, so the thread holds no lock: this is only a moment.
    std::lock_guard<std::mutex> lock(m.list.lock);
    entries.reserve(m.list.items.size());
    for (const ItemPtr& i : m.list.items) {
      entries.push_back({i->serial, i->path, i->linkTarget, i->lastWrite});
      names.push_back(i->Name());
    }
  }
  // Stays set until OnFilesChecked gets the matching answer or RefreshList begins a new listing.
  checking_ = true;
  const uint64_t token = listing_;
  const std::string folder = m.currentFolder;
  const HWND self = m_hWnd;
  m.worker->Post([token, folder, self, entries = std::move(entries), names = std::move(names)] {
    const auto start = std::chrono::steady_clock::now();
    FilesChecked r;
    r.token = token;
    for (const Entry& e : entries) {
      ChangeCheck c = CheckFileChanged(e.path, e.target, e.stored);
      if (c.verdict != kUnchanged) r.verdicts.emplace_back(e.serial, std::move(c));
    }
    // Looking for new files waits when checking the listed ones was slow.
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2000)) ScanFolder(folder, r.added, &names);
    ::PostMessage(self, kMsgFilesChecked, 0, 0, MakePayload(std::move(r)));
  });
}

LRESULT CBrowseView::OnFilesChecked(WPARAM, LPARAM) {
  std::unique_ptr<FilesChecked> r = TakePayload<FilesChecked>();
  // A stale answer leaves checking_ alone, since the flag may by now belong to a check of the
  // newer listing.
  if (!r || r->token != listing_) return 0;
  checking_ = false;
  // A change reported during the check may have missed it, so another round is started. This
  // stands before the early return because it is needed even when this check found nothing.
  if (watchedChange_) {
    watchedChange_ = false;
    watchDelay_->start();
  }
  if (r->verdicts.empty() && r->added.empty()) return 0;
  Module& m = TheModule();
  m.Abort();
  std::unique_lock<std::mutex> lock(m.list.lock);
  std::unordered_map<uint64_t, const ChangeCheck*> verdicts;
  // The map points into r, which lives until the method returns.
  for (const auto& [serial, c] : r->verdicts) verdicts[serial] = &c;
  bool removed = false, changed = false;
  std::unordered_set<std::string> names;
  std::vector<ItemPtr>& items = m.list.items;
  for (ItemPtr& i : items) {
    const auto v = verdicts.find(i->serial);
    if (v != verdicts.end() && v->second->verdict == kGone) {
      // The slot is only emptied here and erased after the loop, since erasing now would shift the
      // vector being walked. The skipped insert keeps the name free, so a new file of the same
      // name among the added ones is accepted.
      i.reset();
      removed = true;
      continue;
    }
    if (v != verdicts.end() && v->second->verdict == kChanged) {
      // Set when a link now leads elsewhere; without it the old target stays.
      if (v->second->newTarget) i->linkTarget = v->second->newTarget;
      DropThumbnails(*i);
      changed = true;
    }
    names.insert(i->Name());
  }
  std::erase_if(items, [](const ItemPtr& i) { return !i; });
  // New files join the end of the list; it is sorted again only when the user asks.
  bool added = false;
  // The insert fails for a name already there, so a file found twice is listed once. The name is
  // read before the path is moved into the new item.
  for (Listed& f : r->added)
    if (names.insert(NameOf(f.path)).second) {
      items.push_back(NewBrowseItem(std::move(f.path), std::move(f.target)));
      added = true;
    }
  if (added || removed) {
    LayoutItems();
    // Remembered for OnSortKey, which then sorts even if the user picks the key that is already in
    // force.
    listChanged_ = true;
  } else if (changed) {
    // Changed files keep their cells, so a repaint is enough and the layout stands.
    viewport()->update();
  }
  m.Release(lock, firstVisible());
  return 0;
}

LRESULT CBrowseView::OnTimer(WPARAM id, LPARAM) {
  if (id == kTimerRescan) {
    Rescan();
  } else if (id == kTimerCleanup) {
    // Seeded once from the clock and then carried on from tick to tick. The cleanup gets a number
    // from 0 to 255.
    static std::minstd_rand random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    CleanupCacheFolder(static_cast<int>(random() & 0xFF));
  }
  return 0;
}

// Does the sorting that OnFolderListed puts off: the keys from kSortSize on need values that come
// with the thumbnails. The earlier keys were sorted when the folder was listed, so there is
// nothing to do for them.
LRESULT CBrowseView::OnThumbnailsDone(WPARAM, LPARAM) {
  Module& m = TheModule();
  if (!ready_ || m.sortBy < kSortSize) return 0;
  // Only a changed order is a change of the list: an unchanged one leaves the pass complete.
  m.Abort();
  std::unique_lock<std::mutex> lock(m.list.lock);
  if (SortBrowseItems(m.list.items, m.sortBy, m.sortMode, nullptr)) {
    LayoutItems();
    m.Release(lock, firstVisible());
  } else {
    // Nothing moved, so Release is passed over and only the stop set by Abort is lifted, after the
    // lock is free. A pass that follows a changed order ends in this branch, because the list is
    // sorted by then.
    lock.unlock();
    if (m.thread) m.thread->control = ThumbnailThread::kRun;
  }
  return 0;
}

// The message carries a weak pointer, because the item may have left the list since it was posted;
// then nothing is repainted. Otherwise only its own cell is.
LRESULT CBrowseView::OnItemDone(WPARAM, LPARAM) {
  std::unique_ptr<std::weak_ptr<BrowseItem>> w = TakePayload<std::weak_ptr<BrowseItem>>();
  if (!w) return 0;
  if (ItemPtr item = w->lock()) {
    const RECT r = ClientCell(*item);
    viewport()->update(QRect(r.left, r.top, r.Width(), r.Height()));
  }
  return 0;
}

// Sorts by the module's current key and direction, which the caller sets first. Release follows
// even when nothing moved, since Abort has stopped the pass.
void CBrowseView::sortAndLayout(bool layoutAlways) {
  Module& m = TheModule();
  m.Abort();
  std::unique_lock<std::mutex> lock(m.list.lock);
  const bool changed = SortBrowseItems(m.list.items, m.sortBy, m.sortMode, [](const BrowseItem& i) { return GetFileTypeIndex(i.File()); });
  if (changed || layoutAlways) LayoutItems();
  m.Release(lock, firstVisible());
}

// ---- status texts ----

WString CBrowseView::StatusNameText() const { return StatusName(Items()); }
WString CBrowseView::StatusCountText() const { return StatusCount(Items()); }
WString CBrowseView::StatusSizeText() const { return StatusSize(Items(), i18n_string("ids_waiting"), i18n_string("ids_mul")); }
void CBrowseView::OnUpdateStatusName(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetText(StatusNameText());
}
void CBrowseView::OnUpdateStatusCount(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetText(StatusCountText());
}
void CBrowseView::OnUpdateStatusSize(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetText(StatusSizeText());
}

// ---- commands ----

void CBrowseView::OnOpen() {
  Module& m = TheModule();
  if (!m.openFile) return;
  for (const std::string& f : SelectedFiles()) m.openFile(f);
}
void CBrowseView::OnUpdateOpen(CCmdUI* ui) { ui->Enable(browse::SelectedCount(Items()) > 0); }
void CBrowseView::OnUpdateAnySelected(CCmdUI* ui) { ui->Enable(browse::SelectedCount(Items()) > 0); }

void CBrowseView::OnSortKey(UINT id) {
  // Some keys need sizes that are known only after the pass, so no key is taken before it ends, as
  // the update handler shows by disabling the entries.
  if (!PassComplete()) return;
  Module& m = TheModule();
  // The id two places after kCmdSortName gives key 2.
  const int key = static_cast<int>(id - kCmdSortName);
  if (key != m.sortBy || listChanged_) {
    m.sortBy = key;
    // The layout is forced because files may have joined or left since the last sort, even if the
    // order turns out unchanged.
    sortAndLayout(true);
  }
  listChanged_ = false;
}
void CBrowseView::OnUpdateSortKey(CCmdUI* ui) {
  ui->Enable(PassComplete());
  ui->SetCheck(static_cast<int>(ui->m_nID - kCmdSortName) == TheModule().sortBy);
}

void CBrowseView::OnDirection(UINT id) {
  Module& m = TheModule();
  const int dir = static_cast<int>(id - kCmdAscending);
  if (!PassComplete() || dir == m.sortMode) return;
  m.sortMode = dir;
  sortAndLayout(false);
}
void CBrowseView::OnUpdateDirection(CCmdUI* ui) {
  ui->Enable(PassComplete());
  ui->SetCheck(static_cast<int>(ui->m_nID - kCmdAscending) == TheModule().sortMode);
}

// Neither the items nor their order change, so a new layout is all it takes. Choosing the size
// already in force does nothing.
void CBrowseView::OnIcons(UINT id) {
  const int large = id == kCmdLargeIcons ? 1 : 0;
  if (large == TheModule().largeMode) return;
  TheModule().largeMode = large;
  LayoutItems();
}
void CBrowseView::OnUpdateIcons(CCmdUI* ui) {
  ui->Enable(TRUE);
  // Compares two truth values: with small icons on, the small entry gives false == false and is
  // checked, while the large one gives true == false and is not.
  ui->SetCheck((ui->m_nID == kCmdLargeIcons) == Large());
}

void CBrowseView::OnProperties() {
  const std::vector<ItemPtr> sel = SelectedItems();
  // Checked again here, as a command can arrive without its update handler having been asked.
  if (sel.size() != 1) return;
  const BrowseItem& item = *sel.front();
  if (ShellOps().Properties(DisplayText(item.path))) return;  // a link's own file
  // No file manager to ask: what the file and its listing tell.
  const bool known = item.Done();
  // The picture's measures are passed as 0 until the item is done, because the thread fills in
  // thumbs before that.
  const FileProperties p = DescribeFile(item.path, known ? item.thumbs.imageWidth : 0, known ? item.thumbs.imageHeight : 0,
                                        known ? item.thumbs.imageBitCount : 0);
  if (p.ok) {
    AfxMessageBox(p.text, MB_OK | MB_ICONINFORMATION);
    return;
  }
  // Built by hand so that reasonText words this error like those of the file operations.
  FileFailure why{item.path, p.error, false};
  AfxMessageBox(i18n_format(i18n_string("ids_propnone"), {DisplayText(item.Name())}) + u"\n" + reasonText(why),
                MB_OK | MB_ICONWARNING);
}
void CBrowseView::OnUpdateProperties(CCmdUI* ui) { ui->Enable(browse::SelectedCount(Items()) == 1); }

void CBrowseView::OnSelectAll() {
  sel_.SelectAll();
  // The changed area is taken and dropped because the whole viewport is redrawn. Left in place, it
  // would be added to the next redrawChanged.
  sel_.TakeChanged();
  viewport()->update();
}
void CBrowseView::OnSelectNone() {
  sel_.SelectNone();
  sel_.TakeChanged();
  viewport()->update();
}

void CBrowseView::OnClearCache() { ClearThumbnailCache(); }

// ---- file operations ----

WString CBrowseView::FailureText(const char* headKey, const FileOpResult& r) {
  // One heading, then a line for each failed file with its name and reason.
  WString text = i18n_string(headKey);
  for (const FileFailure& f : r.failed) text += u"\n" + DisplayText(NameOf(f.path)) + u": " + reasonText(f);
  return text;
}

// Says nothing when no file failed, which includes a run the user cancelled before any failure.
void CBrowseView::report(const char* headKey, const FileOpResult& r) {
  if (!r.failed.empty()) AfxMessageBox(FailureText(headKey, r), MB_OK | MB_ICONWARNING);
}

// The command itself carries no modifier, so the keyboard is asked: Shift held down means deleting
// for good.
void CBrowseView::OnDelete() { DeleteSelected(QApplication::keyboardModifiers() & Qt::ShiftModifier); }

void CBrowseView::DeleteSelected(bool forGood) {
  const std::vector<ItemPtr> sel = SelectedItems();
  if (sel.empty()) return;
  // Only deleting for good is confirmed; the other way goes ahead at once. Any answer but Yes
  // leaves the files alone.
  if (forGood && AfxMessageBox(i18n_format(i18n_string("ids_browsedeleteforgood"), {Format(u"%d", static_cast<int>(sel.size()))}),
                               MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  std::vector<std::string> paths;
  for (const ItemPtr& i : sel) paths.push_back(i->path);  // a link goes, not its target
  const FileOpResult r = DeleteFiles(paths, !forGood);
  // The items of the files that are gone leave the list now; those that failed stay and are reported.
  Module& m = TheModule();
  m.Abort();
  std::unique_lock<std::mutex> lock(m.list.lock);
  // The disk decides and not the result in r: a selected item goes if its path is no longer there.
  // lstat looks at the link itself, so a link whose target is missing still counts as present and
  // stays listed.
  std::erase_if(m.list.items, [](const ItemPtr& i) {
    struct stat st {};
    return i->Selected() && lstat(i->path.c_str(), &st) != 0;
  });
  LayoutItems();
  m.Release(lock, firstVisible());
  report("ids_browsedeletefail", r);
}

// The cut flag travels with the files and comes back as the second value of GetFiles. With nothing
// selected the clipboard keeps what it has.
void CBrowseView::copyToClipboard(bool cut) {
  std::vector<std::string> paths;
  for (const ItemPtr& i : SelectedItems())
    if (!i->path.empty()) paths.push_back(i->path);
  if (!paths.empty()) Clipboard().SetFiles(textsOf(paths), cut);
}
void CBrowseView::OnCopy() { copyToClipboard(false); }
void CBrowseView::OnCut() { copyToClipboard(true); }

void CBrowseView::OnPaste() {
  // A copy, so the target stays the folder of the moment of pasting while questions are on the
  // screen. The new files are not added to the list here; the folder watcher brings them in.
  const std::string folder = TheModule().currentFolder;
  const auto files = Clipboard().GetFiles();
  if (folder.empty() || !files || files->first.empty()) return;
  std::vector<std::string> paths;
  for (const WString& f : files->first) paths.push_back(PathBytes(f));
  // True when the files were cut, in this program or another.
  const bool move = files->second;
  const FileOpResult r = TransferFiles(paths, folder, move, askReplace("ids_browsereplace"));
  // What was cut is moved once: the clipboard is emptied when every file went.
  if (move && r.failed.empty() && !r.cancelled) Clipboard().SetText(u"");
  report(move ? "ids_browsemovefail" : "ids_browsecopyfail", r);
}
void CBrowseView::OnUpdatePaste(CCmdUI* ui) {
  ui->Enable(!TheModule().currentFolder.empty() && Clipboard().GetFiles().has_value());
}

void CBrowseView::OnPasteShortcut() {
  const std::string folder = TheModule().currentFolder;
  const auto files = Clipboard().GetFiles();
  if (folder.empty() || !files || files->second) return;  // links are made of copied files only
  std::vector<std::string> paths;
  for (const WString& f : files->first) paths.push_back(PathBytes(f));
  report("ids_browselinkfail", LinkFiles(paths, folder, askReplace("ids_browseshutcut")));
}
void CBrowseView::OnUpdatePasteShortcut(CCmdUI* ui) {
  const auto files = TheModule().currentFolder.empty() ? std::nullopt : Clipboard().GetFiles();
  ui->Enable(files && !files->second);
}

// Answers the registered commands itself and sends all others to the message map. It returns TRUE
// even when no one has registered the command, so the entry is shown disabled and the id is not
// passed on to another target.
BOOL CBrowseView::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  if (!areaCommand(id)) return QtWnd<QAbstractScrollArea>::OnCmdMsg(id, code, ui);
  const auto& commands = registered();
  const auto it = commands.find(id);
  const BrowseCommand* c = it == commands.end() ? nullptr : &it->second;
  // A command without an enabled function counts as enabled, one without a run function as
  // disabled. The same test guards the run below, so a command that arrives while disabled does
  // nothing.
  const bool enabled = c && c->run && (!c->enabled || c->enabled(*this));
  if (code == CN_UPDATE_COMMAND_UI) {
    if (ui) ui->Enable(enabled);
    return TRUE;
  }
  if (code != CN_COMMAND) return FALSE;
  if (enabled) c->run(*this);
  return TRUE;
}

// ---- drawing ----

void CBrowseView::DrawBrowseItems(CDC& dc, const RECT& clip) {
  // Cells outside the clip are skipped further down, so a repaint of one finished thumbnail draws
  // little more than that cell.
  if (clip.IsRectEmpty() || Items().empty()) return;
  const bool large = Large();
  const browse::Metrics& mt = Metrics();
  const int m = mt.Margin(large), box = large ? mt.largeBox : mt.smallBox;
  const QPalette& pal = palette();
  const COLORREF text = colorRef(pal.color(QPalette::Text)), highlight = colorRef(pal.color(QPalette::Highlight));
  const COLORREF highText = colorRef(pal.color(QPalette::HighlightedText));
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  const QFont ui = QApplication::font();
  // A negative height asks for the size of the characters in pixels, without the line's extra
  // spacing. The old font, colour and mode are put back at the end.
  const LOGFONTW oldFont = dc.SelectFont(MakeLogFont(QtToW(ui.family()), -QFontInfo(ui).pixelSize(), FW_NORMAL));
  const COLORREF oldText = dc.SetTextColor(text);
  for (const ItemPtr& item : Items()) {
    const RECT cell = ClientCell(*item);
    RECT meet;
    if (!IntersectRect(meet, cell, clip)) continue;
    const bool selected = item->Selected();
    if (selected) {
      RECT d = cell;
      InflateRect(d, -m, -m);
      dc.FillSolidRect(d, highlight);
    }
    dc.SetTextColor(selected ? highText : text);
    // Large cells have the name in a band along the bottom, small ones to the right of the
    // picture's box. With a margin of 4 and a box of 32 the small name starts 40 pixels from the
    // cell's left edge.
    RECT tr = large ? RECT{cell.left + m, cell.bottom - mt.textBand - m, cell.right - m, cell.bottom - m}
                    : RECT{cell.left + 2 * m + box, cell.top + m, cell.right - m, cell.bottom - m};
    dc.DrawText(DisplayText(item->Name()), tr, (large ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    // Until the item is done the thread may still be writing its thumbnails, so only the name is
    // drawn.
    if (!item->Done()) continue;
    const Thumbnails& t = item->thumbs;
    const std::vector<uint8_t>& rows = large ? t.largeRows : t.smallRows;
    const int w = large ? t.largeWidth : t.smallWidth, h = large ? t.largeHeight : t.smallHeight;
    if (rows.empty() || w <= 0 || h <= 0) continue;
    // Centres the picture in its box. With a box of 160, a margin of 4 and a picture of 120 × 80,
    // it starts 24 pixels right of and 44 below the cell's corner.
    const int x = (box - w) / 2 + cell.left + m, y = (box - h) / 2 + cell.top + m;
    // One to one from the bottom-up rows.
    const QImage img = QImage(rows.data(), w, h, static_cast<int>(Stride24(w)), QImage::Format_BGR888).mirrored();
    dc.StretchImage(img, RECT{x, y, x + w, y + h}, RECT{0, 0, w, h}, false);
  }
  dc.SetTextColor(oldText);
  dc.SelectFont(oldFont);
  dc.SetBkMode(oldMode);
}

void CBrowseView::paintEvent(QPaintEvent* e) {
  DisplayList list;
  CDC dc(&list);
  const QRect q = e->rect();
  // QRect's right and bottom are the last pixels inside, RECT's the first ones outside: a
  // rectangle 100 wide at 0 has right() 99 and needs 100 here.
  const RECT clip{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
  dc.FillSolidRect(clip, colorRef(palette().color(QPalette::Base)));
  DrawBrowseItems(dc, clip);
  if (bandStart_) {
    // The rubber band: a dotted black rectangle, its moving corner kept inside the client area.
    const POINT s{bandStart_->x - scroll().x, bandStart_->y - scroll().y};
    // The inner max keeps the upper limit from falling below 1 in a tiny viewport, where
    // std::clamp would be undefined.
    const POINT c{std::clamp(static_cast<int>(bandCurrent_.x - scroll().x), 1, std::max(1, viewport()->width() - 1)),
                  std::clamp(static_cast<int>(bandCurrent_.y - scroll().y), 1, std::max(1, viewport()->height() - 1))};
    dc.SelectPen(PS_DOT, 1, RGB(0, 0, 0));
    dc.MoveTo(s.x, s.y);
    dc.LineTo(c.x, s.y);
    dc.LineTo(c.x, c.y);
    dc.LineTo(s.x, c.y);
    dc.LineTo(s.x, s.y);
  }
  QPainter p(viewport());
  list.Render(p);
}

void CBrowseView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // Another width can change the number of columns, and with it the cells and the scroll ranges.
  LayoutItems();
}

// Replaces Qt's handling of a scroll by a full repaint, which reads the new position through
// ClientCell.
void CBrowseView::scrollContentsBy(int, int) {
  viewport()->update();
  // Visible cells first: while the pass runs, a scroll moves where it goes on.
  Module& m = TheModule();
  if (!m.thread || PassComplete()) return;
  const int first = firstVisible();
  // A scroll that leaves the same item first does not disturb the thread. Otherwise it is told to
  // restart, given the new index and woken, in case it is waiting.
  if (first != m.thread->firstVisible.load()) {
    m.thread->control = ThumbnailThread::kRestart;
    m.thread->firstVisible = first;
    m.thread->Wake();
  }
}

// ---- mouse and keys ----

void CBrowseView::redrawChanged() {
  // The rectangle is in content coordinates and is empty when the click changed nothing.
  RECT r = sel_.TakeChanged();
  if (r.IsRectEmpty()) return;
  OffsetRect(r, -scroll().x, -scroll().y);
  viewport()->update(QRect(r.left, r.top, r.Width(), r.Height()));
}

void CBrowseView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(e);
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  const POINT p = toContent(e->pos());
  // A result of 0 means that no item is under the pointer, so the press begins a rubber band. Its
  // corners are content positions and so stay with the items when the view scrolls.
  if (sel_.HitTest(p, Large()) == 0) {
    bandStart_ = p;
    bandCurrent_ = p;
    return;
  }
  const bool mayDrag = sel_.ClickItem(p, Large(), ctrl);
  redrawChanged();
  if (mayDrag) {
    // The two positions serve different tests: the client one measures how far the mouse has
    // moved, the content one finds the item under the press.
    dragFrom_ = e->pos();
    dragAt_ = p;
  }
}

void CBrowseView::mouseMoveEvent(QMouseEvent* e) {
  if (dragFrom_ && (e->buttons() & Qt::LeftButton)) {
    // The distance is the sum of both directions, so 6 pixels across and 4 down count as 10.
    // Smaller movements are still a click.
    if ((e->pos() - *dragFrom_).manhattanLength() >= QApplication::startDragDistance()) {
      // Cleared first, because the drag runs an event loop of its own and another move arriving
      // there must not start a second one.
      dragFrom_.reset();
      beginDrag(dragAt_);
    }
    return;
  }
  if (!bandStart_) return;
  bandCurrent_ = toContent(e->pos());
  // The pointer may be above or left of the start, so the corners are put in order before the
  // selection compares them with cells.
  sel_.Band(NormalizeRect(RECT{bandStart_->x, bandStart_->y, bandCurrent_.x, bandCurrent_.y}), Large(),
            e->modifiers() & Qt::ControlModifier);
  sel_.TakeChanged();
  viewport()->update();
}

void CBrowseView::mouseReleaseEvent(QMouseEvent* e) {
  // Any release ends a drag that has not started yet.
  dragFrom_.reset();
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (e->button() == Qt::RightButton) {
    // The selection is settled before the menu opens, since the menu's entries are enabled by it
    // and act on it.
    sel_.RightClick(toContent(e->pos()), Large(), ctrl);
    redrawChanged();
    contextMenu(e->pos());
    return;
  }
  if (e->button() != Qt::LeftButton || !bandStart_) return;
  bandCurrent_ = toContent(e->pos());
  const RECT band = NormalizeRect(RECT{bandStart_->x, bandStart_->y, bandCurrent_.x, bandCurrent_.y});
  // Cleared before the repaint, or the finished band would be drawn once more.
  bandStart_.reset();
  sel_.BandDone(band, Large(), ctrl);
  sel_.TakeChanged();
  viewport()->update();
}

void CBrowseView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  Module& m = TheModule();
  // The first press of the double click has already gone through mousePressEvent and set the
  // selection. With several items selected nothing is opened.
  const std::vector<ItemPtr> sel = SelectedItems();
  if (m.openFile && sel.size() == 1) m.openFile(sel.front()->File());
}

void CBrowseView::keyPressEvent(QKeyEvent* e) {
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  switch (e->key()) {
    // The steps come from LayoutItems: a page is one cell and an arrow a tenth of it, so 20 pixels
    // for a cell 200 high. Home and End move sideways.
    case Qt::Key_PageUp: v->triggerAction(QAbstractSlider::SliderPageStepSub); return;
    case Qt::Key_PageDown: v->triggerAction(QAbstractSlider::SliderPageStepAdd); return;
    case Qt::Key_Up: v->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
    case Qt::Key_Down: v->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
    case Qt::Key_Left: h->triggerAction(QAbstractSlider::SliderSingleStepSub); return;
    case Qt::Key_Right: h->triggerAction(QAbstractSlider::SliderSingleStepAdd); return;
    case Qt::Key_Home: h->setValue(h->minimum()); return;
    case Qt::Key_End: h->setValue(h->maximum()); return;
    // Delete reaches the command through the main frame's keys; Shift+Delete comes here.
    case Qt::Key_Delete: DeleteSelected(e->modifiers() & Qt::ShiftModifier); return;
    default: QAbstractScrollArea::keyPressEvent(e);
  }
}

// Takes a content position and returns false when no drag was started. DeflatedCell leaves out the
// cell's margin, so a press between two pictures does not count.
bool CBrowseView::beginDrag(POINT at) {
  // The first selected item under the point starts it; every selected file goes (a link as the link).
  bool under = false;
  for (const ItemPtr& i : Items())
    if (i->Selected() && PtInRect(DeflatedCell(*i, Metrics(), Large()), at)) {
      under = true;
      break;
    }
  if (!under) return false;
  std::vector<std::string> paths;
  for (const ItemPtr& i : SelectedItems())
    if (!i->path.empty()) paths.push_back(i->path);
  if (paths.empty()) return false;
  auto* mime = new QMimeData;
  mime->setUrls(urlsOf(paths));
  // GNOME's file managers read this format: the first line holds the verb, each further line one
  // encoded URL.
  QByteArray gnome = "copy";
  for (const QUrl& u : mime->urls()) gnome += "\n" + u.toEncoded();
  mime->setData("x-special/gnome-copied-files", gnome);
  auto* drag = new QDrag(this);
  // The drag takes ownership of the data, and Qt deletes the drag object when it is over.
  drag->setMimeData(mime);
  // exec returns only when the drag has ended, so during it the drop handlers below can tell the
  // view's own files from those of another program.
  dragSource_ = true;
  drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
  dragSource_ = false;
  return true;
}

void CBrowseView::contextMenu(QPoint client) {
  const CScopeApp* app = theApp();
  const MenuTemplate* t = FindMenuTemplate(app && app->astronomy ? kMenuBrowseAstronomy : kMenuBrowse);
  if (!t || t->popups.empty()) return;
  QMenu menu(this);
  // The menu's choices come back to this view as WM_COMMAND and so take the same path as those of
  // the main menu, OnCmdMsg included.
  BuildMenu(&menu, t->popups.front().children, nullptr, [this](UINT id) { SendMessage(WM_COMMAND, id, 0); });  // forwards the menu's
  i18n_menu(&menu);
  // The entries are enabled and checked by this view's update handlers each time the menu opens.
  UpdateMenuOnShow(&menu, [this]() -> CCmdTarget* { return this; });
  menu.exec(viewport()->mapToGlobal(client));
}

// ---- drop target ----

namespace {

// The numbers are those DropEffect returns: 1 copies, 2 moves, 4 links. dropEvent sends the same
// number on to OnDropFiles.
Qt::DropAction actionOf(int effect) {
  return effect == 1 ? Qt::CopyAction : effect == 2 ? Qt::MoveAction : effect == 4 ? Qt::LinkAction : Qt::IgnoreAction;
}

}  // namespace

void CBrowseView::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void CBrowseView::dragMoveEvent(QDragMoveEvent* e) {
  const Qt::KeyboardModifiers k = e->keyboardModifiers();
  const int effect = TheModule().currentFolder.empty() || !e->mimeData()->hasUrls()
                         ? 0
                         : DropEffect(dragSource_, k & Qt::ControlModifier, k & Qt::ShiftModifier, k & Qt::AltModifier);
  const Qt::DropAction a = actionOf(effect);
  // An action the source does not offer is refused: a move, effect 2, from a source that allows
  // copying alone shows as not possible.
  if (a == Qt::IgnoreAction || !(e->possibleActions() & a)) {
    e->ignore();
    return;
  }
  e->setDropAction(a);
  e->accept();
}

void CBrowseView::dropEvent(QDropEvent* e) {
  const Qt::KeyboardModifiers k = e->keyboardModifiers();
  const std::string folder = TheModule().currentFolder;
  // Worked out afresh, because the keys held at the drop decide and not those of the last move.
  const int effect = folder.empty() || !e->mimeData()->hasUrls()
                         ? 0
                         : DropEffect(dragSource_, k & Qt::ControlModifier, k & Qt::ShiftModifier, k & Qt::AltModifier);
  DroppedFiles block;
  block.folder = folder;
  // Only files of this machine: every entry of the list is taken for what it is, a local path or nothing.
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) block.paths.push_back(pathOfUrl(u));
  if (effect == 0 || block.paths.empty() || !(e->possibleActions() & actionOf(effect))) {
    e->ignore();
    return;
  }
  e->setDropAction(actionOf(effect));
  e->accept();
  // Posted, so that the source's drag can finish first. The transfer may ask questions and take
  // long, and the source would be kept waiting meanwhile.
  PostMessage(kMsgPerformDrop, 0, effect, MakePayload(std::move(block)));
}

LRESULT CBrowseView::OnDropFiles(WPARAM, LPARAM effect) {
  std::unique_ptr<DroppedFiles> b = TakePayload<DroppedFiles>();
  if (!b) return 0;
  // Copies and moves go to the folder noted at the drop, even if the browser has gone on to
  // another since.
  if (effect == 1 || effect == 2) report(effect == 2 ? "ids_browsemovefail" : "ids_browsecopyfail",
                                         TransferFiles(b->paths, b->folder, effect == 2, askReplace("ids_browsereplace")));
  else if (effect == 4) report("ids_browselinkfail", LinkFiles(b->paths, TheModule().currentFolder, askReplace("ids_browseshutcut")));
  return 0;
}

// ---- the frame ----

GL_MESSAGE_MAP(CBrowseFrame, CSpecialFrame,
               [](MessageMapOf<CBrowseFrame>& m) { m.On(WM_MDIACTIVATE, &CBrowseFrame::OnActivate); })

CBrowseFrame::CBrowseFrame(QWidget* parent) : CSpecialFrame(ids::kResBrowseFrame, parent) {
  view_ = new CBrowseView(this);
  PlaceView(view_);
  g_frame = this;
  // Comes last, as it sets timers and posts the first folder change to a view that has to be in
  // place.
  view_->OnInitialUpdate();
}

CBrowseFrame::~CBrowseFrame() {
  if (g_frame == this) g_frame = nullptr;
}

UINT CBrowseFrame::ActivationMessage() const { return ids::kMsgBrowseFrame; }

LRESULT CBrowseFrame::OnActivate(WPARAM activated, LPARAM l) {
  // The frame's own activation is finished before the module's hook runs; the hook may be unset.
  const LRESULT r = OnMdiActivate(activated, l);
  if (activated && TheModule().activated) TheModule().activated();
  return r;
}

CBrowseView* TheBrowseView() { return g_view; }
CBrowseFrame* TheBrowseFrame() { return g_frame; }

// Returns 1 when the browser is shown and 0 when there is no main window or the frame could not be
// made. An existing frame is brought to the front instead of a second one being opened.
int ShowBrowseFrame() {
  CScopeApp* app = theApp();
  CMainFrame* main = app ? app->MainFrame() : nullptr;
  if (!main) return 0;
  if (g_frame) {
    if (main->MDIGetActive() != g_frame) g_frame->MDIActivate();
    return 1;
  }
  return main->CreateChildFrame([] { return new CBrowseFrame; }, ids::kResBrowseFrame, true) ? 1 : 0;
}
