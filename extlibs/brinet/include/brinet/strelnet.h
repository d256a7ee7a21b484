/* The network-camera and video library's exported interface (libbrinet).
 *
 * Programs load libbrinet.so from their own folder and bind the functions by
 * their fixed names. Every export returns a result code (negative: failure),
 * a count, a handle or nothing; none throws.
 *
 * Sources a handle can stand for:
 *  - a network camera listed in the camera configuration (see Strelnet_Enum),
 *    opened by its identity string;
 *  - a video file, opened with "*" followed by its path (playback);
 *  - a stream URL given directly ("rtsp://...", "http://...").
 *
 * Pixel rows: 24-bit, blue-green-red, each row padded to a multiple of 4
 * bytes. Pulled frames are top-down; frames handed to the push and still
 * callbacks are bottom-up device-independent bitmaps described by a 40-byte
 * StrelnetBitmapHeader with a positive height.
 */
#ifndef BRINET_STRELNET_H
#define BRINET_STRELNET_H

#include <stddef.h>
#include <stdint.h>

#define STRELNET_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes (COM kind). */
#define STRELNET_OK 0
#define STRELNET_E_NOTIMPL ((int32_t)0x80004001)
#define STRELNET_E_POINTER ((int32_t)0x80004003)
#define STRELNET_E_FAIL ((int32_t)0x80004005)
#define STRELNET_E_UNEXPECTED ((int32_t)0x8000FFFF)
#define STRELNET_E_PENDING ((int32_t)0x8000000A)
#define STRELNET_E_ACCESSDENIED ((int32_t)0x80070005)
#define STRELNET_E_INVALIDARG ((int32_t)0x80070057)
#define STRELNET_E_OUTOFMEMORY ((int32_t)0x8007000E)
#define STRELNET_E_WRITE ((int32_t)0x8007001D) /* a write to the file failed */

/* Events of the one callback installed with Strelnet_Init. */
#define STRELNET_EVENT_ENUM 1    /* the device list changed */
#define STRELNET_EVENT_PARA 3    /* a parameter changed; value: its code */
#define STRELNET_EVENT_IMAGE 4   /* a frame is ready to pull */
#define STRELNET_EVENT_EOF 5     /* a video file reached its end */
#define STRELNET_EVENT_STILL 6   /* a still capture was delivered */
/* The stream failed (the library reconnects); or, with the detail
 * STRELNET_E_WRITE, a write of the recording failed (told at the first). */
#define STRELNET_EVENT_ERROR 128

/* Capability bits of StrelnetDevice.flag. */
#define STRELNET_FLAG_STILL 0x8 /* Strelnet_Capture delivers stills */
#define STRELNET_FLAG_AWB_CONTINUOUS 0x10
#define STRELNET_FLAG_WB_TEMP_ONLY 0x20
#define STRELNET_FLAG_WB_RGB_GAIN 0x40
#define STRELNET_FLAG_FOCUS_ZONE 0x100
#define STRELNET_FLAG_WB_ROI 0x800
#define STRELNET_FLAG_CONTROL 0x10000 /* parameters served by a camera server */

/* Parameter codes of Strelnet_get_Para / Strelnet_put_Para. */
#define STRELNET_PARA_EXPOTIME 1 /* microseconds */
#define STRELNET_PARA_AGAIN 2    /* percent */
#define STRELNET_PARA_AETARGET 3
#define STRELNET_PARA_TEMP 4
#define STRELNET_PARA_TINT 5
#define STRELNET_PARA_CONTRAST 6
#define STRELNET_PARA_HUE 7
#define STRELNET_PARA_SATURATION 8
#define STRELNET_PARA_BRIGHTNESS 9
#define STRELNET_PARA_GAMMA 10
#define STRELNET_PARA_AEXPO 11
#define STRELNET_PARA_AWB 12
#define STRELNET_PARA_BINSKIP 13
#define STRELNET_PARA_HZ 14
#define STRELNET_PARA_BITRATE 15
#define STRELNET_PARA_LOWLIGHT 17
#define STRELNET_PARA_SHARPNESS 18
#define STRELNET_PARA_WBGAIN_R 19
#define STRELNET_PARA_WBGAIN_G 20
#define STRELNET_PARA_WBGAIN_B 21
#define STRELNET_PARA_DENOISE 22
#define STRELNET_PARA_CODEC 24
#define STRELNET_PARA_WBROI_LEFT 32
#define STRELNET_PARA_WBROI_TOP 33
#define STRELNET_PARA_WBROI_WIDTH 34
#define STRELNET_PARA_WBROI_HEIGHT 35
#define STRELNET_PARA_VFLIP 36 /* in the camera */
#define STRELNET_PARA_HFLIP 37
#define STRELNET_PARA_CHROME 38
#define STRELNET_PARA_RESOLUTION 39
#define STRELNET_PARA_COUNT 64 /* codes below this have a descriptor */
/* Done by this library on the received frames, for every source. */
#define STRELNET_PARA_MONO 128
#define STRELNET_PARA_SW_VFLIP 129
#define STRELNET_PARA_SW_HFLIP 130
#define STRELNET_PARA_NEGATIVE 131

/* One parameter's descriptor: disabled non-zero means the camera lacks it. */
typedef struct StrelnetParamRange {
  uint32_t disabled;
  int32_t min;
  int32_t max;
  int32_t def;
} StrelnetParamRange;

/* One network camera, 1672 bytes. */
typedef struct StrelnetDevice {
  char id[64];                                   /* identity: argument of Strelnet_Open */
  char serial[64];                               /* 64 */
  char displayname[64];                          /* 128 */
  char model[64];                                /* 192 */
  char url[384];                                 /* 256: the stream, or the camera server's control address */
  uint32_t reserved;                             /* 640 */
  uint32_t flag;                                 /* 644: STRELNET_FLAG_* */
  StrelnetParamRange range[STRELNET_PARA_COUNT]; /* 648 + 16 x code */
} StrelnetDevice;
/* range[STRELNET_PARA_CHROME].disabled, at byte 1256, doubles as the
 * chrome-control mark: non-zero means "use Strelnet_get_Chrome". */

#define STRELNET_MAX_RESOLUTION 64
typedef struct StrelnetResolution {
  uint32_t count;
  int32_t width[STRELNET_MAX_RESOLUTION];
  int32_t height[STRELNET_MAX_RESOLUTION];
} StrelnetResolution;

/* The 40-byte bitmap header of push and still frames. */
typedef struct StrelnetBitmapHeader {
  uint32_t biSize; /* 40 */
  int32_t biWidth;
  int32_t biHeight; /* positive: bottom-up rows */
  uint16_t biPlanes;
  uint16_t biBitCount;    /* 24 */
  uint32_t biCompression; /* 0 */
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
} StrelnetBitmapHeader;

/* Extra information of an event: which camera it concerns. */
typedef struct StrelnetEventExtra {
  void* handle;   /* the camera's handle, null for device-list events */
  const char* id; /* its identity */
  int32_t detail; /* event 128: the stream's error code, or STRELNET_E_WRITE for a recording */
} StrelnetEventExtra;

typedef struct StrelnetCamera* HStrelnet;
typedef struct StrelnetVideo* HStrelnetVideo;
typedef void* HMJPGDecoder;

typedef void (*StrelnetEventCallback)(unsigned event, unsigned value, void* ctx, StrelnetEventExtra* extra);
/* Push delivery: null pixels and header mark the end of a video file. */
typedef void (*StrelnetFrameCallback)(const void* pixels, const StrelnetBitmapHeader* header, void* ctx);
typedef void (*StrelnetPushEventCallback)(unsigned event, void* ctx);
/* A still: a bitmap of size bytes (size 0: as large as the header says). */
typedef void (*StrelnetStillCallback)(const void* data, int size, const StrelnetBitmapHeader* header, void* ctx);

/* The one event callback for all cameras, called on the library's threads
 * with the context given to Strelnet_StartPullModeWithCallback (or this
 * context when that was null and for device-list events). */
STRELNET_API int Strelnet_Init(StrelnetEventCallback callback, void* ctx);
STRELNET_API void Strelnet_Fini(void);
/* The private flag word: bits of mask take those of value; returns the new
 * word. Bit 1 logs to stderr, bit 32 the factory mode (nothing more). */
STRELNET_API unsigned Strelnet_PriFlag(unsigned value, unsigned mask);

/* The configured cameras, up to capacity records; returns how many. */
STRELNET_API int Strelnet_Enum(StrelnetDevice* list, int capacity);
STRELNET_API HStrelnet Strelnet_Open(const char* identity);
STRELNET_API void Strelnet_Close(HStrelnet h);
STRELNET_API int Strelnet_get_Device(HStrelnet h, StrelnetDevice* device);

/* Pull delivery: event 4 for every frame, then Strelnet_PullImage. */
STRELNET_API int Strelnet_StartPullModeWithCallback(HStrelnet h, void* ctx);
/* Push delivery: every frame to the frame callback. A video file delivers
 * one frame per Strelnet_Step instead. */
STRELNET_API int Strelnet_StartPushMode(HStrelnet h, StrelnetFrameCallback frame, StrelnetPushEventCallback event,
                                        void* ctx);
STRELNET_API int Strelnet_Stop(HStrelnet h);
STRELNET_API int Strelnet_Step(HStrelnet h);
/* Playback position and length in milliseconds. */
STRELNET_API int Strelnet_get_Pos(HStrelnet h, unsigned* milliseconds);
STRELNET_API int Strelnet_put_Pos(HStrelnet h, unsigned milliseconds);
STRELNET_API int Strelnet_get_Duration(HStrelnet h, unsigned* milliseconds);

STRELNET_API int Strelnet_get_Size(HStrelnet h, int* width, int* height);
STRELNET_API int Strelnet_get_CapSize(HStrelnet h, int* width, int* height);
/* The sizes a camera offers; returns their number. */
STRELNET_API int Strelnet_get_Resolution(const char* identity, StrelnetResolution* resolution);
/* The latest frame, top-down; bits 24 only. Buffer: ((w * 24 + 31) / 32) * 4 * h bytes. */
STRELNET_API int Strelnet_PullImage(HStrelnet h, void* buffer, int bits, int* width, int* height);

STRELNET_API int Strelnet_get_Para(HStrelnet h, int code, int* value);
STRELNET_API int Strelnet_put_Para(HStrelnet h, int code, int value);
STRELNET_API int Strelnet_get_Chrome(HStrelnet h, int* mono);
/* Codecs the camera offers as FourCC codes (first character lowest); returns how many. */
STRELNET_API int Strelnet_get_Codec(HStrelnet h, uint32_t* fourcc, int capacity);

/* A still from the next frame, given to callback on a library thread. */
STRELNET_API int Strelnet_Capture(HStrelnet h, int resolutionIndex, StrelnetStillCallback callback, void* ctx);
/* Dark-field correction: 1 learns the dark frame from the next frames
 * (average of up to 16), 2 forgets it, 3 turns correcting the delivered
 * frames on, 4 off, 0 applies it to the bitmap given (pixels, header). */
#define STRELNET_DFC_APPLY 0
#define STRELNET_DFC_CAPTURE 1
#define STRELNET_DFC_CLEAR 2
#define STRELNET_DFC_ENABLE 3
#define STRELNET_DFC_DISABLE 4
STRELNET_API int Strelnet_Dfc(HStrelnet h, int action, void* pixels, const StrelnetBitmapHeader* header);

/* Records the received stream into the file without re-encoding; null stops. */
STRELNET_API int Strelnet_Record(HStrelnet h, const char* pathUtf8);

/* The video writer: ".mp4" (H.264, else MPEG-4 part 2) or ".ser". Frames are
 * top-down RGB rows padded to 4 bytes. bitRate in bits per second (used by
 * the MPEG-4 part 2 encoder), quality 1..100 (H.264 constant quality). */
STRELNET_API HStrelnetVideo Strelnet_OpenVideo(int width, int height, int frameRate, int bitRate, int quality,
                                               const char* pathUtf8, int flags);
STRELNET_API int Strelnet_WriteVideo(HStrelnetVideo v, const void* rgb24, unsigned milliseconds);
STRELNET_API int Strelnet_CloseVideo(HStrelnetVideo v);

/* Motion-JPEG samples of one frame size into 24-bit BGR rows padded to 4
 * bytes, top-down. Decode returns 0, or a negative code for a corrupt,
 * truncated or wrongly sized sample (the output is then left unspecified but
 * never written past width x height). */
STRELNET_API HMJPGDecoder MJPGDecoderOpen(int width, int height);
STRELNET_API int MJPGDecoderDecode(HMJPGDecoder d, const void* data, int length, void* output);
STRELNET_API void MJPGDecoderClose(HMJPGDecoder d);

#ifdef __cplusplus
}
#endif

#endif
