/*
 * Ties the Jv29 sensor class to the shared CMOS camera template: the constructor hands the base
 * class this model's defaults row and the setup computed from it.
 */
#include "models/cmos/impl_jv29.h"

namespace brivo {

namespace {

// The lookup result is dereferenced at once, so the defaults table must hold a row under this
// exact code.
const CmosModelDefaults& Jv29Defaults() {
  static const CmosModelDefaults& d = *FindCmosModelDefaults("Jv29");
  return d;
}

const ModelSetup& Jv29Setup() {
  static const ModelSetup s = CmosModelSetup(Jv29Defaults());
  return s;
}

}  // namespace

ImplJv29::ImplJv29(const char* id, ConfigStore* settings, const PylvexModel* model)
    : CmosCamera<CJv29, Jv29Size>(id, settings, model, Jv29Setup(), Jv29Defaults()) {}

IPylvex* CreateImplJv29(const char* id, ConfigStore* store, const PylvexModel* model) {
  return BuildModelCamera<ImplJv29, ImplJv29::Device>(id, store, model);
}

}  // namespace brivo
