// The colour page, the two white-balance pages and the colour or grey mode.
#include "core/mui.h"
#include "core/pages.h"
#include "win/pages.h"
#include "win/usb_view.h"

namespace brivo::twain::win {

namespace {

// One slider with its label, its range and default, and the camera's pair of operations.
struct SliderRow {
  int slider, label, lo, hi, fallback;
  HRESULT (IPylvex::*get)(int*);
  HRESULT (IPylvex::*put)(int);
  bool gamma;
};

class ColorPage : public Page {
 public:
  explicit ColorPage(UsbView& host) : Page(host, 129, {1023, 1074, 1075, 1156, 1076, 1157}) {}

  void OnNotify(uintptr_t code) override {
    if (code == kOpenedOrClosed) {
      CommonOpenedOrClosed();
      if (Cam() && !Colour())
        for (size_t i = 0; i < 3; ++i) {
          Enable(kRows[i].slider, false);
          Show(kRows[i], kRows[i].fallback);
        }
      return;
    }
    if (code != kRefresh || !Cam()) return;
    for (size_t i = Colour() ? 0 : 3; i < 5; ++i) {
      int v = kRows[i].fallback;
      if ((Cam()->*kRows[i].get)(&v) < 0) v = kRows[i].fallback;
      Show(kRows[i], v);
    }
  }

 protected:
  void OnInit() override {
    for (const SliderRow& r : kRows) SliderRange(r.slider, r.lo, r.hi);
  }
  void OnHScroll(int id, int) override {
    for (const SliderRow& r : kRows)
      if (r.slider == id && Cam()) {
        const int v = SliderPos(id);
        Label(r.label, r.gamma ? GammaLabel(v) : SignedLabel(v));
        (Cam()->*r.put)(v);
      }
  }
  void OnCommand(int id, int code) override {
    if (id != 1023 || code != BN_CLICKED || !Cam()) return;
    for (size_t i = Colour() ? 0 : 3; i < 5; ++i) {
      Show(kRows[i], kRows[i].fallback);
      (Cam()->*kRows[i].put)(kRows[i].fallback);
    }
  }

 private:
  static constexpr SliderRow kRows[5] = {
      {1156, 1160, -180, 180, 0, &IPylvex::get_Hue, &IPylvex::put_Hue, false},
      {1076, 1073, 0, 255, 128, &IPylvex::get_Saturation, &IPylvex::put_Saturation, false},
      {1157, 1164, -64, 64, 0, &IPylvex::get_Brightness, &IPylvex::put_Brightness, false},
      {1075, 1072, -100, 100, 0, &IPylvex::get_Contrast, &IPylvex::put_Contrast, false},
      {1074, 1071, 20, 180, 100, &IPylvex::get_Gamma, &IPylvex::put_Gamma, true},
  };
  bool Colour() const { return Cam() && Cam()->get_MonoMode() != 0; }
  void Show(const SliderRow& r, int v) {
    SliderPos(r.slider, v);
    Label(r.label, r.gamma ? GammaLabel(v) : SignedLabel(v));
  }
};

// White balance by temperature and tint.
class TempTintPage : public Page {
 public:
  explicit TempTintPage(UsbView& host) : Page(host, 124, {1055, 1060, 1062, 1066}) {}

  void OnNotify(uintptr_t code) override {
    if (code == kOpenedOrClosed) CommonOpenedOrClosed();
    if ((code == kRefresh || code == kWhiteBalanceEvent) && Cam()) {
      int t = 6503, n = 1000;
      if (Cam()->get_TempTint(&t, &n) < 0) t = 6503, n = 1000;
      Show(t, n);
    }
  }

 protected:
  void OnInit() override {
    SliderRange(1062, 2000, 15000);
    SliderRange(1066, 200, 2500);
  }
  void OnHScroll(int id, int) override {
    if (!Cam() || (id != 1062 && id != 1066)) return;
    const int t = SliderPos(1062), n = SliderPos(1066);
    Label(id == 1062 ? 1065 : 1068, SignedLabel(id == 1062 ? t : n));
    Cam()->put_TempTint(t, n);
  }
  void OnCommand(int id, int code) override {
    if (code != BN_CLICKED || !Cam()) return;
    if (id == 1055) Cam()->AwbOnce(nullptr, nullptr);
    if (id == 1060) {
      Show(6503, 1000);
      Cam()->put_TempTint(6503, 1000);
    }
  }

 private:
  void Show(int t, int n) {
    SliderPos(1062, t);
    SliderPos(1066, n);
    Label(1065, SignedLabel(t));
    Label(1068, SignedLabel(n));
  }
};

// White balance by the three gains.
class WbRgbPage : public Page {
 public:
  explicit WbRgbPage(UsbView& host) : Page(host, 1113, {1055, 1004, 1079, 1077, 1081}) {}

  void OnNotify(uintptr_t code) override {
    if (code == kOpenedOrClosed) CommonOpenedOrClosed();
    if ((code == kRefresh || code == kWhiteBalanceEvent) && Cam()) {
      int g[3] = {0, 0, 0};
      if (Cam()->get_WhiteBalanceGain(g) < 0) g[0] = g[1] = g[2] = 0;
      Show(g);
    }
  }

 protected:
  void OnInit() override {
    for (int id : kSliders) SliderRange(id, -127, 127);
  }
  void OnHScroll(int id, int) override {
    if (!Cam()) return;
    int g[3];
    for (int i = 0; i < 3; ++i) {
      g[i] = SliderPos(kSliders[i]);
      if (kSliders[i] == id) Label(kLabels[i], SignedLabel(g[i]));
    }
    Cam()->put_WhiteBalanceGain(g);
  }
  void OnCommand(int id, int code) override {
    if (code != BN_CLICKED || !Cam()) return;
    if (id == 1055) Cam()->AwbInit(nullptr, nullptr);
    if (id == 1004) {
      int g[3] = {0, 0, 0};
      Show(g);
      Cam()->put_WhiteBalanceGain(g);
    }
  }

 private:
  static constexpr int kSliders[3] = {1079, 1077, 1081}, kLabels[3] = {1080, 1078, 1082};
  void Show(const int g[3]) {
    for (int i = 0; i < 3; ++i) {
      SliderPos(kSliders[i], g[i]);
      Label(kLabels[i], SignedLabel(g[i]));
    }
  }
};

// Colour or grey output.
class ModePage : public Page {
 public:
  explicit ModePage(UsbView& host) : Page(host, 1111, {1008, 1007}) {}

  void OnNotify(uintptr_t code) override {
    if (code == kOpenedOrClosed) CommonOpenedOrClosed();
    if (code == kRefresh && Cam()) {
      int grey = 0;
      if (Cam()->get_Chrome(&grey) < 0) grey = 0;
      CheckRadioButton(Handle(), 1007, 1008, grey ? 1008 : 1007);
    }
  }

 protected:
  void OnCommand(int id, int code) override {
    if (code != BN_CLICKED || !Cam() || (id != 1007 && id != 1008)) return;
    Cam()->put_Chrome(id == 1008 ? 1 : 0);
    Host().Device().NotifyPages(kColourOrGrey);
  }
};

}  // namespace

Page* MakeColorPage(UsbView& host) { return new ColorPage(host); }
Page* MakeTempTintPage(UsbView& host) { return new TempTintPage(host); }
Page* MakeWbRgbPage(UsbView& host) { return new WbRgbPage(host); }
Page* MakeModePage(UsbView& host) { return new ModePage(host); }

}  // namespace brivo::twain::win
