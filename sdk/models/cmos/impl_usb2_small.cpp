/*
 * Builds the Jv26, Jv27 and Jv28 cameras on the shared CMOS template. Each constructor takes its
 * defaults and setup from a per-model Values object that is created on first use and lives until
 * the process ends, so all cameras of one model share it.
 */
#include "models/cmos/impl_usb2_small.h"

namespace brivo {

namespace {

// The factory values of a model's row, made once.
struct Values {
  explicit Values(const char* code) : defaults(*FindCmosModelDefaults(code)), setup(CmosModelSetup(defaults)) {}
  // Must stay declared before setup: members are initialised in declaration order, and setup is
  // computed from this reference.
  const CmosModelDefaults& defaults;
  const ModelSetup setup;
};

// A function-local static delays the table lookup until the first camera is built and makes
// concurrent first calls initialise it once.
const Values& Jv26Values() {
  static const Values v("Jv26");
  return v;
}
const Values& Jv27Values() {
  static const Values v("Jv27");
  return v;
}
const Values& Jv28Values() {
  static const Values v("Jv28");
  return v;
}

}  // namespace

ImplJv26::ImplJv26(const char* id, ConfigStore* settings, const PylvexModel* model)
    : CmosCamera<CJv26, Jv26Size>(id, settings, model, Jv26Values().setup, Jv26Values().defaults) {}
ImplJv27::ImplJv27(const char* id, ConfigStore* settings, const PylvexModel* model)
    : CmosCamera<CJv27, Jv27Size>(id, settings, model, Jv27Values().setup, Jv27Values().defaults) {}
ImplJv28::ImplJv28(const char* id, ConfigStore* settings, const PylvexModel* model)
    : CmosCamera<CJv28, Jv28Size>(id, settings, model, Jv28Values().setup, Jv28Values().defaults) {}

IPylvex* CreateImplJv26(const char* id, ConfigStore* store, const PylvexModel* model) {
  return BuildModelCamera<ImplJv26, ImplJv26::Device>(id, store, model);
}
IPylvex* CreateImplJv27(const char* id, ConfigStore* store, const PylvexModel* model) {
  return BuildModelCamera<ImplJv27, ImplJv27::Device>(id, store, model);
}
IPylvex* CreateImplJv28(const char* id, ConfigStore* store, const PylvexModel* model) {
  return BuildModelCamera<ImplJv28, ImplJv28::Device>(id, store, model);
}

}  // namespace brivo
