// The page classes of the task panel, made by their factories.
#pragma once
#include "win/page.h"

namespace brivo::twain::win {

Page* MakeCameraPage(UsbView& host);
// Lists the cameras and opens the first (or the current) one at once.
void OpenFirstListedCamera(Page* cameraPage);
Page* MakeExposurePage(UsbView& host);
Page* MakeTempTintPage(UsbView& host);
Page* MakeWbRgbPage(UsbView& host);
Page* MakeBitDepthPage(UsbView& host);
Page* MakeColorPage(UsbView& host);
Page* MakeSpeedPage(UsbView& host);
Page* MakePrecisePage(UsbView& host);
Page* MakeModePage(UsbView& host);
Page* MakeFlipPage(UsbView& host);
Page* MakeSamplePage(UsbView& host);
Page* MakeHzPage(UsbView& host);
Page* MakeCoolPage(UsbView& host);
Page* MakeHeatPage(UsbView& host);
Page* MakeCgPage(UsbView& host);
Page* MakeHistogramPage(UsbView& host);
Page* MakeNrPage(UsbView& host);
Page* MakeUsmPage(UsbView& host);
Page* MakeFfcPage(UsbView& host);
Page* MakeDfcPage(UsbView& host);
Page* MakeMiscPage(UsbView& host);
Page* MakePresetPage(UsbView& host);
Page* MakeStatusPage(UsbView& host);
Page* MakeGlobalPage(UsbView& host);
// Opens the auto-exposure options (from the global page).
void RunAutoExposureDialog(UsbView& host, HWND owner);

}  // namespace brivo::twain::win
