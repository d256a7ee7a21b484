// The library's start and its error texts.
#include "internal.h"
#include "live.h"

using namespace picproc;

extern "C" {

PICPROC_API int ipex_init(const IpexAllocator* allocator, IpexFrameSink table[IPEX_SINK_COUNT]) {
  SetAllocator(allocator);
  if (table) {
    table[IPEX_SINK_STITCH] = &StitchFrameSink;
    table[IPEX_SINK_EDF] = &EdfFrameSink;
  }
  return IPEX_OK;
}

PICPROC_API const char* ipex_last_error(void) { return LastError(); }

}  // extern "C"
