#include "platform/windows/win_enum.h"

#include <cstdio>
#include <cstring>

#include "base/catalogue.h"
#include "base/log.h"
#include "platform/windows/win_api.h"
#include "platform/windows/win_transport.h"
#include "usb/enumerate.h"

namespace brivo::win {

namespace {

void SetModelName(PylvexDeviceV2W& rec, const PylvexModel* model) {
  Widen(model && model->name ? model->name : "", rec.displayname, std::size(rec.displayname));
}

void AppendDriverCameras(std::vector<PylvexDeviceV2W>& list) {
  const Api& api = CurrentApi();
  if (!api.QueryDosDeviceW) return;
  for (int s = 0; s < kCatalogueSlots; ++s) {
    const ModelEntry& e = CatalogueSlot(s);
    if (!e.model) continue;
    for (uint16_t pid : e.productIds) {
      if (pid == 0) continue;
      for (unsigned index = 0; index < kMaxDriverIndex; ++index) {
        char name[40];
        std::snprintf(name, sizeof name, "pylvex-%u-%04x", index, pid);
        char16_t wname[40], target[260];
        Widen(name, wname, std::size(wname));
        if (api.QueryDosDeviceW(wname, target, 260) == 0) continue;
        PylvexDeviceV2W rec{};
        SetModelName(rec, e.model);
        std::snprintf(name, sizeof name, "%u-%04x", index, pid);
        Widen(name, rec.id, std::size(rec.id));
        rec.model = e.model;
        list.push_back(rec);
      }
    }
  }
}

bool SameModelName(const PylvexDeviceV2W& a, const PylvexDeviceV2W& b) {
  const char* x = a.model && a.model->name ? a.model->name : "";
  const char* y = b.model && b.model->name ? b.model->name : "";
  return std::strcmp(x, y) == 0;
}

}  // namespace

void ForEachCameraInterface(const std::function<bool(const char16_t* wide, const char* path)>& fn) {
  const Api& api = CurrentApi();
  if (!api.SetupDiGetClassDevsW) return;
  Handle set = api.SetupDiGetClassDevsW(&kCameraInterface, kDigcfPresent | kDigcfDeviceInterface);
  if (set == InvalidHandle() || set == nullptr) return;
  for (uint32_t i = 0;; ++i) {
    DevInfoData info{};
    info.cbSize = sizeof info;
    if (!api.SetupDiEnumDeviceInfo(set, i, &info)) break;
    DeviceInterfaceData iface{};
    iface.cbSize = sizeof iface;
    if (!api.SetupDiEnumDeviceInterfaces(set, &info, &kCameraInterface, 0, &iface)) continue;
    char16_t wpath[512] = {};
    if (!api.SetupDiGetDeviceInterfacePathW(set, &iface, wpath, std::size(wpath))) continue;
    char path[512];
    if (!NarrowAscii(wpath, path, sizeof path)) continue;
    if (!fn(wpath, path)) break;
  }
  api.SetupDiDestroyDeviceInfoList(set);
}

void EnumWinUsbDevices(std::vector<PylvexDeviceV2W>& list) {
  char guid[64];
  NarrowAscii(kCameraInterfaceText, guid, sizeof guid);
  ForEachCameraInterface([&](const char16_t*, const char* interfacePath) {
    char path[512];
    std::snprintf(path, sizeof path, "%s", interfacePath);
    uint16_t vid = 0, pid = 0;
    if (!ParseVidPid(path, &vid, &pid)) return true;
    const ModelEntry* e = FindModelByProductId(pid);
    if (!e || !e->model) return true;
    char* hash = std::strrchr(path, '#');
    if (!hash || std::strcmp(hash + 1, guid) != 0) return true;
    *hash = 0;
    PylvexDeviceV2W rec{};
    if (std::strlen(path) >= std::size(rec.id)) {
      // A cut id would name another device: leave the camera out.
      BRIVO_ERROR("%s: id too long, %u", "EnumWinUsbDevices", static_cast<unsigned>(std::strlen(path)));
      return true;
    }
    SetModelName(rec, e->model);
    Widen(path, rec.id, std::size(rec.id));
    rec.model = e->model;
    list.push_back(rec);
    return true;
  });
}

unsigned EnumCameras(PylvexDeviceV2W* out, bool withNames) {
  std::vector<PylvexDeviceV2W> list;
  AppendDriverCameras(list);
  uint32_t major = 0, minor = 0;
  if (CurrentApi().GetVersion) CurrentApi().GetVersion(&major, &minor);
  if (major > 6 || (major == 6 && minor > 0)) EnumWinUsbDevices(list);
  if (list.size() > PYLVEX_MAX) list.resize(PYLVEX_MAX);
  if (list.size() > 1) {
    std::vector<unsigned> ordinal(list.size(), 0);
    for (size_t i = 0; i < list.size(); ++i) {
      unsigned same = 0, before = 0;
      for (size_t j = 0; j < list.size(); ++j)
        if (SameModelName(list[i], list[j])) {
          ++same;
          if (j <= i) ++before;
        }
      if (same > 1) ordinal[i] = before;
    }
    for (size_t i = 0; i < list.size(); ++i) {
      if (!ordinal[i]) continue;
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, " #%u", ordinal[i]);
      const size_t n = Length16(list[i].displayname);
      Widen(suffix, list[i].displayname + n, std::size(list[i].displayname) - n);
    }
  }
  if (!out) return static_cast<unsigned>(list.size());
  for (size_t i = 0; i < list.size(); ++i) out[i] = list[i];
  if (withNames) {
    for (size_t i = 0; i < list.size(); ++i) {
      char id[64], name[64] = {};
      if (!NarrowAscii(out[i].id, id, sizeof id)) continue;
      if (GetNameFromDevice(id, name) != S_OK) continue;
      char16_t wide[64];
      const Api& api = CurrentApi();
      if (api.AnsiToWide ? api.AnsiToWide(name, wide, std::size(wide)) != 0 : (Widen(name, wide, 64), true))
        Copy16(out[i].displayname, std::size(out[i].displayname), wide);
    }
  }
  return static_cast<unsigned>(list.size());
}

}  // namespace brivo::win
