// The camera classes of the Sony-family models: ImplJvNN over the model's
// device class, with the factory values of its row of the model table (or
// the model's own row, for a model outside the table).
#pragma once

#include "models/cmos/model_defaults.h"
#include "models/sony/sony_camera.h"

namespace brivo {

// The factory values of a model row as the camera object takes them.
const ModelSetup& SonySetup(const CmosModelDefaults& d);

template <class TSensor>
const CmosModelDefaults& SonyRow() {
  if constexpr (requires { TSensor::Row(); })
    return TSensor::Row();
  else
    return *FindCmosModelDefaults(TSensor::kCode);
}

template <class TSensor>
class SonyImpl final : public SonyCamera<TSensor, TSensor> {
 public:
  SonyImpl(const char* id, ConfigStore* settings, const PylvexModel* model)
      : SonyCamera<TSensor, TSensor>(id, settings, model, SonySetup(SonyRow<TSensor>()), SonyRow<TSensor>()) {}
};

template <class TSensor>
IPylvex* CreateSonyCamera(const char* id, ConfigStore* store, const PylvexModel* model) {
  return BuildModelCamera<SonyImpl<TSensor>, typename SonyImpl<TSensor>::Device>(id, store, model);
}

}  // namespace brivo
