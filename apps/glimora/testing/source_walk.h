// The live-source part of glimora-walk: the device list's emulated camera and the capture library's
// synthetic UVC camera opened in turn in the live frame, ten times each, as a person picks them; each must show
// frames again, and the program's thread count must stay where it was after the first round.
#pragma once

#include <functional>

class CScopeApp;

void StartSourceSwitchWalk(CScopeApp& app, std::function<void(bool)> done);
