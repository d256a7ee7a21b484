// The rotate, image-size and pseudo-colour dialogs and the crop, as the image view's commands run them.
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include "i18n/i18n.h"
#include "imagecmd/imagecmd_ids.h"
#include "imagecmd/settings.h"
#include "imagecmd/small_dialogs.h"
#include "imagecmd/small_model.h"
#include "imagecmd/test_support.h"
#include "widgets/controls.h"

using namespace icids;
using namespace imagecmd;
using namespace imagecmd::testing;

TEST(SmallDialogs, ScaleKeepsProportionsAndRefusesWhatTheEngineCannotHold) {
  // The ratio is 600 / 800 = 0.75, so a typed width of 401 gives 300.75, which is cut to 300.
  ScaleModel m(800, 600, 24);
  EXPECT_EQ(m.WidthTyped(u"400").value_or(-1), 300);
  EXPECT_EQ(m.WidthTyped(u"401").value_or(-1), 300);  // truncated
  EXPECT_TRUE(m.OkEnabled());
  EXPECT_FALSE(m.WidthTyped(u"4x").has_value());
  // Back at 800 × 600 the sides equal the starting ones, which is what turns OK off again.
  m.Reset();
  EXPECT_FALSE(m.OkEnabled());
  EXPECT_EQ(m.ToggleConstrain(), std::nullopt);  // off: the sides are free
  EXPECT_FALSE(m.HeightTyped(u"100").has_value());
  EXPECT_EQ(m.width, 800);
  // The height comes back as 800 × 0.75 = 600, whatever was typed while the sides were free.
  EXPECT_EQ(m.ToggleConstrain().value_or(-1), 600);  // on again: the height follows the width
  // Each refused row breaks one rule: zero, one past 65534, a text that is no number, or a total
  // size. At 24 bits a row of 65534 pixels takes 196604 bytes, so as many rows need about 12.9
  // billion.
  for (auto [w, h, verdict] : {std::tuple{u"800", u"0", ScaleModel::kBadHeight}, std::tuple{u"0", u"10", ScaleModel::kBadWidth},
                               std::tuple{u"65535", u"10", ScaleModel::kBadWidth}, std::tuple{u"12", u"abc", ScaleModel::kBadHeight},
                               std::tuple{u"65534", u"65534", ScaleModel::kTooLarge}, std::tuple{u"1000", u"500", ScaleModel::kValid}})
    EXPECT_EQ(m.Check(w, h), verdict) << WToUtf8(w) << "x" << WToUtf8(h);
  // A row here takes 65534 bits, padded to 8192 bytes, so the whole image needs about 537 million
  // bytes.
  EXPECT_EQ(ScaleModel(10, 10, 1).Check(u"65534", u"65534"), ScaleModel::kValid);  // a 1-bit image that size fits
}

// Red sits at both ends of the hue circle, and the expected colours fit a start at 360, not 0. The
// end colour has a hue of about 20, so the ramp descends through violet and cyan. Entry 128 lies
// at 360 - 340 × 128 / 255, about 189 degrees, with a lightness near 0.56, which gives roughly
// (32, 220, 255).
TEST(SmallDialogs, PseudoColourRampOfTheFirstColours) {
  const std::vector<RGBQUAD> t = BuildRampTable(RGB(255, 0, 0), RGB(255, 128, 64), 256);
  auto rgb = [&](int i) { return std::tuple{int(t[i].rgbRed), int(t[i].rgbGreen), int(t[i].rgbBlue)}; };
  EXPECT_EQ(rgb(0), std::tuple(255, 0, 0));
  EXPECT_EQ(rgb(255), std::tuple(255, 128, 63));  // the conversions truncate
  const auto [r, g, b] = rgb(128);                // cyan
  EXPECT_NEAR(r, 32, 3);
  EXPECT_NEAR(g, 220, 3);
  EXPECT_EQ(b, 255);
  const auto [r64, g64, b64] = rgb(64);  // violet
  EXPECT_GT(b64, g64);
  EXPECT_GT(r64, g64);
  // Two entries: the ends.
  const std::vector<RGBQUAD> two = BuildRampTable(RGB(255, 0, 0), RGB(255, 128, 64), 2);
  EXPECT_EQ(two[1].rgbRed, 255);
  EXPECT_EQ(two[1].rgbGreen, 128);
  EXPECT_EQ(two[1].rgbBlue, 63);
  // Entries past the count stay black, even though the table has its full 256.
  EXPECT_EQ(two[2].rgbRed, 0);
  // A coloured table is left as it is.
  PackedDib colour = Make(4, 4, 8, Pattern::Ramp, 3, false);
  // The whole block is compared, so a refused ramp may touch neither table nor pixels.
  const std::vector<uint8_t> before = Bytes(colour.get());
  EXPECT_FALSE(ApplyRamp(colour.get(), RGB(255, 0, 0), RGB(0, 0, 255)));
  EXPECT_EQ(Bytes(colour.get()), before);
}

TEST_F(ImageCommands, ArbitraryRotationAndImageSize) {
  CScopeView* v = open(Make(40, 30, 24, Pattern::Ramp));
  const size_t before = states(v);
  // A whole turn changes nothing.
  command(v, kCmdRotateArbitrary, [](CDialog& d) {
    // The dialog opens with OK disabled; the test calls OnOK directly.
    EXPECT_FALSE(d.GetDlgItem(IDOK).IsWindowEnabled());
    d.SetDlgItemText(1547, u"360");
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_EQ(states(v), before);
  // Counter-clockwise by 12.5, bicubic: the quality is remembered.
  command(v, kCmdRotateArbitrary, [](CDialog& d) {
    d.SetDlgItemText(1547, u"12.5");
    d.ControlAs<QRadioButton>(1176)->click();
    // A cast to a reference throws if the command brought up another dialog, so a wrong one cannot
    // pass unnoticed.
    dynamic_cast<CRotateDlg&>(d).Quality = 1;
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_EQ(states(v), before + 1);
  EXPECT_EQ(lastText(v), Format(u"%s: 12.50%s", i18n_string("ids_pdrotateccw"), i18n_string("ids_anglesym1")));
  EXPECT_EQ(RotateQuality(), 1);
  // The turned picture needs a wider frame: 40 × cos 12.5° + 30 × sin 12.5° is about 45.5.
  EXPECT_GT(DibHeader(v->Image())->biWidth, 40);
  // Not a number: the dialog stays.
  command(v, kCmdRotateArbitrary, [](CDialog& d) {
    d.SetDlgItemText(1547, u"twelve");
    d.OnOK();
    EXPECT_FALSE(d.Ended());
    // The dialog has not ended and has no result of its own, so the answerer closes it with a
    // cancel.
    return IDCANCEL;
  });
  EXPECT_EQ(states(v), before + 1);

  CScopeView* s = open(Make(40, 30, 8, Pattern::Ramp));
  const size_t first = states(s);
  command(s, kCmdImageSize, [](CDialog& d) {
    EXPECT_EQ(d.GetDlgItemText(1006), u"40");
    d.OnOK();  // the same size: the engine refuses it
    return d.ResultCode();
  });
  EXPECT_EQ(states(s), first);
  command(s, kCmdImageSize, [](CDialog& d) {
    d.SetDlgItemText(1006, u"20");
    // The linked height is 20 × 30 / 40 = 15.
    EXPECT_EQ(d.GetDlgItemText(1545), u"15");
    EXPECT_TRUE(d.GetDlgItem(IDOK).IsWindowEnabled());
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_EQ(DibHeader(s->Image())->biWidth, 20);
  EXPECT_EQ(DibHeader(s->Image())->biHeight, 15);
  EXPECT_EQ(lastText(s), Format(u"%s: 20 %s 15", i18n_string("ids_pdimagescale"), i18n_string("ids_mul")));
  EXPECT_EQ(ScaleMethod(), 1);  // missing: bicubic
  // A size the engine cannot hold is refused with a message, the dialog stays.
  command(s, kCmdImageSize, [&](CDialog& d) {
    // Proportions must be off first. The image is now 20 × 15, so a typed height of 65534 would
    // otherwise pull the width away from 65534.
    d.ControlAs<QCheckBox>(1546)->click();
    d.SetDlgItemText(1006, u"65534");
    d.SetDlgItemText(1545, u"65534");
    // Counted just before OK, so that the one extra message can come only from this refusal.
    const size_t shown = boxes.boxes.shown.size();
    d.OnOK();
    EXPECT_FALSE(d.Ended());
    EXPECT_EQ(boxes.boxes.shown.size(), shown + 1);
    return IDCANCEL;
  });
}

TEST_F(ImageCommands, PseudoColourPreviewsFromItsCopyAndCancelPutsTheGreyBack) {
  CScopeView* v = open(Make(16, 16, 8, Pattern::Ramp));
  CScopeView* colour = open(Make(16, 16, 24, Pattern::Ramp));
  EXPECT_TRUE(enabled(v, kCmdPseudoColor));
  // A 24-bit image has no colour table to write a ramp into.
  EXPECT_FALSE(enabled(colour, kCmdPseudoColor));
  const std::vector<uint8_t> start = Bytes(v->Image());
  command(v, kCmdPseudoColor, [&](CDialog& d) {
    const RGBQUAD* t = DibColors(v->Image());
    // The preview is already in the view's image when the dialog comes up, before any input.
    EXPECT_EQ(t[0].rgbRed, 255);
    EXPECT_EQ(t[0].rgbGreen, 0);
    // Another end colour: the ramp starts again from the grey table.
    dynamic_cast<CColorButton*>(d.Control(1397))->ChooseColor(RGB(0, 0, 255));
    const RGBQUAD* u = DibColors(v->Image());
    EXPECT_EQ(u[255].rgbBlue, 255);
    EXPECT_EQ(u[255].rgbRed, 0);
    d.OnCancel();
    return d.ResultCode();
  });
  EXPECT_EQ(Bytes(v->Image()), start);
  // Taken after the cancelled run, so the difference below belongs to the accepted one alone.
  const size_t before = states(v);
  command(v, kCmdPseudoColor, [](CDialog& d) {
    d.OnOK();
    return d.ResultCode();
  });
  EXPECT_EQ(states(v), before + 1);
  EXPECT_EQ(lastText(v), i18n_string("ids_pdpseudocolor"));
  // Green 128 shows the default end colour: the blue chosen in the cancelled run was not kept.
  EXPECT_EQ(DibColors(v->Image())[255].rgbGreen, 128);
}

TEST_F(ImageCommands, CropTakesTheSelectionInWholePixels) {
  CScopeView* v = open(Make(200, 100, 24, Pattern::Ramp));
  EXPECT_FALSE(enabled(v, kCmdCrop));
  // Each edge goes to the nearest pixel: 10.4 to 10 and 110.5 to 111 make 101 columns, 20.6 to 21
  // and 60.4 to 60 make 39 rows.
  v->selection = QRectF(QPointF(10.4, 20.6), QPointF(110.5, 60.4));
  EXPECT_TRUE(enabled(v, kCmdCrop));
  command(v, kCmdCrop);
  EXPECT_EQ(DibHeader(v->Image())->biWidth, 101);
  EXPECT_EQ(DibHeader(v->Image())->biHeight, 39);
  EXPECT_EQ(lastText(v), i18n_string("ids_pdcrop"));
}
