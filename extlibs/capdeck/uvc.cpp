#include "uvc.h"

#include <atomic>

namespace capdeck {

namespace {
std::atomic<UvcBackend*> backend{nullptr};
}

void SetUvcBackend(UvcBackend* b) { backend.store(b); }

void ListUvcDevices(std::vector<CapdeckDeviceInfo>& out) {
  if (UvcBackend* b = backend.load()) b->List(out);
}

std::unique_ptr<Source> MakeUvcSource(const std::u16string& id) {
  UvcBackend* b = backend.load();
  return b ? b->Open(id) : nullptr;
}

}  // namespace capdeck
