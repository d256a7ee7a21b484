// The numbers of the image view: its commands, messages and frame resources.
#pragma once

#include "platform/win32.h"

namespace vids {

constexpr UINT kCmdZoomIn = 32700, kCmdZoomOut = 32701, kCmdZoomFit = 32702, kCmdZoomActual = 32703;
constexpr UINT kCmdRulers = 32704;
constexpr UINT kCmdGridNone = 32705, kCmdGridRuler = 32706;
constexpr UINT kCmdCalibrate = 31002;
constexpr UINT kCmdTracking = 30775;
constexpr UINT kCmdFullScreen = 30234;
constexpr UINT kCmdFlipHorizontal = 30900, kCmdFlipVertical = 30901;
constexpr UINT kCmdSerNext = 31446, kCmdSerPrevious = 31448;
// The measurement ordering commands: top, bottom, up, down.
constexpr UINT kCmdOrderTop = 30950, kCmdOrderDown = 30953;
// The measurement file of the view: read one in, write the view's out.
constexpr UINT kCmdMeasureImport = 31587, kCmdMeasureExport = 31588;
// The layer commands: new, rename the current one, show/hide, remove, current.
constexpr UINT kCmdLayerNew = 30505, kCmdLayerRename = 30503, kCmdLayerShowHide = 31104, kCmdLayerRemove = 31105,
               kCmdLayerCurrent = 31106;
// The built-in measurement types' tools: command kCmdMeaTypeBase + type for the types 2 to 39.
constexpr UINT kCmdMeaTypeBase = 32740, kCmdMeaTypeFirst = kCmdMeaTypeBase + 2, kCmdMeaTypeLast = kCmdMeaTypeBase + 39;
// A scale bar at the centre of the visible part of the image.
constexpr UINT kCmdScaleBar = 31439;
// The measurement tool bar.
constexpr int kToolbarMeasure = 32739;
// The user-defined measurement types by list position.
constexpr UINT kCmdMeaobjFirst = 32000, kCmdMeaobjLast = 32029;
// The thumbnail view's commands: selection, closing, paths, the areas' commands on the picked images.
constexpr UINT kCmdSelectNone = 30777, kCmdCloseSelected = 31512, kCmdCloseOthers = 31513, kCmdCopyFullPath = 31098,
               kCmdOpenContainingFolder = 31100;
constexpr UINT kCmdQuickSave = 30248, kCmdFileProperties = 31190, kCmdBrowseFolder = 31099, kCmdExternalApp = 31478,
               kCmdColorComposite = 31409, kCmdCurrentReport = 31516, kCmdReportFirst = 30650, kCmdReportLast = 30681,
               // Templates past the 32nd are listed, disabled, under the ids that follow, up to the last one
               // that no other command uses.
               kCmdReportListLast = 30774,
               kCmdSurfacePlot = 30915,
               kCmdInsertDatabase = 31648;
// Compare the open images (the thumbnail view's command).
constexpr UINT kCmdCompare = 31625;
// Printing.
constexpr UINT kCmdFilePrintSetup = 57606, kCmdFilePrint = 57607, kCmdFilePrintPreview = 57609;
// Switches to the select tool (the measurement area's command).
constexpr UINT kCmdSelectTool = 30864;
// The calibration window's menu: read and write the calibration table.
constexpr UINT kCmdImport = 32720, kCmdExport = 32721;
constexpr UINT kMsgCancelTools = 1144;     // every measurement tool's unfinished object
constexpr UINT kMsgCloseImageFrame = 1147; // closes without the save question
constexpr UINT kMsgRulerPosition = 1224;   // to the frame: the cursor in frame coordinates (wParam x, lParam y)
constexpr UINT kMsgRulersFollow = 1226;    // to the frame: repaint the rulers

}  // namespace vids
