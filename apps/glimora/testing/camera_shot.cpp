// The camera dialogs of the white balance of network and UVC cameras, the video overlay sheet, the capture
// options page, the preferences sheet, the watermark dialog, the grey calibration window and the ST4 window under a real display,
// each saved as a PNG in the folder given. The network camera is a recording stand-in opened through the
// pane, the UVC camera the capture library's synthetic one, the ST4 port a recording one (no catalogue model
// has it).
//
//   glimora-camera-shot OUTPUT_FOLDER LANGUAGE_FOLDER [LANGUAGE]
#include <QApplication>
#include <QRadioButton>

#include <cstring>
#include <string>

#include "camera/balance_dlg.h"
#include "camera/camera_module.h"
#include "camera/camera_pane.h"
#include "camera/devices.h"
#include "camera/st4.h"
#include "camera/tool_dialogs.h"
#include "capture/batch_dialogs.h"
#include "capture/overlay_sheet.h"
#include "capture/preferences.h"
#include "capture/record_pages.h"
#include "capture/save_pages.h"
#include "i18n/i18n.h"
#include "image/dib.h"
#include "platform/message.h"
#include "shell/app.h"
#include "testing/balance_pane.h"
#include "testing/fake_net.h"
#include "testing/fake_st4.h"
#include "widgets/shot/shot_app.h"

using namespace glimora_testing;

using glimora_shot::Save;

int main(int argc, char** argv) {
  glimora_shot::ShotApp shot(argc, argv);
  if (!shot.LoadLanguage()) return 2;
  const std::string prefix = shot.out + "/glimora-camera-" + shot.language + "-";
  CScopeApp app;
  InstallFakeNetworkCamera(app);
  RegisterCameraArea(app);
  RegisterOverlaySheet();
  RegisterToolDialogs();
  SetCameraDeviceList({});
  bool ok = true;

  // The camera pane with the white-balance group of three kinds of camera.
  CapdeckDeviceEntry e{u"synthetic:uvc;size=64x48;fps=0", u"UVC", CAPDECK_KIND_CAMERA, CAPDECK_FAMILY_UVC, nullptr};
  HCAPDECK uvc = capdeck_device(nullptr, nullptr, &e);
  {
    BalancePaneWindow w(app);
    FakeNet modes;
    modes.Flags(STRELNET_FLAG_WB_RGB_GAIN | STRELNET_FLAG_WB_ROI).Param(STRELNET_PARA_AWB, 0, 2, 0);
    for (int code : {STRELNET_PARA_WBGAIN_R, STRELNET_PARA_WBGAIN_G, STRELNET_PARA_WBGAIN_B}) modes.Param(code, -127, 127, 0);
    modes.value[STRELNET_PARA_WBGAIN_R] = 24;
    modes.value[STRELNET_PARA_WBGAIN_B] = -16;
    FakeNet check;
    check.Flags(STRELNET_FLAG_AWB_CONTINUOUS)
        .Param(STRELNET_PARA_TEMP, 2000, 15000, 6503)
        .Param(STRELNET_PARA_TINT, 200, 2500, 1000)
        .Param(STRELNET_PARA_AWB, 0, 1, 0);
    check.value[STRELNET_PARA_TEMP] = 5200;
    const struct {
      FakeNet* net;
      const char* name;
    } cameras[] = {{&modes, "wb-net-modes"}, {&check, "wb-net-continuous"}, {nullptr, "wb-uvc"}};
    for (const auto& c : cameras) {
      w.Open(uvc, c.net ? c.net->Handle() : nullptr, c.net ? kKindNetwork : kKindCamera);
      ok = Save(w.window, prefix + c.name + ".png") && ok;
    }
    w.pane->SetCamera(nullptr, nullptr, 0, 0, nullptr);
  }
  capdeck_stop(uvc);

  // The video overlay sheet, one page after the other.
  {
    MarkerGeo geo{};
    geo.type = 4;
    geo.colour = kMarkerDefaultColour;
    geo.size1 = 20;
    geo.size2 = 20;
    geo.size3 = 40;
    geo.size4 = 30;
    geo.rotation = 15000;
    marker_set_markergeo(&geo);
    MarkerTxt txt{};
    txt.position = 4;
    txt.fontSize = 3;
    txt.showScale = 1;
    txt.scaleColour = kScaleDefaultColour;
    txt.dateType = 1;
    txt.dateColour = kDateDefaultColour;
    txt.clarityColour = kClarityDefaultColour;
    marker_set_markertxt(&txt);
    CVideoOverlaySheet sheet(false);
    if (sheet.Prepare()) {
      sheet.ShowWindow(SW_SHOW);
      ok = Save(sheet, prefix + "overlay-text.png") && ok;
      sheet.SetActivePage(1);
      ok = Save(sheet, prefix + "overlay-marker.png") && ok;
      sheet.ShowWindow(SW_HIDE);
    } else {
      ok = false;
    }
  }
  {
    CVideoMsicPage page(false);
    CPropertySheet sheet(i18n_string("ids_capture"));
    sheet.AddPage(&page);
    if (sheet.Prepare()) {
      sheet.ShowWindow(SW_SHOW);
      ok = Save(sheet, prefix + "capture-options.png") && ok;
      sheet.ShowWindow(SW_HIDE);
    } else {
      ok = false;
    }
  }
  // The preferences sheet of both editions.
  RegisterSavePages();
  RegisterRecordPages();
  RegisterBatchDialogs();
  for (bool astronomy : {false, true}) {
    app.astronomy = astronomy;
    CPreferencesSheet sheet(app, nullptr, 0);
    if (sheet.Prepare()) {
      sheet.ShowWindow(SW_SHOW);
      for (int i = 0; i < sheet.GetPageCount(); ++i) {
        sheet.SetActivePage(i);
        ok = Save(sheet, prefix + (astronomy ? "preferences-astronomy-" : "preferences-") + std::to_string(i) + ".png") && ok;
      }
      sheet.ShowWindow(SW_HIDE);
    } else {
      ok = false;
    }
  }
  app.astronomy = false;
  // The watermark dialog, the grey calibration over a still image, the ST4 window.
  {
    CWatermarkDlg d(nullptr);
    if (d.Prepare()) {
      d.SetDlgItemText(1039, u"/home/user/Pictures/logo.bmp");
      d.show();
      ok = Save(d, prefix + "watermark.png") && ok;
    } else {
      ok = false;
    }
  }
  {
    PackedDib grey = PackedDib::Create(60, 30, 24);
    std::memset(grey.bits(), 128, grey.stride() * 30);
    const void* image = grey.get();
    auto* d = new CGreycalibrationDlg(nullptr, DefaultGreyRect(60, 30),
                                      [image] { return std::pair<const void*, size_t>{image, DibBlockSize(image)}; });
    if (d->Create()) {
      ok = Save(*d, prefix + "grey-calibration.png") && ok;
    } else {
      ok = false;
    }
    d->Close();
  }
  {
    FakePort port;
    auto* d = new CSt4Dlg(static_cast<IPylvexST4*>(&port), nullptr);
    if (d->Create()) {
      ok = Save(*d, prefix + "st4.png") && ok;
    } else {
      ok = false;
    }
    d->Close();
  }
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return ok ? 0 : 1;
}
