// Start-up switches, the "#:" log sink, the CPU wake threads, the registry
// store and the window-message events of the Windows library, under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/process.h"
#include "camera/open.h"
#include "formats/config_store.h"
#include "platform/windows/cpu_wake.h"
#include "platform/windows/registry_store.h"
#include "platform/windows/startup.h"
#include "platform/windows/win_ops.h"
#include "platform/windows/wnd_events.h"

namespace brivo::win {
namespace {

// ---- fakes of the operations table ---------------------------------------------
std::mutex g_lock;
std::vector<std::string> g_lines;
DWORD g_processors = 8;
// HKLM\SYSTEM values: name -> (type, bytes).
std::map<std::string, std::pair<DWORD, std::string>> g_system;
HKEY const kSystemKey = reinterpret_cast<HKEY>(0x5157);

void WINAPI CaptureDebugString(LPCSTR s) {
  std::lock_guard<std::mutex> l(g_lock);
  g_lines.emplace_back(s);
}
void WINAPI FakeSystemInfo(LPSYSTEM_INFO si) {
  ::GetSystemInfo(si);
  si->dwNumberOfProcessors = g_processors;
}
LSTATUS WINAPI FakeOpenKey(HKEY root, LPCSTR name, DWORD, REGSAM, PHKEY out) {
  if (root != HKEY_LOCAL_MACHINE || std::string(name) != "SYSTEM") return ERROR_FILE_NOT_FOUND;
  *out = kSystemKey;
  return ERROR_SUCCESS;
}
LSTATUS WINAPI FakeQuery(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (key != kSystemKey) return ::RegQueryValueExA(key, name, nullptr, type, data, size);
  auto it = g_system.find(name);
  if (it == g_system.end()) return ERROR_FILE_NOT_FOUND;
  const std::string& bytes = it->second.second;
  if (type) *type = it->second.first;
  if (data && *size < bytes.size()) return ERROR_MORE_DATA;
  if (data) std::memcpy(data, bytes.data(), bytes.size());
  *size = static_cast<DWORD>(bytes.size());
  return ERROR_SUCCESS;
}
LSTATUS WINAPI FakeClose(HKEY key) { return key == kSystemKey ? ERROR_SUCCESS : ::RegCloseKey(key); }
LSTATUS WINAPI FailCreateKey(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY, LPDWORD) {
  return ERROR_ACCESS_DENIED;
}
HMODULE WINAPI NoModule(LPCWSTR) { return nullptr; }

std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

class WindowsPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    ops_ = ProductionOps();
    ops_.OutputDebugStringA = CaptureDebugString;
    ops_.GetSystemInfo = FakeSystemInfo;
    ops_.RegOpenKeyExA = FakeOpenKey;
    ops_.RegQueryValueExA = FakeQuery;
    ops_.RegCloseKey = FakeClose;
    SetOps(&ops_);
    g_system.clear();
    g_lines.clear();
    g_processors = 8;
  }
  void TearDown() override {
    g_system.clear();
    g_processors = 8;
    ProcessAttach();
    SetOps(nullptr);
    PrivateFlags.store(0);
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> l(g_lock);
    return g_lines;
  }
  WinOps ops_{};
};

TEST_F(WindowsPlatform, LogLinesAreHashColonTextAndLineFeedAtTheirLevel) {
  PrivateFlags.store(LOG_ERROR);
  BRIVO_ERROR("%s: %d", "err", 5);
  BRIVO_TRACE("%s", "not written");
  PrivateFlags.store(LOG_TRACE);
  BRIVO_ERROR("%s", "error with trace bit");
  BRIVO_TRACE("%s, %hhx", "trace", static_cast<unsigned char>(0x1F));
  PrivateFlags.store(0);
  BRIVO_ERROR("%s", "off");
  // Over-long text is cut at 1023 characters, the line still ends.
  PrivateFlags.store(LOG_ERROR);
  BRIVO_ERROR("%s", std::string(3000, 'x').c_str());
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "#:err: 5\n");
  EXPECT_EQ(lines[1], "#:error with trace bit\n");
  EXPECT_EQ(lines[2], "#:trace, 1f\n");
  EXPECT_EQ(lines[3], "#:" + std::string(1023, 'x') + "\n");
}

TEST_F(WindowsPlatform, WakeThreadCountFollowsTheProcessorsAndTheSwitch) {
  const struct {
    DWORD processors;
    bool noCpuUsage;
    uint32_t threads;
  } cases[] = {{3, false, 0}, {8, false, 2}, {32, false, 4}, {64, false, 4}, {8, true, 0}};
  for (const auto& c : cases) {
    g_processors = c.processors;
    g_system.clear();
    if (c.noCpuUsage) g_system["NoCpuUsage"] = {REG_DWORD, Dword(1)};
    ProcessAttach();
    EXPECT_EQ(Startup().wakeThreads, c.threads) << c.processors << " processors";
  }
}

TEST_F(WindowsPlatform, MachineSwitchesSetTheLogBitsAndTheSlowGrabPause) {
  const struct {
    std::pair<DWORD, std::string> level;
    uint32_t bits;
  } cases[] = {{{REG_DWORD, Dword(0)}, 0},
               {{REG_DWORD, Dword(1)}, LOG_ERROR},
               {{REG_DWORD, Dword(2)}, LOG_ERROR | LOG_TRACE},  // trace set, the error bit as it was
               {{REG_DWORD, Dword(5)}, LOG_ERROR | LOG_TRACE},
               {{REG_SZ, std::string("2\0\0\0", 4)}, 0},   // another type: ignored, logging off
               {{REG_DWORD, std::string("\2\0", 2)}, 0}};  // another size: ignored
  for (const auto& c : cases) {
    PrivateFlags.store(LOG_ERROR | LOG_TRACE);
    g_system.clear();
    g_system["LogLevel"] = c.level;
    ProcessAttach();
    EXPECT_EQ(PrivateFlags.load() & (LOG_ERROR | LOG_TRACE), c.bits);
    EXPECT_EQ(Startup().slowGrabMs, -1);
    EXPECT_EQ(SlowGrabMs.load(), -1);
  }
  PrivateFlags.store(0);
  g_system.clear();
  g_system["SlowGrab"] = {REG_DWORD, Dword(7)};
  g_system["LogLut"] = {REG_DWORD, Dword(1)};
  ProcessAttach();
  EXPECT_EQ(Startup().slowGrabMs, 7);
  EXPECT_EQ(SlowGrabMs.load(), 7);  // the frame read pauses that long before each bulk read
  EXPECT_NE(PrivateFlags.load() & LOG_TABLES, 0u);
}

TEST_F(WindowsPlatform, WakeThreadsRunFromTheFirstStartToTheLastStop) {
  g_processors = 8;
  ProcessAttach();
  RegisterCpuLatency(true);
  RegisterCpuLatency(true);
  EXPECT_EQ(RunningWakeThreads(), 2);
  RegisterCpuLatency(false);
  EXPECT_EQ(RunningWakeThreads(), 2);  // one camera still runs
  RegisterCpuLatency(false);
  EXPECT_EQ(RunningWakeThreads(), 0);  // waited for at the last stop
  RegisterCpuLatency(false);           // an extra stop changes nothing
  RegisterCpuLatency(true);
  EXPECT_EQ(RunningWakeThreads(), 2);
  RegisterCpuLatency(false);
  EXPECT_EQ(RunningWakeThreads(), 0);

  g_system["NoCpuUsage"] = {REG_DWORD, Dword(1)};
  ProcessAttach();
  RegisterCpuLatency(true);
  EXPECT_EQ(RunningWakeThreads(), 0);
  RegisterCpuLatency(false);
}

TEST(WakeLoad, BusyIsKernelPlusUserLessIdleOverTheRing) {
  EXPECT_EQ(BusyPercent(0, 0, 0, 600, 400, 800), 20u);
  EXPECT_EQ(BusyPercent(100, 100, 100, 100, 100, 100), 0u);  // no time passed
  EXPECT_EQ(BusyPercent(0, 0, 0, 1000, 0, 1000), 0u);
}

// ---- the registry store on Wine's real registry --------------------------------
ConfigStoreParams Registry(const std::string& path, const char* model = "Jv01") {
  ConfigStoreParams p;
  ApplyOpenParameters(path.empty() ? "registry" : "registry=" + path, &p);
  p.modelName = model;
  return p;
}

TEST(RegistryStore, TypedValuesSizesHexAndClampedReads) {
  ProcessAttach();  // installs the registry store
  ConfigStore store(Registry("Software\\BrivoTest\\Store"));
  ASSERT_TRUE(store.HasRegistryKey());
  store.PutShort("Speed", 0x12345);  // 16 bits kept, written as a 4-byte DWORD
  store.PutInt("Expo", -2);
  store.PutByte("Mode", 0x1FF);
  EXPECT_EQ(store.GetShort("Speed", 0, 0, 0xFFFF), 0x2345);
  EXPECT_EQ(store.GetShort("Speed", 0, 0x3000, 0x4000), 0x3000);  // below min: min
  EXPECT_EQ(store.GetShort("Speed", 0, 0, 0x100), 0x100);         // above max: max
  EXPECT_EQ(store.GetShort("Missing", 900, 0, 10), 900);          // missing: default unclamped
  EXPECT_EQ(store.GetIntRange("Expo", 0, -10, 10), -2);
  EXPECT_EQ(store.GetUInt("Expo", 0, 0, 0xFFFFFFFFu), 0xFFFFFFFEu);
  EXPECT_EQ(store.GetByte("Mode", 0), 0xFF);

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\BrivoTest\\Store", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  DWORD type = 0, size = 8;
  BYTE raw[8] = {};
  ASSERT_EQ(RegQueryValueExA(key, "Speed", nullptr, &type, raw, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(size, 4u);
  // A value of another type or size counts as missing.
  RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>("12"), 3);
  const BYTE two[2] = {5, 0};
  RegSetValueExA(key, "Short2", 0, REG_BINARY, two, 2);
  EXPECT_EQ(store.GetShort("Text", 7, 0, 100), 7);
  EXPECT_EQ(store.GetShort("Short2", 7, 0, 100), 7);
  // Byte blocks are REG_BINARY; any type reads back as bytes.
  const uint8_t block[3] = {0xAB, 0x00, 0x7F};
  store.PutBinary("Block", block, 3);
  size = 8;
  ASSERT_EQ(RegQueryValueExA(key, "Block", nullptr, &type, raw, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(store.GetBinary("Block"), std::vector<uint8_t>(block, block + 3));
  EXPECT_TRUE(store.GetBinary("None").empty());
  RegCloseKey(key);
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\BrivoTest");
}

TEST(RegistryStore, DefaultKeyNamesCompanyApplicationAndCamera) {
  SetApplicationName(nullptr);
  EXPECT_EQ(RegistryKeyPath(Registry("")), "Software\\Corvell\\capi\\Jv01");
  SetApplicationName("BrivoLite");
  EXPECT_EQ(RegistryKeyPath(Registry("")), "Software\\Corvell\\BrivoLite\\Jv01");
  EXPECT_EQ(RegistryKeyPath(Registry("Software\\Mine")), "Software\\Mine");
  SetApplicationName(nullptr);
}

TEST(RegistryStore, AKeyThatCannotBeCreatedLeavesNoStore) {
  ProcessAttach();
  WinOps ops = ProductionOps();
  ops.RegCreateKeyExA = FailCreateKey;
  SetOps(&ops);
  ConfigStore store(Registry(""));
  SetOps(nullptr);
  EXPECT_FALSE(store.HasRegistryKey());
  EXPECT_EQ(store.GetShort("Speed", 3, 5, 9), 3);
  store.PutShort("Speed", 4);  // dropped
}

TEST(OpenParameters, StoreWordsAndFlags) {
  const struct {
    const char* text;
    char kind;
    const char* location;
    bool wbTempTint, aeDefault, firmwareUpdate;
  } cases[] = {
      {"registry", 'r', "", true, true, false},
      {"registry=Software\\X", 'r', "Software\\X", true, true, false},
      {"ini=", 'i', "", true, true, false},
      {"wb=RGB", 0, "", true, true, false},  // case-sensitive
      {"wb=rgb;ae=false", 0, "", false, false, false},
      {"updatefw", 0, "", true, true, false},  // without "=": ignored
      {"updatefw=", 0, "", true, true, true},
      {"a=b=c;json=x.json", 'j', "x.json", true, true, false},
  };
  for (const auto& c : cases) {
    ConfigStoreParams p;
    ApplyOpenParameters(c.text, &p);
    EXPECT_EQ(p.kind, c.kind) << c.text;
    EXPECT_EQ(p.location, c.location) << c.text;
    EXPECT_EQ(p.wbTempTint, c.wbTempTint) << c.text;
    EXPECT_EQ(p.aeDefault, c.aeDefault) << c.text;
    EXPECT_EQ(p.firmwareUpdate, c.firmwareUpdate) << c.text;
  }
  ConfigStoreParams p;
  ApplyOpenParameters("ini=", &p);
  EXPECT_FALSE(ConfigStore(p).HasTree());  // the word without a path: no store
}

// ---- window-message events -----------------------------------------------------
LRESULT CALLBACK Quiet(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

TEST(WindowMessages, EventsArePostedOnceBoundAndDroppedBefore) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Quiet;
  wc.lpszClassName = L"BrivoTestSink";
  RegisterClassW(&wc);
  HWND sink = CreateWindowExW(0, L"BrivoTestSink", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(sink, nullptr);
  WindowTarget target{sink, WM_APP + 5};

  // User32 not found as loaded: PostMessageW stays unbound, events are dropped.
  ResetPostMessageBinding();
  WinOps ops = ProductionOps();
  ops.GetModuleHandleW = NoModule;
  SetOps(&ops);
  EXPECT_FALSE(BindPostMessage());
  HwndCallback(4, &target);
  SetOps(nullptr);
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, sink, 0, 0, PM_REMOVE));

  ASSERT_TRUE(BindPostMessage());
  HwndCallback(4, &target);
  HwndCallback(128, &target);
  ASSERT_TRUE(PeekMessageW(&msg, sink, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 5));
  EXPECT_EQ(msg.wParam, 4u);
  EXPECT_EQ(msg.lParam, 0);
  ASSERT_TRUE(PeekMessageW(&msg, sink, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 128u);
  DestroyWindow(sink);
}

}  // namespace
}  // namespace brivo::win
