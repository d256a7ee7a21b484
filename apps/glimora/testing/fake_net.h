// A recording stand-in of one network camera for the network-camera library's parameter calls: tests and
// screenshots open it through the pane as the program opens a camera of the library.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "brinet/strelnet.h"
#include "shell/app.h"

namespace glimora_testing {

// A network camera: its device record, its parameter values and every write.
struct FakeNet {
  FakeNet() {
    for (auto& r : dev.range) r = StrelnetParamRange{1, 0, 0, 0};
  }
  FakeNet& Param(int code, int lo, int hi, int def) {
    dev.range[code] = StrelnetParamRange{0, lo, hi, def};
    value[code] = def;
    return *this;
  }
  FakeNet& Flags(uint32_t f) {
    dev.flag = f;
    return *this;
  }
  HStrelnet Handle() { return reinterpret_cast<HStrelnet>(this); }
  StrelnetDevice dev{};
  std::map<int, int> value;
  std::vector<std::pair<int, int>> puts;
  int reads = 0;
  bool mono = false;
};

inline FakeNet* Of(HStrelnet h) { return reinterpret_cast<FakeNet*>(h); }
inline int FakeGet(HStrelnet h, int code, int* v) {
  FakeNet* f = Of(h);
  ++f->reads;
  auto it = f->value.find(code);
  if (it == f->value.end()) return STRELNET_E_NOTIMPL;
  *v = it->second;
  return 0;
}
inline int FakePut(HStrelnet h, int code, int v) {
  Of(h)->puts.emplace_back(code, v);
  Of(h)->value[code] = v;
  return 0;
}
inline int FakeDevice(HStrelnet h, StrelnetDevice* d) {
  *d = Of(h)->dev;
  return 0;
}
inline int FakeChrome(HStrelnet h, int* mono) {
  *mono = Of(h)->mono ? 1 : 0;
  return 0;
}

// The application's network-camera library answered by the fake: a FakeNet handle then opens as a camera.
inline void InstallFakeNetworkCamera(CScopeApp& app) {
  app.net.Strelnet_get_Device = &FakeDevice;
  app.net.Strelnet_get_Chrome = &FakeChrome;
  app.net.Strelnet_get_Para = &FakeGet;
  app.net.Strelnet_put_Para = &FakePut;
}

}  // namespace glimora_testing
