// Auto exposure: keeps the mean brightness of the AE window near the target
// by changing exposure time and gain, with a bracketing search that moves
// every third frame. It runs on the grabber thread for each raw frame and
// changes only the pipeline's exposure state; the grabber's hand-over then
// sends what changed to the device.
//
// Policies: 0 time only; 1 time first, gain once the time is at its maximum;
// 2 gain only; 3 gain first, time once the gain is at its maximum.
#pragma once

#include <cstdint>

#include "pipeline/pipeline.h"

namespace brivo {

// Brightness of the AE window of a raw frame (0..255, a mean of 0 counting
// as 1), or -1 when the frame gives none: a format without a measurement, a
// window outside the region, or an empty window. `raw` holds the frame's
// samples (bytes, or 16-bit samples on the 16-bit instance), followed by the
// device's statistics block on a camera with an ISP.
int32_t PL_AeBrightness(const PipeLineBase* pl, const void* raw, const PLRect* roi);

// One AE step for a raw frame: measures it and, under the settings mutex,
// corrects the ranges, then every third frame moves the search.
void PL_AutoExposure(PipeLineBase* pl, const void* raw, const PLRect* roi);

// The step after the measurement (tests drive it with chosen brightness).
void PL_AutoExposureStep(PipeLineBase* pl, int32_t nBri);

// True when the search must restart from the current point. Caller holds the
// settings mutex.
bool PL_AeConditionChanged(const PipeLineBase* pl, int32_t nBri, int policy);
// Next time and gain from the reference points of the current state. Caller
// holds the settings mutex; time and gain come in as the current values.
void PL_AeNextExposure(const PipeLineBase* pl, uint32_t* time, uint16_t* gain, int policy);
// Restarts the search from the current point; true when it set time or gain
// itself (the step ends). Caller holds the settings mutex.
bool PL_AeRestart(PipeLineBase* pl, int32_t nBri, int policy, uint32_t* time, uint16_t* gain);

// The grabber's hand-over after PL_AutoExposure: when time or gain differ
// from the last applied ones, records them and calls the pipeline's exposure
// callback (the helper's ExpoProcBoth); when nothing changed and the search
// has just come to rest (aeStatus was `statusBefore`, now 0), the next frame
// is evaluated at once. True when the callback ran.
bool PL_AeHandOver(PipeLineBase* pl, int32_t statusBefore);

// What the grabber runs per raw frame while auto exposure is on and the
// camera is not in trigger mode: the step and the hand-over.
void PL_AutoExposureFrame(PipeLineBase* pl, const void* raw, const PLRect* roi);

}  // namespace brivo
