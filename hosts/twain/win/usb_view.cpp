/*
 * Builds and runs the camera window: a scrolling panel of collapsible settings pages beside a
 * preview that can be zoomed, panned, shown full screen and overlaid with the exposure and white
 * balance rectangles. CreateContents must run first; it fills the panel, hooks the preview window
 * and opens the first camera. Preview messages then pass through PreviewHook into PreviewMessage,
 * while dialog messages reach OnMessage. Panel and view tell each other of changes by posted
 * messages, so a handler finishes before its effects are dealt with. Overlay rectangles are kept
 * in displayed image coordinates and converted at the border to the camera and to the screen.
 */
#include "win/usb_view.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>

#include "core/data_source.h"
#include "core/mui.h"
#include "core/ui_settings.h"
#include "win/module.h"
#include "win/pages.h"
#include "win/resource.h"

namespace brivo::twain::win {

namespace {

// In order: a section header was clicked (posted to its page and to the dialog), the panel's
// scroll range changed (to the dialog), the zoom changed (to the preview). Page::OnMessage tests
// for the first by its number.
constexpr UINT kPanelToggled = 0x8067, kPanelScrollBar = 0x80C8, kZoomMessage = 0x8068;

// The caller owns the font and must delete it. With a height given, the width is set to 0 so that
// the font mapper picks one in proportion.
HFONT MenuFont(int height = 0) {
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  if (height) {
    m.lfMenuFont.lfHeight = height;
    m.lfMenuFont.lfWidth = 0;
  }
  return CreateFontIndirectW(&m.lfMenuFont);
}

// The two hand cursors of the preview, drawn from rows of text: '#' black,
// 'o' white, anything else transparent.
HCURSOR HandCursor(bool grabbing) {
  static const char* const kOpen[] = {
      "      ##        ", "   ## #o## ##   ", "  #oo##oo##oo#  ", "  #oo##oo##oo# #",
      "   #oo#oo#oo#o#o", "   #oo#oo#oo#oo#", " ## #ooooooo#oo#", "#oo##ooooooooo# ",
      "#ooo#oooooooooo#", " #oooooooooooo# ", "  #ooooooooooo# ", "  #oooooooooo#  ",
      "   #ooooooooo#  ", "    #oooooooo#  ", "    #oooooooo#  ", "                "};
  static const char* const kGrab[] = {
      "                ", "                ", "                ", "    ## ## ##    ",
      "   #oo#oo#oo##  ", "   #ooooooooo#o#", "  ##oooooooooo #", " #o#oooooooooo# ",
      " #ooooooooooooo#", "  #oooooooooooo#", "  #ooooooooooo# ", "   #oooooooooo# ",
      "    #ooooooooo# ", "    #oooooooo#  ", "    #oooooooo#  ", "                "};
  const char* const* art = grabbing ? kGrab : kOpen;
  const int w = GetSystemMetrics(SM_CXCURSOR), h = GetSystemMetrics(SM_CYCURSOR);
  // A cursor pixel comes from two mask bits: AND 1 with XOR 0 leaves the screen as it is, AND 0
  // with XOR 0 gives black, and AND 0 with XOR 1 gives white. Starting from all ones and all zeros
  // makes everything outside the 16 by 16 drawing transparent.
  std::vector<BYTE> andMask(static_cast<size_t>(w / 8 * h), 0xFF), xorMask(static_cast<size_t>(w / 8 * h), 0);
  for (int y = 0; y < 16 && y < h; ++y)
    for (int x = 0; x < 16 && x < w; ++x) {
      const char c = art[y][x];
      if (c != '#' && c != 'o') continue;
      // Masks hold eight pixels a byte, leftmost in the top bit. With a 32 pixel wide cursor, x 10
      // and y 2 give byte 2 * 4 + 1 = 9 and bit 0x20.
      const size_t byte = static_cast<size_t>(y * (w / 8) + x / 8);
      const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
      andMask[byte] = static_cast<BYTE>(andMask[byte] & ~bit);
      if (c == 'o') xorMask[byte] |= bit;
    }
  return CreateCursor(ModuleHandle(), 8, 8, w, h, andMask.data(), xorMask.data());
}

RECT ChildRect(HWND parent, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  // The null source window means screen coordinates. Both corners are mapped in one call.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

const std::string kExposureKey = "IDD_EXPOSURE", kRgbKey = "IDD_WBRGB", kTempTintKey = "IDD_TEMPTINT";

}  // namespace

// ---- Task panel -----------------------------------------------------------------------------

TaskPanel::~TaskPanel() {
  // The window goes first, while the model and the pages still exist: WM_DESTROY saves the
  // expanded states from the model, and the page dialogs are destroyed as children of the panel.
  if (Handle()) DestroyWindow(Handle());
  pages_.clear();
  if (font_) DeleteObject(font_);
}

// Needs the panel's window, which becomes the parent of the page. Takes ownership of the page.
// Pages and model items are added in pairs, so one index serves for both; PageOf, Layout and the
// click handler depend on that.
void TaskPanel::AddPage(const char16_t* title, const char* key, Page* page) {
  pages_.emplace_back(page);
  page->CreateModeless(Handle(), page->Resource());
  RECT r{};
  GetWindowRect(page->Handle(), &r);
  // The first page sets the width for the whole panel.
  if (pages_.size() == 1) pageWidth_ = r.right - r.left;
  PanelItem item;
  item.title = MuiString(0, title);
  item.key = key;
  item.height = r.bottom - r.top;
  // The first section always starts expanded; the others as they were left.
  item.expanded = pages_.size() == 1 || RegGetBool((std::string(key) + "SHOW").c_str(), false);
  model_.Add(item);
}

Page* TaskPanel::PageOf(const std::string& key) const {
  const int i = model_.Find(key);
  return i < 0 ? nullptr : pages_[static_cast<size_t>(i)].get();
}

// Does nothing when the model reports no change. A page being hidden is hidden at once, and Layout
// then closes the gap.
void TaskPanel::SetShown(const std::string& key, bool shown) {
  if (!model_.SetShown(key, shown)) return;
  if (!shown)
    if (Page* p = PageOf(key)) ShowWindow(p->Handle(), SW_HIDE);
  Layout();
}

// An unknown key counts as not shown. The overlays of the preview use this to follow their
// sections.
bool TaskPanel::ShownAndExpanded(const std::string& key) const {
  const int i = model_.Find(key);
  if (i < 0) return false;
  const PanelItem& it = model_.Items()[static_cast<size_t>(i)];
  return it.shown && it.expanded;
}

void TaskPanel::Layout() {
  const std::vector<int32_t> tops = model_.PageTops();
  // Moves the pages in one batch, so that they do not pass over each other one at a time. The
  // pages keep their own size; only their tops come from the model.
  HDWP batch = BeginDeferWindowPos(static_cast<int>(pages_.size()));
  for (size_t i = 0; i < pages_.size(); ++i) {
    HWND page = pages_[i]->Handle();
    if (tops[i] == TaskPanelModel::kHidden) {
      if (IsWindowVisible(page)) batch = DeferWindowPos(batch, page, nullptr, 0, 0, 0, 0,
                                                        SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER |
                                                            SWP_NOACTIVATE);
      continue;
    }
    batch = DeferWindowPos(batch, page, nullptr, 0, tops[i], 0, 0,
                           SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
  }
  EndDeferWindowPos(batch);
  // The headers are painted on the panel itself and do not move with the pages, so the panel must
  // be redrawn.
  InvalidateRect(Handle(), nullptr, TRUE);
}

// Recomputes the scroll range for the current client height, shows or hides the bar and places the
// pages again. Called after anything that changes the total height or the window.
void TaskPanel::UpdateScroll() {
  RECT c{};
  GetClientRect(Handle(), &c);
  const bool changed = model_.UpdateScroll(c.bottom);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, model_.ScrollMax(), static_cast<UINT>(model_.ScrollPage()),
                model_.ScrollPos(), 0};
  if (model_.BarShown()) {
    SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
    ShowScrollBar(Handle(), SB_VERT, TRUE);
  } else {
    // The position is reset together with the bar, so that a hidden bar holds no stale offset.
    SetScrollPos(Handle(), SB_VERT, 0, FALSE);
    ShowScrollBar(Handle(), SB_VERT, FALSE);
  }
  // Makes UsbView::Layout adapt the panel's width to the bar. That calls back into UpdateScroll,
  // and the exchange ends once the model reports no change.
  if (changed) PostMessageW(GetParent(Handle()), kPanelScrollBar, 0, 0);
  Layout();
}

// Takes either a scroll bar code with its thumb position or a number of wheel notches; the callers
// pass 0 for what does not apply.
void TaskPanel::DoScroll(int32_t code, int32_t track, int32_t notches) {
  if (!model_.Scroll(code, track, notches)) return;
  SetScrollPos(Handle(), SB_VERT, model_.ScrollPos(), TRUE);
  Layout();
}

void TaskPanel::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(Handle(), &ps);
  RECT c{};
  GetClientRect(Handle(), &c);
  // The background is filled here because WM_ERASEBKGND is answered without erasing.
  FillRect(dc, &c, GetSysColorBrush(COLOR_APPWORKSPACE));
  HGDIOBJ oldFont = SelectObject(dc, font_);
  SetBkMode(dc, TRANSPARENT);
  const std::vector<HeaderGeometry> headers = model_.Headers(c.right);
  for (size_t i = 0; i < headers.size(); ++i) {
    const HeaderGeometry& g = headers[i];
    if (g.top == TaskPanelModel::kHidden) continue;
    RECT band{0, g.top, c.right, g.bottom};
    FillRect(dc, &band, GetSysColorBrush(COLOR_WINDOW));
    // The inner band is drawn over the outer one, so what the inner leaves free shows in the
    // window colour as a border.
    RECT inner{0, g.innerTop, c.right, g.innerBottom};
    FillRect(dc, &inner, GetSysColorBrush(COLOR_BTNFACE));
    DrawTextW(dc, reinterpret_cast<const wchar_t*>(model_.Items()[i].title.c_str()), -1, &inner,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    POINT t[3];
    for (int k = 0; k < 3; ++k) t[k] = {g.triangle[k][0], g.triangle[k][1]};
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Polygon(dc, t, 3);
    SelectObject(dc, oldBrush);
  }
  SelectObject(dc, oldFont);
  EndPaint(Handle(), &ps);
}

LRESULT TaskPanel::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_CREATE: {
      // The header height depends on this font, so the model learns it before any page is added.
      font_ = MenuFont();
      model_.SetFont(TextHeight(Handle(), font_));
      return 0;
    }
    case WM_DESTROY:
      // The expanded state of every shown section but the first, for next time.
      for (size_t i = 1; i < model_.Items().size(); ++i) {
        const PanelItem& it = model_.Items()[i];
        if (it.shown) RegSetBool((it.key + "SHOW").c_str(), it.expanded ? 1 : 0);
      }
      return 0;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) UpdateScroll();
      return 0;
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 1;
    // Without this the dialog would use the arrow keys to move the focus, and the panel could not
    // scroll by them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTALLKEYS;
    case WM_KEYDOWN: {
      const int32_t codes[][2] = {{VK_PRIOR, SB_PAGEUP}, {VK_NEXT, SB_PAGEDOWN}, {VK_END, SB_BOTTOM},
                                  {VK_HOME, SB_TOP},     {VK_UP, SB_LINEUP},    {VK_DOWN, SB_LINEDOWN}};
      for (const auto& k : codes)
        if (static_cast<int32_t>(wParam) == k[0]) {
          DoScroll(k[1], 0, 0);
          return 0;
        }
      *handled = false;
      return 0;
    }
    case WM_VSCROLL: DoScroll(LOWORD(wParam), HIWORD(wParam), 0); return 0;
    case WM_LBUTTONUP: {
      // Negative when the click missed the headers.
      const int i = model_.HeaderClick(GET_Y_LPARAM(lParam));
      if (i < 0) return 0;
      // The key's text lives as long as the panel: the posts may carry it.
      const char* key = model_.Items()[static_cast<size_t>(i)].key.c_str();
      PostMessageW(pages_[static_cast<size_t>(i)]->Handle(), kPanelToggled, reinterpret_cast<WPARAM>(key), 0);
      // Reaches UsbView::OverlayVisibility, which shows or hides the rectangle belonging to the
      // section.
      PostMessageW(GetParent(Handle()), kPanelToggled, reinterpret_cast<WPARAM>(key), 0);
      UpdateScroll();
      return 0;
    }
    case WM_MOUSEWHEEL: {
      const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
      // Only whole notches count: a delta of 240 scrolls by 2, -120 by -1, and 60 by nothing.
      if (delta >= WHEEL_DELTA || delta <= -WHEEL_DELTA) DoScroll(0, 0, delta / WHEEL_DELTA);
      return 0;
    }
    default: *handled = false; return 0;
  }
}

// ---- Preview --------------------------------------------------------------------------------

LRESULT PreviewHook::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The original window procedure sees a message unless PreviewMessage clears passOn; only then
  // does its result count.
  bool passOn = true;
  const LRESULT r = host_.PreviewMessage(message, wParam, lParam, &passOn);
  return passOn ? Previous(message, wParam, lParam) : r;
}

UsbView::UsbView(CUSBDevice& device) : device_(device) {
  // The system cursors are shared and must not be destroyed. The two hand cursors are created
  // here, so the destructor destroys them.
  arrow_ = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  sizeAll_ = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZEALL));
  sizeWe_ = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZEWE));
  sizeNs_ = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZENS));
  sizeNwse_ = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZENWSE));
  sizeNesw_ = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZENESW));
  grab_ = HandCursor(true);
  openHand_ = HandCursor(false);
}

UsbView::~UsbView() {
  // Leaves full screen and removes the hook before any member it uses goes away. The panel follows
  // while this object is still whole, since its pages refer to it.
  CloseUI();
  panel_.reset();
  if (uiFont_) DeleteObject(uiFont_);
  if (redPen_) DeleteObject(redPen_);
  if (greenPen_) DeleteObject(greenPen_);
  if (grab_) DestroyCursor(grab_);
  if (openHand_) DestroyCursor(openHand_);
}

// Builds the contents in a fixed order: panel and pages, their saved visibility, the sizes, the
// hook, and last the camera. The template's placeholder only supplies the panel's position.
void UsbView::CreateContents(void* dialog) {
  dialog_ = static_cast<HWND>(dialog);
  uiFont_ = MenuFont();
  redPen_ = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
  greenPen_ = CreatePen(PS_SOLID, 0, RGB(0, 255, 0));
  HWND place = GetDlgItem(dialog_, IDC_PANEL_PLACE);
  preview_ = GetDlgItem(dialog_, IDC_PREVIEW);
  const RECT placeRect = ChildRect(dialog_, place);
  panel_ = std::make_unique<TaskPanel>(*this);
  panel_->Create(L"BrivoTaskPanel", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP, 0,
                 dialog_, placeRect, 0);
  for (const PageEntry& e : MakePages(*this)) panel_->AddPage(e.title, e.key, e.page);
  // The panel as it was with the last camera.
  const bool mode = RegGetBool("IDD_MODE", true);
  panel_->SetShown("IDD_MODE", mode);
  const bool rgb = RegGetBool("AwbRGB", false);
  // At most one of the two white balance sections is shown, and neither without the mode section.
  panel_->SetShown(kRgbKey, mode && rgb);
  panel_->SetShown(kTempTintKey, mode && !rgb);
  for (const char* key : {"IDD_BITDEPTH", "IDD_SPEED", "IDD_COOL", "IDD_HEAT", "IDD_CG", "IDD_SAMPLE", "IDD_NR"})
    panel_->SetShown(key, RegGetBool(key, true));
  // The two frame rate pages exclude each other, so only IDD_SPEED is stored and this one is its
  // opposite.
  panel_->SetShown("IDD_PRECISE", !RegGetBool("IDD_SPEED", true));
  // Distances of the template, kept when the window is sized.
  const RECT previewRect = ChildRect(dialog_, preview_);
  gap_ = previewRect.left - placeRect.right;
  RECT panelWin{}, dialogWin{};
  GetWindowRect(panel_->Handle(), &panelWin);
  GetWindowRect(dialog_, &dialogWin);
  margin_ = panelWin.left - dialogWin.left;
  const DataSource& ds = device_.Source();
  // Room for the scroll bar is reserved at first; Layout later takes it back if the bar is not
  // shown.
  const int32_t panelWidth = panel_->PageWidth() + GetSystemMetrics(SM_CXHSCROLL);
  SetWindowPos(panel_->Handle(), nullptr, 0, 0, panelWidth, ds.previewHeight, SWP_NOMOVE | SWP_NOZORDER);
  const RECT panelRect = ChildRect(dialog_, panel_->Handle());
  SetWindowPos(preview_, nullptr, panelRect.right + gap_, panelRect.top, ds.previewWidth, ds.previewHeight,
               SWP_NOZORDER);
  const RECT pr = ChildRect(dialog_, preview_);
  RECT client{}, window{};
  GetClientRect(dialog_, &client);
  GetWindowRect(dialog_, &window);
  // What the frame and caption add to the client area. With the preview ending at 900, a margin of
  // 10 and a frame of 16, the window becomes 926 wide.
  const int32_t frameW = (window.right - window.left) - client.right, frameH = (window.bottom - window.top) - client.bottom;
  SetWindowPos(dialog_, nullptr, 0, 0, pr.right + margin_ + frameW, pr.bottom + margin_ + frameH,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  hook_.Attach(preview_, PreviewHook::kProperty);
  panel_->UpdateScroll();
  // The first camera opens now that the window stands, so that a host that
  // asks for an image right after enabling finds it open.
  OpenFirstListedCamera(panel_->Pages()[0].get());
}

// Can be called by a size message before the contents exist, hence the test. The panel gets its
// fixed width and the preview takes what is left.
void UsbView::Layout() {
  if (!preview_ || !dialog_ || !panel_) return;
  RECT dialogClient{};
  GetClientRect(dialog_, &dialogClient);
  // The style tells whether the bar is really there at this moment.
  const bool bar = (GetWindowLongPtrW(panel_->Handle(), GWL_STYLE) & WS_VSCROLL) != 0;
  const int32_t panelWidth = panel_->PageWidth() + (bar ? GetSystemMetrics(SM_CXHSCROLL) : 0);
  const RECT panelRect = ChildRect(dialog_, panel_->Handle());
  const int32_t height = dialogClient.bottom - margin_ - panelRect.top;
  SetWindowPos(panel_->Handle(), nullptr, 0, 0, panelWidth, height, SWP_NOMOVE | SWP_NOZORDER);
  // In full screen the preview is not a child of the dialog and keeps its own place. Otherwise,
  // with a client of 1000, margin 10, gap 8 and panel 300, it gets 672.
  if (!fullScreen_)
    SetWindowPos(preview_, nullptr, panelRect.left + panelWidth + gap_, panelRect.top,
                 dialogClient.right - 2 * margin_ - gap_ - panelWidth, height, SWP_NOZORDER);
  UpdateScrollBars();
  panel_->UpdateScroll();
}

intptr_t UsbView::OnMessage(void*, uint32_t message, uintptr_t wParam, intptr_t lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_SIZE:
    case kPanelScrollBar: Layout(); return 1;
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
      // Windows asks for the limits before the panel exists; 200 stands in for its width then,
      // giving a minimum of 600 by 400.
      const int32_t w = panel_ ? panel_->PageWidth() : 200;
      mm->ptMinTrackSize = {3 * w, 2 * w};
      mm->ptMaxSize = mm->ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
      return 0;
    }
    case WM_DRAWITEM: {
      const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (di->hwndItem == preview_) PaintPreview(di->hDC);
      return 1;
    }
    case kPanelToggled:
      // The posted pointer is the key text held by the panel's model, turned into a string here.
      OverlayVisibility(reinterpret_cast<const char*>(wParam));
      return 0;
    default: *handled = false; return 0;
  }
}

// Posts the code to the shown pages only; a collapsed page is still shown and gets it too. As it
// is posted, callers may send it from inside a page's own handler.
void UsbView::NotifyPages(uintptr_t code) {
  if (!panel_) return;
  const auto& items = panel_->Model().Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].shown) PostMessageW(panel_->Pages()[i]->Handle(), 0x8064, code, 0);
}

void UsbView::ShowPagesForModel(const PylvexModel& model) {
  if (!panel_) return;
  const uint64_t f = model.flag;
  // Remembers what was shown, so that the scroll range is worked out anew only if the set of
  // sections differs at the end.
  panel_->Model().TakeSnapshot();
  // The last argument says whether to store the state for CreateContents. It is false for the
  // sections whose state CreateContents derives from other values.
  auto set = [&](const char* key, bool shown, bool save) {
    panel_->SetShown(key, shown);
    if (save) RegSetBool(key, shown ? 1 : 0);
  };
  const bool colour = !(f & 0x10);
  set("IDD_BITDEPTH", (f & 0x2000F000ULL) != 0, true);
  set("IDD_SPEED", !(f & 0x4000000000ULL), true);
  set("IDD_PRECISE", (f & 0x4000000000ULL) != 0, false);
  set("IDD_COOL", (f & 0x30000ULL) != 0, true);
  set("IDD_HEAT", (f & 0x8000000000ULL) != 0, true);
  set("IDD_CG", (f & 0x4000000ULL) != 0, true);
  set("IDD_SAMPLE", (f & 0x20) != 0, true);
  // This section depends on whether the open camera answers the option, not on the model's flags.
  int denoise = 0;
  set("IDD_NR", Camera() && Camera()->get_Option(PYLVEX_OPTION_DENOISE, &denoise) >= 0, true);
  set("IDD_MODE", colour, true);
  set(kRgbKey.c_str(), device_.AwbRgbMode() && colour, false);
  set(kTempTintKey.c_str(), !device_.AwbRgbMode() && colour, false);
  if (panel_->Model().ShownChangedSinceSnapshot()) panel_->UpdateScroll();
}

// Prepares the view for a newly started stream. The image size must be known first: the fitted
// zoom and the mirroring in ReadRects are both computed from it.
void UsbView::AfterStart() {
  panning_ = false;
  int w = 0, h = 0;
  if (Camera() && Camera()->get_Size(&w, &h) >= 0) {
    imageWidth_ = w;
    imageHeight_ = h;
    FitZoom();
  }
  // -1 means that no handle is being dragged.
  aeHandle_ = wbHandle_ = -1;
  aeShown_ = panel_ && panel_->ShownAndExpanded(kExposureKey);
  wbShown_ = panel_ && panel_->ShownAndExpanded(WhiteBalanceKey());
  ReadRects();
}

// Measures the client as if no bars were shown. Otherwise showing a bar would shrink the area,
// change the decision about bars and make them flip on and off.
void UsbView::ClientWithBars(int32_t* w, int32_t* h) const {
  RECT c{};
  GetClientRect(preview_, &c);
  const LONG_PTR style = GetWindowLongPtrW(preview_, GWL_STYLE);
  *w = c.right + ((style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  *h = c.bottom + ((style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
}

void UsbView::FitZoom() {
  int32_t w = 0, h = 0;
  ClientWithBars(&w, &h);
  SetZoom(FitPercent(w, h, imageWidth_, imageHeight_), 100);
}

// Sets the zoom a/b within the limits. The pages hear of it later: the posted message reaches
// PreviewMessage, which notifies them. Without a camera the zoom stays as it is.
void UsbView::SetZoom(int32_t a, int32_t b) {
  if (!Camera()) return;
  zoom_ = LimitZoom(a, b);
  UpdateScrollBars();
  InvalidateRect(preview_, nullptr, FALSE);
  PostMessageW(preview_, kZoomMessage, 0, 0);
}

void UsbView::UpdateScrollBars() {
  if (!preview_ || fullScreen_) return;
  const Zoom z = zoom_;
  // The size of the image on screen: 4000 pixels at 25/100 take 1000.
  const int32_t sw = MulDiv(imageWidth_, z.num, z.den), sh = MulDiv(imageHeight_, z.num, z.den);
  int32_t cw = 0, ch = 0;
  ClientWithBars(&cw, &ch);
  const ScrollBars b = NeedScrollBars(sw, sh, cw, ch, GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL));
  auto apply = [&](int bar, bool need, int32_t max, int32_t page) {
    if (!need) {
      // Offsets reads the position even when the bar is hidden, so it must go back to 0.
      SetScrollPos(preview_, bar, 0, FALSE);
      ShowScrollBar(preview_, bar, FALSE);
      return;
    }
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, max, static_cast<UINT>(page), 0, 0};
    SetScrollInfo(preview_, bar, &si, FALSE);
    ShowScrollBar(preview_, bar, TRUE);
    si.fMask = SIF_POS;
    GetScrollInfo(preview_, bar, &si);
    // The last position at which a full page still fits: a maximum of 1000 with a page of 600
    // gives 401. A larger old position is pulled back after zooming out.
    const int32_t limit = std::max(0, max - page + 1);
    if (si.nPos > limit) SetScrollPos(preview_, bar, limit, TRUE);
  };
  apply(SB_HORZ, b.horizontal, b.hMax, b.hPage);
  apply(SB_VERT, b.vertical, b.vMax, b.vPage);
  InvalidateRect(preview_, nullptr, FALSE);
}

// Relative moves add an amount in pixels, as panning does; otherwise the scroll code decides. An
// unchanged position causes no repaint.
void UsbView::ScrollBar(int bar, int32_t code, int32_t track, int32_t amount, bool relative) {
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(preview_, bar, &si)) return;
  const int32_t p = ScrollPosition(si.nPos, code, relative ? 0 : track, static_cast<int32_t>(si.nPage), si.nMax,
                                   amount, relative);
  if (p == si.nPos) return;
  SetScrollPos(preview_, bar, p, TRUE);
  InvalidateRect(preview_, nullptr, FALSE);
}

// Panning makes sense only if part of the image lies outside the window, which the presence of a
// scroll bar shows.
bool UsbView::CanPan() const {
  int w = 0, h = 0;
  if (fullScreen_ || !Camera() || Camera()->get_Size(&w, &h) < 0) return false;
  return (GetWindowLongPtrW(preview_, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)) != 0;
}

void UsbView::ToggleFullScreen() {
  if (fullScreen_) {
    // Cleared first, because UpdateScrollBars returns at once while it is set.
    fullScreen_ = false;
    SetParent(preview_, dialog_);
    SetWindowLongPtrW(preview_, GWL_STYLE, (GetWindowLongPtrW(preview_, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
    SetWindowPos(preview_, HWND_NOTOPMOST, savedRect_.left, savedRect_.top, savedRect_.right - savedRect_.left,
                 savedRect_.bottom - savedRect_.top, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    UpdateScrollBars();
    PostMessageW(preview_, kZoomMessage, 0, 0);
    return;
  }
  fullScreen_ = true;
  // Taken before the parent changes, since the way back needs the place in the dialog's
  // coordinates.
  savedRect_ = ChildRect(dialog_, preview_);
  SetParent(preview_, nullptr);
  SetWindowLongPtrW(preview_, GWL_STYLE, (GetWindowLongPtrW(preview_, GWL_STYLE) & ~WS_CHILD) | WS_POPUP);
  RECT screen{};
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  // Uses the monitor that holds most of the dialog or is nearest to it, and the desktop window's
  // rectangle if the query fails.
  if (GetMonitorInfoW(MonitorFromWindow(dialog_, MONITOR_DEFAULTTONEAREST), &mi))
    screen = mi.rcMonitor;
  else
    GetWindowRect(GetDesktopWindow(), &screen);
  // The bars must be gone before the client is measured for the zoom.
  ShowScrollBar(preview_, SB_BOTH, FALSE);
  SetWindowPos(preview_, HWND_TOPMOST, screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top,
               SWP_SHOWWINDOW);
  RECT c{};
  GetClientRect(preview_, &c);
  // Kept apart from zoom_, so the zoom of the window is unchanged on return.
  fsZoom_ = FullScreenZoom(c.right, c.bottom, imageWidth_, imageHeight_);
  InvalidateRect(preview_, nullptr, TRUE);
}

// Tells the caller whether there was a full screen to leave.
int UsbView::ExitFullScreen() {
  if (!fullScreen_) return 0;
  ToggleFullScreen();
  return 1;
}

void UsbView::CloseUI() {
  // The preview must be the dialog's child again, or it would not be destroyed with the dialog.
  if (fullScreen_) ToggleFullScreen();
  hook_.Detach();
}

void UsbView::OnCameraClosed() {
  zoom_ = fsZoom_ = Zoom{};
  panning_ = false;
  if (preview_) InvalidateRect(preview_, nullptr, TRUE);
}

void UsbView::PaintNow() {
  if (!preview_) {
    // Without a window the newest frame is still taken, so the current frame keeps advancing.
    device_.TakeNewestFrame();
    return;
  }
  HDC dc = GetDC(preview_);
  PaintPreview(dc);
  ReleaseDC(preview_, dc);
}

// Where the image's top left corner lies in the client. It takes the scroll positions into account
// and is positive beside an image smaller than the client. Painting, hit tests and overlays share
// it, so they agree.
void UsbView::Offsets(int32_t* ox, int32_t* oy) const {
  RECT c{};
  GetClientRect(preview_, &c);
  const Zoom z = CurrentZoom();
  const int32_t sw = MulDiv(imageWidth_, z.num, z.den), sh = MulDiv(imageHeight_, z.num, z.den);
  *ox = ImageOffset(c.right, sw, GetScrollPos(preview_, SB_HORZ), fullScreen_);
  *oy = ImageOffset(c.bottom, sh, GetScrollPos(preview_, SB_VERT), fullScreen_);
}

// Draws the newest frame and the overlays. Called for WM_DRAWITEM and directly by PaintNow; each
// call first takes the newest frame.
void UsbView::PaintPreview(HDC target) {
  device_.TakeNewestFrame();
  const FrameRecord& frame = device_.CurrentFrame();
  RECT c{};
  GetClientRect(preview_, &c);
  if (frame.empty()) {
    FillRect(target, &c, GetSysColorBrush(COLOR_APPWORKSPACE));
    return;
  }
  if (c.right <= 0 || c.bottom <= 0) return;
  // The size of the frame at hand wins over what the camera reported earlier, so that scaling and
  // overlays match the pixels drawn.
  if (static_cast<int32_t>(frame.width) != imageWidth_ || static_cast<int32_t>(frame.height) != imageHeight_) {
    imageWidth_ = static_cast<int32_t>(frame.width);
    imageHeight_ = static_cast<int32_t>(frame.height);
  }
  // With an overlay the picture goes through a bitmap of the client size.
  const bool overlay = aeShown_ || wbShown_;
  HDC dc = target;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  // The rectangles and the picture reach the screen in one copy, which keeps the overlay from
  // flickering with each frame.
  if (overlay) {
    dc = CreateCompatibleDC(target);
    bitmap = CreateCompatibleBitmap(target, c.right, c.bottom);
    oldBitmap = SelectObject(dc, bitmap);
  }
  const Zoom z = CurrentZoom();
  const int32_t sw = MulDiv(imageWidth_, z.num, z.den), sh = MulDiv(imageHeight_, z.num, z.den);
  int32_t ox = 0, oy = 0;
  Offsets(&ox, &oy);
  // The bands beside an image smaller than the client.
  HBRUSH back = GetSysColorBrush(COLOR_APPWORKSPACE);
  // A client of 800 with an image 600 wide gives ox 100, so the bands are 0 to 100 and 700 to 800.
  if (ox > 0) {
    RECT l{0, 0, ox, c.bottom}, r{ox + sw, 0, c.right, c.bottom};
    FillRect(dc, &l, back);
    FillRect(dc, &r, back);
  }
  if (oy > 0) {
    RECT t{0, 0, c.right, oy}, b{0, oy + sh, c.right, c.bottom};
    FillRect(dc, &t, back);
    FillRect(dc, &b, back);
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = static_cast<LONG>(frame.width);
  // A positive height means the rows are stored bottom up. With 24 bits, each row must be padded
  // to a multiple of four bytes.
  bi.bmiHeader.biHeight = static_cast<LONG>(frame.height);
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, ox, oy, sw, sh, 0, 0, static_cast<int>(frame.width), static_cast<int>(frame.height),
                frame.pixels.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
  if (wbShown_) DrawOverlay(dc, wbRect_, redPen_, RGB(255, 0, 0), Tr(u"White Balance"), ox, oy, z);
  // Exposure is drawn last and lies on top, matching a button press, which tests it first.
  if (aeShown_) DrawOverlay(dc, aeRect_, greenPen_, RGB(0, 255, 0), Tr(u"Exposure"), ox, oy, z);
  if (overlay) {
    BitBlt(target, 0, 0, c.right, c.bottom, dc, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected, so the old one goes back first.
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
}

void UsbView::DrawOverlay(HDC dc, const FRect& r, HPEN pen, COLORREF colour, const std::u16string& label, int32_t ox,
                          int32_t oy, Zoom z) {
  const PRect p = ToPreview(r, ox, oy, z);
  HGDIOBJ oldFont = SelectObject(dc, uiFont_), oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, p.left, p.top, p.right, p.bottom);
  // Inverts what is underneath, so the handles stand out from picture and frame alike.
  const int oldRop = SetROP2(dc, R2_NOT);
  // Half the handle size, 3 pixels at 96 dpi and 5 at 144. PreviewMessage uses the same value for
  // its hit test.
  const int32_t h = MulDiv(3, device_.Source().pixelsPerInch, 96);
  const auto points = HandlePoints(p);
  // Entry 0 is left out; the eight handles are entries 1 to 8.
  for (int i = 1; i <= 8; ++i) {
    const int32_t x = points[static_cast<size_t>(i)][0], y = points[static_cast<size_t>(i)][1];
    // Rectangle excludes its right and bottom edges, so the 1 makes the square symmetrical: 7 by 7
    // pixels at 96 dpi.
    Rectangle(dc, x - h, y - h, x + h + 1, y + h + 1);
  }
  SetROP2(dc, oldRop);
  SelectObject(dc, oldBrush);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  // The box ends at the rectangle's top and the text is aligned to its bottom, so the label sits
  // just above the frame.
  RECT box{p.left, 0, p.left + MulDiv(512, device_.Source().pixelsPerInch, 96), p.top};
  DrawTextW(dc, reinterpret_cast<const wchar_t*>(label.c_str()), -1, &box, DT_SINGLELINE | DT_NOPREFIX | DT_BOTTOM);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
}

const std::string& UsbView::WhiteBalanceKey() const { return device_.AwbRgbMode() ? kRgbKey : kTempTintKey; }

// Reacts to the section whose overlay it is and also ends a drag of that rectangle. Only the white
// balance section in use counts.
void UsbView::OverlayVisibility(const std::string& key) {
  if (key == kExposureKey) {
    aeHandle_ = -1;
    aeShown_ = panel_->ShownAndExpanded(kExposureKey);
  } else if (key == WhiteBalanceKey()) {
    wbHandle_ = -1;
    wbShown_ = panel_->ShownAndExpanded(key);
  }
  InvalidateRect(preview_, nullptr, FALSE);
}

void UsbView::ReadRects() {
  IPylvex* cam = Camera();
  if (!cam) return;
  int h = 0, v = 0;
  cam->get_HFlip(&h);
  cam->get_VFlip(&v);
  PylvexRect ae{}, wb{};
  cam->get_AEAuxRect(&ae);
  cam->get_AWBAuxRect(&wb);
  auto toF = [](const PylvexRect& r) {
    return FRect{double(r.left), double(r.top), double(r.right), double(r.bottom)};
  };
  // The camera's rectangles ignore the flips, while the view works on the picture as displayed.
  // DragTo mirrors again on the way back.
  aeRect_ = MirrorRect(toF(ae), h != 0, v != 0, imageWidth_, imageHeight_);
  wbRect_ = MirrorRect(toF(wb), h != 0, v != 0, imageWidth_, imageHeight_);
  InvalidateRect(preview_, nullptr, FALSE);
}

HCURSOR UsbView::CursorFor(CursorShape s) const {
  switch (s) {
    case CursorShape::kSizeAll: return sizeAll_;
    case CursorShape::kSizeNwse: return sizeNwse_;
    case CursorShape::kSizeNs: return sizeNs_;
    case CursorShape::kSizeNesw: return sizeNesw_;
    case CursorShape::kSizeWe: return sizeWe_;
    default: return nullptr;
  }
}

void UsbView::DragTo(POINT p) {
  const POINT previous = last_;
  // Stored before the early returns, so each call measures from the previous mouse position.
  last_ = p;
  if (p.x == previous.x && p.y == previous.y) return;
  const Zoom z = CurrentZoom();
  // Turns screen pixels into image pixels: a move of 10 at a zoom of 50/100 is 20 in the image.
  const double dx = double(p.x - previous.x) * z.den / z.num, dy = double(p.y - previous.y) * z.den / z.num;
  if (std::abs(dx) < 0.01 && std::abs(dy) < 0.01) return;
  FRect* r = nullptr;
  int* handle = nullptr;
  if (wbHandle_ != -1) {
    r = &wbRect_;
    handle = &wbHandle_;
  } else if (aeHandle_ != -1) {
    r = &aeRect_;
    handle = &aeHandle_;
  } else {
    return;
  }
  *handle = DragRect(r, *handle, dx, dy, imageWidth_, imageHeight_);
  // DragRect may answer with another handle than it was given, so the cursor is chosen from the
  // new one.
  SetCursor(CursorFor(HandleCursor(*handle)));
  if (IPylvex* cam = Camera()) {
    int h = 0, v = 0;
    cam->get_HFlip(&h);
    cam->get_VFlip(&v);
    const FRect m = MirrorRect(*r, h != 0, v != 0, imageWidth_, imageHeight_);
    // The casts drop the fractions only in what the camera gets. The stored rectangle keeps them,
    // so slow drags still add up.
    const PylvexRect out{static_cast<int>(m.left), static_cast<int>(m.top), static_cast<int>(m.right),
                         static_cast<int>(m.bottom)};
    if (r == &wbRect_)
      cam->put_AWBAuxRect(&out);
    else
      cam->put_AEAuxRect(&out);
  }
  InvalidateRect(preview_, nullptr, FALSE);
}

// Handles the preview's messages before its own window procedure. Cases that leave passOn alone,
// such as scrolling and keys, act here and then go on to that procedure.
LRESULT UsbView::PreviewMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* passOn) {
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  int32_t ox = 0, oy = 0;
  const int32_t hs = MulDiv(3, device_.Source().pixelsPerInch, 96);
  // Gives -1 for a hidden rectangle or a miss. The rectangle is converted with the current offsets
  // and zoom, as when it is drawn.
  auto hit = [&](bool shown, const FRect& r) {
    if (!shown) return -1;
    Offsets(&ox, &oy);
    return HitTestRect(ToPreview(r, ox, oy, CurrentZoom()), pt.x, pt.y, hs);
  };
  switch (message) {
    case WM_LBUTTONDBLCLK:
      // Full screen can be left at any time but entered only with a camera open.
      if (fullScreen_ || Camera()) ToggleFullScreen();
      *passOn = false;
      return 0;
    case WM_LBUTTONDOWN: {
      *passOn = false;
      // The preview needs the focus for its scrolling keys to arrive.
      SetFocus(preview_);
      int h = hit(aeShown_, aeRect_);
      if (h >= 0) {
        aeHandle_ = h;
      } else if ((h = hit(wbShown_, wbRect_)) >= 0) {
        wbHandle_ = h;
      }
      if (h >= 0) {
        last_ = pt;
        SetCursor(CursorFor(HandleCursor(h)));
        // With the capture, moves keep arriving when the mouse leaves the preview, and the release
        // is not missed.
        SetCapture(preview_);
        return 0;
      }
      if (CanPan()) {
        last_ = pt;
        panning_ = true;
        SetCapture(preview_);
        SetCursor(grab_);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      *passOn = false;
      if (GetCapture() == preview_) {
        if (aeHandle_ != -1 || wbHandle_ != -1) {
          DragTo(pt);
        } else if (panning_) {
          // The picture follows the hand: moving 15 pixels to the left scrolls 15 to the right.
          ScrollBar(SB_HORZ, 0, 0, last_.x - pt.x, true);
          ScrollBar(SB_VERT, 0, 0, last_.y - pt.y, true);
          last_ = pt;
        }
        return 1;
      }
      {
        int h = hit(wbShown_, wbRect_);
        if (h < 0) h = hit(aeShown_, aeRect_);
        if (h >= 0)
          SetCursor(CursorFor(HandleCursor(h)));
        else
          SetCursor(panning_ ? grab_ : CanPan() ? openHand_ : arrow_);
      }
      return 1;
    case WM_SETCURSOR:
      // The cursor is set on every mouse move.
      *passOn = false;
      return TRUE;
    case WM_LBUTTONUP:
      *passOn = false;
      if (GetCapture() != preview_) return 0;
      if (aeHandle_ != -1 && aeShown_) {
        // Applies the last stretch between the final move and the release.
        DragTo(pt);
        aeHandle_ = -1;
      } else if (wbHandle_ != -1 && wbShown_) {
        DragTo(pt);
        wbHandle_ = -1;
      } else if (panning_) {
        panning_ = false;
        SetCursor(openHand_);
        ScrollBar(SB_HORZ, 0, 0, last_.x - pt.x, true);
        ScrollBar(SB_VERT, 0, 0, last_.y - pt.y, true);
      }
      // Also clears a handle whose section was collapsed during the drag, which the branches above
      // skip.
      aeHandle_ = wbHandle_ = -1;
      ReleaseCapture();
      return 0;
    case 0x020E: {  // WM_MOUSEHWHEEL
      if (fullScreen_ || !Camera()) return 0;
      // Only the direction of the wheel is used, so each message moves at most one zoom step;
      // without a step the zoom stays.
      const auto step = WheelZoom(zoom_, GET_WHEEL_DELTA_WPARAM(wParam) > 0);
      if (!step) return 0;
      SetZoom(step->num, step->den);
      *passOn = false;
      return 0;
    }
    case WM_HSCROLL: ScrollBar(SB_HORZ, LOWORD(wParam), HIWORD(wParam), 0, false); break;
    case WM_VSCROLL: ScrollBar(SB_VERT, LOWORD(wParam), HIWORD(wParam), 0, false); break;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_PRIOR: ScrollBar(SB_VERT, SB_PAGEUP, 0, 0, false); break;
        case VK_NEXT: ScrollBar(SB_VERT, SB_PAGEDOWN, 0, 0, false); break;
        case VK_HOME: ScrollBar(SB_VERT, SB_TOP, 0, 0, false); break;
        case VK_END: ScrollBar(SB_VERT, SB_BOTTOM, 0, 0, false); break;
        case VK_UP: ScrollBar(SB_VERT, SB_LINEUP, 0, 0, false); break;
        case VK_DOWN: ScrollBar(SB_VERT, SB_LINEDOWN, 0, 0, false); break;
        case VK_LEFT: ScrollBar(SB_HORZ, SB_LINELEFT, 0, 0, false); break;
        case VK_RIGHT: ScrollBar(SB_HORZ, SB_LINERIGHT, 0, 0, false); break;
        default: break;
      }
      break;
    case kZoomMessage:
      // Posted by SetZoom and on leaving full screen; the pages get it as kZoomChanged.
      device_.NotifyPages(2);  // the zoom changed
      SetFocus(preview_);
      break;
    case WM_ERASEBKGND:
      // The whole client is painted by the owner draw.
      *passOn = false;
      return 1;
    default: break;
  }
  return 0;
}

}  // namespace brivo::twain::win
