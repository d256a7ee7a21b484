// The message and command numbers of the camera area (its dialogs' own; those of the main frame are the
// shell's ids).
#pragma once

#include "platform/win32.h"

namespace camera_ids {

// ---- to the white- and black-balance dialogs, posted from the camera library's threads ----
constexpr UINT kMsgTempTint = 1025;  // wParam temperature, lParam tint of a one-push white balance
constexpr UINT kMsgGains = 1026;     // a white balance by gains was done
constexpr UINT kMsgBlack = 1027;     // a black balance was done
// ---- to the camera dialogs ----
constexpr UINT kMsgExposureChanged = 1125;     // the camera's exposure callback (capture and trigger panels)
constexpr UINT kMsgOutputFormatChanged = 1129;  // the output format changed (black level, balances, flat field)
constexpr UINT kMsgPreciseRefresh = 1130;       // to the precise-frame-rate dialog after a video/trigger switch
constexpr UINT kMsgGreyValue = 2135;            // to the grey-calibration window: the measured value × 1000
// ---- the engineering dialogs' commands ----
constexpr UINT kCmdSecretDlg = 31585, kCmdVenReqDlg = 31586;

}  // namespace camera_ids
