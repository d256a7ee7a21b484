// Placeholder production backend until the WinUSB transport lands: every
// context creation answers "not supported", so enumeration lists nothing.
#include "usb/transport.h"

namespace brivo::usb {
namespace {
class NoDevicesBackend final : public Backend {
 public:
  int CreateContext(std::unique_ptr<Context>* /*out*/) override { return kErrorNotSupported; }
};
}  // namespace

Backend& WindowsBackend() {
  static NoDevicesBackend backend;
  return backend;
}

}  // namespace brivo::usb
