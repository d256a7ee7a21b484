// The row kernels for processors with AVX2 (this file is compiled with -mavx2, without FMA: the floating
// expressions stay as written).
#define ROWS_NAMESPACE avx2
#define ROWS_NAME "avx2"
#define ROWS_VECTOR_BYTES 32
#include "imageops/rows_body.h"
