/*
 * Runs the modal histogram window: OnInitDialog counts the levels once, the graph paints them as
 * bars and the strip shows a gradient beneath. The graph's mouse handlers pass x positions to the
 * dialog's HistogramPointer, which turns them into texts, and ShowReadouts copies those into the
 * value fields. The chosen channel lives in the dialog: channelChanged stores it, tells the
 * pointer and repaints, and both widgets read it back through dlg_. The template registered at the
 * end builds the widgets and ties them to their dialog.
 */
#include "imagecmd/histogram_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>

#include "i18n/i18n.h"
#include "image/dib.h"
#include "imagecmd/dialog_rows.h"
#include "imagecmd/imagecmd_ids.h"
#include "widgets/resource.h"

namespace imagecmd {

namespace {

constexpr int kChannelList = 1143, kGraph = 1088, kStrip = 1014, kLevel = 1021, kCount = 1033, kTotal = 1096,
              kPercent = 1105;

// A sunken frame round the widget; what lies inside it.
QRect SunkenFrame(QPainter& p, const QWidget& w) {
  const QRect r = w.rect();
  const QPalette& pal = w.palette();
  p.setPen(pal.color(QPalette::Dark));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(pal.color(QPalette::Light));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  // One pixel off each side, so the inside is width() - 2 wide, the same figure that inner() gives
  // the pointer.
  const QRect inside = r.adjusted(1, 1, -1, -1);
  p.fillRect(inside, pal.color(QPalette::Button));
  return inside;
}

}  // namespace

// ---- the graph ----

CHisGraph::CHisGraph(CHisDlg* dlg) : dlg_(dlg) {
  // 258 less the two frame pixels leaves 256 columns, one for each level; a narrower graph would
  // skip levels.
  setMinimumSize(258, 130);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Without tracking, Qt sends moves only while a button is down, and Hover would not run.
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
}

void CHisGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = SunkenFrame(p, *this);
  const int row = ChannelRow(dlg_->Channel());
  const LevelCounts& c = dlg_->counts();
  const double w = r.width(), h = r.height();
  for (int i = 0; i < w; ++i) {
    // Scaled to the channel's own maximum, so its tallest bar fills the graph: in 128 pixels, a
    // count of 100 under a maximum of 400 gives 32, drawn from 96 down.
    const int f = BarHeight(c.counts[row][ColumnLevel(i, w)], h, c.maxima[row]);
    if (f > 0) p.fillRect(r.left() + i, r.top() + static_cast<int>(h - f), 1, f, Qt::black);
  }
  // The dragged range, until the button goes up.
  if (pressX_ >= 0) {
    // The band covers the width of the last level too, and shows even for a click without
    // movement. With inner() at 598 a level is 2 pixels, so a press at 40 dragged to 30 covers 30
    // up to 42.
    const int a = std::min(pressX_, dragX_), b = std::max(pressX_, dragX_) + std::max(inner() / 255, 1);
    // XOR with white inverts what is beneath, so the bars stay visible inside the band.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(a, r.top(), b - a, r.height(), Qt::white);
  }
}

void CHisGraph::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // From here pressX_ >= 0 means that a drag is running; the paint, move and leave handlers test
  // it.
  pressX_ = dragX_ = e->pos().x();
  dlg_->pointer().Press(e->pos().x(), inner());
  dlg_->ShowReadouts();
  update();
}

void CHisGraph::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton && pressX_ >= 0) {
    // Clamped for the band only; Drag takes the raw x and clamps it itself.
    dragX_ = std::clamp(e->pos().x(), 0, inner());
    dlg_->pointer().Drag(e->pos().x(), inner());
    update();
  } else {
    dlg_->pointer().Hover(e->pos().x(), inner());
  }
  dlg_->ShowReadouts();
}

void CHisGraph::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressX_ = dragX_ = -1;
  dlg_->pointer().Release();
  dlg_->ShowReadouts();
  update();
}

void CHisGraph::leaveEvent(QEvent*) {
  // A drag that leaves the widget keeps its range and texts until the button goes up.
  if (pressX_ >= 0) return;
  dlg_->pointer().Release();
  dlg_->ShowReadouts();
}

// ---- the strip ----

CRefGraph::CRefGraph(CHisDlg* dlg) : dlg_(dlg) {
  setFixedHeight(16);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CRefGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = SunkenFrame(p, *this);
  const auto w = static_cast<float>(r.width());
  const int channel = dlg_->Channel();
  for (int i = 0; i < r.width(); ++i) {
    const int v = StripLevel(i, w);
    const QColor c = channel == 1 ? QColor(v, 0, 0) : channel == 2 ? QColor(0, v, 0) : channel == 3 ? QColor(0, 0, v) : QColor(v, v, v);
    p.fillRect(r.left() + i, r.top(), 1, r.height(), c);
  }
}

// ---- the dialog ----

GL_MESSAGE_MAP(CHisDlg, CDialog,
               [](MessageMapOf<CHisDlg>& m) { m.Notify(kChannelList, CBN_SELCHANGE, &CHisDlg::channelChanged); })

CHisDlg::CHisDlg(const void* image, QWidget* parent) : CDialog(icids::kDlgHistogram, parent), image_(image) {
  if (image_) {
    const BITMAPINFOHEADER* h = DibHeader(image_);
    // biHeight is negative in a top-down bitmap, hence the absolute value.
    total_ = static_cast<int32_t>(static_cast<int64_t>(h->biWidth) * std::abs(h->biHeight));
  }
  // pointer_ was built with a total of 0, so the real one has to follow here.
  pointer_.SetTotal(total_);
}

BOOL CHisDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Assigned in place: pointer_ holds a reference to counts_ and sees the new numbers.
  counts_ = CountLevels(image_);
  SetDlgItemInt(kTotal, total_);
  if (auto* c = ControlAs<QComboBox>(kChannelList)) {
    const QSignalBlocker quiet(c);
    c->clear();
    // The order matters, as the list index is the channel number that ChannelRow and the strip's
    // colours expect.
    for (const char* key : {"ids_pdluminosity", "ids_red", "ids_green", "ids_blue"}) c->addItem(WToQt(i18n_string(key)));
    c->setCurrentIndex(0);
  }
  channel_ = 0;
  pointer_.SetChannel(0);
  return TRUE;
}

void CHisDlg::channelChanged() {
  auto* c = ControlAs<QComboBox>(kChannelList);
  // The index is -1 when nothing is selected; the same channel again needs no repaint.
  if (!c || c->currentIndex() == channel_ || c->currentIndex() < 0) return;
  channel_ = c->currentIndex();
  pointer_.SetChannel(channel_);
  update();
  if (QWidget* g = Control(kGraph)) g->update();
  if (QWidget* s = Control(kStrip)) s->update();
}

void CHisDlg::ShowReadouts() {
  SetDlgItemText(kLevel, pointer_.levelText);
  SetDlgItemText(kCount, pointer_.countText);
  SetDlgItemText(kPercent, pointer_.percentText);
}

void ShowHistogramDialog(const void* image, QWidget* parent) {
  if (!image) return;
  // The dialog keeps only the pointer, so the image must stay alive until DoModal returns.
  CHisDlg dlg(image, parent);
  dlg.DoModal();
}

void RegisterHistogramTemplate() {
  RegisterDialogTemplate({icids::kDlgHistogram, "IDD_HISTOGRAM", u"Histogram", [](DialogBuilder& b) {
                            // Under a root that is not a CHisDlg, plain widgets take the two
                            // places, since the graph and the strip read from the dialog when they
                            // paint.
                            auto* dlg = dynamic_cast<CHisDlg*>(b.root());
                            b.BeginGroup(-1, u"Channel");
                            b.Combo(kChannelList);
                            b.EndGroup();
                            b.Custom(kGraph, dlg ? static_cast<QWidget*>(new CHisGraph(dlg)) : new QWidget);
                            b.Custom(kStrip, dlg ? static_cast<QWidget*>(new CRefGraph(dlg)) : new QWidget);
                            for (auto [label, labelId, value] : {std::tuple{u"Level:", 1141, kLevel}, std::tuple{u"Count:", 1177, kCount},
                                                                 std::tuple{u"Percentile:", 1182, kPercent},
                                                                 std::tuple{u"Pixels:", 1145, kTotal}})
                              LabeledRow(b, label, [&, value = value] { b.Label(value, u"")->setMinimumWidth(120); }, labelId, 90);
                            b.OkCancel();
                          }});
}

}  // namespace imagecmd
