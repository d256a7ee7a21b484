/*
 * Draws two rulers beside an image view and keeps them in step with it inside one child window.
 * The view sends its frame the cursor position and a follow message; the frame converts the
 * position into each ruler's own coordinates or repaints the rulers. A ruler keeps only its cursor
 * mark and reads zoom, scroll and resolution afresh from the view at each paint. Activating the
 * frame hands the view's window to the undo pane and the measurement side.
 */
#include "view/scope_frame.h"

#include <algorithm>

#include <QGridLayout>
#include <QPainter>
#include <QPaintEvent>

#include "platform/dpi.h"
#include "shell/app.h"
#include "shell/ids.h"
#include "shell/undo.h"
#include "view/measure_hook.h"
#include "view/view_ids.h"

using namespace vids;

CRulerBar::CRulerBar(CScopeFrame& frame, bool horizontal) : QWidget(&frame), frame_(frame), horizontal_(horizontal) {
  // Draw fills the whole ruler itself, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  const int t = CScopeFrame::RulerThickness();
  if (horizontal_) setFixedHeight(t);
  else setFixedWidth(t);
}

QSize CRulerBar::sizeHint() const {
  const int t = CScopeFrame::RulerThickness();
  return horizontal_ ? QSize(200, t) : QSize(t, 200);
}

void CRulerBar::SetMark(int position) {
  if (position == mark_) return;
  mark_ = position;
  update();
}

// One routine serves both directions: `length` runs along the ruler and `t` across it, and ticks
// grow from the inner edge at `t` back towards 0.
void CRulerBar::Draw(CDC& dc, int length, int t) const {
  const QPalette pal = palette();
  auto colourRef = [](const QColor& c) { return RGB(c.red(), c.green(), c.blue()); };
  const COLORREF back = colourRef(pal.color(QPalette::Window)), text = colourRef(pal.color(QPalette::WindowText));
  const RECT whole = horizontal_ ? RECT{0, 0, length, t} : RECT{0, 0, t, length};
  dc.FillSolidRect(whole, back);
  CScopeView* v = frame_.View();
  if (v && v->HoldsImage()) {
    const ViewGeometry g = v->Geometry();
    const RECT ir = g.GetImageRect();
    const LengthUnitInfo unit = CurrentLengthUnit();
    // The ruler counts from the image's left or top edge in the view's client pixels, so its zero
    // moves with the scroll position.
    const int origin = horizontal_ ? ir.left : ir.top;
    const int imageLength = horizontal_ ? g.imageWidth : g.imageHeight;
    const std::vector<RulerTick> ticks = RulerTicks(origin, 0, length, g.zoom, v->resolution(), unit.ratio, imageLength);
    dc.SelectPen(PS_SOLID, 1, text);
    dc.SetTextColor(text);
    dc.SetBkMode(TRANSPARENT);
    // A negative height asks for the character height without the internal leading: 9 pixels at 96
    // dpi, 18 at 192.
    LOGFONTW f = MakeLogFont(QtToW(font().family()), -MulDiv(9, ScreenDpiY(), 96), FW_NORMAL);
    dc.SelectFont(f);
    for (const RulerTick& tick : ticks) {
      // With a thickness of 20 a major tick is 10 long and a minor one 4.
      const int len = tick.major ? t / 2 : t / 5;
      if (horizontal_) {
        dc.MoveTo(tick.position, t - len);
        dc.LineTo(tick.position, t);
        if (!tick.label.empty()) dc.TextOut(tick.position + 2, 0, tick.label);
      } else {
        dc.MoveTo(t - len, tick.position);
        dc.LineTo(t, tick.position);
        // The vertical ruler is narrower than most labels: their characters stand one below the other.
        int y = tick.position + 1;
        for (char16_t c : tick.label) {
          const WString one(1, c);
          const SIZE size = dc.GetTextExtent(one);
          dc.TextOut(std::max(0, (t - len - static_cast<int>(size.cx)) / 2), y, one);
          y += size.cy;
        }
      }
    }
  }
  // The border's closing line along the inner edge, and the cursor mark.
  dc.SelectPen(PS_SOLID, 1, text);
  if (horizontal_) {
    dc.MoveTo(0, t - 1);
    dc.LineTo(length, t - 1);
  } else {
    dc.MoveTo(t - 1, 0);
    dc.LineTo(t - 1, length);
  }
  // Inverting the pixels keeps the mark visible over background and ticks alike; the copy mode is
  // put back for whatever is drawn next.
  if (mark_ >= 0) {
    dc.SetROP2(R2_NOT);
    if (horizontal_) {
      dc.MoveTo(mark_, 0);
      dc.LineTo(mark_, t);
    } else {
      dc.MoveTo(0, mark_);
      dc.LineTo(t, mark_);
    }
    dc.SetROP2(R2_COPYPEN);
  }
}

void CRulerBar::paintEvent(QPaintEvent*) {
  DisplayList list;
  CDC dc(&list);
  const int t = CScopeFrame::RulerThickness();
  Draw(dc, horizontal_ ? width() : height(), t);
  QPainter p(this);
  list.Render(p);
}

GL_MESSAGE_MAP(CScopeFrame, CMDIChildWnd, [](MessageMapOf<CScopeFrame>& m) {
  m.On(WM_MDIACTIVATE, &CScopeFrame::OnActivate)
      .On(kMsgRulerPosition, &CScopeFrame::OnRulerPosition)
      .On(kMsgRulersFollow, &CScopeFrame::OnRulersFollow)
      .On(kMsgCloseImageFrame, &CScopeFrame::OnCloseWithoutQuestion)
      .Command(kCmdRulers, &CScopeFrame::OnRulers)
      .Update(kCmdRulers, &CScopeFrame::OnUpdateRulers);
})

CScopeFrame::CScopeFrame(int viewKind, QWidget* parent)
    : CScopeFrame(ids::kResImageFrame, [viewKind](QWidget* p) { return new CScopeView(viewKind, p); }, parent) {}

CScopeFrame::CScopeFrame(int resourceId, const ViewMaker& makeView, QWidget* parent) : CMDIChildWnd(resourceId, parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  corner_ = new QWidget(this);
  corner_->setFixedSize(RulerThickness(), RulerThickness());
  hRuler_ = new CRulerBar(*this, true);
  vRuler_ = new CRulerBar(*this, false);
  view_ = makeView(this);
  grid->addWidget(corner_, 0, 0);
  grid->addWidget(hRuler_, 0, 1);
  grid->addWidget(vRuler_, 1, 0);
  grid->addWidget(view_, 1, 1);
  SetActiveView(view_);
  CScopeApp* app = theApp();
  // Without an application object the rulers show; otherwise the stored setting decides, and one
  // that was never stored counts as 1.
  ShowRulers(!app || app->GetProfileInt(u"Settings", u"Ruler", 1) != 0);
  resize(640, 480);
}

UINT CScopeFrame::ActivationMessage() const { return ids::kMsgImageFrame; }

// False stops the close. Outside full screen the answer is that of the view's save question, which
// is also false when the user cancels or the save fails.
bool CScopeFrame::QueryClose() {
  // Closing while full screen leaves full screen instead.
  if (view_->IsFullScreen()) {
    view_->OnFullScreen();
    return false;
  }
  return view_->QuerySave();
}

int CScopeFrame::RulerThickness() { return MulDiv(20, ScreenDpiY(), 96); }

void CScopeFrame::ShowRulers(bool show) {
  rulersShown_ = show;
  corner_->setVisible(show);
  hRuler_->setVisible(show);
  vRuler_->setVisible(show);
  // Stored at each call, so the next frame opened starts in the state last chosen.
  if (CScopeApp* app = theApp()) app->WriteProfileInt(u"Settings", u"Ruler", show ? 1 : 0);
}

void CScopeFrame::OnUpdateRulers(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetCheck(rulersShown_ ? 1 : 0);
}

LRESULT CScopeFrame::OnActivate(WPARAM activated, LPARAM l) {
  OnMdiActivate(activated, l);
  // Deactivation reaches the base class alone; the undo pane keeps its view until another frame is
  // activated.
  if (activated) {
    SetUndoPaneView(view_->m_hWnd);
    MeasureViewActivated(view_->m_hWnd);
  }
  return 0;
}

LRESULT CScopeFrame::OnRulerPosition(WPARAM x, LPARAM y) {
  const int fx = static_cast<int>(x), fy = static_cast<int>(static_cast<intptr_t>(y));
  // The message carries frame coordinates. A cursor at x 50 with the ruler starting at 20 is
  // marked at 30.
  hRuler_->SetMark(fx - hRuler_->x());
  vRuler_->SetMark(fy - vRuler_->y());
  return 0;
}

LRESULT CScopeFrame::OnRulersFollow(WPARAM, LPARAM) {
  hRuler_->update();
  vRuler_->update();
  return 0;
}

LRESULT CScopeFrame::OnCloseWithoutQuestion(WPARAM, LPARAM) {
  CloseFrame(true);
  return 0;
}
