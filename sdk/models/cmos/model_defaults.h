// The factory values of every CMOS model: start resolution and speed, Bayer
// arrangement, exposure and gain ranges, auto-exposure limits, white-balance
// gains, colour matrix, bulk transfer set-up and frame buffers. The factory of
// each model reads its row; a new model is a new row.
#pragma once
#include <cstdint>

namespace brivo {

enum class CmosFamily : uint8_t { kCmos, k2630, kSonyCmos };

struct ColorMatrix {
  double m[9];
};

struct Range32 {
  uint32_t min, max, def;
};
struct Range16 {
  uint16_t min, max, def;
};
struct AeCeiling {
  uint32_t time;
  uint16_t gain;
};
struct WbGains {
  uint32_t r, g, b;
};

struct CmosModelDefaults {
  const char* code;        // "Jv29"
  const char* modelClass;  // the catalogue's class name, "ImplJv29"
  CmosFamily family;
  uint8_t startResolution;
  uint8_t startSpeed;
  uint8_t bayer;         // 0 GBRG, 1 RGGB, 2 BGGR, 3 GRBG
  Range32 exposure;      // microseconds
  Range16 gain;          // percent
  uint32_t triggerTime;  // the trigger-mode exposure time
  AeCeiling aeMax;
  WbGains initialWb;  // the helper's starting gains
  WbGains defaultWb;  // what the default white-balance query answers; 0/0/0 fills zeros
  char matrix;        // 'A' to 'P', see kColorMatrices
  uint32_t bulkBlock;
  uint8_t endpoint;
  uint8_t transfers;
  bool layout2630;
  uint8_t frameSlots;
  uint32_t frameBuffer;  // bytes of one raw frame buffer
  bool linearCurve;      // the helper's 8-bit linear table is the built-in curve
};

// The same for every CMOS model.
inline constexpr uint32_t kAeMinTime = 10000;
inline constexpr uint16_t kAeMinGain = 100;
inline constexpr uint32_t kStartBlackLevel = 3;
inline constexpr uint32_t kStartPixelFormat = 0;
inline constexpr uint32_t kStartHeat = 0;
inline constexpr int32_t kStartTecTarget = 0;
inline constexpr uint32_t kPresetTriggerTime = 5000000;

// Rows R, G, B; 'A' to 'P'.
inline constexpr ColorMatrix kColorMatrices[16] = {
    {{1.575507, -0.448450, -0.127056, -0.282863, 1.765960, -0.483097, 0.107493, -0.632901, 1.525408}},  // A: Jv02, Jv04
    {{1.520931, -0.335167, -0.185764, -0.368870, 1.803790, -0.434920, 0.132781, -0.675226, 1.542445}},  // B: Jv03
    {{1.602696, -0.432644, -0.170052, -0.356758, 1.757899, -0.401142, 0.121065, -0.757834, 1.636769}},  // C: Jv05
    {{1.623962, -0.557330, -0.066632, -0.269737, 1.727136, -0.457399, 0.125178, -0.725899, 1.600721}},  // D: Jv06
    {{1.376664, -0.300068, -0.076595, -0.193335, 1.282028, -0.088693, 0.068079, -0.578624, 1.510545}},  // E: Jv07
    {{1.343064, -0.187384, -0.155680, -0.412542, 1.377785, 0.034757, -0.140301, -0.412295, 1.552596}},  // F: Jv16
    {{1.568188, -0.353323, -0.214865, -0.287717, 1.377412, -0.089695, -0.013719, -0.478024, 1.491743}},  // G: Jv17
    {{2.083550, -1.154220, 0.070668, -0.373879, 1.914440, -0.540561, -0.065612, -0.981795,
      2.047410}},  // H: Jv18, Jv19, Jv23, Jv23V2, Jv31, Jv32, Jv33
    {{2.068172, -0.947522, -0.121386, -0.326285, 1.577588, -0.213528, 0.022662, -0.813646, 1.760265}},  // I: Jv20, Jv34
    {{1.191714, -0.237004, 0.045290, -0.451213, 1.499421, -0.048208, -0.160369, -0.515478, 1.675847}},  // J: Jv21, Jv22
    {{1.464067, -0.603282, 0.139215, -0.285173, 1.233113, 0.052060, -0.059892, -0.868386,
      1.928278}},  // K: Jv24, Jv24V2, Jv29
    {{1.605827, -0.486844, -0.118983, -0.286934, 1.391442, -0.104508, -0.002111, -0.526306,
      1.528417}},  // L: Jv25, Jv25V2, Jv30
    {{1.563370, -0.584334, 0.020961, -0.318806, 1.480520, -0.161712, -0.028018, -0.937636, 1.965650}},   // M: Jv26
    {{1.977870, -0.895394, -0.082472, -0.411348, 1.779480, -0.368129, -0.092608, -1.294280, 2.386890}},  // N: Jv27
    {{1.552267, -0.517315, -0.034953, -0.304876, 1.656014, -0.351138, 0.085910, -0.994807, 1.908897}},   // O: Jv27V2
    {{1.807860, -0.802389, -0.005475, -0.491062, 1.715350, -0.224286, -0.153200, -1.118310, 2.271510}},  // P: Jv28
};

// clang-format off
inline constexpr CmosModelDefaults kCmosModels[] = {
    {"Jv02", "ImplJv02", CmosFamily::kSonyCmos, 0, 2, 3, {244, 2000000, 94000}, {100, 5000, 100}, 2000000, {350000, 500}, {514, 256, 414}, {514, 256, 414}, 'A',
     196608, 1, 4, false, 2, 12590080, false},
    {"Jv03", "ImplJv03", CmosFamily::kSonyCmos, 0, 2, 0, {30, 15000000, 5000}, {100, 5000, 100}, 5000000, {350000, 500}, {459, 256, 471}, {459, 256, 471}, 'B',
     262144, 1, 4, false, 1, 4152064, false},
    {"Jv04", "ImplJv04", CmosFamily::kSonyCmos, 0, 2, 3, {244, 15000000, 10000}, {100, 5000, 100}, 5000000, {350000, 500}, {516, 256, 418}, {516, 256, 418}, 'A',
     262144, 1, 4, false, 2, 12590080, false},
    {"Jv05", "ImplJv05", CmosFamily::kSonyCmos, 0, 2, 1, {13, 15000000, 10000}, {100, 5000, 100}, 5000000, {350000, 500}, {432, 256, 421}, {432, 256, 421}, 'C',
     262144, 1, 4, false, 2, 16597504, false},
    {"Jv06", "ImplJv06", CmosFamily::kSonyCmos, 0, 2, 3, {244, 15000000, 10000}, {100, 5000, 100}, 5000000, {350000, 500}, {520, 256, 413}, {520, 256, 413}, 'D',
     262144, 1, 4, false, 2, 24009024, false},
    {"Jv07", "ImplJv07", CmosFamily::kSonyCmos, 0, 2, 0, {264, 15000000, 10000}, {100, 5000, 100}, 5000000, {350000, 500}, {502, 256, 436}, {502, 256, 436}, 'E',
     262144, 1, 4, false, 3, 39702144, false},
    {"Jv16", "ImplJv16", CmosFamily::kCmos, 0, 2, 0, {100, 2000000, 94000}, {100, 300, 100}, 2000000, {350000, 300}, {372, 256, 379}, {372, 256, 379}, 'F',
     65536, 1, 4, false, 2, 3144192, true},
    {"Jv17", "ImplJv17", CmosFamily::kCmos, 1, 6, 1, {50, 2000000, 70000}, {100, 300, 100}, 2000000, {350000, 300}, {327, 256, 356}, {327, 256, 356}, 'G',
     122880, 1, 4, false, 5, 4923392, true},
    {"Jv18", "ImplJv18", CmosFamily::kCmos, 0, 3, 0, {100, 2000000, 150000}, {100, 300, 100}, 2000000, {350000, 300}, {256, 256, 256}, {0, 0, 0}, 'H',
     106496, 1, 4, false, 3, 8486912, true},
    {"Jv19", "ImplJv19", CmosFamily::kCmos, 0, 3, 0, {100, 2000000, 150000}, {100, 300, 100}, 2000000, {350000, 300}, {256, 256, 256}, {0, 0, 0}, 'H',
     114688, 1, 4, false, 5, 9845760, true},
    {"Jv20", "ImplJv20", CmosFamily::kCmos, 0, 3, 0, {100, 2000000, 85000}, {100, 300, 100}, 2000000, {350000, 300}, {256, 256, 256}, {0, 0, 0}, 'I',
     131072, 1, 4, false, 5, 13464064, true},
    {"Jv21", "ImplJv21", CmosFamily::kCmos, 0, 3, 0, {100, 2000000, 85000}, {100, 500, 100}, 2000000, {350000, 500}, {153, 100, 171}, {153, 100, 171}, 'J',
     131072, 1, 4, false, 5, 18101232, false},
    {"Jv22", "ImplJv22", CmosFamily::kCmos, 0, 3, 3, {100, 2000000, 10000}, {100, 500, 100}, 2000000, {350000, 500}, {392, 256, 438}, {392, 256, 438}, 'J',
     262144, 1, 4, false, 5, 36202464, false},
    {"Jv23", "ImplJv23", CmosFamily::kCmos, 0, 5, 0, {400, 2000000, 300000}, {100, 300, 100}, 2000000, {350000, 300}, {256, 256, 256}, {0, 0, 0}, 'H',
     114688, 2, 4, false, 5, 9852928, true},
    {"Jv23V2", "ImplJv23V2", CmosFamily::k2630, 0, 3, 1, {100, 2000000, 150000}, {100, 300, 100}, 2000000, {350000, 300}, {256, 256, 256}, {0, 0, 0}, 'H',
     262144, 1, 24, true, 5, 10072848, true},
    {"Jv24", "ImplJv24", CmosFamily::kCmos, 0, 5, 0, {244, 2000000, 94000}, {100, 500, 100}, 2000000, {350000, 500}, {115, 100, 122}, {115, 100, 122}, 'K',
     131072, 2, 4, false, 3, 3148288, true},
    {"Jv24V2", "ImplJv24V2", CmosFamily::k2630, 0, 5, 0, {244, 2000000, 94000}, {100, 500, 100}, 2000000, {350000, 500}, {115, 100, 122}, {115, 100, 122}, 'K',
     524288, 1, 10, true, 3, 3148288, true},
    {"Jv25", "ImplJv25", CmosFamily::kCmos, 0, 6, 0, {294, 2000000, 70000}, {100, 300, 100}, 2000000, {350000, 300}, {334, 256, 353}, {334, 256, 353}, 'L',
     82944, 2, 4, false, 5, 5041952, true},
    {"Jv25V2", "ImplJv25V2", CmosFamily::k2630, 0, 6, 1, {294, 2000000, 70000}, {100, 300, 100}, 2000000, {350000, 300}, {334, 256, 353}, {334, 256, 353}, 'L',
     524288, 1, 14, true, 5, 5041952, true},
    {"Jv26", "ImplJv26", CmosFamily::kCmos, 0, 2, 0, {111, 192465, 40000}, {100, 300, 100}, 192465, {192465, 300}, {256, 256, 256}, {0, 0, 0}, 'M',
     20480, 2, 4, false, 2, 308352, true},
    {"Jv27", "ImplJv27", CmosFamily::kCmos, 0, 1, 0, {140, 2000000, 44000}, {100, 300, 100}, 2000000, {350000, 300}, {256, 256, 256}, {0, 0, 0}, 'N',
     81920, 2, 4, false, 3, 1312512, true},
    {"Jv27V2", "ImplJv27V2", CmosFamily::kCmos, 0, 2, 1, {100, 2000000, 10000}, {100, 500, 100}, 2000000, {350000, 500}, {394, 256, 317}, {394, 256, 317}, 'O',
     65536, 2, 4, false, 2, 1230592, false},
    {"Jv28", "ImplJv28", CmosFamily::kCmos, 1, 5, 0, {128, 2000000, 1280}, {100, 300, 100}, 2000000, {350000, 300}, {115, 100, 122}, {115, 100, 122}, 'P',
     102400, 2, 4, false, 2, 1922112, true},
    {"Jv29", "ImplJv29", CmosFamily::kCmos, 1, 5, 0, {244, 2000000, 94000}, {100, 500, 100}, 2000000, {350000, 500}, {115, 100, 122}, {115, 100, 122}, 'K',
     131072, 2, 4, false, 3, 3148288, true},
    {"Jv30", "ImplJv30", CmosFamily::kCmos, 1, 6, 0, {294, 2000000, 70000}, {100, 300, 100}, 2000000, {350000, 300}, {334, 256, 353}, {334, 256, 353}, 'L',
     82944, 2, 4, false, 5, 5041952, true},
    {"Jv31", "ImplJv31", CmosFamily::kCmos, 2, 5, 0, {400, 2000000, 6400}, {100, 300, 100}, 2000000, {350000, 300}, {256, 256, 256}, {0, 0, 0}, 'H',
     104448, 2, 4, false, 5, 7994048, true},
    {"Jv32", "ImplJv32", CmosFamily::kCmos, 2, 5, 0, {400, 2000000, 6400}, {100, 300, 100}, 2000000, {350000, 300}, {256, 256, 256}, {0, 0, 0}, 'H',
     111616, 2, 4, false, 5, 9128608, true},
    {"Jv33", "ImplJv33", CmosFamily::kCmos, 2, 5, 0, {400, 2000000, 300000}, {100, 300, 100}, 2000000, {350000, 300}, {256, 256, 256}, {0, 0, 0}, 'H',
     114688, 2, 4, false, 5, 9852928, true},
    {"Jv34", "ImplJv34", CmosFamily::kCmos, 2, 5, 0, {400, 2000000, 85000}, {100, 300, 100}, 2000000, {350000, 300}, {256, 256, 256}, {0, 0, 0}, 'I',
     131072, 2, 4, false, 5, 13472256, true},
};
// clang-format on

inline constexpr uint32_t kCmosModelCount = sizeof(kCmosModels) / sizeof(kCmosModels[0]);

constexpr const ColorMatrix& MatrixOf(const CmosModelDefaults& d) { return kColorMatrices[d.matrix - 'A']; }

// The row of a model code ("Jv29") or of its class name ("ImplJv29"); null when none.
const CmosModelDefaults* FindCmosModelDefaults(const char* codeOrClass);

// The built-in 8-bit linear curve, which keeps every code. Null for models
// without one.
const uint8_t* LinearCurve8(const CmosModelDefaults& d);

}  // namespace brivo
