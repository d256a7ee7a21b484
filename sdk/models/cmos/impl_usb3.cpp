/*
 * Gives each USB3 CMOS model a free factory function that hands its arguments to the Create of its
 * PlainCmosCamera alias; nothing is decided here.
 */
#include "models/cmos/impl_usb3.h"

namespace brivo {

// Which sensor class and defaults code apply is fixed by the alias's template arguments, so a new
// model needs an alias with its own code string and size tag first.
IPylvex* CreateImplJv16(const char* id, ConfigStore* store, const PylvexModel* model) {
  return ImplJv16::Create(id, store, model);
}
IPylvex* CreateImplJv17(const char* id, ConfigStore* store, const PylvexModel* model) {
  return ImplJv17::Create(id, store, model);
}
IPylvex* CreateImplJv18(const char* id, ConfigStore* store, const PylvexModel* model) {
  return ImplJv18::Create(id, store, model);
}
IPylvex* CreateImplJv19(const char* id, ConfigStore* store, const PylvexModel* model) {
  return ImplJv19::Create(id, store, model);
}
IPylvex* CreateImplJv20(const char* id, ConfigStore* store, const PylvexModel* model) {
  return ImplJv20::Create(id, store, model);
}
IPylvex* CreateImplJv21(const char* id, ConfigStore* store, const PylvexModel* model) {
  return ImplJv21::Create(id, store, model);
}

IPylvex* CreateImplJv22(const char* id, ConfigStore* store, const PylvexModel* model) {
  return ImplJv22::Create(id, store, model);
}

}  // namespace brivo
