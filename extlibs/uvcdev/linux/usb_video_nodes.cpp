/*
 * Finds the USB video devices through udev and reads a device's raw descriptors from sysfs. Each
 * USB device is listed once, by the first of its capture nodes that the scan meets, together with
 * the sysfs path that readUsbDescriptors takes.
 */
#include "usb_video_nodes.h"

#include <libudev.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// A capture node, not the metadata node uvcvideo makes beside it.
bool isCaptureNode(udev_device* d) {
  // The colons on both sides match a whole entry of the list. Without the property the node's
  // index decides, and a node without an index counts as a capture node.
  if (const char* caps = udev_device_get_property_value(d, "ID_V4L_CAPABILITIES"))
    return std::strstr(caps, ":capture:") != nullptr;
  const char* index = udev_device_get_sysattr_value(d, "index");
  return !index || std::strcmp(index, "0") == 0;
}

// The attribute is hexadecimal text: "1a2b" gives 6699. A missing one gives 0.
uint16_t hexAttr(udev_device* d, const char* name) {
  const char* v = udev_device_get_sysattr_value(d, name);
  return v ? static_cast<uint16_t>(std::strtoul(v, nullptr, 16)) : 0;
}

}  // namespace

// A context passed in stays the caller's; one made here is released at the end. A node is left out
// when departed holds its own sysfs path or that of its USB device, even if the scan still finds
// it.
std::vector<UsbVideoNode> listUsbVideoNodes(struct udev* given, const std::set<std::string>& departed) {
  std::vector<UsbVideoNode> out;
  udev* context = given ? given : udev_new();
  if (!context) return out;
  if (udev_enumerate* e = udev_enumerate_new(context)) {
    udev_enumerate_add_match_subsystem(e, "video4linux");
    udev_enumerate_scan_devices(e);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
      udev_device* d = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
      if (!d) continue;
      // The parent belongs to d and gets no unref of its own; it and the strings read from both
      // last only until d is released.
      udev_device* usb = udev_device_get_parent_with_subsystem_devtype(d, "usb", "usb_device");
      const char* node = udev_device_get_devnode(d);
      const bool gone =
          departed.count(udev_device_get_syspath(d)) || (usb && departed.count(udev_device_get_syspath(usb)));
      if (usb && node && !gone && isCaptureNode(d)) {
        const std::string usbPath = udev_device_get_syspath(usb);
        bool listed = false;
        for (const UsbVideoNode& n : out) listed = listed || n.usbSysPath == usbPath;
        if (!listed) {
          const char* product = udev_device_get_sysattr_value(usb, "product");
          const char* card = udev_device_get_sysattr_value(d, "name");
          out.push_back({hexAttr(usb, "idVendor"), hexAttr(usb, "idProduct"), product ? product : card ? card : "",
                         node, usbPath});
        }
      }
      udev_device_unref(d);
    }
    udev_enumerate_unref(e);
  }
  if (!given) udev_unref(context);
  return out;
}

// Gives an empty vector when the file cannot be opened, for instance because the device is gone.
std::vector<uint8_t> readUsbDescriptors(const std::string& usbSysPath) {
  std::ifstream in(usbSysPath + "/descriptors", std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
