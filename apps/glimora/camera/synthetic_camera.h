// A synthetic camera of the capture library for tests: opened by its id and family, stopped at the end.
#pragma once

#include "capdeck/capdeck.h"

struct Synthetic {
  Synthetic(const char16_t* id, int family) {
    CapdeckDeviceEntry e{id, u"Test", CAPDECK_KIND_CAMERA, family, nullptr};
    h = capdeck_device(nullptr, nullptr, &e);
  }
  ~Synthetic() { capdeck_stop(h); }
  Synthetic(const Synthetic&) = delete;
  Synthetic& operator=(const Synthetic&) = delete;
  HCAPDECK h;
};
