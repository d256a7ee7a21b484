// Cooling, heating, conversion gain, status, the miscellaneous switches and
// the data source's global settings.
#include "core/mui.h"
#include "core/pages.h"
#include "core/ui_settings.h"
#include "core/usb_device.h"
#include "win/pages.h"
#include "win/usb_view.h"

namespace brivo::twain::win {

namespace {

enum : int { kOn = 1036, kOff = 1038, kFan = 1445, kTarget = 1041, kLine1 = 1453, kLine2 = 1454, kLine3 = 1182 };
constexpr UINT kEnter = 0x8003;

class CoolPage : public Page {
 public:
  explicit CoolPage(UsbView& host) : Page(host, 128, {kOn, kOff, kFan, kTarget}) {}
  void OnNotify(uintptr_t code) override {
    if (code == kOpenedOrClosed) CommonOpenedOrClosed();
    if (code != kRefresh || !Cam()) return;
    unsigned short speed = 0;
    if (Cam()->get_FanSpeed(&speed) < 0) {
      Enable(kFan, false);
    } else {
      Enable(kFan, true);
      SliderRange(kFan, 0, static_cast<int>(Cam()->get_FanMaxSpeed()));
      SliderPos(kFan, speed);
    }
    int on = 0;
    const bool read = Cam()->get_Tec(&on) >= 0;
    Check(kOn, read && on);
    Check(kOff, read && !on);
    Enable(kOn, read);
    Enable(kOff, read);
    Enable(kTarget, read && on);
    if (!read) {
      SetText(Item(kTarget), u"");
    } else {
      short t = 0;
      Cam()->get_TecTarget(&t);
      SetText(Item(kTarget), MuiDecimal(t / 10.0, 1));
    }
    Power();
  }

 protected:
  void OnInit() override {
    enter_.Attach(Item(kTarget), Handle(), kEnter);
    SetTimer(Handle(), 1, 1000, nullptr);
  }
  void OnTimer(UINT_PTR) override { Power(); }
  void OnCommand(int id, int code) override {
    IPylvex* cam = Cam();
    int on = 0;
    if (code != BN_CLICKED || !cam || (id != kOn && id != kOff) || cam->get_Tec(&on) < 0) return;
    cam->put_Tec(id == kOn ? 1 : 0);
    Enable(kTarget, id == kOn);
    unsigned short speed = 0;
    // Switching the cooler on may start the fan.
    if (id == kOn && cam->get_FanSpeed(&speed) >= 0) SliderPos(kFan, speed);
  }
  void OnHScroll(int id, int) override {
    if (id != kFan || !Cam()) return;
    Cam()->put_FanSpeed(static_cast<unsigned short>(SliderPos(kFan)));
    int on = 0;
    if (Cam()->get_Tec(&on) < 0) return;
    Check(kOn, on != 0);
    Check(kOff, on == 0);
    Enable(kTarget, on != 0);
  }
  INT_PTR OnOther(UINT message, WPARAM, LPARAM, bool* handled) override {
    *handled = message == kEnter;
    if (message != kEnter || !Cam()) return 0;
    int on = 1;
    if (Cam()->get_Tec(&on) < 0) on = 1;  // a failed read counts as on
    const std::u16string text = Text(kTarget);
    if (!on || text.empty()) return 0;
    int tenths = 0;
    switch (CheckTargetText(text, &tenths)) {
      case TargetCheck::kSet: Cam()->put_TecTarget(static_cast<short>(tenths)); break;
      case TargetCheck::kOutOfRange:
        SetFocus(Item(kTarget));
        Error(u"The input value is out of range [%.1f, %.1f].", MB_ICONWARNING, {MuiDecimal(-30.0, 1), MuiDecimal(30.0, 1)});
        break;
      case TargetCheck::kInvalid:
        SetFocus(Item(kTarget));
        Error(u"The input value is invalid.", MB_ICONWARNING);
        break;
    }
    return 0;
  }

 private:
  void Power() {
    int max = 0, drive = 0;
    if (!Cam() || Cam()->get_Option(PYLVEX_OPTION_COOLER_VALUE, &max) < 0 || max <= 0) return;
    if (Cam()->get_Option(PYLVEX_OPTION_DEVICE_VALUE_A, &drive) < 0 || drive < 0) return;
    Label(kLine2, Tr(u"Cooling Power") + u": " + MuiDecimal(100.0 * drive / max, 1));
  }
  EditEnterSubclass enter_;
};

class HeatPage : public Page {
 public:
  explicit HeatPage(UsbView& host) : Page(host, 1547, {1444}) {}
  void OnNotify(uintptr_t code) override {
    if (code == kOpenedOrClosed) CommonOpenedOrClosed();
    if (code != kRefresh || !Cam()) return;
    int max = 0, now = 0;
    if (Cam()->get_Option(PYLVEX_OPTION_HEAT_MAX, &max) < 0) {
      Enable(1444, false);
      return;
    }
    Enable(1444, true);
    SliderRange(1444, 0, max);
    Cam()->get_Option(PYLVEX_OPTION_HEAT, &now);
    SliderPos(1444, now);
  }

 protected:
  // Moving the slider sets the heater level.
  void OnHScroll(int id, int) override {
    if (id == 1444 && Cam()) Cam()->put_Option(PYLVEX_OPTION_HEAT, SliderPos(1444));
  }
};

class CgPage : public Page {
 public:
  explicit CgPage(UsbView& host) : Page(host, 1104, {1034, 1035, 1036}) {}
  void OnNotify(uintptr_t code) override {
    if (code == kOpenedOrClosed) CommonOpenedOrClosed();
    if (code != kRefresh || !Cam()) return;
    int v = 0;
    if (Cam()->get_Option(PYLVEX_OPTION_CONVERSION_GAIN, &v) < 0) v = 0;
    Check(1034, v == 1);
    Check(1035, v == 0);
    Check(1036, v == 2);
    const PylvexModel* m = Host().Device().Model();
    Enable(1036, m && (m->flag & 0x800000000ULL));
  }

 protected:
  void OnCommand(int id, int code) override {
    if (code != BN_CLICKED || !Cam()) return;
    const int value = id == 1034 ? 1 : id == 1035 ? 0 : id == 1036 ? 2 : -1;
    if (value >= 0) Cam()->put_Option(PYLVEX_OPTION_CONVERSION_GAIN, value);
  }
};

class StatusPage : public Page {
 public:
  explicit StatusPage(UsbView& host) : Page(host, 1553, {}) {}
  void OnNotify(uintptr_t code) override {
    if (code != kOpenedOrClosed) return;
    for (int id : {kLine1, kLine2, kLine3}) Label(id, u"");
  }

 protected:
  void OnInit() override { SetTimer(Handle(), 1, 1000, nullptr); }
  void OnTimer(UINT_PTR) override {
    IPylvex* cam = Cam();
    if (!cam) return;
    unsigned frames = 0, ms = 0, total = 0;
    if (cam->get_FrameRate(&frames, &ms, &total) >= 0) {
      Label(kLine1, Tr(u"Total Frames") + u": " + MuiInteger(total));
      if (ms) Label(kLine2, Tr(u"Frame Rate") + u": " + MuiDecimal(frames * 1000.0 / ms, 1));
    }
    short t = 0;
    if (cam->get_Temperature(&t) >= 0) Label(kLine3, Tr(u"Current Temperature") + u": " + MuiDecimal(t / 10.0, 1));
  }
};

class MiscPage : public Page {
 public:
  explicit MiscPage(UsbView& host) : Page(host, 1090, {1102, 1467}) {}
  void OnNotify(uintptr_t code) override {
    if (code == kOpenedOrClosed) CommonOpenedOrClosed();
    if (code != kRefresh || !Cam()) return;
    int low = 0;
    if (Cam()->get_Option(PYLVEX_OPTION_LOW_NOISE, &low) < 0) {
      Check(1102, false);
      Enable(1102, false);
    } else {
      Check(1102, low != 0);
    }
    int negative = 0;
    Cam()->get_Negative(&negative);
    Check(1467, negative != 0);
  }

 protected:
  void OnCommand(int id, int code) override {
    if (code != BN_CLICKED || !Cam()) return;
    if (id == 1102) Cam()->put_Option(PYLVEX_OPTION_LOW_NOISE, Checked(1102) ? 1 : 0);
    if (id == 1467) Cam()->put_Negative(Checked(1467) ? 1 : 0);
  }
};

class GlobalPage : public Page {
 public:
  explicit GlobalPage(UsbView& host) : Page(host, 1580, {}) {}
  void OnNotify(uintptr_t) override {}

 protected:
  void OnInit() override {
    Check(1468, SwapRedBlueSwitch());
    Check(1469, RegGetBool("AwbRGB", false));
  }
  void OnCommand(int id, int code) override {
    if (code != BN_CLICKED) return;
    if (id == 1468) SwapRedBlueSwitch() = Checked(1468);
    // The next opening takes it; the open camera stays as it is.
    if (id == 1469) RegSetBool("AwbRGB", Checked(1469) ? 1 : 0);
    if (id == 1092) RunAutoExposureDialog(Host(), GetActiveWindow());
  }
};

}  // namespace

Page* MakeCoolPage(UsbView& host) { return new CoolPage(host); }
Page* MakeHeatPage(UsbView& host) { return new HeatPage(host); }
Page* MakeCgPage(UsbView& host) { return new CgPage(host); }
Page* MakeStatusPage(UsbView& host) { return new StatusPage(host); }
Page* MakeMiscPage(UsbView& host) { return new MiscPage(host); }
Page* MakeGlobalPage(UsbView& host) { return new GlobalPage(host); }

}  // namespace brivo::twain::win
