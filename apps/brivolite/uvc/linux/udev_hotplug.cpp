#include "udev_hotplug.h"

#include <libudev.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// A capture node, not the metadata node uvcvideo makes beside it.
bool isCaptureNode(udev_device* d) {
  if (const char* caps = udev_device_get_property_value(d, "ID_V4L_CAPABILITIES"))
    return std::strstr(caps, ":capture:") != nullptr;
  const char* index = udev_device_get_sysattr_value(d, "index");
  return !index || std::strcmp(index, "0") == 0;
}

uint16_t hexAttr(udev_device* d, const char* name) {
  const char* v = udev_device_get_sysattr_value(d, name);
  return v ? static_cast<uint16_t>(std::strtoul(v, nullptr, 16)) : 0;
}

}  // namespace

HvHotplug::HvHotplug(UvcBrandNames names) : brands(std::move(names)), context(udev_new()) {
  if (!context) return;
  monitor = udev_monitor_new_from_netlink(context, "udev");
  if (!monitor) return;
  udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr);
  udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device");
  if (udev_monitor_enable_receiving(monitor) < 0) {
    udev_monitor_unref(monitor);
    monitor = nullptr;
  }
}

HvHotplug::~HvHotplug() {
  if (monitor) udev_monitor_unref(monitor);
  if (context) udev_unref(context);
}

int HvHotplug::fd() const { return monitor ? udev_monitor_get_fd(monitor) : -1; }

void HvHotplug::dispatch() {
  if (!monitor) return;
  bool changed = false;
  // Every change waiting now is taken, without waiting for more. A device reported removed is gone even while
  // its sysfs entry can still be read, so the listing that follows does not find it again.
  pollfd p{fd(), POLLIN, 0};
  while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    udev_device* d = udev_monitor_receive_device(monitor);
    if (!d) break;
    changed = true;
    const char* action = udev_device_get_action(d);
    const char* path = udev_device_get_syspath(d);
    if (action && path) {
      if (std::strcmp(action, "remove") == 0)
        departed.insert(path);
      else if (std::strcmp(action, "add") == 0)
        departed.erase(path);
    }
    udev_device_unref(d);
  }
  if (changed) enumCam();
}

std::vector<UvcNode> HvHotplug::list() const {
  std::vector<UvcNode> out;
  if (!context) return out;
  udev_enumerate* e = udev_enumerate_new(context);
  if (!e) return out;
  udev_enumerate_add_match_subsystem(e, "video4linux");
  udev_enumerate_scan_devices(e);
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
    udev_device* d = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
    if (!d) continue;
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(d, "usb", "usb_device");
    const char* node = udev_device_get_devnode(d);
    const bool gone = departed.count(udev_device_get_syspath(d)) || (usb && departed.count(udev_device_get_syspath(usb)));
    if (usb && node && !gone && isCaptureNode(d)) {
      const uint16_t vid = hexAttr(usb, "idVendor"), pid = hexAttr(usb, "idProduct");
      const std::string usbPath = udev_device_get_syspath(usb);
      bool listed = false;
      for (const UvcNode& n : out) listed = listed || n.usbSysPath == usbPath;
      if (!listed && match_pid_vid(vid, pid)) {
        const char* product = udev_device_get_sysattr_value(usb, "product");
        const char* card = udev_device_get_sysattr_value(d, "name");
        const std::string own = product ? product : card ? card : "";
        out.push_back({uvcIdText(vid, pid), uvcListName(pid, own, brands), node, usbPath});
      }
    }
    udev_device_unref(d);
  }
  udev_enumerate_unref(e);
  return out;
}

void HvHotplug::enumCam() {
  std::vector<std::string> ids, names;
  for (const UvcNode& n : list()) {
    ids.push_back(n.id);
    names.push_back(n.name);
  }
  if (devicePlug) devicePlug(ids, names);
}

std::vector<uint8_t> readUsbDescriptors(const std::string& usbSysPath) {
  std::ifstream in(usbSysPath + "/descriptors", std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
