// White balance and black balance on the pipeline side: the two white-balance
// modes (temperature/tint, RGB gains), the initial gains, the black-balance
// limit and the one-shot requests with their completions.
//
// The Balance* functions are the bodies of the camera's property operations
// after the checks that only the camera object can make. They take the
// camera's pipeline helper; the pipeline used is the helper's (the 8-bit one
// when it exists, else the 16-bit one). The frame chain serves the one-shot
// requests (PipeLineBase::wbInitRequest, bbInitRequest) on the next frame and
// reports through the pipeline's callback table, which reaches the camera
// object through the completion slots these requests fill.
#pragma once

#include <cstdint>

#include "brivo/pylvex.h"
#include "pipeline/helper.h"
#include "pipeline/pipeline.h"

namespace brivo {

// True in temperature/tint mode, false in RGB-gain mode (fixed at open).
bool TempTintMode(const PLHlperBase& helper);

// Largest black-balance value accepted: 256, or with a wide raw format of the
// model and a wide current format 1024 (10-bit), 4096 (12-bit), 16384
// (14-bit), else 65536.
uint32_t BlackBalanceLimit(uint64_t modelFlags, uint8_t format);

// Pipeline operations (no checks of mode or colour).
// Stores temperature and tint, derives the gains, rebuilds the tables and
// records both in the settings store.
void PL_SetWhiteBalanceTempTint(PipeLineBase* pl, int32_t temperature, int32_t tint);
// RGB gains -127..127 (clamped), kept as value + 128; rebuilds the tables and
// records the clamped values in the settings store.
void PL_SetWhiteBalanceGain(PipeLineBase* pl, const int32_t gains[3]);

// Property operations.
HRESULT BalancePutTempTint(PLHlperBase& helper, int32_t temperature, int32_t tint);
HRESULT BalanceGetTempTint(PLHlperBase& helper, int32_t* temperature, int32_t* tint);
HRESULT BalancePutWhiteBalanceGain(PLHlperBase& helper, const int32_t gains[3]);
HRESULT BalanceGetWhiteBalanceGain(PLHlperBase& helper, int32_t gains[3]);
HRESULT BalancePutInitWBGain(PLHlperBase& helper, const uint16_t gains[3]);
HRESULT BalancePutBlackBalance(PLHlperBase& helper, const uint16_t offsets[3]);
HRESULT BalanceGetBlackBalance(PLHlperBase& helper, uint16_t offsets[3]);

// One-shot requests. The camera object first checks what is its own (a
// monochrome model for AwbOnce, a started camera) and stores the caller's
// callback and context; these then check the mode, fill the helper's
// completion slot with the camera's notification, check for a pipeline and
// set the request. The white request is set only on a colour camera, so a
// monochrome AwbInit succeeds and never reports.
HRESULT BalanceAwbInit(PLHlperBase& helper, PylvexImplCallback* camera);
HRESULT BalanceAwbOnce(PLHlperBase& helper, PylvexImplCallback* camera);
HRESULT BalanceAbbOnce(PLHlperBase& helper, PylvexImplCallback* camera);

}  // namespace brivo
