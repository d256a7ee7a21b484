// A child frame that holds one view filling it and tells the main frame when it goes (the thumbnail view, the
// folder browser): the main frame then updates what depends on the frames open.
#pragma once

#include "widgets/mdi.h"

class CSpecialFrame : public CMDIChildWnd {
 protected:
  CSpecialFrame(int resourceId, QWidget* parent);
  ~CSpecialFrame() override;
  // Makes the view fill the frame and be its active view.
  void PlaceView(CWnd* view);

 private:
  // By handle: while the program ends the main frame may be half destroyed around this frame.
  HWND mainFrame_ = nullptr;
};
