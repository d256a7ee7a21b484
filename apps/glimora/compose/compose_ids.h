// The ids of the composition dialogs and their controls.
#pragma once

namespace compose::ids {
// The composite presets' management dialog.
constexpr int kDlgPresetMan = 1567, kManList = 1136, kManRename = 1340, kManRemove = 1343, kManImport = 1334,
              kManExport = 1329;
}  // namespace compose::ids

namespace compose::ids {
// The colour dialog (1081) and the dialog of a channel to add (409, with "Background").
constexpr int kDlgSelectColor = 1081, kDlgAddImage = 409;
constexpr int kColHue = 1263, kColSelected = 1268, kColCurrent = 1271, kColDyes = 1280, kColBackground = 1059;
constexpr int kColQuick[] = {1174, 1642, 1276, 1189, 1194, 1199, 1204};
// The colour composite dialog (still 1075, live 1710).
constexpr int kDlgComposite = 1075, kDlgCompositeLive = 1710;
constexpr int kCoSources = 1178, kCoSourceImages = 1101, kCoAdd = 1175, kCoDelete = 1181, kCoList = 1185, kCoDye = 1255,
              kCoPreset = 1092, kCoAll = 1195, kCoSelected = 1200, kCoUp = 1346, kCoDown = 1350, kCoLeft = 1225,
              kCoRight = 1213, kCoZero = 1205, kCoBrightness = 1232, kCoContrast = 1240, kCoGamma = 1242,
              kCoBestFit = 1247, kCoReset = 1251, kCoResetAll = 1234, kCoX = 1228, kCoY = 1230, kCoB = 1237,
              kCoC = 1245, kCoG = 1308;
// The live worker's notice to the composite dialog.
constexpr unsigned kMsgComposeWorker = 2024;
}  // namespace compose::ids

namespace compose::ids {
// The dye-list editor (132) and its new-dye dialog (133).
constexpr int kDlgDyeList = 132, kDlgNewDye = 133;
constexpr int kDyName = 1003, kDyExtraction = 1005, kDyEmission = 1011, kDyHue = 1264, kDyColour = 1020,
              kDyComponents = 1272, kDyNew = 1022, kDyDelete = 1025, kDySave = 1028, kDyReset = 1032,
              kDyReload = 1037, kNewDyeName = 1031;
}  // namespace compose::ids

namespace compose::ids {
// Private messages of the composition sheets' dialogs.
constexpr unsigned kMsgEdfProgress = 2030;  // to the focus-stacking progress dialog: wParam the result, lParam the code
constexpr unsigned kMsgStackStep = 1160;   // to the stacking dialog: wParam 0 open, 1 failed, 2 end, 3 next, 4 refused
}  // namespace compose::ids

namespace compose::ids {
// Messages of the live focus-stacking and stitching views: a new result (stitching: wParam the status record),
// the library's failure (wParam the code; 1932 stitching, 1933 focus stacking), the inset size changed (the
// shell's 1934), following the live frame once (stitching), and a repaint asked from the capture thread.
constexpr unsigned kMsgLiveViewReady = 1931, kMsgLiveStitchError = 1932, kMsgLiveEdfError = 1933,
                   kMsgLiveStitchFollow = 1130, kMsgLiveRepaint = 2031;
}  // namespace compose::ids
