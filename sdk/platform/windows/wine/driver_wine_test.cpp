// The maker's driver and the Configuration Manager under Wine, answered by
// fakes through the operations table (Wine has neither): the driver's
// control codes over a camera emulator, CfgMgr32 as a small device tree
// bound by name through the table's LoadLibraryW/GetProcAddress.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/catalogue.h"
#include "platform/windows/win_devnode.h"
#include "platform/windows/win_ops.h"
#include "platform/windows/win_transport.h"
#include "testing/camera_emulator.h"
#include "testing/winusb_standin.h"
#include "usb/cusb.h"

namespace brivo::win {
namespace {

using brivo::testing::BulkAnswer;
using brivo::testing::CameraEmulator;

// ---- the driver -------------------------------------------------------------------

struct Driver {
  std::mutex lock;  // guards everything below
  std::shared_ptr<CameraEmulator> cam;
  std::vector<HANDLE> files;
  // Each control code with a copy of its input bytes, in call order; requests that fail are
  // recorded too.
  std::vector<std::pair<DWORD, std::vector<uint8_t>>> calls;
  DWORD readError = 0;
  // While this is above zero, FakeReadFile fails at once with readError and counts it down, so 1
  // spoils exactly one read.
  int readErrors = 0;
  uint8_t gone = 0;
  // Takes the lock itself, and std::mutex is not recursive, so a caller must not already hold it.
  bool IsFile(HANDLE h) {
    std::lock_guard<std::mutex> l(lock);
    return std::find(files.begin(), files.end(), h) != files.end();
  }
};
Driver g_driver;

// Answers one driver name, refuses other names with the driver's prefix, and passes every other
// path to the real call.
HANDLE WINAPI FakeCreateFile(LPCWSTR path, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD d, DWORD f, HANDLE t) {
  if (path && std::wstring(path) == L"\\\\.\\pylvex-0-6014") {
    // An event gives a real kernel handle, so its value is unique while open and the production
    // CloseHandle can close it.
    HANDLE h = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);  // a handle of its own
    std::lock_guard<std::mutex> l(g_driver.lock);
    g_driver.files.push_back(h);
    return h;
  }
  if (path && std::wstring(path).rfind(L"\\\\.\\pylvex-", 0) == 0) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return ProductionOps().CreateFileW(path, a, s, sa, d, f, t);
}

// The entry is erased before the handle is closed: Windows may reuse the value at once, and a
// stale entry would make an unrelated handle look like a driver file.
BOOL WINAPI FakeCloseHandle(HANDLE h) {
  {
    std::lock_guard<std::mutex> l(g_driver.lock);
    auto it = std::find(g_driver.files.begin(), g_driver.files.end(), h);
    if (it != g_driver.files.end()) g_driver.files.erase(it);
  }
  return ProductionOps().CloseHandle(h);
}

// Driver files are answered synchronously: the result is complete on return and the OVERLAPPED is
// left unused. Other handles go to the real call.
BOOL WINAPI FakeIoctl(HANDLE h, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength, LPDWORD returned,
                      LPOVERLAPPED ov) {
  if (!g_driver.IsFile(h)) return ProductionOps().DeviceIoControl(h, code, in, inLength, out, outLength, returned, ov);
  const auto* bytes = static_cast<const uint8_t*>(in);
  {
    std::lock_guard<std::mutex> l(g_driver.lock);
    g_driver.calls.push_back({code, std::vector<uint8_t>(bytes, bytes + (in ? inLength : 0))});
  }
  DWORD n = 0;
  auto* o = static_cast<uint8_t*>(out);
  switch (code) {
    case kIoctlVendorRequest: {
      // Bytes 0 to 2 hold direction, type and recipient, packed into the USB request type: 1, 2, 0
      // gives 0x80 | 2 << 5 | 0 = 0xC0.
      const uint8_t type = static_cast<uint8_t>((bytes[0] ? 0x80 : 0) | bytes[1] << 5 | bytes[2]);
      // Value and index are low byte first, so 0x34, 0x12 becomes 0x1234. The transfer length is
      // not read from the record; it comes from the output buffer's length.
      const int r =
          g_driver.cam->Control(type, bytes[4], static_cast<uint16_t>(bytes[6] | bytes[7] << 8),
                                static_cast<uint16_t>(bytes[8] | bytes[9] << 8), o, static_cast<uint16_t>(outLength));
      if (r < 0) {
        ::SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
      }
      n = static_cast<DWORD>(r);
      break;
    }
    case kIoctlGetDeviceDescriptor: {
      brivo::testing::DeviceDescriptorBytes(g_driver.cam->Identity(), o);
      n = 18;
      break;
    }
    case kIoctlGetConfigState:
      std::memset(o, 0, 4);
      n = 4;
      break;
    case kIoctlIsGone:
      o[0] = g_driver.gone;
      n = 1;
      break;
    case kIoctlResetPipe:
      // The record carries the bare pipe number, and 0x80 adds the IN direction: pipe 2 becomes
      // 0x82, the endpoint FakeReadFile reads.
      g_driver.cam->ClearHalt(static_cast<uint8_t>(0x80 | bytes[0]));
      break;
    // Other codes succeed with zero bytes returned; they still appear in calls.
    default:
      break;
  }
  if (returned) *returned = n;
  return TRUE;
}

// The read is finished inside the call but reported as pending, so the caller takes its overlapped
// path. The outcome waits in the OVERLAPPED for FakeOverlappedResult, and the event is set
// already.
BOOL WINAPI FakeReadFile(HANDLE h, LPVOID buffer, DWORD length, LPDWORD read, LPOVERLAPPED ov) {
  if (!g_driver.IsFile(h)) return ProductionOps().ReadFile(h, buffer, length, read, ov);
  {
    std::lock_guard<std::mutex> l(g_driver.lock);
    // An injected error is an immediate failure, not a pending one: the event is not set and the
    // emulator is not read, so no frame data is consumed.
    if (g_driver.readErrors > 0) {
      --g_driver.readErrors;
      ::SetLastError(g_driver.readError);
      return FALSE;
    }
  }
  const BulkAnswer a = g_driver.cam->BulkIn(0x82, static_cast<uint8_t*>(buffer), length);
  // Internal holds a Win32 error code here, because FakeOverlappedResult passes it straight to
  // SetLastError; zero means success.
  ov->Internal = a.kind == BulkAnswer::kData ? 0 : ERROR_GEN_FAILURE;
  ov->InternalHigh = a.length;
  ::SetEvent(ov->hEvent);
  ::SetLastError(ERROR_IO_PENDING);
  return FALSE;
}

// The wait flag can be ignored, since FakeReadFile has filled in the result before the caller gets
// here.
BOOL WINAPI FakeOverlappedResult(HANDLE h, LPOVERLAPPED ov, LPDWORD n, BOOL wait) {
  if (!g_driver.IsFile(h)) return ProductionOps().GetOverlappedResult(h, ov, n, wait);
  *n = static_cast<DWORD>(ov->InternalHigh);
  if (ov->Internal) {
    ::SetLastError(static_cast<DWORD>(ov->Internal));
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI FakeQueryDosDevice(LPCWSTR name, LPWSTR target, DWORD max) {
  if (name && std::wstring(name) == L"pylvex-0-6014" && max > 32) {
    // The same target is the pdo of node 11 in SetUp, which is what ties the driver's name to the
    // second camera.
    std::wcscpy(target, L"\\Device\\USBPDO-6");
    return 18;
  }
  ::SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

// ---- the Configuration Manager ---------------------------------------------------------

struct Node {
  // An empty string stands for a property the node lacks; Property then returns an error instead
  // of an empty value.
  std::wstring instance, hardware, name, pdo;
  // Key of the parent in g_nodes; 0 marks the top of the tree, so no node may use 0 as its key.
  DWORD parent;
};
std::map<DWORD, Node> g_nodes;
// Disable ('d') and Enable ('e') calls with their node, in order.
std::vector<std::pair<char, DWORD>> g_cm;
// A made-up value, only compared and never dereferenced; FakeGetProcAddress recognises it.
const HMODULE kCfgMgr = reinterpret_cast<HMODULE>(static_cast<intptr_t>(0x7E57));

// Counts characters, not bytes: each id with its terminator, plus the one that closes the list. It
// must agree with what List builds.
DWORD WINAPI ListSize(ULONG* n, const wchar_t*, ULONG) {
  *n = 1;
  for (auto& [k, v] : g_nodes) *n += static_cast<ULONG>(v.instance.size() + 1);
  return 0;
}
DWORD WINAPI List(const wchar_t*, wchar_t* buffer, ULONG length, ULONG) {
  std::wstring all;
  for (auto& [k, v] : g_nodes) all += v.instance + L'\0';
  all += L'\0';
  if (all.size() > length) return 26;
  std::copy(all.begin(), all.end(), buffer);
  return 0;
}
DWORD WINAPI Locate(DWORD* node, const wchar_t* id, ULONG) {
  for (auto& [k, v] : g_nodes)
    if (v.instance == id) return *node = k, 0;
  return 13;
}
DWORD WINAPI Property(DWORD node, const void* key, ULONG* type, BYTE* buffer, ULONG* size, ULONG) {
  const auto* k = static_cast<const DEVPROPKEY*>(key);
  const Node& n = g_nodes.at(node);
  const std::wstring* s = nullptr;
  // The key's first GUID field is enough to tell the two property sets apart; for this one the pid
  // is not checked.
  if (k->fmtid.Data1 == 0x78C34FC8) s = &n.instance;
  if (k->fmtid.Data1 == 0xA45C254E && k->pid == 3) s = &n.hardware;
  if (k->fmtid.Data1 == 0xA45C254E && k->pid == 14) s = &n.name;
  if (k->fmtid.Data1 == 0xA45C254E && k->pid == 16) s = &n.pdo;
  if (!s || s->empty()) return 37;
  // Sizes are in bytes with the terminator included; wchar_t is two bytes on Windows.
  const ULONG bytes = static_cast<ULONG>((s->size() + 1) * 2);
  if (bytes > *size) return 26;
  std::memcpy(buffer, s->c_str(), bytes);
  *size = bytes;
  *type = 0x12;
  return 0;
}
DWORD WINAPI Disable(DWORD node, ULONG) { return g_cm.push_back({'d', node}), 0; }
DWORD WINAPI Enable(DWORD node, ULONG) { return g_cm.push_back({'e', node}), 0; }
DWORD WINAPI Parent(DWORD* parent, DWORD node, ULONG) {
  const DWORD p = g_nodes.at(node).parent;
  // At the top of the tree the error ends a walk upwards: 11 leads to 2, 2 to 1, and 1 fails.
  return p ? (*parent = p, 0u) : 13u;
}

HMODULE WINAPI FakeLoadLibrary(LPCWSTR name) {
  if (name && _wcsicmp(name, L"CfgMgr32.dll") == 0) return kCfgMgr;
  return ProductionOps().LoadLibraryW(name);
}
FARPROC WINAPI FakeGetProcAddress(HMODULE m, LPCSTR name) {
  if (m != kCfgMgr) return ProductionOps().GetProcAddress(m, name);
  const std::map<std::string, void*> entries = {
      {"CM_Get_Device_ID_List_SizeW", reinterpret_cast<void*>(&ListSize)},
      {"CM_Get_Device_ID_ListW", reinterpret_cast<void*>(&List)},
      {"CM_Locate_DevNodeW", reinterpret_cast<void*>(&Locate)},
      {"CM_Get_DevNode_PropertyW", reinterpret_cast<void*>(&Property)},
      {"CM_Disable_DevNode", reinterpret_cast<void*>(&Disable)},
      {"CM_Enable_DevNode", reinterpret_cast<void*>(&Enable)},
      {"CM_Get_Parent", reinterpret_cast<void*>(&Parent)},
  };
  auto it = entries.find(name);
  // An unlisted name gives null, like an export that does not exist.
  return it == entries.end() ? nullptr : reinterpret_cast<FARPROC>(it->second);
}

class DriverUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllModels();
    brivo::testing::UsbIdentity id;
    id.productId = 0x6014;
    g_driver.cam = std::make_shared<CameraEmulator>(id, brivo::testing::SensorFamily::kSony);
    g_driver.calls.clear();
    ops = ProductionOps();
    ops.CreateFileW = &FakeCreateFile;
    ops.CloseHandle = &FakeCloseHandle;
    ops.DeviceIoControl = &FakeIoctl;
    ops.ReadFile = &FakeReadFile;
    ops.GetOverlappedResult = &FakeOverlappedResult;
    ops.QueryDosDeviceW = &FakeQueryDosDevice;
    ops.LoadLibraryW = &FakeLoadLibrary;
    ops.GetProcAddress = &FakeGetProcAddress;
    // The address of a fixture member is installed, so TearDown must take it back before the
    // fixture is destroyed.
    SetOps(&ops);
    // Both cameras share hardware id, name and parent; only the instance and pdo tell them apart.
    g_nodes = {
        {1, {L"ACPI\\PNP0A08\\0", L"ACPI\\PNP0A08", L"PCI Express Root Complex", L"", 0}},
        {2, {L"USB\\ROOT_HUB30\\4&2&0", L"USB\\ROOT_HUB30", L"USB Root Hub (USB 3.0)", L"", 1}},
        {10,
         {L"USB\\VID_0547&PID_6014\\5&1&0&1", L"USB\\VID_0547&PID_6014&REV_0005", L"Camera", L"\\Device\\USBPDO-5", 2}},
        {11,
         {L"USB\\VID_0547&PID_6014\\5&2&0&2", L"USB\\VID_0547&PID_6014&REV_0005", L"Camera", L"\\Device\\USBPDO-6", 2}},
    };
    g_cm.clear();
  }
  void TearDown() override { SetOps(nullptr); }
  WinOps ops{};
};

TEST_F(DriverUnderWine, RequestsTravelAsTheTenByteRecordAndFramesArrive) {
  CUsb dev(nullptr, 16384, 2, nullptr, "0-6014", 4, 0);
  dev.maskWord = 0x1234;
  // The emulator needs the device's key before the open, which already sends requests.
  g_driver.cam->SetMaskKey(dev.MaskKey());
  ASSERT_EQ(dev.bOpenDevice(false), S_OK);
  EXPECT_EQ(dev.revision, g_driver.cam->Identity().bcdDevice);
  // Drops the requests made by the open, so that calls[0] is the one sent below.
  g_driver.calls.clear();
  uint8_t answer[2] = {};
  dev.VenReq({1, 0x17, 0x1234, 0xABCD}, answer, 2);
  ASSERT_FALSE(g_driver.calls.empty());
  EXPECT_EQ(g_driver.calls[0].first, static_cast<DWORD>(kIoctlVendorRequest));
  EXPECT_EQ(g_driver.calls[0].second, (std::vector<uint8_t>{1, 2, 0, 0, 0x17, 0, 0x34, 0x12, 0xCD, 0xAB}));

  // Three full blocks and a 10-byte tail, 49162 bytes, so the frame ends in a short block.
  const uint32_t total = 3 * 16384 + 10;
  g_driver.cam->SetFrameGeometry({total, 16384, true});
  std::vector<uint8_t> frame(total);
  std::atomic<uint8_t> running{1};
  // Read before the grab, because the expected picture is computed from the counter the frame
  // starts with.
  const uint32_t counter = g_driver.cam->FrameCounter();
  EXPECT_EQ(dev.UsbGrabFrame(frame.data(), &running, 16384, total, 5000, 0, nullptr), 1);
  EXPECT_EQ(frame, CameraEmulator::ExpectedFrame(counter, total));

  // Error 31 while the driver says the device is there: a pipe reset; once it says gone: -3.
  g_driver.readError = ERROR_GEN_FAILURE;
  g_driver.readErrors = 1;
  EXPECT_EQ(dev.UsbGrabFrame(frame.data(), &running, 16384, total, 2000, 0, nullptr), 0);
  g_driver.gone = 1;
  g_driver.readErrors = 1;
  EXPECT_EQ(dev.UsbGrabFrame(frame.data(), &running, 16384, total, 2000, 0, nullptr), -3);
  // SetUp does not reset this flag, and g_driver outlives the test.
  g_driver.gone = 0;
}

TEST_F(DriverUnderWine, ReplugTakesOnlyTheCamerasOwnNodeAndTheChainIsDumped) {
  // Two cameras of the product; the driver's name points to the second one.
  EXPECT_EQ(ReplugDevNode("0-6014"), 1);
  // Node 10 is the same product and must stay untouched; the disable has to come before the
  // enable.
  EXPECT_EQ(g_cm, (std::vector<std::pair<char, DWORD>>{{'d', 11}, {'e', 11}}));

  char16_t lines[3][16];
  char16_t* values[] = {lines[0], lines[1], lines[2]};
  // The HRESULT form of ERROR_INSUFFICIENT_BUFFER (122, 0x7A). A capacity of 16 leaves 15
  // characters and the terminator, and the cut lines are still filled in.
  EXPECT_EQ(static_cast<uint32_t>(DumpStack("0-6014", values, 3, 16)), 0x8007007Au);  // lines cut to 15
  EXPECT_EQ(std::u16string(lines[0]), u"USB Root Hub (U");
  char16_t wide[3][kDumpLineCapacity];
  char16_t* full[] = {wide[0], wide[1], wide[2]};
  // Two lines for three buffers: the dump starts at the camera's parent, so it holds the hub and
  // then the root complex.
  EXPECT_EQ(DumpStack("0-6014", full, 3, kDumpLineCapacity), 2);
  EXPECT_EQ(std::u16string(wide[1]), u"PCI Express Root Complex[;ACPI\\PNP0A08]");
}

}  // namespace
}  // namespace brivo::win
