// The adjustment dialogs and the image commands without a dialog, as the image view runs them: previews that
// start again from the image as the command found it, OK applying once, Cancel restoring, one undo step per
// change and none for what changes nothing; the images each command refuses.
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include "i18n/i18n.h"
#include "imagecmd/adjust_dialogs.h"
#include "imagecmd/adjust_model.h"
#include "imagecmd/imagecmd_ids.h"
#include "imagecmd/numedit.h"
#include "imagecmd/settings.h"
#include "imagecmd/test_support.h"
#include "shell/ids.h"

using namespace icids;
using namespace imagecmd;
using namespace imagecmd::testing;

namespace {

// The mouse let the slider go at the position.
void Release(CAdjustDlg& d, int slider, int position) {
  QSlider* s = d.Slider(slider);
  s->setSliderDown(true);
  s->setValue(position);
  s->setSliderDown(false);
  Q_EMIT s->sliderReleased();
}

}  // namespace

TEST(AdjustModel, RangesTextsAndChanges) {
  struct Case {
    AdjustKind kind;
    int mode, slider, minimum, maximum, ticks;
  };
  for (const Case& c : {Case{AdjustKind::kBrightnessContrast, 0, 1, -150, 150, 10}, Case{AdjustKind::kColor, 1, 2, -100, 100, 10},
                        Case{AdjustKind::kColor, 2, 0, -180, 180, 20}, Case{AdjustKind::kColor, 2, 1, -275, 275, 20},
                        Case{AdjustKind::kColor, 2, 2, -442, 442, 20}, Case{AdjustKind::kColor, 3, 1, -100, 100, 10},
                        Case{AdjustKind::kGamma, 0, 0, 0, 30, 1}, Case{AdjustKind::kHms, 0, 2, -100, 100, 10}}) {
    AdjustModel m(c.kind);
    m.SetMode(c.mode);
    const SliderRange r = m.Range(c.slider);
    EXPECT_EQ(r.minimum, c.minimum);
    EXPECT_EQ(r.maximum, c.maximum);
    EXPECT_EQ(r.ticks, c.ticks);
  }
  AdjustModel color(AdjustKind::kColor);
  EXPECT_EQ(color.Label(0), u"R");
  EXPECT_TRUE(color.SetValue(0, 300));  // kept in the range
  EXPECT_EQ(color.Value(0), 100);
  EXPECT_FALSE(color.SetValue(0, 100));  // the release after the step: no second preview
  EXPECT_TRUE(color.OkEnabled());
  color.SetMode(3);
  EXPECT_EQ(color.Value(0), 0);
  EXPECT_FALSE(color.OkEnabled());
  EXPECT_EQ(color.Label(1), u"L");

  AdjustModel gamma(AdjustKind::kGamma);
  EXPECT_EQ(gamma.ValueText(0), u"1.0");
  gamma.SetValue(0, 15);
  EXPECT_EQ(gamma.ValueText(0), u"1.5");
  EXPECT_DOUBLE_EQ(gamma.Gamma(), 1.5);
  // The undo text shows the gamma without decimals.
  EXPECT_EQ(gamma.UndoText().find(u'.'), WString::npos);
  EXPECT_EQ(GammaText(0), u"0.0");
  EXPECT_EQ(GammaText(30), u"3.0");
  EXPECT_EQ(QuantizeChoice(4), 24);
  EXPECT_EQ(QuantizeChoice(8), 8);
}

TEST(NumEdit, ValidationPrecisionTypingAndSteps) {
  NumEditModel m;
  m.lower = 0;
  m.upper = 0.0999f;
  m.step = 0.0001f;
  EXPECT_EQ(m.TextOf(0.005f).value_or(u"?"), u"0.005");
  EXPECT_EQ(m.precision, 3);
  // A '5' typed at the end: accepted, the precision grows; then a letter puts 0.0055 back, selected.
  NumEditModel::Typed t = m.Type(u"0.005", u"0.0055");
  EXPECT_FALSE(t.selectAll);
  EXPECT_EQ(m.precision, 4);
  t = m.Type(u"0.0055", u"0.0055x");
  EXPECT_TRUE(t.selectAll);
  EXPECT_EQ(t.text, u"0.0055");
  EXPECT_EQ(t.code, NumEditModel::kNotNumber);
  struct Case {
    const char16_t* text;
    NumEditModel::Code code;
  };
  for (const Case& c : {Case{u"-", NumEditModel::kLoneSign}, Case{u"+", NumEditModel::kLoneSign},
                        Case{u"1e", NumEditModel::kNotNumber}, Case{u"", NumEditModel::kNotNumber},
                        Case{u"0.1", NumEditModel::kOutOfRange}, Case{u"-0.01", NumEditModel::kOutOfRange},
                        Case{u"0.05", NumEditModel::kValid}, Case{u"nan", NumEditModel::kNotNumber}})
    EXPECT_EQ(m.Validate(c.text), c.code) << WToUtf8(c.text);
  EXPECT_FALSE(m.TextOf(0.5f).has_value());
  EXPECT_FLOAT_EQ(m.Number(u"abc"), 0.0f);  // the lower limit
  // The spin's up arrow on 0.005, and at the upper limit.
  NumEditModel s;
  s.lower = 0;
  s.upper = 0.0999f;
  s.step = 0.0001f;
  EXPECT_EQ(s.Stepped(u"0.005", 1).value_or(u"?"), u"0.0051");
  EXPECT_EQ(s.Stepped(u"0.0999", 1).value_or(u"?"), u"0.0999");
}

TEST_F(ImageCommands, PreviewsStartFromTheImageAsItWasAndOkAppliesOnce) {
  CScopeView* v = open(Make(32, 16, 24, Pattern::Ramp));
  const std::vector<uint8_t> start = Bytes(v->Image());
  const size_t before = states(v);
  // Brightness to 50, then back to 0; OK: the image is the starting one, and one step is recorded.
  EXPECT_TRUE(command(v, kCmdBrightnessContrast, [&](CDialog& d) {
    auto& a = dynamic_cast<CAdjustDlg&>(d);
    EXPECT_FALSE(a.GetDlgItem(IDOK).IsWindowEnabled());
    Release(a, 0, 50);
    EXPECT_NE(Bytes(v->Image()), start);
    EXPECT_EQ(a.GetDlgItemText(kBcBrightnessText), u"50");
    Release(a, 0, 0);
    a.OnOK();
    return a.ResultCode();
  }));
  EXPECT_EQ(Bytes(v->Image()), start);
  EXPECT_EQ(states(v), before + 1);
  EXPECT_EQ(lastText(v), i18n_string("ids_pdbcadj"));

  // Dragging does not preview, the release does; Cancel puts the image back and records nothing.
  command(v, kCmdHms, [&](CDialog& d) {
    auto& a = dynamic_cast<CAdjustDlg&>(d);
    QSlider* s = a.Slider(2);
    s->setSliderDown(true);
    s->setValue(-60);
    EXPECT_EQ(Bytes(v->Image()), start);
    s->setSliderDown(false);
    Q_EMIT s->sliderReleased();
    EXPECT_NE(Bytes(v->Image()), start);
    const std::vector<uint8_t> once = Bytes(v->Image());
    Release(a, 2, -30);
    Release(a, 2, -60);  // the same value again: no accumulation
    EXPECT_EQ(Bytes(v->Image()), once);
    a.OnCancel();
    return a.ResultCode();
  });
  EXPECT_EQ(Bytes(v->Image()), start);
  EXPECT_EQ(states(v), before + 1);
}

TEST_F(ImageCommands, ColourModelSwitchKeepsThePreviewUntilCancel) {
  CScopeView* v = open(Make(24, 12, 24, Pattern::Random));
  const std::vector<uint8_t> start = Bytes(v->Image());
  command(v, kCmdColor, [&](CDialog& d) {
    auto& a = dynamic_cast<CAdjustDlg&>(d);
    Release(a, 0, 40);
    const std::vector<uint8_t> rgb = Bytes(v->Image());
    EXPECT_NE(rgb, start);
    a.ControlAs<QRadioButton>(kColorHsi)->click();
    EXPECT_EQ(a.Slider(0)->value(), 0);
    EXPECT_EQ(a.Slider(1)->minimum(), -275);
    EXPECT_EQ(a.Slider(2)->maximum(), 442);
    EXPECT_EQ(a.GetDlgItemText(kColorLabel[2]), u"I");
    EXPECT_FALSE(a.GetDlgItem(IDOK).IsWindowEnabled());
    EXPECT_EQ(Bytes(v->Image()), rgb);
    a.OnCancel();
    return a.ResultCode();
  });
  EXPECT_EQ(Bytes(v->Image()), start);
}

TEST_F(ImageCommands, WhatChangesNothingEnablesNothingAndRecordsNothing) {
  CScopeView* v = open(Make(16, 8, 8, Pattern::Ramp));
  const std::vector<uint8_t> start = Bytes(v->Image());
  const size_t before = states(v);
  // Gamma back at 1.0: the starting image, OK off, and OK then records nothing.
  command(v, kCmdGamma, [&](CDialog& d) {
    auto& a = dynamic_cast<CAdjustDlg&>(d);
    Release(a, 0, 15);
    EXPECT_TRUE(a.GetDlgItem(IDOK).IsWindowEnabled());
    Release(a, 0, 10);
    EXPECT_EQ(Bytes(v->Image()), start);
    EXPECT_FALSE(a.GetDlgItem(IDOK).IsWindowEnabled());
    a.OnOK();
    return a.ResultCode();
  });
  EXPECT_EQ(states(v), before);
  EXPECT_FALSE(v->modifiedImage);
}

TEST_F(ImageCommands, OneShotCommandsAndTheImagesTheyRefuse) {
  struct Case {
    UINT id;
    int bits;
    bool changes;
    const char* key;
  };
  WriteSetting(u"Adjust", u"low_level", 500);  // 5 % clipped at the dark end
  WriteSetting(u"Adjust", u"low_contrast", 2000);
  for (const Case& c : {Case{kCmdGrayScale, 24, true, "ids_pdgray"}, Case{kCmdGrayScale, 48, false, nullptr},
                        Case{kCmdInvert, 8, true, "ids_pdinvert"}, Case{kCmdInvert, 48, true, "ids_pdinvert"},
                        Case{kCmdAutoLevel, 24, true, "ids_pdautolevel"}, Case{kCmdAutoLevel, 48, false, nullptr},
                        Case{kCmdAutoContrast, 8, true, "ids_pdautocontrast"}, Case{kCmdRotate90, 48, false, nullptr},
                        Case{kCmdBrightnessContrast, 36, false, nullptr}}) {
    CScopeView* v = open(Make(20, 10, c.bits, Pattern::Ramp));
    const std::vector<uint8_t> start = Bytes(v->Image());
    const size_t before = states(v);
    EXPECT_EQ(enabled(v, c.id), c.changes) << c.id << " " << c.bits;
    EXPECT_FALSE(command(v, c.id)) << c.id;  // none of them asks
    EXPECT_EQ(states(v), before + (c.changes ? 1 : 0)) << c.id << " " << c.bits;
    EXPECT_EQ(Bytes(v->Image()) != start, c.changes) << c.id;
    if (c.changes) {
      EXPECT_EQ(lastText(v), i18n_string(c.key));
      EXPECT_TRUE(v->modifiedImage);
    }
    v->ParentFrame()->DestroyWindow();
  }
  // Grey scale is offered for colour images only.
  CScopeView* grey = open(Make(8, 8, 8, Pattern::Ramp));
  EXPECT_FALSE(enabled(grey, kCmdGrayScale));
}

TEST_F(ImageCommands, ChannelsQuarterTurnsAndQuantising) {
  CScopeView* v = open(Make(20, 10, 24, Pattern::Random));
  command(v, kCmdFilterColor, [](CDialog& d) {
    d.ControlAs<QRadioButton>(kChannelGreen)->click();
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_EQ(lastText(v), Format(u"%s: %s", i18n_string("ids_pdfiltercolor"), i18n_string("ids_green")));
  for (int y = 0; y < 10; ++y) EXPECT_EQ(DibBits(v->Image())[DibStride(v->Image()) * y + 1], 0);
  command(v, kCmdRotate90);
  EXPECT_EQ(DibHeader(v->Image())->biWidth, 10);
  EXPECT_EQ(lastText(v), u"Rotation: 90\u00b0");
  command(v, kCmdExtractColor, [](CDialog& d) {
    d.OnOK();  // red
    return d.ResultCode();
  });
  EXPECT_EQ(DibHeader(v->Image())->biBitCount, 8);
  EXPECT_EQ(lastText(v), Format(u"%s: %s", i18n_string("ids_pdextractcolor"), i18n_string("ids_red")));

  // 48 bits to 24: the conversion is the result, one step.
  CScopeView* deep = open(Make(12, 6, 48, Pattern::Ramp));
  const size_t before = states(deep);
  EXPECT_TRUE(command(deep, kCmdColorQuantize, [](CDialog& d) {
    EXPECT_TRUE(d.ControlAs<QRadioButton>(kQuant24)->isChecked());
    d.OnOK();
    return d.ResultCode();
  }));
  EXPECT_EQ(DibHeader(deep->Image())->biBitCount, 24);
  EXPECT_EQ(states(deep), before + 1);
  EXPECT_EQ(lastText(deep), i18n_format(i18n_string("ids_pdcolorquantize"), {u"24"}));
  // A 4-bit image offers 24 bits (there is no 4-bit choice).
  CScopeView* four = open(Make(12, 6, 4, Pattern::Ramp));
  command(four, kCmdColorQuantize, [](CDialog& d) {
    EXPECT_EQ(dynamic_cast<CClrQuantDlg&>(d).Bits, 24);
    EXPECT_TRUE(d.ControlAs<QRadioButton>(kQuant24)->isChecked());
    return IDCANCEL;
  });
}

TEST_F(ImageCommands, ClipFractionsAreStoredAsTheyAreShown) {
  HKEY adjust = nullptr;
  ASSERT_EQ(RegCreateKeyEx(app.PropkitSettingsKey, u"Adjust", &adjust), 0);
  const char16_t text[] = u"77";
  RegSetValueEx(adjust, u"low_level", REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
  RegWriteDword(adjust, u"high_contrast", 120);
  auto run = [&](std::function<void(CAutoClippingDlg&)> act) {
    SetModalAnswerer([&](CDialog& d) {
      act(dynamic_cast<CAutoClippingDlg&>(d));
      return d.Ended() ? d.ResultCode() : IDCANCEL;
    });
    ::SendMessage(app.MainFrame()->m_hWnd, WM_COMMAND, ids::kCmdAutoCorrection, 0);
    SetModalAnswerer(nullptr);
  };
  run([&](CAutoClippingDlg& d) {
    // A value of the wrong type gives the default, shown as the fraction.
    EXPECT_EQ(d.GetDlgItemText(kClipEdit[0]), u"0.005");
    EXPECT_EQ(d.GetDlgItemText(kClipEdit[3]), u"0.012");
    EXPECT_FALSE(d.GetDlgItem(IDOK).IsWindowEnabled());
    d.SetDlgItemText(kClipEdit[1], u"0.1");
    EXPECT_TRUE(d.GetDlgItem(IDOK).IsWindowEnabled());
    d.OnOK();
    EXPECT_FALSE(d.Ended());
    ASSERT_EQ(boxes.boxes.shown.size(), 1u);
    // The spin steps its edit; then OK stores each fraction in units of 1/10000.
    dynamic_cast<CNumSpinCtrl*>(d.Control(kClipSpin[0]))->Press(1);
    EXPECT_EQ(d.GetDlgItemText(kClipEdit[0]), u"0.0051");
    d.SetDlgItemText(kClipEdit[1], u"0.0999");
    d.OnOK();
    EXPECT_TRUE(d.Ended());
  });
  const ClipSettings s = ClipSettings::Load();
  EXPECT_EQ(s.lowLevel, 51u);
  EXPECT_EQ(s.highLevel, 999u);
  EXPECT_EQ(s.lowContrast, 50u);
  EXPECT_EQ(s.highContrast, 120u);
  RegCloseKey(adjust);
}
