/*
 * Runs the image filters' dialogs: slider positions become a FilterCall, which is tried on the
 * visible piece of the image as a preview and, at OK, run on a copy of the whole image. CFilterDlg
 * carries the common course: OnInitDialog sets the sliders, makes the preview runner and calls
 * Begin; a released slider leads to Preview, and the finished piece is announced by a posted
 * message. OnOK and OnCancel end the previews before they refresh the view and close. Derived
 * dialogs supply slider ranges and Filter, and the templates at the end must use the same control
 * ids.
 */
#include "filters/filter_dialogs.h"

#include <QLabel>
#include <QRadioButton>
#include <QSlider>

#include "filters/filter_args.h"
#include "filters/filter_library.h"
#include "filters/filters_ids.h"
#include "platform/message.h"
#include "shell/progress.h"
#include "i18n/i18n.h"
#include "shell/undo.h"
#include "view/scope_view.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace filters {

using namespace fids;

void RefreshViewImage(CScopeView* view) {
  if (view) view->OnImageChanged(0);
}

// A result of zero or above has no key and shows nothing, so callers may pass a code on without
// testing it first.
void ShowFilterError(int result) {
  if (const char* key = FilterErrorKey(result)) AfxMessageBox(i18n_string(key), MB_OK | MB_ICONWARNING);
}

// The filter writes into a packed copy, and the view gets that copy only after a result of zero or
// above. A failure shows its message and returns false; cancelling returns false without one.
bool ApplyFilterToView(CScopeView& view, FilterCall call) {
  PackedDib copy = PackedDib::CopyOf(view.Image());
  if (!copy) {
    ShowFilterError(-2);
    return false;
  }
  auto job = std::make_shared<ProcessContextBase>();
  // Shared between this function and the worker's, which writes the result that is read below
  // after the progress dialog returns.
  auto code = std::make_shared<int>(0);
  void* block = copy.get();
  job->SetWorker([block, call = std::move(call), code](ProcessContextBase& j) {
    j.ReportProgress(0);
    *code = call(block);
    j.ReportProgress(101);
  });
  if (!RunWithProgress(job, view.window())) return false;  // cancelled: the copy goes, the image stays
  if (*code < 0) {
    ShowFilterError(*code);
    return false;
  }
  view.ReplaceImage(std::move(copy), {}, -1, 0);
  return true;
}

// ---- the common dialog ----

GL_MESSAGE_MAP(CFilterDlg, CDialog, [](MessageMapOf<CFilterDlg>& m) {
  // WM_HSCROLL is sent by the dialog itself when a slider is released; kMsgPreviewReady is posted
  // by the preview runner's callback.
  m.On(WM_HSCROLL, &CFilterDlg::OnSliderMessage)
      .On(WM_TIMER, &CFilterDlg::OnTimerMessage)
      .On(kMsgPreviewReady, &CFilterDlg::OnPreviewReady)
      .Command(kDefaults, &CFilterDlg::OnDefaults);
})

CFilterDlg::CFilterDlg(int templateId, std::vector<SliderSpec> sliders, QWidget* parent)
    : CDialog(templateId, parent), sliders_(std::move(sliders)) {}

// Also covers a dialog destroyed without OK or Cancel, so that its preview does not stay on the
// view.
CFilterDlg::~CFilterDlg() { endPreviews(); }

// Takes an index into sliders_, not a control id. An index past the end gives 0; a slider whose
// control is not found gives its initial value, so Filter still gets a number.
int CFilterDlg::Position(size_t slider) const {
  if (slider >= sliders_.size()) return 0;
  const auto* s = ControlAs<QSlider>(sliders_[slider].id);
  return s ? s->value() : sliders_[slider].initial;
}

void CFilterDlg::ShowPositions() {
  for (size_t i = 0; i < sliders_.size(); ++i) SetDlgItemInt(sliders_[i].label, Position(i));
}

void CFilterDlg::SetDefaults() {
  for (const SliderSpec& spec : sliders_)
    if (auto* s = ControlAs<QSlider>(spec.id)) {
      // With the signals blocked nothing hears of the new values, hence the ShowPositions after
      // the loop. The range is set before the value because QSlider clamps a value to its current
      // range.
      const QSignalBlocker quiet(s);
      s->setRange(spec.minimum, spec.maximum);
      s->setValue(spec.initial);
    }
  ShowPositions();
}

BOOL CFilterDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDefaults();
  const HWND self = m_hWnd;
  // The callback keeps the window handle, not the dialog, and posts, so OnPreviewReady runs from
  // the message loop. The runner has to exist before Begin, since Preview gives up without one.
  previews_ = std::make_unique<PreviewRunner>([self] { ::PostMessage(self, kMsgPreviewReady, 0, 0); });
  for (const SliderSpec& spec : sliders_)
    if (auto* s = ControlAs<QSlider>(spec.id)) {
      const int id = spec.id;
      // Only the mouse's release previews; keys move the slider and count at OK.
      QObject::connect(s, &QSlider::sliderReleased, s, [this, id] { ::SendMessage(m_hWnd, WM_HSCROLL, static_cast<WPARAM>(id), 0); });
    }
  Begin();
  return TRUE;
}

// A deferred dialog starts with its defaults button off, as the sliders already stand there;
// SliderReleased turns it on.
void CFilterDlg::Begin() {
  if (Deferred()) {
    // The first preview after the dialog has appeared.
    GetDlgItem(kDefaults).EnableWindow(FALSE);
    SetTimer(kPreviewTimer, kPreviewDelayMs);
  } else {
    Preview();
  }
}

void CFilterDlg::Preview() {
  // In a deferred dialog, state says that the delayed first preview is still due. If a slider is
  // released before the timer fires, this clears it, and the tick then only kills the timer
  // instead of previewing twice.
  if (Deferred()) state = 0;
  if (!view || !view->Image() || !previews_) return;
  const PreviewArea shown = PreviewAreaOf(view->Geometry());
  PackedDib piece = PreviewPiece(view->Image(), shown.area, shown.factor);
  if (!piece) return;
  // previewShown_ takes on this number once the request's result has arrived.
  previewAsked_ = previews_->Request(std::move(piece), shown.area, Filter());
}

LRESULT CFilterDlg::OnPreviewReady(WPARAM, LPARAM) {
  // A message posted earlier can arrive after endPreviews has given the runner away.
  if (!previews_) return 0;
  std::optional<PreviewRunner::Result> r = previews_->Take();
  if (!r) return 0;
  previewShown_ = r->generation;
  // A failed filter sets an empty piece, so an older preview does not stay up behind the error
  // message.
  if (view) view->SetPreview(r->code < 0 ? PackedDib() : std::move(r->piece), r->area);
  ShowFilterError(r->code);
  return 0;
}

// The runner goes first, so no result can be taken and shown after the view's preview is cleared.
// Setting the two numbers equal leaves no request counted as outstanding.
void CFilterDlg::endPreviews() {
  RetirePreviewRunner(std::move(previews_));
  previewShown_ = previewAsked_;
  if (view && view->HasPreview()) view->SetPreview({}, {});
}

// The labels follow the sliders even when NeedsApply turns the preview down.
void CFilterDlg::SliderReleased() {
  ShowPositions();
  if (Deferred()) GetDlgItem(kDefaults).EnableWindow(TRUE);
  if (!NeedsApply()) return;
  Preview();
}

LRESULT CFilterDlg::OnSliderMessage(WPARAM, LPARAM) {
  SliderReleased();
  return 0;
}

LRESULT CFilterDlg::OnTimerMessage(WPARAM id, LPARAM) {
  if (id != kPreviewTimer) return 0;
  // The timer would repeat, so its first tick ends it whether or not a preview was still due.
  if (state) Preview();
  KillTimer(kPreviewTimer);
  return 0;
}

// Resetting the sliders sends no release message, so the preview is asked for directly.
void CFilterDlg::OnDefaults() {
  GetDlgItem(kDefaults).EnableWindow(FALSE);
  SetDefaults();
  Preview();
}

// The timer is stopped first, so a delayed preview cannot start under the progress dialog. Without
// a view or an image, OK just closes.
void CFilterDlg::OnOK() {
  if (Deferred()) KillTimer(kPreviewTimer);
  // The whole image, whatever was previewed: on a copy, under the progress dialog. Cancelled or failed, the
  // dialog stays open over the image as it was.
  if (view && view->Image() && !ApplyFilterToView(*view, Filter())) return;
  endPreviews();
  if (refresh) refresh(view);
  EndDialog(IDOK);
}

// There is no image to restore: previews are laid over the view by SetPreview, and only OnOK
// replaces the image.
void CFilterDlg::OnCancel() {
  if (Deferred()) {
    state = 0;
    KillTimer(kPreviewTimer);
  }
  endPreviews();
  if (refresh) refresh(view);
  EndDialog(IDCANCEL);
}

// ---- the eight dialogs ----

CNlmDlg::CNlmDlg(QWidget* parent)
    : CFilterDlg(kDlgNlm, {{kSlider1, 1, 20, 5, kLabel1}, {kSlider2, 1, 28, 7, kLabel2}, {kSlider3, 5, 84, 21, kLabel3}},
                 parent) {}

// The positions are read now and captured by value, so the returned call needs no widget when it
// runs. Window positions 7 and 21 pass unchanged, while 28 becomes 29 and 84 becomes 85.
FilterCall CNlmDlg::Filter() {
  const int strength = Position(0), t = NlmWindow(Position(1)), w = NlmWindow(Position(2));
  return [strength, t, w](void* dib) {
    if (strength == 1) return 0;  // no filtering at all
    const float h = static_cast<float>(strength);
    return FilterLibrary().Nlm(dib, h, h, t, w);
  };
}

CBm3dDlg::CBm3dDlg(QWidget* parent)
    : CFilterDlg(kDlgBm3d, {{kSlider1, 1, 4, 1, kLabel1}, {kSlider2, 1, 16, 4, kLabel2}, {kSlider3, 4, 64, 16, kLabel3}},
                 parent) {}

BOOL CBm3dDlg::OnInitDialog() {
  CFilterDlg::OnInitDialog();
  // It shares the non-local means texts, but keeps its own name as its caption.
  setWindowTitle(QStringLiteral("BM3D"));
  return TRUE;
}

// The search window depends on the finished template, so that is computed first. Positions 4 and
// 16 give 8 and 16; positions 16 and 4 give 32 and 33. The labels show the positions, not these
// sizes.
FilterCall CBm3dDlg::Filter() {
  const int strength = Position(0), t = Bm3dTemplate(Position(1)), w = Bm3dSearch(Position(2), t);
  return [strength, t, w](void* dib) {
    // Returns success with the image unchanged, so OK still goes through.
    if (strength == 1) return 0;
    return FilterLibrary().Bm3d(dib, static_cast<float>(strength), t, w);
  };
}

CBfDlg::CBfDlg(QWidget* parent)
    : CFilterDlg(kDlgBilateral, {{kSlider1, 1, 10, 5, kLabel1}, {kSlider2, 1, 100, 20, kLabel2}}, parent) {}

FilterCall CBfDlg::Filter() {
  const int v = Position(0), s = Position(1);
  return [v, s](void* dib) { return FilterLibrary().Bilateral(dib, v, s); };
}

CCLAHEDlg::CCLAHEDlg(QWidget* parent) : CFilterDlg(kDlgClahe, {{kSlider1, 1, 200, 10, kLabel1}}, parent) {}

FilterCall CCLAHEDlg::Filter() {
  const int s = Position(0);
  return [s](void* dib) { return FilterLibrary().Clahe(dib, s); };
}

CUnsharpmaskDlg::CUnsharpmaskDlg(QWidget* parent)
    : CFilterDlg(kDlgUnsharp, {{kSlider1, 1, 5, 1, kLabel1}, {kSlider2, 1, 255, 5, kLabel2}, {kSlider3, 1, 255, 1, kLabel3}},
                 parent) {}

// The indexes follow the constructor's list: radius, threshold, amount.
FilterCall CUnsharpmaskDlg::Filter() {
  const int r = Position(0), t = Position(1), a = Position(2);
  return [r, t, a](void* dib) { return FilterLibrary().UnsharpMask(dib, r, t, a); };
}

CLLCDlg::CLLCDlg(QWidget* parent) : CFilterDlg(kDlgLlc, {{kSlider1, 1, 100, 50, kLabel1}}, parent) {}

void CLLCDlg::Begin() {
  state = 0;  // nothing previewed yet: the first preview runs with 50
  Preview();
}

// Building the call also records its strength in state, which here holds the last strength used,
// not a pending flag. Strength 50 gives level 51, and 100 gives level 1.
FilterCall CLLCDlg::Filter() {
  state = Position(0);
  const int level = LlcLevel(state);
  return [level](void* dib) { return FilterLibrary().Llc(dib, level); };
}

CEdgePreservingSmoothDlg::CEdgePreservingSmoothDlg(QWidget* parent)
    : CFilterDlg(kDlgEdgePreserving, {{kSlider1, 0, 200, 60, kLabel1}, {kSlider2, 0, 100, 40, kLabel2}}, parent) {}

// The buttons are set before the preview because Filter reads kRecursive.
void CEdgePreservingSmoothDlg::Begin() {
  CheckDlgButton(kRecursive, 1);
  CheckDlgButton(kNormalized, 0);
  Preview();
}

FilterCall CEdgePreservingSmoothDlg::Filter() {
  const int kind = SmoothKind(IsDlgButtonChecked(kRecursive) != 0), s = Position(0), r = Position(1);
  return [kind, s, r](void* dib) { return FilterLibrary().EdgePreservingSmooth(dib, kind, s, r); };
}

CDetailEnhanceDlg::CDetailEnhanceDlg(QWidget* parent)
    : CFilterDlg(kDlgDetailEnhance, {{kSlider1, 0, 200, 60, kLabel1}, {kSlider2, 0, 100, 40, kLabel2}}, parent) {}

FilterCall CDetailEnhanceDlg::Filter() {
  const int s = Position(0), r = Position(1);
  return [s, r](void* dib) { return FilterLibrary().DetailEnhance(dib, s, r); };
}

// ---- templates ----

namespace {

// One slider line of a template. SetDefaults later sets the range again from the dialog's
// SliderSpec, so a changed limit belongs in both places.
struct Row {
  const char16_t* text;
  int slider, minimum, maximum, label;
};

void sliders(DialogBuilder& b, std::initializer_list<Row> rows) {
  for (const Row& r : rows) {
    b.BeginRow();
    QLabel* text = b.Label(IDC_STATIC, r.text);
    text->setMinimumWidth(130);
    QSlider* s = b.Slider(r.slider, r.minimum, r.maximum);
    s->setMinimumWidth(220);
    // A placeholder until ShowPositions writes the slider's position.
    QLabel* number = b.Label(r.label, u"0");
    number->setMinimumWidth(36);
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    b.EndRow();
  }
}

// A dialog that is Deferred needs this button, because Begin and SliderReleased switch it off and
// on.
void denoisingButtons(DialogBuilder& b) {
  b.BeginRow();
  b.Button(kDefaults, u"Defaults");
  b.Stretch();
  b.EndRow();
}

}  // namespace

// Each template's slider and label ids have to match those in its dialog's constructor, or
// Position falls back to the initial values.
void RegisterFilterDialogTemplates() {
  RegisterDialogTemplate({kDlgNlm, "IDD_NLM", u"Non Local Means", [](DialogBuilder& b) {
                            sliders(b, {{u"Strength:", kSlider1, 1, 20, kLabel1},
                                        {u"Template Window:", kSlider2, 1, 28, kLabel2},
                                        {u"Search Window:", kSlider3, 5, 84, kLabel3}});
                            denoisingButtons(b);
                            b.OkCancel();
                          }});
  // Registered under its own dialog id, though the resource name is the one used for non-local
  // means.
  RegisterDialogTemplate({kDlgBm3d, "IDD_NLM", u"BM3D", [](DialogBuilder& b) {
                            sliders(b, {{u"Strength:", kSlider1, 1, 4, kLabel1},
                                        {u"Template Window:", kSlider2, 1, 16, kLabel2},
                                        {u"Search Window:", kSlider3, 4, 64, kLabel3}});
                            denoisingButtons(b);
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgBilateral, "IDD_BF", u"Bilateral Filter", [](DialogBuilder& b) {
                            sliders(b, {{u"Value domain:", kSlider1, 1, 10, kLabel1},
                                        {u"Space domain:", kSlider2, 1, 100, kLabel2}});
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgClahe, "IDD_CLAHE", u"Histogram Equalization", [](DialogBuilder& b) {
                            sliders(b, {{u"Strength:", kSlider1, 1, 200, kLabel1}});
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgUnsharp, "IDD_UNSHARPMASK", u"Unsharp Mask", [](DialogBuilder& b) {
                            sliders(b, {{u"Radius:", kSlider1, 1, 5, kLabel1},
                                        {u"Threshold:", kSlider2, 1, 255, kLabel2},
                                        {u"Amount:", kSlider3, 1, 255, kLabel3}});
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgLlc, "IDD_LLC", u"Local Color Correction", [](DialogBuilder& b) {
                            sliders(b, {{u"Strength:", kSlider1, 1, 100, kLabel1}});
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgEdgePreserving, "IDD_EDGEPRESERVINGSMOOTH", u"Edge Preserving Smooth", [](DialogBuilder& b) {
                            b.BeginGroup(IDC_STATIC, u"Filter");
                            b.Radio(kRecursive, u"Recursive", true);
                            b.Radio(kNormalized, u"Normalized Convolution");
                            b.EndGroup();
                            sliders(b, {{u"Spatial Sigma:", kSlider1, 0, 200, kLabel1},
                                        {u"Range Sigma:", kSlider2, 0, 100, kLabel2}});
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgDetailEnhance, "IDD_DETAILENHANCE", u"Detail Enhance", [](DialogBuilder& b) {
                            sliders(b, {{u"Spatial Sigma:", kSlider1, 0, 200, kLabel1},
                                        {u"Range Sigma:", kSlider2, 0, 100, kLabel2}});
                            b.OkCancel();
                          }});
}

}  // namespace filters
