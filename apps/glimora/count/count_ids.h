// The ids of counting: the image view's commands, the dialogs and their controls.
#pragma once

#include "platform/win32.h"

namespace cids {
// Commands of the image view.
constexpr UINT kCmdManual = 30237, kCmdHistogramHsv = 30254, kCmdHistogramRgb = 30255, kCmdWatershed = 30256,
               kCmdOtsuDark = 30257, kCmdOtsuBright = 30258, kCmdResult = 30259, kCmdColorCube = 30262;

// The options dialog.
constexpr int kDlgOptions = 481;
constexpr int kApproximation = 1065, kWithHoles = 1447, kStyle = 1061, kOutlineColor = 1082, kMethod = 1070,
              kLabelColor = 1078, kLabelType = 1072, kArea = 1066, kAreaMin = 1039, kAreaMax = 1041, kPerimeter = 1076,
              kPerimeterMin = 1044, kPerimeterMax = 1048;

// The result dialog.
constexpr int kDlgResult = 489;
constexpr int kResultList = 1136, kResultExport = 1092;
}  // namespace cids
