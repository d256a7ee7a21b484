#include "models/sony/impl_sony.h"

#include "base/catalogue.h"

#include <map>
#include <mutex>

#include "models/sony/register.h"
#include "models/sony/jv05.h"
#include "models/sony/jv07.h"

namespace brivo {

const ModelSetup& SonySetup(const CmosModelDefaults& d) {
  // One setup per row, made once and kept for the life of the process.
  static std::mutex lock;
  static std::map<const CmosModelDefaults*, ModelSetup> setups;
  std::lock_guard<std::mutex> l(lock);
  auto it = setups.find(&d);
  if (it == setups.end()) it = setups.emplace(&d, CmosModelSetup(d)).first;
  return it->second;
}

IPylvex* CreateImplJv05(const char* id, ConfigStore* s, const PylvexModel* m) {
  return CreateSonyCamera<CJv05>(id, s, m);
}
IPylvex* CreateImplJv07(const char* id, ConfigStore* s, const PylvexModel* m) {
  return CreateSonyCamera<CJv07>(id, s, m);
}

void RegisterSonyModels() {
  RegisterModelClass("ImplJv05", CreateImplJv05);
  RegisterModelClass("ImplJv07", CreateImplJv07);
}

}  // namespace brivo
