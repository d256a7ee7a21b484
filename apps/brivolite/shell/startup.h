// The application's start-up: identity, libraries, string map, main window, event loop, in that order.
#pragma once

#include <functional>

class MainWindow;

// Runs once the main window is shown, before the event loop starts; test programs drive the window with it.
using StartupHook = std::function<void(MainWindow& window)>;

// Runs the whole application; -1 when the libraries cannot be bound, else the event loop's result.
// Image files named on the command line open as image tabs.
int exe_main(int argc, char** argv, const StartupHook& shown = {});
