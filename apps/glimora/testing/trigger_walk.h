// The trigger part of glimora-walk: opens the first camera of the device list in the live frame (a camera
// with a software trigger), switches the trigger panel to trigger mode with its radio, runs a counted
// sequence of software triggers (the live view reports each frame to the panel), opens the white-balance group
// and pictures the screen; then the camera's setting groups, and the bit rate and codec groups of the capture
// library's synthetic Kfb and Kfc cameras (each pictured next to the first file).
#pragma once

#include <QString>
#include <functional>

class CScopeApp;

void StartTriggerWalk(CScopeApp& app, const QString& shot, std::function<void(bool)> done);
