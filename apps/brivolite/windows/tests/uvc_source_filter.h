// A DirectShow capture source filter of our own (brivo_uvc_source.dll) standing for a UVC camera under
// Wine: the emulated camera's firmware (sdk/testing/uvc_device.h) behind a capture pin, an optional preview
// pin and an optional still pin, each offering the scene as RGB24 (bottom-up rows) or Motion-JPEG in the
// sizes it is set up with, through IAMStreamConfig and the pin category property; the standard camera
// controls (IAMCameraControl, IAMVideoProcAmp) become the firmware's class requests as a UVC driver makes
// them, and on cameras with extension units IKsTopologyInfo and IKsControl reach units 3 and 4.
//
// The DLL serves several class ids (slots), one per emulated camera, each registered in the video-input
// category under an instance name of the test's choosing (the device path carries it, so a name holding
// "vid_xxxx&pid_yyyy" makes a camera of the application's table). The test links the DLL and sets the slots
// up before it enumerates.
#pragma once

#include <windows.h>

#include <cstdint>

#if defined(BRIVO_UVC_SOURCE_BUILD)
#define UVC_SOURCE_API extern "C" __declspec(dllexport)
#else
#define UVC_SOURCE_API extern "C" __declspec(dllimport)
#endif

inline constexpr int kUvcSourceSlots = 8;
// {6B1A6E30-1F5C-4C7A-9E51-0D5B7A1C00nn}, nn the slot.
inline GUID uvcSourceClsid(int slot) {
  return {0x6B1A6E30, 0x1F5C, 0x4C7A, {0x9E, 0x51, 0x0D, 0x5B, 0x7A, 0x1C, 0x00, static_cast<BYTE>(slot)}};
}

struct UvcSourceFormat {
  int mjpeg;  // 1 Motion-JPEG, 0 RGB24
  int width, height;
};

struct UvcSourceSetup {
  uint16_t vendor, product;  // the firmware's ids (its controls and extension units)
  int mjpeg;                 // the pins start on their first Motion-JPEG format, else on their first RGB24 one
  int previewPin;            // a preview pin beside the capture pin
  int stillPin;              // a still pin, with IAMVideoControl on the filter
  int stillConfig;           // the still pin answers IAMStreamConfig
  int fps;
  int failRun;               // Run fails (and streams nothing)
  int firstSampleInRun;      // the first sample is delivered before Run returns, as a driver may
  int samplesPerRun;         // samples delivered per run (0: no limit)
  int formatCount;
  UvcSourceFormat formats[8];  // the capabilities, in order
};

struct UvcSourceStats {
  long filters;         // filter objects made
  long framesSent;      // samples the capture and preview pins' peers took
  long stillsSent;      // samples the still pin's peer took
  long formatsSet;      // SetFormat calls taken
  long formatsRefused;  // SetFormat calls refused
  long runs;            // Run calls
  long allocatorFailures;
  int width, height;    // the capture pin's format when it last connected
  int mjpeg;
};

// Sets a slot up afresh (a new firmware); answers E_INVALIDARG for a bad slot.
UVC_SOURCE_API HRESULT UvcSourceSetupSlot(int slot, const UvcSourceSetup* setup);
// Registers the slot's class as an in-process server and as a video-input device under the instance name.
UVC_SOURCE_API HRESULT UvcSourceRegister(int slot, const wchar_t* instance, const wchar_t* friendlyName);
UVC_SOURCE_API HRESULT UvcSourceUnregister(int slot, const wchar_t* instance);
UVC_SOURCE_API void UvcSourceGetStats(int slot, UvcSourceStats* out);
// The slot's firmware, for the test to look at: picture n of its lap as sRGB rows top to bottom (rgb holds
// width x height x 3 bytes), a camera register, a sensor register, a control code's value.
UVC_SOURCE_API HRESULT UvcSourcePicture(int slot, uint64_t n, int width, int height, uint8_t* rgb);
UVC_SOURCE_API long UvcSourceCameraRegister(int slot, uint16_t reg);
UVC_SOURCE_API long UvcSourceSensorRegister(int slot, uint16_t reg);
UVC_SOURCE_API long UvcSourceCodeValue(int slot, uint16_t code);
