// The Windows-only exports and the Windows forms of the common ones, through
// brivo.dll as a program loads it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "brivo/pylvex.h"

static_assert(sizeof(PylvexDeviceV2) == (sizeof(void*) == 8 ? 264 : 260));

namespace {

FARPROC Export(const char* name) {
  HMODULE lib = GetModuleHandleW(L"brivo.dll");
  return lib ? GetProcAddress(lib, name) : nullptr;
}

TEST(WindowsExports, SecondNamesAreTheSameEntryPoints) {
  ASSERT_NE(Export("Pylvex_Start"), nullptr);
  EXPECT_EQ(Export("Pylvex_Start"), Export("Pylvex_StartPushMode"));
  EXPECT_EQ(Export("Pylvex_put_TempTintInit"), Export("Pylvex_AwbOnce"));
  EXPECT_EQ(Export("Pylvex_HotPlug"), nullptr);
}

TEST(WindowsExports, ArgumentEdgeCases) {
  // No camera: every handle export refuses a null handle.
  EXPECT_EQ(Pylvex_StartPullModeWithWndMsg(nullptr, reinterpret_cast<PylvexWindow>(1), 0x401), E_INVALIDARG);
  EXPECT_EQ(Pylvex_put_TempTintInit(nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(Pylvex_Start(nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(HandleST4PlusGuide(nullptr, 0, 100), E_INVALIDARG);
  EXPECT_EQ(HandleST4PlusGuideState(nullptr), E_INVALIDARG);
  EXPECT_EQ(Pylvex_put_ProcessMode(nullptr, 7), 0);
  unsigned mode = 9;
  EXPECT_EQ(Pylvex_get_ProcessMode(nullptr, &mode), 0);
  EXPECT_EQ(mode, 0u);
  EXPECT_EQ(Pylvex_get_ProcessMode(nullptr, nullptr), 0);
  EXPECT_EQ(Pylvex_Replug(nullptr), E_INVALIDARG);
  EXPECT_EQ(Pylvex_Replug(""), E_INVALIDARG);
  wchar_t line[PYLVEX_DUMPSTACK_CHARS];
  wchar_t* lines[1] = {line};
  EXPECT_EQ(DllDumpStack(nullptr, lines), E_INVALIDARG);
  // Disconnecting while not connected succeeds; with no camera and no
  // adapter there is nothing to connect to.
  EXPECT_EQ(DllST4Connect(0), 1);
  EXPECT_EQ(DllST4Connect(1), 0);
  EXPECT_EQ(DllST4PlusGuideState(), 0);
  DllST4PlusGuide(0, 100);  // nothing connected: nothing happens
}

TEST(WindowsExports, NoCameraListsNothingAndOpensNothing) {
  PylvexDeviceV2 list[PYLVEX_MAX];
  list[0].model = reinterpret_cast<const PylvexModelW*>(1);
  EXPECT_EQ(Pylvex_EnumV2(list), 0u);
  EXPECT_EQ(list[0].model, reinterpret_cast<const PylvexModelW*>(1));  // untouched
  EXPECT_EQ(Pylvex_EnumV2(nullptr), 0u);
  EXPECT_EQ(Pylvex_Open(nullptr), nullptr);
  EXPECT_EQ(Pylvex_Open(L"@"), nullptr);
  EXPECT_EQ(Pylvex_Open(L"\\\\?\\usb#vid_0547&pid_7fff#1"), nullptr);  // no model of that product id
  EXPECT_EQ(Pylvex_Open(L"\\\\?\\usb#vid_0000&pid_116e#1"), nullptr);  // vendor id 0
  EXPECT_EQ(Pylvex_Open(L"camera"), nullptr);                          // neither id form
  EXPECT_EQ(Pylvex_OpenByIndex(0), nullptr);
  // An open string longer than the open takes is refused, never cut.
  EXPECT_EQ(Pylvex_Open(std::wstring(5000, L'1').c_str()), nullptr);
}

}  // namespace

namespace {

// Run with WINEDEBUG=+debugstr, Wine shows the line on stderr; CTest looks
// for it (windows.exports_log).
TEST(WindowsExportsLog, TraceLinesGoToTheDebugger) {
  EXPECT_EQ(DllputPrivateFlag(0x200, 0x300), S_OK);
  EXPECT_EQ(Pylvex_Open(L"camera;wb=rgb"), nullptr);
  DllputPrivateFlag(0, 0x300);
}

}  // namespace
