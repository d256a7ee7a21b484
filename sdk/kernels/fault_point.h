// One entry of a camera's defect table: the camera's factory block lists them,
// the pipeline selects them per resolution, the repair kernel applies them.
#pragma once

#include <cstdint>

namespace brivo {

// Full-frame coordinates. interpolate is 1 when the pixel lies at least 2
// pixels inside the frame on every side (replaced from its neighbours), 0 at
// the border.
struct FaultPoint {
  int32_t x = 0;
  int32_t y = 0;
  int32_t interpolate = 0;
};

}  // namespace brivo
