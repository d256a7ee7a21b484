// The programming bridge of the device on the camera object: the flash page
// write, read, erase and busy requests, the target selection, the FPGA reload,
// FPGA programming over JTAG, and the ports the update routines run on.
#include <span>

#include "camera/base_impl.h"
#include "camera/camera_ports.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/result.h"
#include "usb/cusb.h"

namespace brivo {

namespace {

constexpr uint8_t kReqFlashWrite = 49;
constexpr uint8_t kReqFlashRead = 50;
constexpr uint8_t kReqFlashErase = 51;
constexpr uint8_t kReqFlashBusy = 52;
constexpr uint8_t kReqProgTarget = 53;
constexpr uint8_t kReqReloadFpga = 254;

// Request 52: the answer byte, or the request's failure.
HRESULT BusyRequest(CUsb* device, uint16_t index, uint8_t* answer) {
  if (!device) return E_UNEXPECTED;
  const int32_t r = device->VenReq({1, kReqFlashBusy, 0, index}, answer, 1);
  if (r < 0) return r;
  return r == 1 ? S_OK : E_FAIL;
}

class CameraFlashPort final : public FlashPort {
 public:
  explicit CameraFlashPort(BaseImpl* c) : cam_(c) {}
  HRESULT SelectProgTarget(uint8_t target) override { return cam_->SelectProgTarget(target); }
  HRESULT FlashEraseSector(uint8_t sector) override { return cam_->FlashEraseSector(sector); }
  HRESULT FlashWritePage(const uint8_t* page, uint16_t index) override {
    return cam_->FlashWritePage(page, kFlashPageSize, index);
  }
  // Unlike IPylvex::FlashBusy, a failed poll is reported as the failure it is.
  HRESULT FlashBusy() override {
    uint8_t answer = 0xFF;
    const HRESULT hr = BusyRequest(cam_->device, 0, &answer);
    if (Failed(hr)) return hr;
    return answer != 0 ? E_PENDING : S_OK;
  }
  int FlashReadPage(uint8_t* page, uint16_t index) override {
    if (!cam_->device) return E_UNEXPECTED;
    const int32_t r = cam_->device->VenReq({1, kReqFlashRead, 0, index}, page, kFlashPageSize);
    return r > static_cast<int32_t>(kFlashPageSize) ? -1 : r;
  }
  HRESULT ReloadFpga() override { return cam_->ReloadFpga(); }
  HRESULT DeviceReset() override { return cam_->device ? cam_->device->DeviceReset() : E_UNEXPECTED; }
  HRESULT PutLedState(uint16_t led, uint16_t state, uint16_t period) override {
    return cam_->put_LEDState(led, state, period);
  }
  HRESULT ProgramFpga(int action, std::span<const uint8_t> image, PylvexProgressCallback callback, void* ctx) override {
    return cam_->ProgramFpga(action, image.data(), static_cast<unsigned>(image.size()), callback, ctx);
  }

 private:
  BaseImpl* cam_;
};

class CameraJtagPort final : public JtagPort {
 public:
  explicit CameraJtagPort(BaseImpl* c) : cam_(c) {}
  HRESULT SelectProgTarget(uint8_t target) override { return cam_->SelectProgTarget(target); }
  HRESULT ProgState(uint16_t state, uint8_t* answer) override { return BusyRequest(cam_->device, state, answer); }
  HRESULT WriteProgData(const uint8_t* data, uint16_t length) override { return cam_->FlashWritePage(data, length, 0); }
  int ReadProgData(uint8_t* data, uint16_t length) override {
    if (!cam_->device) return E_UNEXPECTED;
    const int32_t r = cam_->device->VenReq({1, kReqFlashRead, 0, 1}, data, length);
    return r > length ? -1 : r;
  }

 private:
  BaseImpl* cam_;
};

}  // namespace

std::unique_ptr<FlashPort> MakeCameraFlashPort(BaseImpl* camera) { return std::make_unique<CameraFlashPort>(camera); }

std::unique_ptr<JtagPort> MakeCameraJtagPort(BaseImpl* camera) { return std::make_unique<CameraJtagPort>(camera); }

HRESULT BaseImpl::FlashWritePage(const uint8_t* pData, unsigned nLength, unsigned short wIndex) {
  if (!device) return E_UNEXPECTED;
  if (!pData && nLength) return E_POINTER;
  // The request only reads the page.
  const int32_t r = device->VenReq({0, kReqFlashWrite, 0, wIndex}, const_cast<uint8_t*>(pData), nLength);
  return r < 0 ? r : S_OK;
}

HRESULT BaseImpl::FlashBusy() {
  uint8_t answer = 0xFF;
  BusyRequest(device, 0, &answer);  // a failed request leaves the byte busy
  return answer != 0 ? E_PENDING : S_OK;
}

HRESULT BaseImpl::SelectProgTarget(unsigned target) {
  if (!device) return E_UNEXPECTED;
  const int32_t r = device->VenReq({0, kReqProgTarget, 0, static_cast<uint16_t>(target & 0xFF)}, nullptr, 0);
  return r < 0 ? r : S_OK;
}

HRESULT BaseImpl::FlashReadPage(uint8_t* pBuffer, unsigned nLength, unsigned short wIndex) {
  if (!device || !pBuffer) return 0;
  const int32_t r = device->VenReq({1, kReqFlashRead, 0, wIndex}, pBuffer, nLength);
  return r < 0 || static_cast<unsigned>(r) > nLength ? 0 : r;
}

HRESULT BaseImpl::FlashEraseSector(unsigned sector) {
  if (!device) return E_UNEXPECTED;
  uint8_t answer = 0;
  const int32_t r = device->VenReq({1, kReqFlashErase, 0, static_cast<uint16_t>(sector & 0xFF)}, &answer, 1);
  return r < 0 ? r : S_OK;
}

HRESULT BaseImpl::ReloadFpga() {
  if (!device) return E_UNEXPECTED;
  SleepMs(30);
  const int32_t r = device->VenReq({0, kReqReloadFpga, 0, 0}, nullptr, 0);
  return r < 0 ? r : S_OK;
}

HRESULT BaseImpl::ProgramFpga(int action, const uint8_t* image, unsigned imageLength, PylvexProgressCallback fn,
                              void* ctx) {
  if (!image && imageLength) return E_POINTER;
  if (!device) return E_UNEXPECTED;
  CameraJtagPort port(this);
  return brivo::ProgramFpga(port, action, std::span<const uint8_t>(image, imageLength), fn, ctx);
}

}  // namespace brivo
