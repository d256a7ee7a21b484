#include "network.h"

namespace brinet {

int EnumNetwork(StrelnetDevice*, int) { return 0; }
std::unique_ptr<Source> OpenNetwork(const std::string&) { return nullptr; }
int NetworkResolutions(const std::string&, StrelnetResolution* out) {
  *out = StrelnetResolution{};
  return 0;
}
void StartWatcher() {}
void StopWatcher() {}

}  // namespace brinet
