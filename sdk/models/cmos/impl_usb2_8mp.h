// The camera classes of Jv31 (0x6801, 0x7808), Jv32 (0x6901) and Jv33 (0x6010).
#pragma once

#include "models/cmos/model_values.h"
#include "models/cmos/register.h"
#include "models/cmos/usb2_8mp.h"

namespace brivo {

inline constexpr char kJv31Code[] = "Jv31";
inline constexpr char kJv32Code[] = "Jv32";
inline constexpr char kJv33Code[] = "Jv33";
struct Jv31Size {};
struct Jv32Size {};
struct Jv33Size {};

using ImplJv31 = PlainCmosCamera<CJv31, Jv31Size, kJv31Code>;
using ImplJv32 = PlainCmosCamera<CJv32, Jv32Size, kJv32Code>;
using ImplJv33 = PlainCmosCamera<CJv33, Jv33Size, kJv33Code>;

}  // namespace brivo
