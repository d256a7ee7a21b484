// The camera class of Jv34 (0x6014).
#pragma once

#include "models/cmos/jv34.h"
#include "models/cmos/model_values.h"
#include "models/cmos/register.h"

namespace brivo {

inline constexpr char kJv34Code[] = "Jv34";
struct Jv34Size {};

using ImplJv34 = PlainCmosCamera<CJv34, Jv34Size, kJv34Code>;

}  // namespace brivo
