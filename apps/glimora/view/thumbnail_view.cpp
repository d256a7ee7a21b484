#include "view/thumbnail_view.h"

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

CThumbnailView* g_view = nullptr;
CThumbnailFrame* g_frame = nullptr;
bool g_dragging = false;

bool isStill(const CScopeView* v) {
  return v && (v->kind == CScopeView::kImage || v->kind == CScopeView::kStitch || v->kind == CScopeView::kEdf);
}

COLORREF colorRef(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

RECT toRect(const QRect& r) { return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

// Posted, as a close command would be: the frame asks to save as usual.
void postClose(CScopeView* v) {
  CMDIChildWnd* f = v ? v->ParentFrame() : nullptr;
  if (f) QMetaObject::invokeMethod(f, [f] { f->CloseFrame(); }, Qt::QueuedConnection);
}

}  // namespace

GL_MESSAGE_MAP(CThumbnailView, CWnd, [](MessageMapOf<CThumbnailView>& m) {
  using namespace ids;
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
      .Update(kStatusThumbnail, &CThumbnailView::OnUpdateStatus);
})

CThumbnailView::CThumbnailView(QWidget* parent) : QtWnd<QAbstractScrollArea>(parent) {
  setFrameShape(QFrame::NoFrame);
  viewport()->setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
  side_ = ScaleX(128);
  margin_ = ScaleX(4);
  label_ = QFontMetrics(QApplication::font()).height() + ScaleY(4);
  g_view = this;
}

CThumbnailView::~CThumbnailView() {
  if (g_view == this) g_view = nullptr;
}

void CThumbnailView::BuildEntries() {
  entries_.clear();
  for (CWnd* w : OpenImageViews()) {
    auto* v = dynamic_cast<CScopeView*>(w);
    if (!isStill(v) || !v->HasImage()) continue;
    auto e = std::make_shared<TThumbnail>();
    e->view = v;
    entries_.push_back(std::move(e));
  }
  RecalcLayout();
}

void CThumbnailView::Update(CScopeView* view) {
  if (!view) return;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i]->view != view) continue;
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

void CThumbnailView::Remove(CScopeView* view) {
  const auto n = entries_.size();
  for (auto& e : entries_)
    if (e->view == view) e->view = nullptr;  // a compare window holding it keeps a dead entry
  std::erase_if(entries_, [](const std::shared_ptr<TThumbnail>& e) { return !e->view; });
  if (entries_.size() != n) RecalcLayout();
}

// ---- layout ----

int CThumbnailView::Columns() const { return std::max(1, viewport()->width() / CellSize().width()); }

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

QSize CThumbnailView::ScrollSize() const {
  const QSize c = CellSize();
  const int cols = Columns(), n = static_cast<int>(entries_.size());
  return QSize(cols * c.width(), (n + cols - 1) / cols * c.height());
}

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

void CThumbnailView::select(TThumbnail& e) {
  e.flags |= 1;
  e.selectionOrder = ++counter_;
}

void CThumbnailView::ClickItem(size_t i, bool ctrl) {
  if (i >= entries_.size()) return;
  TThumbnail& hit = *entries_[i];
  if (!ctrl && !hit.Selected())
    for (auto& e : entries_) e->flags &= ~1u;
  select(hit);
  viewport()->update();
}

void CThumbnailView::SelectBand(const QRect& band, bool ctrl) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    TThumbnail& e = *entries_[i];
    const bool inside = HitRect(i).intersects(band);
    if (!inside && !ctrl) e.flags &= ~1u;
    if (inside && !e.Selected()) select(e);
  }
  viewport()->update();
}

void CThumbnailView::ClickAt(QPoint doc, bool ctrl) {
  const int hit = HitTest(doc);
  if (ctrl) {
    if (hit >= 0) {
      TThumbnail& e = *entries_[static_cast<size_t>(hit)];
      e.flags ^= 1u;
      e.selectionOrder = ++counter_;
    }
  } else {
    for (size_t i = 0; i < entries_.size(); ++i)
      if (static_cast<int>(i) != hit) entries_[i]->flags &= ~1u;
    if (hit >= 0 && !entries_[static_cast<size_t>(hit)]->Selected()) select(*entries_[static_cast<size_t>(hit)]);
  }
  viewport()->update();
}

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

ThumbnailList CThumbnailView::InSelectionOrder() const {
  ThumbnailList out;
  for (const auto& e : entries_)
    if (e->Selected()) out.push_back(e);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->selectionOrder < b->selectionOrder; });
  return out;
}

std::vector<WString> CThumbnailView::SelectedFiles() const {
  std::vector<WString> out;
  for (const auto& e : entries_)
    if (e->Selected() && isStill(e->view) && e->view->fileBacked && !e->view->path.empty()) out.push_back(e->view->path);
  return out;
}

WString CThumbnailView::StatusText() const {
  return Format(u"%u/%u", GetSelectedCount(), static_cast<unsigned>(entries_.size()));
}

// ---- drawing ----

void CThumbnailView::DrawItems(CDC& dc, const QRect& update, bool liveOnly) {
  if (update.isEmpty() || entries_.empty()) return;
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  const QPalette& pal = palette();
  const COLORREF window = colorRef(pal.color(QPalette::Base)), text = colorRef(pal.color(QPalette::Text));
  const COLORREF highlight = colorRef(pal.color(QPalette::Highlight)), highText = colorRef(pal.color(QPalette::HighlightedText));
  const COLORREF oldText = dc.SetTextColor(text);
  const QFont ui = QApplication::font();
  const LOGFONTW oldFont = dc.SelectFont(MakeLogFont(QtToW(ui.family()), -QFontInfo(ui).pixelSize(), FW_NORMAL));
  const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
  for (size_t i = 0; i < entries_.size(); ++i) {
    TThumbnail& e = *entries_[i];
    const QRect cell = GetItemRect(i).translated(-scroll);
    if (!cell.intersects(update) || !e.view) continue;
    // Live entries are drawn by the live area; the still ones here.
    if (liveOnly || e.Live() || !e.view->HasImage()) continue;
    const void* dib = e.thumbnail ? e.thumbnail.get() : e.view->Image();
    const BITMAPINFOHEADER* h = DibHeader(dib);
    const QSize picture(h->biWidth, std::abs(h->biHeight));
    if (picture.width() <= 0) continue;
    const QRect place = Placement(picture, cell, side_, margin_);
    if (e.Selected()) {
      dc.FillSolidRect(toRect(cell.adjusted(margin_, margin_, -margin_, -margin_)), highlight);
      dc.SetTextColor(highText);
    } else {
      dc.FillSolidRect(toRect(cell), window);
      dc.SetTextColor(text);
    }
    if (!e.thumbnail && DibIsHighBitRgb(e.view->Image())) {
      // Deep images get a small 24-bit picture of their own, made once until the view changes.
      const QImage small = DibToQImage(e.view->Image()).scaled(place.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      e.thumbnail = QImageToDib(small.convertToFormat(QImage::Format_RGB888));
    }
    const void* shown = e.thumbnail ? e.thumbnail.get() : e.view->Image();
    const QImage img = DibToQImage(shown);
    dc.StretchImage(img, toRect(place), RECT{0, 0, img.width(), img.height()}, true);
    if (!e.view->path.empty()) {
      RECT r{cell.left() + margin_, cell.top() + margin_ + side_, cell.right() + 1 - margin_, cell.top() + margin_ + side_ + label_};
      dc.DrawText(QtToW(QFileInfo(WToQt(e.view->path)).fileName()), r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
  }
  dc.SelectFont(oldFont);
  dc.SetTextColor(oldText);
  dc.SetBkMode(oldMode);
}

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

void CThumbnailView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  RecalcLayout();
}

void CThumbnailView::scrollContentsBy(int, int) { viewport()->update(); }

// ---- mouse and keys ----

QPoint CThumbnailView::toDoc(QPoint client) const {
  return client + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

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
  bandAnchor_ = doc;
  bandCurrent_ = doc;
}

void CThumbnailView::mouseMoveEvent(QMouseEvent* e) {
  if (dragFrom_ && (e->buttons() & Qt::LeftButton)) {
    if ((e->pos() - *dragFrom_).manhattanLength() >= QApplication::startDragDistance()) {
      dragFrom_.reset();
      beginDrag();
    }
    return;
  }
  if (!bandAnchor_) return;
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
    if (GetSelectedCount() == 0 || hit < 0 || !entries_[static_cast<size_t>(hit)]->Selected()) ClickAt(doc, false);
    contextMenu(e->pos());
    return;
  }
  if (e->button() != Qt::LeftButton || !bandAnchor_) return;
  const QRect band = QRect(*bandAnchor_, bandCurrent_).normalized();
  const QPoint at = *bandAnchor_;
  bandAnchor_.reset();
  if (band.width() > 1 || band.height() > 1) SelectBand(band, ctrl);
  else ClickAt(at, ctrl);
}

void CThumbnailView::mouseDoubleClickEvent(QMouseEvent* e) {
  const int hit = HitTest(toDoc(e->pos()));
  if (hit < 0) return;
  if (CScopeView* v = entries_[static_cast<size_t>(hit)]->view)
    if (CMDIChildWnd* f = v->ParentFrame()) f->MDIActivate();
}

void CThumbnailView::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Home: horizontalScrollBar()->setValue(horizontalScrollBar()->minimum()); return;
    case Qt::Key_End: horizontalScrollBar()->setValue(horizontalScrollBar()->maximum()); return;
    default: QAbstractScrollArea::keyPressEvent(e);
  }
}

void CThumbnailView::beginDrag() {
  const std::vector<WString> files = SelectedFiles();
  if (files.empty()) return;
  auto* mime = new QMimeData;
  QList<QUrl> urls;
  for (const WString& f : files) urls.push_back(QUrl::fromLocalFile(WToQt(f)));
  mime->setUrls(urls);
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  dragging_ = g_dragging = true;
  drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
  dragging_ = g_dragging = false;
}

void CThumbnailView::contextMenu(QPoint client) {
  const MenuTemplate* t = FindMenuTemplate(kMenuThumbnail);
  if (!t || t->popups.empty()) return;
  QMenu menu(this);
  BuildMenu(&menu, t->popups.front().children, nullptr, [this](UINT id) { SendMessage(WM_COMMAND, id, 0); });
  UpdateMenuOnShow(&menu, [this]() -> CCmdTarget* { return this; });
  menu.exec(viewport()->mapToGlobal(client));
}

// ---- commands ----

void CThumbnailView::OnUpdateSelectNone(CCmdUI* ui) { ui->Enable(GetSelectedCount() > 0); }
void CThumbnailView::OnUpdateCloseSelected(CCmdUI* ui) { ui->Enable(GetSelectedCount() > 0); }
void CThumbnailView::OnUpdateCloseOthers(CCmdUI* ui) { ui->Enable(GetSelectedCount() < entries_.size()); }

void CThumbnailView::OnCloseSelected() {
  for (const auto& e : entries_)
    if (e->Selected()) postClose(e->view);
}

void CThumbnailView::OnCloseOthers() {
  for (const auto& e : entries_)
    if (!e->Selected()) postClose(e->view);
}

void CThumbnailView::OnDelete() {
  if (!GetSelectedCount() || AfxMessageBox(i18n_string("ids_deleteitem"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  for (const auto& e : entries_)
    if (e->Selected() && e->view)
      if (CMDIChildWnd* f = e->view->ParentFrame()) f->PostMessage(kMsgCloseImageFrame, 0, 0);
}

bool CThumbnailView::copyToClipboard(bool cut) {
  const std::vector<WString> files = SelectedFiles();
  return !files.empty() && Clipboard().SetFiles(files, cut);
}

void CThumbnailView::OnUpdateCopy(CCmdUI* ui) { ui->Enable(!SelectedFiles().empty()); }

std::shared_ptr<TThumbnail> CThumbnailView::firstSelectedStill(bool needFile) const {
  for (const auto& e : entries_)
    if (e->Selected() && isStill(e->view) && !e->view->path.empty() && (!needFile || e->view->fileBacked)) return e;
  return nullptr;
}

void CThumbnailView::OnUpdateOneStill(CCmdUI* ui) {
  ui->Enable(GetSelectedCount() == 1 && firstSelectedStill(ui->m_nID == kCmdOpenContainingFolder) != nullptr);
}

void CThumbnailView::OnCopyFullPath() {
  if (auto e = firstSelectedStill(false)) Clipboard().SetText(e->view->path);
}

void CThumbnailView::OnOpenContainingFolder() {
  if (auto e = firstSelectedStill(true)) ShellOps().Explore(QtToW(QFileInfo(WToQt(e->view->path)).absolutePath()));
}

std::vector<CScopeView*> CThumbnailView::compareViews() const {
  // The selected entries while each has the first one's size; a mismatch or an entry without an image: none.
  std::vector<CScopeView*> out;
  QSize first;
  for (const auto& e : entries_) {
    if (!e->Selected()) continue;
    if (!e->view || !e->view->HasImage()) return {};
    const BITMAPINFOHEADER* h = DibHeader(e->view->Image());
    const QSize s(h->biWidth, std::abs(h->biHeight));
    if (out.empty()) first = s;
    else if (s != first) return {};
    out.push_back(e->view);
  }
  return out.size() == 2 || out.size() == 4 ? out : std::vector<CScopeView*>{};
}

void CThumbnailView::OnCompare() { CompareViews(compareViews()); }
void CThumbnailView::OnUpdateCompare(CCmdUI* ui) { ui->Enable(!compareViews().empty()); }
void CThumbnailView::OnUpdateStatus(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetText(StatusText());
}

// ---- the frame ----

CThumbnailFrame::CThumbnailFrame(QWidget* parent) : CMDIChildWnd(ids::kResThumbnailFrame, parent) {
  view_ = new CThumbnailView(this);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(view_);
  SetActiveView(view_);
  resize(720, 480);
  g_frame = this;
  view_->BuildEntries();
}

CThumbnailFrame::~CThumbnailFrame() {
  if (g_frame == this) g_frame = nullptr;
  if (CScopeApp* app = theApp())
    if (CMainFrame* main = app->MainFrame())
      if (main->isVisible()) main->PostMessage(ids::kMsgSpecialFrameGone, 0, 0);  // not while the program ends
}

UINT CThumbnailFrame::ActivationMessage() const { return ids::kMsgThumbnailFrame; }

CThumbnailView* TheThumbnailView() { return g_view; }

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

void UpdateThumbnail(CScopeView* view) {
  if (g_view && isStill(view) && view->HasImage()) g_view->Update(view);
}

void OnImageViewDestroyed(CScopeView* view) {
  if (g_view) g_view->Remove(view);
}

bool ThumbnailDragRunning() { return g_dragging; }
