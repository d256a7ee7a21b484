#include "models/cmos/impl_usb3.h"

namespace brivo {

IPylvex* CreateImplJv17(const char* id, ConfigStore* store, const PylvexModel* model) {
  return ImplJv17::Create(id, store, model);
}

IPylvex* CreateImplJv22(const char* id, ConfigStore* store, const PylvexModel* model) {
  return ImplJv22::Create(id, store, model);
}

}  // namespace brivo
