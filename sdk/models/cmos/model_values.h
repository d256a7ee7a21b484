// The factory values of a CMOS model's row as its camera class takes them,
// made once per model.
#pragma once

#include "models/cmos/cmos_camera.h"
#include "models/cmos/model_defaults.h"

namespace brivo {

struct CmosModelValues {
  explicit CmosModelValues(const char* code)
      : defaults(*FindCmosModelDefaults(code)), setup(CmosModelSetup(defaults)) {}
  const CmosModelDefaults& defaults;
  const ModelSetup setup;
};

// The camera class of a model whose device class needs nothing more of it.
template <class TSensor, class eSize, const char* Code>
class PlainCmosCamera : public CmosCamera<TSensor, eSize> {
 public:
  PlainCmosCamera(const char* id, ConfigStore* settings, const PylvexModel* model)
      : CmosCamera<TSensor, eSize>(id, settings, model, Values().setup, Values().defaults) {}
  static const CmosModelValues& Values() {
    static const CmosModelValues v(Code);
    return v;
  }
  static IPylvex* Create(const char* id, ConfigStore* store, const PylvexModel* model) {
    return BuildModelCamera<PlainCmosCamera, typename PlainCmosCamera::Device>(id, store, model);
  }
};

}  // namespace brivo
