// The camera interfaces (C++). The handle that Pylvex_Open returns points at
// an IPylvex; companions are found with QueryInterface. The operation order of
// every interface is a binary interface: interface classes declare their
// operations in slot order and have no virtual destructor, so the operation
// table is exactly the declaration order.
//
// Needs C++17 or later (inline variables): compile with -std=c++17 or newer.
// pylvex.h alone is plain C and serves C and older C++ compilers. An HPylvex
// of the C exports is the IPylvex pointer itself; Pylvex_Close (IPylvex::Close)
// ends the camera behind it and behind every companion pointer, and the
// operations keep the thread rules that pylvex.h gives for the exports.
#pragma once

#if defined(__cplusplus) && !defined(_MSVC_LANG) && __cplusplus < 201703L
#error "brivo/pylvex.hpp needs C++17 or later (-std=c++17); C and older C++ can use brivo/pylvex.h"
#endif

#include <cstdint>
#include <cstring>

#include "brivo/pylvex.h"

// Interface classes are used only through pointers and never deleted through
// them, so they deliberately have no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

struct PylvexGuid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
inline bool operator==(const PylvexGuid& a, const PylvexGuid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline constexpr PylvexGuid IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr PylvexGuid IID_IPylvex = {0x66B8EAB5, 0xB594, 0x4141, {0x95, 0xFC, 0x69, 0x1A, 0x81, 0xB4, 0x45, 0xF6}};
inline constexpr PylvexGuid IID_IPylvexStillImage = {
    0xE978EEA0, 0xA0FF, 0x465F, {0xAB, 0x35, 0x65, 0x90, 0x7B, 0x8C, 0x62, 0xAC}};
inline constexpr PylvexGuid IID_IPylvexSerialNumber = {
    0xE12D4B13, 0x333F, 0x4EAE, {0xBC, 0x89, 0x04, 0x46, 0xD1, 0xFC, 0x63, 0x4D}};
inline constexpr PylvexGuid IID_IPylvexInternal = {
    0xF58A8E13, 0x175A, 0x40DB, {0xA2, 0xB2, 0x41, 0xCA, 0x34, 0x07, 0xCB, 0x96}};
inline constexpr PylvexGuid IID_IPylvexProcessFlag = {
    0x2F2322C1, 0xC92E, 0x4F50, {0xB6, 0x27, 0x40, 0x41, 0x2E, 0x45, 0xCB, 0xFE}};
inline constexpr PylvexGuid IID_IPylvexPreset = {
    0x6462E923, 0x5FB3, 0x449B, {0xBA, 0x1B, 0x48, 0xA7, 0x9F, 0xB8, 0x0A, 0x8A}};
inline constexpr PylvexGuid IID_IPylvexInternalInternal = {
    0x05B1FC36, 0xD1AB, 0x4624, {0x9F, 0xEE, 0xD3, 0x6A, 0x47, 0x25, 0x4F, 0xF1}};
inline constexpr PylvexGuid IID_IPylvexVersion = {
    0xFC69B0C7, 0x6140, 0x4FE7, {0xB3, 0x85, 0x47, 0x3E, 0x5E, 0xA8, 0x78, 0x87}};
inline constexpr PylvexGuid IID_IPylvexST4 = {0x29867037, 0x78A9, 0x432F, {0xBF, 0x33, 0xA3, 0xCF, 0xE0, 0xD6, 0xC9, 0xB3}};

struct IUnknown {
  virtual HRESULT QueryInterface(const PylvexGuid& riid, void** ppv) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
};

// One 316-byte preset record (its layout is the preset store's).
namespace brivo {
struct PresetRecord;
}

struct IPylvex : IUnknown {
  virtual HRESULT put_Size(int nWidth, int nHeight) = 0;
  virtual HRESULT get_Size(int* pWidth, int* pHeight) = 0;
  virtual HRESULT put_eSize(unsigned nResolutionIndex) = 0;
  virtual HRESULT get_eSize(unsigned* pnResolutionIndex) = 0;
  virtual HRESULT LevelRangeAuto() = 0;
  virtual HRESULT GetHistogram(PylvexHistogramCallback fn, void* ctx) = 0;
  virtual HRESULT put_ExpoCallback(PylvexExpoCallback fn, void* ctx) = 0;

  virtual HRESULT get_AutoExpoEnable(int* bAutoExposure) = 0;
  virtual HRESULT put_AutoExpoEnable(int bAutoExposure) = 0;
  virtual HRESULT get_AutoExpoTarget(unsigned short* Target) = 0;
  virtual HRESULT put_AutoExpoTarget(unsigned short Target) = 0;
  virtual HRESULT AwbInit(PylvexWhiteBalanceCallback fn, void* ctx) = 0;
  virtual HRESULT put_AuxRect(const PylvexRect* pAuxRect) = 0;
  virtual HRESULT get_AuxRect(PylvexRect* pAuxRect) = 0;
  virtual HRESULT put_AERectBlink(int bBlink) = 0;
  virtual HRESULT get_AERectBlink(int* bBlink) = 0;
  virtual HRESULT put_VignetEnable(int bEnable) = 0;

  virtual HRESULT get_VignetEnable(int* bEnable) = 0;
  virtual HRESULT put_VignetAmount(double dAmount) = 0;
  virtual HRESULT get_VignetAmount(double* dAmount) = 0;
  virtual HRESULT put_VignetMidPoint(double dMidPoint) = 0;
  virtual HRESULT get_VignetMidPoint(double* dMidPoint) = 0;
  virtual HRESULT put_WhiteBalanceGain(int aGain[3]) = 0;
  virtual HRESULT get_WhiteBalanceGain(int aGain[3]) = 0;
  virtual HRESULT put_Hue(int Hue) = 0;
  virtual HRESULT get_Hue(int* Hue) = 0;
  virtual HRESULT put_Saturation(int Saturation) = 0;

  virtual HRESULT get_Saturation(int* Saturation) = 0;
  virtual HRESULT put_Brightness(int Brightness) = 0;
  virtual HRESULT get_Brightness(int* Brightness) = 0;
  virtual HRESULT get_ExpoTime(unsigned* Time) = 0;
  virtual HRESULT put_ExpoTime(unsigned Time) = 0;
  virtual HRESULT get_ExpoAGain(unsigned short* AGain) = 0;
  virtual HRESULT put_ExpoAGain(unsigned short AGain) = 0;
  virtual HRESULT put_LevelRange(unsigned short aLow[4], unsigned short aHigh[4]) = 0;
  virtual HRESULT get_LevelRange(unsigned short aLow[4], unsigned short aHigh[4]) = 0;
  virtual HRESULT get_Contrast(int* Contrast) = 0;

  virtual HRESULT put_Contrast(int Contrast) = 0;
  virtual HRESULT get_Gamma(int* Gamma) = 0;
  virtual HRESULT put_Gamma(int Gamma) = 0;
  virtual HRESULT get_Chrome(int* bChrome) = 0;
  virtual HRESULT put_Chrome(int bChrome) = 0;
  virtual HRESULT get_VFlip(int* bVFlip) = 0;
  virtual HRESULT put_VFlip(int bVFlip) = 0;
  virtual HRESULT get_HFlip(int* bHFlip) = 0;
  virtual HRESULT put_HFlip(int bHFlip) = 0;
  virtual HRESULT put_Speed(unsigned short nSpeed) = 0;

  virtual HRESULT get_Speed(unsigned short* pSpeed) = 0;
  virtual HRESULT get_MaxSpeed() = 0;
  virtual HRESULT put_HZ(int nHZ) = 0;
  virtual HRESULT get_HZ(int* nHZ) = 0;
  virtual HRESULT put_Mode(int bSkip) = 0;
  virtual HRESULT get_Mode(int* bSkip) = 0;
  virtual HRESULT put_ChromeCallback(PylvexChromeCallback fn, void* ctx) = 0;
  virtual HRESULT get_ExpTimeRange(unsigned* nMin, unsigned* nMax, unsigned* nDef) = 0;
  virtual HRESULT get_ExpoAGainRange(unsigned short* nMin, unsigned short* nMax, unsigned short* nDef) = 0;
  virtual HRESULT get_ResolutionNumber() = 0;

  virtual HRESULT get_Resolution(unsigned nResolutionIndex, int* pWidth, int* pHeight) = 0;
  virtual HRESULT put_TempTint(int nTemp, int nTint) = 0;
  virtual HRESULT get_TempTint(int* nTemp, int* nTint) = 0;
  virtual HRESULT put_VignetAmountInt(int nAmount) = 0;
  virtual HRESULT get_VignetAmountInt(int* nAmount) = 0;
  virtual HRESULT put_VignetMidPointInt(int nMidPoint) = 0;
  virtual HRESULT get_VignetMidPointInt(int* nMidPoint) = 0;
  virtual HRESULT AwbOnce(PylvexTempTintCallback fn, void* ctx) = 0;
  virtual HRESULT put_AWBAuxRect(const PylvexRect* pAuxRect) = 0;
  virtual HRESULT get_AWBAuxRect(PylvexRect* pAuxRect) = 0;

  virtual HRESULT put_AEAuxRect(const PylvexRect* pAuxRect) = 0;
  virtual HRESULT get_AEAuxRect(PylvexRect* pAuxRect) = 0;
  virtual HRESULT get_MonoMode() = 0;
  virtual HRESULT put_MaxAutoExpoTimeAGain(unsigned maxTime, unsigned short maxAGain) = 0;
  virtual HRESULT get_RealExpoTime(unsigned* Time) = 0;
  virtual HRESULT get_MaxBitDepth() = 0;
  virtual HRESULT get_BitDepth(int* bBitDepth) = 0;
  virtual HRESULT put_BitDepth(int bBitDepth) = 0;
  virtual HRESULT get_Temperature(short* pTemperature) = 0;
  virtual HRESULT put_Temperature(short nTemperature) = 0;

  virtual HRESULT put_Roi(unsigned xOffset, unsigned yOffset, unsigned xWidth, unsigned yHeight) = 0;
  virtual HRESULT get_Roi(unsigned* pxOffset, unsigned* pyOffset, unsigned* pxWidth, unsigned* pyHeight) = 0;
  virtual HRESULT get_FanSpeed(unsigned short* pFanSpeed) = 0;
  virtual HRESULT put_FanSpeed(unsigned short nFanSpeed) = 0;
  virtual HRESULT get_Tec(int* bTecOn) = 0;
  virtual HRESULT put_Tec(int bTecOn) = 0;
  virtual HRESULT get_ResolutionRatio(unsigned nResolutionIndex, int* pNumerator, int* pDenominator) = 0;
  virtual HRESULT get_TecTarget(short* pTemperature) = 0;
  virtual HRESULT put_TecTarget(short nTemperature) = 0;
  virtual HRESULT get_Field() = 0;

  virtual HRESULT get_PixelSize(unsigned nResolutionIndex, float* x, float* y) = 0;
  virtual HRESULT get_FanMaxSpeed() = 0;
  virtual HRESULT get_FrameRate(unsigned* nFrame, unsigned* nTime, unsigned* nTotalFrame) = 0;
  virtual HRESULT put_Option(int32_t iOption, int iValue) = 0;
  virtual HRESULT get_Option(int32_t iOption, int* piValue) = 0;
  virtual HRESULT put_Linear(const uint8_t v8[256], const uint16_t v16[65536]) = 0;
  virtual HRESULT put_Curve(const uint8_t Curve8[256], const uint16_t Curve16[65536]) = 0;
  virtual HRESULT put_ColorMatrix(const double v[9]) = 0;
  virtual HRESULT put_InitWBGain(unsigned short aGain[3]) = 0;
  virtual HRESULT put_BlackBalance(unsigned short aSub[3]) = 0;

  virtual HRESULT get_BlackBalance(unsigned short aSub[3]) = 0;
  virtual HRESULT AbbOnce(PylvexBlackBalanceCallback fn, void* ctx) = 0;
  virtual HRESULT put_ABBAuxRect(const PylvexRect* pAuxRect) = 0;
  virtual HRESULT get_ABBAuxRect(PylvexRect* pAuxRect) = 0;
  virtual HRESULT get_PixelFormat(int* pFormat) = 0;
  virtual HRESULT put_PixelFormat(int nFormat) = 0;
  virtual HRESULT FfcOnce() = 0;
  virtual HRESULT get_FfcStatus(int* pStatus) = 0;
  virtual HRESULT put_FfcStatus(int nStatus) = 0;
  virtual HRESULT IoControl(unsigned index, unsigned nType, int outVal, int* inVal) = 0;

  virtual HRESULT DfcOnce() = 0;
  virtual HRESULT get_DfcStatus(int* pStatus) = 0;
  virtual HRESULT put_DfcStatus(int nStatus) = 0;
  virtual HRESULT put_RealTime(int val) = 0;
  virtual HRESULT get_RealTime(int* val) = 0;
  virtual HRESULT Flush() = 0;
  virtual HRESULT put_Negative(int bNegative) = 0;
  virtual HRESULT get_Negative(int* bNegative) = 0;
  virtual HRESULT put_LEDState(unsigned short iLed, unsigned short iState, unsigned short iPeriod) = 0;
  virtual HRESULT read_EEPROM(unsigned addr, uint8_t* pBuffer, unsigned nBufferLen) = 0;

  virtual HRESULT write_EEPROM(unsigned addr, const uint8_t* pBuffer, unsigned nBufferLen) = 0;
  virtual HRESULT read_UART(uint8_t* pBuffer, unsigned nBufferLen) = 0;
  virtual HRESULT write_UART(const uint8_t* pData, unsigned nDataLen) = 0;
  virtual HRESULT DfcExport(const char* filepath) = 0;
  virtual HRESULT DfcImport(const char* filepath) = 0;
  virtual HRESULT FfcExport(const char* filepath) = 0;
  virtual HRESULT FfcImport(const char* filepath) = 0;
  virtual HRESULT read_Pipe(unsigned pipeNum, void* pBuffer, unsigned nBufferLen) = 0;
  virtual HRESULT write_Pipe(unsigned pipeNum, const void* pBuffer, unsigned nBufferLen) = 0;
  virtual HRESULT feed_Pipe(unsigned pipeNum) = 0;

  virtual HRESULT get_MaxAutoExpoTimeAGain(unsigned* maxTime, unsigned short* maxAGain) = 0;
  virtual HRESULT put_MinAutoExpoTimeAGain(unsigned minTime, unsigned short minAGain) = 0;
  virtual HRESULT get_MinAutoExpoTimeAGain(unsigned* minTime, unsigned short* minAGain) = 0;
  virtual HRESULT get_AfParam(PylvexAfParam* pAfParam) = 0;
  virtual HRESULT get_FinalSize(int* pWidth, int* pHeight) = 0;
  virtual HRESULT put_LevelRangeV2(unsigned short mode, const PylvexRect* pRoiRect, unsigned short aLow[4],
                                   unsigned short aHigh[4]) = 0;
  virtual HRESULT get_LevelRangeV2(unsigned short* pMode, PylvexRect* pRoiRect, unsigned short aLow[4],
                                   unsigned short aHigh[4]) = 0;
  virtual HRESULT Start(PylvexDataCallback fnV1, PylvexDataCallbackV2 fnV2, PylvexDataCallbackEx fnEx,
                        PylvexBufferCallback fnBuffer, void* ctxData, PylvexEventCallback fnEvent, void* ctxEvent,
                        int startPaused) = 0;
  virtual HRESULT Stop() = 0;
  virtual void Close() = 0;

  virtual HRESULT SnapN(unsigned nResolutionIndex, unsigned nNumber, unsigned tag) = 0;
  virtual HRESULT Trigger(unsigned short nNumber) = 0;
  virtual HRESULT Pause(int bPause) = 0;
  virtual HRESULT PullImageWithRowPitchV2(void* pImageData, int bits, int rowPitch, PylvexFrameInfoV2* pInfo) = 0;
  virtual HRESULT PullStillImageWithRowPitchV2(void* pImageData, int bits, int rowPitch,
                                               PylvexFrameInfoV2* pInfo) = 0;
  virtual HRESULT put_RoiMode(int bRoiMode, int xOffset, int yOffset) = 0;
  virtual HRESULT get_RoiMode(int* pbRoiMode, int* pxOffset, int* pyOffset) = 0;
  virtual HRESULT get_RawFormat(uint32_t* nFourCC, uint32_t* bitsperpixel) = 0;
  virtual HRESULT get_DefColorMatrix(double v[9]) = 0;
  virtual HRESULT get_DefWBGain(int aGain[3]) = 0;

  virtual void put_RawFrameCallback(PylvexRawFrameCallback fn, void* ctx) = 0;
  virtual void put_HistogramCallback(PylvexHistogramCallback2 fn, void* ctx) = 0;
  virtual void put_Demosaic(PylvexDemosaicCallback fn, void* ctx) = 0;
  virtual HRESULT ST4PlusGuide(unsigned nDirect, unsigned nDuration) = 0;
  virtual HRESULT ST4PlusGuideState() = 0;
  virtual void put_FrameRateFlag(int value) = 0;
  virtual HRESULT get_FrameCounters(uint32_t* pTotal, uint32_t* pGrabbed, uint32_t* pProcessed) = 0;
  virtual HRESULT get_HelperParams(int32_t* p1, int32_t* p2, int32_t* p3) = 0;
  virtual HRESULT FlashWritePage(const uint8_t* pData, unsigned nLength, unsigned short wIndex) = 0;
  virtual HRESULT FlashBusy() = 0;

  virtual HRESULT SelectProgTarget(unsigned target) = 0;
  virtual HRESULT DeviceReset() = 0;
  virtual HRESULT FlashReadPage(uint8_t* pBuffer, unsigned nLength, unsigned short wIndex) = 0;
  virtual HRESULT FlashEraseSector(unsigned sector) = 0;
  virtual HRESULT VenReq(uint8_t scramble, uint8_t bRequest, uint8_t direction, uint16_t wIndex, uint16_t wValue,
                         void* pData, unsigned nLength, unsigned* pTransferred) = 0;
  virtual HRESULT ReloadFpga() = 0;
  virtual HRESULT QueryDeviceFeature2() = 0;
  virtual HRESULT ProgramFpga(int action, const uint8_t* image, unsigned imageLength, PylvexProgressCallback fn,
                              void* ctx) = 0;
  virtual HRESULT get_FrameRateV2(unsigned* nFrame, unsigned* nTime, unsigned* nTotalFrame, unsigned* nDropped) = 0;
  virtual HRESULT QueryDeviceFeature1() = 0;
};

struct IPylvexStillImage : IUnknown {
  virtual HRESULT put_StillSize(int nWidth, int nHeight) = 0;
  virtual HRESULT get_StillSize(int* pWidth, int* pHeight) = 0;
  virtual HRESULT put_eStillSize(unsigned nResolutionIndex) = 0;
  virtual HRESULT get_eStillSize(unsigned* pnResolutionIndex) = 0;
  virtual HRESULT get_StillResolutionNumber() = 0;
  virtual HRESULT get_StillResolution(unsigned nResolutionIndex, int* pWidth, int* pHeight) = 0;
};

struct IPylvexSerialNumber : IUnknown {
  virtual HRESULT get_SerialNumber(char sn[32]) = 0;
  virtual HRESULT get_ModelName(char name[64]) = 0;
};

struct IPylvexInternal : IUnknown {
  virtual int32_t get_GrabState() = 0;
  virtual uint32_t get_MaxFrameRate() = 0;
  virtual uint32_t get_ResolutionMaxFrameRate(unsigned nResolutionIndex) = 0;
  virtual HRESULT GetHistogramEx(PylvexHistogramCallback fn, void* ctx, int mode) = 0;
  virtual HRESULT put_ModeTime(int bTrigger, unsigned time) = 0;
  virtual HRESULT get_ModeTime(int bTrigger, unsigned* pTime) = 0;
};

struct IPylvexProcessFlag : IUnknown {
  virtual HRESULT put_ProcessFlag(uint32_t flags) = 0;
  virtual HRESULT get_ProcessFlag(uint32_t* pFlags) = 0;
};

struct IPylvexPreset : IUnknown {
  virtual HRESULT get_PresetNumber(unsigned* pNumber) = 0;
  virtual HRESULT get_PresetName(unsigned index, char name[64]) = 0;
  virtual HRESULT get_Preset(unsigned index, brivo::PresetRecord* pRecord) = 0;
  virtual HRESULT AddPreset(const char* name) = 0;
  virtual HRESULT LoadPreset(int index) = 0;
  virtual HRESULT UpdatePreset(unsigned index) = 0;
  virtual HRESULT put_PresetAll(const brivo::PresetRecord* pRecords, unsigned count) = 0;
};

struct IPylvexInternalInternal : IUnknown {
  virtual HRESULT put_Values(PylvexFrameErrorCallback fn, void* ctx) = 0;
  virtual HRESULT SetDeviceFlag(int key) = 0;
  virtual HRESULT ClearDeviceFlag(int key) = 0;
  virtual HRESULT put_DeviceEvent(int value) = 0;
  virtual HRESULT get_Model(const PylvexModel** ppModel) = 0;
};

struct IPylvexVersion : IUnknown {
  virtual HRESULT get_FwVersion(char fwver[16]) = 0;
  virtual HRESULT get_HwVersion(char hwver[16]) = 0;
  virtual HRESULT get_ProductionDate(char pdate[10]) = 0;
  virtual HRESULT get_FpgaVersion(char fpgaver[16]) = 0;
  virtual HRESULT get_Revision(unsigned short* pRevision) = 0;
};

struct IPylvexST4 : IUnknown {
  virtual HRESULT ST4PlusGuide(unsigned nDirect, unsigned nDuration) = 0;
  virtual HRESULT ST4PlusGuideState() = 0;
};

#pragma GCC diagnostic pop
