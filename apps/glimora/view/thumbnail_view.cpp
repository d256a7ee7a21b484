/*
 * Shows the open still images and the live video as a grid of thumbnails to select, drag, copy,
 * close and compare. BuildEntries fills the list of shared entries when the frame opens; the free
 * functions at the end then keep it in step through the global view pointer. Mouse input changes
 * selection flags on the entries, and the commands act on what is selected. Cells and the rubber
 * band live in document coordinates, with the scroll offset applied when drawing and when reading
 * the mouse. Commands registered from outside are tried in OnCmdMsg before the message map.
 */
#include "view/thumbnail_view.h"

#include "view/compare_view.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "i18n/i18n.h"
#include "image/dib_convert.h"
#include "platform/clipboard.h"
#include "platform/dpi.h"
#include "platform/gdi.h"
#include "platform/shellops.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/scope_view.h"
#include "view/view_ids.h"
#include "view/view_module.h"
#include "widgets/cmdui.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

using namespace vids;

namespace {

// Set by the constructors and cleared by the destructors below, so null means that no thumbnail
// window is open.
CThumbnailView* g_view = nullptr;
CThumbnailFrame* g_frame = nullptr;
bool g_dragging = false;
// Not owned. It outlives the thumbnail window, so a window opened later can still pick up the live
// video in BuildEntries.
ILiveThumbnail* g_live = nullptr;
// Every entry made for the live frame, also those a compare window still holds: they forget it when it goes.
std::vector<std::weak_ptr<TThumbnail>> g_liveEntries;
// A function-local static is built on first use, so a registration made during static
// initialisation elsewhere finds the map ready.
std::map<UINT, ThumbnailCommand>& registered() {
  static std::map<UINT, ThumbnailCommand> commands;
  return commands;
}
std::map<UINT, std::function<void(const CThumbnailView&, CCmdUI&)>>& updates() {
  static std::map<UINT, std::function<void(const CThumbnailView&, CCmdUI&)>> list;
  return list;
}

// The thumbnail commands that areas above the view layer carry out.
bool areaCommand(UINT id) {
  return id == ids::kCmdBatchSave || id == kCmdBrowseFolder || id == ids::kCmdStitch || id == ids::kCmdHdr ||
         id == ids::kCmdEdf || id == kCmdColorComposite || id == kCmdCurrentReport ||
         (id >= kCmdReportFirst && id <= kCmdReportLast) || id == kCmdInsertDatabase;
}

// The global list holds weak pointers and so keeps no entry alive; expired ones are swept here, or
// the list would grow with each new live entry.
std::shared_ptr<TThumbnail> liveEntry(ILiveThumbnail* live) {
  auto e = std::make_shared<TThumbnail>();
  e->live = live;
  std::erase_if(g_liveEntries, [](const std::weak_ptr<TThumbnail>& w) { return w.expired(); });
  g_liveEntries.push_back(e);
  return e;
}

// The live side wins when both are set. Null for a dead entry, which callers must check.
CMDIChildWnd* frameOf(const TThumbnail& e) {
  if (e.live) return e.live->Frame();
  return e.view ? e.view->ParentFrame() : nullptr;
}

// Accepts null, so the result of a failed dynamic_cast or a cleared entry can be passed straight
// in.
bool isStill(const CScopeView* v) {
  return v && (v->kind == CScopeView::kImage || v->kind == CScopeView::kStitch || v->kind == CScopeView::kEdf);
}

COLORREF colorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// QRect's right() and bottom() are the last pixel inside, while a RECT ends one past it: QRect(0,
// 0, 10, 10) has right() 9 and becomes {0, 0, 10, 10}.
RECT toRect(const QRect& r) { return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

// Posted, as a close command would be: the frame asks to save as usual.
void postClose(const TThumbnail& e) {
  // Queued, so no frame closes while a caller still loops over entries_, which Remove would
  // shrink. The frame is also the context object: if it is destroyed first, Qt drops the call.
  if (CMDIChildWnd* f = frameOf(e)) QMetaObject::invokeMethod(f, [f] { f->CloseFrame(); }, Qt::QueuedConnection);
}

}  // namespace

GL_MESSAGE_MAP(CThumbnailView, CWnd, [](MessageMapOf<CThumbnailView>& m) {
  using namespace ids;
  // Commands with the same condition share an update handler: clear uses that of close selected,
  // and cut that of copy.
  m.Command(kCmdSelectAll, &CThumbnailView::OnSelectAll)
      .Update(kCmdSelectAll, std::function<void(CThumbnailView&, CCmdUI&)>([](CThumbnailView&, CCmdUI& ui) { ui.Enable(TRUE); }))
      .Command(kCmdSelectNone, &CThumbnailView::OnSelectNone)
      .Update(kCmdSelectNone, &CThumbnailView::OnUpdateSelectNone)
      .Command(kCmdCloseSelected, &CThumbnailView::OnCloseSelected)
      .Update(kCmdCloseSelected, &CThumbnailView::OnUpdateCloseSelected)
      .Command(kCmdCloseOthers, &CThumbnailView::OnCloseOthers)
      .Update(kCmdCloseOthers, &CThumbnailView::OnUpdateCloseOthers)
      .Command(kCmdEditClear, &CThumbnailView::OnDelete)
      .Update(kCmdEditClear, &CThumbnailView::OnUpdateCloseSelected)
      .Command(kCmdEditCopy, &CThumbnailView::OnCopy)
      .Update(kCmdEditCopy, &CThumbnailView::OnUpdateCopy)
      .Command(kCmdEditCut, &CThumbnailView::OnCut)
      .Update(kCmdEditCut, &CThumbnailView::OnUpdateCopy)
      .Command(kCmdCopyFullPath, &CThumbnailView::OnCopyFullPath)
      .Update(kCmdCopyFullPath, &CThumbnailView::OnUpdateOneStill)
      .Command(kCmdOpenContainingFolder, &CThumbnailView::OnOpenContainingFolder)
      .Update(kCmdOpenContainingFolder, &CThumbnailView::OnUpdateOneStill)
      .Command(kCmdCompare, &CThumbnailView::OnCompare)
      .Update(kCmdCompare, &CThumbnailView::OnUpdateCompare)
      .Update(kStatusThumbnail, &CThumbnailView::OnUpdateStatus)
      .Command(kCmdQuickSave, &CThumbnailView::OnQuickSave)
      .Update(kCmdQuickSave, &CThumbnailView::OnUpdateQuickSave)
      .Command(kCmdFileProperties, &CThumbnailView::OnFileProperties)
      .Update(kCmdFileProperties, &CThumbnailView::OnUpdateOneStill)
      .Command(kCmdExternalApp, &CThumbnailView::OnExternalApp)
      .Update(kCmdExternalApp, &CThumbnailView::OnUpdateExternalApp);
})

void RegisterThumbnailCommand(UINT id, ThumbnailCommand command) { registered()[id] = std::move(command); }
// The update runs only if a command is registered under the same id, and after the plain enabling,
// so it can override that state.
void RegisterThumbnailCommandUpdate(UINT id, std::function<void(const CThumbnailView&, CCmdUI&)> update) {
  updates()[id] = std::move(update);
}

// The background is not filled by Qt because paintEvent covers the whole exposed area itself. Cell
// measures are scaled for the screen's DPI, and the label strip follows the application font's
// height.
CThumbnailView::CThumbnailView(QWidget* parent) : QtWnd<QAbstractScrollArea>(parent) {
  setFrameShape(QFrame::NoFrame);
  viewport()->setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  side_ = ScaleX(128);
  margin_ = ScaleX(4);
  label_ = QFontMetrics(QApplication::font()).height() + ScaleY(4);
  g_view = this;
}

// The check keeps a view that goes late from clearing the pointer of a newer one.
CThumbnailView::~CThumbnailView() {
  if (g_view == this) g_view = nullptr;
}

// Starts from new entries, so earlier selections and cached pictures are dropped. The live video
// comes first, then the still views that already have an image.
void CThumbnailView::BuildEntries() {
  entries_.clear();
  if (g_live) entries_.push_back(liveEntry(g_live));
  for (CWnd* w : OpenImageViews()) {
    auto* v = dynamic_cast<CScopeView*>(w);
    if (!isStill(v) || !v->HasImage()) continue;
    auto e = std::make_shared<TThumbnail>();
    e->view = v;
    entries_.push_back(std::move(e));
  }
  RecalcLayout();
}

// Called for a changed or a new image. A known view loses its cached picture and is repainted if
// its cell is visible; an unknown one is appended, which changes the layout.
void CThumbnailView::Update(CScopeView* view) {
  if (!view) return;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i]->view != view) continue;
    // DrawItems makes the small picture again from the new image when it next needs one.
    entries_[i]->thumbnail.reset();
    const QRect cell = GetItemRect(i).translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    if (cell.intersects(viewport()->rect())) viewport()->update(cell);
    return;
  }
  auto e = std::make_shared<TThumbnail>();
  e->view = view;
  entries_.push_back(std::move(e));
  RecalcLayout();
}

// The pointer is only compared, not followed, so this works for a view that is already being
// destroyed.
void CThumbnailView::Remove(CScopeView* view) {
  const auto n = entries_.size();
  for (auto& e : entries_)
    if (e->view == view) e->view = nullptr;  // a compare window holding it keeps a dead entry
  std::erase_if(entries_, [](const std::shared_ptr<TThumbnail>& e) { return !e->Alive(); });
  if (entries_.size() != n) RecalcLayout();
}

// Entries whose live side was cleared by SetLiveThumbnail are dead by now and go here. A null
// argument removes the live entry and adds none; a new live entry goes to the end of the list.
void CThumbnailView::SetLive(ILiveThumbnail* live) {
  const auto n = entries_.size();
  std::erase_if(entries_, [live](const std::shared_ptr<TThumbnail>& e) { return !e->Alive() || (e->live && e->live != live); });
  const bool shown = std::any_of(entries_.begin(), entries_.end(), [](const auto& e) { return e->live != nullptr; });
  if (live && !shown) entries_.push_back(liveEntry(live));
  if (entries_.size() != n) RecalcLayout();
}

// Invalidates just the live cell, so that a new video picture doesn't redraw the still thumbnails
// around it.
void CThumbnailView::RefreshLive() {
  const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i]->live) {
      const QRect cell = GetItemRect(i).translated(-scroll);
      if (cell.intersects(viewport()->rect())) viewport()->update(cell);
    }
}

// ---- layout ----

int CThumbnailView::Columns() const { return std::max(1, viewport()->width() / CellSize().width()); }

// Document coordinates, filled row by row: with 3 columns, entry 4 is in column 4 % 3 = 1 and row
// 4 / 3 = 1. Columns is at least 1, so the division holds in a very narrow window.
QRect CThumbnailView::GetItemRect(size_t i) const {
  const QSize c = CellSize();
  const int cols = Columns();
  return QRect(static_cast<int>(i % cols) * c.width(), static_cast<int>(i / cols) * c.height(), c.width(), c.height());
}

int CThumbnailView::HitTest(QPoint doc) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (HitRect(i).contains(doc)) return static_cast<int>(i);
  return -1;
}

// The row count is rounded up: 7 entries in 3 columns give (7 + 2) / 3 = 3 rows. An empty list
// gives 2 / 3 = 0 rows and so no height.
QSize CThumbnailView::ScrollSize() const {
  const QSize c = CellSize();
  const int cols = Columns(), n = static_cast<int>(entries_.size());
  return QSize(cols * c.width(), (n + cols - 1) / cols * c.height());
}

// Must follow each change of the entry count or of the viewport size. The horizontal range is
// above zero only when the viewport is narrower than one cell, since otherwise the columns are
// chosen to fit.
void CThumbnailView::RecalcLayout() {
  const QSize s = ScrollSize(), c = CellSize();
  horizontalScrollBar()->setRange(0, std::max(0, s.width() - viewport()->width()));
  verticalScrollBar()->setRange(0, std::max(0, s.height() - viewport()->height()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setPageStep(viewport()->height());
  horizontalScrollBar()->setSingleStep(std::max(1, c.width() / 10));
  verticalScrollBar()->setSingleStep(std::max(1, c.height() / 10));
  viewport()->update();
}

// Shrinks a picture to fit the square and centres it, but doesn't enlarge a smaller one. With side
// 128, 2000 x 1000 is divided by 15.625 to 128 x 64 and sits 32 pixels below the margin. An empty
// size gives an empty rectangle.
QRect CThumbnailView::Placement(QSize picture, const QRect& cell, int side, int margin) {
  int w = picture.width(), h = picture.height();
  if (w <= 0 || h <= 0) return {};
  if (w > side || h > side) {
    const double s = std::max(static_cast<double>(w) / side, static_cast<double>(h) / side);
    w = static_cast<int>(w / s);
    h = static_cast<int>(h / s);
  }
  return QRect(cell.left() + margin + (side - w) / 2, cell.top() + margin + (side - h) / 2, w, h);
}

// ---- selection ----

unsigned CThumbnailView::GetSelectedCount() const {
  return static_cast<unsigned>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->Selected(); }));
}

// The counter only grows here, so a later selection sorts after an earlier one in
// InSelectionOrder.
void CThumbnailView::select(TThumbnail& e) {
  e.flags |= 1;
  e.selectionOrder = ++counter_;
}

// A plain press on an item that is already selected keeps the others selected, so that a group can
// be dragged. The pressed item gets a new order number in any case and becomes the last in
// selection order.
void CThumbnailView::ClickItem(size_t i, bool ctrl) {
  if (i >= entries_.size()) return;
  TThumbnail& hit = *entries_[i];
  if (!ctrl && !hit.Selected())
    for (auto& e : entries_) e->flags &= ~1u;
  select(hit);
  viewport()->update();
}

// Runs again on each mouse move of a band. Without Ctrl, items outside are deselected, so a
// shrinking band lets them go; with Ctrl they keep their state. Items already selected aren't
// selected again, which preserves their order numbers.
void CThumbnailView::SelectBand(const QRect& band, bool ctrl) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    TThumbnail& e = *entries_[i];
    const bool inside = HitRect(i).intersects(band);
    if (!inside && !ctrl) e.flags &= ~1u;
    if (inside && !e.Selected()) select(e);
  }
  viewport()->update();
}

// Unlike ClickItem, a plain click leaves at most the hit item selected, and Ctrl toggles it.
void CThumbnailView::ClickAt(QPoint doc, bool ctrl) {
  const int hit = HitTest(doc);
  if (ctrl) {
    if (hit >= 0) {
      TThumbnail& e = *entries_[static_cast<size_t>(hit)];
      e.flags ^= 1u;
      // Renewed on deselection too, which has no effect on the order, as InSelectionOrder takes
      // only selected entries.
      e.selectionOrder = ++counter_;
    }
  } else {
    // With hit at -1 no index matches, so a plain click on empty space clears the whole selection.
    for (size_t i = 0; i < entries_.size(); ++i)
      if (static_cast<int>(i) != hit) entries_[i]->flags &= ~1u;
    if (hit >= 0 && !entries_[static_cast<size_t>(hit)]->Selected()) select(*entries_[static_cast<size_t>(hit)]);
  }
  viewport()->update();
}

// Entries that are already selected keep their order numbers; the rest follow in list order.
void CThumbnailView::SelectAll() {
  bool changed = false;
  for (auto& e : entries_)
    if (!e->Selected()) {
      select(*e);
      changed = true;
    }
  if (changed) viewport()->update();
}

void CThumbnailView::SelectNone() {
  bool changed = false;
  for (auto& e : entries_) {
    changed = changed || e->Selected();
    e->flags &= ~1u;
  }
  if (changed) viewport()->update();
}

// The order in which the user picked the items, whereas SelectedFiles and SelectedStillViews
// follow the order on screen.
ThumbnailList CThumbnailView::InSelectionOrder() const {
  ThumbnailList out;
  for (const auto& e : entries_)
    if (e->Selected()) out.push_back(e);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->selectionOrder < b->selectionOrder; });
  return out;
}

// Skips the live video and images not backed by a file, so the result can be shorter than the
// selection, or empty. Drag and clipboard both rely on this.
std::vector<WString> CThumbnailView::SelectedFiles() const {
  std::vector<WString> out;
  for (const auto& e : entries_)
    if (e->Selected() && isStill(e->view) && e->view->fileBacked && !e->view->path.empty()) out.push_back(e->view->path);
  return out;
}

std::vector<CScopeView*> CThumbnailView::SelectedStillViews() const {
  std::vector<CScopeView*> out;
  for (const auto& e : entries_)
    if (e->Selected() && isStill(e->view)) out.push_back(e->view);
  return out;
}

std::vector<CScopeView*> CThumbnailView::StillViewsInSelectionOrder() const {
  std::vector<CScopeView*> out;
  for (const auto& e : InSelectionOrder())
    if (isStill(e->view)) out.push_back(e->view);
  return out;
}

// Empty for an image without a path; DrawItems then leaves the label strip blank.
WString CThumbnailView::Label(const TThumbnail& e) {
  if (e.live) return Format(u"%s [%s]", i18n_string("ids_video"), e.live->SourceName());
  if (!e.view || e.view->path.empty()) return {};
  return QtToW(QFileInfo(WToQt(e.view->path)).fileName());
}

WString CThumbnailView::StatusText() const {
  return Format(u"%u/%u", GetSelectedCount(), static_cast<unsigned>(entries_.size()));
}

// ---- drawing ----

void CThumbnailView::DrawItems(CDC& dc, const QRect& update, bool liveOnly) {
  if (update.isEmpty() || entries_.empty()) return;
  // The mode, text colour and font replaced here are put back at the end, as the caller goes on
  // drawing with the same dc.
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  const QPalette& pal = palette();
  const COLORREF window = colorRef(pal.color(QPalette::Base)), text = colorRef(pal.color(QPalette::Text));
  const COLORREF highlight = colorRef(pal.color(QPalette::Highlight)), highText = colorRef(pal.color(QPalette::HighlightedText));
  const COLORREF oldText = dc.SetTextColor(text);
  const QFont ui = QApplication::font();
  // By the Win32 convention a negative font height means the character height in pixels, without
  // the internal leading.
  const LOGFONTW oldFont = dc.SelectFont(MakeLogFont(QtToW(ui.family()), -QFontInfo(ui).pixelSize(), FW_NORMAL));
  const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
  for (size_t i = 0; i < entries_.size(); ++i) {
    TThumbnail& e = *entries_[i];
    const QRect cell = GetItemRect(i).translated(-scroll);
    if (!cell.intersects(update) || !e.Alive()) continue;
    // The live video's picture is the live frame's; the still ones are drawn only in a full pass.
    const bool live = e.live != nullptr;
    // The order of the tests matters: an entry that is alive but not live must have a view, so
    // e.view can be followed here.
    if (!live && (liveOnly || e.Live() || !e.view->HasImage())) continue;
    QSize picture;
    if (live) {
      picture = e.live->FrameSize();
    } else {
      // The height of a DIB is negative when its rows run top-down, hence the abs. A cached
      // thumbnail already fits the square, so Placement only centres it.
      const BITMAPINFOHEADER* h = DibHeader(e.thumbnail ? e.thumbnail.get() : e.view->Image());
      picture = QSize(h->biWidth, std::abs(h->biHeight));
    }
    // A live frame that has no picture size yet is left out altogether, label included.
    if (picture.width() <= 0) continue;
    const QRect place = Placement(picture, cell, side_, margin_);
    dc.SetTextColor(e.Selected() ? highText : text);
    if (!liveOnly) {
      // The highlight is inset by the margin, so two selected neighbours stay visibly apart.
      if (e.Selected()) dc.FillSolidRect(toRect(cell.adjusted(margin_, margin_, -margin_, -margin_)), highlight);
      else dc.FillSolidRect(toRect(cell), window);
    }
    if (live) {
      const QImage img = e.live->Picture();
      if (!img.isNull()) dc.StretchImage(img, toRect(place), RECT{0, 0, img.width(), img.height()}, true);
    } else {
      // The cached picture is made at exactly the placed size, so the costly smooth scaling of a
      // deep image isn't repeated on each paint. Other images are converted straight from the
      // view's image.
      if (!e.thumbnail && DibIsHighBitRgb(e.view->Image())) {
        // Deep images get a small 24-bit picture of their own, made once until the view changes.
        const QImage small = DibToQImage(e.view->Image()).scaled(place.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        e.thumbnail = QImageToDib(small.convertToFormat(QImage::Format_RGB888));
      }
      const QImage img = DibToQImage(e.thumbnail ? e.thumbnail.get() : e.view->Image());
      dc.StretchImage(img, toRect(place), RECT{0, 0, img.width(), img.height()}, true);
    }
    const WString label = Label(e);
    if (!label.empty()) {
      // The strip lies directly under the picture square. DT_NOPREFIX keeps an ampersand in a file
      // name from turning into an underline, and names that are too long end in an ellipsis.
      RECT r{cell.left() + margin_, cell.top() + margin_ + side_, cell.right() + 1 - margin_, cell.top() + margin_ + side_ + label_};
      dc.DrawText(label, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
  }
  dc.SelectFont(oldFont);
  dc.SetTextColor(oldText);
  dc.SetBkMode(oldMode);
}

// The drawing is first recorded in a display list and then played to the viewport in one go. The
// first fill must cover the exposed area, because the viewport doesn't clear itself.
void CThumbnailView::paintEvent(QPaintEvent* e) {
  DisplayList list;
  CDC dc(&list);
  dc.FillSolidRect(toRect(e->rect()), colorRef(palette().color(QPalette::Base)));
  DrawItems(dc, e->rect(), false);
  if (bandAnchor_) {
    // The rubber band: a dotted black rectangle, its moving corner kept inside the client area.
    const QRect band = QRect(*bandAnchor_, bandCurrent_).normalized().translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    dc.SelectPen(PS_DOT, 1, RGB(0, 0, 0));
    dc.SelectNullBrush();
    dc.Rectangle(toRect(band));
  }
  QPainter p(viewport());
  list.Render(p);
}

// The column count depends on the width, so a resize can move entries to other rows and change the
// scroll ranges.
void CThumbnailView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  RecalcLayout();
}

void CThumbnailView::scrollContentsBy(int, int) { viewport()->update(); }

// ---- mouse and keys ----

QPoint CThumbnailView::toDoc(QPoint client) const {
  return client + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// A press on an item selects it at once and arms a drag; a press on empty space anchors a rubber
// band instead. So dragFrom_ and bandAnchor_ decide what the following moves mean.
void CThumbnailView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(e);
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  const QPoint doc = toDoc(e->pos());
  const int hit = HitTest(doc);
  if (hit >= 0) {
    ClickItem(static_cast<size_t>(hit), ctrl);
    dragFrom_ = e->pos();  // the drag starts once the mouse leaves the drag distance
    return;
  }
  // Kept in document coordinates, so the anchor stays on the same spot of the grid if the view
  // scrolls during the band.
  bandAnchor_ = doc;
  bandCurrent_ = doc;
}

void CThumbnailView::mouseMoveEvent(QMouseEvent* e) {
  if (dragFrom_ && (e->buttons() & Qt::LeftButton)) {
    if ((e->pos() - *dragFrom_).manhattanLength() >= QApplication::startDragDistance()) {
      // Cleared before the drag starts, since beginDrag blocks until the drop and a later move
      // must not start another one.
      dragFrom_.reset();
      beginDrag();
    }
    return;
  }
  if (!bandAnchor_) return;
  // The inner max keeps the upper bound from falling below 1, as std::clamp requires low <= high;
  // it matters when the viewport is under 2 pixels wide or high.
  const QPoint inside(std::clamp(e->pos().x(), 1, std::max(1, viewport()->width() - 1)),
                      std::clamp(e->pos().y(), 1, std::max(1, viewport()->height() - 1)));
  bandCurrent_ = toDoc(inside);
  SelectBand(QRect(*bandAnchor_, bandCurrent_).normalized(), e->modifiers() & Qt::ControlModifier);
}

void CThumbnailView::mouseReleaseEvent(QMouseEvent* e) {
  dragFrom_.reset();
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (e->button() == Qt::RightButton) {
    const QPoint doc = toDoc(e->pos());
    const int hit = HitTest(doc);
    // A right click on a selected item keeps the selection, so the menu applies to the whole
    // group. Elsewhere it first selects just the item under the mouse, or clears the selection.
    if (GetSelectedCount() == 0 || hit < 0 || !entries_[static_cast<size_t>(hit)]->Selected()) ClickAt(doc, false);
    contextMenu(e->pos());
    return;
  }
  if (e->button() != Qt::LeftButton || !bandAnchor_) return;
  const QRect band = QRect(*bandAnchor_, bandCurrent_).normalized();
  const QPoint at = *bandAnchor_;
  // Ended before the selection changes, so the repaint that follows no longer draws the band.
  bandAnchor_.reset();
  // A band from a point to itself is 1 x 1 in QRect terms, so a larger size means that the mouse
  // moved; otherwise it was a click.
  if (band.width() > 1 || band.height() > 1) SelectBand(band, ctrl);
  else ClickAt(at, ctrl);
}

void CThumbnailView::mouseDoubleClickEvent(QMouseEvent* e) {
  const int hit = HitTest(toDoc(e->pos()));
  if (hit < 0) return;
  if (CMDIChildWnd* f = frameOf(*entries_[static_cast<size_t>(hit)])) f->MDIActivate();
}

void CThumbnailView::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Home: horizontalScrollBar()->setValue(horizontalScrollBar()->minimum()); return;
    case Qt::Key_End: horizontalScrollBar()->setValue(horizontalScrollBar()->maximum()); return;
    default: QAbstractScrollArea::keyPressEvent(e);
  }
}

// Nothing is dragged unless a selected image has a file. The QDrag takes over the mime data, and
// Qt deletes the QDrag afterwards.
void CThumbnailView::beginDrag() {
  const std::vector<WString> files = SelectedFiles();
  if (files.empty()) return;
  auto* mime = new QMimeData;
  QList<QUrl> urls;
  for (const WString& f : files) urls.push_back(QUrl::fromLocalFile(WToQt(f)));
  mime->setUrls(urls);
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  // exec runs its own event loop, so other code can run before it returns; ThumbnailDragRunning
  // tells it that the drag comes from here.
  dragging_ = g_dragging = true;
  drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
  dragging_ = g_dragging = false;
}

void CThumbnailView::contextMenu(QPoint client) {
  const MenuTemplate* t = FindMenuTemplate(kMenuThumbnail);
  if (!t || t->popups.empty()) return;
  QMenu menu(this);
  BuildMenu(&menu, t->popups.front().children, nullptr, [this](UINT id) { SendMessage(WM_COMMAND, id, 0); });  // forwards the menu's
  i18n_menu(&menu);
  // The items get their state from this view's update handlers, by way of OnCmdMsg, so registered
  // commands are enabled or greyed too.
  UpdateMenuOnShow(&menu, [this]() -> CCmdTarget* { return this; });
  menu.exec(viewport()->mapToGlobal(client));
}

// ---- commands ----

void CThumbnailView::OnUpdateSelectNone(CCmdUI* ui) { ui->Enable(GetSelectedCount() > 0); }
void CThumbnailView::OnUpdateCloseSelected(CCmdUI* ui) { ui->Enable(GetSelectedCount() > 0); }
// Enabled while at least one entry is unselected, so also when nothing is selected; the command
// then closes them all.
void CThumbnailView::OnUpdateCloseOthers(CCmdUI* ui) { ui->Enable(GetSelectedCount() < entries_.size()); }

void CThumbnailView::OnCloseSelected() {
  for (const auto& e : entries_)
    if (e->Selected()) postClose(*e);
}

void CThumbnailView::OnCloseOthers() {
  for (const auto& e : entries_)
    if (!e->Selected()) postClose(*e);
}

// Asks once for the whole selection. Both ways of closing are posted, so entries_ doesn't change
// during the loop.
void CThumbnailView::OnDelete() {
  if (!GetSelectedCount() || AfxMessageBox(i18n_string("ids_deleteitem"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  for (const auto& e : entries_) {
    if (!e->Selected()) continue;
    if (e->live) postClose(*e);  // the live frame has nothing to save
    else if (CMDIChildWnd* f = frameOf(*e)) f->PostMessage(kMsgCloseImageFrame, 0, 0);
  }
}

bool CThumbnailView::copyToClipboard(bool cut) {
  const std::vector<WString> files = SelectedFiles();
  return !files.empty() && Clipboard().SetFiles(files, cut);
}

void CThumbnailView::OnUpdateCopy(CCmdUI* ui) { ui->Enable(!SelectedFiles().empty()); }

// The first match in list order, not in selection order. A path is required in both cases;
// needFile also asks that the image be backed by a file.
std::shared_ptr<TThumbnail> CThumbnailView::firstSelectedStill(bool needFile) const {
  for (const auto& e : entries_)
    if (e->Selected() && isStill(e->view) && !e->view->path.empty() && (!needFile || e->view->fileBacked)) return e;
  return nullptr;
}

void CThumbnailView::OnUpdateOneStill(CCmdUI* ui) {
  // The handler serves several commands, and m_nID tells which one is asking; only opening the
  // folder needs a file-backed image.
  ui->Enable(GetSelectedCount() == 1 && firstSelectedStill(ui->m_nID == kCmdOpenContainingFolder) != nullptr);
}

void CThumbnailView::OnCopyFullPath() {
  if (auto e = firstSelectedStill(false)) Clipboard().SetText(e->view->path);
}

void CThumbnailView::OnOpenContainingFolder() {
  if (auto e = firstSelectedStill(true)) ShellOps().Explore(QtToW(QFileInfo(WToQt(e->view->path)).absolutePath()));
}

// An empty result means that no comparison is possible, so the command and its update handler
// share this one test. The size is written only on success.
ThumbnailList CThumbnailView::compareEntries(QSize* size) const {
  // The selected entries while each has the first one's size (the live video: its frame's); a mismatch or a
  // still entry without an image: none.
  ThumbnailList out;
  QSize first;
  for (const auto& e : entries_) {
    if (!e->Selected()) continue;
    QSize s;
    if (e->live) {
      s = e->live->FrameSize();
    } else {
      if (!e->view || !e->view->HasImage()) return {};
      const BITMAPINFOHEADER* h = DibHeader(e->view->Image());
      s = QSize(h->biWidth, std::abs(h->biHeight));
    }
    if (out.empty()) first = s;
    else if (s != first) return {};
    out.push_back(e);
  }
  // Just two or four pictures can be compared; three of equal size still give an empty list.
  if (out.size() != 2 && out.size() != 4) return {};
  if (size) *size = first;
  return out;
}

// The compare view gets shared pointers, so its entries live on after this view drops them.
void CThumbnailView::OnCompare() {
  QSize size;
  ThumbnailList kept = compareEntries(&size);
  if (!kept.empty()) CompareEntries(std::move(kept), size);
}
void CThumbnailView::OnUpdateCompare(CCmdUI* ui) { ui->Enable(!compareEntries(nullptr).empty()); }
void CThumbnailView::OnUpdateStatus(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetText(StatusText());
}

void CThumbnailView::OnQuickSave() {
  for (const auto& e : entries_)
    if (e->Selected() && isStill(e->view) && e->view->CanQuickSave()) e->view->QuickSave();
}

// One image that can be saved is enough; OnQuickSave skips the others in the selection.
void CThumbnailView::OnUpdateQuickSave(CCmdUI* ui) {
  ui->Enable(std::any_of(entries_.begin(), entries_.end(),
                         [](const auto& e) { return e->Selected() && isStill(e->view) && e->view->CanQuickSave(); }));
}

void CThumbnailView::OnFileProperties() {
  if (auto e = firstSelectedStill(true)) ShellOps().Properties(e->view->path);
}

// Opens the first selected still image and stops; with only the live video selected nothing
// happens.
void CThumbnailView::OnExternalApp() {
  for (const auto& e : entries_)
    if (e->Selected() && isStill(e->view)) {
      e->view->OpenInExternalApplication();
      return;
    }
}

void CThumbnailView::OnUpdateExternalApp(CCmdUI* ui) {
  CScopeApp* app = theApp();
  ui->Enable(GetSelectedCount() == 1 && app && !app->externalProgram.empty());
}

// A registered command takes precedence over the message map. An area command is claimed even when
// nobody has registered it, so it appears disabled instead of being passed on. A command without
// an enabled test counts as enabled.
BOOL CThumbnailView::OnCmdMsg(UINT id, int code, CCmdUI* ui) {
  const auto& commands = registered();
  const auto it = commands.find(id);
  if (it == commands.end() && !areaCommand(id)) return QtWnd<QAbstractScrollArea>::OnCmdMsg(id, code, ui);
  const ThumbnailCommand* c = it == commands.end() ? nullptr : &it->second;
  const bool enabled = c && c->run && (!c->enabled || c->enabled(*this));
  if (code == CN_UPDATE_COMMAND_UI) {
    if (ui) ui->Enable(enabled);
    // Runs after the plain Enable above, so it can refine the item's state or text.
    if (const auto u = updates().find(id); ui && c && u != updates().end() && u->second) u->second(*this, *ui);
    return TRUE;
  }
  if (code != CN_COMMAND) return FALSE;
  // The state is tested again at run time, as a command may arrive without its menu item having
  // been updated. A disabled one is still reported as handled, so nobody else runs it.
  if (enabled) c->run(*this);
  return TRUE;
}

// ---- the frame ----

CThumbnailFrame::CThumbnailFrame(QWidget* parent) : CSpecialFrame(ids::kResThumbnailFrame, parent) {
  // The view must be in place before BuildEntries, whose layout step reads the viewport's size.
  view_ = new CThumbnailView(this);
  PlaceView(view_);
  g_frame = this;
  view_->BuildEntries();
}

CThumbnailFrame::~CThumbnailFrame() {
  if (g_frame == this) g_frame = nullptr;
}

UINT CThumbnailFrame::ActivationMessage() const { return ids::kMsgThumbnailFrame; }

CThumbnailView* TheThumbnailView() { return g_view; }

// Keeps to a single thumbnail window: an existing one is activated and returned. Null if there is
// no main frame yet. The cast fits because the factory passed in makes a CThumbnailFrame.
CThumbnailFrame* ShowThumbnailFrame() {
  CScopeApp* app = theApp();
  CMainFrame* main = app ? app->MainFrame() : nullptr;
  if (!main) return nullptr;
  if (g_frame) {
    g_frame->MDIActivate();
    return g_frame;
  }
  return static_cast<CThumbnailFrame*>(main->CreateChildFrame([] { return new CThumbnailFrame; }, ids::kResThumbnailFrame, true));
}

void SetLiveThumbnail(ILiveThumbnail* live) {
  if (live == g_live) return;
  // Must run before g_live changes, as it finds the entries by the old pointer. It also reaches
  // entries held only by compare windows, which would otherwise keep a dangling pointer.
  for (const auto& w : g_liveEntries)
    if (auto e = w.lock(); e && e->live == g_live) e->live = nullptr;
  g_live = live;
  if (g_view) g_view->SetLive(live);
  // The live frame went: the compare windows that showed it keep its last picture.
  if (!live) RefreshCompareWindows();
}

ILiveThumbnail* LiveThumbnail() { return g_live; }

// Skips the repaint when nobody would see it, or while the live frame holds the mouse.
void LiveThumbnailPainted() {
  if (!g_view || !g_live || g_live->HoldsMouse() || !g_view->isVisible()) return;
  // Only while the thumbnail window is shown, not behind another maximised tab.
  if (CMDIChildWnd* f = g_frame; f && f->SubWindow() && f->SubWindow()->isMinimized()) return;
  g_view->RefreshLive();
}

// Null, live views and views without an image are ignored, so no entry is made for them.
void UpdateThumbnail(CScopeView* view) {
  if (g_view && isStill(view) && view->HasImage()) g_view->Update(view);
}

// Entries hold plain pointers to views, so this must be called before a destroyed view could be
// drawn or used again.
void OnImageViewDestroyed(CScopeView* view) {
  if (g_view) g_view->Remove(view);
}

bool ThumbnailDragRunning() { return g_dragging; }
