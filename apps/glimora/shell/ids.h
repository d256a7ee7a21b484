// The numbers of the application: private messages, commands, panes, status-bar panes and resources.
// Messages are window-class specific: the same number may mean something else to another window class.
#pragma once

#include "platform/win32.h"

namespace ids {

// ---- messages of the main frame ----
constexpr UINT kMsgOpenFile = 1125;          // wParam: heap copy of a path (payload WString), freed by the receiver
constexpr UINT kMsgRebuildToolbars = 1132;   // wParam 2: the tool bars of the live frame
constexpr UINT kMsgCalibrationChanged = 1138;  // to the live frame: the current calibration changed
constexpr UINT kMsgBrowseFrame = 1133;       // wParam: activated
constexpr UINT kMsgImageFrame = 1134;        // wParam: activated
constexpr UINT kMsgPageDib = 1141;           // payload: a page of a page layout (packed DIB)
constexpr UINT kMsgPaused = 1145;            // wParam 1: the live source was paused
constexpr UINT kMsgColorComposite = 1146;
constexpr UINT kMsgRunCommand = 1151;        // wParam: command for the live frame
constexpr UINT kMsgOverlayState = 1152;
constexpr UINT kMsgSelectResolution = 1153;
constexpr UINT kMsgLiveLayout = 1154;
constexpr UINT kMsgStitchDone = 1155;
constexpr UINT kMsgBrowseStitchDone = 1156;
constexpr UINT kMsgBrowseHdrDone = 1159;
constexpr UINT kMsgThumbnailFrame = 1161;    // wParam: activated
constexpr UINT kMsgStitchFrame = 1162;       // wParam: activated (live stitching running)
constexpr UINT kMsgEdfFrame = 1163;          // wParam: activated (live focus stacking running)
constexpr UINT kMsgDatabaseFrame = 1167;     // wParam: activated
constexpr UINT kMsgDbAutoConnect = 1170;
constexpr UINT kMsgMeasureBroadcast = 1230;  // wParam: measurement event 17 or 18
constexpr UINT kMsgSpecialFrameGone = 1325;
constexpr UINT kMsgRebuildDevices = 1426;
constexpr UINT kMsgOpenDevice = 1427;
constexpr UINT kMsgLiveFailed = 1429;        // payload: the source's name; lParam: result code
constexpr UINT kMsgMarkerChanged = 1926;
constexpr UINT kMsgShowPane = 1927;          // wParam: pane id
constexpr UINT kMsgProgress = 1929;          // to a progress dialog: wParam percent, above 100 closes it
constexpr UINT kMsgSerPosition = 1930;       // wParam: frame index, lParam: frame count
constexpr UINT kMsgEdfError = 1933;          // wParam: negative code; payload: file name for -8 and -9
constexpr UINT kMsgEdfResult = 2028;         // payload: packed DIB; lParam: focus flag
constexpr UINT kMsgEdfInsetSize = 1934;      // to the live focus-stacking view: "EDF"/"Size" changed
constexpr UINT kMsgNetworkStill = 2137;

// The messages the capture library posts to views, registered with it when the main frame is made.
constexpr UINT kCaptureMessages[] = {1128, 1131, 1126, 1127, 2124, 2138, 1523, 2125, 1164};

// ---- commands ----
// The framework's own.
constexpr UINT kCmdFileNew = 57600, kCmdFileOpen = 57601, kCmdFileClose = 57602, kCmdFileSave = 57603,
               kCmdFileSaveAs = 57604, kCmdAppExit = 57665, kCmdEditClear = 57632, kCmdEditCopy = 57634,
               kCmdEditCut = 57635, kCmdEditPaste = 57637, kCmdEditUndo = 57643, kCmdEditRedo = 57644,
               kCmdWindowCascade = 57650, kCmdWindowTileHorz = 57651, kCmdWindowTileVert = 57652,
               kCmdViewToolbar = 59392, kCmdViewStatusBar = 59393;
// The application's.
constexpr UINT kCmdSelectAll = 30778;
constexpr UINT kCmdCaptureImage = 30835;
constexpr UINT kCmdRecord = 30823;
constexpr UINT kCmdTimedCapture = 30844;
constexpr UINT kCmdBatchRecord = 31452;
constexpr UINT kCmdBatchSave = 31405;
constexpr UINT kCmdBroadcast = 30201;
constexpr UINT kCmdOpenRecordFolder = 30502;
constexpr UINT kCmdOpenImageFolder = 30501;
constexpr UINT kCmdVideoOverlay = 30236;
constexpr UINT kCmdVideoWatermark = 30985;
constexpr UINT kCmdPreferences = 30130;      // "Pr&eferences...": the preferences sheet
constexpr UINT kCmdEdf = 31078;              // the application's (not the main frame's) command
constexpr UINT kCmdStitch = 30244;
constexpr UINT kCmdHdr = 30261;
constexpr UINT kCmdMosaic = 30920;
constexpr UINT kCmdImageStacking = 30253;
constexpr UINT kCmdAutoCorrection = 30904;
constexpr UINT kCmdEditDyeList = 31408;
constexpr UINT kCmdThumbnailView = 31476;
constexpr UINT kCmdDiagnose = 31055;
constexpr UINT kCmdEngineering1 = 31585;     // Ctrl+Alt+Shift+S
constexpr UINT kCmdEngineering2 = 31586;     // Ctrl+Alt+Shift+V
constexpr UINT kCmdCloseAllButThis = 31097;
constexpr UINT kCmdCloseFrame = 31101;
constexpr UINT kCmdDeviceFirst = 31201;      // one command per entry of the device list
constexpr UINT kCmdDeviceLast = 31299;
constexpr UINT kCmdUnitFirst = 31162;        // unit index = command - 31162
constexpr UINT kCmdUnitLast = 31185;
constexpr UINT kCmdMeasureDefaults = 31590;  // "&Measurement...": defaults sheet page 0
constexpr UINT kCmdUnitCustomize = 31591;    // "ID_UINT_CUSTOMIZE": page 1
constexpr UINT kCmdAngleUnit = 31592;        // "&Angle Unit...": page 2
constexpr UINT kCmdPaneFirst = 32600;        // show or hide pane (command - 32600 = pane id)
constexpr UINT kCmdPaneLast = 32699;
constexpr UINT kCmdActivateLive = 31601;     // the hot key that activates the live frame
constexpr UINT kCmdCaptureOrSnap = 31602;    // the hot key of CScopeFrame::CaptureOrSnap
// Tool-bar combo boxes.
constexpr UINT kComboZoom = 30980;
constexpr UINT kComboUnit = 30232;
constexpr UINT kComboImageType = 31022;
constexpr UINT kComboTarget = 31456;

// ---- docking panes ----
constexpr int kPaneMeasurement = 10, kPaneLayer = 11, kPaneProperty = 12;
constexpr int kPaneFolders = 22;  // message 1927 also takes 2 for it
constexpr int kPaneUndo = 23;
constexpr int kPaneCamera = 24;
constexpr int kPaneAstronomy = 25;
constexpr int kPaneHistogram = 26;  // the astronomy edition's, in place of the measurement panes

// ---- status-bar panes ----
constexpr UINT kStatusDefault = 122;
constexpr UINT kStatusCapture = 140;
constexpr UINT kStatusBrowseName = 141, kStatusBrowseCount = 142, kStatusBrowseSize = 144;
constexpr UINT kStatusLiveSize = 147;
constexpr UINT kStatusStitch = 151;
constexpr UINT kStatusStitchZoom = 152, kStatusStitchCanvas = 154;  // while live stitching runs
constexpr UINT kStatusSerPosition = 159;
constexpr UINT kStatusThumbnail = 169;
constexpr UINT kStatusFrameRate = 173;
constexpr UINT kStatusDbFirst = 566, kStatusDbSecond = 563;
constexpr UINT kStatusTemperature = 31260;
constexpr UINT kStatusMarker = 31261;
constexpr UINT kStatusCalibration = 31262;
constexpr UINT kStatusExposure = 31263;

// ---- resources ----
constexpr int kResMainFrame = 128;     // menu, tool bar and accelerators of the main frame
constexpr int kResImageFrame = 130;
constexpr int kResBrowseFrame = 131;
constexpr int kResThumbnailFrame = 117;
constexpr int kResCompareFrame = 184;
constexpr int kResVideoFrame = 407;
constexpr int kResEdfFrame = 556;
constexpr int kResStitchFrame = 557;
constexpr int kResDbFrame = 565;
constexpr int kDlgRename = 480;
constexpr int kDlgName = 524;
constexpr int kDlgProgress = 1257;
constexpr int kCursorMove = 194;

}  // namespace ids
