#include "platform/windows/win_ops.h"

#include <gtest/gtest.h>

namespace brivo::win {
namespace {

DWORD WINAPI FakeQueryDosDevice(LPCWSTR name, LPWSTR target, DWORD size) {
  if (std::wstring(name) != L"pylvex-0-116e" || size < 8) return 0;
  wcscpy(target, L"\\Device\\Usb0");
  return 12;
}

TEST(WinOps, ProductionCallsReachTheSystemAndAFakeReplacesOneEntry) {
  // The real registry of the Wine prefix answers through the production table.
  HKEY key = nullptr;
  ASSERT_EQ(Ops().RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\BrivoTest\\Ops", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
            ERROR_SUCCESS);
  const DWORD v = 0x12345678;
  ASSERT_EQ(Ops().RegSetValueExA(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  DWORD got = 0, type = 0, size = 4;
  ASSERT_EQ(Ops().RegQueryValueExA(key, "v", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(got, v);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  Ops().RegCloseKey(key);

  WinOps fake = ProductionOps();
  fake.QueryDosDeviceW = FakeQueryDosDevice;
  SetOps(&fake);
  wchar_t target[260] = {};
  EXPECT_EQ(Ops().QueryDosDeviceW(L"pylvex-0-116e", target, 260), 12u);
  EXPECT_STREQ(target, L"\\Device\\Usb0");
  SetOps(nullptr);
  EXPECT_EQ(&Ops(), &ProductionOps());
}

TEST(WinOps, ErrorsBecomeHresultsOfTheirLow16Bits) {
  EXPECT_EQ(HresultFromWin32(0), 0);
  EXPECT_EQ(static_cast<unsigned long>(HresultFromWin32(31)), 0x8007001FUL);
  EXPECT_EQ(static_cast<unsigned long>(HresultFromWin32(0x12345)), 0x80072345UL);
}

}  // namespace
}  // namespace brivo::win
