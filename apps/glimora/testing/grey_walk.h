// The grey-calibration part of glimora-walk: opens the capture library's synthetic UVC camera in the live
// frame, opens the grey calibration with its command, drags the rectangle across the picture and by a corner
// with the mouse as a person would, waits for the library's value of the new place and pictures the screen;
// then captures the live frame into an image window and does the same there (pictured as <shot>-image.png).
#pragma once

#include <QString>
#include <functional>

class CScopeApp;

void StartGreyWalk(CScopeApp& app, const QString& shot, std::function<void(bool)> done);
