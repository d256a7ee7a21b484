// Flip, rotation and negative: the last step of the pipeline, in place on the
// output image (processed layout, all n samples of a pixel move together).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace brivo {

constexpr int kFlipHorizontal = 1;
constexpr int kFlipVertical = 2;
constexpr uint32_t kProcessNegative = 0x01;
constexpr uint32_t kProcessRotate90 = 0x08;
constexpr uint32_t kProcessRotate180 = 0x10;
constexpr uint32_t kProcessRotate270 = 0x20;

void FlipByte(int flipFlags, int width, int height, uint8_t* image, int spp);
void FlipUshort(int flipFlags, int width, int height, uint16_t* image, int spp);
void FlipVerticalByte(int width, int height, uint8_t* image, int spp);
void FlipVerticalUshort(int width, int height, uint16_t* image, int spp);

// The turned image (height wide, width high, rows padded for the new width)
// replaces the image; scratch holds a copy of the input on the way.
void Rotate90Byte(uint8_t* image, uint8_t* scratch, int width, int height, int spp);
void Rotate270Byte(uint8_t* image, uint8_t* scratch, int width, int height, int spp);
void Rotate90Ushort(uint16_t* image, uint16_t* scratch, int width, int height, int spp);
void Rotate270Ushort(uint16_t* image, uint16_t* scratch, int width, int height, int spp);
void Rotate180Byte(uint8_t* image, int width, int height, int spp);
void Rotate180Ushort(uint16_t* image, int width, int height, int spp);

// Bytes of a processed image.
size_t ImageBytes(int width, int height, int spp, size_t sampleBytes);

// The pipeline's rotation scratch buffer: allocated on first need, grown when
// a larger image arrives, kept until the pipeline goes.
struct RotateBuffer {
  std::unique_ptr<uint8_t[]> data;
  size_t bytes = 0;
  uint64_t allocations = 0;
};

// What PL_FlipNegative reads from the pipeline.
struct FlipParams {
  int flipFlags = 0;          // kFlipHorizontal | kFlipVertical
  uint32_t processFlags = 0;  // kProcessNegative, kProcessRotate*
  int bits = 8;               // bit depth of 16-bit samples (negative)
  int spp = 3;
  bool output16 = false;  // the output image holds 16-bit samples
  // Output size and the second image size: the scratch buffer holds the
  // largest of them in either orientation.
  int outputWidth = 0;
  int outputHeight = 0;
  int secondWidth = 0;
  int secondHeight = 0;
  // Bytes the output buffer holds; 0 means as many as the image needs in
  // either orientation. A turn whose result would not fit is skipped.
  size_t outputCapacity = 0;
  RotateBuffer* rotate = nullptr;
};

// Makes the scratch buffer hold at least the pipeline's sizes and the given
// image (sampleBytes per sample); nullptr when it cannot be allocated.
uint8_t* AllocRotateBuffer(FlipParams& pl, size_t sampleBytes, size_t atLeast = 0);

// Flip, then negative, then rotation (90, 180 or 270, the first bit set), on
// output (8-bit samples, or 16-bit with output16) and on extra16 (16-bit),
// each when present. With a 90 or 270 turn the images are height wide after.
template <typename T>
void PL_FlipNegative(FlipParams& pl, void* output, uint16_t* extra16, int width, int height);

}  // namespace brivo
