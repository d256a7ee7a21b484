// What the no-handle exports reach inside the library: opening, firmware
// update and the stand-alone image functions.
#pragma once
#include "brivo/pylvex.h"

namespace brivo {

// Opens a camera by its id string ("@", "$" or an enumerated id, with
// parameters after ";"); null when it cannot be opened.
IPylvex* OpenCamera(const char* id);
IPylvex* OpenCameraByIndex(unsigned index);

HRESULT UpdateFirmware(const char* camId, const char* filePath, PylvexProgressCallback fn, void* ctx);

HRESULT DeBayerV2(uint32_t fourcc, int32_t w, int32_t h, const void* input, void* output, uint8_t bitDepth,
                  uint8_t bitCount);
void DeBayer(uint32_t fourcc, int32_t w, int32_t h, const void* input, void* output, uint8_t bitDepth);
double CalcClarityFactor(const void* image, int32_t bits, uint32_t width, uint32_t height);
void AwbOnceStandalone(uint32_t fourcc, int32_t w, int32_t h, const void* input, uint8_t bitDepth, int32_t gain[3]);

}  // namespace brivo
