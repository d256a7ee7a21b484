// The factories of the CMOS camera models that this build has. The catalogue
// stores them by class name; nothing else calls them.
#pragma once

#include "brivo/pylvex.h"

namespace brivo {

class ConfigStore;

// (device id without marker and parameters, settings store taken over, model
// record) -> the camera object, or null when it cannot be built.
IPylvex* CreateImplJv29(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv30(const char* id, ConfigStore* store, const PylvexModel* model);

}  // namespace brivo
