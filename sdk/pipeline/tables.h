// Derived state of the pipeline: window conversion, the recompute after a
// reconfiguration, the colour, tone and level-range tables with their
// setters, the computed curves, and the small shared routines (Bayer origin
// shift, output-size fitting, histogram normalisation, the exposure helpers).
//
// Table builders compute into buffers of their own without holding any lock
// a frame needs, then take the pipeline's frame lock only to swap the new
// tables in (a vector swap), so a frame sees a whole old or a whole new table
// and waits at most for the swap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/pipeline.h"

namespace brivo {

// Window conversion between fractions (1/10,000,000 of the processing image)
// and processing pixels.
void FractionToRect(const PipeLineBase* pl, PLRect* out, const PLRect& fraction);
void RectToFraction(PLRect* out, const PipeLineBase* pl, const PLRect& pixels);

// Everything derived from the settings: the pixel windows, the white-balance
// gains (from the record's words when gainsFromSettings, in RGB-gain mode),
// then the level-range, white-balance, colour and tone tables and the
// vignetting tables when vignetting is on.
void PL_UpdateColor(PipeLineBase* pl, bool gainsFromSettings);

// Table builders (the pipeline's virtual Calc*/Update* members call these).
// Level range: the four tables, grey first, then the colours in output byte
// order (R, G, B, or B, G, R for BGR output).
template <typename T>
void PL_CalcLevelRangeLut(PipeLine<T>& pl);
// White balance: the three tables and the tables-active flag from the gains
// and initial gains; hands the gains to a camera with an ISP.
template <typename T>
void PL_CalcWhiteBalanceLut(PipeLine<T>& pl);
// Hue/saturation matrix and the combined matrix (HSB x colour matrix, 1/16384
// units); hands the combined matrix to a camera with an ISP.
template <typename T>
void PL_CalcHsbMatrix(PipeLine<T>& pl);
// Tone table from contrast, brightness and gamma, or the ISP's table.
template <typename T>
void PL_UpdateToneCurveLut(PipeLine<T>& pl);
// Vignetting tables for the processing size.
template <typename T>
void PL_CalcVignetTable(PipeLine<T>& pl);
// The computed tone curves from the pipeline's three curve parameters: 256
// entries, and one entry per value of the widest raw depth above 8 bits.
template <typename T>
void PL_BuildComputedCurves(PipeLine<T>& pl);

// The HSB matrix of a hue (degrees) and saturation (128 neutral), row-major.
void HsbMatrix(int32_t hue, int32_t saturation, double out[9]);

// The combined fixed-point colour matrix as nine doubles.
void PL_MatrixFromFixed(const PipeLineBase* pl, double out[9]);

// ---- setters of the property operations. Each returns false only without a
// pipeline; out-of-range values are clamped.
struct PLHsb {
  int32_t hue;
  int32_t saturation;
  int32_t brightness;
};
bool PL_SetContrastGamma(PipeLineBase* pl, int32_t contrast, int32_t gamma);
// Nothing changes on a monochrome camera or when all three equal the stored
// values; the tone table follows a brightness change.
bool PL_SetHSB(PipeLineBase* pl, const PLHsb& hsb);
bool PL_GetHSB(const PipeLineBase* pl, PLHsb* out);
bool PL_SetVignet(PipeLineBase* pl, double amount, double midPoint);
// Stores the level range per channel (low < high, else 0 and 255) and, unless
// the device has its own, rebuilds the level tables.
void PL_SetLevelRange(PipeLineBase* pl, const uint8_t low[4], const uint8_t high[4]);

// ---- small shared routines
// Bayer pattern index (0 GBRG, 1 RGGB, 2 BGGR, 3 GRBG) seen from an origin
// moved by the offsets.
int ShiftBayerPattern(int pattern, int32_t dx, int32_t dy);

// Fits a processed 8-bit-sample image of procW x procH pixels to outW x outH
// by integer factors: shrinks the width by averaging, pads a narrower image
// with black, stretches the height by repeating and blending rows, and cuts
// extra rows. Rows are padded to 4 bytes. `first` and `second` must each
// hold max(outW, procW) x max(outH, procH) pixels; the processed image comes
// in `second`. Returns the buffer that holds the result (the caller reads
// outH rows of it).
uint8_t* FitOutputSize(int32_t outW, int32_t outH, int32_t procW, int32_t procH, uint8_t* first, uint8_t* second,
                       int bytesPerPixel);

// count / (width * height) into all four arrays (zeros for an empty image).
void NormalizeHistogram(const uint64_t counts[256], int32_t width, int32_t height, float y[256], float r[256],
                        float g[256], float b[256]);

// sRGB encoding of a linear value, clamped to 0..1.
double LinearToSrgb(double x);
// Computed logarithmic tone curves: white point W, strength S, black point B
// (in units of W / 255). The wide one fills 2^bits entries, for 9..16 bits.
void PL_CalcComputedCurve8(uint8_t table[256], double white, double strength, double black);
void PL_CalcComputedCurveWide(int bits, uint16_t* table, double white, double strength, double black);

// ---- exposure
// Clamps to the model range and stores the time as the settings value and the
// last applied one, restarting the search. 1, or 0 without a pipeline.
int PL_SetExpoTime(PipeLineBase* pl, uint32_t time);
// Anti-flicker rounding to whole half mains periods (unchanged for DC). The
// caller holds the settings mutex or owns the pipeline alone.
uint32_t PL_FlickerRoundExpoTime(const PipeLineBase* pl, uint32_t time);
// The upper limits of auto exposure within the model's range.
void PL_SetAeMaxTimeGain(PipeLineBase* pl, uint32_t maxTime, uint16_t maxGain);
// The lower limits of auto exposure the application set, above the model's minimum.
void PL_SetAeMinTimeGain(PipeLineBase* pl, uint32_t minTime, uint16_t minGain);

}  // namespace brivo
