// What the no-handle exports reach inside the library: opening and firmware
// update (the stand-alone image functions are in standalone_image.h).
#pragma once
#include "brivo/pylvex.h"

namespace brivo {

// Opens a camera by its id string ("@", "$" or an enumerated id, with
// parameters after ";"); null when it cannot be opened.
IPylvex* OpenCamera(const char* id);
IPylvex* OpenCameraByIndex(unsigned index);

HRESULT UpdateFirmware(const char* camId, const char* filePath, PylvexProgressCallback fn, void* ctx);

}  // namespace brivo
