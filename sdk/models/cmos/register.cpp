#include "models/cmos/register.h"

#include "base/catalogue.h"

namespace brivo {

void RegisterCmosModels() {
  RegisterModelClass("ImplJv29", CreateImplJv29);
  RegisterModelClass("ImplJv30", CreateImplJv30);
}

}  // namespace brivo
