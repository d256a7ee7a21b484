// The message, command and timer numbers of the capture area.
#pragma once

#include "capdeck/capdeck.h"
#include "platform/win32.h"
#include "shell/ids.h"

namespace capture_ids {

// ---- messages to the live frame ----
constexpr UINT kMsgOpenCamera = 1149;     // payload: the DeviceEntry to show
constexpr UINT kMsgOpenFileOrUrl = 1150;  // payload: the path or URL; lParam 0 file, 1 URL
constexpr UINT kMsgOpenBroadcast = 1158;  // payload: the broadcast address
constexpr UINT kMsgStartLive = 1130;      // the frame starts its source
constexpr UINT kMsgCameraNotify = 2136;   // wParam: a camera's notification value, handed back to it

// ---- messages the capture library posts to the live view (registered with it by the main frame) ----
constexpr UINT kMsgCaptureEvent = 1128;  // wParam event code, lParam value
constexpr UINT kMsgLiveSize = 1131;      // the delivered size changed
constexpr UINT kMsgCaptureState = 1126;  // wParam 1 when a recording ended by itself; lParam a write failure
constexpr UINT kMsgDevices = 1127;       // the device list changed (to the main frame)
constexpr UINT kMsgFrame = 2124;         // one per delivered frame
constexpr UINT kMsgSourceError = 2138;   // the source failed or went away; lParam the code
constexpr UINT kMsgPlayed = 1523;        // a video file reached its end
constexpr UINT kMsgStill = 2125;         // a still image arrived; lParam the request type
constexpr UINT kMsgGrey = 1164;          // a grey-calibration value (to the grey-calibration window)
// The main frame gives the capture library these numbers for its slots.
static_assert(kMsgCaptureEvent == ids::kCaptureMessages[CAPDECK_MSG_EVENT] &&
              kMsgLiveSize == ids::kCaptureMessages[CAPDECK_MSG_SIZE] &&
              kMsgCaptureState == ids::kCaptureMessages[CAPDECK_MSG_STATE] &&
              kMsgDevices == ids::kCaptureMessages[CAPDECK_MSG_DEVICES] && kMsgFrame == ids::kCaptureMessages[CAPDECK_MSG_FRAME] &&
              kMsgSourceError == ids::kCaptureMessages[CAPDECK_MSG_ERROR] &&
              kMsgPlayed == ids::kCaptureMessages[CAPDECK_MSG_PLAYED] && kMsgStill == ids::kCaptureMessages[CAPDECK_MSG_STILL] &&
              kMsgGrey == ids::kCaptureMessages[CAPDECK_MSG_GREY]);

// ---- messages to the main frame ----
constexpr UINT kMsgSaveFailed = 2126;      // payload: the path a background save could not write
constexpr UINT kMsgTimeLapseClosed = 2139;  // the time-lapse writer closed its file; wParam 1 when it failed
constexpr UINT kMsgTriggeredImage = 2141;   // payload: a triggered image to name and queue for saving

// ---- commands ----
constexpr UINT kCmdStartPause = 31246, kCmdVideoPause = 31597;
constexpr UINT kCmdRotateTo = 31049, kCmdRotateZero = 31050, kCmdMoveTo = 31051, kCmdMoveZero = 31052;
constexpr UINT kCmdGreyCalibration = 31399, kCmdSt4Test = 31402;
constexpr UINT kCmdSavePreset = 30398, kCmdManagePresets = 30399, kCmdPresetFirst = 30400;

// ---- the live frame's timers ----
constexpr UINT_PTR kTimerAuto = 3, kTimerAwake = 62, kTimerSlider = 63, kTimerStatus = 64, kTimerTemperature = 65,
                   kTimerBatch = 66;

}  // namespace capture_ids
