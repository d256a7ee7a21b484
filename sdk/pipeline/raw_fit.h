// Raw samples of a frame read at another size than the camera outputs (the
// binned modes of the field-interlaced CCDs read 2048 x 240 for a 640 x 480
// image): fitted to the output size with the geometry the output stage gives
// the processed image, moving whole 2x2 cells so the mosaic keeps its pattern.
#pragma once
#include <cstdint>

namespace brivo {

// Width: shrunk by the whole factor procW / outW from (procW mod outW) / 2 in,
// or padded with zeros; height: stretched by the whole factor outH / procH, or
// the first outH rows. bytesPerSample is 1 or 2; src and dst do not overlap.
void FitRawOutputSize(const uint8_t* src, int32_t procW, int32_t procH, uint8_t* dst, int32_t outW, int32_t outH,
                      int bytesPerSample);

}  // namespace brivo
