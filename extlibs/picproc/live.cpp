#include "live.h"

namespace picproc {

// The sessions come with the live focus stacking and stitching; until then a frame goes nowhere.
void StitchFrameSink(void*, const void*, int, int, int, int) {}
void EdfFrameSink(void*, const void*, int, int, int, int) {}

}  // namespace picproc
