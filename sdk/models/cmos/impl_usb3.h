// The camera classes of the USB3 CMOS models: Jv17 (0x3510, 0x3511 and their
// "(USB2.0)" entries 0x4510, 0x4511) and Jv22 (0x1142, its "(USB2.0)" entry 0x1143).
#pragma once

#include "models/cmos/jv22.h"
#include "models/cmos/model_values.h"
#include "models/cmos/register.h"
#include "models/cmos/usb3.h"

namespace brivo {

inline constexpr char kJv17Code[] = "Jv17";
struct Jv17Size {};
using ImplJv17 = PlainCmosCamera<CJv17, Jv17Size, kJv17Code>;

inline constexpr char kJv22Code[] = "Jv22";
struct Jv22Size {};
using ImplJv22 = PlainCmosCamera<CJv22, Jv22Size, kJv22Code>;

}  // namespace brivo
