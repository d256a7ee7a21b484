/*
 * Turns udev events into complete reports of the attached cameras: dispatch drains the monitor,
 * and enumCam lists afresh and passes ids and names to the callback. The set of departed paths
 * ties the two together, since dispatch edits it and list hands it to the node listing. Without a
 * context the list is empty; without a monitor only the change events are lost.
 */
#include "udev_hotplug.h"

#include <libudev.h>
#include <poll.h>

#include <cstring>

HvHotplug::HvHotplug(UvcBrandNames names) : brands(std::move(names)), context(udev_new()) {
  if (!context) return;
  monitor = udev_monitor_new_from_netlink(context, "udev");
  if (!monitor) return;
  udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr);
  udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device");
  // A monitor that cannot receive is dropped here, so fd() gives -1 and dispatch returns at once,
  // while list still works through the context.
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
    // Action and path point into the device, so it is released only after their last use; the set
    // holds its own copy of the path.
    udev_device_unref(d);
  }
  if (changed) enumCam();
}

std::vector<UvcNode> HvHotplug::list() const {
  std::vector<UvcNode> out;
  if (!context) return out;
  for (const UsbVideoNode& n : listUsbVideoNodes(context, departed))
    if (match_pid_vid(n.vendor, n.product))
      out.push_back({uvcIdText(n.vendor, n.product), uvcListName(n.product, n.ownName, brands), n.devnode, n.usbSysPath});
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
