/* The camera library's exported interface (libbrivo).
 *
 * Programs load the library by file name, ask DllPrefix() for the prefix and
 * bind every other function by prefix and suffix ("Pylvex" + "_Open", ...),
 * or link it directly. Every export returns a result code or a plain value
 * and never throws. docs/api.md shows the image layout, the options, the
 * events and the model names with examples.
 *
 * Handles. Pylvex_Open gives a camera handle; every camera function takes it
 * first. A null handle gives E_INVALIDARG and nothing else, also from the
 * functions that return a count. Pylvex_Close ends the handle: after it the
 * handle is dead and must not be passed to any function (reference counting
 * is empty; AddRef and Release keep nothing alive).
 *
 * Results. S_OK and S_FALSE (where a comment says so: a setting equal to
 * the current one, nothing done; or "no") succeed; negative values fail: E_INVALIDARG (argument out of
 * range), E_POINTER (a needed pointer is null), E_NOTIMPL (this model has no
 * such feature; nothing touched), E_UNEXPECTED (not now: not started, or
 * started where it must be stopped, or no device), E_PENDING (no image
 * waiting), E_FAIL, E_ACCESSDENIED, E_OUTOFMEMORY (also: a row pitch too
 * small), E_GEN_FAILURE (the camera does not answer), E_CRC, E_WRONG_THREAD
 * (called on one of the camera's own threads where it cannot be done).
 * Device requests that succeed may answer the number of bytes moved.
 *
 * Streaming. Unless its comment says otherwise a function may be called at
 * any time, streaming or not. "Stopped only": E_UNEXPECTED while the camera
 * is started. "Started only": E_UNEXPECTED unless it is started. "Restarts":
 * on a started camera the stream is stopped and started again around the
 * change (images waiting are lost); refused with E_WRONG_THREAD on the
 * camera's grabber, fill-buffer and event threads.
 *
 * Threads and callbacks. The library calls back on its own threads:
 * - push data callbacks on the camera's fill-buffer thread, one frame at a
 *   time; the image is the library's and valid only during the call;
 * - the event callback on the thread that raises the event: the fill-buffer
 *   thread (4, 5, 128, 129, 130), the fill-buffer thread or a pipeline worker
 *   (2, 6, 8, 9, 10 when a balance or a correction completes), the grabber (1
 *   from auto exposure, 11, 133), the event thread (132, 0x4000..0x4002), or
 *   the application's own thread when one of its calls changes the state (1
 *   from put_ExpoTime, 3, 9 and 10 when a correction is dropped, 11 from a
 *   start, 0x8001). With PYLVEX_OPTION_CALLBACK_THREAD set every event of
 *   the camera comes in order on one callback thread instead. The event
 *   callback stays installed after Stop (settings changed while stopped may
 *   still report) until Close or a start with another event callback;
 * - the white-balance, black-balance, temperature-and-tint and histogram
 *   callbacks on the fill-buffer thread or a pipeline worker;
 * - the hot-plug callback on the library's watcher thread; the firmware
 *   progress callback on the thread that called Pylvex_Update.
 * Inside a callback of a camera the program may pull images, read and change
 * settings, Snap, Trigger, Pause, Flush, Stop and Close that camera (a Close
 * there takes effect when the callback's thread has finished; the handle is
 * dead at once). It may not Start it (E_WRONG_THREAD), and changes that
 * restart the stream are refused there (E_WRONG_THREAD) except on the
 * callback thread of PYLVEX_OPTION_CALLBACK_THREAD. A Stop or Close made from
 * an event that the camera raises inside its own Start or Stop is ignored.
 * Callbacks should return quickly: the next frame waits for them.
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

/* Option codes of Pylvex_put_Option / Pylvex_get_Option. docs/api.md lists
 * each with its values, its default, the models that have it and when it may
 * be set (some only while stopped, some restart a started stream). */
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

/* Event codes delivered to PylvexEventCallback (see "Threads and callbacks"
 * above for the thread each comes on). Codes 12, 132 and 0x4000..0x4002 come
 * only from cameras whose device reports them (none of this catalogue). */
#define PYLVEX_EVENT_EXPOSURE 1              /* exposure time or gain changed */
#define PYLVEX_EVENT_TEMPTINT 2              /* one-push white balance found a temperature and tint */
#define PYLVEX_EVENT_CHROME 3                /* colour or grey output switched */
#define PYLVEX_EVENT_IMAGE 4                 /* an image is ready (pull mode: pull it now) */
#define PYLVEX_EVENT_STILLIMAGE 5            /* a still image is ready (pull it with a PullStill function) */
#define PYLVEX_EVENT_WBGAIN 6                /* white balance by gains done */
#define PYLVEX_EVENT_BLACK 8                 /* black balance done */
#define PYLVEX_EVENT_FFC 9                   /* flat-field gains learnt, or dropped */
#define PYLVEX_EVENT_DFC 10                  /* dark frame learnt, or dropped */
#define PYLVEX_EVENT_ROI 11                  /* a region of interest was written to the camera */
#define PYLVEX_EVENT_ERROR 128               /* the stream ended on an error; Stop the camera */
#define PYLVEX_EVENT_DISCONNECTED 129        /* the camera was unplugged; Close it */
#define PYLVEX_EVENT_TIMEOUT 130             /* no frame within the frame timeout (option 1); the stream ended */
#define PYLVEX_EVENT_TRIGGER_NOPACKET 133    /* trigger mode: no data within option 43's time; streaming goes on */
#define PYLVEX_EVENT_FACTORY 0x8001          /* the factory settings were loaded (option 31) */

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

/* What comes with each delivered frame. width and height are those of the
 * image delivered (after region, binning and rotation); sequence number and
 * time stamp are the camera's own and valid only where flag says so (0 on
 * models whose frames carry none). */
typedef struct PylvexFrameInfoV2 {
  uint32_t width;
  uint32_t height;
  uint32_t flag; /* 0x1 sequence valid, 0x2 time stamp valid */
  uint32_t seq;
  uint64_t timestamp;
} PylvexFrameInfoV2;

/* The 40-byte image header of PylvexDataCallback, laid out as a
 * device-independent bitmap header: biHeight is positive, biBitCount the bits
 * of a pixel (24, 32, 48 or 64 RGB, 8 or 16 grey; in raw mode the bits of a
 * sample), biCompression 0 (raw mode: the raw FourCC) and biSizeImage the
 * bytes of the image (rows padded to 4 bytes; raw rows packed). The rows are
 * bottom-up as a bitmap's unless PYLVEX_OPTION_UPSIDE_DOWN is set. */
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

/* Callbacks: each returns nothing and takes the application's context last.
 * Data callbacks get the image (NULL, with a NULL header or info, once just
 * before the events 128, 129 and 130), its header or frame information and
 * bSnap 1 for a still image. The image buffer is the library's and valid only
 * during the call. PylvexDataCallbackEx, PylvexBufferCallback,
 * PylvexHistogramCallback2, PylvexRawFrameCallback and
 * PylvexFrameErrorCallback belong to the C++ interfaces (pylvex.hpp). */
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

/* Identity and process-wide. None takes a handle; any thread. */
/* The library's version, "49.19147.20210629". */
PYLVEX_API const char* DllVersion(void);
/* = DllVersion. */
PYLVEX_API const char* Pylvex_Version(void);
/* "Pylvex": the prefix of every other export's name. */
PYLVEX_API const char* DllPrefix(void);
/* "Corvell", the maker. */
PYLVEX_API const char* DllCompany(void);
/* "Brivo". */
PYLVEX_API const char* DllMmgrName(void);
/* "Brivo". */
PYLVEX_API const char* DllCamName(void);
/* Keeps a copy of the application's name (NULL or "" clears it). The
 * Windows build names its registry settings key with it. */
PYLVEX_API void DllAppName(const char* name);
/* The default auto-exposure limits: 350000 us and gain 500 (percent), each
 * written when its pointer is not NULL. S_OK. */
PYLVEX_API HRESULT DllGetDefAE(uint32_t* pTime, uint16_t* pGain);
/* The private flag word. Bits 0x100 (errors) and 0x200 (trace) switch the
 * log on, 0x400 flushes each line, 0x1000 with 0x200 adds table dumps; lines
 * go to "pylvex.log" in the user's home or the working folder, only when that
 * file already exists and is writable. */
PYLVEX_API uint32_t DllgetPrivateFlag(void);
/* Sets the bits of mask in the private flag word to those of value (bits of
 * value outside mask are set too). S_OK. */
PYLVEX_API HRESULT DllputPrivateFlag(uint32_t value, uint32_t mask);

/* Enumeration, names, re-plugging and hot-plug. No handle; any thread. */
/* Lists the attached cameras of the catalogue into arr (room for PYLVEX_MAX
 * records; entries after the count are not touched) and returns how many.
 * displayname is the catalogue's model name ("Mdl08"; docs/api.md maps these
 * to the model codes), id the string to open it with: "hv-BUS-ADDRESS-VENDOR-
 * PRODUCT" in decimal. model points at the catalogue's record, valid for the
 * life of the process. */
PYLVEX_API unsigned Pylvex_EnumV2(PylvexDeviceV2 arr[PYLVEX_MAX]);
/* = Pylvex_EnumV2. */
PYLVEX_API unsigned DllEnumV2(PylvexDeviceV2 arr[PYLVEX_MAX]);
/* Pylvex_EnumV2 in the older records (32-bit flag word). */
PYLVEX_API unsigned Pylvex_Enum(PylvexDeviceV1 arr[PYLVEX_MAX]);
/* Pylvex_EnumV2 with the name stored in each camera (Pylvex_put_Name) as its
 * display name where one is stored. It opens each camera to read the name:
 * not while one of them is open. */
PYLVEX_API unsigned Pylvex_EnumWithName(PylvexDeviceV2 arr[PYLVEX_MAX]);
/* The name stored in the camera with this id (not open elsewhere) into name
 * (64 bytes): S_OK; S_FALSE when none is stored (name untouched);
 * E_UNEXPECTED when the camera holds no name block; E_NOTIMPL when the block
 * cannot be read; the open's failure otherwise. */
PYLVEX_API HRESULT Pylvex_get_Name(const char* id, char name[64]);
/* = Pylvex_get_Name. */
PYLVEX_API HRESULT DllgetName(const char* id, char name[64]);
/* Stores a name of at most 63 characters in the camera (not open elsewhere;
 * a leading "@" or "$" of the id is skipped). Answers the bytes written (192)
 * on success, E_INVALIDARG for a longer name, else the failure. */
PYLVEX_API HRESULT Pylvex_put_Name(const char* id, const char* name);
/* = Pylvex_put_Name. */
PYLVEX_API HRESULT DllputName(const char* id, const char* name);
/* Resets the camera with this id at USB level, so it enumerates again. 1 on
 * success; E_INVALIDARG for a NULL or empty id; E_GEN_FAILURE when it is
 * gone. Close the camera first. */
PYLVEX_API HRESULT Pylvex_Replug(const char* id);
/* = Pylvex_Replug. */
PYLVEX_API HRESULT DllReplug(const char* id);
#if !defined(_WIN32)
/* Windows programs watch device-change messages themselves. */
/* Starts watching for catalogue cameras plugged in or out: the callback runs
 * on the library's watcher thread once a burst of changes has been quiet for
 * 500 ms (enumerate again there or later). While a callback is installed a
 * second one is ignored; NULL stops the watching (also from inside the
 * callback). */
PYLVEX_API void Pylvex_HotPlug(PylvexHotPlugCallback pHotPlugCallback, void* ctx);
#endif

/* Open and close. On Windows the id is wide (the id of a PylvexDeviceV2). */
/* Answers a camera handle for id, an enumerated id ("hv-BUS-ADDRESS-VENDOR-
 * PRODUCT"), or NULL when id is not of that form or its product id is not in
 * the catalogue. The handle comes whether or not that camera can be opened:
 * it takes the camera's USB device at once when it can and holds it until it
 * is stopped after a start (or closed), and otherwise the start opens it.
 * So a camera not attached starts with E_FAIL, one that another handle holds
 * with E_ACCESSDENIED. NULL or "" opens the first camera (NULL when none is
 * attached). A leading "@" selects white balance by
 * red, green and blue gains (default: by colour temperature and tint), "$"
 * gains with auto exposure off; "@" or "$" alone open the first camera so.
 * Parameters may follow, each after ";": "ini=PATH" or "json=PATH" keep the
 * camera's settings in that file (read now, written by Stop and Close),
 * "eeprom" in the camera, "wb=rgb" and "ae=false" as the markers. Without a
 * settings store nothing persists. */
#if defined(_WIN32)
PYLVEX_API HPylvex Pylvex_Open(const wchar_t* id);
/* = Pylvex_Open. */
PYLVEX_API HPylvex DllOpen(const wchar_t* id);
#else
PYLVEX_API HPylvex Pylvex_Open(const char* id);
/* = Pylvex_Open. */
PYLVEX_API HPylvex DllOpen(const char* id);
#endif
/* Opens the camera at this index of Pylvex_EnumV2's list; NULL beyond it. */
PYLVEX_API HPylvex Pylvex_OpenByIndex(unsigned index);
/* Stops the camera (as Pylvex_Stop), saves its settings to its store and
 * frees it. The handle is dead afterwards: pass it to no function again.
 * NULL is ignored. May be called from the camera's own callbacks. */
PYLVEX_API void Pylvex_Close(HPylvex h);

/* Firmware update. */
/* Writes the firmware image at filePath into the camera camId (an id of the
 * enumeration, not open elsewhere), calling pFun (may be NULL) with the
 * percentage done on the calling thread; returns when done. E_POINTER for a
 * NULL id or path, E_INVALIDARG for an empty one, an image that is not for
 * this model or a camera that cannot be opened, else the device's result. */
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

/* Streaming. A start answers E_UNEXPECTED when the camera is started already
 * and E_WRONG_THREAD from one of its own callbacks; a failed start leaves the
 * camera stopped. Images are processed RGB by default: see docs/api.md for
 * their layout and for which start and pull to use. */
/* Push mode: pDataCallback (not NULL, else E_INVALIDARG) receives every
 * processed image with its bitmap header on the fill-buffer thread. */
PYLVEX_API HRESULT Pylvex_StartPushMode(HPylvex h, PylvexDataCallback pDataCallback, void* ctx);
/* Push mode with PylvexFrameInfoV2 (size, sequence number, time stamp)
 * instead of the bitmap header. */
PYLVEX_API HRESULT Pylvex_StartPushModeV2(HPylvex h, PylvexDataCallbackV2 pDataCallback, void* ctx);
/* Pylvex_StartPushModeV2 with an event callback as well (events 4 and 5
 * arrive after the data callback for the same image). */
PYLVEX_API HRESULT Pylvex_StartPushModeV3(HPylvex h, PylvexDataCallbackV2 pDataCallback, void* ctxData,
                                          PylvexEventCallback pEventCallback, void* ctxEvent);
/* Pull mode: finished images wait in a queue (3 by default, option 49) and
 * each raises event 4 (stills event 5); the program takes them with the pull
 * functions, from the event callback or any thread. A NULL callback keeps the
 * one of an earlier start, or none. */
PYLVEX_API HRESULT Pylvex_StartPullModeWithCallback(HPylvex h, PylvexEventCallback pEventCallback, void* ctx);
/* = Pylvex_StartPullModeWithCallback. */
PYLVEX_API HRESULT DllStartPullModeWithCallback(HPylvex h, PylvexEventCallback pEventCallback, void* ctx);
/* Ends streaming: the camera's threads end, waiting images are dropped, the
 * settings are saved to the store and the device is closed (the next start
 * opens it again). Always S_OK, also when not started; may be called from the
 * camera's callbacks. */
PYLVEX_API HRESULT Pylvex_Stop(HPylvex h);
/* bPause non-zero: frames are dropped until Pylvex_Pause(h, 0). S_OK. */
PYLVEX_API HRESULT Pylvex_Pause(HPylvex h, int bPause);
/* Drops the raw frames and images waiting (counted in option 62) and, on
 * cameras with frame memory, the frames in the camera. */
PYLVEX_API HRESULT Pylvex_Flush(HPylvex h);

/* Images. The pulls take no buffer length: the buffer must hold the whole
 * image, that is height rows of the pitch: with rowPitch -1 packed rows of
 * width x bits/8 bytes; with 0 rows padded to a multiple of 4 bytes; any other
 * value is the pitch in bytes (not below a packed row, else E_OUTOFMEMORY and
 * the image stays queued). Width and height are those of the image
 * delivered: Pylvex_get_FinalSize for a preview image, the still resolution
 * for a still; or pull with a NULL buffer first, which fills pInfo from the
 * next waiting image without taking it. bits: 24 (RGB), 32 (RGB and a 0
 * byte) or 8 (grey) from the default RGB24 output; 16 from a 16-bit output
 * (option 12); 48 and 64 only through push mode. In raw mode (option 4) bits
 * is not looked at and the samples come packed, 1 byte each up to 8 bits,
 * else 2 (3 for the RGB888 formats), for both 0 and -1. Processed rows are
 * bottom-up unless PYLVEX_OPTION_UPSIDE_DOWN is set; raw rows top-down.
 * E_PENDING when no image waits; E_INVALIDARG for bits the output cannot
 * give (nothing taken). Any thread, also inside the event callback. */
/* Takes the oldest waiting preview image (real-time mode 1: the newest, the
 * older ones dropped) into pImageData, its size and frame information into
 * pInfo (may be NULL; pImageData NULL: see above). */
PYLVEX_API HRESULT Pylvex_PullImageWithRowPitchV2(HPylvex h, void* pImageData, int bits, int rowPitch,
                                                  PylvexFrameInfoV2* pInfo);
/* = Pylvex_PullImageWithRowPitchV2. */
PYLVEX_API HRESULT DllPullImageWithRowPitchV2(HPylvex h, void* pImageData, int bits, int rowPitch,
                                              PylvexFrameInfoV2* pInfo);
/* Pylvex_PullImageWithRowPitchV2 with row pitch 0 (rows padded to 4 bytes). */
PYLVEX_API HRESULT Pylvex_PullImageV2(HPylvex h, void* pImageData, int bits, PylvexFrameInfoV2* pInfo);
/* The same with only the width and height (each pointer may be NULL unless
 * pImageData is NULL). */
PYLVEX_API HRESULT Pylvex_PullImageWithRowPitch(HPylvex h, void* pImageData, int bits, int rowPitch, unsigned* pnWidth,
                                                unsigned* pnHeight);
/* Pylvex_PullImageWithRowPitch with row pitch 0. */
PYLVEX_API HRESULT Pylvex_PullImage(HPylvex h, void* pImageData, int bits, unsigned* pnWidth, unsigned* pnHeight);
/* The waiting still image of Pylvex_Snap (event 5), as
 * Pylvex_PullImageWithRowPitchV2. */
PYLVEX_API HRESULT Pylvex_PullStillImageWithRowPitchV2(HPylvex h, void* pImageData, int bits, int rowPitch,
                                                       PylvexFrameInfoV2* pInfo);
/* The waiting still image, row pitch 0. */
PYLVEX_API HRESULT Pylvex_PullStillImageV2(HPylvex h, void* pImageData, int bits, PylvexFrameInfoV2* pInfo);
/* The waiting still image; width and height only. */
PYLVEX_API HRESULT Pylvex_PullStillImageWithRowPitch(HPylvex h, void* pImageData, int bits, int rowPitch,
                                                     unsigned* pnWidth, unsigned* pnHeight);
/* The waiting still image, row pitch 0; width and height only. */
PYLVEX_API HRESULT Pylvex_PullStillImage(HPylvex h, void* pImageData, int bits, unsigned* pnWidth, unsigned* pnHeight);

/* Still and trigger. */
/* Asks for one still image at still resolution
 * nResolutionIndex (0xFFFFFFFF: the one chosen last). At the preview
 * resolution the next frames are the stills; at another one the sensor
 * switches for them and back. Stills come with bSnap 1 (push) or event 5
 * (pull). Requests queue; the call does not wait. Started only and not in
 * trigger mode, else E_UNEXPECTED; nNumber 0 or an index beyond the still
 * resolutions E_INVALIDARG; a model without still resolutions E_NOTIMPL for
 * any index but the preview's. */
PYLVEX_API HRESULT Pylvex_Snap(HPylvex h, unsigned nResolutionIndex);
/* nNumber stills in a row at that resolution. */
PYLVEX_API HRESULT Pylvex_SnapN(HPylvex h, unsigned nResolutionIndex, unsigned nNumber);
/* In software trigger mode (option 11 set to 1): lets nNumber frames through
 * (0xFFFF: continuous, 0: cancel those still owed). Models that count in the
 * library drop the frames and images waiting first. Started only and in
 * trigger mode, else E_UNEXPECTED. */
PYLVEX_API HRESULT Pylvex_Trigger(HPylvex h, unsigned nNumber);

/* Resolution and region. Sizes are in pixels; resolution 0 is the largest. */
/* Selects the preview resolution by width and height (either may be 0: the
 * first row matching the other), or by index. E_INVALIDARG for no such
 * resolution. Stopped only; the current index answers S_OK. Another
 * resolution clears the region of interest. */
PYLVEX_API HRESULT Pylvex_put_Size(HPylvex h, int nWidth, int nHeight);
/* The preview resolution's width and height (either pointer may be NULL). */
PYLVEX_API HRESULT Pylvex_get_Size(HPylvex h, int* pWidth, int* pHeight);
/* Selects preview resolution nResolutionIndex; as Pylvex_put_Size. */
PYLVEX_API HRESULT Pylvex_put_eSize(HPylvex h, unsigned nResolutionIndex);
/* The index of the preview resolution. */
PYLVEX_API HRESULT Pylvex_get_eSize(HPylvex h, unsigned* pnResolutionIndex);
/* The size of the image delivered: the region (or the resolution), divided
 * by the binning factor and made even, swapped when rotated by 90 or 270. */
PYLVEX_API HRESULT Pylvex_get_FinalSize(HPylvex h, int* pWidth, int* pHeight);
/* Returns the number of preview resolutions. */
PYLVEX_API HRESULT Pylvex_get_ResolutionNumber(HPylvex h);
/* Width and height of preview resolution nResolutionIndex (either pointer
 * may be NULL); E_INVALIDARG beyond the count. */
PYLVEX_API HRESULT Pylvex_get_Resolution(HPylvex h, unsigned nResolutionIndex, int* pWidth, int* pHeight);
/* The sensor's sampling of that resolution: 1/1 full, 2/1 every second
 * pixel, and so on. */
PYLVEX_API HRESULT Pylvex_get_ResolutionRatio(HPylvex h, unsigned nResolutionIndex, int* pNumerator, int* pDenominator);
/* Returns the number of still resolutions (the first preview resolutions),
 * 0 when stills come at the preview resolution only. */
PYLVEX_API HRESULT Pylvex_get_StillResolutionNumber(HPylvex h);
/* Width and height of still resolution nResolutionIndex; E_INVALIDARG
 * beyond the count. */
PYLVEX_API HRESULT Pylvex_get_StillResolution(HPylvex h, unsigned nResolutionIndex, int* pWidth, int* pHeight);
/* Region of interest in pixels of the preview resolution, all values even:
 * width and height at least 16 and inside the resolution, else E_INVALIDARG;
 * (0, 0, 0, 0) or the whole resolution clears it. y counts the picture's rows
 * from its top, or from its bottom while PYLVEX_OPTION_UPSIDE_DOWN is set:
 * from the last row of the image in memory either way. A started stream
 * restarts (refused with E_WRONG_THREAD on the camera's stream threads); the
 * same region again does nothing. */
PYLVEX_API HRESULT Pylvex_put_Roi(HPylvex h, unsigned xOffset, unsigned yOffset, unsigned xWidth, unsigned yHeight);
/* The region as stored: x, y, width, height in the sensor's rows, y counted
 * from the top of the sensor; the whole resolution when none. While
 * PYLVEX_OPTION_UPSIDE_DOWN is set this y is not the one Pylvex_put_Roi took:
 * put_Roi (0, 0, 64, 32) at 640 x 480 reads back y = 448. A caller that wants
 * put_Roi's y then takes H - y - height (H the preview height). Each pointer
 * may be NULL. */
PYLVEX_API HRESULT Pylvex_get_Roi(HPylvex h, unsigned* pxOffset, unsigned* pyOffset, unsigned* pxWidth,
                                  unsigned* pyHeight);
/* E_NOTIMPL in this library. */
PYLVEX_API HRESULT Pylvex_put_RoiMode(HPylvex h, int bRoiMode, int xOffset, int yOffset);
/* E_NOTIMPL in this library. */
PYLVEX_API HRESULT Pylvex_get_RoiMode(HPylvex h, int* pbRoiMode, int* pxOffset, int* pyOffset);
/* Returns the sensor's field count (2 for an interlaced CCD, else 1). */
PYLVEX_API HRESULT Pylvex_get_Field(HPylvex h);
/* Pixel size in micrometres at preview resolution nResolutionIndex (either
 * pointer may be NULL, not both). */
PYLVEX_API HRESULT Pylvex_get_PixelSize(HPylvex h, unsigned nResolutionIndex, float* x, float* y);
/* The raw frames' format: a Bayer FourCC ("GBRG" ...; "YYYY" mono) and the
 * bits of a sample in the current pixel format (option 26). Either pointer
 * may be NULL, not both. A model whose pattern differs by resolution (Jv39,
 * Jv39V2: GBRG at full resolution, GRBG binned) sets it when it starts: after
 * Pylvex_put_eSize the new resolution's pattern is reported from the next
 * start on. */
PYLVEX_API HRESULT Pylvex_get_RawFormat(HPylvex h, uint32_t* nFourCC, uint32_t* bitsperpixel);
/* Returns the widest raw bit depth of the model: 8, 10, 12, 14 or 16. */
PYLVEX_API HRESULT Pylvex_get_MaxBitDepth(HPylvex h);
/* Readout speed level 0..Pylvex_get_MaxSpeed (higher is faster; a larger
 * value is taken as the maximum); E_UNEXPECTED on a model without levels.
 * Applied at once, also while streaming. */
PYLVEX_API HRESULT Pylvex_put_Speed(HPylvex h, unsigned short nSpeed);
/* The speed level; E_UNEXPECTED on a model without levels. */
PYLVEX_API HRESULT Pylvex_get_Speed(HPylvex h, unsigned short* pSpeed);
/* Returns the highest speed level (0: none). */
PYLVEX_API HRESULT Pylvex_get_MaxSpeed(HPylvex h);
/* Sampling of the smaller resolutions: 1 skips pixels, 0 bins them; models
 * without the choice (flag PYLVEX_FLAG_BINSKIP_SUPPORTED) answer E_NOTIMPL. */
PYLVEX_API HRESULT Pylvex_put_Mode(HPylvex h, int bSkip);
/* 1 while pixels are skipped, 0 while binned; E_NOTIMPL as the put. */
PYLVEX_API HRESULT Pylvex_get_Mode(HPylvex h, int* bSkip);
/* Returns S_OK (0) for a monochrome camera, S_FALSE (1) for a colour one. */
PYLVEX_API HRESULT Pylvex_get_MonoMode(HPylvex h);

/* Exposure. Times in microseconds, gains in percent (100 = unity). */
/* Auto exposure on (non-zero) or off; on by default unless opened with "$"
 * or "ae=false". It runs on the grabber and raises event 1 on changes. */
PYLVEX_API HRESULT Pylvex_put_AutoExpoEnable(HPylvex h, int bAutoExposure);
/* 1 while auto exposure is on. */
PYLVEX_API HRESULT Pylvex_get_AutoExpoEnable(HPylvex h, int* bAutoExposure);
/* The mean brightness auto exposure aims at, 16..220 of 255 (only the low 8
 * bits are looked at), else E_INVALIDARG. */
PYLVEX_API HRESULT Pylvex_put_AutoExpoTarget(HPylvex h, unsigned short Target);
/* The auto-exposure target. */
PYLVEX_API HRESULT Pylvex_get_AutoExpoTarget(HPylvex h, unsigned short* Target);
/* Exposure time within Pylvex_get_ExpTimeRange, else E_INVALIDARG; written
 * to the camera at once and reported with event 1. S_OK also for the time
 * already set and on a camera that is unplugged or not started (the time is
 * kept and reaches the camera at its next start). */
PYLVEX_API HRESULT Pylvex_put_ExpoTime(HPylvex h, unsigned Time);
/* The exposure time set (auto exposure changes it). */
PYLVEX_API HRESULT Pylvex_get_ExpoTime(HPylvex h, unsigned* Time);
/* The exposure time in force, rounded to whole periods of the mains flicker
 * when the light frequency (Pylvex_put_HZ) asks for it. */
PYLVEX_API HRESULT Pylvex_get_RealExpoTime(HPylvex h, unsigned* Time);
/* Analogue gain within Pylvex_get_ExpoAGainRange, else E_INVALIDARG. */
PYLVEX_API HRESULT Pylvex_put_ExpoAGain(HPylvex h, unsigned short AGain);
/* The gain in force (auto exposure changes it). */
PYLVEX_API HRESULT Pylvex_get_ExpoAGain(HPylvex h, unsigned short* AGain);
/* The model's limits and default of exposure time and gain (each pointer may
 * be NULL). Some CCD models report the range of the current resolution. */
PYLVEX_API HRESULT Pylvex_get_ExpTimeRange(HPylvex h, unsigned* nMin, unsigned* nMax, unsigned* nDef);
/* The model's minimum, maximum and default gain (each pointer may be NULL). */
PYLVEX_API HRESULT Pylvex_get_ExpoAGainRange(HPylvex h, unsigned short* nMin, unsigned short* nMax,
                                             unsigned short* nDef);
/* The upper limits of auto exposure: 0 means 350000 us and gain 500; values
 * are kept within the model's ranges. S_OK; the getters take NULL pointers. */
PYLVEX_API HRESULT Pylvex_put_MaxAutoExpoTimeAGain(HPylvex h, unsigned maxTime, unsigned short maxAGain);
/* The upper limits of auto exposure. */
PYLVEX_API HRESULT Pylvex_get_MaxAutoExpoTimeAGain(HPylvex h, unsigned* maxTime, unsigned short* maxAGain);
/* The lower limits of auto exposure (0: 10000 us, gain 100; raised to the
 * model's minimum). S_OK. */
PYLVEX_API HRESULT Pylvex_put_MinAutoExpoTimeAGain(HPylvex h, unsigned minTime, unsigned short minAGain);
/* The lower limits of auto exposure. */
PYLVEX_API HRESULT Pylvex_get_MinAutoExpoTimeAGain(HPylvex h, unsigned* minTime, unsigned short* minAGain);
/* Called (with event 1) whenever exposure time or gain changed, on the thread
 * that changed it; NULL removes it. A pull-mode start removes it: set it
 * after Pylvex_StartPullModeWithCallback. */
PYLVEX_API HRESULT Pylvex_put_ExpoCallback(HPylvex h, PylvexExpoCallback fnExpoProc, void* ctx);
/* The window auto exposure measures, in pixels of the image delivered: left <
 * right < width, top < bottom < height, none negative, else E_INVALIDARG. */
PYLVEX_API HRESULT Pylvex_put_AEAuxRect(HPylvex h, const PylvexRect* pAuxRect);
/* The auto-exposure window, in pixels of the image delivered. */
PYLVEX_API HRESULT Pylvex_get_AEAuxRect(HPylvex h, PylvexRect* pAuxRect);

/* White and black balance. A camera balances white either by colour
 * temperature and tint (the default) or by red, green and blue gains (opened
 * with "@", "$" or "wb=rgb"); the functions of the other kind answer
 * E_NOTIMPL, as all of them do on monochrome cameras. */
/* Colour temperature 2000..15000 K and tint 200..2500, else E_INVALIDARG;
 * 6503 and 1000 (the defaults) leave the colours as they are. */
PYLVEX_API HRESULT Pylvex_put_TempTint(HPylvex h, int nTemp, int nTint);
/* The colour temperature and tint (either pointer may be NULL, not both). */
PYLVEX_API HRESULT Pylvex_get_TempTint(HPylvex h, int* nTemp, int* nTint);
/* Red, green and blue gains, -127..127 each (0 unity; larger values are
 * limited). */
PYLVEX_API HRESULT Pylvex_put_WhiteBalanceGain(HPylvex h, int aGain[3]);
/* The red, green and blue gains. */
PYLVEX_API HRESULT Pylvex_get_WhiteBalanceGain(HPylvex h, int aGain[3]);
/* One-push white balance by temperature and tint over the next frame's
 * window (Pylvex_put_AWBAuxRect): fnTTProc (may be NULL) then gets the result
 * with event 2. Started only. */
PYLVEX_API HRESULT Pylvex_AwbOnce(HPylvex h, PylvexTempTintCallback fnTTProc, void* ctx);
/* = Pylvex_AwbOnce. */
PYLVEX_API HRESULT Pylvex_AwbOnePush(HPylvex h, PylvexTempTintCallback fnTTProc, void* ctx);
/* One-push white balance by gains: fnWBProc (may be NULL) gets the gains,
 * with event 6. Started only. */
PYLVEX_API HRESULT Pylvex_AwbInit(HPylvex h, PylvexWhiteBalanceCallback fnWBProc, void* ctx);
/* The model's initial white-balance gains (used while option 14 is on). */
PYLVEX_API HRESULT Pylvex_put_InitWBGain(HPylvex h, unsigned short aGain[3]);
/* The window the white balance measures; as Pylvex_put_AEAuxRect. */
PYLVEX_API HRESULT Pylvex_put_AWBAuxRect(HPylvex h, const PylvexRect* pAuxRect);
/* The white-balance window. */
PYLVEX_API HRESULT Pylvex_get_AWBAuxRect(HPylvex h, PylvexRect* pAuxRect);
/* Offsets subtracted from red, green and blue: 0..256 in 8-bit formats, up
 * to 2^bits in the wide ones; all three equal on monochrome cameras. */
PYLVEX_API HRESULT Pylvex_put_BlackBalance(HPylvex h, unsigned short aSub[3]);
/* The black-balance offsets. */
PYLVEX_API HRESULT Pylvex_get_BlackBalance(HPylvex h, unsigned short aSub[3]);
/* One-push black balance over the next frame's window (point the camera at
 * black): fnBBProc (may be NULL) gets the offsets, with event 8. Started
 * only. */
PYLVEX_API HRESULT Pylvex_AbbOnce(HPylvex h, PylvexBlackBalanceCallback fnBBProc, void* ctx);
/* = Pylvex_AbbOnce. */
PYLVEX_API HRESULT Pylvex_AbbOnePush(HPylvex h, PylvexBlackBalanceCallback fnBBProc, void* ctx);
/* The window the black balance measures; as Pylvex_put_AEAuxRect. */
PYLVEX_API HRESULT Pylvex_put_ABBAuxRect(HPylvex h, const PylvexRect* pAuxRect);
/* The black-balance window. */
PYLVEX_API HRESULT Pylvex_get_ABBAuxRect(HPylvex h, PylvexRect* pAuxRect);

/* Colour and tone. Taken by the next frame, also while streaming. */
/* Hue -180..180 (default 0), else E_INVALIDARG; this and the saturation and
 * brightness functions answer E_NOTIMPL on monochrome cameras. */
PYLVEX_API HRESULT Pylvex_put_Hue(HPylvex h, int Hue);
/* The hue (0 written with E_FAIL when there is none). */
PYLVEX_API HRESULT Pylvex_get_Hue(HPylvex h, int* Hue);
/* Saturation 0..255 (default 128; 0 gives grey), else E_INVALIDARG. */
PYLVEX_API HRESULT Pylvex_put_Saturation(HPylvex h, int Saturation);
/* The saturation (128 written with E_FAIL when there is none). */
PYLVEX_API HRESULT Pylvex_get_Saturation(HPylvex h, int* Saturation);
/* Brightness -64..64 (default 0), else E_INVALIDARG. */
PYLVEX_API HRESULT Pylvex_put_Brightness(HPylvex h, int Brightness);
/* The brightness (0 written with E_FAIL when there is none). */
PYLVEX_API HRESULT Pylvex_get_Brightness(HPylvex h, int* Brightness);
/* Contrast -100..100 (default 0), else E_INVALIDARG. */
PYLVEX_API HRESULT Pylvex_put_Contrast(HPylvex h, int Contrast);
/* The contrast (0 written with E_FAIL when there is none). */
PYLVEX_API HRESULT Pylvex_get_Contrast(HPylvex h, int* Contrast);
/* Gamma 20..180 (default 100: none), else E_INVALIDARG. */
PYLVEX_API HRESULT Pylvex_put_Gamma(HPylvex h, int Gamma);
/* The gamma (100 written with E_FAIL when there is none). */
PYLVEX_API HRESULT Pylvex_get_Gamma(HPylvex h, int* Gamma);
/* Non-zero: grey output from a colour camera (the image keeps its pixel
 * format). Raises event 3 while started. A monochrome camera reports 1 with
 * S_FALSE and refuses the put with E_NOTIMPL. */
PYLVEX_API HRESULT Pylvex_put_Chrome(HPylvex h, int bChrome);
/* 1 while the output is grey. */
PYLVEX_API HRESULT Pylvex_get_Chrome(HPylvex h, int* bChrome);
/* Called (with event 3) when the colour mode changes; NULL removes it. A
 * pull-mode start removes it: set it after the start. */
PYLVEX_API HRESULT Pylvex_put_ChromeCallback(HPylvex h, PylvexChromeCallback fnChromeProc, void* ctx);
/* Non-zero: the image's negative. */
PYLVEX_API HRESULT Pylvex_put_Negative(HPylvex h, int bNegative);
/* 1 while the negative is on. */
PYLVEX_API HRESULT Pylvex_get_Negative(HPylvex h, int* bNegative);
/* The colour matrix, row by row (used while option 13 is on). S_OK. */
PYLVEX_API HRESULT Pylvex_put_ColorMatrix(HPylvex h, const double v[9]);
/* The program's tone curve (option 10 value 2), for 8- and 16-bit output.
 * The library keeps the pointers: the tables must stay valid while in use.
 * S_OK. */
PYLVEX_API HRESULT Pylvex_put_Curve(HPylvex h, const uint8_t Curve8[256], const uint16_t Curve16[65536]);
/* The program's linear table (option 9); the pointers are kept as
 * Pylvex_put_Curve's. S_OK. */
PYLVEX_API HRESULT Pylvex_put_Linear(HPylvex h, const uint8_t v8[256], const uint16_t v16[65536]);
/* Level range: input levels low..high (the low 8 bits of each, 0..255) are
 * stretched to the full output, per channel (grey, red, green, blue). */
PYLVEX_API HRESULT Pylvex_put_LevelRange(HPylvex h, unsigned short aLow[4], unsigned short aHigh[4]);
/* The level range in force. */
PYLVEX_API HRESULT Pylvex_get_LevelRange(HPylvex h, unsigned short aLow[4], unsigned short aHigh[4]);
/* Level range by mode: 0 the given values, 1 once from the last frame's
 * histogram; other modes E_INVALIDARG. pRoiRect (may be NULL) needs a left
 * and a width that are multiples of 4. The get fills what it is given and
 * always answers S_OK. */
PYLVEX_API HRESULT Pylvex_put_LevelRangeV2(HPylvex h, unsigned short mode, const PylvexRect* pRoiRect,
                                           unsigned short aLow[4], unsigned short aHigh[4]);
/* The level range, mode and rectangle (each pointer may be NULL). */
PYLVEX_API HRESULT Pylvex_get_LevelRangeV2(HPylvex h, unsigned short* pMode, PylvexRect* pRoiRect,
                                           unsigned short aLow[4], unsigned short aHigh[4]);
/* Started only. Answers S_OK and changes nothing in this library: use
 * Pylvex_put_LevelRangeV2 with mode 1. */
PYLVEX_API HRESULT Pylvex_LevelRangeAuto(HPylvex h);
/* Asks for the next frame's histograms (256 bins of grey, red, green, blue):
 * fnHistogramProc is called once on the fill-buffer thread or a worker, or
 * for every frame while option 5 is on. Started only. */
PYLVEX_API HRESULT Pylvex_GetHistogram(HPylvex h, PylvexHistogramCallback fnHistogramProc, void* ctx);
/* The program's demosaic in place of the library's (NULL: the library's
 * again), called for every frame on the fill-buffer thread. S_OK. */
PYLVEX_API HRESULT Pylvex_put_Demosaic(HPylvex h, PylvexDemosaicCallback fnDemosaic, void* ctx);

/* Vignetting correction on (non-zero) or off. The amount (-100..100) and the
 * mid point (0..100, a quarter of the half diagonal at 100) are kept as
 * amount x 0.6 pi / 180 and mid point / 400 and read back so. */
PYLVEX_API HRESULT Pylvex_put_VignetEnable(HPylvex h, int bEnable);
/* 1 while vignetting correction is on. */
PYLVEX_API HRESULT Pylvex_get_VignetEnable(HPylvex h, int* bEnable);
/* The correction's amount, -100..100 (limited). */
PYLVEX_API HRESULT Pylvex_put_VignetAmountInt(HPylvex h, int nAmount);
/* The amount. */
PYLVEX_API HRESULT Pylvex_get_VignetAmountInt(HPylvex h, int* nAmount);
/* The correction's mid point, 0..100 (limited). */
PYLVEX_API HRESULT Pylvex_put_VignetMidPointInt(HPylvex h, int nMidPoint);
/* The mid point. */
PYLVEX_API HRESULT Pylvex_get_VignetMidPointInt(HPylvex h, int* nMidPoint);

/* Flips the image delivered horizontally (non-zero: on), from the next
 * frame. */
PYLVEX_API HRESULT Pylvex_put_HFlip(HPylvex h, int bHFlip);
/* 1 while flipped horizontally. */
PYLVEX_API HRESULT Pylvex_get_HFlip(HPylvex h, int* bHFlip);
/* Flips the image delivered vertically (non-zero: on), from the next frame. */
PYLVEX_API HRESULT Pylvex_put_VFlip(HPylvex h, int bVFlip);
/* 1 while flipped vertically. */
PYLVEX_API HRESULT Pylvex_get_VFlip(HPylvex h, int* bVFlip);

/* Device. */
/* Mains frequency of the light, which the exposure time is rounded to: 0 for
 * 60 Hz, 1 for 50 Hz, 2 for direct current; else E_INVALIDARG. */
PYLVEX_API HRESULT Pylvex_put_HZ(HPylvex h, int nHZ);
/* The mains frequency set (0 written when there is no pipeline). */
PYLVEX_API HRESULT Pylvex_get_HZ(HPylvex h, int* nHZ);
/* Cooler target in tenths of a degree Celsius, -300..300 (S_FALSE when
 * unchanged); E_NOTIMPL without a switchable cooler (PYLVEX_FLAG_TEC_ONOFF). */
PYLVEX_API HRESULT Pylvex_put_Temperature(HPylvex h, short nTemperature);
/* The sensor temperature in tenths of a degree Celsius (E_FAIL outside
 * -1500..1500, the value written all the same); E_NOTIMPL without
 * PYLVEX_FLAG_GETTEMPERATURE. */
PYLVEX_API HRESULT Pylvex_get_Temperature(HPylvex h, short* pTemperature);
/* Returns the highest fan speed level; E_NOTIMPL without a fan. */
PYLVEX_API HRESULT Pylvex_get_FanMaxSpeed(HPylvex h);
/* Sets LED iLed to iState (2 flashes, with iPeriod in ms, at least 500). */
PYLVEX_API HRESULT Pylvex_put_LEDState(HPylvex h, unsigned short iLed, unsigned short iState, unsigned short iPeriod);
/* The program's part of the camera's EEPROM: addr 0 is the first byte after
 * the library's 192. Answers the bytes moved, E_POINTER or E_INVALIDARG for a
 * NULL buffer or length 0, else the device's failure. */
PYLVEX_API HRESULT Pylvex_read_EEPROM(HPylvex h, unsigned addr, uint8_t* pBuffer, unsigned nBufferLen);
/* Writes nBufferLen bytes there; as Pylvex_read_EEPROM. */
PYLVEX_API HRESULT Pylvex_write_EEPROM(HPylvex h, unsigned addr, const uint8_t* pBuffer, unsigned nBufferLen);
/* Reads up to 65535 bytes from the camera's serial port; the device's
 * result (E_NOTIMPL on models with IO lines). */
PYLVEX_API HRESULT Pylvex_read_UART(HPylvex h, uint8_t* pBuffer, unsigned nBufferLen);
/* Sends up to 65535 bytes on the camera's serial port; as the read. */
PYLVEX_API HRESULT Pylvex_write_UART(HPylvex h, const uint8_t* pData, unsigned nDataLen);
/* One bulk transfer on USB endpoint pipeNum (IN for read), waited for without
 * a time limit: answers the bytes moved. E_UNEXPECTED when the device is not
 * open (from a Stop to the next start). */
PYLVEX_API HRESULT Pylvex_read_Pipe(HPylvex h, unsigned pipeNum, void* pBuffer, unsigned nBufferLen);
/* One bulk transfer out to endpoint pipeNum; as Pylvex_read_Pipe. */
PYLVEX_API HRESULT Pylvex_write_Pipe(HPylvex h, unsigned pipeNum, const void* pBuffer, unsigned nBufferLen);
/* Vendor request 54 with wValue pipeNum (the pipe's feed). */
PYLVEX_API HRESULT Pylvex_feed_Pipe(HPylvex h, unsigned pipeNum);
/* A guide pulse on the ST4 port: nDirect 0..3 (a direction) for nDuration ms
 * (not 0), 4 stops the pulse; else E_INVALIDARG. */
PYLVEX_API HRESULT Pylvex_ST4PlusGuide(HPylvex h, unsigned nDirect, unsigned nDuration);
/* Returns 1 while a guide pulse runs, else 0 (also when the camera has no
 * guide port). */
PYLVEX_API HRESULT Pylvex_ST4PlusGuideState(HPylvex h);
/* The focus motor's parameters; E_NOTIMPL without PYLVEX_FLAG_AUTOFOCUS. */
PYLVEX_API HRESULT Pylvex_get_AfParam(HPylvex h, PylvexAfParam* pAfParam);
/* A raw USB vendor request (bRequest, direction 0 out or 1 in, wIndex,
 * wValue, nLength bytes of pData), masked as the camera's own requests are
 * when scramble is non-zero. Answers the bytes moved (also in *pTransferred,
 * may be NULL) or the failure. For the maker's tools; no check at all. */
PYLVEX_API HRESULT DllVenReq(HPylvex h, unsigned scramble, unsigned bRequest, unsigned direction, unsigned wIndex,
                             unsigned wValue, void* pData, unsigned nLength, unsigned* pTransferred);
/* General-purpose IO lines: E_NOTIMPL on every camera of this library. */
PYLVEX_API HRESULT Pylvex_IoControl(HPylvex h, unsigned index, unsigned nType, int outVal, int* inVal);

/* Versions. */
/* The firmware version text, read from the camera (the buffer of 16 is
 * filled and then not terminated when the text has 16 characters). */
PYLVEX_API HRESULT Pylvex_get_FwVersion(HPylvex h, char fwver[16]);
/* The hardware version text, as Pylvex_get_FwVersion. */
PYLVEX_API HRESULT Pylvex_get_HwVersion(HPylvex h, char hwver[16]);
/* The production date "20YYMMDD" and a terminator (9 bytes); E_FAIL when the
 * camera's serial-number block has not been read. */
PYLVEX_API HRESULT Pylvex_get_ProductionDate(HPylvex h, char pdate[10]);
/* The FPGA version as "major.minor". */
PYLVEX_API HRESULT Pylvex_get_FpgaVersion(HPylvex h, char fpgaver[16]);
/* The device's revision word, read at open. */
PYLVEX_API HRESULT Pylvex_get_Revision(HPylvex h, unsigned short* pRevision);
/* The 32 bytes of the camera's serial number as read (not terminated by the
 * library); E_FAIL when they have not been read. */
PYLVEX_API HRESULT Pylvex_get_SerialNumber(HPylvex h, char sn[32]);

/* Options. */
/* Sets or reads option iOption (PYLVEX_OPTION_*; docs/api.md lists values,
 * ranges and when each may be set). S_FALSE for a value equal to the current
 * one, E_INVALIDARG for an unknown code or a value out of range, E_NOTIMPL
 * for a feature the model lacks, E_UNEXPECTED for an option that may change
 * only while stopped, E_WRONG_THREAD for one that restarts the stream, set
 * from the camera's stream threads. PYLVEX_OPTION_ZERO_COPY is process-wide
 * and takes a NULL handle (both functions). */
PYLVEX_API HRESULT Pylvex_put_Option(HPylvex h, int32_t iOption, int iValue);
/* Reads option iOption into *piValue (NULL: E_POINTER, except for
 * PYLVEX_OPTION_RELOAD, which answers without a value). */
PYLVEX_API HRESULT Pylvex_get_Option(HPylvex h, int32_t iOption, int* piValue);
/* Real-time mode: 0 every frame waits for the program (none dropped), 1 only
 * the newest image is kept (a pull gives the newest, older ones and older raw
 * frames are dropped), 2 the newest raw frame is taken and a new image
 * replaces the newest one not pulled when no buffer is free. Else
 * E_INVALIDARG. In trigger mode nothing is dropped for it. */
PYLVEX_API HRESULT Pylvex_put_RealTime(HPylvex h, int val);
/* The real-time mode. */
PYLVEX_API HRESULT Pylvex_get_RealTime(HPylvex h, int* val);
/* Frames counted over the last seconds (nFrame frames in nTime ms: the rate
 * is nFrame * 1000 / nTime) and the total since the start; each pointer may
 * be NULL, not all three. */
PYLVEX_API HRESULT Pylvex_get_FrameRate(HPylvex h, unsigned* nFrame, unsigned* nTime, unsigned* nTotalFrame);

/* Corrections, learnt from the running stream (started only), each over the
 * number of frames that options 27 and 29 set (default 1) and reported with
 * events 9 and 10; then in force until switched off or dropped (options 27 and
 * 29). Pylvex_DfcOnce learns a dark frame (cover the lens). */
PYLVEX_API HRESULT Pylvex_DfcOnce(HPylvex h);
/* = Pylvex_DfcOnce. */
PYLVEX_API HRESULT Pylvex_DfcOnePush(HPylvex h);
/* Learns the flat-field gains (point at an even, bright field). */
PYLVEX_API HRESULT Pylvex_FfcOnce(HPylvex h);
/* = Pylvex_FfcOnce. */
PYLVEX_API HRESULT Pylvex_FfcOnePush(HPylvex h);
/* Reads a dark frame from a file (".dfc"). These four file functions answer
 * E_UNEXPECTED to export when nothing has been learnt and to import a file of
 * another size or format. */
PYLVEX_API HRESULT Pylvex_DfcImport(HPylvex h, const char* filepath);
/* Writes the learnt dark frame to a file. */
PYLVEX_API HRESULT Pylvex_DfcExport(HPylvex h, const char* filepath);
/* Reads flat-field gains from a file. */
PYLVEX_API HRESULT Pylvex_FfcImport(HPylvex h, const char* filepath);
/* Writes the learnt flat-field gains to a file. */
PYLVEX_API HRESULT Pylvex_FfcExport(HPylvex h, const char* filepath);

#if defined(_WIN32)
/* Exports of the Windows build only. */
typedef struct HWND__* PylvexWindow;                                                     /* the system's HWND */
PYLVEX_API HRESULT Pylvex_Start(HPylvex h, PylvexDataCallback pDataCallback, void* ctx); /* = StartPushMode */
/* Pull mode with every event posted as PostMessageW(hWnd, nMsg, event, 0). */
PYLVEX_API HRESULT Pylvex_StartPullModeWithWndMsg(HPylvex h, PylvexWindow hWnd, unsigned nMsg);
/* = Pylvex_AwbOnce. */
PYLVEX_API HRESULT Pylvex_put_TempTintInit(HPylvex h, PylvexTempTintCallback fnTTProc, void* ctx);
/* Kept for older programs: does nothing; S_OK. */
PYLVEX_API HRESULT Pylvex_put_ProcessMode(HPylvex h, unsigned nProcessMode);
/* Reports 0. */
PYLVEX_API HRESULT Pylvex_get_ProcessMode(HPylvex h, unsigned* pnProcessMode);
/* = Pylvex_ST4PlusGuide. */
PYLVEX_API HRESULT HandleST4PlusGuide(HPylvex h, unsigned nDirect, unsigned nDuration);
/* = Pylvex_ST4PlusGuideState. */
PYLVEX_API HRESULT HandleST4PlusGuideState(HPylvex h);
/* The ST4 guide port of the first camera that has one, or the HID adapter:
 * 1 connects, 0 disconnects; answers 1 when a port is connected. */
PYLVEX_API int DllST4Connect(int bConnect);
/* A guide pulse on that port, as Pylvex_ST4PlusGuide. */
PYLVEX_API void DllST4PlusGuide(int nDirect, unsigned nDuration);
/* 1 while a guide pulse runs on that port, else 0. */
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
