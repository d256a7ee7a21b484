#include "testing/sensor_colour.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brivo::testing {
namespace {

struct ColourFacts {
  const char* code;
  uint16_t productId;  // 0: every product of the model
  double matrix[9];    // the maker's default colour matrix, rows R, G, B
  double wb[3];        // starting white-balance gains R, G, B
  char tone = 0;       // the model's 8-bit linear table (below), 0: none
  // The fixed factors the camera's gain conversion puts on the red, green
  // and blue sites' analogue gains over the common one: the weaker sites'
  // share of the maker's calibration the white-balance gains leave out. As
  // the sensor's gain steps give them at the default gain.
  double fixedGain[3] = {1, 1, 1};
};

// The 5-megapixel sensor's gain steps are eighths: at 100 % green gets 12 of
// them, and 1.41 and 1.42 times 100 % (140 and 141 %) both come to 16; the
// USB2 camera of Jv30 takes 141 and 142 % for them, 16 and 17 steps.
constexpr double kStep43 = 16.0 / 12;

// The CCDs' 8-bit linear tables: inputs below the leading zeros give 0, the
// values at 16, 32, 64, 128 and 192 as given, 255 at 255, straight between.
struct ToneFacts {
  char name;
  int zeros;
  int at[5];
};
constexpr ToneFacts kTones[] = {
    {'A', 12, {1, 16, 51, 114, 185}}, {'B', 12, {2, 20, 55, 117, 181}}, {'C', 2, {11, 27, 60, 121, 186}},
    {'D', 8, {7, 24, 58, 120, 185}},  {'E', 13, {1, 16, 52, 119, 185}}, {'F', 13, {1, 17, 53, 121, 188}},
    {'G', 11, {2, 16, 51, 119, 185}},
};

// clang-format off
constexpr double kA[9] = {1.575507, -0.448450, -0.127056, -0.282863, 1.765960, -0.483097, 0.107493, -0.632901, 1.525408};
constexpr double kB[9] = {1.520931, -0.335167, -0.185764, -0.368870, 1.803790, -0.434920, 0.132781, -0.675226, 1.542445};
constexpr double kC[9] = {1.602696, -0.432644, -0.170052, -0.356758, 1.757899, -0.401142, 0.121065, -0.757834, 1.636769};
constexpr double kD[9] = {1.623962, -0.557330, -0.066632, -0.269737, 1.727136, -0.457399, 0.125178, -0.725899, 1.600721};
constexpr double kE[9] = {1.376664, -0.300068, -0.076595, -0.193335, 1.282028, -0.088693, 0.068079, -0.578624, 1.510545};
constexpr double kF[9] = {1.343064, -0.187384, -0.155680, -0.412542, 1.377785, 0.034757, -0.140301, -0.412295, 1.552596};
constexpr double kG[9] = {1.568188, -0.353323, -0.214865, -0.287717, 1.377412, -0.089695, -0.013719, -0.478024, 1.491743};
constexpr double kH[9] = {2.083550, -1.154220, 0.070668, -0.373879, 1.914440, -0.540561, -0.065612, -0.981795, 2.047410};
constexpr double kI[9] = {2.068172, -0.947522, -0.121386, -0.326285, 1.577588, -0.213528, 0.022662, -0.813646, 1.760265};
constexpr double kJ[9] = {1.191714, -0.237004, 0.045290, -0.451213, 1.499421, -0.048208, -0.160369, -0.515478, 1.675847};
constexpr double kK[9] = {1.464067, -0.603282, 0.139215, -0.285173, 1.233113, 0.052060, -0.059892, -0.868386, 1.928278};
constexpr double kL[9] = {1.605827, -0.486844, -0.118983, -0.286934, 1.391442, -0.104508, -0.002111, -0.526306, 1.528417};
constexpr double kM[9] = {1.563370, -0.584334, 0.020961, -0.318806, 1.480520, -0.161712, -0.028018, -0.937636, 1.965650};
constexpr double kN[9] = {1.977870, -0.895394, -0.082472, -0.411348, 1.779480, -0.368129, -0.092608, -1.294280, 2.386890};
constexpr double kO[9] = {1.552267, -0.517315, -0.034953, -0.304876, 1.656014, -0.351138, 0.085910, -0.994807, 1.908897};
constexpr double kP[9] = {1.807860, -0.802389, -0.005475, -0.491062, 1.715350, -0.224286, -0.153200, -1.118310, 2.271510};
// The 5-megapixel camera of 0x6510 takes this one when it opens.
constexpr double kJv30At6510[9] = {2.05365, -1.15287, 0.099221, -0.420908, 1.83723, -0.41632, -0.180996, -1.2638, 2.4448};
// The colour CCDs.
constexpr double kCcd10[9] = {1.267239, -0.312888, -0.028034, -0.093572, 1.189703, -0.1849, 0.078343, -0.444512, 1.24067};
constexpr double kCcd14[9] = {1.61359, -0.576641, -0.0369465, -0.246383, 1.64853, -0.402151, 0.0333748, -0.752198, 1.71882};
constexpr double kCcd15[9] = {1.035416, -0.201492, 0.166076, -0.241309, 1.310634, -0.069325, -0.048737, -0.257595, 1.306332};
constexpr double kCcd35[9] = {1.54096, -0.529985, -0.0109804, -0.224953, 1.48832, -0.263372, 0.0341369, -0.733514, 1.69938};
constexpr double kCcd37[9] = {1.52735, -0.588822, 0.0614695, -0.255836, 1.67844, -0.422601, 0.031961, -0.795947, 1.76398};
constexpr double kCcd38[9] = {1.34701, -0.322637, -0.031562, -0.103847, 1.356682, -0.277828, 0.087038, -0.516015, 1.340615};
constexpr double kCcd39[9] = {1.65185, -0.591291, -0.0605603, -0.194473, 1.6106, -0.416127, -0.00247032, -0.797703, 1.80017};
constexpr double kCcd40[9] = {1.493814, -0.469627, -0.066095, -0.185461, 1.452483, -0.345314, 0.060192, -0.581342, 1.465509};

#define M9(m) {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]}
constexpr ColourFacts kFacts[] = {
    // code,   product, matrix,          white balance
    {"Jv02",   0,      M9(kA),           {514, 256, 414}},
    {"Jv03",   0,      M9(kB),           {459, 256, 471}},
    {"Jv04",   0,      M9(kA),           {516, 256, 418}},
    {"Jv05",   0,      M9(kC),           {432, 256, 421}},
    {"Jv06",   0,      M9(kD),           {520, 256, 413}},
    {"Jv07",   0,      M9(kE),           {502, 256, 436}},
    {"Jv16",   0,      M9(kF),           {372, 256, 379}},
    {"Jv17",   0,      M9(kG),           {327, 256, 356}, 0, {kStep43, 1, kStep43}},
    {"Jv18",   0,      M9(kH),           {256, 256, 256}, 0, {1.58, 1, 1.15}},
    {"Jv19",   0,      M9(kH),           {256, 256, 256}, 0, {1.58, 1, 1.15}},
    {"Jv20",   0,      M9(kI),           {256, 256, 256}, 0, {1.58, 1, 1.15}},
    {"Jv21",   0,      M9(kJ),           {153, 100, 171}},
    {"Jv22",   0,      M9(kJ),           {392, 256, 438}},
    {"Jv23",   0,      M9(kH),           {256, 256, 256}, 0, {1.58, 1, 1.15}},
    {"Jv23V2", 0,      M9(kH),           {256, 256, 256}, 0, {1.58, 1, 1.15}},
    {"Jv24",   0,      M9(kK),           {115, 100, 122}},
    {"Jv24V2", 0,      M9(kK),           {115, 100, 122}},
    {"Jv25",   0,      M9(kL),           {334, 256, 353}, 0, {kStep43, 1, kStep43}},
    {"Jv25V2", 0,      M9(kL),           {334, 256, 353}, 0, {kStep43, 1, kStep43}},
    {"Jv26",   0,      M9(kM),           {256, 256, 256}, 0, {1.31, 1, 1.46}},
    {"Jv27",   0,      M9(kN),           {256, 256, 256}, 0, {1.38, 1, 1.41}},
    {"Jv27V2", 0,      M9(kO),           {394, 256, 317}},
    {"Jv28",   0,      M9(kP),           {115, 100, 122}},
    {"Jv29",   0,      M9(kK),           {115, 100, 122}},
    {"Jv30",   0x6510, M9(kJv30At6510),  {334, 256, 353}, 0, {17.0 / 12, 1, kStep43}},
    {"Jv30",   0,      M9(kL),           {334, 256, 353}, 0, {17.0 / 12, 1, kStep43}},
    {"Jv31",   0,      M9(kH),           {256, 256, 256}, 0, {1.58, 1, 1.15}},
    {"Jv32",   0,      M9(kH),           {256, 256, 256}, 0, {1.58, 1, 1.15}},
    {"Jv33",   0,      M9(kH),           {256, 256, 256}, 0, {1.58, 1, 1.15}},
    {"Jv34",   0,      M9(kI),           {256, 256, 256}, 0, {1.56, 1, 1.515}},
    {"Jv10",   0,      M9(kCcd10),       {317, 256, 384}, 'A'},
    {"Jv10V2", 0,      M9(kCcd10),       {317, 256, 384}, 'A'},
    {"Jv10V3", 0,      M9(kCcd10),       {317, 256, 384}, 'A'},
    {"Jv13",   0,      M9(kCcd10),       {317, 256, 384}, 'A'},
    {"Jv14",   0,      M9(kCcd14),       {337, 221, 311}, 'B'},
    {"Jv36",   0,      M9(kCcd14),       {337, 221, 311}, 'B'},
    {"Jv36V2", 0,      M9(kCcd14),       {337, 221, 311}, 'B'},
    {"Jv15",   0,      M9(kCcd15),       {78, 50, 87}},
    {"Jv41",   0,      M9(kCcd15),       {78, 50, 87}},
    {"Jv41V2", 0,      M9(kCcd15),       {78, 50, 87}},
    {"Jv35",   0,      M9(kCcd35),       {352, 218, 305}, 'C'},
    {"Jv37",   0,      M9(kCcd37),       {360, 220, 278}, 'D'},
    {"Jv37V2", 0,      M9(kCcd37),       {360, 220, 278}, 'D'},
    {"Jv38",   0,      M9(kCcd38),       {368, 256, 371}, 'E'},
    {"Jv38V2", 0,      M9(kCcd38),       {368, 256, 371}, 'E'},
    {"Jv39",   0,      M9(kCcd39),       {379, 256, 343}, 'F'},
    {"Jv39V2", 0,      M9(kCcd39),       {379, 256, 343}, 'F'},
    {"Jv40",   0,      M9(kCcd40),       {397, 256, 371}, 'G'},
    {"Jv40V2", 0,      M9(kCcd40),       {397, 256, 371}, 'G'},
};
#undef M9
// clang-format on

}  // namespace

void Multiply3(const double a[9], const double b[9], double out[9]) {
  double m[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  std::copy(m, m + 9, out);
}

bool Invert3(const double m[9], double out[9]) {
  const double c00 = m[4] * m[8] - m[5] * m[7], c01 = m[5] * m[6] - m[3] * m[8], c02 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (std::fabs(det) < 1e-12) return false;
  const double r[9] = {c00,
                       m[2] * m[7] - m[1] * m[8],
                       m[1] * m[5] - m[2] * m[4],
                       c01,
                       m[0] * m[8] - m[2] * m[6],
                       m[2] * m[3] - m[0] * m[5],
                       c02,
                       m[1] * m[6] - m[0] * m[7],
                       m[0] * m[4] - m[1] * m[3]};
  for (int i = 0; i < 9; ++i) out[i] = r[i] / det;
  return true;
}

SensorColour ColourOfProduct(uint16_t productId, const char* modelCode) {
  SensorColour s;
  if (!modelCode) return s;
  const ColourFacts* f = nullptr;
  for (const ColourFacts& c : kFacts)
    if (std::strcmp(c.code, modelCode) == 0 && (c.productId == 0 || c.productId == productId)) {
      f = &c;
      break;
    }
  if (!f) return s;
  // The matrix as the camera applies it: each row summing to 1.
  double m[9];
  for (int r = 0; r < 3; ++r) {
    const double sum = f->matrix[3 * r] + f->matrix[3 * r + 1] + f->matrix[3 * r + 2];
    for (int c = 0; c < 3; ++c) m[3 * r + c] = f->matrix[3 * r + c] / (std::fabs(sum) > 1e-9 ? sum : 1);
  }
  if (!Invert3(m, s.crossTalk)) return SensorColour{};
  // A site's gain over green's at the start: the white balance's and the
  // gain conversion's fixed factor, which the device applies with the rest
  // of the site's analogue gain.
  double gain[3];
  for (int c = 0; c < 3; ++c) gain[c] = f->wb[c] / f->wb[1] * f->fixedGain[c] / f->fixedGain[1];
  const double most = std::max({1 / gain[0], 1.0, 1 / gain[2]});
  for (int c = 0; c < 3; ++c) s.response[c] = 1 / gain[c] / most;
  for (const ToneFacts& t : kTones) {
    if (t.name != f->tone) continue;
    const int xs[] = {t.zeros - 1, 16, 32, 64, 128, 192, 255}, ys[] = {0, t.at[0], t.at[1], t.at[2], t.at[3], t.at[4], 255};
    int table[256] = {};
    for (int x = t.zeros; x < 256; ++x) {
      int k = 0;
      while (k < 5 && x > xs[k + 1]) ++k;
      table[x] = static_cast<int>(std::lround(ys[k] + (ys[k + 1] - ys[k]) * double(x - xs[k]) / (xs[k + 1] - xs[k])));
    }
    // The code the table takes to each level: the first that reaches it.
    int x = 0;
    for (int v = 0; v < 256; ++v) {
      while (x < 255 && table[x] < v) ++x;
      s.code8[v] = static_cast<uint8_t>(x);
    }
    s.curved = true;
  }
  return s;
}

}  // namespace brivo::testing
