// Bilinear demosaic bodies (internal to the kernels).
//
// A row of the interior is one of four kinds: green at even or at odd
// columns, and the channel (0 or 2) that the row's red or blue site fills.
// Every body below computes the same values; the SIMD bodies do the bulk of a
// row and the scalar body finishes it.
#pragma once

#include <cstdint>

#include "kernels/demosaic.h"

namespace brivo {

// The border treatment as the rule states it, neighbour by neighbour through
// the site table: the reference every faster border is held to. Raw rows
// y0 .. y1 - 1.
template <typename T>
void DemosaicBorderReference(int pattern, const uint8_t* site, RawRows<T> in, T* out, int width, int height, int bits,
                             int spp, bool upsideDown, int y0, int y1);

// The border of raw rows y0 .. y1 - 1: the reference on the scalar path; on
// the SIMD paths the two inner border rows go through the SIMD row bodies and
// the rest through per-position code (same bytes).
template <typename T>
void BilinearBorder(int pattern, const uint8_t* site, RawRows<T> in, T* out, int width, int height, int bits, int spp,
                    bool upsideDown, int y0, int y1);

// Raw rows y0 .. y1 - 1 of the interior; rows outside 2 .. height - 3 are
// left out. stream: the output will not be read soon (see BilinearRowKind).
template <typename T>
void BilinearInterior(int pattern, const uint8_t* site, int width, int height, RawRows<T> in, T* out, int spp,
                      bool upsideDown, int y0, int y1, bool stream = false);

// Orders stores past the caches before the stores that follow (a no-op off
// x86).
void StoreFence();

// One row of columns 2 .. width-3: up, mid and dn are raw rows y-1, y, y+1;
// out is the output row (pixel 0). A SIMD body does columns *begin .. (the
// result) - 1, both even, and the scalar body the columns before and after.
struct BilinearRowKind {
  bool greenFirst;  // green at even columns
  int cr;           // channel of the row's red or blue site (0 or 2)
  int spp;          // 3 or 4
  // Rows 1 and height-2 belong to the border: a green site keeps its own
  // green, and the means are limited to max.
  bool border = false;
  unsigned max = 0;
  // The output will not be read soon (a whole frame beyond the caches): the
  // body may store past the caches, and the caller fences the stores.
  bool stream = false;
};

using BilinearRowByteFn = int (*)(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, uint8_t* out, int width,
                                  BilinearRowKind kind, int* begin);
using BilinearRowUshortFn = int (*)(const uint16_t* up, const uint16_t* mid, const uint16_t* dn, uint16_t* out,
                                    int width, BilinearRowKind kind, int* begin);

int BilinearRowSse41Byte(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, uint8_t* out, int width,
                         BilinearRowKind kind, int* begin);
int BilinearRowSse41Ushort(const uint16_t* up, const uint16_t* mid, const uint16_t* dn, uint16_t* out, int width,
                           BilinearRowKind kind, int* begin);
int BilinearRowAvx2Byte(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, uint8_t* out, int width,
                        BilinearRowKind kind, int* begin);
int BilinearRowAvx2Ushort(const uint16_t* up, const uint16_t* mid, const uint16_t* dn, uint16_t* out, int width,
                          BilinearRowKind kind, int* begin);

}  // namespace brivo
