// The live-source parts of glimora-walk. The switch: the device list's emulated camera and the capture
// library's synthetic UVC camera opened in turn in the live frame, ten times each, as a person picks them;
// each must show frames again, and the program's thread count must stay where it was after the first round.
#pragma once

#include <QString>
#include <functional>

class CScopeApp;

void StartSourceSwitchWalk(CScopeApp& app, std::function<void(bool)> done);

// The emulated camera recording, its status panes filled (the bar pictured as <shot>-status.png) and the
// record button pressed; then unplugged while it records (SIGUSR1 to brivo-emucam, the walk's parent): the live
// video ends with a message (pictured as `shot`), the camera leaves the device list, the capture and record
// commands are disabled and do nothing, and the recording is closed as a readable file (its path printed
// as "walk: unplugged recording PATH").
void StartUnplugWalk(CScopeApp& app, const QString& shot, std::function<void(bool)> done);

// The emulated camera's exposure across a restart. "set": auto exposure unticked and the time and gain
// sliders moved in the capture panel, the values printed as "walk: exposure set TIME GAIN", then another live
// size chosen in the panel's list, which the live video takes; the program then ends. "check:TIME:GAIN": a new start shows the camera with that exposure, auto exposure off, in the camera
// and in the panel.
void StartExposureWalk(CScopeApp& app, const QString& mode, std::function<void(bool)> done);

// The emulated colour camera's white-balance rectangle: shown over the live video while the white-balance group
// is open (pictured as `shot`), dragged onto another area with the mouse, which the camera takes as its
// white-balance rectangle; hidden when the group closes.
void StartWhiteBalanceAreaWalk(CScopeApp& app, const QString& shot, std::function<void(bool)> done);
