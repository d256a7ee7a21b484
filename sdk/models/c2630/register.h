// The 2630 family's camera classes, registered with the catalogue by class name.
#pragma once

namespace brivo {

// Registers "ImplJv23V2", "ImplJv24V2", "ImplJv25V2" and the direct twins
// "ImplJv23", "ImplJv24", "ImplJv25"; the shipped library calls it at load,
// tests before they open a model of the family.
void Register2630Models();

}  // namespace brivo
