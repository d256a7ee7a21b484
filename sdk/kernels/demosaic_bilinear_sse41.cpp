/*
 * Gives 8-bit interior rows to the SSE4.1 body when the build targets it, and otherwise leaves
 * them, like 16-bit rows, to the scalar body. Both entry points set begin to 2 and return the
 * first column left over.
 */
#include "kernels/demosaic_bilinear.h"

#if defined(__SSE4_1__)
#include "kernels/demosaic_bilinear_simd.h"
#endif

namespace brivo {

int BilinearRowSse41Byte(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, uint8_t* out, int width,
                         BilinearRowKind kind, int* begin) {
  *begin = 2;
#if defined(__SSE4_1__)
  return BilinearRow8Kind(up, mid, dn, out, width, kind);
#else
  (void)up, (void)mid, (void)dn, (void)out, (void)width, (void)kind;
  return 2;
#endif
}

// 16-bit rows on this path stay with the scalar body.
int BilinearRowSse41Ushort(const uint16_t*, const uint16_t*, const uint16_t*, uint16_t*, int, BilinearRowKind,
                           int* begin) {
  *begin = 2;
  return 2;
}

}  // namespace brivo
