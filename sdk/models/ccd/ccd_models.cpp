#include "models/ccd/ccd_models.h"

#include "models/ccd/ccd_model_table.h"

#include <array>
#include <cmath>
#include <string>

namespace brivo {

namespace {

struct ToneShape {
  char name;
  uint8_t zeros;
  uint8_t at[5];  // the values at inputs 16, 32, 64, 128, 192
};
constexpr ToneShape kTones[] = {
    {'A', 12, {1, 16, 51, 114, 185}}, {'B', 12, {2, 20, 55, 117, 181}}, {'C', 2, {11, 27, 60, 121, 186}},
    {'D', 8, {7, 24, 58, 120, 185}},  {'E', 13, {1, 16, 52, 119, 185}}, {'F', 13, {1, 17, 53, 121, 188}},
    {'G', 11, {2, 16, 51, 119, 185}},
};

// The tone tables: the given leading zeros and values at 16, 32, 64, 128 and
// 192, 255 at 255, and the inputs between joined by straight lines (rounded),
// so each table is monotone from 0 to 255.
std::array<uint8_t, 256> MakeTone(const ToneShape& t) {
  std::array<uint8_t, 256> out{};
  const int xs[] = {t.zeros - 1, 16, 32, 64, 128, 192, 255};
  const int ys[] = {0, t.at[0], t.at[1], t.at[2], t.at[3], t.at[4], 255};
  for (int x = 0; x < 256; ++x) {
    if (x < t.zeros) continue;
    int k = 0;
    while (k < 5 && x > xs[k + 1]) ++k;
    const double f = static_cast<double>(x - xs[k]) / (xs[k + 1] - xs[k]);
    out[x] = static_cast<uint8_t>(std::lround(ys[k] + f * (ys[k + 1] - ys[k])));
  }
  return out;
}

}  // namespace

const CcdModelData* FindCcdModel(const char* code) {
  if (!code) return nullptr;
  for (const CcdModelData& m : kCcdModels)
    if (std::string(m.code) == code) return &m;
  return nullptr;
}

const uint8_t* CcdLinearTable(char name) {
  static const auto tables = [] {
    std::array<std::array<uint8_t, 256>, 7> t{};
    for (size_t i = 0; i < 7; ++i) t[i] = MakeTone(kTones[i]);
    return t;
  }();
  for (size_t i = 0; i < 7; ++i)
    if (kTones[i].name == name) return tables[i].data();
  return nullptr;
}

}  // namespace brivo
