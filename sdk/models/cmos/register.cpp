#include "models/cmos/register.h"

#include "base/catalogue.h"

namespace brivo {

void RegisterCmosModels() {
  RegisterModelClass("ImplJv29", CreateImplJv29);
  RegisterModelClass("ImplJv30", CreateImplJv30);
  RegisterModelClass("ImplJv26", CreateImplJv26);
  RegisterModelClass("ImplJv27", CreateImplJv27);
  RegisterModelClass("ImplJv28", CreateImplJv28);
  RegisterModelClass("ImplJv31", CreateImplJv31);
  RegisterModelClass("ImplJv32", CreateImplJv32);
  RegisterModelClass("ImplJv33", CreateImplJv33);
  RegisterModelClass("ImplJv34", CreateImplJv34);
  RegisterModelClass("ImplJv27V2", CreateImplJv27V2);
  RegisterModelClass("ImplJv17", CreateImplJv17);
  RegisterModelClass("ImplJv16", CreateImplJv16);
  RegisterModelClass("ImplJv18", CreateImplJv18);
  RegisterModelClass("ImplJv19", CreateImplJv19);
  RegisterModelClass("ImplJv20", CreateImplJv20);
  RegisterModelClass("ImplJv21", CreateImplJv21);
  RegisterModelClass("ImplJv22", CreateImplJv22);
}

}  // namespace brivo
