/*
 * Three modal dialogs that differ in who changes the image. The pseudo-colour dialog recolours the
 * live image behind its slot on every change and relies on its backup to undo that. The rotate and
 * size dialogs touch no image: they leave the chosen values in public members, and OK stores just
 * the interpolation as a setting. The templates at the end create the controls under the same ids
 * the handlers look up, so an id or control type changed there must be changed in the handlers
 * too.
 */
#include "imagecmd/small_dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>

#include "i18n/i18n.h"
#include "imagecmd/dialog_rows.h"
#include "imagecmd/imagecmd_ids.h"
#include "widgets/controls.h"
#include "widgets/msgbox.h"
#include "widgets/resource.h"

namespace imagecmd {

namespace {

constexpr int kGradient = 1333, kStartButton = 1349, kEndButton = 1397;
constexpr int kRotateAngle = 1547, kRotateCw = 1171, kRotateCcw = 1176, kRotateQuality = 1051;
constexpr int kScaleWidth = 1006, kScaleHeight = 1545, kScaleConstrain = 1546, kScaleMethod = 1153, kScaleReset = 1019;

}  // namespace

// ---- the strip ----

CPropkitGradient::CPropkitGradient(QWidget* parent) : QWidget(parent) { setFixedSize(256, 20); }

// The ramp is worked out anew at each paint, one colour for each pixel column, so whoever changes
// start or end only has to call update(). At the fixed width of 256 that makes 256 vertical lines.
void CPropkitGradient::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const std::vector<COLORREF> ramp = ColorRamp(start, end, width());
  for (int x = 0; x < static_cast<int>(ramp.size()); ++x) {
    const COLORREF c = ramp[static_cast<size_t>(x)];
    p.setPen(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    p.drawLine(x, 0, x, height() - 1);
  }
}

// ---- pseudo colour ----

GL_MESSAGE_MAP(CPseudoColorDlg, CDialog, [](MessageMapOf<CPseudoColorDlg>& m) {
  m.Command(kStartButton, &CPseudoColorDlg::ColorChanged).Command(kEndButton, &CPseudoColorDlg::ColorChanged);
})

CPseudoColorDlg::CPseudoColorDlg(void** slot, std::function<void()> redraw, QWidget* parent)
    : CDialog(icids::kDlgPseudoColor, parent), backup_(slot), redraw_(std::move(redraw)) {}

// Without the button this gives red, the same colour OnInitDialog puts in it, so the preview still
// has a defined start.
COLORREF CPseudoColorDlg::StartColor() const {
  auto* b = dynamic_cast<CColorButton*>(Control(kStartButton));
  return b ? b->EffectiveColor() : RGB(255, 0, 0);
}

COLORREF CPseudoColorDlg::EndColor() const {
  auto* b = dynamic_cast<CColorButton*>(Control(kEndButton));
  return b ? b->EffectiveColor() : RGB(255, 128, 64);
}

// Both buttons must have their colours before ColorChanged runs, because it reads them back from
// the buttons. Calling it here shows the first ramp on the image before the user has touched
// anything.
BOOL CPseudoColorDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* b = dynamic_cast<CColorButton*>(Control(kStartButton))) b->SetColor(RGB(255, 0, 0));
  if (auto* b = dynamic_cast<CColorButton*>(Control(kEndButton))) b->SetColor(RGB(255, 128, 64));
  ColorChanged();
  return TRUE;
}

// ApplyRamp refuses a palette that holds any colour, so a second ramp laid over a coloured one
// would do nothing. That is why the new ramp is applied only once Restore has brought the grey
// palette back.
void CPseudoColorDlg::ColorChanged() {
  if (auto* g = dynamic_cast<CPropkitGradient*>(Control(kGradient))) {
    g->start = StartColor();
    g->end = EndColor();
    g->update();
  }
  // Every change starts again from the image as it was.
  if (backup_.Restore()) ApplyRamp(*backup_.slot(), StartColor(), EndColor());
  if (redraw_) redraw_();
}

// The image is restored and redrawn before the dialog closes, so the view does not keep showing
// the preview. OK has no handler here and leaves the last ramp in the image.
void CPseudoColorDlg::OnCancel() {
  backup_.Restore();
  if (redraw_) redraw_();
  CDialog::OnCancel();
}

// ---- rotation ----

GL_MESSAGE_MAP(CRotateDlg, CDialog, [](MessageMapOf<CRotateDlg>& m) {
  m.Command(kRotateCw, std::function<void(CRotateDlg&)>([](CRotateDlg& d) {
     // The radio buttons are not part of DoDataExchange; a click is what keeps Direction in step
     // with them. The sign stays apart from the typed Angle.
     d.Direction = 1;
     d.enableOk();
   }))
      .Command(kRotateCcw, std::function<void(CRotateDlg&)>([](CRotateDlg& d) {
        d.Direction = -1;
        d.enableOk();
      }))
      .Notify(kRotateAngle, EN_CHANGE, &CRotateDlg::enableOk)
      .Notify(kRotateQuality, CBN_SELCHANGE, std::function<void(CRotateDlg&)>([](CRotateDlg& d) {
        if (auto* c = d.ControlAs<QComboBox>(kRotateQuality)) d.Quality = c->currentIndex();
      }));
})

CRotateDlg::CRotateDlg(QWidget* parent) : CDialog(icids::kDlgRotate, parent) {}

// The item order carries meaning: the combo index is stored as Quality, 0 for bilinear and 1 for
// bicubic. Qt selects the first item added to an empty combo box and signals it, so the signals
// are blocked while filling; otherwise the selection handler could overwrite Quality with 0.
BOOL CRotateDlg::OnInitDialog() {
  if (auto* c = ControlAs<QComboBox>(kRotateQuality)) {
    const QSignalBlocker quiet(c);
    c->clear();
    c->addItem(WToQt(i18n_string("ids_bilinear")));
    c->addItem(WToQt(i18n_string("ids_bicubic")));
  }
  // The base class runs the data exchange that puts Angle into the edit. Blocking the edit's
  // signals keeps that text from passing for something the user typed.
  if (auto* e = ControlAs<QLineEdit>(kRotateAngle)) {
    const QSignalBlocker quiet(e);
    CDialog::OnInitDialog();
  }
  // A negative Direction selects counter-clockwise; zero or a positive one selects clockwise.
  CheckRadioButton(kRotateCw, kRotateCcw, Direction < 0 ? kRotateCcw : kRotateCw);
  if (auto* c = ControlAs<QComboBox>(kRotateQuality)) {
    const QSignalBlocker quiet(c);
    c->setCurrentIndex(Quality);
  }
  // OK is switched off as the last step and comes on with the first change of angle, direction or
  // quality.
  GetDlgItem(IDOK).EnableWindow(FALSE);
  return TRUE;
}

// This runs both ways. When filling the dialog, the assignment at the end gives Angle its own
// value back, since a float passes through a double unchanged; when reading, it takes the typed
// number.
void CRotateDlg::DoDataExchange(CDataExchange* dx) {
  double a = static_cast<double>(Angle);
  DDX_Text(dx, kRotateAngle, a);
  Angle = static_cast<float>(a);
}

// If the exchange fails, the dialog stays open and the quality setting is left as it was.
void CRotateDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  SetRotateQuality(Quality);
  EndDialog(IDOK);
}

// ---- image size ----

GL_MESSAGE_MAP(CScaleDlg, CDialog, [](MessageMapOf<CScaleDlg>& m) {
  m.Notify(kScaleWidth, EN_CHANGE, &CScaleDlg::widthChanged)
      .Notify(kScaleHeight, EN_CHANGE, &CScaleDlg::heightChanged)
      .Command(kScaleConstrain, &CScaleDlg::constrainClicked)
      .Command(kScaleReset, &CScaleDlg::reset)
      .Notify(kScaleMethod, CBN_SELCHANGE, &CScaleDlg::methodChanged);
})

CScaleDlg::CScaleDlg(int width, int height, int bitCount, QWidget* parent)
    : CDialog(icids::kDlgScale, parent), model(width, height, bitCount) {}

// Setting the text raises the field's change notification, and busy_ stops it from being taken as
// typing. Without it the two linked fields would correct each other: for a 480 x 340 image, typing
// width 401 gives height 284, and 284 would turn the width back into 400.
void CScaleDlg::show(int id, int value) {
  busy_ = true;
  SetDlgItemInt(id, value, FALSE);
  busy_ = false;
}

BOOL CScaleDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* c = ControlAs<QComboBox>(kScaleMethod)) {
    const QSignalBlocker quiet(c);
    c->clear();
    c->addItem(WToQt(i18n_string("ids_bilinear")));
    c->addItem(WToQt(i18n_string("ids_bicubic")));
    c->setCurrentIndex(Method);
  }
  show(kScaleWidth, model.width);
  show(kScaleHeight, model.height);
  // Five digits are enough for 65534, the longest side ScaleModel::Check accepts.
  for (int id : {kScaleWidth, kScaleHeight})
    if (auto* e = ControlAs<QLineEdit>(id)) e->setMaxLength(5);
  // The check box must start out equal to model.constrain, because constrainClicked flips the
  // model's flag without reading the box.
  CheckDlgButton(kScaleConstrain, model.constrain ? 1 : 0);
  // Until this point the change handlers return at once, so filling the controls cannot alter the
  // model.
  ready_ = true;
  GetDlgItem(IDOK).EnableWindow(FALSE);
  return TRUE;
}

// Only the opposite field is rewritten, never the one being typed in. Text that is not a number
// leaves the model and the other field alone.
void CScaleDlg::widthChanged() {
  if (!ready_ || busy_) return;
  if (const std::optional<int> h = model.WidthTyped(GetDlgItemText(kScaleWidth))) show(kScaleHeight, *h);
  GetDlgItem(IDOK).EnableWindow(model.OkEnabled());
}

void CScaleDlg::heightChanged() {
  if (!ready_ || busy_) return;
  if (const std::optional<int> w = model.HeightTyped(GetDlgItemText(kScaleHeight))) show(kScaleWidth, *w);
  GetDlgItem(IDOK).EnableWindow(model.OkEnabled());
}

// Switching the link on fits the height to the current width; switching it off changes neither
// field.
void CScaleDlg::constrainClicked() {
  if (!ready_) return;
  if (const std::optional<int> h = model.ToggleConstrain()) show(kScaleHeight, *h);
  GetDlgItem(IDOK).EnableWindow(model.OkEnabled());
}

// show keeps the handlers quiet, so OK stays off after the reset. The constrain box keeps its
// state.
void CScaleDlg::reset() {
  model.Reset();
  show(kScaleWidth, model.width);
  show(kScaleHeight, model.height);
  GetDlgItem(IDOK).EnableWindow(FALSE);
}

void CScaleDlg::methodChanged() {
  if (auto* c = ControlAs<QComboBox>(kScaleMethod)) Method = c->currentIndex();
}

// The texts are checked rather than the model's numbers, because the model skips text it cannot
// parse and would still hold the previous number. When they pass, Check has stored both sides in
// the model, where the caller finds them; otherwise the dialog stays open and the method is not
// saved.
void CScaleDlg::OnOK() {
  switch (model.Check(GetDlgItemText(kScaleWidth), GetDlgItemText(kScaleHeight))) {
    case ScaleModel::kValid:
      SetScaleMethod(Method);
      EndDialog(IDOK);
      return;
    case ScaleModel::kBadHeight:
      GotoDlgCtrl(kScaleHeight);
      AfxMessageBox(i18n_string("ids_pdinvalidheight"), MB_OK | MB_ICONWARNING);
      return;
    case ScaleModel::kBadWidth:
      GotoDlgCtrl(kScaleWidth);
      AfxMessageBox(i18n_string("ids_pdinvalidheight"), MB_OK | MB_ICONWARNING);
      return;
    case ScaleModel::kTooLarge:
      GotoDlgCtrl(kScaleWidth);
      AfxMessageBox(i18n_string("ids_pdimagetoolarge"), MB_OK | MB_ICONWARNING);
      return;
  }
}

// ---- templates ----

void RegisterSmallDialogTemplates() {
  RegisterDialogTemplate({icids::kDlgPseudoColor, "IDD_PSEUDOCOLOR", u"Pseudo Color", [](DialogBuilder& b) {
                            b.BeginGroup(-1, u"Color Table");
                            b.BeginRow();
                            // These custom controls must keep their types: the dialog finds them
                            // with dynamic_cast and passes over a control of another type.
                            b.Custom(kStartButton, new CColorButton(RGB(255, 0, 0), 5))->setFixedSize(50, 20);
                            b.Custom(kGradient, new CPropkitGradient);
                            b.Custom(kEndButton, new CColorButton(RGB(255, 128, 64), 5))->setFixedSize(50, 20);
                            b.EndRow();
                            b.EndGroup();
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({icids::kDlgRotate, "IDD_ROTATE", u"Image Rotate", [](DialogBuilder& b) {
                            LabeledRow(b, u"Degree:", [&] { b.Edit(kRotateAngle); }, -1, 90);
                            b.BeginGroup(-1, u"Angle");
                            b.BeginRow();
                            b.Radio(kRotateCw, u"CW", true);
                            b.Radio(kRotateCcw, u"CCW");
                            b.EndRow();
                            b.EndGroup();
                            // The combo is created empty; OnInitDialog adds the translated items.
                            LabeledRow(b, u"Quality", [&] { b.Combo(kRotateQuality); }, -1, 90);
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({icids::kDlgScale, "IDD_SCALE", u"Image Size", [](DialogBuilder& b) {
                            LabeledRow(b, u"Width", [&] { b.Edit(kScaleWidth); }, -1, 90);
                            LabeledRow(b, u"Height", [&] { b.Edit(kScaleHeight); }, -1, 90);
                            b.Check(kScaleConstrain, u"Constrain Proportions");
                            LabeledRow(b, u"Scale method", [&] { b.Combo(kScaleMethod); }, -1, 90);
                            b.BeginRow();
                            b.Button(kScaleReset, u"Reset");
                            b.Stretch();
                            b.EndRow();
                            b.OkCancel();
                          }});
}

}  // namespace imagecmd
