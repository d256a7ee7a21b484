/*
 * Keeps the camera list in step with the watcher's reports, and makes a driver by looking the id
 * up in a fresh listing, not in the stored one.
 */
#include "uvc_factory_linux.h"

#include "uvc_driver.h"
#include "v4l2_capture.h"

HVSCMOSCAMERALINUX::HVSCMOSCAMERALINUX(UvcBrandNames brands, V4l2Opener open)
    : watcher(std::move(brands)), opener(std::move(open)) {
  // Connected before enumCam, which reports through this callback; in the other order the list
  // would stay empty until the first change.
  watcher.setDevicePlug(
      [this](const std::vector<std::string>& ids, const std::vector<std::string>& names) { onUVCCamHotplug(ids, names); });
  watcher.enumCam();
}

std::unique_ptr<HvSCMOS> HVSCMOSCAMERALINUX::createSCMOSCamera(const std::string& id) {
  std::unique_ptr<UvcCapture> capture;
  for (const UvcNode& n : watcher.list())
    if (n.id == id) {
      capture = HVSCMOSV4L2::open(id, n.devnode, readUsbDescriptors(n.usbSysPath), opener);
      break;
    }
  return std::make_unique<HVSCMOSUVC>(id, std::move(capture));
}

void HVSCMOSCAMERALINUX::onUVCCamHotplug(const std::vector<std::string>& ids, const std::vector<std::string>& names) {
  devices.clear();
  for (size_t i = 0; i < ids.size() && i < names.size(); ++i) devices.push_back({ids[i], names[i]});
  if (scmosHotPlug) scmosHotPlug("");
}
