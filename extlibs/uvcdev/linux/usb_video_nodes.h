// The USB video devices attached now, as udev lists them: one capture node per USB device (the first;
// uvcvideo adds a metadata node beside it), with the device's ids, its own name and its sysfs path.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct udev;

struct UsbVideoNode {
  uint16_t vendor = 0, product = 0;
  std::string ownName;     // the USB product string, else the video node's name
  std::string devnode;     // its capture node ("/dev/video0")
  std::string usbSysPath;  // its USB device in sysfs
};

// The nodes in udev's order. A node or USB device whose sysfs path is in departed is left out (a device
// reported removed can still be read for a moment). With a null context one is made for the call.
std::vector<UsbVideoNode> listUsbVideoNodes(struct udev* context, const std::set<std::string>& departed = {});

// The USB device's descriptors as the kernel keeps them ("descriptors" in sysfs); empty when unreadable.
std::vector<uint8_t> readUsbDescriptors(const std::string& usbSysPath);
