// Jv01, the model only the Windows catalogue carries, through the exports as a
// program uses them: opened by its wide WinUSB id on the stand-in WinUsb.dll
// (the emulator's Sony device side), started in window-message mode and
// pulled on every image message, with its settings in the registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/catalogue.h"
#include "brivo/pylvex.h"
#include "platform/windows/tests/message_window.h"
#include "platform/windows/win_ops.h"

namespace brivo::win {
namespace {

struct StandIn {
  HMODULE module = ::LoadLibraryW(L"WinUsb.dll");
  template <class F>
  F Get(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
  }
};

StandIn& Stand() {
  static StandIn s;
  return s;
}

// Wine has no device behind the path: the stand-in opens it.
HANDLE WINAPI DeviceCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                               DWORD flags, HANDLE templ) {
  if (path && std::wstring(path).rfind(L"\\\\?\\usb#", 0) == 0)
    return Stand().Get<HANDLE (*)(const wchar_t*)>("StandIn_CreateFile")(path);
  return ProductionOps().CreateFileW(path, access, share, sa, disposition, flags, templ);
}
BOOL WINAPI DeviceCloseHandle(HANDLE h) {
  Stand().Get<void (*)(HANDLE)>("StandIn_CloseFile")(h);
  return ProductionOps().CloseHandle(h);
}

constexpr UINT kMessage = WM_APP + 7;

static_assert(sizeof(PylvexDeviceV2) == 264, "the 64-bit wide device record");

// Two cameras on the maker's driver: Jv01 and Mdl22.
DWORD WINAPI TwoDriverCameras(LPCWSTR name, LPWSTR target, DWORD max) {
  const std::wstring n = name ? name : L"";
  if ((n == L"pylvex-0-116e" || n == L"pylvex-1-6014") && max > 16) {
    wcscpy(target, L"\\Device\\x");
    return 12;
  }
  ::SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

std::wstring Wide(const char* s) { return std::wstring(s, s + std::strlen(s)); }

TEST(Jv01UnderWine, ListedModelsHaveWideNamesEqualToTheCatalogues) {
  WinOps ops = ProductionOps();
  ops.QueryDosDeviceW = &TwoDriverCameras;
  SetOps(&ops);
  PylvexDeviceV2 first[PYLVEX_MAX] = {}, again[PYLVEX_MAX] = {};
  ASSERT_EQ(Pylvex_EnumV2(first), 2u);
  ASSERT_EQ(DllEnumV2(again), 2u);
  SetOps(nullptr);
  for (unsigned i = 0; i < 2; ++i) {
    const PylvexModelW* m = first[i].model;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(again[i].model, m) << "one record per model for the life of the library";
    const unsigned pid = first[i].id[0] == L'0' ? 0x116E : 0x6014;
    const ModelEntry* entry = FindModelByProductId(static_cast<uint16_t>(pid));
    ASSERT_NE(entry, nullptr);
    const PylvexModel* narrow = entry->model;
    EXPECT_EQ(std::wstring(m->name), Wide(narrow->name));
    EXPECT_EQ(std::wstring(first[i].displayname), Wide(narrow->name));
    EXPECT_EQ(m->flag, narrow->flag);
    EXPECT_EQ(m->preview, narrow->preview);
    EXPECT_FLOAT_EQ(m->xpixsz, narrow->xpixsz);
    EXPECT_EQ(std::memcmp(m->res, narrow->res, sizeof m->res), 0);
  }
  EXPECT_NE(first[0].model, first[1].model);
}

TEST(Jv01UnderWine, OpensByItsWideIdAndStreamsToAWindowWithRegistrySettings) {
  ASSERT_NE(Stand().module, nullptr);
  WinOps ops = ProductionOps();
  ops.CreateFileW = &DeviceCreateFile;
  ops.CloseHandle = &DeviceCloseHandle;
  SetOps(&ops);
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Corvell\\capi\\Jv01");
  const std::wstring id = L"\\\\?\\usb#vid_0547&pid_116e#jv01&1";
  ASSERT_TRUE(Stand().Get<BOOL (*)(const wchar_t*, USHORT)>("StandIn_Plug")(
      (id + L"#{05476310-0000-0000-0000-000000000000}").c_str(), 0x116E));

  HPylvex h = Pylvex_Open((id + L";registry").c_str());
  ASSERT_NE(h, nullptr);
  unsigned tMin = 0, tMax = 0, tDef = 0;
  EXPECT_EQ(Pylvex_get_ExpTimeRange(h, &tMin, &tMax, &tDef), S_OK);
  EXPECT_EQ(tMin, 30u);
  EXPECT_EQ(tMax, 15000000u);
  EXPECT_EQ(tDef, 1000u);
  int w = 0, hgt = 0;
  ASSERT_EQ(Pylvex_get_Size(h, &w, &hgt), S_OK);
  EXPECT_EQ(w, 720);
  EXPECT_EQ(hgt, 540);

  MessageWindow window;
  HWND sink = window.Handle();
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(Pylvex_StartPullModeWithWndMsg(h, reinterpret_cast<PylvexWindow>(sink), 0), E_INVALIDARG);
  EXPECT_EQ(Pylvex_StartPullModeWithWndMsg(h, nullptr, kMessage), E_INVALIDARG);
  ASSERT_EQ(Pylvex_StartPullModeWithWndMsg(h, reinterpret_cast<PylvexWindow>(sink), kMessage), S_OK);

  std::vector<uint8_t> image(720 * 540 * 3);
  unsigned pulled = 0;
  const DWORD deadline = GetTickCount() + 60000;
  while (pulled < 30 && GetTickCount() < deadline) {
    MSG msg{};
    if (!PeekMessageW(&msg, sink, 0, 0, PM_REMOVE)) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLPOSTMESSAGE);
      continue;
    }
    ASSERT_EQ(msg.message, kMessage);
    EXPECT_EQ(msg.lParam, 0);
    if (msg.wParam != PYLVEX_EVENT_IMAGE) continue;
    unsigned iw = 0, ih = 0;
    if (Pylvex_PullImage(h, image.data(), 8, &iw, &ih) != S_OK) continue;
    EXPECT_EQ(iw, 720u);
    EXPECT_EQ(ih, 540u);
    ++pulled;
  }
  EXPECT_EQ(pulled, 30u);
  EXPECT_EQ(Pylvex_put_ExpoTime(h, 2000), S_OK);
  EXPECT_EQ(Pylvex_Stop(h), S_OK);
  Pylvex_Close(h);
  EXPECT_EQ(Stand().Get<ULONG (*)()>("StandIn_OpenInterfaces")(), 0u);

  // The settings went to the default key with the module word.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Corvell\\capi\\Jv01", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD values = 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  EXPECT_GT(values, 0u);
  RegCloseKey(key);
  SetOps(nullptr);
}

}  // namespace
}  // namespace brivo::win
