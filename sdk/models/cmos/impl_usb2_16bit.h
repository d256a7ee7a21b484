// The camera classes of the USB2 models with 16-bit sensor registers of
// their own: Jv34 (0x6014) and Jv27V2 (0x11FC).
#pragma once

#include "models/cmos/jv27v2.h"
#include "models/cmos/jv34.h"
#include "models/cmos/model_values.h"
#include "models/cmos/register.h"

namespace brivo {

inline constexpr char kJv34Code[] = "Jv34";
inline constexpr char kJv27V2Code[] = "Jv27V2";
struct Jv34Size {};
struct Jv27V2Size {};

using ImplJv34 = PlainCmosCamera<CJv34, Jv34Size, kJv34Code>;
using ImplJv27V2 = PlainCmosCamera<CJv27V2, Jv27V2Size, kJv27V2Code>;

}  // namespace brivo
