// SSE4.1 body of the 8-bit matrix cases of the colour step.
#include "kernels/color_bodies.h"

#if defined(__SSE4_1__)
#include "kernels/color_matrix_simd.h"
#endif

namespace brivo::color_detail {

#if defined(__SSE4_1__)
void MatrixByteSse41(const MatrixJobByte& job) { MatrixBody(job); }
#else
void MatrixByteSse41(const MatrixJobByte&) {}
#endif

}  // namespace brivo::color_detail
