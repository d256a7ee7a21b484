/*
 * Joins the Jv30 sensor class to the shared CMOS camera template, with the defaults row and the
 * setup worked out from it passed to the base constructor.
 */
#include "models/cmos/impl_jv30.h"

namespace brivo {

namespace {

const CmosModelDefaults& Jv30Defaults() {
  static const CmosModelDefaults& d = *FindCmosModelDefaults("Jv30");
  return d;
}

// Computed on the first call and then shared by every Jv30 camera object, hence handed out as
// const.
const ModelSetup& Jv30Setup() {
  static const ModelSetup s = CmosModelSetup(Jv30Defaults());
  return s;
}

}  // namespace

ImplJv30::ImplJv30(const char* id, ConfigStore* settings, const PylvexModel* model)
    : CmosCamera<CJv30, Jv30Size>(id, settings, model, Jv30Setup(), Jv30Defaults()) {}

IPylvex* CreateImplJv30(const char* id, ConfigStore* store, const PylvexModel* model) {
  return BuildModelCamera<ImplJv30, ImplJv30::Device>(id, store, model);
}

}  // namespace brivo
