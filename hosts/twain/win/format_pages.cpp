// Readout speed, precise frame rate, bit depth, sampling, flip and power frequency.
#include "core/mui.h"
#include "core/pages.h"
#include "win/pages.h"
#include "win/usb_view.h"

namespace brivo::twain::win {

namespace {

// Small pages that each tie a few controls to camera settings. On a refresh a page reads the
// camera and sets its controls; on a user action it writes the control's value straight to the
// camera. Some changes have effects elsewhere: bandwidth alters the frame rate range, a flip makes
// the host read its rectangles again, and the power frequency is announced to the other pages. The
// Make functions at the end build the pages, two of them from one shared radio-button class.
class SpeedPage : public Page {
 public:
  explicit SpeedPage(UsbView& host) : Page(host, 126, {1445}) {}
  void OnNotify(uintptr_t code) override {
    if (code == kOpenedOrClosed) CommonOpenedOrClosed();
    if (code != kRefresh || !Cam()) return;
    // The upper end depends on the camera, so the range is set before the position; a trackbar
    // would otherwise clip the position to its old range.
    SliderRange(1445, 0, static_cast<int>(Cam()->get_MaxSpeed()), false);
    unsigned short s = 0;
    if (Cam()->get_Speed(&s) >= 0) SliderPos(1445, s);
  }

 protected:
  void OnHScroll(int id, int) override {
    if (id == 1445 && Cam()) Cam()->put_Speed(static_cast<unsigned short>(SliderPos(1445) & 0xFF));
  }
};

// Two linked sliders: 1445 is the bandwidth with a fixed range of 1 to 100, and 1444 the frame
// rate, whose range is read from the camera.
class PrecisePage : public Page {
 public:
  explicit PrecisePage(UsbView& host) : Page(host, 1545, {1445, 1444}) {}
  void OnNotify(uintptr_t code) override {
    if (code == kOpenedOrClosed) CommonOpenedOrClosed();
    if (code != kRefresh || !Cam()) return;
    int bandwidth = 0;
    Cam()->get_Option(PYLVEX_OPTION_BANDWIDTH, &bandwidth);
    Label(1453, MuiInteger(bandwidth));
    SliderPos(1445, bandwidth);
    FrameRatePart();
  }

 protected:
  void OnInit() override { SliderRange(1445, 1, 100, false); }
  void OnHScroll(int id, int) override {
    if (!Cam()) return;
    const int p = SliderPos(id);
    if (id == 1445) {
      Label(1453, MuiInteger(p));
      Cam()->put_Option(PYLVEX_OPTION_BANDWIDTH, p);
      // The reachable frame rates follow the bandwidth.
      FrameRatePart();
    } else if (id == 1444) {
      // The label shows the slider's value as sent, while a refresh shows what the camera reports.
      Cam()->put_Option(PYLVEX_OPTION_PRECISE_FRAMERATE, p);
      Label(1454, TenthsLabel(p));
    }
  }

 private:
  // Callers must have checked Cam(). Runs on a refresh and after each bandwidth change, and reads
  // both limits and the present rate again.
  void FrameRatePart() {
    int lo = 1, hi = 0, now = 0;
    if (Cam()->get_Option(PYLVEX_OPTION_MIN_PRECISE_FRAMERATE, &lo) < 0) lo = 1;
    Cam()->get_Option(PYLVEX_OPTION_MAX_PRECISE_FRAMERATE, &hi);
    // Before SliderPos, so that the present rate is not clipped to the limits of the former
    // bandwidth.
    SliderRange(1444, lo, hi, false);
    Label(1182, TenthsRangeLabel(lo, hi));
    Cam()->get_Option(PYLVEX_OPTION_PRECISE_FRAMERATE, &now);
    Label(1454, TenthsLabel(now));
    SliderPos(1444, now);
  }
};

class BitDepthPage : public Page {
 public:
  explicit BitDepthPage(UsbView& host) : Page(host, 1107, {1003, 1002}) {}
  void OnNotify(uintptr_t code) override {
    if (code == kOpenedOrClosed) {
      // The upper choice is named after the camera's maximum: 12 gives "12 Bits". Closing the
      // camera leaves the last text in place.
      if (Cam()) Labels(static_cast<unsigned>(Cam()->get_MaxBitDepth()));
      CommonOpenedOrClosed();
    }
    if (code == kRefresh && Cam()) {
      int high = 0;
      if (Cam()->get_BitDepth(&high) < 0) high = 0;
      // 1002 is the high depth and 1003 is 8 bits. A failed read selects 8 bits.
      CheckRadioButton(Handle(), 1002, 1003, high ? 1002 : 1003);
    }
  }

 protected:
  // Stands in until a camera is opened and gives its own maximum.
  void OnInit() override { Labels(16); }
  void OnCommand(int id, int code) override {
    if (code == BN_CLICKED && Cam() && (id == 1002 || id == 1003)) Cam()->put_BitDepth(id == 1002 ? 1 : 0);
  }

 private:
  void Labels(unsigned high) {
    const std::u16string bits = Tr(u"%u Bits");
    SetText(Item(1003), MuiFill(bits, {u"8"}));
    SetText(Item(1002), MuiFill(bits, {MuiInteger(high)}));
  }
};

// Radio buttons over one camera value.
class RadioPage : public Page {
 public:
  // Ties a button to the camera value it stands for; ids and values need not be in the same order.
  struct Choice {
    int id, value;
  };
  RadioPage(UsbView& host, int resource, std::vector<Choice> choices, HRESULT (IPylvex::*get)(int*),
            HRESULT (IPylvex::*put)(int), int fallback, uintptr_t notifyAfter)
      : Page(host, resource, {}), choices_(std::move(choices)), get_(get), put_(put), fallback_(fallback),
        notifyAfter_(notifyAfter) {}
  void OnNotify(uintptr_t code) override {
    if (code == kOpenedOrClosed) {
      for (const Choice& c : choices_) Enable(c.id, Cam() != nullptr);
      CommonOpenedOrClosed();
    }
    if (code != kRefresh || !Cam()) return;
    int v = fallback_;
    // The getter may have written to v before failing, so the fallback is assigned again.
    if ((Cam()->*get_)(&v) < 0) v = fallback_;
    // Sets and clears in one pass. A value that no choice lists leaves the whole group unchecked.
    for (const Choice& c : choices_) Check(c.id, c.value == v);
  }

 protected:
  void OnCommand(int id, int code) override {
    if (code != BN_CLICKED || !Cam()) return;
    for (const Choice& c : choices_)
      if (c.id == id) {
        (Cam()->*put_)(c.value);
        // After the setter, because the pages told may read the camera at once. Zero means that
        // nobody is told.
        if (notifyAfter_) Host().Device().NotifyPages(notifyAfter_);
      }
  }

 private:
  std::vector<Choice> choices_;
  HRESULT (IPylvex::*get_)(int*);
  HRESULT (IPylvex::*put_)(int);
  int fallback_;
  uintptr_t notifyAfter_;
};

class FlipPage : public Page {
 public:
  explicit FlipPage(UsbView& host) : Page(host, 1109, {1223, 1222}) {}
  void OnNotify(uintptr_t code) override {
    if (code == kOpenedOrClosed) CommonOpenedOrClosed();
    if (code != kRefresh || !Cam()) return;
    int v = 0, h = 0;
    if (Cam()->get_VFlip(&v) < 0) v = 0;
    if (Cam()->get_HFlip(&h) < 0) h = 0;
    Check(1223, v != 0);
    Check(1222, h != 0);
  }

 protected:
  void OnCommand(int id, int code) override {
    if (code != BN_CLICKED || !Cam()) return;
    // The camera is set before the host reads its rectangles, so they are read under the new flip.
    if (id == 1222) Cam()->put_HFlip(Checked(1222) ? 1 : 0);
    if (id == 1223) Cam()->put_VFlip(Checked(1223) ? 1 : 0);
    // The overlays follow the mirrored image.
    if (id == 1222 || id == 1223) Host().ReadRects();
  }
};

}  // namespace

Page* MakeSpeedPage(UsbView& host) { return new SpeedPage(host); }
Page* MakePrecisePage(UsbView& host) { return new PrecisePage(host); }
Page* MakeBitDepthPage(UsbView& host) { return new BitDepthPage(host); }
// Values 0 and 1, with 0 taken if the mode cannot be read; no other page is told.
Page* MakeSamplePage(UsbView& host) {
  return new RadioPage(host, 1110, {{1320, 0}, {1321, 1}}, &IPylvex::get_Mode, &IPylvex::put_Mode, 0, 0);
}
Page* MakeFlipPage(UsbView& host) { return new FlipPage(host); }
// An unreadable setting falls back to 2, which checks button 1042. The notification makes the
// exposure page read its real time again.
Page* MakeHzPage(UsbView& host) {
  return new RadioPage(host, 1108, {{1043, 1}, {1044, 0}, {1042, 2}}, &IPylvex::get_HZ, &IPylvex::put_HZ, 2,
                       kPowerFrequency);
}

}  // namespace brivo::twain::win
