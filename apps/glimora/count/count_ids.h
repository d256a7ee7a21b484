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

// The colour-cube dialog.
constexpr int kDlgCube = 1302;
constexpr int kCubeAdd = 1092, kCubeRemove = 1101, kCubeAverage = 1143, kCubePixel = 1449, kCubeTolR = 1039,
              kCubeTolG = 1041, kCubeTolB = 1050, kCubeSpinR = 1149, kCubeSpinG = 1167, kCubeSpinB = 1448, kCubePreview = 1095, kCubeOptions = 1103;
// The histogram dialog.
constexpr int kDlgHistogram = 488;
constexpr int kHistGraph = 1060, kHistLow = 1226, kHistHigh = 1214, kHistLowSpin = 1229, kHistHighSpin = 1220, kHistChannel = 1106, kHistShowAll = 1066,
              kHistPreview = 1092, kHistPixel = 1449, kHistOptions = 1103;

// The result dialog.
constexpr int kDlgResult = 489;
constexpr int kResultList = 1136, kResultExport = 1092;
}  // namespace cids

// Manual counting: its dialogs, their controls and the commands of its two menu buttons.
namespace count::mids {
constexpr int kDlgManual = 1595, kList = 1136, kAdd = 1092, kDelete = 1101, kReset = 1120, kPreset = 1131,
              kErase = 1093, kExport = 1097, kShowSequence = 1059;
constexpr int kDlgAdd = 1596, kAddName = 1039, kAddColor = 1071, kAddSize = 1143, kAddShape = 1639;
constexpr int kDlgExport = 1641, kExportZoom = 1409, kExportSize = 1141, kExportWeight = 1156, kExportDefaults = 1092;
constexpr int kDlgManage = 1043, kManageList = 1136, kManageRename = 1340, kManageRemove = 1343;
constexpr UINT kCmdSavePreset = 31528, kCmdLoadPreset = 31529, kCmdExportExcel = 31562, kCmdExportClipboard = 31563,
               kCmdExportImage = 31589;
}  // namespace count::mids
