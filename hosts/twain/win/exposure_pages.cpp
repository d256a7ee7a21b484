// The exposure page, the exact-time dialog behind its time label and the
// auto-exposure options dialog.
#include <windows.h>
// windows.h first: commctrl.h needs its types.
#include <commctrl.h>

#include "core/mui.h"
#include "core/pages.h"
#include "core/ui_settings.h"
#include "win/pages.h"
#include "win/usb_view.h"

namespace brivo::twain::win {

namespace {

// Shows and sets the camera's exposure time, gain and auto-exposure target, and edits the
// auto-exposure limits. The page reads the ranges when a camera opens and the values on a refresh
// or an exposure event, while slider and button actions go straight to the camera. The time button
// opens a modal dialog that hands its result back through the page's SetTime, so camera, label and
// slider move together. Two times are kept apart: the requested one places the slider, and the
// real one reported by the camera fills the label. The options dialog works on the registry and
// the camera without touching the page. Times are held in microseconds and typed in milliseconds.
enum : int {
  kDefaults = 1006,
  kAuto = 1046,
  kTarget = 1048,
  kTargetLabel = 1052,
  kTime = 1051,
  kTimeButton = 1054,
  kGain = 1053,
  kGainLabel = 1058,
  kEdit = 1041,
  kSpin = 1447,
  kRangeText = 1446,
};

class ExposurePage;

// The time label: flat while the mouse is away, a push button under it.
class TimeButton : public Subclass {
 public:
  // HistogramPage::TimeButtonProperty returns the same text for the hook on its plot. The two
  // literals are separate, so a change here does not carry over.
  static constexpr const wchar_t* kProperty = L"{02B45186-1647-4e16-8E77-A9BA99703F1D}";
  explicit TimeButton(ExposurePage& page) : page_(page) {}

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  ExposurePage& page_;
  // True from the first mouse move over the enabled button until WM_MOUSELEAVE, so the style is
  // switched once per visit and not on each move.
  bool hover_ = false;
};

class ExposurePage : public Page {
 public:
  explicit ExposurePage(UsbView& host)
      : Page(host, 125, {kDefaults, kAuto, kTimeButton, kTarget, kTime, kGain}), button_(*this) {}

  void OnNotify(uintptr_t code) override {
    IPylvex* cam = Cam();
    switch (code) {
      case kOpenedOrClosed:
        if (cam) {
          cam->get_ExpTimeRange(&tMin_, &tMax_, &tDef_);
          cam->get_ExpoAGainRange(&gMin_, &gMax_, &gDef_);
          // The time slider does not run in microseconds. Its ends come from the scale built from
          // the camera's range, and positions are converted by ExposureToSliderPos and
          // SliderToExposure with the same tMin_ and tMax_, so these must be read first.
          const ExposureScale s = MakeExposureScale(tMin_, tMax_);
          SliderRange(kTime, static_cast<int>(s.p0), static_cast<int>(s.g));
          SliderRange(kGain, gMin_, gMax_);
        }
        CommonOpenedOrClosed();
        return;
      case kRefresh: {
        if (!cam) return;
        int on = 1;
        // A failed read counts as auto-exposure on, which leaves the manual time and gain controls
        // disabled.
        if (cam->get_AutoExpoEnable(&on) < 0) on = 1;
        Check(kAuto, on != 0);
        // Must follow Check, because the rule reads the state of the check box and not the camera.
        EnablingRule();
        Target();
        if (cam->get_ExpoTime(&time_) < 0) time_ = tDef_;
        RefreshTimeLabel();
        SliderPos(kTime, static_cast<int>(ExposureToSliderPos(time_, tMin_, tMax_)));
        Gain();
        return;
      }
      // Sent by the power frequency page after it has set the camera. The requested time stays,
      // but the real one is read again.
      case kPowerFrequency: RefreshTimeLabel(); return;
      case kExposureEvent: {
        if (!cam) return;
        Target();
        unsigned t = 0;
        cam->get_ExpoTime(&t);
        RefreshTimeLabel();
        // The slider is moved only when the camera's time differs from the one last known here,
        // while target and gain are rewritten on each event.
        if (t != time_) {
          time_ = t;
          SliderPos(kTime, static_cast<int>(ExposureToSliderPos(time_, tMin_, tMax_)));
        }
        Gain();
        return;
      }
      default: return;
    }
  }

  // The way back from the exact-time dialog. The time is remembered even without a camera; with
  // one, the camera is set before the label is refreshed, since the label asks the camera for the
  // real time.
  void SetTime(unsigned t) {
    time_ = t;
    if (IPylvex* cam = Cam()) cam->put_ExpoTime(t);
    RefreshTimeLabel();
    SliderPos(kTime, static_cast<int>(ExposureToSliderPos(t, tMin_, tMax_)));
  }
  unsigned Time() const { return time_; }
  unsigned TimeMin() const { return tMin_; }
  unsigned TimeMax() const { return tMax_; }
  void OpenTimeDialog();

  void RefreshTimeLabel() {
    IPylvex* cam = Cam();
    unsigned real = 0;
    // On a failed read the old text stays. An unchanged value also ends here, which spares the
    // button a repaint when exposure events repeat the same time.
    if (!cam || cam->get_RealExpoTime(&real) < 0 || real == shown_) return;
    shown_ = real;
    SetText(Item(kTimeButton), TimeLabel(real));
    InvalidateRect(Item(kTimeButton), nullptr, TRUE);
  }

 protected:
  void OnInit() override {
    button_.Attach(Item(kTimeButton), TimeButton::kProperty);
    SliderRange(kTarget, 16, 220);
  }

  void OnCommand(int id, int code) override {
    IPylvex* cam = Cam();
    if (!cam || code != BN_CLICKED) return;
    if (id == kAuto) {
      // Only the switch is sent; the enabling rule then follows the box, without waiting for a
      // notification from the camera.
      cam->put_AutoExpoEnable(Checked(kAuto) ? 1 : 0);
      EnablingRule();
    } else if (id == kTimeButton) {
      OpenTimeDialog();
    } else if (id == kDefaults) {
      // The auto-exposure switch stays as it is.
      time_ = tDef_;
      // The controls are set from the same constants and defaults that are sent, not read back.
      // Only the time label asks the camera, so it must come after put_ExpoTime.
      cam->put_AutoExpoTarget(120);
      cam->put_ExpoTime(tDef_);
      cam->put_ExpoAGain(gDef_);
      Label(kTargetLabel, u"120");
      RefreshTimeLabel();
      Label(kGainLabel, GainLabel(gDef_, gMin_));
      SliderPos(kTarget, 120);
      SliderPos(kTime, static_cast<int>(ExposureToSliderPos(tDef_, tMin_, tMax_)));
      SliderPos(kGain, gDef_);
    }
  }

  void OnHScroll(int id, int) override {
    IPylvex* cam = Cam();
    if (!cam) return;
    const int p = SliderPos(id);
    if (id == kTarget) {
      // OnInit limits this slider to 16 to 220, so the mask to eight bits changes nothing within
      // that range.
      Label(kTargetLabel, MuiInteger(p & 0xFF));
      cam->put_AutoExpoTarget(static_cast<unsigned short>(p & 0xFF));
    } else if (id == kGain) {
      Label(kGainLabel, GainLabel(static_cast<uint32_t>(p), gMin_));
      cam->put_ExpoAGain(static_cast<unsigned short>(p));
    } else if (id == kTime) {
      // Converts the position back to microseconds. The label may show another value than time_,
      // because it is filled from the camera's real time.
      time_ = SliderToExposure(static_cast<uint32_t>(p), tMin_, tMax_);
      cam->put_ExpoTime(time_);
      RefreshTimeLabel();
    }
  }

  INT_PTR OnOther(UINT message, WPARAM, LPARAM lParam, bool* handled) override {
    *handled = false;
    if (message == WM_DRAWITEM) {
      const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Reached for the time button while TimeButton has given it the owner-draw style; other
      // controls are left unhandled.
      if (di->CtlID != static_cast<UINT>(kTimeButton)) return 0;
      // Flat: the button face and the text at the right.
      FillRect(di->hDC, &di->rcItem, GetSysColorBrush(COLOR_BTNFACE));
      // The dialog's font is selected explicitly, and the previous one goes back at the end
      // because the DC belongs to the sender of the message.
      HGDIOBJ old = SelectObject(di->hDC, reinterpret_cast<HFONT>(SendMessageW(Handle(), WM_GETFONT, 0, 0)));
      SetBkMode(di->hDC, TRANSPARENT);
      SetTextColor(di->hDC, GetSysColor(IsWindowEnabled(di->hwndItem) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
      const std::u16string text = TextOf(di->hwndItem);
      RECT r = di->rcItem;
      // DT_NOPREFIX makes an ampersand in the text print as it is instead of underlining the next
      // letter.
      DrawTextW(di->hDC, reinterpret_cast<const wchar_t*>(text.c_str()), -1, &r,
                DT_SINGLELINE | DT_RIGHT | DT_VCENTER | DT_NOPREFIX);
      SelectObject(di->hDC, old);
      *handled = true;
      return TRUE;
    }
    return 0;
  }

 private:
  // With auto-exposure on, only the target can be edited; with it off, time, time button and gain
  // can be. Called after the box has changed, both by the user and by a refresh.
  void EnablingRule() {
    const bool on = Checked(kAuto);
    Enable(kTarget, on);
    Enable(kTime, !on);
    Enable(kTimeButton, !on);
    Enable(kGain, !on);
    RefreshTimeLabel();
  }
  void Target() {
    unsigned short t = 120;
    // Needs an open camera: Cam() is not tested here, so callers must have done so. A failed read
    // shows 120, the value the defaults button sends.
    if (Cam()->get_AutoExpoTarget(&t) < 0) t = 120;
    SliderPos(kTarget, t);
    Label(kTargetLabel, MuiInteger(t));
  }
  void Gain() {
    unsigned short g = gDef_;
    Cam()->get_ExpoAGain(&g);
    SliderPos(kGain, g);
    Label(kGainLabel, GainLabel(g, gMin_));
  }

  TimeButton button_;
  // time_ is the requested time and shown_ the real time last written to the label. Keeping them
  // apart lets RefreshTimeLabel skip equal values without affecting the slider.
  unsigned time_ = 0, shown_ = 0, tMin_ = 1, tMax_ = 1000, tDef_ = 1;
  unsigned short gMin_ = 100, gMax_ = 100, gDef_ = 100;
};

LRESULT TimeButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND w = Control();
  auto ownerDraw = [&](bool on) {
    // The button type is a number in the low style bits, not a set of flags, so the old type is
    // cleared before the new one is put in.
    LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE) & ~static_cast<LONG_PTR>(BS_TYPEMASK);
    SetWindowLongPtrW(w, GWL_STYLE, style | (on ? BS_OWNERDRAW : BS_PUSHBUTTON));
    // Changing the style does not redraw the button by itself.
    InvalidateRect(w, nullptr, TRUE);
  };
  // A disabled button stays flat, as it never enters the hover state.
  if (message == WM_MOUSEMOVE && !hover_ && IsWindowEnabled(w)) {
    hover_ = true;
    ownerDraw(false);
    // Windows sends WM_MOUSELEAVE only on request, and one request covers one leave. Without it
    // the button would stay raised.
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, w, 0};
    TrackMouseEvent(&t);
  } else if (message == WM_MOUSELEAVE) {
    hover_ = false;
    ownerDraw(true);
  }
  // The message still goes on to the button's earlier procedure, which does the clicking and
  // drawing.
  return Previous(message, wParam, lParam);
}

// The exact exposure time, typed in milliseconds.
class ExposureTimeDialog : public Dialog {
 public:
  explicit ExposureTimeDialog(ExposurePage& page, IPylvex* cam) : page_(page), cam_(cam) {}

 protected:
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM, bool* handled) override {
    *handled = true;
    switch (message) {
      case WM_INITDIALOG: {
        Translate(true);
        // Starts from the requested time, then prefers the camera's real time if that can be read,
        // so the dialog opens with the value the label shows.
        value_ = page_.Time();
        unsigned real = 0;
        if (cam_->get_RealExpoTime(&real) >= 0) value_ = real;
        SendMessageW(Item(kSpin), UDM_SETRANGE32, page_.TimeMin(), page_.TimeMax());
        SendMessageW(Item(kSpin), UDM_SETPOS32, 0, static_cast<LPARAM>(value_));
        SetText(Item(kRangeText), MuiFill(u"%s: [%s, %s] ms", {Tr(u"Range"), MuiDecimal(page_.TimeMin() / 1000.0, 3),
                                                                 MuiDecimal(page_.TimeMax() / 1000.0, 3)}));
        // Microseconds become milliseconds with three decimals, so no digit is lost: 12345 gives
        // 12.345.
        SetText(Item(kEdit), MuiDecimal(value_ / 1000.0, 3));
        return TRUE;
      }
      case WM_VSCROLL: {
        BOOL error = FALSE;
        const auto pos = static_cast<int>(SendMessageW(Item(kSpin), UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)));
        if (error) SetText(Item(kEdit), MuiDecimal(pos / 1000.0, 3));
        return 0;
      }
      case WM_COMMAND:
        // Keeps the spin control in step with the typing. Text that does not parse or lies outside
        // the range leaves the spin where it was; the complaint waits for OK.
        if (LOWORD(wParam) == kEdit && HIWORD(wParam) == EN_CHANGE) {
          if (const auto us = TypedMilliseconds(TextOf(Item(kEdit))))
            if (*us >= page_.TimeMin() && *us <= page_.TimeMax())
              SendMessageW(Item(kSpin), UDM_SETPOS32, 0, static_cast<LPARAM>(*us));
          return 0;
        }
        if (LOWORD(wParam) == IDOK) {
          uint32_t us = 0;
          // us is used only after kOk. Otherwise the dialog stays open with the focus back in the
          // edit field, and the camera is untouched.
          const TimeCheck c = CheckExposureText(TextOf(Item(kEdit)), page_.TimeMin(), page_.TimeMax(), &us);
          if (c != TimeCheck::kOk) {
            SetFocus(Item(kEdit));
            MuiMessageBox(0, Handle(), TimeCheckMessage(c), u"Error", MB_ICONINFORMATION);
            return 0;
          }
          page_.SetTime(us);
          EndDialog(Handle(), IDOK);
          return 0;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          EndDialog(Handle(), IDCANCEL);
          return 0;
        }
        break;
      default: break;
    }
    *handled = false;
    return 0;
  }

 private:
  ExposurePage& page_;
  // Used for the first reading of the real time; the new time goes through page_.SetTime instead.
  IPylvex* cam_;
  unsigned value_ = 0;
};

void ExposurePage::OpenTimeDialog() {
  if (!Cam()) return;
  ExposureTimeDialog d(*this, Cam());
  d.RunModal(GetActiveWindow(), 143);
}

// The auto-exposure options: policy, limits and threshold, kept in the registry.
class AutoExposureDialog : public Dialog {
 public:
  explicit AutoExposureDialog(UsbView& host) : host_(host) {}

 protected:
  // Some numbers repeat ids from the enum at the top, such as 1041 and 1447. They belong to
  // another dialog template, and Item looks them up in this dialog's window.
  enum : int {
    kPolicy = 1452,
    kTimeEdit = 1041,
    kTimeSpin = 1447,
    kGainEdit = 1449,
    kGainSpin = 1448,
    kThresholdEdit = 1097,
    kThresholdSpin = 1098,
    kTimeRange = 1453,
    kGainRange = 1454,
    kThresholdRange = 1182,
    kAeDefaults = 1099,
  };

  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM, bool* handled) override {
    *handled = true;
    if (message == WM_INITDIALOG) {
      Translate(true);
      HWND combo = Item(kPolicy);
      // The order matters: the index in the list is itself the policy value that is stored and
      // sent, so 1 is Exposure Preferred.
      for (const char16_t* p : {u"Exposure Only", u"Exposure Preferred", u"Gain Only", u"Gain Preferred"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Tr(p).c_str()));
      // These limits appear again in the range texts below and in the checks under IDOK. A change
      // has to be made in all three places.
      SendMessageW(Item(kTimeSpin), UDM_SETRANGE32, 10, 5000);
      SendMessageW(Item(kGainSpin), UDM_SETRANGE32, 100, 5000);
      SendMessageW(Item(kThresholdSpin), UDM_SETRANGE32, 2, 15);
      SendMessageW(Item(kTimeEdit), EM_LIMITTEXT, 4, 0);
      SendMessageW(Item(kGainEdit), EM_LIMITTEXT, 4, 0);
      SendMessageW(Item(kThresholdEdit), EM_LIMITTEXT, 2, 0);
      const std::u16string range = Tr(u"Range"), def = Tr(u"Default");
      SetText(Item(kTimeRange), u"(" + range + u":[10, 5000], " + def + u":350ms)");
      SetText(Item(kGainRange), u"(" + range + u":[100, 5000], " + def + u":500)");
      SetText(Item(kThresholdRange), u"(" + range + u":[2, 15], " + def + u":5)");
      // Set before the load, so a value the load does not write keeps its default. They match the
      // texts above and the defaults button.
      uint8_t policy = 1, threshold = 5;
      uint32_t time = 350000;
      uint16_t gain = 500;
      RegLoadAeSettings(&policy, &threshold, &time, &gain);
      // The stored time is in microseconds and the field in whole milliseconds: 350000 shows as
      // 350, and a remainder is cut off.
      Show(policy, time / 1000, gain, threshold);
      return TRUE;
    }
    if (message != WM_COMMAND) {
      *handled = false;
      return 0;
    }
    switch (LOWORD(wParam)) {
      case kAeDefaults:
        // Written at once, whatever the dialog ends with.
        RegSaveAeThreshold(5);
        RegSaveAePolicy(1);
        RegSaveAeTimeGain(350000, 500);
        Show(1, 350, 500, 5);
        return 0;
      case IDOK: {
        const auto time = TypedUnsigned(TextOf(Item(kTimeEdit)), 10, 5000);
        const auto gain = TypedUnsigned(TextOf(Item(kGainEdit)), 100, 5000);
        const auto threshold = TypedUnsigned(TextOf(Item(kThresholdEdit)), 2, 15);
        // Finds the first bad field in the order time, gain, threshold; 0 means none. Nothing is
        // saved or sent before all three have passed.
        const int bad = !time ? kTimeEdit : !gain ? kGainEdit : !threshold ? kThresholdEdit : 0;
        if (bad) {
          SetFocus(Item(bad));
          MuiMessageBox(0, Handle(), u"The input value is invalid.", u"Error", MB_ICONWARNING);
          return 0;
        }
        // CB_GETCURSEL gives -1 when nothing is selected, which becomes policy 0.
        const int policy = std::max(0, static_cast<int>(SendMessageW(Item(kPolicy), CB_GETCURSEL, 0, 0)));
        RegSaveAeTimeGain(*time * 1000, *gain);
        RegSaveAeThreshold(*threshold);
        RegSaveAePolicy(static_cast<uint32_t>(policy));
        // Without a camera the values are still saved in the registry and the dialog closes
        // normally.
        if (IPylvex* cam = host_.Camera()) {
          cam->put_MaxAutoExpoTimeAGain(*time * 1000, static_cast<unsigned short>(*gain));
          cam->put_Option(PYLVEX_OPTION_AUTOEXP_POLICY, policy);
          cam->put_Option(PYLVEX_OPTION_AUTOEXP_THRESHOLD, static_cast<int>(*threshold));
        }
        EndDialog(Handle(), IDOK);
        return 0;
      }
      case IDCANCEL: EndDialog(Handle(), IDCANCEL); return 0;
      default: *handled = false; return 0;
    }
  }

 private:
  // Takes the time in milliseconds, unlike the registry and camera calls. Both the first display
  // and the defaults button use it.
  void Show(int policy, uint32_t timeMs, uint32_t gain, uint32_t threshold) {
    SendMessageW(Item(kPolicy), CB_SETCURSEL, static_cast<WPARAM>(policy), 0);
    SetText(Item(kTimeEdit), MuiInteger(timeMs));
    SetText(Item(kGainEdit), MuiInteger(gain));
    SetText(Item(kThresholdEdit), MuiInteger(threshold));
  }
  UsbView& host_;
};

}  // namespace

Page* MakeExposurePage(UsbView& host) { return new ExposurePage(host); }

void RunAutoExposureDialog(UsbView& host, HWND owner) {
  AutoExposureDialog d(host);
  d.RunModal(owner, 1581);
}

}  // namespace brivo::twain::win
