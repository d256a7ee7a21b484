#include "models/ccd/register.h"

#include <array>
#include <string>
#include <utility>

#include "base/catalogue.h"
#include "models/ccd/ccd_camera.h"
#include "models/ccd/ccd_model_table.h"

namespace brivo {

namespace {

template <size_t I>
struct Row {
  static constexpr const CcdModelData& value = kCcdModels[I];
};

template <size_t I>
IPylvex* Create(const char* id, ConfigStore* store, const PylvexModel* model) {
  return BuildModelCamera<CcdCamera<Row<I>>, CcdDevice<Row<I>>>(id, store, model);
}

template <size_t... I>
void RegisterAll(std::index_sequence<I...>) {
  // Each row's camera class under its catalogue name, "Impl" and the model code;
  // the catalogue keeps the name's pointer, so the names live as long as the process.
  static const std::array<std::string, kCcdModelCount> names{(std::string("Impl") + kCcdModels[I].code)...};
  (RegisterModelClass(names[I].c_str(), &Create<I>), ...);
}

}  // namespace

void RegisterCcdModels() { RegisterAll(std::make_index_sequence<kCcdModelCount>{}); }

}  // namespace brivo
