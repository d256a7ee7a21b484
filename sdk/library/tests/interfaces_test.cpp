// The operation tables of the camera interfaces are a binary interface: the
// slot of every operation is checked against the published order, and each
// interface identifier against its text form.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brivo/pylvex.hpp"

namespace {

// Slot of a virtual operation from its member-function pointer (Itanium C++
// ABI: the pointer holds 1 + the byte offset in the operation table).
template <typename PMF>
long SlotOf(PMF pmf) {
  static_assert(sizeof(PMF) == 2 * sizeof(uintptr_t));
  uintptr_t raw[2];
  std::memcpy(raw, &pmf, sizeof raw);
  if ((raw[0] & 1) == 0) return -1;  // not virtual
  return static_cast<long>((raw[0] - 1) / sizeof(void*));
}

struct Slot {
  const char* name;
  long slot;
};
#define SLOT(op) \
  Slot { #op, SlotOf(&I::op) }

void ExpectOrder(const std::vector<Slot>& slots) {
  for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i].slot, static_cast<long>(i)) << slots[i].name;
}

TEST(Interfaces, PylvexOperationsSitInTheirPublishedSlots) {
  using I = IPylvex;
  std::vector<Slot> slots = {SLOT(QueryInterface),
                             SLOT(AddRef),
                             SLOT(Release),
                             SLOT(put_Size),
                             SLOT(get_Size),
                             SLOT(put_eSize),
                             SLOT(get_eSize),
                             SLOT(LevelRangeAuto),
                             SLOT(GetHistogram),
                             SLOT(put_ExpoCallback),
                             SLOT(get_AutoExpoEnable),
                             SLOT(put_AutoExpoEnable),
                             SLOT(get_AutoExpoTarget),
                             SLOT(put_AutoExpoTarget),
                             SLOT(AwbInit),
                             SLOT(put_AuxRect),
                             SLOT(get_AuxRect),
                             SLOT(put_AERectBlink),
                             SLOT(get_AERectBlink),
                             SLOT(put_VignetEnable),
                             SLOT(get_VignetEnable),
                             SLOT(put_VignetAmount),
                             SLOT(get_VignetAmount),
                             SLOT(put_VignetMidPoint),
                             SLOT(get_VignetMidPoint),
                             SLOT(put_WhiteBalanceGain),
                             SLOT(get_WhiteBalanceGain),
                             SLOT(put_Hue),
                             SLOT(get_Hue),
                             SLOT(put_Saturation),
                             SLOT(get_Saturation),
                             SLOT(put_Brightness),
                             SLOT(get_Brightness),
                             SLOT(get_ExpoTime),
                             SLOT(put_ExpoTime),
                             SLOT(get_ExpoAGain),
                             SLOT(put_ExpoAGain),
                             SLOT(put_LevelRange),
                             SLOT(get_LevelRange),
                             SLOT(get_Contrast),
                             SLOT(put_Contrast),
                             SLOT(get_Gamma),
                             SLOT(put_Gamma),
                             SLOT(get_Chrome),
                             SLOT(put_Chrome),
                             SLOT(get_VFlip),
                             SLOT(put_VFlip),
                             SLOT(get_HFlip),
                             SLOT(put_HFlip),
                             SLOT(put_Speed),
                             SLOT(get_Speed),
                             SLOT(get_MaxSpeed),
                             SLOT(put_HZ),
                             SLOT(get_HZ),
                             SLOT(put_Mode),
                             SLOT(get_Mode),
                             SLOT(put_ChromeCallback),
                             SLOT(get_ExpTimeRange),
                             SLOT(get_ExpoAGainRange),
                             SLOT(get_ResolutionNumber),
                             SLOT(get_Resolution),
                             SLOT(put_TempTint),
                             SLOT(get_TempTint),
                             SLOT(put_VignetAmountInt),
                             SLOT(get_VignetAmountInt),
                             SLOT(put_VignetMidPointInt),
                             SLOT(get_VignetMidPointInt),
                             SLOT(AwbOnce),
                             SLOT(put_AWBAuxRect),
                             SLOT(get_AWBAuxRect),
                             SLOT(put_AEAuxRect),
                             SLOT(get_AEAuxRect),
                             SLOT(get_MonoMode),
                             SLOT(put_MaxAutoExpoTimeAGain),
                             SLOT(get_RealExpoTime),
                             SLOT(get_MaxBitDepth),
                             SLOT(get_BitDepth),
                             SLOT(put_BitDepth),
                             SLOT(get_Temperature),
                             SLOT(put_Temperature),
                             SLOT(put_Roi),
                             SLOT(get_Roi),
                             SLOT(get_FanSpeed),
                             SLOT(put_FanSpeed),
                             SLOT(get_Tec),
                             SLOT(put_Tec),
                             SLOT(get_ResolutionRatio),
                             SLOT(get_TecTarget),
                             SLOT(put_TecTarget),
                             SLOT(get_Field),
                             SLOT(get_PixelSize),
                             SLOT(get_FanMaxSpeed),
                             SLOT(get_FrameRate),
                             SLOT(put_Option),
                             SLOT(get_Option),
                             SLOT(put_Linear),
                             SLOT(put_Curve),
                             SLOT(put_ColorMatrix),
                             SLOT(put_InitWBGain),
                             SLOT(put_BlackBalance),
                             SLOT(get_BlackBalance),
                             SLOT(AbbOnce),
                             SLOT(put_ABBAuxRect),
                             SLOT(get_ABBAuxRect),
                             SLOT(get_PixelFormat),
                             SLOT(put_PixelFormat),
                             SLOT(FfcOnce),
                             SLOT(get_FfcStatus),
                             SLOT(put_FfcStatus),
                             SLOT(IoControl),
                             SLOT(DfcOnce),
                             SLOT(get_DfcStatus),
                             SLOT(put_DfcStatus),
                             SLOT(put_RealTime),
                             SLOT(get_RealTime),
                             SLOT(Flush),
                             SLOT(put_Negative),
                             SLOT(get_Negative),
                             SLOT(put_LEDState),
                             SLOT(read_EEPROM),
                             SLOT(write_EEPROM),
                             SLOT(read_UART),
                             SLOT(write_UART),
                             SLOT(DfcExport),
                             SLOT(DfcImport),
                             SLOT(FfcExport),
                             SLOT(FfcImport),
                             SLOT(read_Pipe),
                             SLOT(write_Pipe),
                             SLOT(feed_Pipe),
                             SLOT(get_MaxAutoExpoTimeAGain),
                             SLOT(put_MinAutoExpoTimeAGain),
                             SLOT(get_MinAutoExpoTimeAGain),
                             SLOT(get_AfParam),
                             SLOT(get_FinalSize),
                             SLOT(put_LevelRangeV2),
                             SLOT(get_LevelRangeV2),
                             SLOT(Start),
                             SLOT(Stop),
                             SLOT(Close),
                             SLOT(SnapN),
                             SLOT(Trigger),
                             SLOT(Pause),
                             SLOT(PullImageWithRowPitchV2),
                             SLOT(PullStillImageWithRowPitchV2),
                             SLOT(put_RoiMode),
                             SLOT(get_RoiMode),
                             SLOT(get_RawFormat),
                             SLOT(get_DefColorMatrix),
                             SLOT(get_DefWBGain),
                             SLOT(put_RawFrameCallback),
                             SLOT(put_HistogramCallback),
                             SLOT(put_Demosaic),
                             SLOT(ST4PlusGuide),
                             SLOT(ST4PlusGuideState),
                             SLOT(put_FrameRateFlag),
                             SLOT(get_FrameCounters),
                             SLOT(get_HelperParams),
                             SLOT(FlashWritePage),
                             SLOT(FlashBusy),
                             SLOT(SelectProgTarget),
                             SLOT(DeviceReset),
                             SLOT(FlashReadPage),
                             SLOT(FlashEraseSector),
                             SLOT(VenReq),
                             SLOT(ReloadFpga),
                             SLOT(QueryDeviceFeature2),
                             SLOT(ProgramFpga),
                             SLOT(get_FrameRateV2),
                             SLOT(QueryDeviceFeature1)};
  ASSERT_EQ(slots.size(), 170u);
  ExpectOrder(slots);
  // The operation after get_LevelRangeV2 is Start, the one the push-mode exports reach.
  EXPECT_EQ(SlotOf(&I::Start), SlotOf(&I::get_LevelRangeV2) + 1);
}

TEST(Interfaces, CompanionOperationsSitInTheirPublishedSlots) {
  {
    using I = IPylvexStillImage;
    ExpectOrder({SLOT(QueryInterface), SLOT(AddRef), SLOT(Release), SLOT(put_StillSize), SLOT(get_StillSize),
                 SLOT(put_eStillSize), SLOT(get_eStillSize), SLOT(get_StillResolutionNumber),
                 SLOT(get_StillResolution)});
  }
  {
    using I = IPylvexSerialNumber;
    ExpectOrder({SLOT(QueryInterface), SLOT(AddRef), SLOT(Release), SLOT(get_SerialNumber), SLOT(get_ModelName)});
  }
  {
    using I = IPylvexInternal;
    ExpectOrder({SLOT(QueryInterface), SLOT(AddRef), SLOT(Release), SLOT(get_GrabState), SLOT(get_MaxFrameRate),
                 SLOT(get_ResolutionMaxFrameRate), SLOT(GetHistogramEx), SLOT(put_ModeTime), SLOT(get_ModeTime)});
  }
  {
    using I = IPylvexProcessFlag;
    ExpectOrder({SLOT(QueryInterface), SLOT(AddRef), SLOT(Release), SLOT(put_ProcessFlag), SLOT(get_ProcessFlag)});
  }
  {
    using I = IPylvexPreset;
    ExpectOrder({SLOT(QueryInterface), SLOT(AddRef), SLOT(Release), SLOT(get_PresetNumber), SLOT(get_PresetName),
                 SLOT(get_Preset), SLOT(AddPreset), SLOT(LoadPreset), SLOT(UpdatePreset), SLOT(put_PresetAll)});
  }
  {
    using I = IPylvexInternalInternal;
    ExpectOrder({SLOT(QueryInterface), SLOT(AddRef), SLOT(Release), SLOT(put_Values), SLOT(SetDeviceFlag),
                 SLOT(ClearDeviceFlag), SLOT(put_DeviceEvent), SLOT(get_Model)});
  }
  {
    using I = IPylvexVersion;
    ExpectOrder({SLOT(QueryInterface), SLOT(AddRef), SLOT(Release), SLOT(get_FwVersion), SLOT(get_HwVersion),
                 SLOT(get_ProductionDate), SLOT(get_FpgaVersion), SLOT(get_Revision)});
  }
  {
    using I = IPylvexST4;
    ExpectOrder({SLOT(QueryInterface), SLOT(AddRef), SLOT(Release), SLOT(ST4PlusGuide), SLOT(ST4PlusGuideState)});
  }
}

std::string GuidText(const PylvexGuid& g) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

TEST(Interfaces, IdentifiersMatchTheirTextForms) {
  EXPECT_EQ(sizeof(PylvexGuid), 16u);
  struct {
    const PylvexGuid& iid;
    const char* text;
  } cases[] = {
      {IID_IUnknown, "{00000000-0000-0000-C000-000000000046}"},
      {IID_IPylvex, "{66B8EAB5-B594-4141-95FC-691A81B445F6}"},
      {IID_IPylvexStillImage, "{E978EEA0-A0FF-465F-AB35-65907B8C62AC}"},
      {IID_IPylvexSerialNumber, "{E12D4B13-333F-4EAE-BC89-0446D1FC634D}"},
      {IID_IPylvexInternal, "{F58A8E13-175A-40DB-A2B2-41CA3407CB96}"},
      {IID_IPylvexProcessFlag, "{2F2322C1-C92E-4F50-B627-40412E45CBFE}"},
      {IID_IPylvexPreset, "{6462E923-5FB3-449B-BA1B-48A79FB80A8A}"},
      {IID_IPylvexInternalInternal, "{05B1FC36-D1AB-4624-9FEE-D36A47254FF1}"},
      {IID_IPylvexVersion, "{FC69B0C7-6140-4FE7-B385-473E5EA87887}"},
      {IID_IPylvexST4, "{29867037-78A9-432F-BF33-A3CFE0D6C9B3}"},
  };
  for (auto& c : cases) EXPECT_EQ(GuidText(c.iid), c.text);
}

TEST(Interfaces, PublicRecordsHaveTheirWireSizes) {
  EXPECT_EQ(sizeof(PylvexFrameInfoV2), 24u);
  EXPECT_EQ(sizeof(PylvexImageHeader), 40u);
  EXPECT_EQ(sizeof(PylvexDeviceV2), 64u + 64u + sizeof(void*));
  EXPECT_EQ(offsetof(PylvexModel, res), 44u);  // name, flags, five counts, two pixel sizes
}

}  // namespace
