// The tool windows over a view and the live video's dialogs: the ST4 guide window (31402) and the grey
// calibration window (31399) of the live frame, the grey calibration of an image view, the watermark
// dialog (30985) of the main frame.
#pragma once

#include <functional>

#include "camera/st4.h"
#include "capture/capture_ids.h"
#include "platform/win32.h"

class CVideoFrame;
class QWidget;

using capture_ids::kCmdGreyCalibration;
using capture_ids::kCmdSt4Test;

// The ST4 command's availability: a live frame of a library camera whose model has the ST4 guide port.
bool St4CommandEnabled(int frameKind, int cameraKind, const PylvexModel* model);
// The ST4 command over `owner`: opens a window made by `make` (modeless, a child of owner) or closes the
// open one unless its warning shows. The window open afterwards, null when none.
CSt4Dlg* ToggleSt4Window(QWidget* owner, const std::function<CSt4Dlg*()>& make);
// The grey calibration window of a view closed (the live geometry or size changed).
void CloseGreyCalibrationWindow(QWidget* owner);

// Once at start-up, from the capture area.
void RegisterToolWindows();
