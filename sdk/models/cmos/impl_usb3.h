// The camera classes of the USB3 CMOS models, each found through its USB3
// product id and its "(USB2.0)" entry: Jv16 (0x3310/0x4310), Jv17 (0x3510,
// 0x3511/0x4510, 0x4511), Jv18 (0x3850/0x4850), Jv19 (0x3010/0x4010), Jv20
// (0x3014, 0x3B14/0x4014, 0x4B14), Jv21 (0x3018/0x4018) and Jv22 (0x1142/0x1143).
#pragma once

#include "models/cmos/jv16.h"
#include "models/cmos/jv18.h"
#include "models/cmos/jv20.h"
#include "models/cmos/jv21.h"
#include "models/cmos/jv22.h"
#include "models/cmos/model_values.h"
#include "models/cmos/register.h"
#include "models/cmos/usb3.h"

namespace brivo {

inline constexpr char kJv16Code[] = "Jv16";
inline constexpr char kJv17Code[] = "Jv17";
inline constexpr char kJv18Code[] = "Jv18";
inline constexpr char kJv19Code[] = "Jv19";
inline constexpr char kJv20Code[] = "Jv20";
inline constexpr char kJv21Code[] = "Jv21";
struct Jv16Size {};
struct Jv17Size {};
struct Jv18Size {};
struct Jv19Size {};
struct Jv20Size {};
struct Jv21Size {};
using ImplJv16 = PlainCmosCamera<CJv16, Jv16Size, kJv16Code>;
using ImplJv17 = PlainCmosCamera<CJv17, Jv17Size, kJv17Code>;
using ImplJv18 = PlainCmosCamera<CJv18, Jv18Size, kJv18Code>;
using ImplJv19 = PlainCmosCamera<CJv19, Jv19Size, kJv19Code>;
using ImplJv20 = PlainCmosCamera<CJv20, Jv20Size, kJv20Code>;
using ImplJv21 = PlainCmosCamera<CJv21, Jv21Size, kJv21Code>;

inline constexpr char kJv22Code[] = "Jv22";
struct Jv22Size {};
using ImplJv22 = PlainCmosCamera<CJv22, Jv22Size, kJv22Code>;

}  // namespace brivo
