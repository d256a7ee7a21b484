// Any image file, with the blocks that travel with it (texts, attached data, resolution): every reader.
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
  return 0;
}
