#include "models/cmos/model_defaults.h"

#include <array>
#include <cstring>

namespace brivo {

namespace {

// Every code as it came: the models program their sensors' black target to 0,
// so no code lies below black, and a curve that took the darkest codes off
// would take the shadows with them.
constexpr std::array<uint8_t, 256> MakeLinearCurve() {
  std::array<uint8_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
  return t;
}
constexpr std::array<uint8_t, 256> kLinearCurve = MakeLinearCurve();

}  // namespace

const CmosModelDefaults* FindCmosModelDefaults(const char* codeOrClass) {
  if (!codeOrClass) return nullptr;
  for (const CmosModelDefaults& d : kCmosModels)
    if (std::strcmp(d.code, codeOrClass) == 0 || std::strcmp(d.modelClass, codeOrClass) == 0) return &d;
  return nullptr;
}

const uint8_t* LinearCurve8(const CmosModelDefaults& d) { return d.linearCurve ? kLinearCurve.data() : nullptr; }

}  // namespace brivo
