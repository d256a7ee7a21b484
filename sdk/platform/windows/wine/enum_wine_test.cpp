// Enumeration under Wine: WinUSB cameras are device interfaces registered
// with the real SetupAPI; the maker's driver names come through the
// operations table (Wine's QueryDosDeviceW does not see DefineDosDeviceW names).
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: setupapi.h needs its types.
#include <setupapi.h>
// For StringFromGUID2.
#include <objbase.h>

#include <map>
#include <string>
#include <vector>

#include "base/catalogue.h"
#include "base/log.h"
#include "platform/windows/win_enum.h"
#include "platform/windows/win_ops.h"
#include "platform/windows/wine/standin_client.h"

namespace brivo::win {
namespace {

const GUID kCamera = {0x05476310, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID kOther = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
const GUID kUsbClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

std::vector<std::wstring> g_dosNames;

DWORD WINAPI FakeQueryDosDevice(LPCWSTR name, LPWSTR target, DWORD max) {
  for (const auto& n : g_dosNames)
    if (name && n == name && max > n.size() + 10) {
      const std::wstring t = L"\\Device\\" + n;
      std::copy(t.c_str(), t.c_str() + t.size() + 1, target);
      return static_cast<DWORD>(t.size() + 2);
    }
  ::SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

std::string Narrow(const char16_t* s) {
  std::string n;
  for (; *s; ++s) n.push_back(static_cast<char>(*s));
  return n;
}

class EnumerationUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllModels();
    set = ::SetupDiCreateDeviceInfoList(&kUsbClass, nullptr);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    ops = WithStandInFiles();  // the name read opens the cameras
    ops.QueryDosDeviceW = &FakeQueryDosDevice;
    SetOps(&ops);
  }
  void TearDown() override {
    SetOps(nullptr);
    g_dosNames.clear();
    // The prefix is shared by every test of the run: remove what was registered. The interfaces go first and
    // must go: Wine removes a device only once its service manager answers, which under load it may not do in
    // time, and a device left without interfaces lists no camera.
    for (SP_DEVICE_INTERFACE_DATA& i : interfaces)
      EXPECT_TRUE(::SetupDiRemoveDeviceInterface(set, &i)) << "interface left in the prefix: " << ::GetLastError();
    for (SP_DEVINFO_DATA& d : devices) ::SetupDiRemoveDevice(set, &d);
    ::SetupDiDestroyDeviceInfoList(set);
  }
  // Registers a device with one interface; its path in *path.
  void Register(const wchar_t* instance, const GUID& iface, std::wstring* path = nullptr) {
    SP_DEVINFO_DATA d{};
    SP_DEVICE_INTERFACE_DATA i{};
    std::wstring p;
    ASSERT_TRUE(RegisterDeviceInterface(set, instance, iface, &d, &p, &i)) << ::GetLastError();
    devices.push_back(d);
    interfaces.push_back(i);
    if (path) *path = p;
  }
  std::map<std::string, std::string> Listed(bool withNames = false) {
    PylvexDeviceV2W out[PYLVEX_MAX] = {};
    const unsigned n = EnumCameras(out, withNames);
    std::map<std::string, std::string> m;
    for (unsigned k = 0; k < n; ++k) m[Narrow(out[k].id)] = Narrow(out[k].displayname);
    return m;
  }

  HDEVINFO set = INVALID_HANDLE_VALUE;
  std::vector<SP_DEVINFO_DATA> devices;
  std::vector<SP_DEVICE_INTERFACE_DATA> interfaces;
  WinOps ops{};
};

TEST_F(EnumerationUnderWine, RegisteredCameraInterfacesAreListedAndNumbered) {
  Register(L"USB\\VID_0547&PID_6310\\WINE01", kCamera);
  Register(L"USB\\VID_0547&PID_6310\\WINE02", kCamera);
  Register(L"USB\\VID_0547&PID_6310\\WINE03", kOther);   // another interface class
  Register(L"USB\\VID_0547&PID_1234\\WINE04", kCamera);  // no catalogue model
  g_dosNames = {L"pylvex-0-6014"};
  const auto listed = Listed();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed.at("0-6014"), "Mdl22");
  std::vector<std::string> names;
  for (const auto& [id, name] : listed)
    if (id[0] == '\\') {
      EXPECT_EQ(id.rfind("\\\\?\\", 0), 0u) << id;
      EXPECT_EQ(id.find('{'), std::string::npos) << "the interface suffix is cut: " << id;
      names.push_back(name);
    }
  EXPECT_EQ(names.size(), 2u);
  EXPECT_NE(std::find(names.begin(), names.end(), "Mdl08 #1"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Mdl08 #2"), names.end());
}

TEST_F(EnumerationUnderWine, AStoredNameReplacesTheNumberedModelName) {
  std::wstring a, b;
  Register(L"USB\\VID_0547&PID_6310\\WINE11", kCamera, &a);
  Register(L"USB\\VID_0547&PID_6310\\WINE12", kCamera, &b);
  Stand().plugPlain(a.c_str(), 0x0547, 0x6310);
  Stand().plugPlain(b.c_str(), 0x0547, 0x6310);
  const char stored[] = "$NAMEV1$Left scope";
  Stand().setUserEeprom(a.c_str(), reinterpret_cast<const BYTE*>(stored), sizeof stored);
  // Traced device objects leave their requests unmasked: the emulator needs no key.
  const uint32_t flags = PrivateFlags.exchange(LOG_TRACE);
  const auto listed = Listed(true);
  PrivateFlags = flags;
  std::vector<std::string> names;
  for (const auto& [id, name] : listed) names.push_back(name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Left scope", "Mdl08 #2"}));
}

}  // namespace
}  // namespace brivo::win
