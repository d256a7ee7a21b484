// The camera class of Jv30 (the 5-megapixel model, products 0x6510 and 0x6512).
#pragma once

#include "models/cmos/cmos_camera.h"
#include "models/cmos/register.h"
#include "models/cmos/jv30.h"

namespace brivo {

struct Jv30Size {};

class ImplJv30 final : public CmosCamera<CJv30, Jv30Size> {
 public:
  ImplJv30(const char* id, ConfigStore* settings, const PylvexModel* model);
};

}  // namespace brivo
