// Vignetting correction: a radial gain (cos^4 law) applied to the luminance.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brivo {

struct VignetParams {
  double amount = 0.0;    // radians; >= 0 brightens the corners, < 0 darkens them
  double midpoint = 0.0;  // 0..0.25 of the corner radius keeps gain 1
  int spp = 3;            // samples per pixel of the image (1 treats grey)
};

// Entries of the gain table for a W x H image: every radius 0..round(R),
// R = sqrt((W/2)^2 + (H/2)^2), so the corner radius is always covered.
size_t VignetGainTableSize(int width, int height);

// radius: width * height entries; gain: VignetGainTableSize entries.
void PL_CalcVignetTable(const VignetParams& pl, int width, int height, int32_t* radius, double* gain);
// Its two halves: the radius table depends on the size alone, the gain table
// on the amount and the mid point too.
void PL_CalcVignetRadius(int width, int height, int32_t* radius);
void PL_CalcVignetGain(const VignetParams& pl, int width, int height, double* gain);

// Rows of an image of the given width whose first pixel has radius-table
// entry radius[0] (a band passes the table from its first pixel on). Nothing
// happens when a table is missing.
void ApplyVignetRgbByte(const VignetParams& pl, uint8_t* image, int width, int rows, const int32_t* radius,
                        const double* gain, int bits);
void ApplyVignetBgrByte(const VignetParams& pl, uint8_t* image, int width, int rows, const int32_t* radius,
                        const double* gain, int bits);
void ApplyVignetRgbUshort(const VignetParams& pl, uint16_t* image, int width, int rows, const int32_t* radius,
                          const double* gain, int bits);
void ApplyVignetBgrUshort(const VignetParams& pl, uint16_t* image, int width, int rows, const int32_t* radius,
                          const double* gain, int bits);

}  // namespace brivo
