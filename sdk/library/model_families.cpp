#include "library/model_families.h"

#include "models/c2630/register.h"
#include "models/ccd/register.h"
#include "models/cmos/register.h"
#include "models/sony/register.h"

namespace brivo {

// A new family adds its registration here and its folder to sdk/CMakeLists.txt.
void RegisterModelFamilies() {
  RegisterCmosModels();
  RegisterSonyModels();
  Register2630Models();
  RegisterCcdModels();
#if defined(_WIN32)
  RegisterJv01();  // the one model only the Windows builds carry
#endif
}

}  // namespace brivo
