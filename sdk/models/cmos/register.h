// The CMOS family's camera classes, registered with the catalogue by class name.
#pragma once

#include "brivo/pylvex.h"

namespace brivo {

class ConfigStore;

// Registers every CMOS camera class this build has ("ImplJv29", ...); the
// shipped library calls it at load, tests before they open a CMOS model.
void RegisterCmosModels();

// (device id without marker and parameters, settings store taken over, model
// record) -> the camera object, or null when it cannot be built.
IPylvex* CreateImplJv29(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv30(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv26(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv27(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv28(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv31(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv32(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv33(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv34(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv27V2(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv17(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv16(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv18(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv19(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv20(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv21(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv22(const char* id, ConfigStore* store, const PylvexModel* model);

}  // namespace brivo
