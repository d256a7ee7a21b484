// The camera device of the data source: it opens one camera of the camera
// library linked into the module, runs it with its events posted to the
// dialog, keeps the newest preview frame, produces the image of every
// transfer and turns camera events into notifications of the settings pages.
// Everything but PostCameraEvent runs on the host's thread that owns the
// dialog.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "brivo/pylvex.hpp"
#include "core/device.h"
#include "core/ds_ops.h"
#include "core/twain.h"

namespace brivo::twain {

class DataSource;

// One camera as the library lists it (the Windows build's wide record).
struct DsCameraRecord {
  char16_t displayname[64] = {};
  char16_t id[64] = {};
  const PylvexModel* model = nullptr;
};

// The camera library as the device reaches it: listing and opening by the
// wide open text ("@" + id + ";registry=").
class CameraLibrary {
 public:
  virtual ~CameraLibrary() = default;
  virtual unsigned Enum(DsCameraRecord out[PYLVEX_MAX]) = 0;
  virtual IPylvex* Open(const char16_t* openText) = 0;
};

// A frame as the device keeps it: a bitmap's 24-bit rows, bottom-up, blue,
// green, red, each padded to 4 bytes.
struct FrameRecord {
  std::vector<uint8_t> pixels;
  uint32_t width = 0, height = 0;
  bool empty() const { return pixels.empty() || width == 0 || height == 0; }
};

// What the dialog's windows add to the device (the preview and the panel of
// pages); without one the device runs with a minimal dialog that opens the
// first listed camera.
class DeviceView {
 public:
  virtual ~DeviceView() = default;
  virtual void CreateContents(void* dialog) = 0;
  // Messages the device does not take itself; handled sets whether it took them.
  virtual intptr_t OnMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam, bool* handled) = 0;
  virtual void PaintNow() = 0;
  virtual void NotifyPages(uintptr_t code) = 0;
  virtual void ShowPagesForModel(const PylvexModel& model) = 0;
  virtual void AfterStart() = 0;
  virtual void CloseUI() = 0;
  virtual int ExitFullScreen() = 0;
  virtual void OnCameraClosed() = 0;
};

class CUSBDevice : public CTWAIN {
 public:
  CUSBDevice(DataSource& source, CameraLibrary& library);
  ~CUSBDevice() override;
  CUSBDevice(const CUSBDevice&) = delete;
  CUSBDevice& operator=(const CUSBDevice&) = delete;

  void SetView(std::unique_ptr<DeviceView> view);
  DeviceView* View() const { return view_.get(); }

  // CTWAIN
  void GetImageSize(int32_t* width, int32_t* height) override;
  void CloseUI(bool closeCamera) override;
  void CloseCamera() override;
  int GetImage(const ImageDest& dest) override;
  intptr_t WindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  int ExitFullScreen() override;

  // Opens a listed camera by its id (closing the open one); whether a camera
  // object was obtained.
  bool OpenCamera(const char16_t* id);
  // A new preview or still resolution; whether the preview was restarted.
  bool ChangeResolution(unsigned index, bool still);
  void NotifyPages(uintptr_t code);
  // The event callback handed to the camera library: posts to the dialog.
  static void PostCameraEvent(uint32_t event, void* dialog);

  // The newest preview frame becomes the current one; false when none came.
  bool TakeNewestFrame();
  const FrameRecord& CurrentFrame() const { return current_; }

  IPylvex* Camera() const { return camera_; }
  CameraLibrary& Library() const { return library_; }
  DataSource& Source() const { return source_; }
  void* Dialog() const { return dialog_; }
  bool AwbRgbMode() const { return awbRgb_; }
  bool NewStream() const { return newStream_; }
  const PylvexModel* Model() const { return model_; }

  // Longest wait for a still image, or the first preview frame of a
  // transfer, beyond the exposure time.
  static constexpr uint32_t kStillWaitMs = 30000;

 private:
  bool StartCamera();
  void OnCameraEvent(uintptr_t event);
  bool OpenFirstCamera();
  bool PullFrame(bool still, FrameRecord* out);
  // Bytes of the largest frame the camera lists, either way up.
  size_t LargestFrameBytes() const;
  // Runs the thread's messages until done takes one (true), the camera
  // closes or the time limit passes (false); done sees each message before
  // it is dispatched and after, with dispatched set.
  bool NestedLoop(const std::function<bool(const WinMsg&, bool dispatched)>& done);
  void CopyToDest(const FrameRecord& frame, const ImageDest& dest) const;

  DataSource& source_;
  CameraLibrary& library_;
  std::unique_ptr<DeviceView> view_;
  bool newStream_ = true;
  bool awbRgb_ = false;
  void* dialog_ = nullptr;
  IPylvex* camera_ = nullptr;
  const PylvexModel* model_ = nullptr;
  // Frames arrive as blue, green, red unless the camera refused that order.
  bool framesBgr_ = true;
  FrameRecord current_, spare_;
  // What every pull writes into first, of pullBytes_ bytes.
  std::unique_ptr<uint8_t[]> pullBuffer_;
  size_t pullBytes_ = 0;
};

// The process-wide red/blue switch of transfers ("RGB/BGR"): off at load, not saved.
bool& SwapRedBlueSwitch();

}  // namespace brivo::twain
