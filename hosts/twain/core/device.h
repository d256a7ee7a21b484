// What the state machine sees of the device behind the dialog: the camera
// device of the data source (usb_device.h) or a test's fake.
#pragma once
#include <cstdint>

#include "core/transfer.h"

namespace brivo::twain {

// Private messages of the data source's windows.
enum : uint32_t {
  kMsgHistogramReady = 0x8001,
  kMsgRebuildCameraList = 0x8002,
  kMsgEditEnter = 0x8003,
  kMsgEditEnter2 = 0x8004,
  kMsgCameraEvent = 0x8064,  // to the dialog: a camera event; to a page: a page notification
  kMsgCloseUi = 0x8065,
  kMsgTransferReady = 0x8066,
  kMsgPanelToggled = 0x8067,
  kMsgZoomChanged = 0x8068,
  kMsgPanelScrollBar = 0x80C8,
};

// Window messages of the system the data source handles (their numbers).
enum : uint32_t {
  kWmDestroy = 0x0002,
  kWmSize = 0x0005,
  kWmPaint = 0x000F,
  kWmClose = 0x0010,
  kWmGetMinMaxInfo = 0x0024,
  kWmDrawItem = 0x002B,
  kWmNcDestroy = 0x0082,
  kWmInitDialog = 0x0110,
  kWmCommand = 0x0111,
  kWmSysCommand = 0x0112,
  kWmTimer = 0x0113,
  kWmHScroll = 0x0114,
  kWmVScroll = 0x0115,
  kWmDeviceChange = 0x0219,
  kIdCancel = 2,
  kScClose = 0xF060,
};

class CTWAIN {
 public:
  virtual ~CTWAIN() = default;
  // Size of the image a transfer delivers (0 by 0 without a camera).
  virtual void GetImageSize(int32_t* width, int32_t* height) = 0;
  // Ends full screen, unhooks the preview, optionally closes the camera.
  virtual void CloseUI(bool closeCamera) = 0;
  virtual void CloseCamera() = 0;
  // Fills a transfer's pixels; non-zero on success.
  virtual int GetImage(const ImageDest& dest) = 0;
  // The dialog's messages the dialog procedure passes on.
  virtual intptr_t WindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // Non-zero when a full-screen view was open (and is now left).
  virtual int ExitFullScreen() = 0;
};

}  // namespace brivo::twain
