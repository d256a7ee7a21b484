/*
 * Shows up to four pictures side by side at one shared zoom and scroll position, so that the same
 * spot can be compared across them. SetEntries stores the entries and the picture size.
 * CompareImage makes an entry's scaled copy when painting asks for it and keeps it until the zoom
 * or the entries change, except that live entries are made anew. The zoom commands, the toolbar's
 * zoom box and Ctrl with the wheel go through SetZoom, which drops the copies, sets the scroll
 * ranges and repaints.
 */
#include "view/compare_view.h"

#include <algorithm>

#include <QComboBox>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "image/dib_convert.h"
#include "platform/d2d.h"
#include "platform/dpi.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/mainframe.h"
#include "view/live_thumbnail.h"
#include "view/scope_view.h"
#include "view/view_ids.h"

using namespace vids;

bool TThumbnail::Live() const {
  return live || (view && (view->kind == CScopeView::kLive || view->kind == CScopeView::kPlayback));
}

namespace {
// CellSize subtracts this gap and DrawDirect2D adds it back when placing the cells, so both must
// use the same value.
constexpr int kGap = 2;
}

GL_MESSAGE_MAP(CCompareView, CWnd, [](MessageMapOf<CCompareView>& m) {
  // The range takes in every id from zoom in to actual size, and OnZoom treats an id it does not
  // name as actual size.
  m.CommandRange(kCmdZoomIn, kCmdZoomActual, &CCompareView::OnZoom)
      .Notify(ids::kComboZoom, CBN_SELENDOK, &CCompareView::OnZoomBox)
      .Update(ids::kComboZoom, &CCompareView::OnUpdateZoomBox);
})

CCompareView::CCompareView(QWidget* parent) : QtWnd<QAbstractScrollArea>(parent) {
  setFrameShape(QFrame::NoFrame);
  // DrawDirect2D fills the whole clip itself, so Qt need not paint a background first.
  viewport()->setAutoFillBackground(false);
}

CCompareView::~CCompareView() = default;

// The width and height serve the fit and the scroll ranges for all cells; the entries' own picture
// sizes are not consulted there.
void CCompareView::SetEntries(ThumbnailList entries, int width, int height, bool live) {
  entries_ = std::move(entries);
  width_ = width;
  height_ = height;
  live_ = live;
  for (const auto& e : entries_) {
    if (!e || !e->view) continue;
    // An entry whose view goes keeps its last compare picture.
    std::weak_ptr<TThumbnail> weak = e;
    QObject::connect(e->view, &QObject::destroyed, this, [weak] {
      if (auto s = weak.lock()) s->view = nullptr;
    });
  }
  dropCompareImages();
  layoutScroll();
  if (live_ && !liveTimer_) {
    // The video runs on: the pictures are made again ten times a second.
    liveTimer_ = new QTimer(this);
    // The timer just asks for a repaint; the new pictures are made in CompareImage while painting.
    QObject::connect(liveTimer_, &QTimer::timeout, this, [this] { viewport()->update(); });
  }
  if (liveTimer_) {
    if (live_) liveTimer_->start(100);
    else liveTimer_->stop();
  }
  viewport()->update();
}

void CCompareView::Refresh() {
  // An entry stops being live when its view is destroyed, so the flag is worked out again from the
  // entries.
  live_ = std::any_of(entries_.begin(), entries_.end(), [](const auto& e) { return e && e->Live(); });
  if (liveTimer_ && !live_) liveTimer_->stop();
  viewport()->update();
}

void RefreshCompareWindows() {
  CScopeApp* app = theApp();
  CMainFrame* main = app ? app->MainFrame() : nullptr;
  if (!main) return;
  for (CMDIChildWnd* c : main->Children())
    if (auto* f = dynamic_cast<CCompareFrame*>(c)) f->View()->Refresh();
}

// One or two entries share a single row; three or four use two rows, and with three the last cell
// stays background.
QSize CCompareView::Cells() const { return entries_.size() > 2 ? QSize(2, 2) : QSize(2, 1); }

// A viewport of 800 by 480 with four cells gives (800 - 2) / 2 = 399 by (480 - 2) / 2 = 239. The
// floor of 1 keeps a tiny window from yielding an empty cell.
QSize CCompareView::CellSize() const {
  const QSize c = Cells();
  return QSize(std::max(1, (viewport()->width() - (c.width() - 1) * kGap) / c.width()),
               std::max(1, (viewport()->height() - (c.height() - 1) * kGap) / c.height()));
}

void CCompareView::SetZoom(ZoomRatio z) {
  zoom_ = ClampZoom(z);
  dropCompareImages();
  layoutScroll();
  viewport()->update();
}

// Code -1 fits the width, -2 the height and -3 both. Without a picture size, or with another code,
// the zoom stays as it is.
void CCompareView::FitZoom(int code) {
  if (width_ <= 0 || height_ <= 0) return;
  const QSize cell = CellSize();
  // The fit of one side: the other side taken as unlimited.
  const int huge = 1 << 28;
  ZoomRatio z{1, 1};
  switch (code) {
    case -1: z = CalcFitZoom(cell.width() + ScaleX(28), huge, width_, height_, true, 0, SIZE{1024, 768}); break;
    case -2: z = CalcFitZoom(huge, cell.height() + ScaleX(28), width_, height_, true, 0, SIZE{1024, 768}); break;
    case -3: z = CalcFitZoom(cell.width() + ScaleX(28), cell.height() + ScaleX(28), width_, height_, true, 0, SIZE{1024, 768}); break;
    case -4:
      z = CalcFitZoom(cell.width() + ScaleX(28), cell.height() + ScaleX(28), width_, height_, true, 0, SIZE{1024, 768});
      // Code -4 fits like -3 but does not shrink: a fit of 1/2 becomes 1/1, while 2/1 stays.
      if (!(z.numerator > z.denominator)) z = {1, 1};
      break;
    default: return;
  }
  SetZoom(z);
}

void CCompareView::OnZoom(UINT id) {
  const int at = ZoomStepIndex(zoom_);
  switch (id) {
    case kCmdZoomIn: SetZoom(ZoomStepAt(std::min(kZoomStepCount - 1, at + 1))); break;
    // A zoom that lies between two steps goes to the step at its own index first; a zoom exactly
    // on a step goes one lower.
    case kCmdZoomOut: SetZoom(ZoomStepAt(std::max(0, ZoomStepAt(at) == zoom_ ? at - 1 : at))); break;
    case kCmdZoomFit: FitZoom(-3); break;
    default: SetZoom({1, 1}); break;
  }
}

void CCompareView::OnZoomBox() {
  CScopeApp* app = theApp();
  CMainFrame* main = app ? app->MainFrame() : nullptr;
  QComboBox* box = main && main->MainToolBar() ? main->MainToolBar()->Combo(ids::kComboZoom) : nullptr;
  if (!box) return;
  // Text that does not parse as a percentage leaves the zoom alone.
  if (const auto z = ParseZoomPercent(QtToW(box->currentText()))) SetZoom(*z);
}

void CCompareView::OnUpdateZoomBox(CCmdUI* ui) {
  ui->Enable(!entries_.empty());
  ui->SetText(ZoomPercentText(zoom_));
}

void CCompareView::dropCompareImages() {
  // Entries that are no longer alive keep their copy, as there is no source left to make it again.
  for (const auto& e : entries_)
    if (e && e->Alive()) e->compare.reset();
  madeAt_ = {0, 0};
}

// The pointer belongs to the entry and holds until its copy is dropped or made again. Null means
// no such entry, or no picture so far.
const void* CCompareView::CompareImage(size_t i) {
  if (i >= entries_.size() || !entries_[i]) return nullptr;
  TThumbnail& e = *entries_[i];
  if (madeAt_ != zoom_) {
    dropCompareImages();
    // Must follow the drop, which resets madeAt_; otherwise the copies would be thrown away on
    // each call.
    madeAt_ = zoom_;
  }
  const bool source = e.live ? !e.live->Picture().isNull() : e.view && e.view->HasImage();
  if ((!e.compare || (live_ && e.Live())) && source) {
    const QImage src = e.live ? e.live->Picture() : DibToQImage(e.view->Image());
    // The 64-bit product keeps a large side times the numerator from overflowing, and the floor of
    // 1 keeps a 3 px side at 1/4 from becoming 0.
    const int w = std::max(1, static_cast<int>(static_cast<int64_t>(src.width()) * zoom_.numerator / zoom_.denominator));
    const int h = std::max(1, static_cast<int>(static_cast<int64_t>(src.height()) * zoom_.numerator / zoom_.denominator));
    // Smooth scaling is used for shrinking; at 1:1 and above the fast mode keeps the single pixels
    // sharp.
    const bool below = zoom_.numerator < zoom_.denominator;
    e.compare = QImageToDib(src.scaled(w, h, Qt::IgnoreAspectRatio, below ? Qt::SmoothTransformation : Qt::FastTransformation)
                                .convertToFormat(QImage::Format_RGB888));
  }
  return e.compare.get();
}

// Must run after each change of zoom, size or cells. A 2048 by 1536 picture at 1/2 in a cell of
// 399 by 239 gives ranges up to 1024 - 399 = 625 and 768 - 239 = 529.
void CCompareView::layoutScroll() {
  const QSize cell = CellSize();
  const int dw = static_cast<int>(static_cast<int64_t>(width_) * zoom_.numerator / zoom_.denominator);
  const int dh = static_cast<int>(static_cast<int64_t>(height_) * zoom_.numerator / zoom_.denominator);
  horizontalScrollBar()->setRange(0, std::max(0, dw - cell.width()));
  verticalScrollBar()->setRange(0, std::max(0, dh - cell.height()));
  horizontalScrollBar()->setPageStep(cell.width());
  verticalScrollBar()->setPageStep(cell.height());
}

void CCompareView::DrawDirect2D(RenderTarget& rt, const QRect& clip) {
  const QColor bg = palette().color(QPalette::Dark);
  SolidColorBrush back(D2D1_COLOR_F{static_cast<float>(bg.redF()), static_cast<float>(bg.greenF()), static_cast<float>(bg.blueF()), 1});
  rt.FillRectangle({static_cast<float>(clip.left()), static_cast<float>(clip.top()), static_cast<float>(clip.right() + 1),
                    static_cast<float>(clip.bottom() + 1)},
                   back);
  const QSize cells = Cells(), cell = CellSize();
  for (size_t i = 0; i < entries_.size() && i < 4; ++i) {
    const int col = static_cast<int>(i) % cells.width(), row = static_cast<int>(i) / cells.width();
    const QRect c(col * (cell.width() + kGap), row * (cell.height() + kGap), cell.width(), cell.height());
    const void* dib = CompareImage(i);
    if (!dib) continue;
    const QImage img = DibToQImage(dib);
    // Each axis is decided alone: a picture narrower than its cell is centred, a wider one is
    // shifted by the scroll bar.
    const int x = img.width() < c.width() ? c.left() + (c.width() - img.width()) / 2 : c.left() - horizontalScrollBar()->value();
    const int y = img.height() < c.height() ? c.top() + (c.height() - img.height()) / 2 : c.top() - verticalScrollBar()->value();
    // With the cell at 401, 399 px wide and scrolled by 100, x is 301; the target starts at 401
    // and the source columns run from 100 to 499.
    const QRect target = QRect(x, y, img.width(), img.height()).intersected(c);
    if (target.isEmpty()) continue;
    rt.PushAxisAlignedClip({static_cast<float>(c.left()), static_cast<float>(c.top()), static_cast<float>(c.right() + 1),
                            static_cast<float>(c.bottom() + 1)});
    rt.DrawBitmap(img,
                  {static_cast<float>(target.left()), static_cast<float>(target.top()), static_cast<float>(target.right() + 1),
                   static_cast<float>(target.bottom() + 1)},
                  1, false,
                  {static_cast<float>(target.left() - x), static_cast<float>(target.top() - y),
                   static_cast<float>(target.right() + 1 - x), static_cast<float>(target.bottom() + 1 - y)});
    rt.PopAxisAlignedClip();
  }
}

void CCompareView::paintEvent(QPaintEvent* e) {
  DisplayList list;
  RenderTarget rt(&list);
  DrawDirect2D(rt, e->rect());
  QPainter p(viewport());
  list.Render(p);
}

void CCompareView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  layoutScroll();
}

// Replaces Qt's shifting of the viewport with a full repaint, because the pictures move inside
// their cells while the gaps stay in place.
void CCompareView::scrollContentsBy(int, int) { viewport()->update(); }

void CCompareView::wheelEvent(QWheelEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    OnZoom(e->angleDelta().y() > 0 ? kCmdZoomIn : kCmdZoomOut);
    // Accepting the event keeps it from passing on to the parent widget.
    e->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(e);
}

CCompareFrame::CCompareFrame(QWidget* parent) : CMDIChildWnd(ids::kResCompareFrame, parent) {
  view_ = new CCompareView(this);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(view_);
  SetActiveView(view_);
  resize(800, 480);
}
