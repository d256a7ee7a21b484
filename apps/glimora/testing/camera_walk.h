// The camera part of glimora-walk: opens the first camera of the device list in the live frame as a person
// would (the device command), waits for its frames, turns the overlays on, pictures the screen, then runs
// a timed capture of image files and a time-lapse AVI and records a short video, printing what was written.
#pragma once

#include <QString>
#include <functional>

class CScopeApp;

struct CameraWalk {
  QString shot;      // the live view's picture
  QString outDir;    // the time-lapse AVI and the recording go here
  int captures = 3;  // images of the timed capture
  int aviFrames = 5; // frames of the time-lapse
};

// Runs the walk on the event loop; done(ok) at the end.
void StartCameraWalk(CScopeApp& app, const CameraWalk& walk, std::function<void(bool)> done);

// The network camera of the device list (a camera server on this machine): opened live, a still quick-saved
// and one opened in a new window through the network library, then the live view full screen and back.
void StartNetworkWalk(CScopeApp& app, const CameraWalk& walk, std::function<void(bool)> done);
