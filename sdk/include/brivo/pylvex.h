/* The camera library's exported interface (libbrivo).
 *
 * Programs load the library by file name, ask DllPrefix() for the prefix and
 * bind every other function by prefix and suffix ("Pylvex" + "_Open", ...).
 * Every export returns a result code or a plain value and never throws.
 *
 * Bayer codes: a FourCC names the 2x2 cell of the mosaic row by row from the
 * top-left sample, as image tools do. "GBRG" is G B on the first row and R G on
 * the second; pattern index 0 "GBRG", 1 "RGGB", 2 "BGGR", 3 "GRBG". The
 * FourCC's first character is its lowest byte.
 */
#ifndef BRIVO_PYLVEX_H
#define BRIVO_PYLVEX_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define PYLVEX_API __declspec(dllexport)
#else
#define PYLVEX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes (COM kind: negative means failure). */
#if defined(_WIN32)
typedef long HRESULT; /* the same type as the system's own */
#else
typedef int32_t HRESULT;
#endif
#ifndef S_OK
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_POINTER ((HRESULT)0x80004003)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_FAIL ((HRESULT)0x80004005)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_PENDING ((HRESULT)0x8000000A)
#define E_ACCESSDENIED ((HRESULT)0x80070005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#endif
#define E_GEN_FAILURE ((HRESULT)0x8007001F)
#define E_CRC ((HRESULT)0x80070017)
#define E_WRONG_THREAD ((HRESULT)0x8001010E)

/* Model capability flag bits (the 64-bit flag word of PylvexModel). */
#define PYLVEX_FLAG_CMOS 0x1ULL
#define PYLVEX_FLAG_CCD_PROGRESSIVE 0x2ULL
#define PYLVEX_FLAG_CCD_INTERLACED 0x4ULL
#define PYLVEX_FLAG_ROI_HARDWARE 0x8ULL
#define PYLVEX_FLAG_MONO 0x10ULL
#define PYLVEX_FLAG_BINSKIP_SUPPORTED 0x20ULL
#define PYLVEX_FLAG_USB30 0x40ULL
#define PYLVEX_FLAG_TEC 0x80ULL
#define PYLVEX_FLAG_USB30_OVER_USB20 0x100ULL
#define PYLVEX_FLAG_GETTEMPERATURE 0x400ULL
#define PYLVEX_FLAG_RAW10 0x1000ULL
#define PYLVEX_FLAG_RAW12 0x2000ULL
#define PYLVEX_FLAG_RAW14 0x4000ULL
#define PYLVEX_FLAG_RAW16 0x8000ULL
#define PYLVEX_FLAG_FAN 0x10000ULL
#define PYLVEX_FLAG_TEC_ONOFF 0x20000ULL
#define PYLVEX_FLAG_ISP 0x40000ULL
#define PYLVEX_FLAG_TRIGGER_SOFTWARE 0x80000ULL
#define PYLVEX_FLAG_TRIGGER_EXTERNAL 0x100000ULL
#define PYLVEX_FLAG_TRIGGER_SINGLE 0x200000ULL
#define PYLVEX_FLAG_BLACKLEVEL 0x400000ULL
#define PYLVEX_FLAG_DEVICE_OPT38 0x800000ULL
#define PYLVEX_FLAG_NO_LOW_LATENCY 0x1000000ULL
#define PYLVEX_FLAG_DDR 0x2000000ULL
#define PYLVEX_FLAG_CG 0x4000000ULL
#define PYLVEX_FLAG_RAW24 0x40000000ULL
#define PYLVEX_FLAG_REPORTED 0x80000000ULL
#define PYLVEX_FLAG_GMCY8 0x100000000ULL
#define PYLVEX_FLAG_GMCY12 0x200000000ULL
#define PYLVEX_FLAG_CGHDR 0x800000000ULL
#define PYLVEX_FLAG_CCD 0x1000000000ULL
#define PYLVEX_FLAG_AUTOFOCUS 0x2000000000ULL
#define PYLVEX_FLAG_PRECISE_FRAMERATE 0x4000000000ULL
#define PYLVEX_FLAG_HEAT 0x8000000000ULL
#define PYLVEX_FLAG_LOW_NOISE 0x10000000000ULL
#define PYLVEX_FLAG_LEVEL_RANGE_HARDWARE 0x20000000000ULL

/* Option codes of Pylvex_put_Option / Pylvex_get_Option. */
#define PYLVEX_OPTION_FRAME_TIMEOUT 1
#define PYLVEX_OPTION_THREAD_PRIORITY 2
#define PYLVEX_OPTION_RAW_OUTPUT 4
#define PYLVEX_OPTION_HISTOGRAM_MODE 5
#define PYLVEX_OPTION_BITDEPTH 6
#define PYLVEX_OPTION_FAN_SPEED 7
#define PYLVEX_OPTION_COOLER 8
#define PYLVEX_OPTION_LINEAR_TABLE 9
#define PYLVEX_OPTION_TONE_CURVE 10
#define PYLVEX_OPTION_TRIGGER 11
#define PYLVEX_OPTION_RGB 12
#define PYLVEX_OPTION_COLOR_MATRIX 13
#define PYLVEX_OPTION_INIT_WB_GAIN 14
#define PYLVEX_OPTION_COOLER_TARGET 15
#define PYLVEX_OPTION_AUTOEXP_POLICY 16
#define PYLVEX_OPTION_FRAME_RATE_LIMIT 17
#define PYLVEX_OPTION_DEMOSAIC 18
#define PYLVEX_OPTION_DEMOSAIC_VIDEO 19
#define PYLVEX_OPTION_DEMOSAIC_STILL 20
#define PYLVEX_OPTION_BLACK_LEVEL 21
#define PYLVEX_OPTION_WORKER_THREADS 22
#define PYLVEX_OPTION_BINNING 23
#define PYLVEX_OPTION_ROTATE 24
#define PYLVEX_OPTION_CONVERSION_GAIN 25
#define PYLVEX_OPTION_PIXEL_FORMAT 26
#define PYLVEX_OPTION_FFC 27
#define PYLVEX_OPTION_FRAME_MEMORY_REALTIME 28
#define PYLVEX_OPTION_DFC 29
#define PYLVEX_OPTION_SHARPENING 30
#define PYLVEX_OPTION_FACTORY 31
#define PYLVEX_OPTION_DEVICE_VALUE_A 32
#define PYLVEX_OPTION_COOLER_VALUE 33
#define PYLVEX_OPTION_DEVICE_RESET 34
#define PYLVEX_OPTION_UPSIDE_DOWN 35
#define PYLVEX_OPTION_DEVICE_VALUE_B 36
#define PYLVEX_OPTION_DEVICE_VALUE_C 37
#define PYLVEX_OPTION_DEVICE_VALUE_D 38
#define PYLVEX_OPTION_DEVICE_VALUE_E 39
#define PYLVEX_OPTION_IO_SETTING 40
#define PYLVEX_OPTION_AUTOEXP_THRESHOLD 41
#define PYLVEX_OPTION_BYTEORDER 42
#define PYLVEX_OPTION_NOPACKET_TIMEOUT 43
#define PYLVEX_OPTION_MAX_PRECISE_FRAMERATE 44
#define PYLVEX_OPTION_PRECISE_FRAMERATE 45
#define PYLVEX_OPTION_BANDWIDTH 46
#define PYLVEX_OPTION_RELOAD 47
#define PYLVEX_OPTION_CALLBACK_THREAD 48
#define PYLVEX_OPTION_FRAME_DEQUE_LENGTH 49
#define PYLVEX_OPTION_MIN_PRECISE_FRAMERATE 50
#define PYLVEX_OPTION_SEQUENCER_ONOFF 51
#define PYLVEX_OPTION_SEQUENCER_NUMBER 52
#define PYLVEX_OPTION_DENOISE 53
#define PYLVEX_OPTION_HEAT_MAX 54
#define PYLVEX_OPTION_HEAT 55
#define PYLVEX_OPTION_LOW_NOISE 56
#define PYLVEX_OPTION_DEVICE_VALUE_F 57
#define PYLVEX_OPTION_GLOBAL_RESET_MODE 58
#define PYLVEX_OPTION_USB_RESULT 59
#define PYLVEX_OPTION_ZERO_COPY 60
#define PYLVEX_OPTION_FLUSH 61
#define PYLVEX_OPTION_DROPPED_FRAMES 62
#define PYLVEX_OPTION_DUMP_SETTINGS 63
#define PYLVEX_OPTION_SEQUENCER_EXPOTIME 0x1000000
#define PYLVEX_OPTION_SEQUENCER_EXPOGAIN 0x2000000
#define PYLVEX_OPTION_BLACK_LEVEL_RAW ((int32_t)0x80000015)

/* Event codes delivered to PylvexEventCallback. */
#define PYLVEX_EVENT_EXPOSURE 1
#define PYLVEX_EVENT_TEMPTINT 2
#define PYLVEX_EVENT_CHROME 3
#define PYLVEX_EVENT_IMAGE 4
#define PYLVEX_EVENT_STILLIMAGE 5
#define PYLVEX_EVENT_WBGAIN 6
#define PYLVEX_EVENT_BLACK 8
#define PYLVEX_EVENT_FFC 9
#define PYLVEX_EVENT_DFC 10
#define PYLVEX_EVENT_ERROR 128
#define PYLVEX_EVENT_DISCONNECTED 129
#define PYLVEX_EVENT_TIMEOUT 130
#define PYLVEX_EVENT_TRIGGER_NOPACKET 133
#define PYLVEX_EVENT_FACTORY 0x8001

typedef struct PylvexResolution {
  uint32_t width;
  uint32_t height;
} PylvexResolution;

typedef struct PylvexModel {
  const char* name;
  uint64_t flag;
  uint32_t maxspeed;
  uint32_t preview;
  uint32_t still;
  uint32_t maxfanspeed;
  uint32_t ioctrol;
  float xpixsz;
  float ypixsz;
  PylvexResolution res[16];
} PylvexModel;

typedef struct PylvexModelV1 {
  const char* name;
  uint32_t flag;
  uint32_t maxspeed;
  uint32_t preview;
  uint32_t still;
  PylvexResolution res[16];
} PylvexModelV1;

#if defined(_WIN32)
/* Windows: the model record a device record points at, with a wide (UTF-16)
 * name; the other fields as in PylvexModel. */
typedef struct PylvexModelW {
  const wchar_t* name;
  uint64_t flag;
  uint32_t maxspeed;
  uint32_t preview;
  uint32_t still;
  uint32_t maxfanspeed;
  uint32_t ioctrol;
  float xpixsz;
  float ypixsz;
  PylvexResolution res[16];
} PylvexModelW;

/* Windows: wide (UTF-16) display name and id; 260 bytes on 32-bit Windows,
 * 264 on 64-bit (the pointer's alignment). */
typedef struct PylvexDeviceV2 {
  wchar_t displayname[64];
  wchar_t id[64];
  const PylvexModelW* model;
} PylvexDeviceV2;

typedef struct PylvexDeviceV1 {
  wchar_t displayname[64];
  wchar_t id[64];
  const PylvexModelV1* model;
} PylvexDeviceV1;
#else
typedef struct PylvexDeviceV2 {
  char displayname[64];
  char id[64];
  const PylvexModel* model;
} PylvexDeviceV2;

typedef struct PylvexDeviceV1 {
  char displayname[64];
  char id[64];
  const PylvexModelV1* model;
} PylvexDeviceV1;
#endif

#define PYLVEX_MAX 16

typedef struct PylvexFrameInfoV2 {
  uint32_t width;
  uint32_t height;
  uint32_t flag; /* 0x1 sequence valid, 0x2 time stamp valid */
  uint32_t seq;
  uint64_t timestamp;
} PylvexFrameInfoV2;

/* The 40-byte image header, laid out as a device-independent bitmap header. */
#pragma pack(push, 2)
typedef struct PylvexImageHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
} PylvexImageHeader;
#pragma pack(pop)

typedef struct PylvexRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} PylvexRect;

/* Focus-motor description of get_AfParam: seven 32-bit words. */
typedef struct PylvexAfParam {
  int32_t value[7];
} PylvexAfParam;

/* Opaque camera handle for C callers; C++ callers see the interface class. */
#ifdef __cplusplus
}
struct IPylvex;
extern "C" {
#else
typedef struct IPylvex IPylvex;
#endif
typedef struct IPylvex* HPylvex;

/* Callbacks: each returns nothing and takes the application's context last. */
typedef void (*PylvexDataCallback)(const void* pData, const PylvexImageHeader* pHeader, int bSnap, void* ctx);
typedef void (*PylvexDataCallbackV2)(const void* pData, const PylvexFrameInfoV2* pInfo, int bSnap, void* ctx);
typedef void (*PylvexDataCallbackEx)(const void* pData, const PylvexImageHeader* pHeader, int bSnap, const void* pRaw,
                                     const void* pSecond, const PylvexFrameInfoV2* pInfo, uint32_t pixelFormat,
                                     uint32_t fourcc, uint32_t tag, void* ctx);
typedef void (*PylvexBufferCallback)(int bSnap, void** ppImage, void** ppRaw, void** ppSecond, void* ctx);
typedef void (*PylvexEventCallback)(uint32_t nEvent, void* ctx);
typedef void (*PylvexHotPlugCallback)(void* ctx);
typedef void (*PylvexExpoCallback)(void* ctx);
typedef void (*PylvexChromeCallback)(void* ctx);
typedef void (*PylvexTempTintCallback)(int32_t nTemp, int32_t nTint, void* ctx);
typedef void (*PylvexWhiteBalanceCallback)(const int32_t aGain[3], void* ctx);
typedef void (*PylvexBlackBalanceCallback)(const uint16_t aSub[3], void* ctx);
typedef void (*PylvexHistogramCallback)(const float aHistY[256], const float aHistR[256], const float aHistG[256],
                                        const float aHistB[256], void* ctx);
/* Counts of 2^bits bins per channel of a processed 16-bit frame (bits + 0x8000 for grey). */
typedef void (*PylvexHistogramCallback2)(const int32_t* aHist, uint32_t nFlag, void* ctx);
typedef void (*PylvexDemosaicCallback)(uint32_t nFourCC, int32_t nW, int32_t nH, const void* input, void* output,
                                       uint8_t nBitDepth, void* ctx);
typedef void (*PylvexRawFrameCallback)(const void* pRaw, const PylvexRect* pRoi, uint32_t pixelFormat, void* ctx);
typedef void (*PylvexProgressCallback)(int32_t percent, void* ctx);
typedef void (*PylvexFrameErrorCallback)(void* ctx, int32_t code);

/* Identity and process-wide. */
PYLVEX_API const char* DllVersion(void);
PYLVEX_API const char* Pylvex_Version(void);
PYLVEX_API const char* DllPrefix(void);
PYLVEX_API const char* DllCompany(void);
PYLVEX_API const char* DllMmgrName(void);
PYLVEX_API const char* DllCamName(void);
PYLVEX_API void DllAppName(const char* name);
PYLVEX_API HRESULT DllGetDefAE(uint32_t* pTime, uint16_t* pGain);
PYLVEX_API uint32_t DllgetPrivateFlag(void);
PYLVEX_API HRESULT DllputPrivateFlag(uint32_t value, uint32_t mask);

/* Enumeration, names, re-plugging and hot-plug. */
PYLVEX_API unsigned Pylvex_EnumV2(PylvexDeviceV2 arr[PYLVEX_MAX]);
PYLVEX_API unsigned DllEnumV2(PylvexDeviceV2 arr[PYLVEX_MAX]);
PYLVEX_API unsigned Pylvex_Enum(PylvexDeviceV1 arr[PYLVEX_MAX]);
PYLVEX_API unsigned Pylvex_EnumWithName(PylvexDeviceV2 arr[PYLVEX_MAX]);
PYLVEX_API HRESULT Pylvex_get_Name(const char* id, char name[64]);
PYLVEX_API HRESULT DllgetName(const char* id, char name[64]);
PYLVEX_API HRESULT Pylvex_put_Name(const char* id, const char* name);
PYLVEX_API HRESULT DllputName(const char* id, const char* name);
PYLVEX_API HRESULT Pylvex_Replug(const char* id);
PYLVEX_API HRESULT DllReplug(const char* id);
#if !defined(_WIN32)
/* Windows programs watch device-change messages themselves. */
PYLVEX_API void Pylvex_HotPlug(PylvexHotPlugCallback pHotPlugCallback, void* ctx);
#endif

/* Open and close. On Windows the id is wide (the id of a PylvexDeviceV2). */
#if defined(_WIN32)
PYLVEX_API HPylvex Pylvex_Open(const wchar_t* id);
PYLVEX_API HPylvex DllOpen(const wchar_t* id);
#else
PYLVEX_API HPylvex Pylvex_Open(const char* id);
PYLVEX_API HPylvex DllOpen(const char* id);
#endif
PYLVEX_API HPylvex Pylvex_OpenByIndex(unsigned index);
PYLVEX_API void Pylvex_Close(HPylvex h);

/* Firmware update. */
PYLVEX_API HRESULT Pylvex_Update(const char* camId, const char* filePath, PylvexProgressCallback pFun, void* ctx);

/* Stand-alone images (no camera). Bitmaps are blue, green, red, rows padded to
 * 4 bytes; raw rows are packed (2 bytes a sample above 8 bits).
 * Pylvex_deBayerV2: "YUY2"/"YUYV" to packed RGB24; "YYYY" grey, top-down;
 * any other FourCC a Bayer mosaic (unknown codes as "GBRG"), bottom-up.
 * nBitCount is 24, 32, 48 or 64; an unsupported combination writes nothing. */
PYLVEX_API void Pylvex_deBayerV2(uint32_t nFourCC, int32_t nW, int32_t nH, const void* input, void* output,
                                 uint8_t nBitDepth, uint8_t nBitCount);
/* Pylvex_deBayerV2 with 24 bits a pixel. */
PYLVEX_API void Pylvex_deBayer(uint32_t nFourCC, int32_t nW, int32_t nH, const void* input, void* output,
                               uint8_t nBitDepth);
/* Variance of the grey levels in the centre fifth of an 8-, 24- or 32-bit
 * bitmap; 0 for invalid arguments. */
PYLVEX_API double Pylvex_calc_ClarityFactor(const void* pImageData, int32_t bits, int32_t nImgWidth,
                                            int32_t nImgHeight);
/* Grey-world white balance of a bottom-up 3-sample bitmap (bytes below 9 bits,
 * else 16-bit samples) in place, from the window's mean colour; the window's
 * rows count from the top of the picture. S_OK when changed, S_FALSE when
 * there was nothing to correct. */
PYLVEX_API HRESULT DllAwbOnce(void* pImageData, int32_t nImgWidth, int32_t nImgHeight, int32_t left, int32_t top,
                              int32_t right, int32_t bottom, int32_t bits);

/* Streaming. */
PYLVEX_API HRESULT Pylvex_StartPushMode(HPylvex h, PylvexDataCallback pDataCallback, void* ctx);
PYLVEX_API HRESULT Pylvex_StartPushModeV2(HPylvex h, PylvexDataCallbackV2 pDataCallback, void* ctx);
PYLVEX_API HRESULT Pylvex_StartPushModeV3(HPylvex h, PylvexDataCallbackV2 pDataCallback, void* ctxData,
                                          PylvexEventCallback pEventCallback, void* ctxEvent);
PYLVEX_API HRESULT Pylvex_StartPullModeWithCallback(HPylvex h, PylvexEventCallback pEventCallback, void* ctx);
PYLVEX_API HRESULT DllStartPullModeWithCallback(HPylvex h, PylvexEventCallback pEventCallback, void* ctx);
PYLVEX_API HRESULT Pylvex_Stop(HPylvex h);
PYLVEX_API HRESULT Pylvex_Pause(HPylvex h, int bPause);
PYLVEX_API HRESULT Pylvex_Flush(HPylvex h);

/* Images. */
PYLVEX_API HRESULT Pylvex_PullImageWithRowPitchV2(HPylvex h, void* pImageData, int bits, int rowPitch,
                                                  PylvexFrameInfoV2* pInfo);
PYLVEX_API HRESULT DllPullImageWithRowPitchV2(HPylvex h, void* pImageData, int bits, int rowPitch,
                                              PylvexFrameInfoV2* pInfo);
PYLVEX_API HRESULT Pylvex_PullImageV2(HPylvex h, void* pImageData, int bits, PylvexFrameInfoV2* pInfo);
PYLVEX_API HRESULT Pylvex_PullImageWithRowPitch(HPylvex h, void* pImageData, int bits, int rowPitch, unsigned* pnWidth,
                                                unsigned* pnHeight);
PYLVEX_API HRESULT Pylvex_PullImage(HPylvex h, void* pImageData, int bits, unsigned* pnWidth, unsigned* pnHeight);
PYLVEX_API HRESULT Pylvex_PullStillImageWithRowPitchV2(HPylvex h, void* pImageData, int bits, int rowPitch,
                                                       PylvexFrameInfoV2* pInfo);
PYLVEX_API HRESULT Pylvex_PullStillImageV2(HPylvex h, void* pImageData, int bits, PylvexFrameInfoV2* pInfo);
PYLVEX_API HRESULT Pylvex_PullStillImageWithRowPitch(HPylvex h, void* pImageData, int bits, int rowPitch,
                                                     unsigned* pnWidth, unsigned* pnHeight);
PYLVEX_API HRESULT Pylvex_PullStillImage(HPylvex h, void* pImageData, int bits, unsigned* pnWidth, unsigned* pnHeight);

/* Still and trigger. */
PYLVEX_API HRESULT Pylvex_Snap(HPylvex h, unsigned nResolutionIndex);
PYLVEX_API HRESULT Pylvex_SnapN(HPylvex h, unsigned nResolutionIndex, unsigned nNumber);
PYLVEX_API HRESULT Pylvex_Trigger(HPylvex h, unsigned nNumber);

/* Resolution and region. */
PYLVEX_API HRESULT Pylvex_put_Size(HPylvex h, int nWidth, int nHeight);
PYLVEX_API HRESULT Pylvex_get_Size(HPylvex h, int* pWidth, int* pHeight);
PYLVEX_API HRESULT Pylvex_put_eSize(HPylvex h, unsigned nResolutionIndex);
PYLVEX_API HRESULT Pylvex_get_eSize(HPylvex h, unsigned* pnResolutionIndex);
PYLVEX_API HRESULT Pylvex_get_FinalSize(HPylvex h, int* pWidth, int* pHeight);
PYLVEX_API HRESULT Pylvex_get_ResolutionNumber(HPylvex h);
PYLVEX_API HRESULT Pylvex_get_Resolution(HPylvex h, unsigned nResolutionIndex, int* pWidth, int* pHeight);
PYLVEX_API HRESULT Pylvex_get_ResolutionRatio(HPylvex h, unsigned nResolutionIndex, int* pNumerator, int* pDenominator);
PYLVEX_API HRESULT Pylvex_get_StillResolutionNumber(HPylvex h);
PYLVEX_API HRESULT Pylvex_get_StillResolution(HPylvex h, unsigned nResolutionIndex, int* pWidth, int* pHeight);
PYLVEX_API HRESULT Pylvex_put_Roi(HPylvex h, unsigned xOffset, unsigned yOffset, unsigned xWidth, unsigned yHeight);
PYLVEX_API HRESULT Pylvex_get_Roi(HPylvex h, unsigned* pxOffset, unsigned* pyOffset, unsigned* pxWidth,
                                  unsigned* pyHeight);
PYLVEX_API HRESULT Pylvex_put_RoiMode(HPylvex h, int bRoiMode, int xOffset, int yOffset);
PYLVEX_API HRESULT Pylvex_get_RoiMode(HPylvex h, int* pbRoiMode, int* pxOffset, int* pyOffset);
PYLVEX_API HRESULT Pylvex_get_Field(HPylvex h);
PYLVEX_API HRESULT Pylvex_get_PixelSize(HPylvex h, unsigned nResolutionIndex, float* x, float* y);
PYLVEX_API HRESULT Pylvex_get_RawFormat(HPylvex h, uint32_t* nFourCC, uint32_t* bitsperpixel);
PYLVEX_API HRESULT Pylvex_get_MaxBitDepth(HPylvex h);
PYLVEX_API HRESULT Pylvex_put_Speed(HPylvex h, unsigned short nSpeed);
PYLVEX_API HRESULT Pylvex_get_Speed(HPylvex h, unsigned short* pSpeed);
PYLVEX_API HRESULT Pylvex_get_MaxSpeed(HPylvex h);
PYLVEX_API HRESULT Pylvex_put_Mode(HPylvex h, int bSkip);
PYLVEX_API HRESULT Pylvex_get_Mode(HPylvex h, int* bSkip);
PYLVEX_API HRESULT Pylvex_get_MonoMode(HPylvex h);

/* Exposure. */
PYLVEX_API HRESULT Pylvex_put_AutoExpoEnable(HPylvex h, int bAutoExposure);
PYLVEX_API HRESULT Pylvex_get_AutoExpoEnable(HPylvex h, int* bAutoExposure);
PYLVEX_API HRESULT Pylvex_put_AutoExpoTarget(HPylvex h, unsigned short Target);
PYLVEX_API HRESULT Pylvex_get_AutoExpoTarget(HPylvex h, unsigned short* Target);
PYLVEX_API HRESULT Pylvex_put_ExpoTime(HPylvex h, unsigned Time);
PYLVEX_API HRESULT Pylvex_get_ExpoTime(HPylvex h, unsigned* Time);
PYLVEX_API HRESULT Pylvex_get_RealExpoTime(HPylvex h, unsigned* Time);
PYLVEX_API HRESULT Pylvex_put_ExpoAGain(HPylvex h, unsigned short AGain);
PYLVEX_API HRESULT Pylvex_get_ExpoAGain(HPylvex h, unsigned short* AGain);
PYLVEX_API HRESULT Pylvex_get_ExpTimeRange(HPylvex h, unsigned* nMin, unsigned* nMax, unsigned* nDef);
PYLVEX_API HRESULT Pylvex_get_ExpoAGainRange(HPylvex h, unsigned short* nMin, unsigned short* nMax,
                                             unsigned short* nDef);
PYLVEX_API HRESULT Pylvex_put_MaxAutoExpoTimeAGain(HPylvex h, unsigned maxTime, unsigned short maxAGain);
PYLVEX_API HRESULT Pylvex_get_MaxAutoExpoTimeAGain(HPylvex h, unsigned* maxTime, unsigned short* maxAGain);
PYLVEX_API HRESULT Pylvex_put_MinAutoExpoTimeAGain(HPylvex h, unsigned minTime, unsigned short minAGain);
PYLVEX_API HRESULT Pylvex_get_MinAutoExpoTimeAGain(HPylvex h, unsigned* minTime, unsigned short* minAGain);
PYLVEX_API HRESULT Pylvex_put_ExpoCallback(HPylvex h, PylvexExpoCallback fnExpoProc, void* ctx);
PYLVEX_API HRESULT Pylvex_put_AEAuxRect(HPylvex h, const PylvexRect* pAuxRect);
PYLVEX_API HRESULT Pylvex_get_AEAuxRect(HPylvex h, PylvexRect* pAuxRect);

/* White and black balance. */
PYLVEX_API HRESULT Pylvex_put_TempTint(HPylvex h, int nTemp, int nTint);
PYLVEX_API HRESULT Pylvex_get_TempTint(HPylvex h, int* nTemp, int* nTint);
PYLVEX_API HRESULT Pylvex_put_WhiteBalanceGain(HPylvex h, int aGain[3]);
PYLVEX_API HRESULT Pylvex_get_WhiteBalanceGain(HPylvex h, int aGain[3]);
PYLVEX_API HRESULT Pylvex_AwbOnce(HPylvex h, PylvexTempTintCallback fnTTProc, void* ctx);
PYLVEX_API HRESULT Pylvex_AwbOnePush(HPylvex h, PylvexTempTintCallback fnTTProc, void* ctx);
PYLVEX_API HRESULT Pylvex_AwbInit(HPylvex h, PylvexWhiteBalanceCallback fnWBProc, void* ctx);
PYLVEX_API HRESULT Pylvex_put_InitWBGain(HPylvex h, unsigned short aGain[3]);
PYLVEX_API HRESULT Pylvex_put_AWBAuxRect(HPylvex h, const PylvexRect* pAuxRect);
PYLVEX_API HRESULT Pylvex_get_AWBAuxRect(HPylvex h, PylvexRect* pAuxRect);
PYLVEX_API HRESULT Pylvex_put_BlackBalance(HPylvex h, unsigned short aSub[3]);
PYLVEX_API HRESULT Pylvex_get_BlackBalance(HPylvex h, unsigned short aSub[3]);
PYLVEX_API HRESULT Pylvex_AbbOnce(HPylvex h, PylvexBlackBalanceCallback fnBBProc, void* ctx);
PYLVEX_API HRESULT Pylvex_AbbOnePush(HPylvex h, PylvexBlackBalanceCallback fnBBProc, void* ctx);
PYLVEX_API HRESULT Pylvex_put_ABBAuxRect(HPylvex h, const PylvexRect* pAuxRect);
PYLVEX_API HRESULT Pylvex_get_ABBAuxRect(HPylvex h, PylvexRect* pAuxRect);

/* Colour and tone. */
PYLVEX_API HRESULT Pylvex_put_Hue(HPylvex h, int Hue);
PYLVEX_API HRESULT Pylvex_get_Hue(HPylvex h, int* Hue);
PYLVEX_API HRESULT Pylvex_put_Saturation(HPylvex h, int Saturation);
PYLVEX_API HRESULT Pylvex_get_Saturation(HPylvex h, int* Saturation);
PYLVEX_API HRESULT Pylvex_put_Brightness(HPylvex h, int Brightness);
PYLVEX_API HRESULT Pylvex_get_Brightness(HPylvex h, int* Brightness);
PYLVEX_API HRESULT Pylvex_put_Contrast(HPylvex h, int Contrast);
PYLVEX_API HRESULT Pylvex_get_Contrast(HPylvex h, int* Contrast);
PYLVEX_API HRESULT Pylvex_put_Gamma(HPylvex h, int Gamma);
PYLVEX_API HRESULT Pylvex_get_Gamma(HPylvex h, int* Gamma);
PYLVEX_API HRESULT Pylvex_put_Chrome(HPylvex h, int bChrome);
PYLVEX_API HRESULT Pylvex_get_Chrome(HPylvex h, int* bChrome);
PYLVEX_API HRESULT Pylvex_put_ChromeCallback(HPylvex h, PylvexChromeCallback fnChromeProc, void* ctx);
PYLVEX_API HRESULT Pylvex_put_Negative(HPylvex h, int bNegative);
PYLVEX_API HRESULT Pylvex_get_Negative(HPylvex h, int* bNegative);
PYLVEX_API HRESULT Pylvex_put_ColorMatrix(HPylvex h, const double v[9]);
PYLVEX_API HRESULT Pylvex_put_Curve(HPylvex h, const uint8_t Curve8[256], const uint16_t Curve16[65536]);
PYLVEX_API HRESULT Pylvex_put_Linear(HPylvex h, const uint8_t v8[256], const uint16_t v16[65536]);
PYLVEX_API HRESULT Pylvex_put_LevelRange(HPylvex h, unsigned short aLow[4], unsigned short aHigh[4]);
PYLVEX_API HRESULT Pylvex_get_LevelRange(HPylvex h, unsigned short aLow[4], unsigned short aHigh[4]);
PYLVEX_API HRESULT Pylvex_put_LevelRangeV2(HPylvex h, unsigned short mode, const PylvexRect* pRoiRect,
                                           unsigned short aLow[4], unsigned short aHigh[4]);
PYLVEX_API HRESULT Pylvex_get_LevelRangeV2(HPylvex h, unsigned short* pMode, PylvexRect* pRoiRect,
                                           unsigned short aLow[4], unsigned short aHigh[4]);
PYLVEX_API HRESULT Pylvex_LevelRangeAuto(HPylvex h);
PYLVEX_API HRESULT Pylvex_GetHistogram(HPylvex h, PylvexHistogramCallback fnHistogramProc, void* ctx);
PYLVEX_API HRESULT Pylvex_put_Demosaic(HPylvex h, PylvexDemosaicCallback fnDemosaic, void* ctx);

/* Vignetting. */
PYLVEX_API HRESULT Pylvex_put_VignetEnable(HPylvex h, int bEnable);
PYLVEX_API HRESULT Pylvex_get_VignetEnable(HPylvex h, int* bEnable);
PYLVEX_API HRESULT Pylvex_put_VignetAmountInt(HPylvex h, int nAmount);
PYLVEX_API HRESULT Pylvex_get_VignetAmountInt(HPylvex h, int* nAmount);
PYLVEX_API HRESULT Pylvex_put_VignetMidPointInt(HPylvex h, int nMidPoint);
PYLVEX_API HRESULT Pylvex_get_VignetMidPointInt(HPylvex h, int* nMidPoint);

/* Flip. */
PYLVEX_API HRESULT Pylvex_put_HFlip(HPylvex h, int bHFlip);
PYLVEX_API HRESULT Pylvex_get_HFlip(HPylvex h, int* bHFlip);
PYLVEX_API HRESULT Pylvex_put_VFlip(HPylvex h, int bVFlip);
PYLVEX_API HRESULT Pylvex_get_VFlip(HPylvex h, int* bVFlip);

/* Device. */
PYLVEX_API HRESULT Pylvex_put_HZ(HPylvex h, int nHZ);
PYLVEX_API HRESULT Pylvex_get_HZ(HPylvex h, int* nHZ);
PYLVEX_API HRESULT Pylvex_put_Temperature(HPylvex h, short nTemperature);
PYLVEX_API HRESULT Pylvex_get_Temperature(HPylvex h, short* pTemperature);
PYLVEX_API HRESULT Pylvex_get_FanMaxSpeed(HPylvex h);
PYLVEX_API HRESULT Pylvex_put_LEDState(HPylvex h, unsigned short iLed, unsigned short iState, unsigned short iPeriod);
PYLVEX_API HRESULT Pylvex_read_EEPROM(HPylvex h, unsigned addr, uint8_t* pBuffer, unsigned nBufferLen);
PYLVEX_API HRESULT Pylvex_write_EEPROM(HPylvex h, unsigned addr, const uint8_t* pBuffer, unsigned nBufferLen);
PYLVEX_API HRESULT Pylvex_read_UART(HPylvex h, uint8_t* pBuffer, unsigned nBufferLen);
PYLVEX_API HRESULT Pylvex_write_UART(HPylvex h, const uint8_t* pData, unsigned nDataLen);
PYLVEX_API HRESULT Pylvex_read_Pipe(HPylvex h, unsigned pipeNum, void* pBuffer, unsigned nBufferLen);
PYLVEX_API HRESULT Pylvex_write_Pipe(HPylvex h, unsigned pipeNum, const void* pBuffer, unsigned nBufferLen);
PYLVEX_API HRESULT Pylvex_feed_Pipe(HPylvex h, unsigned pipeNum);
PYLVEX_API HRESULT Pylvex_ST4PlusGuide(HPylvex h, unsigned nDirect, unsigned nDuration);
PYLVEX_API HRESULT Pylvex_ST4PlusGuideState(HPylvex h);
PYLVEX_API HRESULT Pylvex_get_AfParam(HPylvex h, PylvexAfParam* pAfParam);
PYLVEX_API HRESULT DllVenReq(HPylvex h, unsigned scramble, unsigned bRequest, unsigned direction, unsigned wIndex,
                             unsigned wValue, void* pData, unsigned nLength, unsigned* pTransferred);
PYLVEX_API HRESULT Pylvex_IoControl(HPylvex h, unsigned index, unsigned nType, int outVal, int* inVal);

/* Versions. */
PYLVEX_API HRESULT Pylvex_get_FwVersion(HPylvex h, char fwver[16]);
PYLVEX_API HRESULT Pylvex_get_HwVersion(HPylvex h, char hwver[16]);
PYLVEX_API HRESULT Pylvex_get_ProductionDate(HPylvex h, char pdate[10]);
PYLVEX_API HRESULT Pylvex_get_FpgaVersion(HPylvex h, char fpgaver[16]);
PYLVEX_API HRESULT Pylvex_get_Revision(HPylvex h, unsigned short* pRevision);
PYLVEX_API HRESULT Pylvex_get_SerialNumber(HPylvex h, char sn[32]);

/* Options. */
PYLVEX_API HRESULT Pylvex_put_Option(HPylvex h, int32_t iOption, int iValue);
PYLVEX_API HRESULT Pylvex_get_Option(HPylvex h, int32_t iOption, int* piValue);
PYLVEX_API HRESULT Pylvex_put_RealTime(HPylvex h, int val);
PYLVEX_API HRESULT Pylvex_get_RealTime(HPylvex h, int* val);
PYLVEX_API HRESULT Pylvex_get_FrameRate(HPylvex h, unsigned* nFrame, unsigned* nTime, unsigned* nTotalFrame);

/* Corrections. */
PYLVEX_API HRESULT Pylvex_DfcOnce(HPylvex h);
PYLVEX_API HRESULT Pylvex_DfcOnePush(HPylvex h);
PYLVEX_API HRESULT Pylvex_FfcOnce(HPylvex h);
PYLVEX_API HRESULT Pylvex_FfcOnePush(HPylvex h);
PYLVEX_API HRESULT Pylvex_DfcImport(HPylvex h, const char* filepath);
PYLVEX_API HRESULT Pylvex_DfcExport(HPylvex h, const char* filepath);
PYLVEX_API HRESULT Pylvex_FfcImport(HPylvex h, const char* filepath);
PYLVEX_API HRESULT Pylvex_FfcExport(HPylvex h, const char* filepath);

#if defined(_WIN32)
/* Exports of the Windows build only. */
typedef struct HWND__* PylvexWindow;                                                     /* the system's HWND */
PYLVEX_API HRESULT Pylvex_Start(HPylvex h, PylvexDataCallback pDataCallback, void* ctx); /* = StartPushMode */
/* Pull mode with every event posted as PostMessageW(hWnd, nMsg, event, 0). */
PYLVEX_API HRESULT Pylvex_StartPullModeWithWndMsg(HPylvex h, PylvexWindow hWnd, unsigned nMsg);
PYLVEX_API HRESULT Pylvex_put_TempTintInit(HPylvex h, PylvexTempTintCallback fnTTProc, void* ctx);
PYLVEX_API HRESULT Pylvex_put_ProcessMode(HPylvex h, unsigned nProcessMode);
PYLVEX_API HRESULT Pylvex_get_ProcessMode(HPylvex h, unsigned* pnProcessMode);
PYLVEX_API HRESULT HandleST4PlusGuide(HPylvex h, unsigned nDirect, unsigned nDuration);
PYLVEX_API HRESULT HandleST4PlusGuideState(HPylvex h);
/* The ST4 guide port of the first camera that has one, or the HID adapter. */
PYLVEX_API int DllST4Connect(int bConnect);
PYLVEX_API void DllST4PlusGuide(int nDirect, unsigned nDuration);
PYLVEX_API int DllST4PlusGuideState(void);
/* The chain of device nodes from the camera up to the ACPI root, one line per
 * node into values[0], values[1], ... (each of PYLVEX_DUMPSTACK_CHARS
 * characters, at most PYLVEX_DUMPSTACK_LINES lines). */
#define PYLVEX_DUMPSTACK_CHARS 1280
#define PYLVEX_DUMPSTACK_LINES 16
PYLVEX_API HRESULT DllDumpStack(const wchar_t* id, wchar_t** values);
#endif

#ifdef __cplusplus
}
#endif

#endif /* BRIVO_PYLVEX_H */
