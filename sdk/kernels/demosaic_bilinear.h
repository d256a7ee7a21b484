// Bilinear interior of the demosaic (internal to the kernels).
//
// A row of the interior is one of four kinds: green at even or at odd
// columns, and the channel (0 or 2) that the row's red or blue site fills.
// Every body below computes the same values; the SIMD bodies do the bulk of a
// row and the scalar body finishes it.
#pragma once

#include <cstdint>

namespace brivo {

// Raw rows y0 .. y1 - 1 of the interior; rows outside 2 .. height - 3 are
// left out.
void BilinearInterior(int pattern, const uint8_t* site, int width, int height, const uint8_t* in, uint8_t* out, int spp,
                      bool upsideDown, int y0, int y1);
void BilinearInterior(int pattern, const uint8_t* site, int width, int height, const uint16_t* in, uint16_t* out,
                      int spp, bool upsideDown, int y0, int y1);

// One interior row from column x0 (even, at least 2) to width-3: up, mid and
// dn are raw rows y-1, y, y+1; out is the output row (pixel 0). SIMD bodies
// return the even column where they stopped; the scalar body takes it from
// there.
struct BilinearRowKind {
  bool greenFirst;  // green at even columns
  int cr;           // channel of the row's red or blue site (0 or 2)
  int spp;          // 3 or 4
};

using BilinearRowByteFn = int (*)(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, uint8_t* out, int width,
                                  BilinearRowKind kind);
using BilinearRowUshortFn = int (*)(const uint16_t* up, const uint16_t* mid, const uint16_t* dn, uint16_t* out,
                                    int width, BilinearRowKind kind);

int BilinearRowSse41Byte(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, uint8_t* out, int width,
                         BilinearRowKind kind);
int BilinearRowSse41Ushort(const uint16_t* up, const uint16_t* mid, const uint16_t* dn, uint16_t* out, int width,
                           BilinearRowKind kind);
int BilinearRowAvx2Byte(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, uint8_t* out, int width,
                        BilinearRowKind kind);
int BilinearRowAvx2Ushort(const uint16_t* up, const uint16_t* mid, const uint16_t* dn, uint16_t* out, int width,
                          BilinearRowKind kind);

}  // namespace brivo
