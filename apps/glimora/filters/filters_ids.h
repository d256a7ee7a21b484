// The numbers of the filters over the image-processing library: the image view's commands, the dialogs'
// templates and their controls.
#pragma once

#include "platform/win32.h"

namespace fids {

// The eight slider dialogs' commands.
constexpr UINT kCmdNlm = 30263, kCmdBm3d = 31524, kCmdBilateral = 30264, kCmdClahe = 31400, kCmdUnsharp = 31403,
               kCmdLlc = 30955, kCmdEdgePreserving = 30781, kCmdDetailEnhance = 30782;
// The one-shot commands.
constexpr UINT kCmdAwf = 31444, kCmdLaplacian = 31401, kCmdAmsr = 31445, kCmdDeinterlace = 31449;

// Dialog templates.
constexpr int kDlgNlm = 495, kDlgBm3d = 1588, kDlgBilateral = 1362, kDlgClahe = 1364, kDlgUnsharp = 1365,
              kDlgLlc = 1368, kDlgEdgePreserving = 1367, kDlgDetailEnhance = 1366;

// Controls: three sliders with their number labels, "Defaults", the filter kind.
constexpr int kSlider1 = 1421, kSlider2 = 1425, kSlider3 = 1426;
constexpr int kLabel1 = 1141, kLabel2 = 1182, kLabel3 = 1145;
constexpr int kDefaults = 1092;
constexpr int kRecursive = 1197, kNormalized = 1207;

// The preview timer of the two denoising dialogs.
constexpr UINT_PTR kPreviewTimer = 1;
constexpr UINT kPreviewDelayMs = 200;
// To a filter dialog, from its preview worker: a preview's picture is there (the application's own range).
constexpr UINT kMsgPreviewReady = 0x8142;

}  // namespace fids
