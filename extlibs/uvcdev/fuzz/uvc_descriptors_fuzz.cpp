// A USB device's descriptors as sysfs gives them: the walk for the camera terminal and processing unit ids
// must stay inside the data whatever lengths it claims.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "uvc_control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t units[8] = {};
  UVCCameraControl::enumUnits(std::vector<uint8_t>(data, data + size), units);
  return 0;
}
