// Walks through the camera panels of the test program brivolite-walk once it has opened a camera: mode 3
// takes a dark frame, switches correction on and off and waits for the live histogram; 4 takes a
// software-triggered sequence on a camera that can be triggered; 5 opens the camera's panels a few at a
// time and pictures the window each time (picturePrefix + "-panels-N.png"). Each prints what it did, then
// calls `done`.
#pragma once

#include <QString>

#include <functional>

class MainWindow;

void schedulePanelWalk(MainWindow& w, int mode, const QString& picturePrefix, std::function<void()> done);
