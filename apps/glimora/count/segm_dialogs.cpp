/*
 * Two tool windows choose colours in a view's image, one by clicking pixels and one by low and
 * high marks on three channel histograms, and paint each choice into that image through
 * SegmLibrary(). The constructor makes its own handle or borrows the one of the count being
 * reopened, and segm() gives whichever is in use. OnInitDialog fills the controls and puts an
 * event filter on the view's viewport, so mouse events there reach the dialog. OK handlers save
 * profile values and set accepted_; the count itself is made or reapplied in the destructors.
 * There the preview has to come off the image before any count runs on it.
 */
#include "count/segm_dialogs.h"

#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>

#include "count/count_dialogs.h"
#include "count/count_ids.h"
#include "count/count_module.h"
#include "i18n/i18n.h"
#include "platform/dpi.h"
#include "platform/winapp.h"
#include "view/scope_view.h"
#include "widgets/controls.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace count {

using namespace cids;

namespace {

constexpr const char16_t* kCubeSection = u"CountColorCubeDlg";
constexpr const char16_t* kHistSection = u"CountHistogramDlg";
// Plain green; it stands for the colour button's automatic choice and is the fallback when the
// button can't be found.
constexpr COLORREF kPreviewAutomatic = 0x00FF00;

// An unsigned number as the edit holds it, or nothing.
std::optional<unsigned> Unsigned(const WString& text) {
  // Surrounding blanks are dropped, so " 42 " gives 42, while "", "-1" and "4x" give nothing. Nine
  // digits are at most 999999999, which fits in 32 bits, so stoul can't throw here.
  const std::string t = WToUtf8(Trim(text));
  if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return static_cast<unsigned>(std::stoul(t));
}

// The histogram of the shown channel (all three when asked) with its two marks.
class HistogramGraph : public QWidget {
 public:
  HistogramGraph() { setMinimumSize(420, 180); }
  bool showAll = true;
  // Null until the dialog's OnInitDialog sets it, because the template creates the graph without
  // knowing its dialog; painting and mouse handling both check for that.
  CCountHistogramDlg* owner_ = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!owner_) return;
    const auto& t = owner_->histogram();
    const int shown = owner_->channel();
    // Starting at 1 keeps the division below valid when the table is all zeros. The peak is taken
    // over rows 1 to 3 even when one channel is shown, so the scale stays the same when the others
    // are switched on or off.
    uint32_t top = 1;
    for (int row = 1; row < 4; ++row)
      for (int i = 0; i < 256; ++i) top = std::max(top, t[static_cast<size_t>(row * 256 + i)]);
    const QColor colours[] = {Qt::blue, Qt::darkGreen, Qt::red};
    for (int c = 0; c < 3; ++c) {
      if (!showAll && c != shown) continue;
      // The table holds the channels in reverse: channel 0 is in row 3, channel 1 in row 2 and
      // channel 2 in row 1. Row 0 is not used.
      const int row = 3 - c;  // row 3 for channel 0
      QColor col = colours[c];
      col.setAlpha(c == shown ? 255 : 90);
      p.setPen(col);
      for (int i = 0; i < 256; ++i) {
        const double v = double(t[static_cast<size_t>(row * 256 + i)]) / top;
        // Values 0 to 255 are spread over the widget's width: at 512 pixels value 100 is drawn at
        // x 200. The marks and the mouse handlers use the same scale, so they have to change
        // together.
        const int x = i * width() / 256;
        // The largest entry leaves one pixel free at the top: at height 180 its line runs from y
        // 179 to y 1.
        p.drawLine(x, height() - 1, x, height() - 1 - static_cast<int>(v * (height() - 2)));
      }
    }
    // The marks are drawn last so that they stay visible over the histogram lines.
    HistogramMarks m;
    owner_->GetMarks(m);
    p.setPen(QPen(Qt::black, 2));
    for (int mark : {int(m.low[static_cast<size_t>(shown)]), int(m.high[static_cast<size_t>(shown)])}) {
      const int x = mark * width() / 256;
      p.drawLine(x, 0, x, height());
    }
  }

  // A press near a mark of the shown channel takes it; moving drags it.
  void mousePressEvent(QMouseEvent* e) override {
    // Cleared first, so that a press with another button or away from both marks ends up dragging
    // nothing.
    dragging_ = false;
    if (!owner_ || e->button() != Qt::LeftButton) return;
    HistogramMarks m;
    owner_->GetMarks(m);
    const auto c = static_cast<size_t>(owner_->channel());
    const int x = e->pos().x();
    // Distances are in widget pixels, measured to where paintEvent draws the marks. At width 512 a
    // mark of 120 is drawn at x 240, so a press from 235 to 245 is near enough to take it.
    const int dl = std::abs(x - m.low[c] * width() / 256), dh = std::abs(x - m.high[c] * width() / 256);
    if (std::min(dl, dh) > kGrab) return;
    dragging_ = true;
    // The pointer's side breaks a tie of marks drawn at one place.
    draggingLow_ = dl < dh || (dl == dh && x <= m.low[c] * width() / 256);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!dragging_ || !owner_ || width() <= 0) return;
    HistogramMarks m;
    owner_->GetMarks(m);
    // Qt keeps sending moves to the pressed widget after the pointer has left it, so x can be
    // negative or beyond the width. Inside, x 240 of 512 gives 240 * 256 / 512 = 120.
    const int value = std::clamp(e->pos().x() * 256 / width(), 0, 255);
    // Drag may exchange the two marks and returns which one the pointer now holds. With marks 10
    // and 200, dragging the low one to 250 gives 200 and 250 and returns false, so the next move
    // goes on with the high mark.
    draggingLow_ = m.Drag(owner_->channel(), draggingLow_, static_cast<unsigned>(value));
    // The changed copy goes back through SetMarks, which also refreshes the edits and the preview
    // and enables OK.
    owner_->SetMarks(m);
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The release position is taken as a last move. This has to come before the flag is cleared,
    // as mouseMoveEvent ignores moves without a drag.
    mouseMoveEvent(e);
    dragging_ = false;
  }

 private:
  // In widget pixels, not histogram values.
  static constexpr int kGrab = 5;
  bool dragging_ = false, draggingLow_ = true;
};

}  // namespace

QIcon PickIcon(bool add) {
  QPixmap p(32, 32);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // A pipette from the lower left to the upper right, its tip at the lower left.
  g.setPen(QPen(Qt::black, 1.5));
  g.setBrush(QColor(200, 220, 255));
  g.drawPolygon(QPolygonF({QPointF(3, 29), QPointF(5, 23), QPointF(17, 11), QPointF(21, 15), QPointF(9, 27)}));
  g.setBrush(QColor(60, 60, 60));
  g.drawEllipse(QPointF(22, 10), 5, 5);
  // The badge: plus to add, minus to remove.
  g.setPen(QPen(add ? QColor(0, 140, 0) : QColor(200, 0, 0), 3.5));
  // Both badges have the horizontal bar; the vertical one below turns it into a plus.
  g.drawLine(QPointF(19, 25), QPointF(31, 25));
  if (add) g.drawLine(QPointF(25, 19), QPointF(25, 31));
  return QIcon(p);
}

void RegisterSegmDialogResources() {
  RegisterDialogTemplate({kDlgCube, "IDD_COUNT_COLORCUBE", u"Color", [](DialogBuilder& b) {
                            b.BeginRow();
                            for (auto [id, add] : {std::pair{kCubeAdd, true}, std::pair{kCubeRemove, false}}) {
                              QPushButton* pick = b.Button(id, u"");
                              // Checkable makes each button stay down, but nothing here makes the
                              // pair exclusive; OnPickMode does that.
                              pick->setCheckable(true);
                              pick->setIcon(PickIcon(add));
                              pick->setIconSize(QSize(ScaleX(16), ScaleY(16)));
                            }
                            QComboBox* avg = b.Combo(kCubeAverage);
                            // The item's index, 0 to 2, is what is stored as neighbourhood and
                            // handed to PackedPixel, so the order of the items matters.
                            avg->addItems({"1*1", "3*3", "5*5"});
                            b.EndRow();
                            b.Label(kCubePixel, u"RGB:");
                            b.BeginGroup(IDC_STATIC, u"Tolerance");
                            for (auto [label, edit, spin] : {std::tuple{u"R:", kCubeTolR, kCubeSpinR}, std::tuple{u"G:", kCubeTolG, kCubeSpinG},
                                                             std::tuple{u"B:", kCubeTolB, kCubeSpinB}}) {
                              b.BeginRow();
                              b.Label(-1, label);
                              QLineEdit* e = b.Edit(edit);
                              // The range 0 to 255 limits the steps of the arrows, not typing: a
                              // typed 999 stays in the edit until the next step.
                              b.Custom(spin, UpDownControl(b.root(), e, 0, 255));
                              b.EndRow();
                            }
                            b.EndGroup();
                            b.BeginRow();
                            b.Custom(kCubePreview, new CColorButton(kPreviewAutomatic, 5));
                            b.Button(kCubeOptions, u"Options...");
                            b.EndRow();
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgHistogram, "IDD_COUNT_HISTORGRAM", u"Histogram", [](DialogBuilder& b) {
                            b.Custom(kHistGraph, new HistogramGraph);
                            b.BeginRow();
                            for (auto [label, edit, spin] : {std::tuple{u"Low:", kHistLow, kHistLowSpin}, std::tuple{u"High:", kHistHigh, kHistHighSpin}}) {
                              b.BeginRow();
                              b.Label(-1, label);
                              QLineEdit* e = b.Edit(edit);
                              b.Custom(spin, UpDownControl(b.root(), e, 0, 255));
                              b.EndRow();
                            }
                            b.Combo(kHistChannel);
                            b.Check(kHistShowAll, u"Show All");
                            b.EndRow();
                            b.BeginRow();
                            b.Custom(kHistPreview, new CColorButton(kPreviewAutomatic, 5));
                            b.Label(kHistPixel, u"RGB:");
                            b.Stretch();
                            b.Button(kHistOptions, u"Options...");
                            b.EndRow();
                            b.OkCancel();
                          }});
}

// ---- the colour cube ----

GL_MESSAGE_MAP(CCountColorCubeDlg, CDialog, [](MessageMapOf<CCountColorCubeDlg>& m) {
  m.Command(kCubeAdd, std::function<void(CCountColorCubeDlg&)>([](CCountColorCubeDlg& d) { d.OnPickMode(kCubeAdd); }))
      .Command(kCubeRemove, std::function<void(CCountColorCubeDlg&)>([](CCountColorCubeDlg& d) { d.OnPickMode(kCubeRemove); }))
      .Command(kCubePreview, &CCountColorCubeDlg::OnPreviewColor)
      .Command(kCubeOptions, &CCountColorCubeDlg::OnOptions)
      .Notify(kCubeAverage, CBN_SELCHANGE, &CCountColorCubeDlg::OnAverage);
  // The id is captured by value because the handler runs long after the loop variable is gone.
  for (int id : {kCubeTolR, kCubeTolG, kCubeTolB})
    m.Notify(id, EN_CHANGE, std::function<void(CCountColorCubeDlg&)>([id](CCountColorCubeDlg& d) { d.OnTolerance(id); }));
})

CCountColorCubeDlg::CCountColorCubeDlg(CScopeView& view, CWinApp& profile, const ViewCount* reopen)
    : CDialog(kDlgCube, &view), view_(&view), profile_(profile) {
  setProperty(CScopeView::kToolWindowProperty, true);
  const char16_t* entries[] = {u"tr", u"tg", u"tb"};
  // OnTolerance accepts typed numbers up to 999 and OnOK stores them as they are, so a stored 999
  // comes back as 255 here.
  for (size_t c = 0; c < 3; ++c) tolerances[c] = std::clamp(profile.GetProfileInt(kCubeSection, entries[c], 10), 0, 255);
  if (reopen) {
    // Borrowed, not owned: the view's count keeps the handle. The member handle stays empty, which
    // makes segm() fall back to this pointer.
    shared_ = reopen->handle.get();
    outline = reopen->outline;
    settings = reopen->settings;
    reopenPreview_ = reopen->preview;
    ClampChoices(outline, settings);
  } else {
    ReadCountOptions(profile, outline, settings);
    // If Init gives no handle, segm() is null: picks and previews then do nothing, and OK opens no
    // count window.
    handle.reset(SegmLibrary().Init(view.Image(), kColorCube));
  }
}

CCountColorCubeDlg::~CCountColorCubeDlg() {
  // A QPointer turns null when the view is destroyed first; then there is no image to restore and
  // no count to make.
  CScopeView* v = view_.data();
  if (v) {
    v->viewport()->removeEventFilter(this);
    // The image as it was before the previews.
    if (segm()) SegmLibrary().Cube(segm(), CubeOperationBlock(0, 0), *v->ImageSlot());
    // The library writes into the image in place, so the view's cached display has to be dropped
    // before the repaint.
    v->ResetDisplayCache();
    v->viewport()->update();
  }
  if (!v) return;
  // The child controls outlive this body, as Qt deletes them in the base destructor, so the
  // preview button can still be read.
  const IpexSegmParams block = MakeSegmParams(outline, settings, previewColor());
  if (shared_) {
    // The view's own count: the new settings, or back to the colours it kept.
    if (accepted_) {
      ApplyCount(*v, block, outline, settings, previewColor());
    } else {
      // Picks made in this dialog went into the handle the view goes on using, so they have to be
      // taken back there before the count is applied again.
      SegmLibrary().Cube(shared_, CubeOperationBlock(4, 0), nullptr);
      ReapplyCount(*v);
    }
  } else if (accepted_ && handle) {
    // Ownership of the handle, with the picks gathered in it, passes to the new count window.
    // Without OK it is released together with the dialog.
    OpenCountWindow(*v, kColorCube, std::move(handle), block, outline, settings, previewColor());
  }
}

CColorButton* CCountColorCubeDlg::previewButton() const { return dynamic_cast<CColorButton*>(Control(kCubePreview)); }
COLORREF CCountColorCubeDlg::previewColor() const {
  const CColorButton* b = previewButton();
  return b ? b->EffectiveColor() : kPreviewAutomatic;
}

BOOL CCountColorCubeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The default index 1 is the 3*3 entry; the clamp keeps a stray stored number from selecting an
  // entry that doesn't exist.
  neighbourhood = std::clamp(profile_.GetProfileInt(kCubeSection, u"average", 1), 0, 2);
  ControlAs<QComboBox>(kCubeAverage)->setCurrentIndex(neighbourhood);
  const int ids[] = {kCubeTolR, kCubeTolG, kCubeTolB};
  for (size_t c = 0; c < 3; ++c) {
    ControlAs<QLineEdit>(ids[c])->setMaxLength(3);
    SetDlgItemInt(ids[c], tolerances[c]);
  }
  // A reopened count shows its own preview colour, a new one the colour last accepted.
  const int stored = shared_ ? static_cast<int>(reopenPreview_) : profile_.GetProfileInt(kCubeSection, u"zcolor", static_cast<int>(kPreviewAutomatic));
  // The profile holds the effective colour, so a green chosen by hand that equals the automatic
  // one comes back as automatic.
  if (CColorButton* b = previewButton()) b->SetColor(static_cast<COLORREF>(stored) == kPreviewAutomatic ? CColorButton::kAutomatic : static_cast<COLORREF>(stored));
  // Nothing is selected yet; a successful pick or accepted options enable it.
  GetDlgItem(IDOK).EnableWindow(FALSE);
  if (shared_ && view_) OnPreviewColor();  // the kept selection shows in the preview colour
  CheckDlgButton(kCubeAdd, 1);
  CheckDlgButton(kCubeRemove, 0);
  if (view_) {
    view_->viewport()->installEventFilter(this);
    // Without tracking Qt sends moves only while a button is down, and the colour under the
    // pointer would not follow it.
    view_->viewport()->setMouseTracking(true);
  }
  // Set last, because filling the tolerance edits above raises the same change notifications as
  // typing does.
  initialised_ = true;
  return TRUE;
}

void CCountColorCubeDlg::OnPickMode(UINT id) {
  // A click toggles a checkable button, so a second click on the pressed one would release it.
  // Setting both states each time keeps exactly one down.
  CheckDlgButton(kCubeAdd, id == static_cast<UINT>(kCubeAdd) ? 1 : 0);
  CheckDlgButton(kCubeRemove, id == static_cast<UINT>(kCubeRemove) ? 1 : 0);
}

void CCountColorCubeDlg::OnAverage() {
  neighbourhood = std::clamp(ControlAs<QComboBox>(kCubeAverage)->currentIndex(), 0, 2);
  // Stored at once, so the choice survives a cancel, while the tolerances wait for OK.
  profile_.WriteProfileInt(kCubeSection, u"average", neighbourhood);
}

void CCountColorCubeDlg::OnTolerance(UINT id) {
  if (!initialised_) return;
  const size_t c = id == static_cast<UINT>(kCubeTolR) ? 0 : id == static_cast<UINT>(kCubeTolG) ? 1 : 2;
  const std::optional<unsigned> v = Unsigned(GetDlgItemText(static_cast<int>(id)));
  // Empty or non-digit text brings the message, and the previous tolerance stays in force.
  if (!v) {
    GotoDlgCtrl(static_cast<int>(id));
    AfxMessageBox(i18n_string("ids_inputv"), MB_OK | MB_ICONERROR);
    return;
  }
  // Kept as typed, even above 255. It takes effect with the next pick; colours already picked are
  // not recalculated.
  tolerances[c] = static_cast<int>(*v);
}

void CCountColorCubeDlg::OnPreviewColor() {
  CScopeView* v = view_.data();
  if (!v || !segm()) return;
  // Operation 2 shows the present selection in the new colour without adding or removing a pick.
  SegmLibrary().Cube(segm(), CubeOperationBlock(2, previewColor()), *v->ImageSlot());
  v->ResetDisplayCache();
  v->viewport()->update();
}

void CCountColorCubeDlg::OnOptions() {
  const CScopeView* v = view_.data();
  CCountOptionsDlg dlg(v ? v->resolution() : 0, outline, settings, profile_, this);
  // The options dialog works on its own outline and settings, so cancelling it leaves the ones
  // here as they were.
  if (dlg.DoModal() != IDOK) return;
  outline = dlg.outline;
  settings = dlg.settings;
  GetDlgItem(IDOK).EnableWindow(TRUE);
}

void CCountColorCubeDlg::ShowPixelColor(uint32_t packed) { SetDlgItemText(kCubePixel, PixelColorText(packed)); }

void CCountColorCubeDlg::PickAt(POINT client) {
  CScopeView* v = view_.data();
  if (!v || !segm()) return;
  POINT image = client;
  // Converts the point in place and fails when it lies outside the image.
  if (!v->ClientToImage(image)) return;
  // The colour is asked of the handle and not of the view's image, where earlier picks already
  // show in the preview colour.
  const uint32_t packed = PackedPixel(segm(), image.x, image.y, neighbourhood);
  // A set top byte marks "no colour". In a real one the low byte is the first channel: 0x00302010
  // is 16, 32, 48.
  if (packed & 0xFF000000u) return;
  SegmLibrary().Cube(segm(), CubePickBlock(packed, tolerances, IsDlgButtonChecked(kCubeAdd) != 0, previewColor()),
                     *v->ImageSlot());
  v->ResetDisplayCache();
  v->viewport()->update();
  GetDlgItem(IDOK).EnableWindow(TRUE);
}

void CCountColorCubeDlg::OnOK() {
  const char16_t* entries[] = {u"tr", u"tg", u"tb"};
  for (size_t c = 0; c < 3; ++c) profile_.WriteProfileInt(kCubeSection, entries[c], tolerances[c]);
  profile_.WriteProfileInt(kCubeSection, u"zcolor", static_cast<int>(previewColor()));
  // Has to be set before DestroyWindow, since the destructor tells OK from cancel by this flag.
  accepted_ = true;
  DestroyWindow();
}

bool CCountColorCubeDlg::eventFilter(QObject* watched, QEvent* event) {
  CScopeView* v = view_.data();
  if (!v || watched != v->viewport()) return CDialog::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    const QPoint at = static_cast<QMouseEvent*>(event)->pos();
    PickAt(POINT{at.x(), at.y()});
    // The press is consumed, so the view doesn't also act on a click meant as a pick.
    return true;
  }
  if (event->type() == QEvent::MouseMove && segm()) {
    const QPoint at = static_cast<QMouseEvent*>(event)->pos();
    POINT image{at.x(), at.y()};
    // Off the image the "no colour" value leaves the label with its bare "RGB: " prefix. The move
    // itself is passed on to the view.
    ShowPixelColor(v->ClientToImage(image) ? PackedPixel(segm(), image.x, image.y, neighbourhood) : 0xFF000000u);
  }
  return false;
}

// ---- the histograms ----

GL_MESSAGE_MAP(CCountHistogramDlg, CDialog, [](MessageMapOf<CCountHistogramDlg>& m) {
  m.Command(kHistPreview, &CCountHistogramDlg::OnPreviewColor)
      .Command(kHistOptions, &CCountHistogramDlg::OnOptions)
      .Command(kHistShowAll, std::function<void(CCountHistogramDlg&)>([](CCountHistogramDlg& d) {
        if (auto* g = dynamic_cast<HistogramGraph*>(d.Control(kHistGraph))) {
          g->showAll = d.IsDlgButtonChecked(kHistShowAll) != 0;
          g->update();
        }
      }))
      .Notify(kHistChannel, CBN_SELCHANGE, std::function<void(CCountHistogramDlg&)>([](CCountHistogramDlg& d) {
        d.SelectChannel(d.ControlAs<QComboBox>(kHistChannel)->currentIndex());
      }));
})

CCountHistogramDlg::CCountHistogramDlg(CScopeView& view, bool rgb, CWinApp& profile, const ViewCount* reopen)
    : CDialog(kDlgHistogram, &view), view_(&view), profile_(profile), rgb_(rgb) {
  setProperty(CScopeView::kToolWindowProperty, true);
  if (reopen) {
    shared_ = reopen->handle.get();
    // The mode of the existing count wins over the constructor's rgb argument.
    rgb_ = reopen->mode == kHistogramRgb;
    outline = reopen->outline;
    settings = reopen->settings;
    reopenPreview_ = reopen->preview;
    ClampChoices(outline, settings);
    // The marks of the stored block: lows of channels 0-2, highs = low + span.
    for (size_t c = 0; c < 3; ++c) {
      marks_.low[c] = static_cast<uint16_t>(std::clamp(reopen->params.value[c], 0, 255));
      // A stored value of 10 with span 80 gives the marks 10 and 90. The count block has channel 0
      // first, unlike the preview block, which starts with channel 2.
      marks_.high[c] = static_cast<uint16_t>(std::clamp(reopen->params.value[c] + reopen->params.span[c], 0, 255));
    }
  } else {
    ReadCountOptions(profile, outline, settings);
    handle.reset(SegmLibrary().Init(view.Image(), rgb ? kHistogramRgb : kHistogramHsv));
  }
}

CCountHistogramDlg::~CCountHistogramDlg() {
  CScopeView* v = view_.data();
  if (v) {
    v->viewport()->removeEventFilter(this);
    // Marks over the full range with colour 0 put the image back, as operation 0 does for the
    // colour cube.
    HistogramMarks full;
    full.low = {0, 0, 0, 0};
    full.high = {255, 255, 255, 255};
    if (segm()) SegmLibrary().Binary(segm(), HistogramPreviewBlock(full, 0), *v->ImageSlot());
    v->ResetDisplayCache();
    v->viewport()->update();
  }
  if (v && shared_) {
    if (accepted_) ApplyCount(*v, HistogramCountBlock(marks_, outline, settings, previewColor()), outline, settings, previewColor());
    else ReapplyCount(*v);
    // A reopened count stays in its own window, so the code below that opens a new one must not
    // run.
    return;
  }
  if (accepted_ && v) {
    // The count takes a fresh handle of the same mode; this one goes with the dialog.
    const int mode = rgb_ ? kHistogramRgb : kHistogramHsv;
    // Init reads the view's image, so this has to follow the restoring above; otherwise the
    // preview colour would be counted as part of the image. If it fails, no window opens.
    SegmHandle fresh(SegmLibrary().Init(v->Image(), mode));
    if (fresh)
      OpenCountWindow(*v, mode, std::move(fresh), HistogramCountBlock(marks_, outline, settings, previewColor()), outline,
                      settings, previewColor());
  }
}

CColorButton* CCountHistogramDlg::previewButton() const { return dynamic_cast<CColorButton*>(Control(kHistPreview)); }
COLORREF CCountHistogramDlg::previewColor() const {
  const CColorButton* b = previewButton();
  return b ? b->EffectiveColor() : kPreviewAutomatic;
}

BOOL CCountHistogramDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Until this is set the graph paints plain white and ignores the mouse.
  if (auto* g = dynamic_cast<HistogramGraph*>(Control(kHistGraph))) g->owner_ = this;
  // A step of an up-down control takes the edit's number as the mark at once.
  for (auto [spin, low] : {std::pair{kHistLowSpin, true}, std::pair{kHistHighSpin, false}})
    if (QWidget* w = Control(spin))
      for (QToolButton* b : w->findChildren<QToolButton*>())
        QObject::connect(b, &QToolButton::clicked, this, [this, low = low] { ApplyEditMark(low); });
  auto* channels = ControlAs<QComboBox>(kHistChannel);
  // The item's index is the channel number, so channel 0 is blue or hue and channel 2 is red or
  // the last HSV entry.
  for (const char* k : rgb_ ? std::array{"ids_blue", "ids_green", "ids_red"} : std::array{"ids_hue", "ids_sat", "ids_counthisv"})
    channels->addItem(WToQt(i18n_string(k)));
  for (int id : {kHistLow, kHistHigh}) {
    ControlAs<QLineEdit>(id)->setMaxLength(3);
    // Return takes the mark and goes no further (it would end the dialog as its default button).
    ControlAs<QLineEdit>(id)->installEventFilter(this);
  }
  // These stay as the high marks when there is no handle to ask.
  int first = 255, second = 255, third = 255;
  if (segm()) {
    // The library fills three rows of 256 from row 1 on, which is where the graph looks for them.
    if (rgb_) SegmLibrary().HistogramRgb(segm(), table_.data() + 256, &first, &second, &third);
    else SegmLibrary().HistogramHsv(segm(), table_.data() + 256, &first, &second, &third);
  }
  if (!shared_) {  // a reopened dialog keeps the view's marks
    // The results come in the table's order, so the first belongs to channel 2 and the third to
    // channel 0.
    marks_.high[2] = static_cast<uint16_t>(first & 0xFFFF);
    marks_.high[1] = static_cast<uint16_t>(second & 0xFFFF);
    marks_.high[0] = static_cast<uint16_t>(third & 0xFFFF);
  }
  const int stored = shared_ ? static_cast<int>(reopenPreview_) : profile_.GetProfileInt(kHistSection, u"zcolor", static_cast<int>(kPreviewAutomatic));
  if (CColorButton* b = previewButton()) b->SetColor(static_cast<COLORREF>(stored) == kPreviewAutomatic ? CColorButton::kAutomatic : static_cast<COLORREF>(stored));
  // RGB and HSV remember their last channel separately.
  channel_ = std::clamp(profile_.GetProfileInt(kHistSection, rgb_ ? u"RgbChannel" : u"HsvChannel", 0), 0, 2);
  channels->setCurrentIndex(channel_);
  CheckDlgButton(kHistShowAll, profile_.GetProfileInt(kHistSection, u"ShowAll", 1) ? 1 : 0);
  if (auto* g = dynamic_cast<HistogramGraph*>(Control(kHistGraph))) g->showAll = IsDlgButtonChecked(kHistShowAll) != 0;
  SetDlgItemText(kHistPixel, PixelColorText(0xFF000000u, !rgb_));
  if (view_) {
    view_->viewport()->installEventFilter(this);
    view_->viewport()->setMouseTracking(true);
  }
  UpdatePreview();
  // A new count can be accepted with the marks it starts with; a reopened one needs a change
  // first.
  GetDlgItem(IDOK).EnableWindow(!shared_);
  return TRUE;
}

void CCountHistogramDlg::SetMarks(const HistogramMarks& m) {
  // Small drags often stay on the same value; leaving here spares a library call and keeps OK
  // disabled while nothing has changed.
  if (m == marks_) return;
  marks_ = m;
  GetDlgItem(IDOK).EnableWindow(TRUE);
  UpdatePreview();
}

void CCountHistogramDlg::ApplyEditMark(bool low) {
  const std::optional<unsigned> v = Unsigned(GetDlgItemText(low ? kHistLow : kHistHigh));
  // Text that isn't a number is ignored without a message, and the mark stays.
  if (!v) return;
  HistogramMarks m = marks_;
  // Apply clamps to 255 and exchanges marks that end up reversed: with a high mark of 150, a typed
  // low of 200 gives 150 and 200. The edits then show the exchanged pair.
  m.Apply(channel_, low, *v);
  SetMarks(m);
  if (QWidget* g = Control(kHistGraph)) g->update();
}

void CCountHistogramDlg::SelectChannel(int c) {
  // A combo box without a selection reports -1.
  if (c < 0 || c > 2) return;
  channel_ = c;
  profile_.WriteProfileInt(kHistSection, rgb_ ? u"RgbChannel" : u"HsvChannel", c);
  // The marks haven't changed, but both edits must now show those of the new channel.
  UpdatePreview();
  if (QWidget* g = Control(kHistGraph)) g->update();
}

void CCountHistogramDlg::UpdatePreview() {
  const auto c = static_cast<size_t>(channel_);
  for (auto [id, value] : {std::pair{kHistLow, marks_.low[c]}, std::pair{kHistHigh, marks_.high[c]}}) {
    const WString text = Format(u"%u", static_cast<unsigned>(value));
    // Text that already matches is left alone, since setting it again would move the cursor.
    if (GetDlgItemText(id) != text) SetDlgItemText(id, text);
  }
  CScopeView* v = view_.data();
  if (!v || !segm()) return;
  // The block carries the marks of all three channels, so the preview doesn't depend on which one
  // is shown.
  SegmLibrary().Binary(segm(), HistogramPreviewBlock(marks_, previewColor()), *v->ImageSlot());
  v->ResetDisplayCache();
  v->viewport()->update();
}

void CCountHistogramDlg::OnPreviewColor() {
  // A new colour counts as a change, so a reopened count can be accepted with nothing else
  // altered.
  GetDlgItem(IDOK).EnableWindow(TRUE);
  UpdatePreview();
}

void CCountHistogramDlg::OnOptions() {
  const CScopeView* v = view_.data();
  CCountOptionsDlg dlg(v ? v->resolution() : 0, outline, settings, profile_, this);
  if (dlg.DoModal() != IDOK) return;
  outline = dlg.outline;
  settings = dlg.settings;
  GetDlgItem(IDOK).EnableWindow(TRUE);
}

void CCountHistogramDlg::OnOK() {
  // The marks are not saved in the profile; they reach the count through marks_ in the destructor.
  profile_.WriteProfileInt(kHistSection, u"ShowAll", IsDlgButtonChecked(kHistShowAll) ? 1 : 0);
  profile_.WriteProfileInt(kHistSection, u"zcolor", static_cast<int>(previewColor()));
  accepted_ = true;
  DestroyWindow();
}

bool CCountHistogramDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == Control(kHistLow) || watched == Control(kHistHigh))) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ApplyEditMark(watched == Control(kHistLow));
      return true;
    }
    // Other keys go on to the edit, so typing works as usual and the mark waits for Return or a
    // step of the arrows.
    return false;
  }
  CScopeView* v = view_.data();
  if (!v || watched != v->viewport()) return CDialog::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    return true;  // clicks on the image do nothing while the dialog is open
  if (event->type() == QEvent::MouseMove && segm()) {
    const QPoint at = static_cast<QMouseEvent*>(event)->pos();
    POINT image{at.x(), at.y()};
    // Index 0 reads the single pixel without averaging. Off the image the label keeps its last
    // colour.
    if (v->ClientToImage(image)) SetDlgItemText(kHistPixel, PixelColorText(PackedPixel(segm(), image.x, image.y, 0), !rgb_));
  }
  return false;
}

}  // namespace count
