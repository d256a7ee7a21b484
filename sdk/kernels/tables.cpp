/*
 * Fills lookup tables that replace per-pixel multiplications with one read per byte value.
 */
#include "kernels/tables.h"

namespace brivo {

double LumaR[256];
double LumaG[256];
double LumaB[256];
int16_t LumaRInt[256];
int16_t LumaGInt[256];
int16_t LumaBInt[256];

int32_t YuvLuma[256];
int32_t YuvChroma1596[256];
int32_t YuvChroma0813[256];
int32_t YuvChroma0391[256];
int32_t YuvChroma2018[256];

void InitLumaTables() {
  for (int i = 0; i < 256; ++i) {
    LumaR[i] = i * 0.299;
    LumaG[i] = i * 0.587;
    LumaB[i] = i * 0.114;
    // Each channel is truncated separately, so white adds up to 76 + 149 + 29 = 254, not 255.
    LumaRInt[i] = static_cast<int16_t>(LumaR[i]);
    LumaGInt[i] = static_cast<int16_t>(LumaG[i]);
    LumaBInt[i] = static_cast<int16_t>(LumaB[i]);
  }
}

namespace {
// The cast drops the fraction toward zero, also for negative products: 1.164 * -16 = -18.6 gives
// -18, where floor would give -19.
int32_t TruncProduct(float factor, int v) { return static_cast<int32_t>(static_cast<long double>(factor) * v); }
}  // namespace

void InitYuvToRgbTables() {
  for (int k = 0; k < 256; ++k) {
    YuvLuma[k] = TruncProduct(1.164f, k - 16);
    YuvChroma1596[k] = TruncProduct(1.596f, k - 128);
    YuvChroma0813[k] = TruncProduct(0.813f, k - 128);
    YuvChroma0391[k] = TruncProduct(0.391f, k - 128);
    YuvChroma2018[k] = TruncProduct(2.018f, k - 128);
  }
}

}  // namespace brivo
