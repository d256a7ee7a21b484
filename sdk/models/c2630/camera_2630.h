// The camera classes of the 2630 family: the CMOS camera object over the
// model's device class, with the family's device part lending the model the
// helper's gain re-application.
#pragma once

#include "models/c2630/jv23.h"
#include "models/c2630/jv24.h"
#include "models/c2630/jv25.h"
#include "models/c2630/models_2630.h"
#include "models/cmos/cmos_camera.h"
#include "models/cmos/model_defaults.h"

namespace brivo {

// Lets the sensor class ask for the gain again without knowing the helper's type. It holds a plain
// reference, so the helper must outlive it.
class HelperPort2630 final : public Port2630 {
 public:
  explicit HelperPort2630(PLHlperBase& helper) : h_(helper) {}
  void ReapplyExpoAGain() override { h_.ReapplyExpoAGain(); }

 private:
  PLHlperBase& h_;
};

template <class TSensor>
class Device2630 : public CmosDevice<TSensor> {
 public:
  Device2630(const PylvexModel* record, const char* id, const CmosModelDefaults& d)
      : CmosDevice<TSensor>(record, id, d) {
    // Done in the constructor's body, when port_ already exists. The sensor class is given the
    // address of a member, so the object must stay where it was built.
    TSensor::Attach2630Port(&port_);
  }

 private:
  // Binds the device itself as the helper and calls nothing on it yet. Port and helper share one
  // lifetime, being parts of the same object.
  HelperPort2630 port_{*this};
};

// Looks the defaults up once per sensor class and keeps the reference. The result is dereferenced
// unchecked, so kCode must have a row in the table.
template <class TSensor>
const CmosModelDefaults& Row2630() {
  static const CmosModelDefaults& d = *FindCmosModelDefaults(TSensor::kCode);
  return d;
}

template <class TSensor>
class Impl2630 final : public CmosCamera<TSensor, TSensor, Device2630<TSensor>> {
 public:
  Impl2630(const char* id, ConfigStore* settings, const PylvexModel* model)
      : CmosCamera<TSensor, TSensor, Device2630<TSensor>>(id, settings, model, Setup(), Row2630<TSensor>()) {}

 private:
  // Static because it runs as a base-class argument, before any part of the object exists.
  static const ModelSetup& Setup() {
    static const ModelSetup s = CmosModelSetup(Row2630<TSensor>());
    return s;
  }
};

template <class TSensor>
IPylvex* Create2630Camera(const char* id, ConfigStore* store, const PylvexModel* model) {
  return BuildModelCamera<Impl2630<TSensor>, typename Impl2630<TSensor>::Device>(id, store, model);
}

// The direct twins drive their sensor without the chip: a plain CMOS camera.
template <class TSensor>
class ImplTwin final : public CmosCamera<TSensor, TSensor> {
 public:
  ImplTwin(const char* id, ConfigStore* settings, const PylvexModel* model)
      : CmosCamera<TSensor, TSensor>(id, settings, model, Setup(), Row2630<TSensor>()) {}

 private:
  static const ModelSetup& Setup() {
    static const ModelSetup s = CmosModelSetup(Row2630<TSensor>());
    return s;
  }
};

template <class TSensor>
IPylvex* CreateTwinCamera(const char* id, ConfigStore* store, const PylvexModel* model) {
  return BuildModelCamera<ImplTwin<TSensor>, typename ImplTwin<TSensor>::Device>(id, store, model);
}

}  // namespace brivo
