#include "camera/devices.h"

namespace {

std::vector<DeviceEntry>& List() {
  static std::vector<DeviceEntry> list;
  return list;
}

bool Same(const DeviceEntry& a, const DeviceEntry& b) {
  return a.id == b.id && a.name == b.name && a.kind == b.kind && a.family == b.family && a.model == b.model;
}

}  // namespace

const std::vector<DeviceEntry>& CameraDeviceList() { return List(); }

bool RefreshCameraList() {
  std::vector<CapdeckDeviceInfo> raw(64);
  const int n = capdeck_device_list(raw.data(), static_cast<int>(raw.size()));
  std::vector<DeviceEntry> next;
  for (int i = 0; i < n; ++i) {
    const CapdeckDeviceInfo& d = raw[static_cast<size_t>(i)];
    next.push_back({WString(d.id), WString(d.name), d.kind, d.family, static_cast<const PylvexModel*>(d.model)});
  }
  const bool changed =
      next.size() != List().size() || !std::equal(next.begin(), next.end(), List().begin(), Same);
  List() = std::move(next);
  return changed;
}

void SetCameraDeviceList(std::vector<DeviceEntry> list) { List() = std::move(list); }
