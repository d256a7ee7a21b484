// The factories of the Sony-family camera models. The catalogue stores them
// by class name; nothing else calls them.
#pragma once

#include "brivo/pylvex.h"

namespace brivo {

class ConfigStore;

IPylvex* CreateImplJv02(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv03(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv04(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv05(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv06(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv07(const char* id, ConfigStore* store, const PylvexModel* model);
// Jv01 is registered by the Windows catalogue only; tests register it themselves.
IPylvex* CreateJv01(const char* id, ConfigStore* store, const PylvexModel* model);

}  // namespace brivo
