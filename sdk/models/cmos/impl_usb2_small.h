// The camera classes of the small USB2 models: Jv26 (0x6035), Jv27 (0x6130)
// and Jv28 (0x6201, with its cropped-window mode).
#pragma once

#include "models/cmos/cmos_camera.h"
#include "models/cmos/register.h"
#include "models/cmos/usb2_small.h"

namespace brivo {

struct Jv26Size {};
struct Jv27Size {};
struct Jv28Size {};

class ImplJv26 final : public CmosCamera<CJv26, Jv26Size> {
 public:
  ImplJv26(const char* id, ConfigStore* settings, const PylvexModel* model);
};

class ImplJv27 final : public CmosCamera<CJv27, Jv27Size> {
 public:
  ImplJv27(const char* id, ConfigStore* settings, const PylvexModel* model);
};

class ImplJv28 final : public CmosCamera<CJv28, Jv28Size> {
 public:
  ImplJv28(const char* id, ConfigStore* settings, const PylvexModel* model);
  // The window takes the mode at the next start or resolution switch.
  HRESULT put_RoiMode(int mode, int x, int y) override {
    SetCropWindow(mode != 0, x, y);
    return S_OK;
  }
  HRESULT get_RoiMode(int* mode, int* x, int* y) override {
    CropWindow(mode, x, y);
    return S_OK;
  }
};

}  // namespace brivo
