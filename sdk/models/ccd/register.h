// The CCD family's camera classes, registered with the catalogue by class name.
#pragma once

namespace brivo {

// Registers the 27 CCD camera classes ("ImplJv08" to "ImplJv41V2"); the
// shipped library calls it at load, tests before they open a CCD model.
void RegisterCcdModels();

}  // namespace brivo
