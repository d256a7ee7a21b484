// The trigger part of glimora-walk: opens the first camera of the device list in the live frame (a camera
// with a software trigger), switches the trigger panel to trigger mode with its radio, runs a counted
// sequence of software triggers, counts the frames that arrive, opens the white-balance group and pictures
// the screen.
#pragma once

#include <QString>
#include <functional>

class CScopeApp;

void StartTriggerWalk(CScopeApp& app, const QString& shot, std::function<void(bool)> done);
