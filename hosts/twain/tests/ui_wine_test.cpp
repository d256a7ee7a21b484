// The data source's windows under Wine with its X11 driver (run under Xvfb):
// the dialog with its preview and settings pages on emulated cameras, worked
// as a user works them, with screenshots of each group of pages left in the
// folder BRIVO_SCREENSHOTS names.
#include <windows.h>
// windows.h first: these need its types.
#include <commctrl.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/png_writer.h"
#include "tests/wine_camera.h"

namespace brivo::twain::testing {
namespace {

SourceModule& M() { return SourceModule::Get(); }
const char* kKey = "Software\\Corvell\\twain";

void SetSetting(const std::string& name, DWORD value) {
  HKEY k = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExA(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(k);
}

std::string Shots() {
  const char* dir = std::getenv("BRIVO_SCREENSHOTS");
  return dir ? std::string(dir) + "\\" : std::string();
}

std::wstring Text(HWND w) {
  wchar_t t[512] = {};
  GetWindowTextW(w, t, 512);
  return t;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(M().entry, nullptr);
    // Each test starts from the settings of a first use: the data source's and the cameras'.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Corvell");
    app.Id = 11;
    app.ProtocolMajor = 2;
    std::strcpy(app.ProductName, "UI test");
    host = CreateWindowW(L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 120, 60, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    if (open) Close();
    DestroyWindow(host);
  }
  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) { return M().entry(&app, dg, dat, msg, data); }

  // Opens the source and shows its window with the sections expanded that
  // the names say (the others collapsed), then waits for the first frames.
  void Show(std::initializer_list<const char*> expanded, bool camera = true) {
    for (const char* k : {"IDD_EXPOSURE", "IDD_TEMPTINT", "IDD_WBRGB", "IDD_BITDEPTH", "IDD_COLOR", "IDD_SPEED",
                          "IDD_PRECISE", "IDD_MODE", "IDD_FLIP", "IDD_SAMPLE", "IDD_HZ", "IDD_COOL", "IDD_HEAT",
                          "IDD_CG", "IDD_HISTOGRAM", "IDD_NR", "IDD_USM", "IDD_FFC", "IDD_DFC", "IDD_MISC",
                          "IDD_PRESET", "IDD_STATUS", "IDD_GLOBAL"})
      SetSetting(std::string(k) + "SHOW", 0);
    for (const char* k : expanded) SetSetting(std::string(k) + "SHOW", 1);
    TW_IDENTITY me{};
    ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &me), TWRC_SUCCESS);
    me.Id = 12;
    ASSERT_EQ(Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &me), TWRC_SUCCESS);
    open = true;
    TW_USERINTERFACE ui{TRUE, FALSE, host};
    ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    dialog = FindWindowW(nullptr, L"TWAIN");
    ASSERT_NE(dialog, nullptr);
    panel = FindWindowExW(dialog, nullptr, L"BrivoTaskPanel", nullptr);
    ASSERT_NE(panel, nullptr);
    preview = GetDlgItem(dialog, 1103);
    frames = camera;
    if (camera) {
      ASSERT_TRUE(Frames(3)) << "the preview shows the camera's frames";
    }
    Settle();
  }
  void Close() {
    TW_USERINTERFACE ui{};
    Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    TW_IDENTITY me{};
    Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &me);
    open = false;
  }

  // Runs messages as a host loop does until done; false after a minute.
  bool PumpUntil(const std::function<bool()>& done, const std::function<void(const MSG&)>& seen = {}) {
    const DWORD end = GetTickCount() + 60000;
    while (!done()) {
      if (GetTickCount() > end) return false;
      MSG m;
      if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        continue;
      }
      if (seen) seen(m);
      TW_EVENT ev{&m, MSG_NULL};
      if (Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev) == TWRC_NOTDSEVENT) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    }
    return true;
  }
  // Until n more preview frames have been painted.
  bool Frames(int n) {
    int painted = 0;
    return PumpUntil([&] { return painted >= n; },
                     [&](const MSG& m) { painted += m.hwnd == dialog && m.message == 0x8064 && m.wParam == 4; });
  }
  // The page posts settle: everything queued now is handled, and a frame more is painted.
  void Settle() {
    const DWORD marker = RegisterWindowMessageW(L"brivo ui test settle");
    bool reached = false;
    PostMessageW(host, marker, 0, 0);
    PumpUntil([&] { return reached; }, [&](const MSG& m) { reached |= m.message == marker; });
    if (frames) Frames(1);
  }
  void Shot(const char* name, HWND w = nullptr) {
    Settle();
    EXPECT_TRUE(Screenshot(w ? w : dialog, Shots() + name)) << name;
  }

  // The page holding a control of this id (pages are the panel's children),
  // a shown one before a hidden one.
  HWND Page(int controlId) const {
    HWND hidden = nullptr;
    for (HWND c = GetWindow(panel, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (!GetDlgItem(c, controlId)) continue;
      if (IsWindowVisible(c)) return c;
      if (!hidden) hidden = c;
    }
    return hidden;
  }
  HWND Control(int pageControl, int id) const { return GetDlgItem(Page(pageControl), id); }
  void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }
  void Choose(HWND combo, int item) {
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
  }
  void Slide(HWND slider, int pos) {
    SendMessageW(slider, TBM_SETPOS, TRUE, pos);
    SendMessageW(GetParent(slider), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, pos), reinterpret_cast<LPARAM>(slider));
  }
  void Drag(HWND w, POINT from, POINT to) {
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from.x + to.x) / 2, (from.y + to.y) / 2));
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  }
  // Opens a modal dialog with open(), and works it with work(dialog) once it shows.
  void Modal(const wchar_t* caption, const std::function<void()>& opener, const std::function<void(HWND)>& work) {
    static const wchar_t* s_caption = nullptr;
    static const std::function<void(HWND)>* s_work = nullptr;
    s_caption = caption;
    s_work = &work;
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) {
      HWND d = FindWindowW(L"#32770", s_caption);
      if (!d || !IsWindowVisible(d) || !s_work) return;
      KillTimer(nullptr, id);
      const auto* w = s_work;
      s_work = nullptr;
      (*w)(d);
    });
    opener();
    KillTimer(nullptr, timer);
    EXPECT_EQ(s_work, nullptr) << "the dialog showed";
  }
  // A transfer after "Snap", as the host makes it.
  RgbImage SnapAndTransfer() {
    const unsigned before = M().count();
    Click(Control(1144, 1092));
    EXPECT_TRUE(PumpUntil([&] { return M().count() > before; }));
    TW_HANDLE h = nullptr;
    RgbImage img;
    if (Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &h) == TWRC_XFERDONE) {
      img = FromDib(static_cast<const uint8_t*>(GlobalLock(h)));
      GlobalUnlock(h);
      GlobalFree(h);
    }
    TW_PENDINGXFERS p{};
    Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p);
    return img;
  }

  TW_IDENTITY app{};
  HWND host = nullptr, dialog = nullptr, panel = nullptr, preview = nullptr;
  bool open = false;
  bool frames = false;  // the preview is painting a camera's frames
};

RgbImage Mirrored(const RgbImage& img) {
  RgbImage m = img;
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x)
      std::memcpy(&m.rgb[(size_t{y} * img.width + x) * 3], &img.rgb[(size_t{y} * img.width + img.width - 1 - x) * 3], 3);
  return m;
}

TEST_F(UiTest, TheChartCamerasWindowIsWorkedAndItsSnapTransfers) {
  WineCamera camera(L"USB\\VID_0547&PID_6310\\UI1", 0x6310);
  ASSERT_TRUE(camera.Ok());
  Show({});
  EXPECT_TRUE(IsWindowVisible(dialog));
  Shot("twain-ui-camera.png");

  // The exposure section opens under the camera page's header click; its
  // region shows over the preview.
  RECT camPage{};
  GetWindowRect(Page(1144), &camPage);
  MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&camPage), 2);
  SendMessageW(panel, WM_LBUTTONUP, 0, MAKELPARAM(20, camPage.bottom + 2));
  Settle();
  HWND exposure = Page(1046);
  ASSERT_NE(exposure, nullptr);
  EXPECT_TRUE(IsWindowVisible(exposure)) << "expanded by its header";
  Click(GetDlgItem(exposure, 1046));  // auto exposure off: the time and gain are the user's
  EXPECT_FALSE(IsDlgButtonChecked(exposure, 1046));
  const std::wstring before = Text(GetDlgItem(exposure, 1054));
  Slide(GetDlgItem(exposure, 1051), 40);
  Settle();
  EXPECT_NE(Text(GetDlgItem(exposure, 1054)), before) << "the time label follows the slider";
  Modal(L"Exposure Time", [&] { Click(GetDlgItem(exposure, 1054)); },
        [&](HWND d) {
          SetWindowTextW(GetDlgItem(d, 1041), L"12.5");
          EXPECT_TRUE(Screenshot(d, Shots() + "twain-ui-exposure-time.png"));
          SendMessageW(d, WM_COMMAND, IDOK, 0);
        });
  Settle();
  EXPECT_EQ(Text(GetDlgItem(exposure, 1054)).rfind(L"12.", 0), 0u) << "12.5 ms typed";
  // The exposure region dragged by its inside: from the preview's centre.
  RECT pc{};
  GetClientRect(preview, &pc);
  Drag(preview, {pc.right / 2, pc.bottom / 2}, {pc.right / 2 + 80, pc.bottom / 2 + 50});
  Shot("twain-ui-exposure.png");

  // Snap: the image is the chart; mirrored by "Horizontal", it comes mirrored.
  const RgbImage plain = SnapAndTransfer();
  EXPECT_EQ(ChartFaults(plain), "");
  Close();
  Show({"IDD_FLIP"});
  Click(Control(1222, 1222));
  ASSERT_TRUE(Frames(3));
  const RgbImage flipped = SnapAndTransfer();
  EXPECT_EQ(ChartFaults(Mirrored(flipped)), "") << "the transfer is mirrored";
  Click(Control(1222, 1222));

  // Another live resolution restarts the preview at that size.
  HWND live = Control(1144, 1143);
  ASSERT_GE(SendMessageW(live, CB_GETCOUNT, 0, 0), 2);
  Choose(live, 1);
  ASSERT_TRUE(Frames(3));
  EXPECT_EQ(SendMessageW(live, CB_GETCURSEL, 0, 0), 1);
  wchar_t item[64] = {};
  SendMessageW(live, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
  Shot("twain-ui-resolution.png");
  EXPECT_EQ(std::wstring(item), L"1024 * 768");

  // A device burst: three messages, and the plugged camera is listed once the timers fire.
  WineCamera second(L"USB\\VID_0547&PID_6310\\UI2", 0x6310);
  ASSERT_TRUE(second.Ok());
  HWND cameraPage = Page(1144);
  for (int i = 0; i < 3; ++i) SendMessageW(cameraPage, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
  EXPECT_TRUE(PumpUntil([&] { return SendMessageW(Control(1144, 1144), CB_GETCOUNT, 0, 0) == 2; }));
  EXPECT_EQ(SendMessageW(Control(1144, 1144), CB_GETCURSEL, 0, 0), 0) << "the current camera stays";
}

TEST_F(UiTest, EveryGroupOfPagesShowsAndWorks) {
  WineCamera camera(L"USB\\VID_0547&PID_6310\\UI3", 0x6310);
  ASSERT_TRUE(camera.Ok());
  // White balance and colour; one push white balance on its region.
  Show({"IDD_TEMPTINT", "IDD_COLOR", "IDD_MODE"});
  Click(Control(1062, 1055));
  Slide(Control(1074, 1074), 45);
  Settle();
  EXPECT_EQ(Text(Control(1074, 1071)), L"0.45");
  Shot("twain-ui-colour.png");
  // Back to the defaults, which the camera's settings keep for the next sections.
  Click(Control(1062, 1060));
  Click(Control(1074, 1023));
  Settle();
  EXPECT_EQ(Text(Control(1074, 1071)), L"1.00");
  Close();

  // Histogram with its low marker dragged, speed, flip, power frequency.
  Show({"IDD_HISTOGRAM", "IDD_SPEED", "IDD_HZ"});
  HWND histogram = Page(1021);
  ASSERT_TRUE(IsWindowVisible(histogram));
  HWND plot = GetDlgItem(histogram, 1021);
  RECT r{};
  GetClientRect(plot, &r);
  Drag(plot, {1, r.bottom / 3}, {r.right / 3, r.bottom / 3});
  Settle();
  EXPECT_NE(Text(GetDlgItem(histogram, 1041)), L"0") << "the low level follows the marker";
  Click(Control(1043, 1043));
  Shot("twain-ui-histogram.png");
  Close();

  // Corrections: a flat field of 3 frames is captured.
  Show({"IDD_DFC", "IDD_FFC", "IDD_USM"});
  HWND ffc = Page(1131);
  SetWindowTextW(GetDlgItem(ffc, 1041), L"3");
  Click(GetDlgItem(ffc, 1092));
  EXPECT_TRUE(PumpUntil([&] { return IsWindowEnabled(GetDlgItem(ffc, 1131)) != FALSE; })) << "export once there is a frame";
  Slide(Control(1548, 1445), 300);
  Shot("twain-ui-corrections.png");
  Close();

  // Presets: one saved under a name and loaded; the management dialog.
  Show({"IDD_PRESET", "IDD_MISC", "IDD_STATUS", "IDD_GLOBAL"});
  HWND preset = Page(1114);
  Modal(L"Name", [&] { Click(GetDlgItem(preset, 1112)); },
        [&](HWND d) {
          SetWindowTextW(GetDlgItem(d, 1041), L"Lab bench");
          EXPECT_TRUE(Screenshot(d, Shots() + "twain-ui-preset-name.png"));
          SendMessageW(d, WM_COMMAND, IDOK, 0);
        });
  HWND combo = GetDlgItem(preset, 1452);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  Choose(combo, 1);
  Click(GetDlgItem(preset, 1114));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(preset, 1117))) << "a stored preset can be overwritten";
  Modal(L"Management", [&] { Click(GetDlgItem(preset, 1122)); },
        [&](HWND d) {
          EXPECT_TRUE(Screenshot(d, Shots() + "twain-ui-preset-management.png"));
          SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
        });
  Modal(L"Auto Exposure", [&] { Click(Control(1469, 1092)); },
        [&](HWND d) {
          EXPECT_TRUE(Screenshot(d, Shots() + "twain-ui-auto-exposure.png"));
          SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
        });
  Shot("twain-ui-presets.png");
}

TEST_F(UiTest, TheFourKCameraShowsItsBitDepthAndGainPages) {
  WineCamera camera(L"USB\\VID_0547&PID_12CB\\UI4", 0x12CB);
  ASSERT_TRUE(camera.Ok());
  Show({"IDD_BITDEPTH", "IDD_CG", "IDD_EXPOSURE"});
  EXPECT_TRUE(IsWindowVisible(Page(1003)));
  EXPECT_TRUE(IsWindowVisible(Page(1034)));
  Click(Control(1034, 1035));
  // Exposure by hand at the camera's defaults.
  Click(Control(1046, 1046));
  Click(Control(1046, 1006));
  ASSERT_TRUE(Frames(5));
  Shot("twain-ui-4k.png");
}

TEST_F(UiTest, SectionsRememberedShownShowTheirPagesBeforeACamera) {
  // Cooling, heating and the precise frame rate belong to no emulated model:
  // their pages, remembered shown, appear with their controls disabled.
  for (const char* k : {"IDD_COOL", "IDD_HEAT", "IDD_CG", "IDD_BITDEPTH", "IDD_SAMPLE", "IDD_NR"}) SetSetting(k, 1);
  SetSetting("IDD_SPEED", 0);
  Show({"IDD_COOL", "IDD_HEAT", "IDD_PRECISE", "IDD_SAMPLE"}, false);
  EXPECT_TRUE(IsWindowVisible(Page(1038)));
  EXPECT_FALSE(IsWindowEnabled(Control(1038, 1038)));

  Shot("twain-ui-no-camera.png");
}

TEST_F(UiTest, GermanTexts) {
  WineCamera camera(L"USB\\VID_0547&PID_6310\\UI5", 0x6310);
  ASSERT_TRUE(camera.Ok());
  Show({"IDD_EXPOSURE", "IDD_COLOR"});
  Shot("twain-ui-german.png");
  if (GetUserDefaultUILanguage() == 1031) {
    EXPECT_EQ(Text(Control(1046, 1046)), L"Automatische Belichtung");
  }
}

}  // namespace
}  // namespace brivo::twain::testing
