#include "library/model_families.h"

#include "models/ccd/register.h"
#include "models/cmos/register.h"
#include "models/sony/register.h"

namespace brivo {

// A new family adds its registration here and its folder to sdk/CMakeLists.txt.
void RegisterModelFamilies() {
  RegisterCmosModels();
  RegisterSonyModels();
  RegisterCcdModels();
}

}  // namespace brivo
