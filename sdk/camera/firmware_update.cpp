// Pylvex_Update's work: checks the image file, opens the camera in update
// mode, checks that the image is meant for its model and writes the image
// through the camera's programming bridge. Nothing reaches the device before
// the image passed every check.
#include <string>

#include "camera/base_impl.h"
#include "camera/camera_ports.h"
#include "camera/entry.h"
#include "formats/firmware_image.h"
#include "base/log.h"
#include "base/result.h"

namespace brivo {

namespace {

constexpr int32_t kOptionUsbResult = 59;

// Closes the camera opened for the update on every path.
struct UpdateCamera {
  explicit UpdateCamera(IPylvex* c) : cam(c) {}
  ~UpdateCamera() {
    if (cam) cam->Close();
  }
  UpdateCamera(const UpdateCamera&) = delete;
  UpdateCamera& operator=(const UpdateCamera&) = delete;
  IPylvex* cam;
};

}  // namespace

HRESULT UpdateFirmware(const char* camId, const char* filePath, PylvexProgressCallback fn, void* ctx) {
  if (!camId || !filePath) return E_POINTER;
  FirmwareImage image;
  HRESULT hr = ReadFirmwareImageFile(filePath, image);
  if (Failed(hr)) {
    BRIVO_ERROR("%s: image refused, hr = 0x%08x", "update", static_cast<unsigned>(hr));
    return E_INVALIDARG;
  }
  const std::string openText = std::string(camId) + ";updatefw=";
  UpdateCamera camera(OpenCamera(openText.c_str()));
  if (!camera.cam) return E_INVALIDARG;

  int usbResult = 0;
  if (!Failed(camera.cam->get_Option(kOptionUsbResult, &usbResult)) && usbResult < 0) {
    BRIVO_TRACE("%s: hr = 0x%08x", "update", static_cast<unsigned>(usbResult));
    return usbResult;
  }
  char modelName[64] = {};
  IPylvexSerialNumber* serial = nullptr;
  if (Failed(camera.cam->QueryInterface(IID_IPylvexSerialNumber, reinterpret_cast<void**>(&serial))) || !serial ||
      Failed(serial->get_ModelName(modelName)))
    return E_INVALIDARG;
  modelName[63] = '\0';
  if (!ImageFitsModel(image, modelName)) {
    BRIVO_ERROR("%s: image not for %s", "update", modelName);
    return E_INVALIDARG;
  }
  const std::unique_ptr<FlashPort> port = MakeCameraFlashPort(static_cast<BaseImpl*>(camera.cam));
  hr = RunFirmwareUpdate(*port, image, fn, ctx);
  BRIVO_TRACE("%s: hr = 0x%08x", "update", static_cast<unsigned>(hr));
  return hr;
}

}  // namespace brivo
