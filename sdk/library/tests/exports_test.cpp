// Behaviour of the exports themselves: the null-handle frame, identity,
// process-wide flags and option 60, through the shipped shared library.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <type_traits>

#include "brivo/pylvex.h"

namespace {

alignas(16) unsigned char g_sentinel[4096];

void FakeCallback() {}

// Stands for any argument: output pointers point into the sentinel block,
// callbacks are non-null, plain values are 1.
struct AnyArg {
  template <class T>
  operator T() const {
    if constexpr (std::is_pointer_v<T>) {
      using P = std::remove_pointer_t<T>;
      if constexpr (std::is_function_v<P>)
        return reinterpret_cast<T>(&FakeCallback);
      else
        return reinterpret_cast<T>(g_sentinel);
    } else {
      return static_cast<T>(1);
    }
  }
};
const AnyArg A;

struct NullCase {
  const char* name;
  std::function<HRESULT()> call;
};

TEST(Exports, EveryCameraExportRefusesANullHandleAndTouchesNothing) {
  const NullCase cases[] = {
      {"Pylvex_StartPushMode", [] { return Pylvex_StartPushMode(nullptr, A, A); }},
      {"Pylvex_StartPushModeV2", [] { return Pylvex_StartPushModeV2(nullptr, A, A); }},
      {"Pylvex_StartPushModeV3", [] { return Pylvex_StartPushModeV3(nullptr, A, A, A, A); }},
      {"Pylvex_StartPullModeWithCallback", [] { return Pylvex_StartPullModeWithCallback(nullptr, A, A); }},
      {"DllStartPullModeWithCallback", [] { return DllStartPullModeWithCallback(nullptr, A, A); }},
      {"Pylvex_Stop", [] { return Pylvex_Stop(nullptr); }},
      {"Pylvex_Pause", [] { return Pylvex_Pause(nullptr, A); }},
      {"Pylvex_Flush", [] { return Pylvex_Flush(nullptr); }},
      {"Pylvex_PullImageWithRowPitchV2", [] { return Pylvex_PullImageWithRowPitchV2(nullptr, A, A, A, A); }},
      {"DllPullImageWithRowPitchV2", [] { return DllPullImageWithRowPitchV2(nullptr, A, A, A, A); }},
      {"Pylvex_PullImageV2", [] { return Pylvex_PullImageV2(nullptr, A, A, A); }},
      {"Pylvex_PullImageWithRowPitch", [] { return Pylvex_PullImageWithRowPitch(nullptr, A, A, A, A, A); }},
      {"Pylvex_PullImage", [] { return Pylvex_PullImage(nullptr, A, A, A, A); }},
      {"Pylvex_PullStillImageWithRowPitchV2", [] { return Pylvex_PullStillImageWithRowPitchV2(nullptr, A, A, A, A); }},
      {"Pylvex_PullStillImageV2", [] { return Pylvex_PullStillImageV2(nullptr, A, A, A); }},
      {"Pylvex_PullStillImageWithRowPitch", [] { return Pylvex_PullStillImageWithRowPitch(nullptr, A, A, A, A, A); }},
      {"Pylvex_PullStillImage", [] { return Pylvex_PullStillImage(nullptr, A, A, A, A); }},
      {"Pylvex_Snap", [] { return Pylvex_Snap(nullptr, A); }},
      {"Pylvex_SnapN", [] { return Pylvex_SnapN(nullptr, A, A); }},
      {"Pylvex_Trigger", [] { return Pylvex_Trigger(nullptr, A); }},
      {"Pylvex_put_Size", [] { return Pylvex_put_Size(nullptr, A, A); }},
      {"Pylvex_get_Size", [] { return Pylvex_get_Size(nullptr, A, A); }},
      {"Pylvex_put_eSize", [] { return Pylvex_put_eSize(nullptr, A); }},
      {"Pylvex_get_eSize", [] { return Pylvex_get_eSize(nullptr, A); }},
      {"Pylvex_get_FinalSize", [] { return Pylvex_get_FinalSize(nullptr, A, A); }},
      {"Pylvex_get_ResolutionNumber", [] { return Pylvex_get_ResolutionNumber(nullptr); }},
      {"Pylvex_get_Resolution", [] { return Pylvex_get_Resolution(nullptr, A, A, A); }},
      {"Pylvex_get_ResolutionRatio", [] { return Pylvex_get_ResolutionRatio(nullptr, A, A, A); }},
      {"Pylvex_get_StillResolutionNumber", [] { return Pylvex_get_StillResolutionNumber(nullptr); }},
      {"Pylvex_get_StillResolution", [] { return Pylvex_get_StillResolution(nullptr, A, A, A); }},
      {"Pylvex_put_Roi", [] { return Pylvex_put_Roi(nullptr, A, A, A, A); }},
      {"Pylvex_get_Roi", [] { return Pylvex_get_Roi(nullptr, A, A, A, A); }},
      {"Pylvex_put_RoiMode", [] { return Pylvex_put_RoiMode(nullptr, A, A, A); }},
      {"Pylvex_get_RoiMode", [] { return Pylvex_get_RoiMode(nullptr, A, A, A); }},
      {"Pylvex_get_Field", [] { return Pylvex_get_Field(nullptr); }},
      {"Pylvex_get_PixelSize", [] { return Pylvex_get_PixelSize(nullptr, A, A, A); }},
      {"Pylvex_get_RawFormat", [] { return Pylvex_get_RawFormat(nullptr, A, A); }},
      {"Pylvex_get_MaxBitDepth", [] { return Pylvex_get_MaxBitDepth(nullptr); }},
      {"Pylvex_put_Speed", [] { return Pylvex_put_Speed(nullptr, A); }},
      {"Pylvex_get_Speed", [] { return Pylvex_get_Speed(nullptr, A); }},
      {"Pylvex_get_MaxSpeed", [] { return Pylvex_get_MaxSpeed(nullptr); }},
      {"Pylvex_put_Mode", [] { return Pylvex_put_Mode(nullptr, A); }},
      {"Pylvex_get_Mode", [] { return Pylvex_get_Mode(nullptr, A); }},
      {"Pylvex_get_MonoMode", [] { return Pylvex_get_MonoMode(nullptr); }},
      {"Pylvex_put_AutoExpoEnable", [] { return Pylvex_put_AutoExpoEnable(nullptr, A); }},
      {"Pylvex_get_AutoExpoEnable", [] { return Pylvex_get_AutoExpoEnable(nullptr, A); }},
      {"Pylvex_put_AutoExpoTarget", [] { return Pylvex_put_AutoExpoTarget(nullptr, A); }},
      {"Pylvex_get_AutoExpoTarget", [] { return Pylvex_get_AutoExpoTarget(nullptr, A); }},
      {"Pylvex_put_ExpoTime", [] { return Pylvex_put_ExpoTime(nullptr, A); }},
      {"Pylvex_get_ExpoTime", [] { return Pylvex_get_ExpoTime(nullptr, A); }},
      {"Pylvex_get_RealExpoTime", [] { return Pylvex_get_RealExpoTime(nullptr, A); }},
      {"Pylvex_put_ExpoAGain", [] { return Pylvex_put_ExpoAGain(nullptr, A); }},
      {"Pylvex_get_ExpoAGain", [] { return Pylvex_get_ExpoAGain(nullptr, A); }},
      {"Pylvex_get_ExpTimeRange", [] { return Pylvex_get_ExpTimeRange(nullptr, A, A, A); }},
      {"Pylvex_get_ExpoAGainRange", [] { return Pylvex_get_ExpoAGainRange(nullptr, A, A, A); }},
      {"Pylvex_put_MaxAutoExpoTimeAGain", [] { return Pylvex_put_MaxAutoExpoTimeAGain(nullptr, A, A); }},
      {"Pylvex_get_MaxAutoExpoTimeAGain", [] { return Pylvex_get_MaxAutoExpoTimeAGain(nullptr, A, A); }},
      {"Pylvex_put_MinAutoExpoTimeAGain", [] { return Pylvex_put_MinAutoExpoTimeAGain(nullptr, A, A); }},
      {"Pylvex_get_MinAutoExpoTimeAGain", [] { return Pylvex_get_MinAutoExpoTimeAGain(nullptr, A, A); }},
      {"Pylvex_put_ExpoCallback", [] { return Pylvex_put_ExpoCallback(nullptr, A, A); }},
      {"Pylvex_put_AEAuxRect", [] { return Pylvex_put_AEAuxRect(nullptr, A); }},
      {"Pylvex_get_AEAuxRect", [] { return Pylvex_get_AEAuxRect(nullptr, A); }},
      {"Pylvex_put_TempTint", [] { return Pylvex_put_TempTint(nullptr, A, A); }},
      {"Pylvex_get_TempTint", [] { return Pylvex_get_TempTint(nullptr, A, A); }},
      {"Pylvex_put_WhiteBalanceGain", [] { return Pylvex_put_WhiteBalanceGain(nullptr, A); }},
      {"Pylvex_get_WhiteBalanceGain", [] { return Pylvex_get_WhiteBalanceGain(nullptr, A); }},
      {"Pylvex_AwbOnce", [] { return Pylvex_AwbOnce(nullptr, A, A); }},
      {"Pylvex_AwbOnePush", [] { return Pylvex_AwbOnePush(nullptr, A, A); }},
      {"Pylvex_AwbInit", [] { return Pylvex_AwbInit(nullptr, A, A); }},
      {"Pylvex_put_InitWBGain", [] { return Pylvex_put_InitWBGain(nullptr, A); }},
      {"Pylvex_put_AWBAuxRect", [] { return Pylvex_put_AWBAuxRect(nullptr, A); }},
      {"Pylvex_get_AWBAuxRect", [] { return Pylvex_get_AWBAuxRect(nullptr, A); }},
      {"Pylvex_put_BlackBalance", [] { return Pylvex_put_BlackBalance(nullptr, A); }},
      {"Pylvex_get_BlackBalance", [] { return Pylvex_get_BlackBalance(nullptr, A); }},
      {"Pylvex_AbbOnce", [] { return Pylvex_AbbOnce(nullptr, A, A); }},
      {"Pylvex_AbbOnePush", [] { return Pylvex_AbbOnePush(nullptr, A, A); }},
      {"Pylvex_put_ABBAuxRect", [] { return Pylvex_put_ABBAuxRect(nullptr, A); }},
      {"Pylvex_get_ABBAuxRect", [] { return Pylvex_get_ABBAuxRect(nullptr, A); }},
      {"Pylvex_put_Hue", [] { return Pylvex_put_Hue(nullptr, A); }},
      {"Pylvex_get_Hue", [] { return Pylvex_get_Hue(nullptr, A); }},
      {"Pylvex_put_Saturation", [] { return Pylvex_put_Saturation(nullptr, A); }},
      {"Pylvex_get_Saturation", [] { return Pylvex_get_Saturation(nullptr, A); }},
      {"Pylvex_put_Brightness", [] { return Pylvex_put_Brightness(nullptr, A); }},
      {"Pylvex_get_Brightness", [] { return Pylvex_get_Brightness(nullptr, A); }},
      {"Pylvex_put_Contrast", [] { return Pylvex_put_Contrast(nullptr, A); }},
      {"Pylvex_get_Contrast", [] { return Pylvex_get_Contrast(nullptr, A); }},
      {"Pylvex_put_Gamma", [] { return Pylvex_put_Gamma(nullptr, A); }},
      {"Pylvex_get_Gamma", [] { return Pylvex_get_Gamma(nullptr, A); }},
      {"Pylvex_put_Chrome", [] { return Pylvex_put_Chrome(nullptr, A); }},
      {"Pylvex_get_Chrome", [] { return Pylvex_get_Chrome(nullptr, A); }},
      {"Pylvex_put_ChromeCallback", [] { return Pylvex_put_ChromeCallback(nullptr, A, A); }},
      {"Pylvex_put_Negative", [] { return Pylvex_put_Negative(nullptr, A); }},
      {"Pylvex_get_Negative", [] { return Pylvex_get_Negative(nullptr, A); }},
      {"Pylvex_put_ColorMatrix", [] { return Pylvex_put_ColorMatrix(nullptr, A); }},
      {"Pylvex_put_Curve", [] { return Pylvex_put_Curve(nullptr, A, A); }},
      {"Pylvex_put_Linear", [] { return Pylvex_put_Linear(nullptr, A, A); }},
      {"Pylvex_put_LevelRange", [] { return Pylvex_put_LevelRange(nullptr, A, A); }},
      {"Pylvex_get_LevelRange", [] { return Pylvex_get_LevelRange(nullptr, A, A); }},
      {"Pylvex_put_LevelRangeV2", [] { return Pylvex_put_LevelRangeV2(nullptr, A, A, A, A); }},
      {"Pylvex_get_LevelRangeV2", [] { return Pylvex_get_LevelRangeV2(nullptr, A, A, A, A); }},
      {"Pylvex_LevelRangeAuto", [] { return Pylvex_LevelRangeAuto(nullptr); }},
      {"Pylvex_GetHistogram", [] { return Pylvex_GetHistogram(nullptr, A, A); }},
      {"Pylvex_put_Demosaic", [] { return Pylvex_put_Demosaic(nullptr, A, A); }},
      {"Pylvex_put_VignetEnable", [] { return Pylvex_put_VignetEnable(nullptr, A); }},
      {"Pylvex_get_VignetEnable", [] { return Pylvex_get_VignetEnable(nullptr, A); }},
      {"Pylvex_put_VignetAmountInt", [] { return Pylvex_put_VignetAmountInt(nullptr, A); }},
      {"Pylvex_get_VignetAmountInt", [] { return Pylvex_get_VignetAmountInt(nullptr, A); }},
      {"Pylvex_put_VignetMidPointInt", [] { return Pylvex_put_VignetMidPointInt(nullptr, A); }},
      {"Pylvex_get_VignetMidPointInt", [] { return Pylvex_get_VignetMidPointInt(nullptr, A); }},
      {"Pylvex_put_HFlip", [] { return Pylvex_put_HFlip(nullptr, A); }},
      {"Pylvex_get_HFlip", [] { return Pylvex_get_HFlip(nullptr, A); }},
      {"Pylvex_put_VFlip", [] { return Pylvex_put_VFlip(nullptr, A); }},
      {"Pylvex_get_VFlip", [] { return Pylvex_get_VFlip(nullptr, A); }},
      {"Pylvex_put_HZ", [] { return Pylvex_put_HZ(nullptr, A); }},
      {"Pylvex_get_HZ", [] { return Pylvex_get_HZ(nullptr, A); }},
      {"Pylvex_put_Temperature", [] { return Pylvex_put_Temperature(nullptr, A); }},
      {"Pylvex_get_Temperature", [] { return Pylvex_get_Temperature(nullptr, A); }},
      {"Pylvex_get_FanMaxSpeed", [] { return Pylvex_get_FanMaxSpeed(nullptr); }},
      {"Pylvex_put_LEDState", [] { return Pylvex_put_LEDState(nullptr, A, A, A); }},
      {"Pylvex_read_EEPROM", [] { return Pylvex_read_EEPROM(nullptr, A, A, A); }},
      {"Pylvex_write_EEPROM", [] { return Pylvex_write_EEPROM(nullptr, A, A, A); }},
      {"Pylvex_read_UART", [] { return Pylvex_read_UART(nullptr, A, A); }},
      {"Pylvex_write_UART", [] { return Pylvex_write_UART(nullptr, A, A); }},
      {"Pylvex_read_Pipe", [] { return Pylvex_read_Pipe(nullptr, A, A, A); }},
      {"Pylvex_write_Pipe", [] { return Pylvex_write_Pipe(nullptr, A, A, A); }},
      {"Pylvex_feed_Pipe", [] { return Pylvex_feed_Pipe(nullptr, A); }},
      {"Pylvex_ST4PlusGuide", [] { return Pylvex_ST4PlusGuide(nullptr, A, A); }},
      {"Pylvex_ST4PlusGuideState", [] { return Pylvex_ST4PlusGuideState(nullptr); }},
      {"Pylvex_get_AfParam", [] { return Pylvex_get_AfParam(nullptr, A); }},
      {"DllVenReq", [] { return DllVenReq(nullptr, A, A, A, A, A, A, A, A); }},
      {"Pylvex_IoControl", [] { return Pylvex_IoControl(nullptr, A, A, A, A); }},
      {"Pylvex_get_FwVersion", [] { return Pylvex_get_FwVersion(nullptr, A); }},
      {"Pylvex_get_HwVersion", [] { return Pylvex_get_HwVersion(nullptr, A); }},
      {"Pylvex_get_ProductionDate", [] { return Pylvex_get_ProductionDate(nullptr, A); }},
      {"Pylvex_get_FpgaVersion", [] { return Pylvex_get_FpgaVersion(nullptr, A); }},
      {"Pylvex_get_Revision", [] { return Pylvex_get_Revision(nullptr, A); }},
      {"Pylvex_get_SerialNumber", [] { return Pylvex_get_SerialNumber(nullptr, A); }},
      {"Pylvex_put_Option", [] { return Pylvex_put_Option(nullptr, A, A); }},
      {"Pylvex_get_Option", [] { return Pylvex_get_Option(nullptr, A, A); }},
      {"Pylvex_put_RealTime", [] { return Pylvex_put_RealTime(nullptr, A); }},
      {"Pylvex_get_RealTime", [] { return Pylvex_get_RealTime(nullptr, A); }},
      {"Pylvex_get_FrameRate", [] { return Pylvex_get_FrameRate(nullptr, A, A, A); }},
      {"Pylvex_DfcOnce", [] { return Pylvex_DfcOnce(nullptr); }},
      {"Pylvex_DfcOnePush", [] { return Pylvex_DfcOnePush(nullptr); }},
      {"Pylvex_FfcOnce", [] { return Pylvex_FfcOnce(nullptr); }},
      {"Pylvex_FfcOnePush", [] { return Pylvex_FfcOnePush(nullptr); }},
      {"Pylvex_DfcImport", [] { return Pylvex_DfcImport(nullptr, A); }},
      {"Pylvex_DfcExport", [] { return Pylvex_DfcExport(nullptr, A); }},
      {"Pylvex_FfcImport", [] { return Pylvex_FfcImport(nullptr, A); }},
      {"Pylvex_FfcExport", [] { return Pylvex_FfcExport(nullptr, A); }},
  };
  EXPECT_EQ(std::size(cases), 150u);  // every export that takes a handle but Pylvex_Close
  for (const NullCase& c : cases) {
    std::memset(g_sentinel, 0xA5, sizeof g_sentinel);
    EXPECT_EQ(c.call(), E_INVALIDARG) << c.name;
    for (unsigned char b : g_sentinel) {
      if (b != 0xA5) {
        ADD_FAILURE() << c.name << " wrote through an output pointer";
        break;
      }
    }
  }
  Pylvex_Close(nullptr);  // ignored
}

TEST(Exports, IdentityStrings) {
  EXPECT_STREQ(DllVersion(), "49.19147.20210629");
  EXPECT_STREQ(Pylvex_Version(), "49.19147.20210629");
  EXPECT_STREQ(DllPrefix(), "Pylvex");
  EXPECT_STREQ(DllCompany(), "Corvell");
  EXPECT_STREQ(DllMmgrName(), "Brivo");
  EXPECT_STREQ(DllCamName(), "Brivo");
  DllAppName("Glimora");
  DllAppName("");
  DllAppName(nullptr);
}

TEST(Exports, DefaultAutoExposure) {
  uint32_t t = 0;
  uint16_t g = 0;
  EXPECT_EQ(DllGetDefAE(&t, &g), S_OK);
  EXPECT_EQ(t, 350000u);
  EXPECT_EQ(g, 500u);
  EXPECT_EQ(DllGetDefAE(nullptr, nullptr), S_OK);
}

TEST(Exports, PrivateFlagIsValueOrKeptBitsOutsideMask) {
  const uint32_t saved = DllgetPrivateFlag();
  struct {
    uint32_t before, value, mask, after;
  } cases[] = {
      {0x1100, 0x200, 0x300, 0x1200},
      {0x200, 0x400, 0, 0x600},  // bits of value outside mask are set as well
      {0xFFFF, 0, 0xFFFF, 0},
  };
  for (auto& c : cases) {
    DllputPrivateFlag(c.before, 0xFFFFFFFF);
    EXPECT_EQ(DllputPrivateFlag(c.value, c.mask), S_OK);
    EXPECT_EQ(DllgetPrivateFlag(), c.after);
  }
  DllputPrivateFlag(saved, 0xFFFFFFFF);
}

TEST(Exports, ZeroCopyOptionNeedsNoCamera) {
  int v = -1;
  HRESULT hr = Pylvex_get_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, &v);
  if (hr == E_NOTIMPL) {
    // A kernel without zero-copy memory answers both sides with E_NOTIMPL.
    EXPECT_EQ(Pylvex_put_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, 1), E_NOTIMPL);
    EXPECT_EQ(v, -1);
    return;
  }
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(v, 1);  // enabled by default
  EXPECT_EQ(Pylvex_get_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, nullptr), E_POINTER);
  EXPECT_EQ(Pylvex_put_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, 0), S_OK);
  EXPECT_EQ(Pylvex_get_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, &v), S_OK);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(Pylvex_put_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, 7), S_OK);
  EXPECT_EQ(Pylvex_get_Option(nullptr, PYLVEX_OPTION_ZERO_COPY, &v), S_OK);
  EXPECT_EQ(v, 1);
  // Every other option still needs a camera.
  EXPECT_EQ(Pylvex_put_Option(nullptr, PYLVEX_OPTION_FLUSH, 0), E_INVALIDARG);
}

TEST(Exports, UpdateChecksItsArgumentsFirst) {
  EXPECT_EQ(Pylvex_Update(nullptr, "f", nullptr, nullptr), E_POINTER);
  EXPECT_EQ(Pylvex_Update("@", nullptr, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(Pylvex_Update("", "f", nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(Pylvex_Update("@", "", nullptr, nullptr), E_INVALIDARG);
}

}  // namespace
