// Any image file, with the blocks that travel with it (texts, attached data, resolution): every reader, whole
// and reduced as its rows come (every image above the bound is reduced here).
#include <cstddef>
#include <cstdint>

#include "picfile_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  picfile::limits().maxPixels = 1u << 22;
  picfile::limits().maxBlock = 64u << 20;
  PicFileInfo info{};
  info.metadataRequest = 1;
  void* dib = PicFile_OpenMemory(data, size, &info);
  if (dib) {
    // What was read can be written again.
    uint64_t n = 0;
    PicFileInfo out{};
    PicFile_Free(PicFile_SaveMemory(dib, PICFILE_PNG, &out, &n));
  }
  PicFile_Free(dib);
  PicFile_Free(info.metadata);
  PicFile_Free(info.textBlock);
  picfile::limits().reduceAbove = 0;
  PicFileFacts facts{};
  PicFile_Free(PicFile_OpenReduced(data, size, 7, 5, &facts, nullptr));
  picfile::limits().reduceAbove = uint64_t{16} << 20;
  return 0;
}
