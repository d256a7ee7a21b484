// The row kernels for every x86-64 processor.
#define ROWS_NAMESPACE base
#define ROWS_NAME "baseline"
#define ROWS_VECTOR_BYTES 16
#include "imageops/rows_body.h"
