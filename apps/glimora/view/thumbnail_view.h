// The thumbnail view (frame resource 117, command 31476): a cell for the live video and for every open image
// view with its picture and name, picked by mouse and rubber band, dragged out or copied as files, and the
// commands that act on the picked views. At most one exists; its entries follow the image views
// (UpdateThumbnail and the hook run when a view goes) and the live frame (live_thumbnail.h), and the compare
// window shares them.
#pragma once

#include <QAbstractScrollArea>

#include <functional>
#include <optional>

#include "view/live_thumbnail.h"
#include "view/thumbnail_entry.h"
#include "view/special_frame.h"
#include "widgets/mdi.h"
#include "view/view_ids.h"

class CDC;

namespace vids {
constexpr int kMenuThumbnail = 405;
}  // namespace vids

class CThumbnailView;

// A command of the thumbnail view that an area above this layer carries out on the view's selection (batch
// save, folder browsing, stitching, HDR, focus stacking, colour composite, reports, the database), registered
// at start-up. Until its area registers it such a command is disabled here: it never falls through to the
// main frame's or the application's command of the same id, which act on other images.
struct ThumbnailCommand {
  std::function<bool(const CThumbnailView&)> enabled;
  std::function<void(CThumbnailView&)> run;
};
void RegisterThumbnailCommand(UINT id, ThumbnailCommand command);
// What else a registered command's item shows, after its enable state (a list's items set their text and
// visibility).
void RegisterThumbnailCommandUpdate(UINT id, std::function<void(const CThumbnailView&, CCmdUI&)> update);

class CThumbnailView : public QtWnd<QAbstractScrollArea> {
  GL_DECLARE_MESSAGE_MAP(CThumbnailView)
 public:
  explicit CThumbnailView(QWidget* parent = nullptr);
  ~CThumbnailView() override;

  // The cell metrics at the display DPI: thumbnail side, margin, label height.
  int Side() const { return side_; }
  int Margin() const { return margin_; }
  int LabelHeight() const { return label_; }
  QSize CellSize() const { return QSize(side_ + 2 * margin_, side_ + 2 * margin_ + label_); }

  const ThumbnailList& Entries() const { return entries_; }
  // The live video first (while a live frame exists), then an entry for every open still view with an
  // image, in the order of the open views.
  void BuildEntries();
  // The live frame was built (an entry is appended) or goes (its entries go).
  void SetLive(ILiveThumbnail* live);
  // The live entries' cells are drawn again.
  void RefreshLive();
  // A view changed: its entry drops its cached picture and is drawn again; a view without an entry gets one.
  void Update(CScopeView* view);
  // A view goes: its entry is released.
  void Remove(CScopeView* view);

  // ---- layout (document coordinates) ----
  int Columns() const;
  QRect GetItemRect(size_t i) const;
  // The cell shrunk by the margin, label included.
  QRect HitRect(size_t i) const { return GetItemRect(i).adjusted(margin_, margin_, -margin_, -margin_); }
  int HitTest(QPoint doc) const;
  QSize ScrollSize() const;
  void RecalcLayout();
  // The picture's place in the cell's square: scaled down to fit the side when larger, centred.
  static QRect Placement(QSize picture, const QRect& cell, int side, int margin);

  // ---- selection ----
  unsigned GetSelectedCount() const;
  // A click on entry i (Ctrl: added to the selection; else the others go unless it was selected).
  void ClickItem(size_t i, bool ctrl);
  // The rubber band's rectangle (document coordinates, normalised): without Ctrl the entries outside go,
  // those inside join.
  void SelectBand(const QRect& band, bool ctrl);
  // A click without movement on the empty space or an entry: Ctrl toggles the entry under the point, else
  // it alone stays selected.
  void ClickAt(QPoint doc, bool ctrl);
  void SelectAll();
  void SelectNone();
  // The selected entries sorted by the order they were picked in.
  ThumbnailList InSelectionOrder() const;
  // The paths of the selected entries whose views are file-backed, in list order.
  std::vector<WString> SelectedFiles() const;
  // The views of the selected still entries, in list order.
  std::vector<CScopeView*> SelectedStillViews() const;
  // The same views in the order they were picked in.
  std::vector<CScopeView*> StillViewsInSelectionOrder() const;
  bool Dragging() const { return dragging_; }

  // The cells that meet `update` (client coordinates); liveOnly draws just the live entries, without
  // backgrounds.
  void DrawItems(CDC& dc, const QRect& update, bool liveOnly);
  // The status pane 169: "%u/%u" selected of all.
  WString StatusText() const;
  // The label of an entry: a still view's file name (none without a path), "Video [source]" for the live video.
  static WString Label(const TThumbnail& e);

  BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void OnSelectAll() { SelectAll(); }
  void OnSelectNone() { SelectNone(); }
  void OnUpdateSelectNone(CCmdUI* ui);
  void OnCloseSelected();
  void OnCloseOthers();
  void OnUpdateCloseSelected(CCmdUI* ui);
  void OnUpdateCloseOthers(CCmdUI* ui);
  void OnDelete();
  void OnCopy() { copyToClipboard(false); }
  void OnCut() { copyToClipboard(true); }
  void OnUpdateCopy(CCmdUI* ui);
  void OnCopyFullPath();
  void OnOpenContainingFolder();
  void OnUpdateOneStill(CCmdUI* ui);
  void OnCompare();
  void OnUpdateCompare(CCmdUI* ui);
  void OnUpdateStatus(CCmdUI* ui);
  void OnQuickSave();
  void OnUpdateQuickSave(CCmdUI* ui);
  void OnFileProperties();
  void OnExternalApp();
  void OnUpdateExternalApp(CCmdUI* ui);

  QPoint toDoc(QPoint client) const;
  ThumbnailList compareEntries(QSize* size) const;
  std::shared_ptr<TThumbnail> firstSelectedStill(bool needFile) const;
  bool copyToClipboard(bool cut);
  void beginDrag();
  void select(TThumbnail& e);
  void contextMenu(QPoint client);

  ThumbnailList entries_;
  uint32_t counter_ = 0;  // grows with every selection
  int side_, margin_, label_;
  std::optional<QPoint> bandAnchor_;
  QPoint bandCurrent_;
  std::optional<QPoint> dragFrom_;
  bool dragging_ = false;
};

class CThumbnailFrame : public CSpecialFrame {
 public:
  explicit CThumbnailFrame(QWidget* parent = nullptr);
  ~CThumbnailFrame() override;
  CThumbnailView* View() const { return view_; }
  UINT ActivationMessage() const override;

 private:
  CThumbnailView* view_;
};

// The thumbnail view while it exists, else null.
CThumbnailView* TheThumbnailView();
// Command 31476: activates the thumbnail window, or makes it.
CThumbnailFrame* ShowThumbnailFrame();
// What the image views call: a view was built or changed (only while the thumbnail view exists), or goes.
void UpdateThumbnail(CScopeView* view);
void OnImageViewDestroyed(CScopeView* view);
// The thumbnail view runs its own drag (drops on the application are refused meanwhile).
bool ThumbnailDragRunning();
