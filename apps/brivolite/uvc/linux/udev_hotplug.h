// Finding BrivoLite's UVC cameras on Linux: a libudev monitor on the video4linux and usb subsystems, and a
// listing of the capture nodes whose USB device is in the table of supported cameras (one entry per camera,
// named by its USB product string or its brand name). The monitor's descriptor is watched on the UI thread;
// after every change, and once at the start, the complete list is reported.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "usb_video_nodes.h"
#include "uvc_ids.h"

struct udev;
struct udev_monitor;

// One attached supported camera.
struct UvcNode {
  std::string id;          // "vvvvpppp"
  std::string name;        // as listed
  std::string devnode;     // its capture node ("/dev/video0")
  std::string usbSysPath;  // its USB device in sysfs
};

class HvHotplug {
 public:
  using DevicePlug = std::function<void(const std::vector<std::string>& ids, const std::vector<std::string>& names)>;

  explicit HvHotplug(UvcBrandNames brands);
  ~HvHotplug();
  HvHotplug(const HvHotplug&) = delete;
  HvHotplug& operator=(const HvHotplug&) = delete;

  // "devicePlug": the complete list, entry i of both vectors the same camera.
  void setDevicePlug(DevicePlug plug) { devicePlug = std::move(plug); }
  // The monitor's descriptor (-1 when udev could not be reached) and its reading: the changes waiting are taken
  // together and the list is reported once when any of them concerns a video node or a USB device.
  int fd() const;
  void dispatch();
  // Lists the supported cameras now and reports them, also when there are none.
  void enumCam();
  // The supported cameras attached now, in udev's order.
  std::vector<UvcNode> list() const;

 private:
  UvcBrandNames brands;
  struct udev* context = nullptr;
  struct udev_monitor* monitor = nullptr;
  DevicePlug devicePlug;
  std::set<std::string> departed;  // sysfs paths the monitor reported removed (and not added again)
};
