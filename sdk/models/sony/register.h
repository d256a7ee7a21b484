// The Sony family's camera classes, registered with the catalogue by class name.
#pragma once

#include "brivo/pylvex.h"

namespace brivo {

class ConfigStore;

// Registers every Sony camera class of the catalogue ("ImplJv02" to
// "ImplJv07"); the shipped library calls it at load, tests before they open a
// Sony model.
void RegisterSonyModels();
// Jv01 is registered by the Windows catalogue only (RegisterJv01, at the
// Windows library's load); tests of other builds register it with
// RegisterJv01ForTest.
void RegisterJv01();
void RegisterJv01ForTest();

IPylvex* CreateImplJv02(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv03(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv04(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv05(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv06(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateImplJv07(const char* id, ConfigStore* store, const PylvexModel* model);
IPylvex* CreateJv01(const char* id, ConfigStore* store, const PylvexModel* model);

}  // namespace brivo
