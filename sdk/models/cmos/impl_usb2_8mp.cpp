/*
 * Plain factory functions for Jv31, Jv32 and Jv33; each passes its arguments straight to the
 * Create of the matching PlainCmosCamera alias.
 */
#include "models/cmos/impl_usb2_8mp.h"

namespace brivo {

IPylvex* CreateImplJv31(const char* id, ConfigStore* store, const PylvexModel* model) {
  return ImplJv31::Create(id, store, model);
}
IPylvex* CreateImplJv32(const char* id, ConfigStore* store, const PylvexModel* model) {
  return ImplJv32::Create(id, store, model);
}
IPylvex* CreateImplJv33(const char* id, ConfigStore* store, const PylvexModel* model) {
  return ImplJv33::Create(id, store, model);
}

}  // namespace brivo
