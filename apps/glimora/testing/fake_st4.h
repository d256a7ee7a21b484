// A recording ST4 guide port: no catalogue model has one, so tests and screenshots guide through this.
#pragma once

#include <string>
#include <vector>

#include "brivo/pylvex.hpp"

namespace glimora_testing {

// Used only through its own type; the interface has no virtual destructor by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct FakePort : IPylvexST4 {
  HRESULT QueryInterface(const PylvexGuid&, void**) override { return E_NOTIMPL; }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT ST4PlusGuide(unsigned d, unsigned ms) override {
    calls.push_back(std::to_string(d) + " " + std::to_string(ms));
    running = d != 4;
    return S_OK;
  }
  HRESULT ST4PlusGuideState() override { return running ? 0 : 1; }
  std::vector<std::string> calls;
  bool running = false;
};
#pragma GCC diagnostic pop

}  // namespace glimora_testing
