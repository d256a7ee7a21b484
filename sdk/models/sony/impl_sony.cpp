/*
 * Creates the Sony camera objects and registers their factories under the class names that
 * catalogue entries refer to. Registration only stores a function pointer per name; a camera is
 * built when its factory is called with an id, a store and a model record. SonySetup keeps a
 * process-wide cache of model setups, guarded by a mutex. Jv01 is registered separately because it
 * also adds its own catalogue entries.
 */
#include "models/sony/impl_sony.h"

#include "base/catalogue.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>

#include "models/sony/register.h"
#include "models/sony/jv01.h"
#include "models/sony/jv02_jv04.h"
#include "models/sony/jv03.h"
#include "models/sony/jv05.h"
#include "models/sony/jv06.h"
#include "models/sony/jv07.h"

namespace brivo {

// The returned reference stays valid after the lock is released: map nodes do not move on
// insertion, and no entry is erased or changed.
const ModelSetup& SonySetup(const CmosModelDefaults& d) {
  // One setup per row, made once and kept for the life of the process.
  static std::mutex lock;
  // Keyed by address, not content, so a row must outlive its entry; another row placed at the same
  // address would get the old setup.
  static std::map<const CmosModelDefaults*, ModelSetup> setups;
  std::lock_guard<std::mutex> l(lock);
  auto it = setups.find(&d);
  if (it == setups.end()) {
    ModelSetup s = CmosModelSetup(d);
    // A monochrome model has no colour matrix to offer.
    if (d.bayer == 4) std::fill(std::begin(s.matrix), std::end(s.matrix), 0.0);
    it = setups.emplace(&d, s).first;
  }
  return it->second;
}

IPylvex* CreateImplJv02(const char* id, ConfigStore* s, const PylvexModel* m) {
  return CreateSonyCamera<CJv02>(id, s, m);
}
IPylvex* CreateImplJv03(const char* id, ConfigStore* s, const PylvexModel* m) {
  return CreateSonyCamera<CJv03>(id, s, m);
}
IPylvex* CreateImplJv04(const char* id, ConfigStore* s, const PylvexModel* m) {
  return CreateSonyCamera<CJv04>(id, s, m);
}
IPylvex* CreateImplJv06(const char* id, ConfigStore* s, const PylvexModel* m) {
  return CreateSonyCamera<CJv06>(id, s, m);
}
IPylvex* CreateJv01(const char* id, ConfigStore* s, const PylvexModel* m) { return CreateSonyCamera<CJv01>(id, s, m); }
IPylvex* CreateImplJv05(const char* id, ConfigStore* s, const PylvexModel* m) {
  return CreateSonyCamera<CJv05>(id, s, m);
}
IPylvex* CreateImplJv07(const char* id, ConfigStore* s, const PylvexModel* m) {
  return CreateSonyCamera<CJv07>(id, s, m);
}

// Leaves out Jv01, which needs RegisterJv01.
void RegisterSonyModels() {
  RegisterModelClass("ImplJv02", CreateImplJv02);
  RegisterModelClass("ImplJv03", CreateImplJv03);
  RegisterModelClass("ImplJv04", CreateImplJv04);
  RegisterModelClass("ImplJv05", CreateImplJv05);
  RegisterModelClass("ImplJv06", CreateImplJv06);
  RegisterModelClass("ImplJv07", CreateImplJv07);
}

void RegisterJv01() {
  // The static initializer adds the two catalogue entries once, even with repeated or concurrent
  // calls; the class registration below runs on each call.
  static const bool once = [] {
    // Low 32 bits 0x81002459, high 32 bits 0x10; the USB2 entry trades 0x40 for 0x100.
    for (const bool usb2 : {false, true}) {
      // The USB3 entry has product id 0x116E and the USB2 entry 0x116F; both name the same class,
      // so one factory serves them.
      CatalogueRegistration r{usb2 ? "Jv01(USB2.0)" : "Jv01",
                              usb2,
                              0x1081002459ull,
                              {static_cast<uint16_t>(usb2 ? 0x116F : 0x116E), 0, 0},
                              2,
                              0,
                              6.9f,
                              {{720, 540}},
                              "ImplJv01"};
      RegisterExtraModel(r);
    }
    return true;
  }();
  (void)once;
  RegisterModelClass("ImplJv01", CreateJv01);
}

void RegisterJv01ForTest() { RegisterJv01(); }

}  // namespace brivo
