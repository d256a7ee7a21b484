// Factories of the model classes known to this build.
#include <cstring>

#include "core/catalogue.h"

namespace brivo {
namespace {

// Opening a model whose camera class is not built yet fails cleanly.
IPylvex* NoCameraClass(const char*, ConfigStore*, const PylvexModel*) { return nullptr; }

struct FactoryRow {
  const char* modelClass;
  ModelFactory factory;
};
constexpr FactoryRow kFactories[] = {
    {"", nullptr},
};

}  // namespace

ModelFactory FindModelFactory(const char* modelClass) {
  for (const FactoryRow& row : kFactories)
    if (row.factory && std::strcmp(row.modelClass, modelClass) == 0) return row.factory;
  return NoCameraClass;
}

}  // namespace brivo
