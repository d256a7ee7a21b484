/*
 * Runs two modal dialogs that pick levels on an image's histograms and applies the result to the
 * image block held in the caller's slot. Each command backs up the image, hangs callbacks on a
 * context and opens the dialog. A drag or a typed number updates the graph's level, then the
 * context, then calls the preview, which restores the backup before changing pixels, so effects
 * never pile up. Best Fit runs the other way: the callback sets the context and the graph copies
 * from it. Dialog and command share that context by reference, so it has to outlive the dialog.
 */
#include "imagecmd/range_dialogs.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>

#include <cstdlib>
#include <cstring>

#include "i18n/i18n.h"
#include "image/dib.h"
#include "imagecmd/dialog_rows.h"
#include "imagecmd/imagecmd_ids.h"
#include "imageops/tone.h"
#include "shell/undo.h"
#include "view/scope_view.h"
#include "widgets/resource.h"

namespace imagecmd {

namespace {

// Both dialogs draw on these ids: the threshold dialog uses kLowEdit for its single level, and
// kGraph and kBestFit serve in each.
constexpr int kLowEdit = 1009, kHighEdit = 1017, kUpdate = 1038, kReset = 1019, kBestFit = 1073, kInvert = 1083, kGraph = 1098;

int Dpi(const QWidget* w) { return w->logicalDpiX() > 0 ? w->logicalDpiX() : 96; }

// Signals are blocked while the value is set, so a level written by the program does not come back
// as if the user had typed it. A missing control is skipped.
void SetSpin(CDialog& d, int id, int v) {
  if (auto* s = d.ControlAs<QSpinBox>(id)) {
    const QSignalBlocker quiet(s);
    s->setValue(v);
  }
}

}  // namespace

// ---- the graph ----

CLevelGraph::CLevelGraph(const int32_t (*histograms)[256], bool grey) : histograms_(histograms), mode_(grey ? 1 : 4) {
  // The histogram pointer is kept, not copied, so the table must live as long as the widget. mode_
  // doubles as the number of histogram rows, 1 or 4.
  setMinimumSize(420, 150);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Without tracking, Qt sends moves only while a button is held, and the cursor could not change
  // over a marker.
  setMouseTracking(true);
}

// Computed afresh from the current size on every call, so a resize leaves no stale geometry
// behind.
LevelPlot CLevelGraph::plot() const { return LevelPlot::Inside(width(), height(), Dpi(this)); }

int CLevelGraph::zone() const { return Scaled(4, Dpi(this)); }

void CLevelGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(Qt::black);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.fillRect(rect().adjusted(1, 1, -1, -1), palette().color(QPalette::Button));
  if (!histograms_ || (mode_ != 1 && mode_ != 4)) return;
  const int rows = mode_ == 1 ? 1 : 4;
  // One maximum over all rows gives the curves a common vertical scale, so their heights can be
  // compared.
  int32_t m = 0;
  for (int r = 0; r < rows; ++r)
    for (int i = 0; i < 256; ++i) m = std::max(m, histograms_[r][i]);
  // An empty colour histogram leaves just the frame, without markers. An empty grey one goes on,
  // and its curve lies along the bottom edge.
  if (m == 0 && mode_ == 4) return;
  const LevelPlot pl = plot();
  const int dpi = Dpi(this), tick = Scaled(6, dpi);
  QFont f = font();
  f.setPointSize(8);
  p.setFont(f);
  const QFontMetrics fm(f);
  const int h = fm.height(), w100 = fm.horizontalAdvance("100");
  // The count axis: ticks at the quarters, labels at the top, the middle and the bottom.
  const int d = (pl.bottom - pl.top) / 4;
  // The last tick takes the bottom itself because d is rounded down: with top 6 and bottom 180, d
  // is 43 and 6 + 4 * 43 would end at 178.
  for (int k = 0; k <= 4; ++k) {
    const int y = k == 4 ? pl.bottom : pl.top + k * d;
    p.drawLine(pl.left - tick, y, pl.left, y);
  }
  const QRect labels(Scaled(0, dpi), 0, pl.left - tick - Scaled(2, dpi), h);
  p.drawText(labels.translated(0, pl.top - h / 2), Qt::AlignRight | Qt::AlignVCenter, QString::number(m));
  p.drawText(labels.translated(0, pl.top + 2 * d - h / 2), Qt::AlignRight | Qt::AlignVCenter, QString::number(m / 2));
  p.drawText(labels.translated(0, pl.bottom - h / 2), Qt::AlignRight | Qt::AlignVCenter, "0");
  // The level axis.
  for (int v : {0, 50, 100, 150, 200, 250}) p.drawLine(pl.X(v), pl.bottom, pl.X(v), pl.bottom + tick);
  for (int v : {0, 100, 200})
    p.drawText(QRect(pl.X(v) - w100 / 2, pl.bottom + tick, w100, Scaled(14, dpi)), Qt::AlignCenter, QString::number(v));
  // Row 0 is red when it is the only row and black when three coloured rows follow it.
  const QColor pens[4] = {mode_ == 1 ? Qt::red : Qt::black, Qt::red, Qt::darkGreen, Qt::blue};
  for (int r = 0; r < rows; ++r) {
    QPolygon line;
    for (int i = 0; i < 256; ++i) line << QPoint(pl.X(i), pl.Y(histograms_[r][i], m));
    p.setPen(pens[r]);
    p.drawPolyline(line);
  }
  // Drawn last so that the markers lie over the curves.
  drawMarkers(p);
}

// A marker is a green and a blue line three pixels apart around the level's position: for a level
// at x = 72 they stand at 70 and 73. Both run on below the plot, past the axis ticks.
void CLevelGraph::marker(QPainter& p, int level) {
  const LevelPlot pl = plot();
  const int x = pl.X(level) - 2, bottom = pl.bottom + Scaled(16, Dpi(this));
  p.setPen(QColor(0, 160, 0));
  p.drawLine(x, pl.top, x, bottom);
  p.setPen(Qt::blue);
  p.drawLine(x + 3, pl.top, x + 3, bottom);
}

// ---- range ----

CRangeCtrl::CRangeCtrl(RangeDialogContext& c) : CLevelGraph(c.histograms, c.grey != 0) {
  levels.low = c.low;
  levels.high = c.high;
}

void CRangeCtrl::drawMarkers(QPainter& p) {
  marker(p, levels.low);
  // HighMarker sets the second marker one level further when both levels coincide (80 and 80 draw
  // at 80 and 81), so two markers remain visible.
  marker(p, levels.HighMarker());
}

void CRangeCtrl::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) levels.Press(plot(), e->pos().x(), zone());
}

void CRangeCtrl::mouseMoveEvent(QMouseEvent* e) {
  // With no drag under way a move only picks the cursor: a sizing arrow over a marker, the
  // four-way one over the band between them.
  if (levels.drag == RangeLevels::kNone) {
    const RangeLevels::Drag d = levels.HitTest(plot(), e->pos().x(), zone());
    setCursor(d == RangeLevels::kBand ? Qt::SizeAllCursor : d == RangeLevels::kNone ? Qt::ArrowCursor : Qt::SizeHorCursor);
    return;
  }
  if (levels.Move(plot(), e->pos().x())) {
    update();
    if (changed) changed();
  }
}

void CRangeCtrl::mouseReleaseEvent(QMouseEvent*) { levels.Release(); }

GL_MESSAGE_MAP(CRangeDlg, CDialog, [](MessageMapOf<CRangeDlg>& m) {
  m.Command(kReset, &CRangeDlg::OnReset)
      .Command(kBestFit, &CRangeDlg::OnBestFit)
      .Command(kInvert, &CRangeDlg::OnInvert)
      .Notify(kLowEdit, EN_CHANGE, std::function<void(CRangeDlg&)>([](CRangeDlg& d) { d.typed(0); }))
      .Notify(kHighEdit, EN_CHANGE, std::function<void(CRangeDlg&)>([](CRangeDlg& d) { d.typed(1); }));
})

CRangeDlg::CRangeDlg(RangeDialogContext& c, QWidget* parent) : CDialog(icids::kDlgRange, parent), c_(c) {}

// Null when the graph's place holds a plain widget, which is why the callers test the result.
CRangeCtrl* CRangeDlg::control() const { return dynamic_cast<CRangeCtrl*>(Control(kGraph)); }

BOOL CRangeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // A button whose callback the context lacks is hidden, and its handler checks again.
  if (!c_.automatic) GetDlgItem(kBestFit).ShowWindow(0);
  if (!c_.invert) GetDlgItem(kInvert).ShowWindow(0);
  if (CRangeCtrl* g = control()) g->changed = [this] {
    showLevels();
    preview();
  };
  showLevels();
  // Set last: until then typed() ignores change notices that arrive while the fields are being
  // filled.
  ready_ = true;
  return TRUE;
}

void CRangeDlg::showLevels() {
  if (CRangeCtrl* g = control()) {
    SetSpin(*this, kLowEdit, g->levels.low);
    SetSpin(*this, kHighEdit, g->levels.high);
    g->update();
  }
}

void CRangeDlg::preview() {
  // The levels go into the context first, because the callback reads them from there.
  if (CRangeCtrl* g = control()) c_.low = g->levels.low, c_.high = g->levels.high;
  if (c_.preview) c_.preview(c_);
}

void CRangeDlg::typed(int which) {
  CRangeCtrl* g = control();
  if (!ready_ || !g) return;
  const std::optional<int> v = LeadingNumber(GetDlgItemText(which == 0 ? kLowEdit : kHighEdit));
  // No leading number, as in a field just emptied, leaves the text alone so that the user can go
  // on typing.
  if (!v) return;
  // A number above 255 is overwritten with the current level: 300 typed while high is 255 shows
  // 255 again.
  if (*v > 255) return showLevels();
  // Set may swap the levels: with low 20, typing 0 as high gives 0 and 20. Hence both fields are
  // rewritten afterwards. An unchanged level stops here and costs no preview.
  if (!g->levels.Set(which, *v)) return;
  showLevels();
  preview();
}

void CRangeDlg::OnReset() {
  CRangeCtrl* g = control();
  if (!g || (g->levels.low == 0 && g->levels.high == 255)) return;
  g->levels.low = 0;
  g->levels.high = 255;
  showLevels();
  preview();
}

void CRangeDlg::OnBestFit() {
  if (!c_.automatic) return;
  c_.automatic(c_);
  // The callback has already changed the image, so the graph only takes over the levels and
  // preview() is not called.
  if (CRangeCtrl* g = control()) g->levels.low = c_.low, g->levels.high = c_.high;
  showLevels();
}

void CRangeDlg::OnInvert() {
  // The levels stay as they are, and the next preview of them replaces the inverted picture.
  if (c_.invert) c_.invert(c_);
}

void CRangeDlg::OnOK() {
  if (CRangeCtrl* g = control()) c_.low = g->levels.low, c_.high = g->levels.high;
  EndDialog(IDOK);
}

// ---- threshold ----

CThresholdCtrl::CThresholdCtrl(ThresholdDialogContext& c) : CLevelGraph(c.histograms, c.grey != 0), level(c.level) {}

void CThresholdCtrl::drawMarkers(QPainter& p) { marker(p, level); }

void CThresholdCtrl::mousePressEvent(QMouseEvent* e) {
  // The press counts within zone() pixels on either side of the level, the same test that sets the
  // hover cursor.
  if (e->button() == Qt::LeftButton && std::abs(e->pos().x() - plot().X(level)) <= zone()) dragging = true;
}

void CThresholdCtrl::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging) {
    setCursor(std::abs(e->pos().x() - plot().X(level)) <= zone() ? Qt::SizeHorCursor : Qt::ArrowCursor);
    return;
  }
  // The pointer may leave the plot during a drag; the clamp then holds the level at 0 or 255.
  const int v = std::clamp(plot().LevelAt(e->pos().x()), 0, 255);
  // Moves within one level end here, which saves rebuilding the image for each pixel of travel.
  if (v == level) return;
  level = v;
  update();
  if (changed) changed();
}

GL_MESSAGE_MAP(CThresholdDlg, CDialog, [](MessageMapOf<CThresholdDlg>& m) {
  m.Command(kBestFit, &CThresholdDlg::OnBestFit).Notify(kLowEdit, EN_CHANGE, &CThresholdDlg::typed);
})

CThresholdDlg::CThresholdDlg(ThresholdDialogContext& c, QWidget* parent) : CDialog(icids::kDlgThreshold, parent), c_(c) {
  setMinimumSize(550, 160);
}

CThresholdCtrl* CThresholdDlg::control() const { return dynamic_cast<CThresholdCtrl*>(Control(kGraph)); }

BOOL CThresholdDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!c_.automatic) GetDlgItem(kBestFit).ShowWindow(0);
  if (CThresholdCtrl* g = control()) g->changed = [this, g] {
    c_.level = g->level;
    SetSpin(*this, kLowEdit, g->level);
    if (c_.preview) c_.preview(c_);
  };
  show();
  ready_ = true;
  // The dialog opens with the automatic level previewed.
  if (c_.automatic) OnBestFit();
  return TRUE;
}

// Inside this class show() means this refresh of the field and the graph, not the opening of a
// window.
void CThresholdDlg::show() {
  if (CThresholdCtrl* g = control()) {
    SetSpin(*this, kLowEdit, g->level);
    g->update();
  }
}

void CThresholdDlg::typed() {
  CThresholdCtrl* g = control();
  if (!ready_ || !g) return;
  const std::optional<int> v = LeadingNumber(GetDlgItemText(kLowEdit));
  if (!v) return;
  if (*v > 255) return show();
  if (*v == g->level) return;
  g->level = *v;
  // Graph and context are both set before the preview, which thresholds at the context's level.
  c_.level = *v;
  show();
  if (c_.preview) c_.preview(c_);
}

void CThresholdDlg::OnBestFit() {
  if (!c_.automatic) return;
  c_.automatic(c_);
  if (CThresholdCtrl* g = control()) g->level = c_.level;
  show();
}

void CThresholdDlg::OnOK() {
  if (CThresholdCtrl* g = control()) c_.level = g->level;
  EndDialog(IDOK);
}

// ---- the commands ----

namespace {

// The image as it was when the command started: every preview starts from it, and Cancel puts it back.
class Backup {
 public:
  // Converts to false when there is no image or the copy failed; the commands then return 0 before
  // touching anything.
  explicit Backup(void** slot) : slot_(slot), copy_(slot && *slot ? PackedDib::CopyOf(*slot) : PackedDib()) {}
  explicit operator bool() const { return static_cast<bool>(copy_); }
  // The slot holds the backup again (copied over it when the sizes agree, else a fresh block).
  bool Restore() {
    if (!copy_ || !slot_) return false;
    const size_t n = copy_.contentSize();
    // Equal sizes allow copying in place, which keeps the block's address. A black-and-white
    // preview differs in size: 32 by 16 pixels take 1536 bytes at 24 bits but 64 at 1 bit, so
    // going back needs a new block.
    if (*slot_ && DibContentSize(*slot_) == n) {
      std::memcpy(*slot_, copy_.get(), n);
      return true;
    }
    PackedDib fresh = PackedDib::CopyOf(copy_.get());
    // The old block is freed only once the new one exists, so a failed copy leaves the slot's
    // image in place.
    if (!fresh) return false;
    std::free(*slot_);
    *slot_ = fresh.release();
    return true;
  }

 private:
  void** slot_;
  PackedDib copy_;
};

void Refresh(CScopeView* v) {
  if (v) v->OnImageChanged(0);
}

}  // namespace

int AdjustRangeWithUndo(void** slot, CScopeView* view) {
  if (!slot || !*slot) return 0;
  Backup backup(slot);
  if (!backup) return 0;
  RangeDialogContext c = MakeRangeContext(*slot);
  // The callbacks capture locals by reference, which holds because the dialog is modal and ends
  // before this function does.
  c.preview = [&](RangeDialogContext& r) {
    if (backup.Restore()) DibStretchRange(*slot, r.low, r.high);
    Refresh(view);
  };
  c.automatic = [&](RangeDialogContext& r) {
    if (backup.Restore()) DibAutoRange(*slot, r.low, r.high);
    Refresh(view);
  };
  c.invert = [&](RangeDialogContext&) {
    if (backup.Restore()) DibInvert(*slot);
    Refresh(view);
  };
  CRangeDlg dlg(c, view ? view->window() : nullptr);
  const INT_PTR result = dlg.DoModal();
  // Only the stretch of the image as it was is kept: an inversion previewed is not.
  backup.Restore();
  if (result != IDOK) {
    Refresh(view);
    return 0;
  }
  // Passing copies leaves the levels in c as the dialog set them, for the undo text below.
  int low = c.low, high = c.high;
  if (DibStretchRange(*slot, low, high) != 1) {
    backup.Restore();
    Refresh(view);
    return 0;
  }
  Refresh(view);
  // Pushed after the stretch, so the step records the changed image. Without a view the image
  // still changes but no step is recorded.
  if (view) UndoHistory::Instance().Push(view->m_hWnd, Format(u"%s: %d %d", i18n_string("ids_pdrange"), c.low, c.high), *slot);
  return 1;
}

int BinarizeImageWithUndo(void** slot, CScopeView* view) {
  if (!slot || !*slot) return 0;
  Backup backup(slot);
  if (!backup) return 0;
  ThresholdDialogContext c = MakeThresholdContext(slot);
  // Each preview makes the black-and-white image afresh from the image as it was.
  auto binarise = [&](ThresholdDialogContext& t, bool automatic) {
    if (!backup.Restore()) return;
    // The median is taken after the restore, so it comes from the original image and not from an
    // earlier black-and-white preview.
    if (automatic) t.level = DibMedianLevel(*slot);
    // Takes the slot rather than the image, and the block may be another one afterwards; *slot
    // must be read anew.
    DibThresholdToMono(slot, t.level);
    Refresh(view);
  };
  c.preview = [&](ThresholdDialogContext& t) { binarise(t, false); };
  c.automatic = [&](ThresholdDialogContext& t) { binarise(t, true); };
  CThresholdDlg dlg(c, view ? view->window() : nullptr);
  if (dlg.DoModal() != IDOK) {
    backup.Restore();
    Refresh(view);
    return 0;
  }
  // OK keeps the last preview; made once more at the final level so that the image and the text agree.
  binarise(c, false);
  if (view) UndoHistory::Instance().Push(view->m_hWnd, Format(u"%s: %d", i18n_string("ids_pdbinary"), c.level), *slot);
  return 1;
}

void RegisterRangeTemplates() {
  RegisterDialogTemplate({icids::kDlgRange, "IDD_RANGE", u"Range", [](DialogBuilder& b) {
                            auto* dlg = dynamic_cast<CRangeDlg*>(b.root());
                            // The graph needs the dialog's context when it is built, hence the
                            // cast of the root. Any other root gets an empty widget in its place.
                            b.Custom(kGraph, dlg ? static_cast<QWidget*>(new CRangeCtrl(dlg->context())) : new QWidget);
                            b.BeginRow();
                            b.Label(-1, u"Low");
                            b.Spin(kLowEdit, 0, 255);
                            b.Label(-1, u"High");
                            b.Spin(kHighEdit, 0, 255);
                            b.Stretch();
                            b.Button(kUpdate, u"Update");
                            b.Button(kReset, u"Reset");
                            b.Button(kBestFit, u"Best Fit");
                            b.Button(kInvert, u"Invert");
                            b.EndRow();
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({icids::kDlgThreshold, "IDD_THRESHOLD", u"Binary", [](DialogBuilder& b) {
                            auto* dlg = dynamic_cast<CThresholdDlg*>(b.root());
                            b.Custom(kGraph, dlg ? static_cast<QWidget*>(new CThresholdCtrl(dlg->contextRef())) : new QWidget);
                            b.BeginRow();
                            b.Label(-1, u"Level");
                            b.Spin(kLowEdit, 0, 255);
                            b.Stretch();
                            b.Button(kBestFit, u"Best Fit");
                            b.EndRow();
                            b.OkCancel();
                          }});
}

}  // namespace imagecmd
