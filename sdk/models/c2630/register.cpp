/*
 * Ties six class names to factory templates: Create2630Camera builds the V2 names and
 * CreateTwinCamera the direct twins, so a new entry needs the matching factory.
 */
#include "models/c2630/register.h"

#include "base/catalogue.h"
#include "models/c2630/camera_2630.h"

namespace brivo {

void Register2630Models() {
  RegisterModelClass("ImplJv23V2", Create2630Camera<CJv23V2>);
  RegisterModelClass("ImplJv24V2", Create2630Camera<CJv24V2>);
  RegisterModelClass("ImplJv25V2", Create2630Camera<CJv25V2>);
  RegisterModelClass("ImplJv23", CreateTwinCamera<CJv23>);
  RegisterModelClass("ImplJv24", CreateTwinCamera<CJv24>);
  RegisterModelClass("ImplJv25", CreateTwinCamera<CJv25>);
}

}  // namespace brivo
