// The UVC camera factory on Windows: the video-input devices of the system device enumerator whose device
// path holds a pair of the supported table, under their friendly names (three of them under brand names),
// and one camera object per device id (the moniker's display name). It keeps no list and raises no hot-plug
// notice of its own: the main window's device-change hook asks the camera list to enumerate again.
#pragma once

#include "uvc_camera.h"
#include "uvc_ids.h"
#include "win_uvc_camera.h"

class HVSCMOSCAMERAWIN : public HVSCMOSCAMERA {
 public:
  explicit HVSCMOSCAMERAWIN(UvcBrandNames brands, MjpegDecoderApi decoder = {});
  std::vector<tagHVSCMOSDev> enumSCMOSDevice() override;
  std::unique_ptr<HvSCMOS> createSCMOSCamera(const std::string& id) override;

 private:
  UvcBrandNames brands;
  MjpegDecoderApi decoder;
};

// UTF-16 <-> UTF-8 for device paths and names.
std::string toUtf8(const wchar_t* text);
std::wstring fromUtf8(const std::string& text);
