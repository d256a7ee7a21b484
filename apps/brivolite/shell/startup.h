// The application's start-up: identity, libraries, string map, main window, event loop, in that order.
#pragma once

// Runs the whole application; -1 when the libraries cannot be bound, else the event loop's result.
// Image files named on the command line open as image tabs. With BRIVOLITE_SCREENSHOT set to a file name the
// program saves a picture of its screen there once the window is up and quits (for tests under Xvfb).
int exe_main(int argc, char** argv);
