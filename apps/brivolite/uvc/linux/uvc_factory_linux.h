// The UVC camera factory on Linux: the hot-plug watcher's list of attached cameras, and one driver per
// opened camera over its V4L2 capture and control requests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "udev_hotplug.h"
#include "uvc_camera.h"
#include "v4l2_device.h"

class HVSCMOSCAMERALINUX : public HVSCMOSCAMERA {
 public:
  // Lists the cameras at once, so the list is filled when the constructor returns.
  explicit HVSCMOSCAMERALINUX(UvcBrandNames brands, V4l2Opener opener = openV4l2Device);

  std::vector<tagHVSCMOSDev> enumSCMOSDevice() override { return devices; }
  // A driver for the id; its capture is missing (and it never starts) when no node of that id is attached.
  std::unique_ptr<HvSCMOS> createSCMOSCamera(const std::string& id) override;
  void onUVCCamHotplug(const std::vector<std::string>& ids, const std::vector<std::string>& names) override;
  int eventDescriptor() const override { return watcher.fd(); }
  void processEvents() override { watcher.dispatch(); }

 private:
  HvHotplug watcher;
  V4l2Opener opener;
  std::vector<tagHVSCMOSDev> devices;
};
