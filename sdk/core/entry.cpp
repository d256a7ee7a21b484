// Bodies of the no-handle entry points whose subsystems are not part of this
// build yet: they answer "not implemented" and touch nothing.
#include "core/entry.h"

namespace brivo {

HRESULT UpdateFirmware(const char*, const char*, PylvexProgressCallback, void*) { return E_NOTIMPL; }

}  // namespace brivo
