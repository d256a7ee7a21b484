// Derived state of the pipeline: window conversion, the recompute after a
// reconfiguration, the colour and tone table builders, the exposure helpers
// the settings operations need.
#pragma once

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

// Table builders. These bodies keep the tables the pipeline was created with
// (identity); the colour and tone chain replaces them.
template <typename T>
void PL_CalcLevelRangeLut(PipeLine<T>& pl);
template <typename T>
void PL_CalcWhiteBalanceLut(PipeLine<T>& pl);
template <typename T>
void PL_CalcHsbMatrix(PipeLine<T>& pl);
template <typename T>
void PL_UpdateToneCurveLut(PipeLine<T>& pl);
template <typename T>
void PL_CalcVignetTable(PipeLine<T>& pl);
// The computed tone curves from the helper's three curve parameters; this
// body leaves them as identity.
template <typename T>
void PL_BuildComputedCurves(PipeLine<T>& pl);
// One worker's band of the colour stage; this body does nothing.
template <typename T>
void PL_ProcessBand(PipeLine<T>& pl, uint32_t worker);
// The combined fixed-point colour matrix as nine doubles.
void PL_MatrixFromFixed(const PipeLineBase* pl, double out[9]);
// Stores the level range per channel (low < high, else 0 and 255) and, unless
// the device has its own, rebuilds the level tables.
void PL_SetLevelRange(PipeLineBase* pl, const uint8_t low[4], const uint8_t high[4]);

// Exposure.
// Clamps to the model range and stores the time as the settings value and the
// last applied one, restarting the search. 1, or 0 without a pipeline.
int PL_SetExpoTime(PipeLineBase* pl, uint32_t time);
// Anti-flicker rounding to whole half mains periods (unchanged for DC).
uint32_t PL_FlickerRoundExpoTime(const PipeLineBase* pl, uint32_t time);
// The upper limits of auto exposure within the model's range.
void PL_SetAeMaxTimeGain(PipeLineBase* pl, uint32_t maxTime, uint16_t maxGain);

}  // namespace brivo
