/*
 * Moves a docked pane's content into one shared panel over the frame and back again, leaving an
 * empty widget in the pane meanwhile. SetAutoHide makes or removes the entry that ties pane,
 * content, tab and edge together, and the other methods look panes up through those entries.
 * SlideOut lends the panel to one pane at a time, remembered in out_, and starts two timed jobs:
 * an animation that feeds placePanel and a poll that runs watch until it calls SlideIn. SlideIn
 * empties the panel, so it has to run before another pane slides out or the entry is erased.
 */
#include "widgets/autohide.h"

#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDockWidget>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "platform/dpi.h"
#include "widgets/controls.h"

namespace {

bool vertical(int area) { return area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea; }

// The default takes Bottom and whatever else is passed, as the default in placePanel does, so
// strip and panel agree on the edge.
Qt::ToolBarArea toolBarAreaOf(int area) {
  switch (area) {
    case Qt::LeftDockWidgetArea: return Qt::LeftToolBarArea;
    case Qt::RightDockWidgetArea: return Qt::RightToolBarArea;
    case Qt::TopDockWidgetArea: return Qt::TopToolBarArea;
    default: return Qt::BottomToolBarArea;
  }
}

// A tab of the strip; on the left and right strips its caption reads from top to bottom.
class EdgeTab final : public QToolButton {
 public:
  EdgeTab(bool upright, QWidget* parent) : QToolButton(parent), upright_(upright) {
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
  }
  std::function<void()> onHover;

  // Measures the caption as horizontal text, then swaps the sides for an upright tab: a hint of 60
  // by 20 with 8 of padding becomes 68 by 20, returned as 20 by 68.
  QSize sizeHint() const override {
    const QSize s = QToolButton::sizeHint() + QSize(ScaleX(8), 0);
    return upright_ ? QSize(s.height(), s.width()) : s;
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void enterEvent(QEvent* e) override {
    QToolButton::enterEvent(e);
    if (onHover) onHover();
  }
  void paintEvent(QPaintEvent* e) override {
    if (!upright_) return QToolButton::paintEvent(e);
    QStylePainter p(this);
    QStyleOptionToolButton o;
    initStyleOption(&o);
    // The style draws a horizontal button, so its rectangle has the sides swapped. Rotating by 90
    // degrees and shifting by the width maps a point (x, y) to (width - y, x). In a tab 24 wide
    // and 80 high, the caption's start (0, 0) lands at the top right corner (24, 0) and its far
    // end (80, 24) at the bottom left (0, 80).
    o.rect = QRect(0, 0, height(), width());
    p.rotate(90);
    p.translate(0, -width());
    p.drawComplexControl(QStyle::CC_ToolButton, o);
  }

 private:
  bool upright_;
};

// The slid-out panel's caption: a right click shows the pane's menu.
class Caption final : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void(QPoint)> onMenu;

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override {
    if (onMenu) onMenu(e->globalPos());
    e->accept();
  }
};

constexpr const char* kManagerProperty = "glimoraAutoHide";

}  // namespace

CAutoHideManager& CAutoHideManager::Of(QMainWindow& frame) {
  // The frame itself holds the pointer, as a dynamic property. The class declares no Q_OBJECT, so
  // the cast is static and relies on this property being set only below.
  if (auto* m = frame.property(kManagerProperty).value<QObject*>()) return *static_cast<CAutoHideManager*>(m);
  auto* m = new CAutoHideManager(frame);
  frame.setProperty(kManagerProperty, QVariant::fromValue<QObject*>(m));
  return *m;
}

CAutoHideManager::CAutoHideManager(QMainWindow& frame) : QObject(&frame), frame_(frame) {
  // A child of the frame but in none of its layouts, so sliding out covers the client area instead
  // of resizing it.
  panel_ = new QFrame(&frame);
  panel_->setObjectName("autohidePanel");
  panel_->setFrameShape(QFrame::StyledPanel);
  panel_->setAutoFillBackground(true);
  panel_->hide();
  auto* v = new QVBoxLayout(panel_);
  v->setContentsMargins(1, 1, 1, 1);
  v->setSpacing(0);
  auto* caption = new Caption(panel_);
  caption->setAutoFillBackground(true);
  caption->setBackgroundRole(QPalette::Midlight);
  auto* row = new QHBoxLayout(caption);
  row->setContentsMargins(ScaleX(4), 1, 1, 1);
  caption_ = new QLabel(caption);
  row->addWidget(caption_, 1);
  pin_ = new QToolButton(caption);
  pin_->setObjectName("autohidePin");
  pin_->setAutoRaise(true);
  pin_->setIcon(QIcon::fromTheme("window-pin", frame.style()->standardIcon(QStyle::SP_TitleBarNormalButton)));
  row->addWidget(pin_);
  close_ = new QToolButton(caption);
  close_->setAutoRaise(true);
  close_->setIcon(frame.style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  row->addWidget(close_);
  v->addWidget(caption);
  body_ = new QWidget(panel_);
  body_->setLayout(new QVBoxLayout());
  body_->layout()->setContentsMargins(0, 0, 0, 0);
  v->addWidget(body_, 1);
  caption->onMenu = [this](QPoint at) {
    if (out_) out_->ShowPaneMenu(at);
  };
  // The pin docks the pane again; the close button docks it hidden, as closing a docked pane hides it.
  connect(pin_, &QToolButton::clicked, this, [this] {
    if (CDockablePane* p = out_) SetAutoHide(*p, false);
  });
  connect(close_, &QToolButton::clicked, this, [this] {
    // The pane is copied first because SetAutoHide slides the panel in, which clears out_. Hiding
    // comes last because SetAutoHide ends by showing the pane.
    if (CDockablePane* p = out_) {
      SetAutoHide(*p, false);
      p->hide();
    }
  });
  watch_ = new QTimer(this);
  watch_->setInterval(150);
  connect(watch_, &QTimer::timeout, this, [this] { watch(); });
  slide_ = new QVariantAnimation(this);
  slide_->setDuration(120);
  slide_->setStartValue(0.0);
  slide_->setEndValue(1.0);
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& at) { placePanel(at.toDouble()); });
}

// The pointer goes into entries_, so it holds only until an entry is added or erased.
CAutoHideManager::Entry* CAutoHideManager::find(const CDockablePane& pane) {
  for (Entry& e : entries_)
    if (e.pane == &pane) return &e;
  return nullptr;
}
const CAutoHideManager::Entry* CAutoHideManager::find(const CDockablePane& pane) const {
  return const_cast<CAutoHideManager*>(this)->find(pane);
}

bool CAutoHideManager::IsAutoHidden(const CDockablePane& pane) const { return find(pane) != nullptr; }
CDockablePane* CAutoHideManager::SlidOut() const { return out_; }
QAbstractButton* CAutoHideManager::Pin() const { return pin_; }

QAbstractButton* CAutoHideManager::TabOf(const CDockablePane& pane) const {
  const Entry* e = find(pane);
  return e ? e->tab : nullptr;
}

QToolBar* CAutoHideManager::Strip(int area) const {
  for (const auto& [a, bar] : strips_)
    if (a == area) return bar;
  return nullptr;
}

QToolBar* CAutoHideManager::strip(int area) {
  if (QToolBar* bar = Strip(area)) return bar;
  auto* bar = new QToolBar(&frame_);
  // QMainWindow's saved state identifies tool bars by object name, so each edge needs its own,
  // such as "autohideStrip1" for the left.
  bar->setObjectName(QString("autohideStrip%1").arg(area));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->toggleViewAction()->setVisible(false);
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  bar->setOrientation(vertical(area) ? Qt::Vertical : Qt::Horizontal);
  frame_.addToolBar(toolBarAreaOf(area), bar);
  strips_.push_back({area, bar});
  return bar;
}

// A strip without tabs is hidden, not deleted, and strip() hands it out again for the next pane at
// that edge.
void CAutoHideManager::showStrips() {
  for (const auto& [area, bar] : strips_) {
    bool any = false;
    for (const Entry& e : entries_) any = any || e.area == area;
    bar->setVisible(any);
  }
}

void CAutoHideManager::SetAutoHide(CDockablePane& pane, bool on) {
  Entry* e = find(pane);
  if (on) {
    const int area = frame_.dockWidgetArea(&pane);
    // Nothing happens for a pane that is already auto-hidden, floats, has no dock area or has no
    // content to move.
    if (e || pane.isFloating() || area == Qt::NoDockWidgetArea || !pane.widget()) return;
    Entry n;
    n.pane = &pane;
    n.area = area;
    // The extent is the pane's present size, at most three fifths of the frame: 540 for a frame
    // 900 wide. In a frame 200 wide that limit would be 120, below the minimum, so the max lifts
    // it, as std::clamp needs its bounds in order.
    const int limit = (vertical(area) ? frame_.width() : frame_.height()) * 3 / 5;
    n.extent = std::clamp(vertical(area) ? pane.width() : pane.height(), ScaleX(160), std::max(ScaleX(160), limit));
    // The content waits in the panel; the pane keeps an empty body in its hidden place among the docks.
    n.content = pane.widget();
    pane.setWidget(new QWidget(&pane));
    n.content->hide();
    n.content->setParent(body_);
    // While the content sits in the panel the pane is not its parent and would not delete it, so
    // this does. The QPointer reads null if the content has already gone, and the delete then does
    // nothing.
    connect(&pane, &QObject::destroyed, this, [content = n.content] { delete content.data(); });
    auto* tab = new EdgeTab(vertical(area), strip(area));
    tab->setText(pane.windowTitle());
    tab->setObjectName(QString("autohideTab%1").arg(pane.PaneId()));
    CDockablePane* p = &pane;
    tab->onHover = [this, p] {
      if (out_ != p) SlideOut(*p, false);
    };
    connect(tab, &QToolButton::clicked, this, [this, p] { SlideOut(*p, true); });
    connect(&pane, &QDockWidget::windowTitleChanged, tab, [tab](const QString& t) { tab->setText(t); });
    strip(area)->addWidget(tab);
    n.tab = tab;
    // The entry must be in place before showStrips, which decides from entries_ whether the strip
    // has anything to show.
    entries_.push_back(n);
    pane.hide();
    showStrips();
    return;
  }
  if (!e) return;
  // Slid in first, while the entry still exists: SlideIn finds the content through it and takes it
  // out of the panel's layout.
  if (out_ == &pane) SlideIn();
  QWidget* placeholder = pane.widget();
  if (QWidget* content = e->content) {
    pane.setWidget(content);
    content->show();
  }
  delete placeholder;
  e->tab->deleteLater();
  entries_.erase(entries_.begin() + (e - entries_.data()));
  showStrips();
  pane.show();
  pane.raise();
}

void CAutoHideManager::placePanel(double opened) {
  if (!out_) return;
  const Entry* e = find(*out_);
  QToolBar* bar = e ? Strip(e->area) : nullptr;
  if (!bar) return;
  const QRect s = bar->geometry();
  // With an extent of 300, half opened gives 150. At 0 the panel still gets one pixel.
  const int n = std::max(1, static_cast<int>(e->extent * opened));
  QRect r;
  switch (e->area) {
    // QRect's right() and bottom() name the last pixel inside, hence the + 1 to start just beyond
    // the strip. On the right and bottom the origin moves back by n, so the panel grows away from
    // its strip.
    case Qt::LeftDockWidgetArea: r = QRect(s.right() + 1, s.top(), n, s.height()); break;
    case Qt::RightDockWidgetArea: r = QRect(s.left() - n, s.top(), n, s.height()); break;
    case Qt::TopDockWidgetArea: r = QRect(s.left(), s.bottom() + 1, s.width(), n); break;
    default: r = QRect(s.left(), s.top() - n, s.width(), n); break;
  }
  panel_->setGeometry(r);
}

void CAutoHideManager::SlideOut(CDockablePane& pane, bool activate) {
  Entry* e = find(pane);
  if (!e) return;
  if (out_ != &pane) {
    // Clears out_ and activated_ for the previous pane, so it must come before they are set for
    // this one. It leaves entries_ alone, so e stays valid.
    SlideIn();
    out_ = &pane;
    caption_->setText(pane.windowTitle());
    if (QWidget* content = e->content) {
      body_->layout()->addWidget(content);
      content->show();
    }
    // Shrinks the panel at the new edge before it is shown; otherwise it would appear for a moment
    // with its previous geometry. It needs out_ to be set already.
    placePanel(0);
    panel_->show();
    panel_->raise();
    slide_->stop();
    slide_->start();
    watch_->start();
  }
  // A click on a pane that is out by hovering upgrades it, and a later call without activate does
  // not take that back.
  activated_ = activated_ || activate;
  if (activate) {
    panel_->activateWindow();
    if (QWidget* content = e->content) {
      content->setFocus();
      // When the content did not take the focus itself, the next widget in the focus chain gets
      // it.
      if (!content->hasFocus()) content->nextInFocusChain()->setFocus();
    }
  }
}

void CAutoHideManager::SlideIn() {
  if (!out_) return;
  if (Entry* e = find(*out_))
    if (QWidget* content = e->content) {
      body_->layout()->removeWidget(content);
      content->hide();
    }
  slide_->stop();
  panel_->hide();
  watch_->stop();
  out_ = nullptr;
  activated_ = false;
}

// The pane slides back once the pointer is off it and its tab, and the focus is elsewhere; a menu or a
// dialog it opened keeps it out.
void CAutoHideManager::watch() {
  if (!out_) return;
  if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return;
  const QPoint at = QCursor::pos();
  const QAbstractButton* tab = TabOf(*out_);
  const bool over = panel_->rect().contains(panel_->mapFromGlobal(at)) || (tab && tab->rect().contains(tab->mapFromGlobal(at)));
  const QWidget* focus = QApplication::focusWidget();
  // Focus keeps the panel out only after an activating SlideOut. A pane that was merely pointed at
  // slides back on the first tick that finds the pointer elsewhere.
  const bool focused = activated_ && focus && panel_->isAncestorOf(focus);
  if (!over && !focused) SlideIn();
}

std::string CAutoHideManager::SaveState() const {
  std::string out;
  for (const Entry& e : entries_) {
    const CDockablePane* p = e.pane.data();
    // An entry whose pane has been destroyed holds a null QPointer and is left out.
    if (!p) continue;
    if (!out.empty()) out += ',';
    out += std::to_string(p->PaneId()) + ":" + std::to_string(e.area);
  }
  return out;
}

// Only the id is used: atoi stops at the colon, so "22:1" gives 22, and SetAutoHide takes the edge
// from where the pane is docked now. The panes must therefore be in their docks before this runs.
// An id that no pane has changes nothing.
void CAutoHideManager::RestoreState(std::string_view state) {
  size_t at = 0;
  while (at < state.size()) {
    // Without a further comma find returns npos, which min cuts to the length; at then passes the
    // end and the loop stops.
    const size_t end = std::min(state.find(',', at), state.size());
    const std::string item(state.substr(at, end - at));
    at = end + 1;
    const int id = std::atoi(item.c_str());
    // Text such as "junk" gives 0 from atoi and is skipped, as are empty items and those over 16
    // characters.
    if (item.empty() || item.size() > 16 || id <= 0) continue;
    for (CDockablePane* p : frame_.findChildren<CDockablePane*>())
      if (p->PaneId() == id) SetAutoHide(*p, true);
  }
}
