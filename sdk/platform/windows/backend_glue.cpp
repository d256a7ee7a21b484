// The production backend of the Windows build: the WinUSB / maker's-driver
// back end of this folder, which also tells the open the product id of its
// own id forms.
#include "platform/windows/win_transport.h"
#include "usb/transport.h"

namespace brivo::usb {
namespace {
class WindowsProduction final : public Backend {
 public:
  int CreateContext(std::unique_ptr<Context>* out) override { return win::WindowsBackend().CreateContext(out); }
  int32_t OpenById(const char* id, std::unique_ptr<Context>* context, std::unique_ptr<DeviceHandle>* handle,
                   DeviceDescriptor* descriptor) override {
    return win::WindowsBackend().OpenById(id, context, handle, descriptor);
  }
  bool ProductIdOf(const char* id, uint16_t* productId) override {
    uint16_t pid = 0;
    unsigned index = 0;
    if (!id || win::ParseId(id, &pid, &index) == win::IdKind::kInvalid || pid == 0) return false;
    *productId = pid;
    return true;
  }
};
}  // namespace

Backend& WindowsBackend() {
  static WindowsProduction backend;
  return backend;
}

}  // namespace brivo::usb
