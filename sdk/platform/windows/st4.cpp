/*
 * Sends guide pulses and reads their state over one process-wide connection, either a camera's own
 * port or a HID adapter. St4Connect tries the cameras first, then the adapter, and keeps the one
 * that opens in one of two globals. The pulse and state calls test those globals in the same
 * order, and without a connection they send nothing and report 0. Since no lock guards the
 * globals, callers have to keep these calls from overlapping.
 */
#include "platform/windows/st4.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "base/log.h"
#include "platform/windows/win_api.h"
#include "platform/windows/win_enum.h"
#include "platform/windows/win_transport.h"
#include "usb/cusb.h"
#if defined(_WIN32)
#include "platform/windows/win_ops.h"
#endif

namespace brivo::win {
namespace {

#if defined(_WIN32)
using SetOutputReportFn = BOOLEAN(WINAPI*)(HANDLE, PVOID, ULONG);
using GetInputReportFn = BOOLEAN(WINAPI*)(HANDLE, PVOID, ULONG);
SetOutputReportFn g_set_output = nullptr;
GetInputReportFn g_get_input = nullptr;

bool SystemHidBinder(HidGuideCalls* out) {
  HMODULE hid = Ops().LoadLibraryW(L"hid.dll");
  if (!hid) return false;
  g_set_output = BindProc<SetOutputReportFn>(hid, "HidD_SetOutputReport");
  g_get_input = BindProc<GetInputReportFn>(hid, "HidD_GetInputReport");
  // The lambdas capture nothing, so that they convert to plain function pointers; the bound
  // addresses therefore sit in globals. A null address makes the call return false, though the
  // binder still reports success.
  out->setOutputReport = [](Handle d, void* r, uint32_t n) { return g_set_output && g_set_output(d, r, n); };
  out->getInputReport = [](Handle d, void* r, uint32_t n) { return g_get_input && g_get_input(d, r, n); };
  return true;
}
constexpr HidBinder kSystemHidBinder = &SystemHidBinder;
#else
constexpr HidBinder kSystemHidBinder = nullptr;
#endif

HidBinder g_binder = nullptr;

// Destroying this does not close the device, so whoever drops it must call CloseHandle first.
struct HidGuider {
  Handle device = InvalidHandle();
  HidGuideCalls calls{};
};

// The one connection of the process.
std::unique_ptr<CUsb> g_port;
std::unique_ptr<HidGuider> g_guider;

bool IsGuider(const char* path) {
  uint16_t vid = 0, pid = 0;
  return ParseVidPid(path, &vid, &pid) && vid == kGuiderVid && pid == kGuiderPid;
}

}  // namespace

void SetHidBinder(HidBinder binder) { g_binder = binder; }

void MakeGuidePulseReport(int direction, unsigned durationMs, uint8_t report[4]) {
  const unsigned d = std::min(durationMs, 0xFFFFu);
  report[0] = 3;
  // Direction 1 for 1500 ms (0x05DC) gives the bytes 3, 131, 0xDC, 0x05.
  report[1] = static_cast<uint8_t>(direction + 130);
  report[2] = static_cast<uint8_t>(d & 0xFF);
  report[3] = static_cast<uint8_t>(d >> 8);
}

int OpenHidGuider() {
  const Api& api = CurrentApi();
  ForEachCameraInterface([&](const char16_t* wpath, const char* path) {
    if (!IsGuider(path)) return true;
    // The search ends at the first adapter, whether it opens or not.
    Handle h = api.CreateFileW(wpath, kGenericRead | kGenericWrite, 1 /* FILE_SHARE_READ */, kOpenExisting, 0);
    if (h != InvalidHandle() && h != nullptr) {
      auto g = std::make_unique<HidGuider>();
      g->device = h;
      const HidBinder bind = g_binder ? g_binder : kSystemHidBinder;
      if (bind && bind(&g->calls)) {
        g_guider = std::move(g);
      } else {
        api.CloseHandle(h);  // without hid.dll the adapter is dropped
      }
    }
    return false;
  });
  return g_guider ? 1 : 0;
}

int St4Connect(int connect) {
  if (!connect) {
    if (g_port) {
      g_port.reset();  // closes its handle
    } else if (g_guider) {
      CurrentApi().CloseHandle(g_guider->device);
      g_guider.reset();
    }
    return 1;
  }
  // An existing connection is kept without a new search; switching devices takes a disconnect
  // first.
  if (g_port || g_guider) return 1;
  PylvexDeviceV2W list[16];
  const unsigned n = EnumCameras(list, false);
  for (unsigned i = 0; i < n; ++i) {
    if (!list[i].model || !(list[i].model->flag & kModelFlagSt4)) continue;
    char id[64];
    if (!NarrowAscii(list[i].id, id, sizeof id)) continue;
    auto port = std::make_unique<CUsb>(nullptr, 0, 0, nullptr, id, 4, 0);
    // A camera that fails to open is released at the end of this turn and the next one is tried.
    if (port->OpenInternalHandle() >= 0) {
      g_port = std::move(port);
      return 1;
    }
  }
  return OpenHidGuider();
}

void St4PlusGuide(int direction, unsigned durationMs) {
  if (g_port) {
    g_port->ST4PlusGuide(static_cast<uint32_t>(direction), durationMs);
  } else if (g_guider && g_guider->calls.setOutputReport) {
    uint8_t report[4];
    MakeGuidePulseReport(direction, durationMs, report);
    g_guider->calls.setOutputReport(g_guider->device, report, sizeof report);
  }
}

int St4PlusGuideState() {
  if (g_port) return g_port->ST4PlusGuideState() ? 1 : 0;
  if (g_guider && g_guider->calls.getInputReport) {
    // Byte 0 names report 5 for the request; the answer is read from byte 1, where nonzero means a
    // running pulse. A failed read also returns 0.
    uint8_t report[2] = {5, 0};
    return g_guider->calls.getInputReport(g_guider->device, report, sizeof report) && report[1] != 0 ? 1 : 0;
  }
  return 0;
}

}  // namespace brivo::win
