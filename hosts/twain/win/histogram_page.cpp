// The histogram page: the live histogram of the preview, and the camera's
// level range set by dragging markers, typing values or letting the camera
// find them. Histograms arrive on a camera thread and reach the page's thread
// through two slots and message 0x8001.
#include <windows.h>
// windows.h first: these need its types.
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "core/histogram.h"
#include "core/mui.h"
#include "core/pages.h"
#include "win/pages.h"
#include "win/usb_view.h"

namespace brivo::twain::win {

namespace {

// Draws the preview's histogram and lets the user set the level range by marker, by typing or
// through the camera. A camera thread bins the counts, puts them in a slot and posts the slot's
// number; the page's thread takes the slot and repaints. Edits change the page's copy of the
// range, which is then sent to the camera, while painting and hit tests ask the camera for its
// range afresh. Some models use a second set of level calls with modes of their own, and one test
// on the model picks the calls throughout. The callback is registered only while the page is
// visible, and the shared window handle is cleared when the window is destroyed.
enum : int { kPlot = 1021, kMode = 1452, kChannel = 1024, kLeft = 1041, kLeftSpin = 1447, kRight = 1449,
             kRightSpin = 1448 };
// kReady carries a slot number in wParam. The other two are given to the edit subclasses and end
// in Typed. They lie in the range Windows leaves to applications.
constexpr UINT kReady = 0x8001, kLeftEnter = 0x8003, kRightEnter = 0x8004;
// The camera's mode values, which differ from the list positions: the list has Disable at 0,
// Manual at 1, Once at 2 and Continue at 3.
constexpr uint16_t kModeManual = 0, kModeOnce = 1, kModeContinue = 2, kModeDisabled = 0xFFFE;

class HistogramPage;

class PlotHook : public Subclass {
 public:
  explicit PlotHook(HistogramPage& page) : page_(page) {}

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  HistogramPage& page_;
};

class HistogramPage : public Page {
 public:
  explicit HistogramPage(UsbView& host) : Page(host, 127, {kLeft, kRight, kMode, kChannel}), hook_(*this) {}
  ~HistogramPage() override {
    if (font_) DeleteObject(font_);
  }

  void OnNotify(uintptr_t code) override {
    IPylvex* cam = Cam();
    switch (code) {
      case kOpenedOrClosed:
        if (cam) {
          // A result of 0 from get_MonoMode marks a mono camera, for which grey_ then stays true.
          colour_ = cam->get_MonoMode() != 0;
          if (!colour_) grey_ = true;
          std::vector<std::u16string> modes{Tr(u"Disable"), Tr(u"Manual"), Tr(u"Once")};
          // Continue exists only with the second set of calls, so position 3 is present only for
          // those models.
          if (Hardware()) modes.push_back(Tr(u"Continue"));
          ComboReset(kMode, modes, 1);
          Feed();
        }
        CommonOpenedOrClosed();
        return;
      case kRefresh: {
        if (!cam) return;
        Feed();
        if (Hardware()) {
          // Zero is also kModeManual, so a call that leaves mode unwritten shows Manual with
          // editing on.
          uint16_t mode = 0;
          LevelRange r;
          cam->get_LevelRangeV2(&mode, nullptr, r.low, r.high);
          // Once has no position of its own here: it shows as Manual, but editing stays off
          // because the mode is not kModeManual.
          SendMessageW(Item(kMode), CB_SETCURSEL, mode == kModeContinue ? 3 : mode == kModeDisabled ? 0 : 1, 0);
          EnableEditing(mode == kModeManual);
        } else {
          SendMessageW(Item(kMode), CB_SETCURSEL, 1, 0);
          EnableEditing(true);
        }
        if (colour_) {
          int chrome = 0;
          cam->get_Chrome(&chrome);
          grey_ = chrome != 0;
        } else {
          grey_ = true;
        }
        // Channels before Edits, since Edits shows the values of channel_, which Channels may just
        // have changed.
        Channels();
        ReadRange(&range_);
        Edits();
        return;
      }
      case kColourOrGrey:
        if (cam && colour_) {
          int chrome = 0;
          cam->get_Chrome(&chrome);
          grey_ = chrome != 0;
        }
        Channels();
        Edits();
        return;
      case kLevelRangeEvent: {
        LevelRange r;
        if (!cam || !ReadRange(&r)) return;
        // Text and plot are renewed only if the range has really changed.
        if (!(r == range_)) {
          range_ = r;
          Edits();
          InvalidateRect(Item(kPlot), nullptr, FALSE);
        }
        // The first range read after a hardware Once ends the wait, even if the range came out the
        // same.
        if (oncePending_) {
          oncePending_ = false;
          EnableEditing(true);
        }
        return;
      }
      case kSectionToggled: Feed(); return;
      default: return;
    }
  }

  // Camera thread: a histogram for the page.
  static void OnHistogram(const int32_t* counts, uint32_t flag, void* ctx) {
    auto* self = static_cast<HistogramPage*>(ctx);
    // Null before OnInit and after WM_DESTROY, in which case the histogram is dropped. ctx is the
    // page that Feed registered, so it must still exist here.
    HWND page = self->window_.load();
    if (!page || !IsWindow(page)) return;
    HistogramArrays h;
    BinHistogram(counts, flag, &h);
    // A negative result means no slot was given, and this histogram is skipped. Posting, unlike
    // sending, does not make the camera thread wait for the page.
    const int s = self->slots_.Put(h);
    if (s >= 0) PostMessageW(page, kReady, static_cast<WPARAM>(s), 0);
  }

  LRESULT PlotMessage(UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  void OnInit() override {
    window_ = Handle();
    HWND plot = Item(kPlot);
    // A static control without SS_NOTIFY lets mouse messages pass to its parent, and the markers
    // could not be dragged.
    SetWindowLongPtrW(plot, GWL_STYLE, GetWindowLongPtrW(plot, GWL_STYLE) | SS_NOTIFY);
    hook_.Attach(plot, TimeButtonProperty());
    left_.Attach(Item(kLeft), Handle(), kLeftEnter);
    right_.Attach(Item(kRight), Handle(), kRightEnter);
    for (int spin : {kLeftSpin, kRightSpin}) SendMessageW(Item(spin), UDM_SETRANGE32, 0, 255);
    for (int edit : {kLeft, kRight}) SendMessageW(Item(edit), EM_LIMITTEXT, 3, 0);
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof m;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
    // Seven points as a character height, which Windows expects as a negative number: -9 at 96
    // dpi, -14 at 144.
    m.lfMenuFont.lfHeight = -MulDiv(7, Dpi(), 72);
    m.lfMenuFont.lfWidth = 0;
    font_ = CreateFontIndirectW(&m.lfMenuFont);
    // Height of the scale under the plot: tick, text and one spare pixel. It needs font_, so the
    // font is made first.
    strip_ = MulDiv(2, Dpi(), 96) + TextHeight(plot, font_) + 1;
    GetClientRect(plot, &plotRect_);
    plotRect_.bottom -= strip_;
    RECT w{};
    GetWindowRect(plot, &w);
    // Widens the control by four pixels. plotRect_ was measured before, so drawing and hit tests
    // keep the former width.
    SetWindowPos(plot, nullptr, 0, 0, w.right - w.left + 4, w.bottom - w.top, SWP_NOMOVE | SWP_NOZORDER);
  }

  void OnCommand(int id, int code) override {
    IPylvex* cam = Cam();
    if (!cam) return;
    if (id == kChannel && code == CBN_SELCHANGE) {
      const int sel = ComboSelection(kChannel);
      // RGB is list position 3 but channel 4, because 3 is the grey channel. With a grey image the
      // only entry maps to 3.
      channel_ = grey_ ? 3 : sel == 3 ? 4 : std::clamp(sel, 0, 2);
      Edits();
      InvalidateRect(Item(kPlot), nullptr, FALSE);
    }
    if (id == kMode && code == CBN_SELCHANGE) {
      const int sel = ComboSelection(kMode);
      if (sel == 0) {
        EnableEditing(false);
        LevelRange all;
        if (Hardware())
          cam->put_LevelRangeV2(kModeDisabled, nullptr, all.low, all.high);
        else
          cam->put_LevelRange(all.low, all.high);
      } else if (sel == 1) {
        // Returns to the range held in range_, the one last read or edited.
        EnableEditing(true);
        SendManual();
      } else if (sel == 3 && Hardware()) {
        EnableEditing(false);
        cam->put_LevelRangeV2(kModeContinue, nullptr, nullptr, nullptr);
      }
    }
    // Handled when the list closes, since picking the entry already selected sends no
    // CBN_SELCHANGE. Once can thus be run again and again.
    if (id == kMode && code == CBN_CLOSEUP && ComboSelection(kMode) == 2) {
      if (Hardware()) {
        // The result comes later: editing stays off until kLevelRangeEvent. The other branch reads
        // the new range back at once.
        cam->put_LevelRangeV2(kModeOnce, nullptr, nullptr, nullptr);
        oncePending_ = true;
        EnableEditing(false);
      } else {
        cam->LevelRangeAuto();
        ReadRange(&range_);
        Edits();
        InvalidateRect(Item(kPlot), nullptr, FALSE);
        EnableEditing(true);
      }
    }
  }

  // Spin steps take the same path as typed text, with the value read from the edit field.
  void OnVScroll(int id, int) override {
    if (id == kLeftSpin) Typed(true);
    if (id == kRightSpin) Typed(false);
  }

  INT_PTR OnOther(UINT message, WPARAM wParam, LPARAM, bool* handled) override {
    *handled = true;
    switch (message) {
      case kReady:
        // Moves the slot's histogram into shown_, which only the page's thread uses, so painting
        // needs no lock.
        slots_.Take(static_cast<int>(wParam), &shown_);
        InvalidateRect(Item(kPlot), nullptr, FALSE);
        return 0;
      case kLeftEnter: Typed(true); return 0;
      case kRightEnter: Typed(false); return 0;
      case WM_DESTROY:
        // Stops OnHistogram from posting to a window that is going away. The message is left
        // unhandled so that it is still processed further.
        window_ = nullptr;
        *handled = false;
        return 0;
      default: *handled = false; return 0;
    }
  }

 private:
  static const wchar_t* TimeButtonProperty() { return L"{02B45186-1647-4e16-8E77-A9BA99703F1D}"; }
  // Chooses between the V2 level calls with modes and the plain ones. Without a known model the
  // plain calls are used.
  bool Hardware() const {
    const PylvexModel* m = Host().Device().Model();
    return m && (m->flag & 0x20000000000ULL);
  }
  // Registers or removes the callback according to visibility, so a hidden page costs no binning.
  // It must run again whenever the page is shown or hidden, as on kSectionToggled.
  void Feed() {
    IPylvex* cam = Cam();
    if (!cam) return;
    const bool visible = IsWindowVisible(Handle()) != FALSE;
    cam->put_HistogramCallback(visible ? &HistogramPage::OnHistogram : nullptr, visible ? this : nullptr);
  }
  void EnableEditing(bool on) {
    for (int id : {kLeft, kLeftSpin, kRight, kRightSpin, kPlot}) Enable(id, on);
  }
  // Callers must have checked Cam(). False means the call failed, and the contents of r should not
  // be relied on.
  bool ReadRange(LevelRange* r) {
    IPylvex* cam = Cam();
    if (Hardware()) {
      uint16_t mode = 0;
      return cam->get_LevelRangeV2(&mode, nullptr, r->low, r->high) >= 0;
    }
    return cam->get_LevelRange(r->low, r->high) >= 0;
  }
  void SendManual() {
    IPylvex* cam = Cam();
    if (Hardware())
      cam->put_LevelRangeV2(kModeManual, nullptr, range_.low, range_.high);
    else
      cam->put_LevelRange(range_.low, range_.high);
  }
  void Channels() {
    if (grey_) {
      channel_ = 3;
      ComboReset(kChannel, {Tr(u"Gray")}, 0);
      return;
    }
    // Channel 3 is left over from a grey image and has no place in the colour list, so the view
    // goes to RGB, channel 4 at list position 3.
    if (channel_ == 3) channel_ = 4;
    ComboReset(kChannel, {Tr(u"Blue"), Tr(u"Green"), Tr(u"Red"), u"RGB"}, channel_ == 4 ? 3 : channel_);
  }
  void Edits() {
    unsigned l = 0, r = 0;
    EditValues(range_, channel_, &l, &r);
    SetTextIfChanged(Item(kLeft), MuiInteger(l));
    SetTextIfChanged(Item(kRight), MuiInteger(r));
  }
  void Typed(bool left) {
    if (!Cam()) return;
    const std::u16string text = Text(left ? kLeft : kRight);
    // std::stoul throws on text that does not start with a number. An empty field, as while
    // retyping, is therefore ignored.
    if (text.empty() || text[0] < u'0' || text[0] > u'9') return;
    const LevelRange before = range_;
    range_ = ApplyTyped(range_, channel_, left, std::stoul(Utf8(text)));
    SendManual();
    // Writes the range as ApplyTyped left it back to both fields, which may differ from what was
    // typed.
    Edits();
    if (!(range_ == before)) InvalidateRect(Item(kPlot), nullptr, FALSE);
  }
  bool Movable() const { return grey_ ? channel_ == 3 : channel_ != 3; }
  // Reads the camera instead of range_, so the markers show what is in force. Without a camera or
  // on failure it gives a default range.
  LevelRange CameraRange() const {
    LevelRange r;
    if (Cam() && Cam()->get_LevelRange(r.low, r.high) < 0) r = LevelRange{};
    return r;
  }
  void Paint(HWND plot);

  PlotHook hook_;
  EditEnterSubclass left_, right_;
  HFONT font_ = nullptr;
  // Written by the page's thread and read by the camera's, hence atomic.
  std::atomic<HWND> window_{nullptr};
  HistogramSlots slots_;
  HistogramArrays shown_{};
  LevelRange range_;
  // 0 blue, 1 green, 2 red, 3 grey, 4 the three colours together.
  int channel_ = 4;
  bool grey_ = false, colour_ = true, oncePending_ = false;
  RECT plotRect_{};
  int32_t strip_ = 0;
  int drag_ = -1;  // 0 the low marker, 1 the high one
  // In the plot's client coordinates. While drag_ is not -1, Paint puts the dragged marker here
  // instead of at the camera's value.
  POINT dragPoint_{};
};

LRESULT PlotHook::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) { return page_.PlotMessage(message, wParam, lParam); }

LRESULT HistogramPage::PlotMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND plot = Item(kPlot);
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const RECT& pr = plotRect_;
  switch (message) {
    case WM_PAINT: Paint(plot); return 0;
    // Claims the background as erased; Paint copies a finished bitmap, so erasing first would only
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR: {
      // lParam holds no position in this message, unlike the mouse messages, so the cursor is
      // asked for.
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(plot, &p);
      const int m = HitMarker(CameraRange(), channel_, p.x, p.y, pr.left, pr.top, pr.right, pr.bottom,
                              MulDiv(2, Dpi(), 96));
      if (m >= 0 && !Movable()) return TRUE;
      SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(m >= 0 ? IDC_SIZEWE : IDC_ARROW)));
      return TRUE;
    }
    case WM_LBUTTONDOWN: {
      const int m = HitMarker(CameraRange(), channel_, pt.x, pt.y, pr.left, pr.top, pr.right, pr.bottom,
                              MulDiv(2, Dpi(), 96));
      if (m < 0 || !Movable()) return 0;
      drag_ = m;
      // Set at once, so that a repaint before the first move draws the marker under the mouse.
      dragPoint_ = pt;
      SetCapture(plot);
      return 0;
    }
    case WM_MOUSEMOVE:
      // The capture is held only during a drag. Beyond the left or right edge the marker stays at
      // its last valid place.
      if (GetCapture() == plot && pt.x >= pr.left && pt.x <= pr.right) {
        dragPoint_ = pt;
        InvalidateRect(plot, nullptr, FALSE);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() != plot) return 0;
      ReleaseCapture();
      const unsigned v = PlotValue(pt.x, pr.left, pr.right - pr.left);
      // Starts from the camera's present range and changes the dragged end. drag_ must be read
      // before it is reset below.
      range_ = ApplyDrag(CameraRange(), channel_, drag_ == 0, v);
      drag_ = -1;
      Edits();
      SendManual();
      InvalidateRect(plot, nullptr, FALSE);
      return 0;
    }
    default: return hook_.Previous(message, wParam, lParam);
  }
}

void HistogramPage::Paint(HWND plot) {
  PAINTSTRUCT ps;
  HDC target = BeginPaint(plot, &ps);
  const RECT& pr = plotRect_;
  const int32_t w = pr.right - pr.left, h = pr.bottom - pr.top, full = h + strip_;
  HDC dc = CreateCompatibleDC(target);
  HBITMAP bitmap = CreateCompatibleBitmap(target, w, full);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  // Drawn at (0, 0) of the bitmap, copied to the plot's place at the end.
  const RECT all{0, 0, w, full};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HGDIOBJ oldFont = SelectObject(dc, font_);
  SetBkMode(dc, TRANSPARENT);
  const int32_t tick = MulDiv(2, Dpi(), 96);
  for (unsigned v : {50u, 100u, 150u, 200u}) {
    // Value 255 would fall on w: at a width of 510, 50 lands on 100. The product is taken in 64
    // bits so that it cannot overflow.
    const int32_t x = static_cast<int32_t>(int64_t{w} * v / 255);
    MoveToEx(dc, x, h, nullptr);
    LineTo(dc, x, h + tick);
    // A box 200 pixels wide around the tick, so centred text sits under it.
    RECT t{x - 100, h + tick, x + 100, full};
    const std::u16string s = MuiInteger(v);
    DrawTextW(dc, reinterpret_cast<const wchar_t*>(s.c_str()), -1, &t, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX);
  }
  RECT zero{2, h + tick, w / 2, full}, top{w / 2, h + tick, w - 2, full};
  DrawTextW(dc, L"0", -1, &zero, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX);
  DrawTextW(dc, L"255", -1, &top, DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX);
  // Read once per paint, so the curves share one state of the range.
  const LevelRange cam = CameraRange();
  auto curve = [&](const float* values, COLORREF colour, int channel, bool adjust) {
    const auto points = CurvePoints(values, 0, 0, w, h);
    // Without points the channel's markers are left out too.
    if (points.empty()) return;
    HPEN pen = CreatePen(PS_SOLID, 1, colour), magenta = CreatePen(PS_SOLID, 1, RGB(255, 0, 255));
    HGDIOBJ old = SelectObject(dc, pen);
    std::vector<POINT> p;
    for (const auto& q : points) p.push_back({q[0], q[1]});
    Polyline(dc, p.data(), static_cast<int>(p.size()));
    unsigned lo = cam.low[channel], hi = cam.high[channel];
    // For a single channel the markers are put in order and kept apart: 128 and 128 become 127 and
    // 129, 0 and 0 become 0 and 1, 255 and 255 become 254 and 255. Only the drawing changes, not
    // the range.
    if (adjust) {
      if (hi < lo) std::swap(lo, hi);
      if (lo == hi) {
        lo = lo ? lo - 1 : 0;
        hi = std::min(hi + 1, 255u);
      }
    }
    SelectObject(dc, magenta);
    int32_t xl = PlotX(lo, 0, w), xh = PlotX(hi, 0, w);
    // Keeps the markers off the frame drawn later over columns 0 and w - 1. At a width of 256 a
    // high marker at 255 moves to 254.
    if (xl == 0) xl = 1;
    if (xh >= w - 1) xh = w - 2;
    // Comes last so that the mouse position wins. Subtracting pr.left turns control coordinates
    // into bitmap coordinates.
    if (drag_ == 0) xl = dragPoint_.x - pr.left;
    if (drag_ == 1) xh = dragPoint_.x - pr.left;
    for (int32_t x : {xl, xh}) {
      MoveToEx(dc, x, h, nullptr);
      LineTo(dc, x, 0);
    }
    // A pen still selected in a DC cannot be deleted, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(pen);
    DeleteObject(magenta);
  };
  if (channel_ == 4) {
    curve(shown_.b, RGB(0, 0, 255), 0, false);
    curve(shown_.g, RGB(0, 255, 0), 1, false);
    curve(shown_.r, RGB(255, 0, 0), 2, false);
  } else {
    // Both arrays are indexed by channel_, which is 0 to 3 here because 4 took the branch above.
    const float* values[4] = {shown_.b, shown_.g, shown_.r, shown_.y};
    const COLORREF colours[4] = {RGB(0, 0, 255), RGB(0, 255, 0), RGB(255, 0, 0), RGB(0, 0, 0)};
    curve(values[channel_], colours[channel_], channel_, true);
  }
  // The hollow brush lets Rectangle draw only the frame and leave the curves visible.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  Rectangle(dc, 0, 0, w, h);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  BitBlt(target, pr.left, pr.top, w, full, dc, 0, 0, SRCCOPY);
  // The bitmap must be out of the DC before it is deleted, and only after BitBlt has copied it.
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  EndPaint(plot, &ps);
}

}  // namespace

Page* MakeHistogramPage(UsbView& host) { return new HistogramPage(host); }

}  // namespace brivo::twain::win
