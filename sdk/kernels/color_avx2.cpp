// AVX2 build of the 16-byte body of the 8-bit matrix cases of the colour step.
#include "kernels/color_bodies.h"

#if defined(__AVX2__)
#include "kernels/color_matrix_simd.h"
#endif

namespace brivo::color_detail {

#if defined(__AVX2__)
void MatrixByteAvx2(const MatrixJobByte& job) { MatrixBody(job); }
#else
void MatrixByteAvx2(const MatrixJobByte&) {}
#endif

}  // namespace brivo::color_detail
