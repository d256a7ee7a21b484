// The live sessions' frame entries (the table of ipex_init).
#pragma once

namespace picproc {

void StitchFrameSink(void* session, const void* pixels, int width, int height, int bitsPerChannel, int flags);
void EdfFrameSink(void* session, const void* pixels, int width, int height, int bitsPerChannel, int flags);

}  // namespace picproc
