// The TWAIN data source's live preview on the emulated 4K camera: brivo.ds is
// opened with its window as a host opens it, exposure set by hand to the
// camera's default, and for a measured time the frames the camera delivered
// (the emulator's frame counter) are set against the frames the preview
// painted. A painted frame is a call of StretchDIBits from brivo.ds (caught
// in its import table) whose pixels differ from the call before: the
// emulator's disc moves every frame, so a repaint of the same frame is not
// counted. Run under Xvfb in the data source's Wine prefix:
//   cd build/windows/hosts/twain/win/tests
//   WINEPREFIX=$PWD/../../../../twain-wineprefix xvfb-run -a -s "-screen 0 1600x1200x24"
//     wine explorer /desktop=brivo,1600x1200 bench_twain_preview.exe [seconds]
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/wine_camera.h"

using namespace brivo::twain;
using namespace brivo::twain::testing;

namespace {

using StretchFn = int(WINAPI*)(HDC, int, int, int, int, int, int, int, int, const void*, const BITMAPINFO*, UINT, DWORD);
// Filled by HookStretch before the import slot is redirected, because CountingStretch calls
// through it without a null check.
StretchFn g_realStretch = nullptr;
uint64_t g_lastHash = 0;
unsigned g_paints = 0, g_distinct = 0;
double g_paintMs = 0;
// Ticks per second, the divisor in Ms, so main reads it before any paint can be timed.
LARGE_INTEGER g_freq{};

double Ms(LARGE_INTEGER a, LARGE_INTEGER b) { return 1000.0 * double(b.QuadPart - a.QuadPart) / double(g_freq.QuadPart); }

// FNV-1a over every fourth pixel of every fourth row.
uint64_t SampleHash(const void* bits, const BITMAPINFO* bi) {
  const auto w = static_cast<uint32_t>(bi->bmiHeader.biWidth);
  const auto h = static_cast<uint32_t>(bi->bmiHeader.biHeight < 0 ? -bi->bmiHeader.biHeight : bi->bmiHeader.biHeight);
  // Rows of a DIB are padded to four bytes: at 24 bits and 5 pixels, (120 + 31) / 8 = 18, cut to
  // 16 for 15 bytes of colour. A negative height only marks a top-down bitmap, so its sign is
  // dropped above.
  const uint32_t stride = ((uint32_t{bi->bmiHeader.biBitCount} * w + 31) / 8) & ~3u;
  const auto* p = static_cast<const uint8_t*>(bits);
  uint64_t hash = 1469598103934665603ull;
  // A step of 12 bytes is four pixels of three bytes, so the result is only meaningful for 24-bit
  // bitmaps, which the caller checks. The x + 2 bound keeps the third colour byte inside the row.
  for (uint32_t y = 0; y < h; y += 4)
    for (uint32_t x = 0; x + 2 < stride; x += 12)
      for (uint32_t c = 0; c < 3; ++c) hash = (hash ^ p[size_t{y} * stride + x + c]) * 1099511628211ull;
  return hash;
}

int WINAPI CountingStretch(HDC dc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                           const BITMAPINFO* bi, UINT usage, DWORD rop) {
  LARGE_INTEGER a, b;
  QueryPerformanceCounter(&a);
  // The clock brackets the real call alone; hashing comes after the second reading and stays out
  // of the paint time.
  const int r = g_realStretch(dc, xd, yd, wd, hd, xs, ys, ws, hs, bits, bi, usage, rop);
  QueryPerformanceCounter(&b);
  g_paintMs += Ms(a, b);
  ++g_paints;
  // Paints of another bit depth still count in g_paints and g_paintMs, but never as distinct.
  if (bits && bi && bi->bmiHeader.biBitCount == 24) {
    const uint64_t hash = SampleHash(bits, bi);
    // The comparison adds 0 or 1. Only the previous hash is kept, so a sequence A, A, B, A counts
    // three distinct frames.
    g_distinct += hash != g_lastHash;
    g_lastHash = hash;
  }
  return r;
}

// Points brivo.ds's import of gdi32's StretchDIBits at the counter.
bool HookStretch(HMODULE module) {
  // A module handle is the image's load address, and the addresses in its headers are offsets from
  // it, hence base + everywhere below.
  auto* base = reinterpret_cast<uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "gdi32.dll") != 0) continue;
    // The two tables run in parallel. Loading overwrites FirstThunk with function addresses, so
    // names have to be read from OriginalFirstThunk while the slot at the same index is the one to
    // patch.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      // An import by ordinal holds a number instead of the offset of a name and must not be
      // followed as one.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "StretchDIBits") != 0) continue;
      DWORD old = 0;
      // The import table may be mapped read-only, so the slot is made writable for the swap and
      // its former protection put back afterwards. The old address is saved before the new one is
      // stored, so the counter has its target from the first call on.
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
      g_realStretch = reinterpret_cast<StretchFn>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(&CountingStretch);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
      return true;
    }
  }
  return false;
}

void SetSetting(const std::string& name, DWORD value) {
  // Creates the key when it is missing, as it is after main has deleted the tree. A failure is
  // silent and leaves the setting unwritten.
  HKEY k = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Corvell\\twain", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                      nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExA(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(k);
}

TW_IDENTITY g_app{};
// Sends each request straight to the source's entry point under the one host identity, g_app.
TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
  return SourceModule::Get().entry(&g_app, dg, dat, msg, data);
}

// A host's message loop for a time.
void Pump(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  // The signed difference keeps the deadline right when the tick count wraps: at 0xFFFFFFF0 with
  // 32 ms to go, end is 0x10 and the difference is still 32.
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    MSG m;
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // With an empty queue, sleeps until input arrives or 5 ms pass, so the deadline is checked
      // without spinning.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
      continue;
    }
    // TWAIN requires the host to offer each message to the enabled source first. Only those it
    // declines are dispatched here; dispatching a claimed one would handle it twice.
    TW_EVENT ev{&m, MSG_NULL};
    if (Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &ev) == TWRC_NOTDSEVENT) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
}

HWND PageControl(HWND panel, int id) {
  // The controls sit one level down, on pages that are children of the panel. A page that is
  // hidden is passed over even if it holds the id, so callers must expect null.
  for (HWND c = GetWindow(panel, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (HWND w = GetDlgItem(c, id); w && IsWindowVisible(c)) return w;
  return nullptr;
}

int Fail(const char* what) {
  std::fprintf(stderr, "bench_twain_preview: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const DWORD seconds = argc > 1 ? static_cast<DWORD>(std::atoi(argv[1])) : 10;
  QueryPerformanceFrequency(&g_freq);
  SourceModule& m = SourceModule::Get();
  if (!m.entry) return Fail("brivo.ds not loaded");
  // Hooked before the source is opened, so its paints go through the counter from the start.
  if (!HookStretch(m.ds)) return Fail("brivo.ds imports no StretchDIBits");
  // Clears everything the current user has stored under this key, so settings from an earlier run
  // cannot change the figures.
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Corvell");
  for (const char* k : {"IDD_TEMPTINT", "IDD_WBRGB", "IDD_BITDEPTH", "IDD_COLOR", "IDD_SPEED", "IDD_MODE", "IDD_FLIP",
                        "IDD_SAMPLE", "IDD_HZ", "IDD_CG", "IDD_HISTOGRAM", "IDD_NR", "IDD_USM", "IDD_FFC", "IDD_DFC",
                        "IDD_MISC", "IDD_PRESET", "IDD_STATUS", "IDD_GLOBAL"})
    SetSetting(std::string(k) + "SHOW", 0);
  // The exposure controls are looked up through PageControl, which skips hidden pages, so this
  // section has to be shown.
  SetSetting("IDD_EXPOSURESHOW", 1);

  WineCamera camera(L"USB\\VID_0547&PID_12CB\\BENCH", 0x12CB);
  if (!camera.Ok()) return Fail("no emulated camera (run in the data source's Wine prefix)");
  g_app.Id = 21;
  g_app.ProtocolMajor = 2;
  std::strcpy(g_app.ProductName, "preview bench");
  HWND host = CreateWindowW(L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 120, 60, nullptr, nullptr, nullptr, nullptr);
  TW_IDENTITY me{};
  if (Call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &me) != TWRC_SUCCESS) return Fail("no identity");
  // A source manager would normally hand out the identity numbers. The entry point is called
  // directly here, so the bench picks 21 for the host and 22 for the source.
  me.Id = 22;
  if (Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &me) != TWRC_SUCCESS) return Fail("OPENDS failed");
  TW_USERINTERFACE ui{TRUE, FALSE, host};
  if (Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) return Fail("ENABLEDS failed");
  HWND dialog = FindWindowW(nullptr, L"TWAIN");
  HWND panel = dialog ? FindWindowExW(dialog, nullptr, L"BrivoTaskPanel", nullptr) : nullptr;
  if (!panel) return Fail("no window");
  Pump(1500);
  // Exposure by hand at the camera's default, as a user sets it.
  if (HWND autoExposure = PageControl(panel, 1046); autoExposure && IsDlgButtonChecked(GetParent(autoExposure), 1046))
    SendMessageW(autoExposure, BM_CLICK, 0, 0);
  // SendMessage returns after the click has been handled, so automatic exposure is dealt with
  // before the defaults are pressed.
  if (HWND defaults = PageControl(panel, 1006)) SendMessageW(defaults, BM_CLICK, 0, 0);
  // Lets the new exposure take effect before its text is read and the baselines are taken.
  Pump(2000);
  wchar_t time[64] = {};
  if (HWND t = PageControl(panel, 1054)) GetWindowTextW(t, time, 64);
  RECT pc{};
  GetClientRect(GetDlgItem(dialog, 1103), &pc);

  // Baselines are taken right before the clock starts, so start-up frames and paints drop out of
  // the differences below.
  const ULONG delivered0 = brivo::win::Stand().frameCounter(camera.Path().c_str());
  const unsigned distinct0 = g_distinct, paints0 = g_paints;
  const double paintMs0 = g_paintMs;
  LARGE_INTEGER t0, t1;
  QueryPerformanceCounter(&t0);
  Pump(seconds * 1000);
  QueryPerformanceCounter(&t1);
  const ULONG delivered = brivo::win::Stand().frameCounter(camera.Path().c_str()) - delivered0;
  const unsigned distinct = g_distinct - distinct0, paints = g_paints - paints0;
  const double elapsed = Ms(t0, t1) / 1000.0, paintMs = g_paintMs - paintMs0;

  // Taken down in the reverse order of setting up: disable, close, and last the window that was
  // passed as the parent.
  TW_USERINTERFACE off{};
  Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &off);
  Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &me);
  DestroyWindow(host);

  std::printf("camera 0x12CB 3840x2160 (exposure %ls), preview %ldx%ld, %.1f s\n", time, pc.right, pc.bottom,
              elapsed);
  std::printf("frames delivered: %lu (%.1f fps); painted: %u distinct of %u paints, %.1f ms a paint\n", delivered,
              delivered / elapsed, distinct, paints, paints ? paintMs / paints : 0.0);
  // With 300 frames delivered and 290 distinct paints in 10 s this prints 29.0 fps against a goal
  // of 30.0.
  std::printf("target twain_preview_paint: %.1f fps (goal >= %.1f fps, the frames delivered)\n", distinct / elapsed,
              delivered / elapsed);
  return 0;
}
