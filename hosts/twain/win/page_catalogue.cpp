/*
 * Builds the ordered table of settings pages from which UsbView fills its task panel.
 */
#include "win/pages.h"

namespace brivo::twain::win {

// The order is relied on: entry 0 starts expanded, gives the panel its width and is handed to
// OpenFirstListedCamera. The keys also name registry values, so changing one loses its saved
// state. Entries sharing a title are alternatives of which UsbView shows at most one. The page
// pointers are raw; TaskPanel::AddPage takes them over.
std::vector<PageEntry> MakePages(UsbView& host) {
  return {
      {u"Camera", "IDD_CAMERA", MakeCameraPage(host)},
      {u"Exposure", "IDD_EXPOSURE", MakeExposurePage(host)},
      {u"White Balance", "IDD_TEMPTINT", MakeTempTintPage(host)},
      {u"White Balance", "IDD_WBRGB", MakeWbRgbPage(host)},
      {u"Bit Depth", "IDD_BITDEPTH", MakeBitDepthPage(host)},
      {u"Color", "IDD_COLOR", MakeColorPage(host)},
      {u"Frame Rate", "IDD_SPEED", MakeSpeedPage(host)},
      {u"Frame Rate", "IDD_PRECISE", MakePrecisePage(host)},
      {u"Mode", "IDD_MODE", MakeModePage(host)},
      {u"Flip", "IDD_FLIP", MakeFlipPage(host)},
      {u"Sampling", "IDD_SAMPLE", MakeSamplePage(host)},
      {u"Anti-flicker (Power Frequency)", "IDD_HZ", MakeHzPage(host)},
      {u"Cooling", "IDD_COOL", MakeCoolPage(host)},
      {u"Heating", "IDD_HEAT", MakeHeatPage(host)},
      {u"Conversion Gain", "IDD_CG", MakeCgPage(host)},
      {u"Histogram", "IDD_HISTOGRAM", MakeHistogramPage(host)},
      {u"Denoise", "IDD_NR", MakeNrPage(host)},
      {u"Sharpness", "IDD_USM", MakeUsmPage(host)},
      {u"Flat Field Correction", "IDD_FFC", MakeFfcPage(host)},
      {u"Dark Field Correction", "IDD_DFC", MakeDfcPage(host)},
      {u"Misc", "IDD_MISC", MakeMiscPage(host)},
      {u"Preset", "IDD_PRESET", MakePresetPage(host)},
      {u"Status", "IDD_STATUS", MakeStatusPage(host)},
      {u"Global", "IDD_GLOBAL", MakeGlobalPage(host)},
  };
}

}  // namespace brivo::twain::win
