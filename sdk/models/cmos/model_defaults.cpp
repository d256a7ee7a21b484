#include "models/cmos/model_defaults.h"

#include <array>
#include <cstring>

namespace brivo {

namespace {

// Sensor black (the first 8 codes) maps to 0; the rest stretches to full scale.
constexpr std::array<uint8_t, 256> MakeLinearCurve() {
  std::array<uint8_t, 256> t{};
  constexpr uint32_t kBlack = 8;
  for (uint32_t i = 0; i < 256; ++i)
    t[i] = static_cast<uint8_t>(i <= kBlack ? 0 : ((i - kBlack) * 255 + (255 - kBlack) / 2) / (255 - kBlack));
  return t;
}
constexpr std::array<uint8_t, 256> kLinearCurve = MakeLinearCurve();
static_assert(kLinearCurve[255] == 255 && kLinearCurve[8] == 0);

}  // namespace

const CmosModelDefaults* FindCmosModelDefaults(const char* codeOrClass) {
  if (!codeOrClass) return nullptr;
  for (const CmosModelDefaults& d : kCmosModels)
    if (std::strcmp(d.code, codeOrClass) == 0 || std::strcmp(d.modelClass, codeOrClass) == 0) return &d;
  return nullptr;
}

const uint8_t* LinearCurve8(const CmosModelDefaults& d) { return d.linearCurve ? kLinearCurve.data() : nullptr; }

}  // namespace brivo
