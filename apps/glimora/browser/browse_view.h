// The file browser view (frame resource 131): the openable image files of the folder the folders pane selects,
// as a grid of cells with thumbnails and names in a large or a small layout, sorted, selected by mouse and
// rubber band, opened, copied, cut, pasted, linked, dragged, dropped and deleted as files. It shows the one
// item list of the browser module; the thumbnail thread fills it in and a timer keeps it in step with the disk.
// At most one exists.
#pragma once

#include <QAbstractScrollArea>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser_ids.h"
#include "browser/items.h"
#include "view/special_frame.h"
#include "widgets/mdi.h"

class CDC;
class CCmdUI;

namespace browse {
struct FileOpResult;
}


class CBrowseView;
class QFileSystemWatcher;
class QTimer;

namespace browse {
// Files dropped on the browser: the folder current at the drop and the dropped paths. The drop posts them to
// the view (message 1135, the effect in lParam), which copies, moves or links them once the drop call has
// returned to the drag's source.
struct DroppedFiles {
  std::string folder;
  std::vector<std::string> paths;
};
}  // namespace browse

// A command of the browser on its items that another area carries out (stitching, HDR, focus stacking, colour
// composite), registered at start-up; until then it is disabled here and never reaches the application's
// command of the same id, which acts on other images.
struct BrowseCommand {
  std::function<bool(const CBrowseView&)> enabled;
  std::function<void(CBrowseView&)> run;
};
void RegisterBrowseCommand(UINT id, BrowseCommand command);

class CBrowseView : public QtWnd<QAbstractScrollArea> {
  GL_DECLARE_MESSAGE_MAP(CBrowseView)
 public:
  explicit CBrowseView(QWidget* parent = nullptr);
  ~CBrowseView() override;

  // The timers, the ready flag and the folder-change message to itself.
  void OnInitialUpdate();

  // ---- the list (read on this thread without the lock) ----
  const std::vector<browse::ItemPtr>& Items() const;
  std::vector<browse::ItemPtr> SelectedItems() const { return browse::SelectedItems(Items()); }
  // The files of the selected items (a link's target) in list order.
  std::vector<std::string> SelectedFiles() const;
  // What a job on files takes: the selected items' files when at least two are selected, else every item's.
  std::vector<std::string> JobFiles() const;
  bool Large() const;
  bool Ready() const { return ready_; }
  // A rescan is with the folder worker.
  bool Checking() const { return checking_; }
  bool PassComplete() const;
  int Columns() const { return layout_.columns; }
  const browse::Layout& CurrentLayout() const { return layout_; }
  const browse::Metrics& Metrics() const;

  // ---- what the other parts ask ----
  // Lays the items out, sets the scroll sizes and the rescan interval, repaints.
  void LayoutItems();
  // Lists the current folder again (the listing comes from the folder worker).
  void RefreshList();
  // The folder to list (a folder change), as the folders pane's selection gives it.
  void ChangeFolder(const std::optional<std::string>& folder);
  // One step of the rescan timer: asks the folder worker about the listed files. A change the folder's watch
  // saw is looked at also while thumbnails are still being made.
  void Rescan(bool watched = false);
  // The cell of an item in client coordinates.
  RECT ClientCell(const browse::BrowseItem& item) const;
  // Status panes 141, 142 and 144.
  WString StatusNameText() const;
  WString StatusCountText() const;
  WString StatusSizeText() const;
  // Paints the cells that meet the rectangle (client coordinates).
  void DrawBrowseItems(CDC& dc, const RECT& clip);

  BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;

  // The message boxes' text for what failed (tests read it).
  static WString FailureText(const char* headKey, const browse::FileOpResult& r);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  // Messages.
  LRESULT OnTimer(WPARAM id, LPARAM);
  LRESULT OnThumbnailsDone(WPARAM, LPARAM);
  LRESULT OnItemDone(WPARAM, LPARAM);
  LRESULT OnFolderListed(WPARAM, LPARAM);
  LRESULT OnFilesChecked(WPARAM, LPARAM);
  LRESULT OnFolderChanged(WPARAM, LPARAM);
  LRESULT OnDropFiles(WPARAM, LPARAM effect);
  // Commands.
  void OnOpen();
  void OnUpdateOpen(CCmdUI* ui);
  void OnSortKey(UINT id);
  void OnUpdateSortKey(CCmdUI* ui);
  void OnDirection(UINT id);
  void OnUpdateDirection(CCmdUI* ui);
  void OnIcons(UINT id);
  void OnUpdateIcons(CCmdUI* ui);
  void OnRefresh() { RefreshList(); }
  void OnProperties();
  void OnUpdateProperties(CCmdUI* ui);
  void OnSelectAll();
  void OnSelectNone();
  void OnUpdateAnySelected(CCmdUI* ui);
  void OnClearCache();
  void OnDelete();
  // Deletes the selected files: to the trash, or for good after a question (Shift+Delete).
  void DeleteSelected(bool forGood);
  void OnCopy();
  void OnCut();
  void OnPaste();
  void OnUpdatePaste(CCmdUI* ui);
  void OnPasteShortcut();
  void OnUpdatePasteShortcut(CCmdUI* ui);
  void OnUpdateStatusName(CCmdUI* ui);
  void OnUpdateStatusCount(CCmdUI* ui);
  void OnUpdateStatusSize(CCmdUI* ui);

  POINT toContent(QPoint client) const;
  POINT scroll() const;
  void sortAndLayout(bool layoutAlways);
  void redrawChanged();
  bool beginDrag(POINT at);
  void contextMenu(QPoint client);
  void copyToClipboard(bool cut);
  void report(const char* headKey, const browse::FileOpResult& r);
  int firstVisible() const;

  browse::Selection sel_;
  browse::Layout layout_;
  int rescanInterval_ = 2000;
  bool ready_ = false;
  bool listChanged_ = false;
  bool dragSource_ = false;
  bool checking_ = false;          // a rescan is with the folder worker
  // The listed folder is watched, so that what another program adds or removes shows without waiting for the
  // timer; a burst of changes (a copy of many files) is looked at once, and a change that comes while a rescan
  // is with the worker is looked at after it.
  QFileSystemWatcher* watcher_ = nullptr;
  QTimer* watchDelay_ = nullptr;
  bool watchedChange_ = false;
  uint64_t listing_ = 0;           // the folder listing asked for last; older answers are dropped
  std::optional<POINT> bandStart_;  // content coordinates while the rubber band runs
  POINT bandCurrent_{};
  std::optional<QPoint> dragFrom_;  // a press on a selected item: the drag starts once the mouse moves away
  POINT dragAt_{};
};

class CBrowseFrame : public CSpecialFrame {
  GL_DECLARE_MESSAGE_MAP(CBrowseFrame)
 public:
  explicit CBrowseFrame(QWidget* parent = nullptr);
  ~CBrowseFrame() override;
  CBrowseView* View() const { return view_; }
  UINT ActivationMessage() const override;

 private:
  LRESULT OnActivate(WPARAM activated, LPARAM);
  CBrowseView* view_;
};

// The browser view and frame while they exist, else null.
CBrowseView* TheBrowseView();
CBrowseFrame* TheBrowseFrame();
// Activates the browser window or makes it: 1 when it is shown, 0 when it could not be made.
int ShowBrowseFrame();
