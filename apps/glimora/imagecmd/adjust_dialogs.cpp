/*
 * Ties the controls of the adjustment dialogs to AdjustModel and ClipSettings, and describes the
 * templates that build those controls. In a previewing dialog a new slider position goes through
 * SliderChanged into the model, which clamps it and says whether it differs; if it does, preview()
 * runs the operation on the image in the slot and repaints. showSliders is the way back, from the
 * model to the widgets. SlidersOf, the model's values and the template rows share one slider
 * order, so a change to one has to be made in all three. The choice dialogs leave their result in
 * a public member for the caller.
 */
#include "imagecmd/adjust_dialogs.h"

#include <QLabel>
#include <QRadioButton>
#include <QSlider>

#include "i18n/i18n.h"
#include "imagecmd/dialog_rows.h"
#include "imagecmd/imagecmd_ids.h"
#include "imagecmd/numedit.h"
#include "widgets/resource.h"

namespace imagecmd {

using namespace icids;

namespace {

// The control ids of one slider row. A row's place in the list from SlidersOf is the slider index
// that the model uses.
struct SliderIds {
  int slider, text, label;  // label -1: a fixed text
};

// The order must match the arguments in AdjustModel::Apply, where value 0 is brightness and value
// 1 contrast, and the number of rows must match SliderCount(). An unknown kind gives an empty
// list, for which Slider() returns null and showSliders fills no row.
std::vector<SliderIds> SlidersOf(AdjustKind kind) {
  switch (kind) {
    case AdjustKind::kBrightnessContrast: return {{kBcBrightness, kBcBrightnessText, -1}, {kBcContrast, kBcContrastText, -1}};
    case AdjustKind::kColor:
      return {{kColorSlider[0], kColorText[0], kColorLabel[0]},
              {kColorSlider[1], kColorText[1], kColorLabel[1]},
              {kColorSlider[2], kColorText[2], kColorLabel[2]}};
    case AdjustKind::kGamma: return {{kGammaSlider, kGammaText, -1}};
    case AdjustKind::kHms: return {{kHmsSlider[0], kHmsText[0], -1}, {kHmsSlider[1], kHmsText[1], -1}, {kHmsSlider[2], kHmsText[2], -1}};
  }
  return {};
}

}  // namespace

// ---- the previewing dialogs ----

GL_MESSAGE_MAP(CAdjustDlg, CDialog, [](MessageMapOf<CAdjustDlg>& m) {
  // The numbers are the model's mode indices, which pick a row of its range and letter tables; a
  // new radio needs a row in both.
  m.Command(kColorRgb, std::function<void(CAdjustDlg&)>([](CAdjustDlg& d) { d.SetColorMode(0); }))
      .Command(kColorCmyk, std::function<void(CAdjustDlg&)>([](CAdjustDlg& d) { d.SetColorMode(1); }))
      .Command(kColorHsi, std::function<void(CAdjustDlg&)>([](CAdjustDlg& d) { d.SetColorMode(2); }))
      .Command(kColorHls, std::function<void(CAdjustDlg&)>([](CAdjustDlg& d) { d.SetColorMode(3); }));
})

CAdjustDlg::CAdjustDlg(int templateId, AdjustKind kind, void** slot, std::function<void()> redraw, QWidget* parent)
    : CDialog(templateId, parent), model_(kind), backup_(slot), redraw_(std::move(redraw)) {}

// Null for an index outside the kind's rows, and where ControlAs finds no such slider.
// SliderChanged relies on this as its bounds check.
QSlider* CAdjustDlg::Slider(int index) const {
  const std::vector<SliderIds> ids = SlidersOf(model_.kind());
  if (index < 0 || index >= static_cast<int>(ids.size())) return nullptr;
  return ControlAs<QSlider>(ids[static_cast<size_t>(index)].slider);
}

// Copies ranges, positions, texts and the state of OK from the model to the controls. It runs when
// the dialog opens and after each change of colour model.
void CAdjustDlg::showSliders() {
  const std::vector<SliderIds> ids = SlidersOf(model_.kind());
  for (int i = 0; i < static_cast<int>(ids.size()); ++i) {
    const SliderIds& c = ids[static_cast<size_t>(i)];
    if (QSlider* s = ControlAs<QSlider>(c.slider)) {
      // Both setRange and setValue can emit valueChanged, which would come back through
      // SliderChanged as if the user had moved the slider. Going from HSI with the third slider at
      // 400 to RGB, setRange would clamp it to 100, and the model, just reset to 0, would take 100
      // and preview it.
      const QSignalBlocker quiet(s);
      const SliderRange r = model_.Range(i);
      s->setRange(r.minimum, r.maximum);
      s->setTickInterval(r.ticks);
      s->setPageStep(r.ticks);
      s->setValue(model_.Value(i));
    }
    SetDlgItemText(c.text, model_.ValueText(i));
    // Rows with label -1 keep the caption from their template; the colour rows have ids because
    // their letters change with the model.
    if (c.label > 0) SetDlgItemText(c.label, model_.Label(i));
  }
  // OK is off when the dialog opens and after a change of colour model, until a slider takes a new
  // value.
  GetDlgItem(IDOK).EnableWindow(model_.OkEnabled());
}

BOOL CAdjustDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // RGB matches mode 0, in which the model starts.
  if (model_.kind() == AdjustKind::kColor) CheckRadioButton(kColorRgb, kColorHls, kColorRgb);
  showSliders();
  const std::vector<SliderIds> ids = SlidersOf(model_.kind());
  // The sliders are connected after their first filling. The index is captured by value and stays
  // right because the kind of a dialog never changes. The slider is the context object, so its
  // connections end with it.
  for (int i = 0; i < static_cast<int>(ids.size()); ++i)
    if (QSlider* s = ControlAs<QSlider>(ids[static_cast<size_t>(i)].slider)) {
      // Dragging does not preview; the release, and a step by key or wheel, do.
      QObject::connect(s, &QSlider::valueChanged, s, [this, s, i] {
        // A drag from 0 to 50 emits valueChanged on the way with the slider down, and these are
        // passed over. An arrow key leaves the slider up, so its step goes through at once.
        if (!s->isSliderDown()) SliderChanged(i);
      });
      // A release without movement gets here too, but SetValue then finds the same position and no
      // preview runs.
      QObject::connect(s, &QSlider::sliderReleased, s, [this, i] { SliderChanged(i); });
    }
  return TRUE;
}

// Returns early when the model keeps its value, which saves a run over the whole image. The text
// is taken from the model after SetValue, so it shows the clamped position.
void CAdjustDlg::SliderChanged(int index) {
  QSlider* s = Slider(index);
  if (!s || !model_.SetValue(index, s->value())) return;
  // The index needs no further check, since Slider() returned a control for it.
  SetDlgItemText(SlidersOf(model_.kind())[static_cast<size_t>(index)].text, model_.ValueText(index));
  // OK offers what a preview could do: an operation that changes nothing leaves it off.
  GetDlgItem(IDOK).EnableWindow(preview());
}

// Runs the model's operation through backup_, so that values do not add up: -60, then -30, then
// -60 again gives the same image as -60 alone. The lambda reads *slot when it is called and so
// works on the image the slot holds at that moment. An empty redraw_ is allowed; calling it
// unchecked would throw.
bool CAdjustDlg::preview() {
  const bool done = backup_.Preview([this](void** slot) { return model_.Apply(*slot); });
  if (redraw_) redraw_();
  return done;
}

// The handlers sit in the message map shared by the four previewing dialogs, hence the check of
// the kind. SetMode has to come first, because showSliders reads the new mode's ranges and letters
// and the zeroed values. Neither step touches the image.
void CAdjustDlg::SetColorMode(int mode) {
  if (model_.kind() != AdjustKind::kColor) return;
  model_.SetMode(mode);
  showSliders();
}

// Runs the operation again with the final values and keeps its result for Changed() before the
// dialog ends. With gamma moved to 1.5 and back to 1.0 the result is false, and the command
// records no undo step.
void CAdjustDlg::OnOK() {
  changed_ = preview();
  CDialog::OnOK();
}

// The image goes back into the slot before the repaint; the other way round the view would draw
// the preview once more.
void CAdjustDlg::OnCancel() {
  backup_.Restore();
  if (redraw_) redraw_();
  CDialog::OnCancel();
}

// Each of these classes only pairs a template with a kind. The two must belong together, because
// SlidersOf looks up the kind's control ids in the dialog built from that template.
CAdjustBCDlg::CAdjustBCDlg(void** slot, std::function<void()> redraw, QWidget* parent)
    : CAdjustDlg(kDlgAdjustBC, AdjustKind::kBrightnessContrast, slot, std::move(redraw), parent) {}
CAdjustColorDlg::CAdjustColorDlg(void** slot, std::function<void()> redraw, QWidget* parent)
    : CAdjustDlg(kDlgColor, AdjustKind::kColor, slot, std::move(redraw), parent) {}
CAdjustGammaDlg::CAdjustGammaDlg(void** slot, std::function<void()> redraw, QWidget* parent)
    : CAdjustDlg(kDlgGamma, AdjustKind::kGamma, slot, std::move(redraw), parent) {}
CAdjustHmsDlg::CAdjustHmsDlg(void** slot, std::function<void()> redraw, QWidget* parent)
    : CAdjustDlg(kDlgHms, AdjustKind::kHms, slot, std::move(redraw), parent) {}

// ---- the choice dialogs ----

GL_MESSAGE_MAP(CClrQuantDlg, CDialog, [](MessageMapOf<CClrQuantDlg>& m) {
  // The handlers only store the number; the caller reads Bits after OK.
  m.Command(kQuant24, std::function<void(CClrQuantDlg&)>([](CClrQuantDlg& d) { d.choose(24); }))
      .Command(kQuant8, std::function<void(CClrQuantDlg&)>([](CClrQuantDlg& d) { d.choose(8); }))
      .Command(kQuant1, std::function<void(CClrQuantDlg&)>([](CClrQuantDlg& d) { d.choose(1); }));
})

CClrQuantDlg::CClrQuantDlg(QWidget* parent) : CDialog(kDlgClrQuant, parent) {}

// Bits comes in as the image's bit count and is first brought to one of the three choices, so that
// OK without a click returns what the checked radio shows. A 4-bit image gives 24, an 8-bit one
// stays at 8.
BOOL CClrQuantDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Bits = QuantizeChoice(Bits);
  CheckRadioButton(kQuant24, kQuant1, Bits == 1 ? kQuant1 : Bits == 8 ? kQuant8 : kQuant24);
  return TRUE;
}

// All four radios have handlers, though OnInitDialog disables the last two.
GL_MESSAGE_MAP(CColorBitsDlg, CDialog, [](MessageMapOf<CColorBitsDlg>& m) {
  m.Command(kBits24, std::function<void(CColorBitsDlg&)>([](CColorBitsDlg& d) { d.choose(24); }))
      .Command(kBits8, std::function<void(CColorBitsDlg&)>([](CColorBitsDlg& d) { d.choose(8); }))
      .Command(kBits4, std::function<void(CColorBitsDlg&)>([](CColorBitsDlg& d) { d.choose(4); }))
      .Command(kBits1, std::function<void(CColorBitsDlg&)>([](CColorBitsDlg& d) { d.choose(1); }));
})

CColorBitsDlg::CColorBitsDlg(QWidget* parent) : CDialog(kDlgColorBits, parent) {}

// Unlike the quantiser's dialog, this one leaves Bits as the caller set it.
BOOL CColorBitsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  GetDlgItem(kBits4).EnableWindow(FALSE);
  GetDlgItem(kBits1).EnableWindow(FALSE);
  const int id = Bits == 24 ? kBits24 : Bits == 8 ? kBits8 : Bits == 4 ? kBits4 : Bits == 1 ? kBits1 : 0;
  // A caller's 4 or 1 is shown checked although its radio is disabled. A count without a radio,
  // such as 16, checks none, and Bits keeps it until the user picks one.
  if (id) CheckRadioButton(kBits24, kBits1, id);
  return TRUE;
}

// Keeps Bits and the checked radio in step. The message map passes 24, 8, 4 or 1, so the last
// branch stands for 1.
void CColorBitsDlg::choose(int bits) {
  Bits = bits;
  const int id = bits == 24 ? kBits24 : bits == 8 ? kBits8 : bits == 4 ? kBits4 : kBits1;
  CheckRadioButton(kBits24, kBits1, id);
}

GL_MESSAGE_MAP(CColorDlg, CDialog, [](MessageMapOf<CColorDlg>& m) {
  m.Command(kChannelRed, std::function<void(CColorDlg&)>([](CColorDlg& d) { d.Channel = 1; }))
      .Command(kChannelGreen, std::function<void(CColorDlg&)>([](CColorDlg& d) { d.Channel = 2; }))
      .Command(kChannelBlue, std::function<void(CColorDlg&)>([](CColorDlg& d) { d.Channel = 3; }));
})

CColorDlg::CColorDlg(QWidget* parent) : CDialog(kDlgColorSelect, parent) {}

// Starts at red each time it opens: a Channel set by the caller beforehand is overwritten, and
// number and radio agree from the start.
BOOL CColorDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Channel = 1;
  CheckRadioButton(kChannelRed, kChannelBlue, kChannelRed);
  return TRUE;
}

// ---- the clip fractions ----

GL_MESSAGE_MAP(CAutoClippingDlg, CDialog, [](MessageMapOf<CAutoClippingDlg>& m) {
  for (int id : kClipEdit) m.Notify(id, EN_CHANGE, &CAutoClippingDlg::changed);
})

CAutoClippingDlg::CAutoClippingDlg(QWidget* parent) : CDialog(kDlgAutoSetup, parent) {}

// Turns the stored whole numbers into fractions for the edits: the default of 50 becomes 0.005.
BOOL CAutoClippingDlg::OnInitDialog() {
  const ClipSettings s = ClipSettings::Load();
  LevelLow = static_cast<float>(s.lowLevel) / 10000.0f;
  LevelHigh = static_cast<float>(s.highLevel) / 10000.0f;
  ContrastLow = static_cast<float>(s.lowContrast) / 10000.0f;
  ContrastHigh = static_cast<float>(s.highContrast) / 10000.0f;
  // This override does not call CDialog::OnInitDialog; it translates the dialog itself, if the
  // template has a key.
  if (!TemplateKey().empty()) i18n_dialog(this, TemplateKey().c_str());
  // Level low and high, then contrast low and high: the same order as kClipEdit, kClipSpin, the
  // fields in DoDataExchange and the template's rows.
  const float values[4] = {LevelLow, LevelHigh, ContrastLow, ContrastHigh};
  for (int i = 0; i < 4; ++i) {
    auto* spin = dynamic_cast<CNumSpinCtrl*>(Control(kClipSpin[i]));
    auto* edit = dynamic_cast<CNumEdit*>(Control(kClipEdit[i]));
    if (!spin || !edit) continue;
    // Filling in the stored number is not a change by the user, so the edit's signals are held
    // back meanwhile.
    const QSignalBlocker quiet(edit);
    spin->SetBuddyEdit(edit);
    // The same limits that DoDataExchange checks. The largest fraction is stored as 999, and one
    // step of the spin is one stored unit.
    spin->SetLimits(0.0f, 0.0999f);
    spin->SetNumber(values[i]);
    spin->SetStep(0.0001f);
  }
  // Comes after the filling, so OK stays off until an edit reports a change.
  GetDlgItem(IDOK).EnableWindow(FALSE);
  return TRUE;
}

// The text is not checked here: typing 0.1 enables OK as well, and OnOK then refuses it.
void CAutoClippingDlg::changed() { GetDlgItem(IDOK).EnableWindow(TRUE); }

// Serves both directions: each field goes into a double, is exchanged with its edit and checked,
// and is written back as a float.
void CAutoClippingDlg::DoDataExchange(CDataExchange* dx) {
  float* fields[4] = {&LevelLow, &LevelHigh, &ContrastLow, &ContrastHigh};
  for (int i = 0; i < 4; ++i) {
    double v = static_cast<double>(*fields[i]);
    DDX_Text(dx, kClipEdit[i], v);
    // The check follows directly on the exchange of the same edit, so that a failure concerns that
    // edit.
    DDV_MinMaxDouble(dx, v, 0.0, 0.0999);
    *fields[i] = static_cast<float>(v);
  }
}

// With a fraction out of range, such as 0.1, UpdateData fails; the dialog stays open and nothing
// is stored. Otherwise the four values are saved together, 0.0051 as 51 and 0.0999 as 999.
void CAutoClippingDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  ClipSettings s;
  s.lowLevel = FractionToSetting(LevelLow);
  s.highLevel = FractionToSetting(LevelHigh);
  s.lowContrast = FractionToSetting(ContrastLow);
  s.highContrast = FractionToSetting(ContrastHigh);
  s.Save();
  EndDialog(IDOK);
}

// ---- templates ----

void RegisterAdjustDialogTemplates() {
  // A label id of -1 marks a caption that code never changes; SlidersOf has the same -1 for these
  // rows.
  RegisterDialogTemplate({kDlgAdjustBC, "IDD_ADJUSTBC", u"Adjust Brightness/Contrast", [](DialogBuilder& b) {
                            SliderRow(b, -1, u"Brightness", kBcBrightness, kBcBrightnessText);
                            SliderRow(b, -1, u"Contrast", kBcContrast, kBcContrastText);
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgColor, "IDD_COLOR", u"Adjust Color", [](DialogBuilder& b) {
                            b.BeginGroup(-1, u"Color Modules");
                            b.BeginRow();
                            Radios(b, {{kColorRgb, u"RGB"}, {kColorCmyk, u"CMYK"}, {kColorHsi, u"HSI"}, {kColorHls, u"HLS"}});
                            b.EndRow();
                            b.EndGroup();
                            const char16_t* letters[3] = {u"R", u"G", u"B"};
                            // The letters are those of mode 0; showSliders replaces them through
                            // the label ids when the model changes.
                            for (int i = 0; i < 3; ++i) SliderRow(b, kColorLabel[i], letters[i], kColorSlider[i], kColorText[i]);
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgGamma, "IDD_GAMMA", u"Gamma Adjustment", [](DialogBuilder& b) {
                            // The starting text matches the model's first gamma position, 10.
                            SliderRow(b, -1, u"Gamma", kGammaSlider, kGammaText, u"1.0");
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgHms, "IDD_HMS", u"Hightlight/Midtone/Shadow", [](DialogBuilder& b) {
                            // Row order is argument order: the model hands these three values to
                            // DibAdjustHms in this sequence.
                            const char16_t* labels[3] = {u"HL", u"M", u"S"};
                            for (int i = 0; i < 3; ++i) SliderRow(b, -1, labels[i], kHmsSlider[i], kHmsText[i]);
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgAutoSetup, "IDD_AUTOSETUP", u"Auto Range", [](DialogBuilder& b) {
                            const char16_t* groups[2] = {u"Auto Level", u"Auto Contrast"};
                            for (int g = 0; g < 2; ++g) {
                              b.BeginGroup(-1, groups[g]);
                              for (int k = 0; k < 2; ++k) {
                                // Group and row give the index into the clip arrays: the low
                                // fraction of Auto Contrast is 2 * 1 + 0 = 2.
                                const int i = 2 * g + k;
                                LabeledRow(b, k == 0 ? u"Low Clipping" : u"High Clipping", [&] {
                                  // OnInitDialog finds these controls by a cast to exactly these
                                  // classes and skips a row where the cast fails.
                                  b.Custom(kClipEdit[i], new CNumEdit);
                                  b.Custom(kClipSpin[i], new CNumSpinCtrl);
                                }, -1, 100);
                              }
                              b.EndGroup();
                            }
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgClrQuant, "IDD_CLRQUANT", u"Color Bits", [](DialogBuilder& b) {
                            Radios(b, {{kQuant24, u"24 bits"}, {kQuant8, u"8 bits"}, {kQuant1, u"1 bit"}});
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgColorBits, "IDD_COLORBITS", u"Change Color Bits", [](DialogBuilder& b) {
                            b.BeginGroup(kBitsGroup, u"New Color Bits");
                            // The last two are built like the others and disabled in
                            // CColorBitsDlg::OnInitDialog.
                            Radios(b, {{kBits24, u"24 Bits"}, {kBits8, u"8 Bits"}, {kBits4, u"4 Bits"}, {kBits1, u"1 Bit"}});
                            b.EndGroup();
                            b.OkCancel();
                          }});
  RegisterDialogTemplate({kDlgColorSelect, "IDD_COLORSELECT", u"Select Color", [](DialogBuilder& b) {
                            b.BeginGroup(-1, u"Color");
                            // The order follows the channel numbers 1 to 3 that the message map
                            // assigns.
                            const std::pair<int, const char16_t*> radios[3] = {
                                {kChannelRed, u"Red"}, {kChannelGreen, u"Green"}, {kChannelBlue, u"Blue"}};
                            const int texts[3] = {1113, 1119, 1125};
                            for (int i = 0; i < 3; ++i) {
                              b.BeginRow();
                              b.Radio(radios[i].first, radios[i].second, i == 0);
                              b.Label(texts[i], u"");
                              b.EndRow();
                            }
                            b.EndGroup();
                            b.OkCancel();
                          }});
}

}  // namespace imagecmd
