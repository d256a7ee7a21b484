// Bodies of the no-handle entry points whose subsystems are not part of this
// build yet: they answer "not implemented" and touch nothing.
#include "core/entry.h"

namespace brivo {

HRESULT UpdateFirmware(const char*, const char*, PylvexProgressCallback, void*) { return E_NOTIMPL; }

HRESULT DeBayerV2(uint32_t, int32_t, int32_t, const void*, void*, uint8_t, uint8_t) { return E_NOTIMPL; }
void DeBayer(uint32_t, int32_t, int32_t, const void*, void*, uint8_t) {}
double CalcClarityFactor(const void*, int32_t, uint32_t, uint32_t) { return 0.0; }
void AwbOnceStandalone(uint32_t, int32_t, int32_t, const void*, uint8_t, int32_t*) {}

}  // namespace brivo
