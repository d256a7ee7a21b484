// The colour and tone half of the engine (engine.h has its conventions): grey scale, negative, one channel
// removed or kept, brightness, contrast, gamma, tone curves, colour adjustment in four models, highlights and
// shadows, automatic and manual level stretches, black and white by a threshold, histograms.
//
// Palette images (1, 4, 8 bits) change their colour table and keep their indexes unless a function says
// otherwise; DibAdjustColor, DibAdjustHms and DibGamma treat every image with a non-zero colour count as a
// palette image. 24-bit images change their pixels. Per-level work goes through 256-entry tables.
#pragma once

#include <cstdint>

#include "image/dib.h"

// Palette: the table becomes grey (59 G + 30 R + 11 B) / 100. 24 bits: a new 8-bit grey image (slot).
int DibToGrey(void** slot);
// 255 - v for the table, the 24-bit and 32-bit colour bytes (not the fourth), M - v for 30..48-bit samples.
int DibInvert(void* dib);
// Channel 1 red, 2 green, 3 blue becomes 0 (table, 24, 32 and 30..48 bits).
int DibFilterColor(void* dib, int channel);
// Keeps one channel: the table's other two become 0; a 24-bit image becomes an 8-bit image of that channel
// with a ramp in its colour (slot).
int DibExtractColor(void** slot, int channel);
// Amounts -150..150; 0 changes nothing.
void DibBrightness(void* dib, int amount);
void DibContrast(void* dib, int amount);
// 255 (i / 255)^x rounded; 0 (and no change) for an exponent within 1e-8 of 1.
int DibGamma(void* dib, double exponent);
// Tables: [0] all channels, [1] red, [2] green, [3] blue; the low byte of each entry is the output level.
int DibApplyCurves(void* dib, const int32_t tables[4][256]);

// 0 RGB, 1 CMYK, 2 HSI, 3 HLS.
enum ColorAdjustMode { kAdjustRgb = 0, kAdjustCmyk = 1, kAdjustHsi = 2, kAdjustHls = 3 };
int DibAdjustColor(void* dib, int mode, double c1, double c2, double c3);
// Highlights (channel sum above 510), midtones (applied as a second shadow step) and shadows (sum at most
// 254), -100..100 each; 0 when all three are 0.
int DibAdjustHms(void* dib, int highlight, int midtone, int shadow);
void DibAdjustHighlights(void* dib, int amount);
void DibAdjustShadows(void* dib, int amount);

// low..high stretched to 0..255; high is raised by one (and written back) when it equals low.
int DibStretchRange(void* dib, int& low, int& high);
// The common stretch between the 0.5 % and 99.5 % levels; writes them back.
int DibAutoRange(void* dib, int& low, int& high);
// Each channel stretched between its own clip levels (fractions of the samples below and at most).
int DibAutoLevel(void* dib, double lowFraction, double highFraction);
// One stretch for all channels; palette images take the index nearest to each stretched colour. 0 when the
// levels coincide.
int DibAutoContrast(void* dib, double lowFraction, double highFraction);
// A new 1-bit black and white image of luminance 0.3 R + 0.59 G + 0.11 B against the threshold (slot).
int DibThresholdToMono(void** slot, int threshold);
// Counts of channel 1 red, 2 green, 3 blue or 4 luminance ((11 B + 59 G + 30 R) / 100); the image is only
// read.
int DibHistogram(const void* dib, int32_t counts[256], int channel);
// The luminance level that splits the pixels in half (the automatic threshold).
int DibMedianLevel(const void* dib);

// A colour with its hue, saturation and lightness, computed once on first use.
struct HslColor {
  uint32_t color = 0;  // COLORREF: red in the low byte
  float hue = 0;       // degrees
  float saturation = 0;
  float lightness = 0;
  bool computed = false;
  void Compute();
};
int HslChannelValue(float m1, float m2, float hue);
