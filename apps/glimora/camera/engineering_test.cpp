// The vendor-request form: hexadecimal fields, the bounds of a control transfer, the IN and OUT buffers.
#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "camera/engineering.h"
#include "shell/resources.h"
#include "i18n/i18n.h"

TEST(VendorRequest, FieldsAreReadInHexAndRefusedBeyondAControlTransfer) {
  struct Sent {
    uint8_t request = 0, direction = 0;
    uint16_t value = 0, index = 0;
    std::vector<uint8_t> data;
    int calls = 0;
  } sent;
  HRESULT answer = 0;
  unsigned transferred = 4;
  const VenReqFn send = [&](uint8_t, uint8_t rq, uint8_t d, uint16_t v, uint16_t i, void* p, unsigned n, unsigned* t) {
    ++sent.calls;
    sent.request = rq;
    sent.direction = d;
    sent.value = v;
    sent.index = i;
    auto* b = static_cast<uint8_t*>(p);
    sent.data.assign(b, b + n);
    if (d == 1)
      for (unsigned k = 0; k < transferred; ++k) b[k] = static_cast<uint8_t>(0xA0 + k);
    *t = d == 1 ? transferred : n;
    return answer;
  };
  // OUT "0A1" with length 2: the bytes 0x0A and 0x10.
  VenReqForm f{false, 0, u"1f", u" beef ", u"", u"2", u"0A1"};
  VenReqOutcome o = SendVendorRequest(f, send);
  ASSERT_TRUE(o.sent);
  EXPECT_EQ(sent.request, 0x1F);
  EXPECT_EQ(sent.value, 0xBEEF);
  EXPECT_EQ(sent.index, 0);
  EXPECT_EQ(sent.data, (std::vector<uint8_t>{0x0A, 0x10}));
  EXPECT_EQ(o.resultText, u"HRESULT: OK");
  // IN of 8 that brings 4 bytes.
  f = VenReqForm{true, 1, u"20", u"0", u"0", u"8", u""};
  o = SendVendorRequest(f, send);
  EXPECT_EQ(o.lengthText, u"4");
  EXPECT_EQ(o.bufferText, u"a0a1a2a3");
  answer = static_cast<HRESULT>(0x80004005u);
  o = SendVendorRequest(f, send);
  EXPECT_TRUE(o.setBuffer && o.bufferText.empty());
  EXPECT_EQ(o.resultText, u"HRESULT: FAIL");
  answer = static_cast<HRESULT>(0x80070057u);
  EXPECT_EQ(SendVendorRequest(f, send).resultText, u"HRESULT: 0x80070057");
  // Refused before anything is sent: trailing letters, a length above 65535, OUT data beyond the length.
  const int before = sent.calls;
  const struct {
    VenReqForm form;
    int field;
  } refused[] = {
      {{false, 0, u"1g", u"", u"", u"", u""}, 1039},
      {{false, 0, u"1", u"10000", u"", u"", u""}, 1041},
      {{false, 1, u"1", u"", u"", u"10000", u""}, 1057},
      {{false, 0, u"1", u"", u"", u"1", u"0a0b"}, 1044},
  };
  for (const auto& r : refused) {
    o = SendVendorRequest(r.form, send);
    EXPECT_FALSE(o.sent);
    EXPECT_EQ(o.badField, r.field);
    EXPECT_EQ(o.message, WString(i18n_string("ids_inputv")));
  }
  EXPECT_EQ(sent.calls, before);
  // Without Space held (and the engineering setting) the dialogs stay hidden.
  EXPECT_FALSE(SpaceHeld());
}

#include "camera/option_settings.h"

TEST(OptionSettings, BlackLevelRangeFollowsTheNarrowestWideRawDepth) {
  // Without a camera the wide output cannot be on: 31 whatever the model.
  EXPECT_EQ(BlackLevelMaximum(0x2000 | 0x8000, nullptr), 31);
  BlackLevelSetting none;
  none.OnCameraChanged(nullptr, 0x2000);
  EXPECT_FALSE(none.state.enabled);
  none.OnSlider(5);  // nothing to write to
  SharpenSetting usm(false);
  usm.OnCameraChanged(nullptr);
  EXPECT_FALSE(usm.state.enabled);
  EXPECT_EQ(usm.state.maximum, 500);
}

TEST(EngineeringDialogs, TheirChordsGiveTheCommandsAndSpaceIsFollowedWhileHeld) {
  const AcceleratorTable keys = MainFrameAccelerators(false);
  EXPECT_EQ(keys.Translate('S', FCONTROL | FALT | FSHIFT), std::optional<WORD>(kCmdSecretDlg));
  EXPECT_EQ(keys.Translate('V', FCONTROL | FALT | FSHIFT), std::optional<WORD>(kCmdVenReqDlg));
  EXPECT_NE(keys.Translate('S', FCONTROL | FSHIFT), std::optional<WORD>(kCmdSecretDlg));
  RegisterEngineeringDialogs();  // installs the application's watch on Space
  QWidget w;
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier), up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
  QApplication::sendEvent(&w, &down);
  EXPECT_TRUE(SpaceHeld());
  QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(&w, &repeat);  // a key repeat's release is not the key let go
  EXPECT_TRUE(SpaceHeld());
  QApplication::sendEvent(&w, &up);
  EXPECT_FALSE(SpaceHeld());
}
