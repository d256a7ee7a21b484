// The camera class of Jv29 (the 3-megapixel model, product 0x6310).
#pragma once

#include "models/cmos/cmos_camera.h"
#include "models/cmos/register.h"
#include "models/cmos/jv29.h"

namespace brivo {

struct Jv29Size {};

class ImplJv29 final : public CmosCamera<CJv29, Jv29Size> {
 public:
  ImplJv29(const char* id, ConfigStore* settings, const PylvexModel* model);
};

}  // namespace brivo
