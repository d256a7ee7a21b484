// brivo.ds: the module entry, the TWAIN entry point DS_Entry, and the camera
// library linked into the module as the data source's device reaches it.
#include <windows.h>
// windows.h first: commctrl.h needs its types.
#include <commctrl.h>

#include <clocale>
#include <memory>
#include <string>

#include "camera/entry.h"
#include "camera/library_load.h"
#include "core/usb_device.h"
#include "library/model_families.h"
#include "platform/windows/cpu_wake.h"
#include "platform/windows/win_enum.h"
#include "win/module.h"
#include "win/usb_view.h"
#include "win/win_ops.h"

namespace brivo::twain::win {

namespace {

HINSTANCE g_module = nullptr;
DataSource* g_source = nullptr;

// The cameras of the library linked into this module.
class LinkedCameras : public CameraLibrary {
 public:
  unsigned Enum(DsCameraRecord out[PYLVEX_MAX]) override {
    brivo::win::PylvexDeviceV2W list[PYLVEX_MAX];
    const unsigned n = brivo::win::EnumCameras(list, false);
    for (unsigned i = 0; i < n; ++i) {
      static_assert(sizeof out[i].id == sizeof list[i].id && sizeof out[i].displayname == sizeof list[i].displayname);
      std::memcpy(out[i].displayname, list[i].displayname, sizeof out[i].displayname);
      std::memcpy(out[i].id, list[i].id, sizeof out[i].id);
      out[i].model = list[i].model;
    }
    return n;
  }
  IPylvex* Open(const char16_t* text) override {
    // Ids and their parameters are ASCII, or paths in the system code page.
    const wchar_t* w = reinterpret_cast<const wchar_t*>(text);
    const int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return nullptr;
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, w, -1, narrow.data(), n, nullptr, nullptr);
    return brivo::OpenCamera(narrow.c_str());
  }
};

LinkedCameras& Cameras() {
  static LinkedCameras cameras;
  return cameras;
}

std::unique_ptr<CTWAIN> MakeDevice(DataSource& source, bool* created) {
  *created = true;
  auto device = std::make_unique<CUSBDevice>(source, Cameras());
  device->SetView(std::make_unique<UsbView>(*device));
  return device;
}

BOOL Attach(HINSTANCE module) {
  g_module = module;
  std::setlocale(LC_ALL, "");
  brivo::RegisterModelFamilies();
  brivo::LibraryLoad();
  if (g_source) return FALSE;
  SetOps(&SystemOps());
  g_source = new DataSource(&MakeDevice);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  // The default preview: two thirds of the screen high, four thirds as wide.
  g_source->previewHeight = GetSystemMetrics(SM_CYSCREEN) * 2 / 3;
  g_source->previewWidth = g_source->previewHeight * 4 / 3;
  if (HDC screen = GetDC(nullptr)) {
    g_source->pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
  }
  return TRUE;
}

void Detach(bool processEnds) {
  // A session still open holds a camera whose threads cannot be waited for
  // under the loader lock: it goes with the process.
  if (g_source && !g_source->HasSession()) delete g_source;
  g_source = nullptr;
  if (!processEnds) brivo::win::ReleaseWakeThreadsAtDetach();
}

}  // namespace

HINSTANCE ModuleHandle() { return g_module; }
DataSource* TheDataSource() { return g_source; }

}  // namespace brivo::twain::win

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    return brivo::twain::win::Attach(instance);
  }
  if (reason == DLL_PROCESS_DETACH) brivo::twain::win::Detach(reserved != nullptr);
  return TRUE;
}

extern "C" brivo::twain::TW_UINT16 BRIVO_TWAIN_CALL DS_Entry(brivo::twain::TW_IDENTITY* origin,
                                                              brivo::twain::TW_UINT32 dg,
                                                              brivo::twain::TW_UINT16 dat,
                                                              brivo::twain::TW_UINT16 msg,
                                                              brivo::twain::TW_MEMREF data) {
  brivo::twain::DataSource* ds = brivo::twain::win::TheDataSource();
  if (!ds) return brivo::twain::TWRC_FAILURE;
  return ds->Entry(origin, dg, dat, msg, data);
}
