// What the thumbnail and compare views need of the live video, which lives in the capture area above this
// layer: the capture area registers its live frame here while the frame exists and tells when the live
// picture was painted, so that the live entry follows the video.
#pragma once

#include <QImage>
#include <QSize>

#include "platform/wstr.h"

class CMDIChildWnd;

class ILiveThumbnail {
 public:
  virtual ~ILiveThumbnail() = default;
  // The displayed live frame size (empty while nothing is shown).
  virtual QSize FrameSize() const = 0;
  // The live frame as shown now (null while there is none).
  virtual QImage Picture() const = 0;
  // The source: the file name of a played video file, else the source's text.
  virtual WString SourceName() const = 0;
  // The live frame's window.
  virtual CMDIChildWnd* Frame() const = 0;
  // The live window holds the mouse: the thumbnail waits.
  virtual bool HoldsMouse() const = 0;
};

// The live frame was built (the thumbnail view gains an entry for it) or goes (null: its entries go).
void SetLiveThumbnail(ILiveThumbnail* live);
ILiveThumbnail* LiveThumbnail();
// The live view painted: the live entries of a shown thumbnail view are drawn again.
void LiveThumbnailPainted();
