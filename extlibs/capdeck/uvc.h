// UVC cameras: the seam where a V4L2 layer plugs in. Without one no UVC camera is listed or opened.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "source.h"

namespace capdeck {

class UvcBackend {
 public:
  virtual ~UvcBackend() = default;
  virtual void List(std::vector<CapdeckDeviceInfo>& out) = 0;
  virtual std::unique_ptr<Source> Open(const std::u16string& id) = 0;
};

// Installs the layer (null: none); the library does not own it.
void SetUvcBackend(UvcBackend* backend);

}  // namespace capdeck
