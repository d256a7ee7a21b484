// The camera pane's white balance on a UVC camera behind a V4L2 node (run under brivo-emucam --uvc, under
// Xvfb): the camera comes from the capture library's device list, streams, and the dialog's box and slider
// reach the camera's controls, read back through the capture library; the pane is saved as
// OUTPUT_FOLDER/glimora-uvc-whitebalance.png.
//
//   glimora-uvc-wb-shot OUTPUT_FOLDER LANGUAGE_FOLDER [LANGUAGE]
#include <QCheckBox>
#include <QSlider>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "camera/balance_net_dlg.h"
#include "camera/camera_module.h"
#include "camera/devices.h"
#include "capdeck/videoprocamp.hpp"
#include "shell/app.h"
#include "testing/balance_pane.h"
#include "widgets/shot/shot_app.h"

namespace {

int Fail(const char* what) {
  std::printf("FAILED: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  glimora_shot::ShotApp shot(argc, argv);
  if (!shot.LoadLanguage()) return 2;

  std::vector<CapdeckDeviceInfo> all(64);
  all.resize(static_cast<size_t>(capdeck_device_list(all.data(), static_cast<int>(all.size()))));
  const CapdeckDeviceInfo* found = nullptr;
  for (const CapdeckDeviceInfo& d : all)
    if (d.kind == CAPDECK_KIND_CAMERA && d.family == CAPDECK_FAMILY_UVC && std::u16string(d.id).rfind(u"/dev/", 0) == 0)
      found = &d;
  if (!found) return Fail("no UVC camera in the capture library's list");
  CapdeckDeviceEntry e{found->id, found->name, found->kind, found->family, nullptr};
  HCAPDECK uvc = capdeck_device(nullptr, nullptr, &e);
  if (!uvc || capdeck_start(uvc, nullptr) < 0) return Fail("the camera does not start");
  int w = 0, h = 0;
  if (!capdeck_video_size(uvc, &w, &h)) return Fail("no video size");
  std::vector<uint8_t> dib(40 + static_cast<size_t>((w * 3 + 3) / 4 * 4) * static_cast<size_t>(h));
  CapdeckGrabInfo info{};
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!capdeck_grabber(uvc, dib.data(), &info, dib.size(), CAPDECK_FORMAT_RGB24, 0, 0, 0, 0, 0))
    if (std::chrono::steady_clock::now() > until) return Fail("no frame");
    else QTest::qWait(20);

  CScopeApp app;
  RegisterCameraArea(app);
  SetCameraDeviceList({});
  int status = 0;
  {
    glimora_testing::BalancePaneWindow paneWindow(app);
    CCameraBaseDlg* shown = paneWindow.Open(uvc, nullptr, kKindCamera);
    if (!shown || shown->TemplateId() != kDlgWbUvc) return Fail("the UVC white-balance dialog is not shown");
    auto* box = shown->ControlAs<QCheckBox>(1347);
    auto* slider = shown->ControlAs<QSlider>(1170);
    // The emulated camera starts in automatic white balance, 2800 K to 6500 K.
    if (!box->isEnabled() || !box->isChecked() || slider->isEnabled()) return Fail("the dialog does not show auto");
    if (slider->minimum() != 2800 || slider->maximum() != 6500) return Fail("the slider lacks the camera's range");
    box->click();
    slider->setValue(5200);
    auto* amp = static_cast<IAMVideoProcAmp*>(capdeck_get_interface(uvc, &IID_IAMVideoProcAmp));
    long value = 0, flags = 0;
    if (!amp || amp->Get(kVideoProcAmpWhiteBalance, &value, &flags) < 0 || value != 5200 ||
        flags != kVideoProcAmpManual)
      status = Fail("the camera did not take 5200 K in manual");
    if (amp) amp->Release();
    if (!glimora_shot::Save(paneWindow.window, shot.out + "/glimora-uvc-whitebalance.png")) status = 1;
    paneWindow.pane->SetCamera(nullptr, nullptr, 0, 0, nullptr);
  }
  capdeck_stop(uvc);
  return status;
}
