// Walks through the camera panels of the test program brivolite-walk once it has opened a camera: mode 3
// takes a dark frame, switches correction on and off and waits for the live histogram; 4 takes a
// software-triggered sequence on a camera that can be triggered; 5 opens the camera's panels a few at a
// time and pictures the window each time (picturePrefix + "-panels-N.png"). Each prints what it did, then
// calls `done`.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class MainWindow;

struct WalkStep {
  std::function<bool()> ready;  // waited for, up to the walk's limit
  std::function<void()> run;
  int delayMs = 0;  // waited at least, before ready is asked
};
// Runs each step once the one before it brought its result about (or after `limitMs`), then `done`.
void runWalkSteps(MainWindow& w, std::vector<WalkStep> list, std::function<void()> done, int limitMs = 20000);

void schedulePanelWalk(MainWindow& w, int mode, const QString& picturePrefix, std::function<void()> done);
// Mode 6 stitches and mode 7 focus-stacks from the processing bar (processing_walk.cpp); `liveShot` pictures
// the running tab, `done` follows once the result is saved. Stitching starts once the camera is live at
// `preview` ("680x510"; empty: as it comes) and stops after `stitchFrames` frames; the result is saved as
// `saveType` ("png"; empty: the type the settings hold).
struct ProcessingWalkOptions {
  QString preview;
  int stitchFrames = 150;
  QString saveType;
};
void scheduleProcessingWalk(MainWindow& w, int mode, const QString& liveShot, std::function<void()> done,
                            const ProcessingWalkOptions& options = {});
// Mode 8 saves everything that writes a file (Save of a snapshot with a line over "kept.png", its table as
// "table.csv", quick save, a two-image time-lapse, a short recording, a triggered pair) with the saving
// folders of the settings, printing each message box it closes (save_walk.cpp).
void scheduleSaveWalk(MainWindow& w, const QString& folder, std::function<void()> done);
