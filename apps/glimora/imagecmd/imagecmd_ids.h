// The numbers of the image commands: the view's commands, the dialogs' templates and their controls.
#pragma once

#include "platform/win32.h"

namespace icids {

// ---- the image view's commands ----
constexpr UINT kCmdColorQuantize = 30882, kCmdGrayScale = 30883, kCmdCurve = 30884, kCmdAutoLevel = 30885,
               kCmdAutoContrast = 30886, kCmdBrightnessContrast = 30889, kCmdColor = 30890, kCmdHms = 30891,
               kCmdGamma = 30892, kCmdFilterColor = 30893, kCmdExtractColor = 30894, kCmdInvert = 30895,
               kCmdRotate90 = 30896, kCmdRotate180 = 30897, kCmdRotate270 = 30898, kCmdRotateArbitrary = 30899,
               kCmdCrop = 30902, kCmdImageSize = 30903, kCmdFilter = 30905, kCmdRange = 30906, kCmdBinary = 30908,
               kCmdPseudoColor = 30910, kCmdProfile = 30916, kCmdHistogram = 30954, kCmdDivide = 31525;

// ---- dialog templates ----
constexpr int kDlgAdjustBC = 519, kDlgColor = 527, kDlgGamma = 508, kDlgHms = 509, kDlgAutoSetup = 521,
              kDlgClrQuant = 530, kDlgColorBits = 528, kDlgColorSelect = 529;
constexpr int kDlgEnhance = 517, kDlgEdge = 518, kDlgMorPage = 511, kDlgKerPage = 514, kDlgKerStruct = 515,
              kDlgFill = 516;
constexpr int kDlgCurve = 112, kDlgThreshold = 150, kDlgRange = 137;
constexpr int kDlgRotate = 525, kDlgScale = 482, kDlgPseudoColor = 507;
constexpr int kDlgHistogram = 500, kDlgProfile = 193, kDlgChannel = 1379, kDlgDivide = 1590;

// ---- controls ----
// Brightness and contrast.
constexpr int kBcBrightness = 1389, kBcBrightnessText = 1405, kBcContrast = 1223, kBcContrastText = 1407;
// Colour: the model radios, the sliders, their letters and values.
constexpr int kColorRgb = 1146, kColorCmyk = 1026, kColorHsi = 1159, kColorHls = 1165;
constexpr int kColorSlider[3] = {1421, 1423, 1425}, kColorLabel[3] = {1470, 1473, 1477},
              kColorText[3] = {1483, 1487, 1491};
// Gamma.
constexpr int kGammaSlider = 1217, kGammaText = 1408;
// Highlight, midtone, shadow.
constexpr int kHmsSlider[3] = {1313, 1320, 1339}, kHmsText[3] = {1414, 1415, 1416};
// The clip fractions: edits and their spins.
constexpr int kClipEdit[4] = {1427, 1472, 1479, 1485}, kClipSpin[4] = {1469, 1475, 1481, 1489};
// The quantiser's bit count, the filter sheet's colour bits, the channel choice.
constexpr int kQuant24 = 1196, kQuant8 = 1210, kQuant1 = 1231;
constexpr int kBitsGroup = 1201, kBits24 = 1539, kBits8 = 1540, kBits4 = 1542, kBits1 = 1544;
constexpr int kChannelRed = 1091, kChannelGreen = 1100, kChannelBlue = 1107;

}  // namespace icids
