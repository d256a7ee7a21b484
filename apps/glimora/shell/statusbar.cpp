/*
 * Shows one of several fixed pane layouts and rebuilds the pane widgets whenever the layout
 * changes. panes_ holds the widgets of the current layout only, keyed by pane id. A call for a
 * pane outside it does nothing or returns an empty value, so callers need not know which layout is
 * showing. Texts arrive through SetPaneText, directly or from UpdatePanes, which asks a command
 * target about each pane.
 */
#include "shell/statusbar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>

#include "platform/dpi.h"
#include "shell/ids.h"

using namespace ids;

const std::vector<StatusPaneSpec>& StatusLayoutPanes(StatusLayout layout) {
  // Widths are for 96 dpi and scaled when used. A 0 stands beside the stretch flag, where the
  // width is not used, and a negative width selects dbWidth_.
  static const std::map<StatusLayout, std::vector<StatusPaneSpec>> table = {
      {StatusLayout::Default, {{kStatusDefault, 200}}},
      {StatusLayout::Image, {{kStatusDefault, 0, true}, {kStatusCalibration, 200}}},
      {StatusLayout::Live,
       {{kStatusCapture, 0, true}, {kStatusLiveSize, 110}, {kStatusMarker, 180}, {kStatusFrameRate, 220},
        {kStatusTemperature, 80}, {kStatusExposure, 170}, {kStatusCalibration, 200}}},
      {StatusLayout::Ser, {{kStatusDefault, 0, true}, {kStatusSerPosition, 100}, {kStatusCalibration, 200}}},
      {StatusLayout::Stitch,
       {{kStatusDefault, 0, true}, {kStatusStitch, 28, false, true}, {kStatusStitchCanvas, 110}, {kStatusStitchZoom, 90},
        {kStatusFrameRate, 220}, {kStatusCalibration, 200}}},
      {StatusLayout::Edf, {{kStatusDefault, 0, true}, {kStatusFrameRate, 220}, {kStatusCalibration, 200}}},
      {StatusLayout::Browse, {{kStatusBrowseName, 0, true}, {kStatusBrowseCount, 160}, {kStatusBrowseSize, 160}}},
      {StatusLayout::Thumbnail, {{kStatusThumbnail, 256, false, true}, {kStatusDefault, 0, true}}},
      {StatusLayout::Database, {{kStatusDbFirst, -1}, {kStatusDbSecond, -1}}},
  };
  // at throws for a layout with no entry, so a new StatusLayout value needs a row in the table.
  return table.at(layout);
}

CMFCStatusBar::CMFCStatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(true);
  SetLayout(StatusLayout::Default);
}

void CMFCStatusBar::SetLayout(StatusLayout layout) {
  // Texts of panes that stay are kept.
  std::map<UINT, QString> keep;
  // Read before the labels are deleted below. Icons and progress bars are not carried over and
  // must be set again after a change of layout.
  for (auto& [id, p] : panes_) keep[id] = p.text->text();
  for (auto& [id, p] : panes_) {
    removeWidget(p.box);
    // removeWidget only takes the box out of the bar; deleting it also frees the labels and
    // progress bar inside.
    delete p.box;
  }
  panes_.clear();
  layout_ = layout;
  for (const StatusPaneSpec& s : StatusLayoutPanes(layout)) {
    auto* box = new QWidget(this);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(2, 0, 2, 0);
    h->setSpacing(3);
    auto* icon = new QLabel(box);
    icon->setVisible(false);
    h->addWidget(icon);
    auto* text = new QLabel(box);
    h->addWidget(text, 1);
    const int width = s.width96 < 0 ? dbWidth_ : ScaleX(s.width96);
    if (!s.stretch) box->setFixedWidth(width);
    else box->setMinimumWidth(ScaleX(120));
    box->setObjectName(QString("pane%1").arg(s.id));
    if (auto it = keep.find(s.id); it != keep.end()) text->setText(it->second);
    // Permanent widgets stay visible while QStatusBar shows a temporary message.
    addPermanentWidget(box, s.stretch ? 1 : 0);
    panes_[s.id] = Pane{box, text, icon};
  }
}

std::vector<UINT> CMFCStatusBar::PaneIds() const {
  std::vector<UINT> out;
  // Taken from the table because panes_ is sorted by id and does not keep the order on screen.
  for (const StatusPaneSpec& s : StatusLayoutPanes(layout_)) out.push_back(s.id);
  return out;
}

void CMFCStatusBar::SetPaneText(UINT id, WStringView text) {
  auto it = panes_.find(id);
  if (it == panes_.end()) return;
  const QString t = WToQt(text);
  if (it->second.text->text() != t) it->second.text->setText(t);
  // The label gets the text even while a bar hides it, since PaneText reads it there. QProgressBar
  // fills in %p, %v and %m within a format.
  if (it->second.progress) it->second.progress->setFormat(t);
}

WString CMFCStatusBar::PaneText(UINT id) const {
  auto it = panes_.find(id);
  return it == panes_.end() ? WString() : QtToW(it->second.text->text());
}

void CMFCStatusBar::SetPaneIcon(UINT id, const QIcon& icon) {
  auto it = panes_.find(id);
  if (it == panes_.end()) return;
  // Remembered separately, because a widget's visibility also depends on whether its window is
  // shown.
  it->second.hasIcon = !icon.isNull();
  it->second.icon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(ScaleX(16), ScaleY(16)));
  it->second.icon->setVisible(!icon.isNull());
}

bool CMFCStatusBar::PaneHasIcon(UINT id) const {
  auto it = panes_.find(id);
  return it != panes_.end() && it->second.hasIcon;
}

void CMFCStatusBar::SetPaneProgress(UINT id, int maximum, int value) {
  auto it = panes_.find(id);
  if (it == panes_.end()) return;
  Pane& p = it->second;
  // Zero or less ends the progress display and brings the label back. It must not reach setRange,
  // where 0 to 0 would show a busy indicator.
  if (maximum <= 0) {
    if (p.progress) {
      p.box->layout()->removeWidget(p.progress);
      delete p.progress;
      p.progress = nullptr;
    }
    p.text->setVisible(true);
    return;
  }
  if (!p.progress) {
    p.progress = new QProgressBar(p.box);
    p.progress->setTextVisible(true);
    static_cast<QHBoxLayout*>(p.box->layout())->addWidget(p.progress, 1);
  }
  p.text->setVisible(false);
  p.progress->setRange(0, maximum);
  // QProgressBar ignores a value outside its range, so 120 of 100 is cut to 100 and the bar still
  // moves.
  p.progress->setValue(std::clamp(value, 0, maximum));
  p.progress->setFormat(p.text->text());
}

bool CMFCStatusBar::PaneHasProgress(UINT id) const {
  auto it = panes_.find(id);
  return it != panes_.end() && it->second.progress != nullptr;
}

int CMFCStatusBar::PaneWidth(UINT id) const {
  auto it = panes_.find(id);
  return it == panes_.end() ? 0 : it->second.box->width();
}

void CMFCStatusBar::UpdatePanes(CCmdTarget& route) {
  // A pane's id doubles as its command id, and its text changes only if a handler took the query
  // and set one. Handlers must not call SetLayout, which empties panes_ during this loop.
  for (auto& [id, p] : panes_) {
    CCmdUI ui(id);
    if (route.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui) && ui.text) SetPaneText(id, *ui.text);
  }
}
