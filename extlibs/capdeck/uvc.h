// UVC cameras through the UVC device layer: every USB video capture node is a camera of the UVC family. The
// nodes come from udev and are opened for real unless a test installs nodes of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "source.h"
#include "v4l2_device.h"

namespace capdeck {

struct UvcNodeEntry {
  std::string path;  // the capture node, also the camera's id in the device list
  std::string name;
};

struct UvcSystem {
  std::function<std::vector<UvcNodeEntry>()> list;
  V4l2Opener open;
};

// Installs the nodes to use (null: udev's and the real ones); the library does not own them.
void SetUvcSystem(const UvcSystem* system);

}  // namespace capdeck
