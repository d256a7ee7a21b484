/*
 * Forwards the Jv34 and Jv27V2 factories to the static Create of their PlainCmosCamera aliases,
 * arguments unchanged.
 */
#include "models/cmos/impl_usb2_16bit.h"

namespace brivo {

IPylvex* CreateImplJv34(const char* id, ConfigStore* store, const PylvexModel* model) {
  return ImplJv34::Create(id, store, model);
}

IPylvex* CreateImplJv27V2(const char* id, ConfigStore* store, const PylvexModel* model) {
  return ImplJv27V2::Create(id, store, model);
}

}  // namespace brivo
