// The model families this build of the library carries.
#pragma once

namespace brivo {

// Registers the camera classes of every family with the catalogue; runs at
// load, beside the load step (the order does not matter: classes are looked
// up when a camera opens).
void RegisterModelFamilies();

}  // namespace brivo
