// BMP files come from anywhere: the reader must refuse what it cannot hold and never read past the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "picfile_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  picfile::limits().maxPixels = 1u << 22;
  picfile::limits().maxBlock = 64u << 20;
  PicFileInfo info{};
  info.metadataRequest = 1;
  void* dib = picfile::ReadBmp(data, size, &info);
  std::free(dib);
  std::free(info.metadata);
  std::free(info.textBlock);
  return 0;
}
