/*
 * Lets the user shape tone curves with the mouse and see the image change. Mouse events in
 * CCurve3Ctrl are turned into curve units and passed to CurveEditor, which edits the
 * CurveDialogContext that the control, the dialog and the command all share by reference.
 * NotifyEdit then rebuilds the tables and calls the context's preview callback, which
 * AdjustCurveWithUndo has set to redo the image from a backup copy. In points mode the image is
 * changed through c.curves, so ComputeAllTables has to run after an edit and before the curves are
 * applied; pencil mode uses the freehand tables directly.
 */
#include "imagecmd/curve_dialog.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <cmath>
#include <cstring>

#include "i18n/i18n.h"
#include "image/dib.h"
#include "imagecmd/curve_model.h"
#include "imagecmd/imagecmd_ids.h"
#include "imageops/tone.h"
#include "shell/undo.h"
#include "view/scope_view.h"
#include "widgets/resource.h"

namespace imagecmd {

namespace {

constexpr int kCurve = 1130, kGrid = 1135, kApply = 1191, kReset = 1019, kOk = 1401, kCancel = 1403;
// The position in kChannelButtons is the channel number passed to SetChannel, and it also indexes
// kPens and kSwatches, so the three arrays must keep the same order.
constexpr int kChannelButtons[4] = {1266, 1274, 1284, 1293}, kPointsMode = 1092, kPencilMode = 1101;
const QColor kPens[4] = {QColor(0, 0, 0), QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
const QColor kSwatches[4] = {QColor(255, 255, 255), QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};

}  // namespace

// ---- editing ----

int CurveEditor::HitTest(int x) const {
  // Only x is compared, so a point counts as hit at any height; callers that care about y test it
  // themselves.
  const auto& p = c_.points[static_cast<size_t>(std::clamp(c_.channel, 0, 3))];
  for (size_t i = 0; i < p.size(); ++i)
    if (std::abs(p[i].x - x) <= 4) return static_cast<int>(i);
  return -1;
}

// The points stay sorted by x, which DragTo relies on when it looks at the neighbours. The return
// value tells whether the curve changed, not whether a point was selected: picking up an existing
// point returns false with selected set.
bool CurveEditor::AddOrSelect(int x, int y) {
  auto& p = points();
  selected = -1;
  if (p.size() < 2) return false;
  if (const int hit = HitTest(x); hit >= 0) {
    if (std::abs(p[static_cast<size_t>(hit)].y - y) <= 4) selected = hit;
    return false;
  }
  // Beyond either end the end point itself jumps to the click. It is not selected, so dragging on
  // does not move it further.
  if (x < p.front().x) {
    p.front() = {x, y};
    return true;
  }
  if (x > p.back().x) {
    p.back() = {x, y};
    return true;
  }
  constexpr size_t kMostPoints = 64;
  if (p.size() >= kMostPoints) return false;
  // A point with a larger x always exists here, because a click at or near the last point has
  // already returned above. Inserting before it keeps the order: 100 between 0 and 255 goes to
  // index 1.
  const auto at = std::find_if(p.begin(), p.end(), [x](const CurvePoint& q) { return q.x > x; });
  selected = static_cast<int>(at - p.begin());
  p.insert(at, CurvePoint{x, y});
  return true;
}

bool CurveEditor::DragTo(int x, int y) {
  auto& p = points();
  if (selected < 0 || static_cast<size_t>(selected) >= p.size()) return false;
  const auto i = static_cast<size_t>(selected);
  // Holding x between the neighbours keeps the order and also makes dragging past one a removal:
  // with a neighbour at 150, a drag to 200 becomes 150, a distance of 0, and the loop below drops
  // the point.
  if (i > 0) x = std::max(x, p[i - 1].x);
  if (i + 1 < p.size()) x = std::min(x, p[i + 1].x);
  for (size_t k = 0; k < p.size(); ++k)
    if (k != i && std::abs(p[k].x - x) <= 8) {
      // With only two points left the deletion is refused, and the point stays selected at its old
      // position.
      DeleteSelected();
      return true;
    }
  p[i] = {x, y};
  return true;
}

bool CurveEditor::DeleteSelected() {
  auto& p = points();
  // Two points are the least a curve keeps, so a third must exist before one may go. The mode test
  // makes a right click harmless to the points while the pencil is in use.
  if (c_.mode != 0 || selected < 0 || static_cast<size_t>(selected) >= p.size() || p.size() < 3) return false;
  p.erase(p.begin() + selected);
  selected = -1;
  return true;
}

void CurveEditor::Pencil(int x, int y) {
  int32_t* t = c_.freehand[std::clamp(c_.channel, 0, 3)];
  // Without movement in x there is no span to interpolate over, and the division by b - a below
  // would be by zero, so the single entry is written directly.
  if (x == pencilX) {
    t[std::clamp(x, 0, 255)] = std::clamp(255 - y, 0, 255);
  } else {
    // The span runs left to right whichever way the pencil moved, and b itself is not written.
    // From (10, 255) to (20, 155) the levels go from 0 to 100, so entry 15 gets 0 + 100 * 5 / 10 =
    // 50.
    const int a = std::min(x, pencilX), b = std::max(x, pencilX);
    const double ya = 255.0 - (a == pencilX ? pencilY : y), yb = 255.0 - (b == pencilX ? pencilY : y);
    // Only the index is limited to the table; the interpolation still counts from the unclamped a,
    // so a stroke that begins at x = -1 keeps its slope.
    for (int i = std::max(a, 0); i < b && i < 256; ++i)
      t[i] = std::clamp(static_cast<int>(ya + (yb - ya) * (i - a) / (b - a)), 0, 255);
  }
  pencilX = x, pencilY = y;
}

bool CurveEditor::ComputeAllTables() {
  // The pencil writes its table directly, so there is nothing to derive and c_.curves keeps its
  // contents.
  if (c_.mode == 1) return true;
  for (int ch = 0; ch < 4; ++ch)
    if (!CurveTable(c_.points[static_cast<size_t>(ch)], c_.curves[ch])) return false;
  return true;
}

void CurveEditor::Reset() {
  for (int ch = 0; ch < 4; ++ch) {
    // Only the current mode's data is reset, for all four channels. In points mode c_.curves is
    // stale until the next ComputeAllTables, which the dialog's preview() triggers.
    if (c_.mode == 0) {
      c_.points[static_cast<size_t>(ch)] = {CurvePoint{0, 0}, CurvePoint{255, 255}};
    } else {
      for (int i = 0; i < 256; ++i) c_.freehand[ch][i] = c_.curves[ch][i] = i;
    }
  }
  selected = -1;
}

// ---- the control ----

CCurve3Ctrl::CCurve3Ctrl(CurveDialogContext& c) : editor(c), c_(c) {
  // The 256 curve units plus a margin of 2 on each side, matching the inset of the drawing area in
  // paintEvent.
  setFixedSize(s(256) + s(4), s(256) + s(4));
  setCursor(Qt::CrossCursor);
}

int CCurve3Ctrl::dpi() const { return logicalDpiX() > 0 ? logicalDpiX() : 96; }
// Curve units to pixels, taking 96 dpi as 1:1; at 144 dpi, s(256) is 384. logical() goes the other
// way but truncates.
int CCurve3Ctrl::s(int v) const { return static_cast<int>(std::lround(v * dpi() / 96.0)); }
QPoint CCurve3Ctrl::logical(QPoint p) const { return {p.x() * 96 / dpi(), p.y() * 96 / dpi()}; }

void CCurve3Ctrl::NotifyEdit() {
  // When a channel's trace fails the preview is skipped, and the image keeps showing the last
  // curves that worked.
  if (c_.preview && editor.ComputeAllTables()) c_.preview(c_);
}

void CCurve3Ctrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, palette().color(QPalette::Button));
  p.setPen(Qt::black);
  p.drawRect(r.adjusted(0, 0, -1, -1));
  if (grid) {
    p.setPen(QColor(128, 128, 128));
    for (int k = 1; k <= 7; ++k) {
      p.drawLine(k * (r.width() / 8), 0, k * (r.width() / 8), r.height());
      p.drawLine(0, k * (r.height() / 8), r.width(), k * (r.height() / 8));
    }
  }
  const QRect in = r.adjusted(2, 2, -2, -2);
  const int ch = std::clamp(c_.channel, 0, 3);
  p.setPen(kPens[ch]);
  QPolygon line;
  if (c_.mode == 0) {
    int32_t table[256];
    // The table is traced here from the points rather than read from c_.curves, which is not
    // refreshed until the button is released; this way the line follows the point during a drag.
    const bool ok = CurveTable(c_.points[static_cast<size_t>(ch)], table);
    for (const CurvePoint& q : c_.points[static_cast<size_t>(ch)])
      p.fillRect(QRect(QPoint(in.left() + s(q.x) - s(2), in.top() + s(255) - s(q.y) - s(3)),
                       QPoint(in.left() + s(q.x) + s(2), in.top() + s(255) - s(q.y) + s(1))), Qt::white),
          p.drawRect(QRect(QPoint(in.left() + s(q.x) - s(2), in.top() + s(255) - s(q.y) - s(3)),
                           QPoint(in.left() + s(q.x) + s(2), in.top() + s(255) - s(q.y) + s(1))));
    // After a failed trace the table is unset, so only the point handles are drawn.
    if (ok)
      for (int i = 0; i < 256; ++i) line << QPoint(in.left() + s(i), in.top() + s(255 - table[i]));
  } else {
    for (int i = 0; i < 256; ++i) line << QPoint(in.left() + s(i), in.bottom() - s(c_.freehand[ch][i]) - 1);
  }
  p.drawPolyline(line);
}

void CCurve3Ctrl::mousePressEvent(QMouseEvent* e) {
  const QPoint l = logical(e->pos());
  if (e->button() == Qt::RightButton) {
    // The hit test looks at x alone, so a right click anywhere in a point's column removes it.
    if ((editor.selected = editor.HitTest(l.x() - 1)) >= 0 && editor.DeleteSelected()) {
      update();
      NotifyEdit();
    }
    editor.selected = -1;
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  if (c_.mode == 0) {
    editor.AddOrSelect(l.x() - 1, 255 - l.y());
  } else {
    // Pressing only records where the stroke starts; the freehand table is first written by a
    // mouse move.
    editor.pencilX = l.x() - 1;
    editor.pencilY = l.y();
  }
  dragging_ = true;
  update();
}

void CCurve3Ctrl::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  const QPoint l = logical(e->pos());
  // Clamping lets a drag leave the control without leaving the table's range. y becomes an output
  // level counted upwards, and is turned back for Pencil, which counts from the top.
  const int x = std::clamp(l.x(), 0, 255), y = std::clamp(255 - l.y(), 0, 255);
  if (c_.mode == 0) {
    if (editor.selected >= 0 && editor.DragTo(x, y)) update();
  } else {
    editor.Pencil(x, 255 - y);
    update();
  }
}

void CCurve3Ctrl::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  // The image preview runs once per gesture, here; moves during the drag only repaint the control.
  NotifyEdit();
  editor.selected = -1;
  update();
}

// ---- the dialog ----

GL_MESSAGE_MAP(CCurve3Dlg, CDialog, [](MessageMapOf<CCurve3Dlg>& m) {
  for (int i = 0; i < 4; ++i)
    m.Command(kChannelButtons[i], std::function<void(CCurve3Dlg&)>([i](CCurve3Dlg& d) { d.SetChannel(i); }));
  m.Command(kPointsMode, std::function<void(CCurve3Dlg&)>([](CCurve3Dlg& d) { d.SetMode(0); }))
      .Command(kPencilMode, std::function<void(CCurve3Dlg&)>([](CCurve3Dlg& d) { d.SetMode(1); }))
      .Command(kGrid, std::function<void(CCurve3Dlg&)>([](CCurve3Dlg& d) {
        d.context().grid = d.IsDlgButtonChecked(kGrid) ? 1 : 0;
        if (CCurve3Ctrl* c = d.control()) c->grid = d.context().grid != 0, c->update();
      }))
      .Command(kReset, &CCurve3Dlg::OnReset)
      .Command(kApply, &CCurve3Dlg::OnApply)
      .Command(kOk, &CCurve3Dlg::OnOK)
      .Command(kCancel, &CCurve3Dlg::OnCancel);
})

CCurve3Dlg::CCurve3Dlg(CurveDialogContext& c, QWidget* parent) : CDialog(icids::kDlgCurve, parent), c_(c) {}

// Null when the template had to put a plain QWidget in this place, hence the checks in the
// callers.
CCurve3Ctrl* CCurve3Dlg::control() const { return dynamic_cast<CCurve3Ctrl*>(Control(kCurve)); }

BOOL CCurve3Dlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Without an apply callback the button would do nothing, so it is hidden.
  if (!c_.apply) GetDlgItem(kApply).ShowWindow(0);
  if (CCurve3Ctrl* ctl = control()) ctl->grid = c_.grid != 0;
  CheckDlgButton(kGrid, c_.grid ? 1 : 0);
  for (int i = 0; i < 4; ++i)
    if (auto* b = ControlAs<QPushButton>(kChannelButtons[i])) {
      b->setCheckable(true);
      b->setFixedSize(22, 22);
      b->setStyleSheet(QString("QPushButton { background: %1; border: 2px outset #999; } QPushButton:checked { border: 2px inset #333; }")
                           .arg(kSwatches[i].name()));
    }
  for (int id : {kPointsMode, kPencilMode})
    if (auto* b = ControlAs<QPushButton>(id)) b->setCheckable(true);
  showButtons();
  return TRUE;
}

// Checkable buttons flip themselves when clicked, so their state is set again from the context
// after each command, including a channel change refused for a grey image.
void CCurve3Dlg::showButtons() {
  for (int i = 0; i < 4; ++i)
    if (auto* b = ControlAs<QPushButton>(kChannelButtons[i])) b->setChecked(i == c_.channel);
  if (auto* b = ControlAs<QPushButton>(kPointsMode)) b->setChecked(c_.mode == 0);
  if (auto* b = ControlAs<QPushButton>(kPencilMode)) b->setChecked(c_.mode == 1);
}

void CCurve3Dlg::preview() {
  if (CCurve3Ctrl* ctl = control()) {
    ctl->update();
    ctl->NotifyEdit();
  }
}

void CCurve3Dlg::SetChannel(int channel) {
  if (c_.grey) return showButtons();  // a grey image has one curve
  c_.channel = std::clamp(channel, 0, 3);
  showButtons();
  preview();
}

// Each mode keeps its own data, so switching back and forth loses neither; the preview then shows
// the curves of the new mode.
void CCurve3Dlg::SetMode(int mode) {
  c_.mode = mode == 1 ? 1 : 0;
  showButtons();
  preview();
}

void CCurve3Dlg::OnReset() {
  if (CCurve3Ctrl* ctl = control()) ctl->editor.Reset();
  preview();
}

void CCurve3Dlg::OnApply() {
  CCurve3Ctrl* ctl = control();
  if (ctl && ctl->editor.ComputeAllTables() && c_.apply) c_.apply(c_);
}

void CCurve3Dlg::OnOK() {
  // AdjustCurveWithUndo applies the context's tables as soon as DoModal returns IDOK, so they are
  // brought up to date before the dialog ends.
  if (CCurve3Ctrl* ctl = control()) ctl->editor.ComputeAllTables();
  EndDialog(IDOK);
}

// ---- the command ----

int AdjustCurveWithUndo(void** slot, CScopeView* view) {
  if (!slot || !*slot) return 0;
  const PackedDib backup = PackedDib::CopyOf(*slot);
  if (!backup) return 0;
  int applied = 0;
  // Every preview starts from the image as it was.
  auto restore = [&] {
    // The copy back is made only while the slot still holds an image of the same size as the
    // backup, so it cannot write past the end.
    if (*slot && DibContentSize(*slot) == backup.contentSize()) std::memcpy(*slot, backup.get(), backup.contentSize());
  };
  auto show = [&](CurveDialogContext& c) {
    restore();
    DibApplyCurves(*slot, c.mode == 1 ? c.freehand : c.curves);
    if (view) view->OnImageChanged(0);
  };
  CurveDialogContext c = MakeCurveContext(*slot);
  c.preview = show;
  c.apply = [&](CurveDialogContext& ctx) {
    // show() starts from the backup here too, so Apply followed by OK gives the curves once, not
    // twice, though each records an undo step. The state pushed is the image after the change.
    show(ctx);
    if (view) UndoHistory::Instance().Push(view->m_hWnd, i18n_string("ids_pdcurve"), *slot);
    applied = 1;
  };
  CCurve3Dlg dlg(c, view ? view->window() : nullptr);
  if (dlg.DoModal() == IDOK) {
    show(c);
    if (view) UndoHistory::Instance().Push(view->m_hWnd, i18n_string("ids_pdcurve"), *slot);
    return 1;
  }
  // Cancel: the last recorded state (the image before, or what Apply recorded).
  if (applied && view) UndoHistory::Instance().Restore(view->m_hWnd);
  else restore();
  if (view) view->OnImageChanged(0);
  return applied;
}

namespace {

QIcon ModeIcon(bool pencil) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1.5));
  if (pencil) {
    p.drawLine(3, 13, 12, 4);
    p.drawLine(2, 14, 4, 12);
  } else {
    QPainterPath path(QPointF(1, 14));
    path.cubicTo(6, 14, 9, 2, 15, 2);
    p.drawPath(path);
    p.fillRect(6, 7, 3, 3, Qt::black);
  }
  return QIcon(pm);
}

}  // namespace

// Registers the layout under icids::kDlgCurve, the id that the CCurve3Dlg constructor hands to
// CDialog.
void RegisterCurveTemplate() {
  RegisterDialogTemplate({icids::kDlgCurve, "IDD_CURVE", u"Curve", [](DialogBuilder& b) {
                            auto* dlg = dynamic_cast<CCurve3Dlg*>(b.root());
                            b.BeginRow();
                            // The curve control needs the dialog's context when it is constructed,
                            // so under any other kind of root a plain widget takes its place.
                            b.Custom(kCurve, dlg ? static_cast<QWidget*>(new CCurve3Ctrl(dlg->context())) : new QWidget);
                            b.Stretch();
                            b.EndRow();
                            b.BeginRow();
                            b.Check(kGrid, u"Grid");
                            for (int id : kChannelButtons) b.Button(id, u"");
                            b.Stretch();
                            b.Button(kPointsMode, u"")->setIcon(ModeIcon(false));
                            b.Button(kPencilMode, u"")->setIcon(ModeIcon(true));
                            b.EndRow();
                            b.BeginRow();
                            b.Button(kReset, u"Reset");
                            b.Button(kApply, u"Apply");
                            b.Stretch();
                            b.Button(kOk, u"OK", true);
                            b.Button(kCancel, u"Cancel");
                            b.EndRow();
                          }});
}

}  // namespace imagecmd
