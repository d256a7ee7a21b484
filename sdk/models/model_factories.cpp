// Factories of the model classes known to this build.
#include <cstring>

#include "base/catalogue.h"
#include "models/cmos/factories.h"

namespace brivo {
namespace {

// Opening a model whose camera class is not built yet fails cleanly.
IPylvex* NoCameraClass(const char*, ConfigStore*, const PylvexModel*) { return nullptr; }

struct FactoryRow {
  const char* modelClass;
  ModelFactory factory;
};
constexpr FactoryRow kFactories[] = {
    {"ImplJv29", CreateImplJv29},
    {"ImplJv30", CreateImplJv30},
};

}  // namespace

ModelFactory FindModelFactory(const char* modelClass) {
  if (!modelClass) return NoCameraClass;
  for (const FactoryRow& row : kFactories)
    if (std::strcmp(row.modelClass, modelClass) == 0) return row.factory;
  return NoCameraClass;
}

}  // namespace brivo
