/* The capture library (libcapdeck): opens and runs the live sources of the analysis application (cameras
 * of the camera library, network cameras, video files and streams through the network-camera library, UVC
 * cameras, the built-in synthetic cameras of the Kfa, Kfb and Kfc families), keeps their current frame and
 * still image, draws the marker, text overlay, watermark, scale bar and ticks into the preview, grabs frames
 * into packed bitmaps, records video (AVI, SER, MP4) and writes time-lapse AVI files.
 *
 * Handles. capdeck_device or capdeck_file gives a source handle; capdeck_stop ends it. Every other source
 * call takes it first; a null handle answers failure and does nothing.
 *
 * Results. An int result of 0 or more is success (negative: a CAPDECK_E_ code). The yes/no tests
 * (capdeck_fpreviewing, capdeck_fsource, capdeck_fcapturing, capdeck_fbroadcasting, capdeck_can_grabber,
 * capdeck_water_can) and the size reads answer non-zero for yes.
 *
 * Threads. Every call is made on the program's user-interface thread, except capdeck_avi_write and
 * capdeck_avi_close (any one thread per writer). The library posts its messages through the poster the
 * program installs (capdeck_set_poster) from its own threads; the frame callback of capdeck_init and the
 * frame hooks of capdeck_reg_frame_pre run on the source's frame thread. The frame callback may grab the
 * frame it was called for (capdeck_grabber).
 *
 * Bitmaps. A packed bitmap is a 40-byte header (CapdeckBitmapHeader) followed by the pixel rows, bottom row
 * first, each row padded to 4 bytes; 24 bits are blue, green, red; 48 bits three 16-bit samples in the same
 * order. A raw bitmap has the mosaic's FourCC in biCompression and 8 or 16 bits a sample.
 */
#ifndef CAPDECK_CAPDECK_H
#define CAPDECK_CAPDECK_H

#include <stddef.h>
#include <stdint.h>

#define CAPDECK_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define CAPDECK_OK 0
#define CAPDECK_E_NOTIMPL ((int32_t)0x80004001)
#define CAPDECK_E_POINTER ((int32_t)0x80004003)
#define CAPDECK_E_FAIL ((int32_t)0x80004005)
#define CAPDECK_E_UNEXPECTED ((int32_t)0x8000FFFF)
#define CAPDECK_E_INVALIDARG ((int32_t)0x80070057)
#define CAPDECK_E_OUTOFMEMORY ((int32_t)0x8007000E)
#define CAPDECK_E_FILENOTFOUND ((int32_t)0x80040216)   /* the file or device cannot be found */
#define CAPDECK_E_FORMAT ((int32_t)0x8004022F)         /* the file's format cannot be read */
#define CAPDECK_E_CANCELLED ((int32_t)0x800704C7)      /* the user cancelled a dialog */

/* Kinds of source (CameraKind) and the families of kind 3. */
#define CAPDECK_KIND_NATIVE 1
#define CAPDECK_KIND_NETWORK 2
#define CAPDECK_KIND_CAMERA 3
#define CAPDECK_KIND_FILE 4
#define CAPDECK_KIND_BROADCAST 5
#define CAPDECK_KIND_URL 6
#define CAPDECK_FAMILY_UVC 0
#define CAPDECK_FAMILY_KFA 1
#define CAPDECK_FAMILY_KFB 2
#define CAPDECK_FAMILY_KFC 3

/* Source states (capdeck_get_state). 0 and 3 are idle: another source may take the windows' place. */
#define CAPDECK_STATE_NONE 0      /* opened, not started, or stopped */
#define CAPDECK_STATE_RUNNING 1   /* a file plays, or a recording runs */
#define CAPDECK_STATE_PAUSED 2    /* a file or a recording is paused */
#define CAPDECK_STATE_PREVIEW 3   /* a camera previews (not recording); a file reached its end */

/* Capture formats and still request types. */
#define CAPDECK_FORMAT_RGB24 0
#define CAPDECK_FORMAT_RAW 1
#define CAPDECK_FORMAT_RGB48 2

/* The slots of the messages the library posts to a source's view (capdeck_register_messages gives their
 * numbers; the program's defaults are 1128, 1131, 1126, 1127, 2124, 2138, 1523, 2125, 1164). */
#define CAPDECK_MSG_EVENT 0    /* wParam event code, lParam value */
#define CAPDECK_MSG_SIZE 1     /* the delivered size changed */
#define CAPDECK_MSG_STATE 2    /* capture state; wParam 1 when a recording ended by itself, lParam a CAPDECK_E_
                                * code when it ended on a frame the file could not take (CAPDECK_E_FORMAT: a
                                * frame of another size; CAPDECK_E_FAIL: the file refused a write or its close) */
#define CAPDECK_MSG_DEVICES 3  /* the device list changed */
#define CAPDECK_MSG_FRAME 4    /* one per delivered frame */
#define CAPDECK_MSG_ERROR 5    /* the source failed; lParam the code */
#define CAPDECK_MSG_PLAYED 6   /* a file reached its end */
#define CAPDECK_MSG_STILL 7    /* a still image arrived; lParam the request type 0 to 3 */
#define CAPDECK_MSG_GREY 8     /* grey-calibration value; to the window of capdeck_put_greycalibration */
#define CAPDECK_MSG_COUNT 9

/* Events of CAPDECK_MSG_EVENT besides the camera library's own numbers (9, 10, 11, 12, 132 pass through). */
#define CAPDECK_EVENT_EXPOSURE_DONE (-1)   /* a triggered exposure ended or was cancelled */
#define CAPDECK_EVENT_TRIGGER_FAILED 7     /* a software trigger brought no frame */
#define CAPDECK_EVENT_SIZE 32769           /* the size of the source changed */
#define CAPDECK_EVENT_PARAMETER 28         /* a network camera's parameter changed (lParam the code) */

typedef struct CapdeckSource* HCAPDECK;
typedef struct CapdeckAvi* HCAPDECKAVI;
typedef void* CapdeckWindow; /* a window handle of the program */

/* The program's PostMessage: non-zero when the window exists. Called on library threads. */
typedef int (*CapdeckPostFn)(CapdeckWindow window, unsigned message, uintptr_t wParam, intptr_t lParam, void* ctx);
/* The frame callback of capdeck_init: after every delivered frame of every source, on its frame thread. */
typedef void (*CapdeckFrameFn)(void* ctx, const void* pixels, int width, int height, int bits);
/* A frame hook (capdeck_reg_frame_pre): may change the 24-bit rows in place before the frame is shown. */
typedef void (*CapdeckFramePreFn)(void* ctx, void* pixels, int width, int height, int bitsPerChannel);

#pragma pack(push, 1)
typedef struct CapdeckBitmapHeader {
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
} CapdeckBitmapHeader;
#pragma pack(pop)

/* A source of the device list: the payload of the program's message 1149. 32 bytes: id, display name,
 * kind, family, model (the camera library's PylvexModel of a native camera, else null). */
typedef struct CapdeckDeviceEntry {
  const char16_t* id;
  const char16_t* name;
  int32_t kind;
  int32_t family;
  const void* model;
} CapdeckDeviceEntry;

/* One entry of the device list (capdeck_device_list). */
typedef struct CapdeckDeviceInfo {
  char16_t id[128];
  char16_t name[128];
  int32_t kind;
  int32_t family;
  const void* model;
} CapdeckDeviceInfo;

/* One capability, 80 bytes: a size the source can deliver (width at byte 4, height at byte 8) and its
 * pixel format. */
typedef struct CapdeckCapability {
  uint32_t index;
  int32_t width;
  int32_t height;
  uint32_t fourcc;
  uint32_t bits;
  uint32_t maxFrameRate; /* tenths of frames per second, 0 unknown */
  uint8_t reserved[56];
} CapdeckCapability;

/* What capdeck_grabber tells of the frame it copied: 24 bytes. */
typedef struct CapdeckGrabInfo {
  uint64_t value;     /* the library's count of delivered frames */
  uint8_t flag;       /* bit 1: frameNumber and timestamp are valid */
  uint8_t pad[3];
  uint32_t frameNumber;
  uint64_t timestamp;
} CapdeckGrabInfo;

typedef struct CapdeckRect {
  int32_t left, top, right, bottom;
} CapdeckRect;

/* The regions a camera's dialogs saved for its model (given to capdeck_start). */
typedef struct CapdeckRoiList {
  uint32_t count;
  const CapdeckRect* rects;
} CapdeckRoiList;

/* The marker (40 bytes) and the text overlay (48 bytes) of the marker store. */
typedef struct MarkerGeo {
  int32_t type;      /* 0 none, 1 cross, 2 rectangle, 3 circle, 4 cross and rectangle, 5 cross and circle */
  uint32_t colour;   /* 0x00BBGGRR */
  uint32_t flags;    /* bit 0: graduated scale */
  uint32_t size1, size2, size3, size4; /* percent of the frame's width or height */
  int32_t xOffset, yOffset;            /* percent of the frame, from the centre */
  uint32_t rotation;                   /* thousandths of a degree */
} MarkerGeo;

typedef struct MarkerTxt {
  int32_t position;  /* 1 left top, 2 right top, 3 left bottom, 4 right bottom */
  int32_t fontSize;  /* 0 to 6 */
  int32_t fontWeight;/* 0 normal, 1 bold, 2 heavy */
  int32_t background;/* 0 transparent, 1 black, 2 white */
  int32_t scaleSize; /* 0 to 6 */
  uint32_t showScale;
  uint32_t showMagnification;
  uint32_t scaleColour;
  int32_t dateType;  /* 0 none, 1 short, 2 long, 3 numeric */
  uint32_t dateColour;
  uint32_t showClarity;
  uint32_t clarityColour;
} MarkerTxt;

/* ---- the library ---- */
/* The frame callback; 0. capdeck_fini closes every writer and source still open. Both return only after a
 * call of the old callback in flight has returned (as capdeck_reg_frame_pre does for a hook), so its context
 * may go at once; a callback must not call them. */
CAPDECK_API int capdeck_init(CapdeckFrameFn frame, void* ctx);
CAPDECK_API void capdeck_fini(void);
CAPDECK_API void capdeck_set_poster(CapdeckPostFn post, void* ctx);
/* The numbers of the messages of the slots above (count up to CAPDECK_MSG_COUNT); the main window receives
 * the device-list message. */
CAPDECK_API void capdeck_register_messages(CapdeckWindow mainWindow, const unsigned* numbers, int count);
/* Where the camera library (libbrivo.so) and the network-camera library (libbrinet.so) are loaded from;
 * the program's own folder by default. */
CAPDECK_API void capdeck_set_library_folder(const char* folder);
/* Where the library keeps its own settings (recording naming and folder, the marker store); none: memory.
 * Every change writes the whole file beside it and renames it over the old one. */
CAPDECK_API void capdeck_set_settings_file(const char* path);
/* 1 when the last change of the library's settings reached its file (or no file is set); 0 when the file
 * could not be written, which leaves the old file whole and the change in force until the program ends. */
CAPDECK_API int capdeck_settings_saved(void);
/* The synthetic cameras of the Kfa, Kfb and Kfc families and a plain test camera in the device list (off by
 * default; the environment variable CAPDECK_SYNTHETIC=1 turns them on too). */
CAPDECK_API void capdeck_enable_synthetic(int on);
/* The sources that can be opened: native cameras, network cameras, UVC cameras, synthetic cameras; the
 * number written. */
CAPDECK_API int capdeck_device_list(CapdeckDeviceInfo* list, int capacity);

/* ---- sources ---- */
CAPDECK_API HCAPDECK capdeck_device(CapdeckWindow frame, CapdeckWindow view, const CapdeckDeviceEntry* entry);
CAPDECK_API HCAPDECK capdeck_file(CapdeckWindow frame, CapdeckWindow view, const char16_t* path);
CAPDECK_API int capdeck_start(HCAPDECK h, const CapdeckRoiList* savedRegions);
CAPDECK_API void capdeck_stop(HCAPDECK h);
CAPDECK_API int capdeck_get_state(HCAPDECK h);
CAPDECK_API int capdeck_put_state(HCAPDECK h, int state);
CAPDECK_API int capdeck_fpreviewing(HCAPDECK h);
CAPDECK_API int capdeck_fsource(HCAPDECK h);
CAPDECK_API int capdeck_fcapturing(HCAPDECK h);
CAPDECK_API int capdeck_fbroadcasting(HCAPDECK h);
/* Null: the native camera's IPylvex or the network camera's handle; else a control interface of a UVC camera
 * (capdeck/videoprocamp.hpp), which the caller releases. */
CAPDECK_API void* capdeck_get_interface(HCAPDECK h, const void* iid);
CAPDECK_API int capdeck_get_kind(HCAPDECK h);
CAPDECK_API int capdeck_notify(HCAPDECK h, int event, int kind, intptr_t value);

/* ---- sizes ---- */
CAPDECK_API int capdeck_video_size(HCAPDECK h, int* width, int* height);
CAPDECK_API int capdeck_stillimage_size(HCAPDECK h, int* width, int* height);
/* The capabilities (freed with capdeck_free_capability); their number, 0 without. */
CAPDECK_API int capdeck_get_capability(HCAPDECK h, CapdeckCapability** list);
CAPDECK_API int capdeck_get_stillimage_capability(HCAPDECK h, CapdeckCapability** list);
CAPDECK_API void capdeck_free_capability(CapdeckCapability* list);
/* The size the program displays (after region, binning and rotation). */
CAPDECK_API int capdeck_put_size(HCAPDECK h, int width, int height);
/* A capability index as the live (still 0) or still size. */
CAPDECK_API int capdeck_put_esize(HCAPDECK h, int index, int still);
CAPDECK_API int capdeck_put_roi(HCAPDECK h, int x, int y, int width, int height);
CAPDECK_API int capdeck_get_roi(HCAPDECK h, int* x, int* y, int* width, int* height);
/* Bit 0 horizontal, bit 1 vertical. */
CAPDECK_API int capdeck_get_flip(HCAPDECK h);
CAPDECK_API int capdeck_get_chrome(HCAPDECK h);
CAPDECK_API int capdeck_put_codec(HCAPDECK h, int codec);
CAPDECK_API uint32_t capdeck_get_fourcc(HCAPDECK h);

/* ---- triggering and capture ---- */
CAPDECK_API int capdeck_put_trigger(HCAPDECK h, int mode, int state);
CAPDECK_API int capdeck_put_capture(HCAPDECK h, int format);
CAPDECK_API int capdeck_get_capture(HCAPDECK h);
CAPDECK_API int capdeck_can_grabber(HCAPDECK h, int format);
/* Copies the current frame (still: the still image) as a packed bitmap of the format into the buffer,
 * which must hold the header and the rows of the whole frame; the margins name the part the caller keeps
 * (left, top, and the columns and rows dropped at the right and bottom). Non-zero on success. */
CAPDECK_API int capdeck_grabber(HCAPDECK h, void* buffer, CapdeckGrabInfo* info, size_t bufferSize, int format,
                                int still, int left, int top, int rightMargin, int bottomMargin);
/* Asks for a still image; it arrives as CAPDECK_MSG_STILL with the type. Non-zero when asked. */
CAPDECK_API int capdeck_grabber_stillimage(HCAPDECK h, int type);
/* The current preview (with overlays) as a packed 24-bit bitmap into the buffer; the bytes it needs (0
 * without a frame); a buffer too small is not written. */
CAPDECK_API size_t capdeck_copy_preview(HCAPDECK h, void* buffer, size_t bufferSize);
CAPDECK_API int capdeck_reg_frame_pre(HCAPDECK h, int enable, CapdeckFramePreFn fn, void* ctx);
/* "%u" frames and "%.1f" frames per second of the last second; 0 when nothing was delivered yet. */
CAPDECK_API int capdeck_get_property(HCAPDECK h, char16_t frames[32], char16_t rate[32]);

/* ---- recording ---- */
/* Records to the path (".avi", ".ser" or ".mp4") with a time limit in seconds and a frame limit (0: none). */
CAPDECK_API int capdeck_start_capture_astro(HCAPDECK h, const char16_t* path, unsigned timeLimit, unsigned frameLimit);
/* The library's recording wizard (quick: no wizard, the file named by the library's naming options);
 * showRename is the program's rename-dialog flag, which the wizard may change. */
CAPDECK_API int capdeck_start_capture_micro(HCAPDECK h, int quick, int* showRename);
CAPDECK_API int capdeck_stop_capture(HCAPDECK h);
CAPDECK_API uint32_t capdeck_get_capstarttime(HCAPDECK h); /* tick count (ms) when the recording began */
CAPDECK_API unsigned capdeck_get_timelimit(HCAPDECK h);
CAPDECK_API unsigned capdeck_get_framelimit(HCAPDECK h);
CAPDECK_API unsigned capdeck_get_framecount(HCAPDECK h);
CAPDECK_API unsigned capdeck_filesize(HCAPDECK h);         /* KiB written so far */
CAPDECK_API int capdeck_filepath(HCAPDECK h, char16_t* path, int capacity);
CAPDECK_API int capdeck_record_options(CapdeckWindow owner);
CAPDECK_API int capdeck_record_file_options(CapdeckWindow owner);
CAPDECK_API int capdeck_record_dir_options(CapdeckWindow owner);
/* The folder the library's recordings go to. */
CAPDECK_API int capdeck_record_dir(char16_t* folder, int capacity);
CAPDECK_API int capdeck_start_broadcast(HCAPDECK h);
CAPDECK_API int capdeck_stop_broadcast(HCAPDECK h);

/* ---- time-lapse AVI ---- */
/* quality 25..100 for MJPG, -1 uncompressed. */
CAPDECK_API HCAPDECKAVI capdeck_avi_open(const char16_t* path, int width, int height, int quality, int frameRate);
/* The 24-bit rows of one frame (bottom-up, padded to 4 bytes). */
CAPDECK_API int capdeck_avi_write(HCAPDECKAVI avi, const void* rows);
CAPDECK_API int capdeck_avi_close(HCAPDECKAVI avi);

/* ---- the camera families' properties ---- */
CAPDECK_API int capdeck_get_kfa(HCAPDECK h, int property, int* value);
CAPDECK_API int capdeck_put_kfa(HCAPDECK h, int property, int value);
CAPDECK_API int capdeck_get_kfb(HCAPDECK h, int property, int* value);
CAPDECK_API int capdeck_put_kfb(HCAPDECK h, int property, int value);
CAPDECK_API int capdeck_range_kfb(HCAPDECK h, int property, int* minimum, int* maximum, int* def);
CAPDECK_API int capdeck_get_kfc(HCAPDECK h, int property, int* value);
CAPDECK_API int capdeck_put_kfc(HCAPDECK h, int property, int value);

/* ---- markers, watermark, scale bar ---- */
CAPDECK_API void marker_get_markergeo(MarkerGeo* out);
CAPDECK_API void marker_set_markergeo(const MarkerGeo* in);
CAPDECK_API void marker_get_markertxt(MarkerTxt* out);
CAPDECK_API void marker_set_markertxt(const MarkerTxt* in);
CAPDECK_API int marker_get_captureafter(void);
CAPDECK_API void marker_set_captureafter(int on);
/* In place on rows of bytesPerPixel (3: blue, green, red), each padded to 4 bytes. flip 1 horizontal, 2 vertical. */
CAPDECK_API void marker_grey(void* rows, int width, int height, int bytesPerPixel);
CAPDECK_API void marker_negative(void* rows, int width, int height, int bytesPerPixel);
CAPDECK_API void marker_flip(void* rows, int width, int height, int bytesPerPixel, int flip);
CAPDECK_API int capdeck_put_markergeo(HCAPDECK h, const MarkerGeo* geo);
CAPDECK_API int capdeck_put_markertxt(HCAPDECK h, const MarkerTxt* txt);
/* Moves the marker by (dx, dy) percent; its offset, x in the low and y in the high 32 bits. */
CAPDECK_API uint64_t capdeck_markergeo_move(HCAPDECK h, int dx, int dy);
/* A packed bitmap (24 or 32 bits) as the watermark, null removes it. */
CAPDECK_API int capdeck_set_water(HCAPDECK h, const void* dib);
CAPDECK_API int capdeck_water_can(HCAPDECK h);
/* Moves the watermark by (dx, dy) frame pixels; its position, x in the low and y in the high 32 bits. */
CAPDECK_API uint64_t capdeck_water_move(HCAPDECK h, int dx, int dy);
/* Turns it by da thousandths of a degree; its angle in thousandths. */
CAPDECK_API int capdeck_water_rotate(HCAPDECK h, int da);
CAPDECK_API int capdeck_water_movedlg(HCAPDECK h, CapdeckWindow owner);
CAPDECK_API int capdeck_water_rotatedlg(HCAPDECK h, CapdeckWindow owner);
/* The preview's scale bar (length in frame pixels and its label) and the still's; calibration non-null
 * while a calibration is in force. */
CAPDECK_API int capdeck_set_scale(HCAPDECK h, double previewLength, const char16_t* previewLabel,
                                  uint32_t stillLength, const char16_t* stillLabel, const void* calibration);
/* Ruler ticks along the preview's edges, every tick display pixels (0: none). */
CAPDECK_API int capdeck_set_tick(HCAPDECK h, double tick);

/* ---- playback ---- */
/* The file's duration in 100 ns units (0: not a file or unknown); non-zero with a duration. */
CAPDECK_API int capdeck_get_seek(HCAPDECK h, uint64_t* duration);
CAPDECK_API uint64_t capdeck_get_pos(HCAPDECK h);
CAPDECK_API int capdeck_put_pos(HCAPDECK h, uint64_t position);

/* ---- the library's own dialogs ---- */
/* Property dialog 0 or 1 of a source; capdeck_fdialog tells whether it exists and gives its menu text. */
CAPDECK_API int capdeck_dialog(HCAPDECK h, int index);
CAPDECK_API int capdeck_fdialog(HCAPDECK h, int index, char16_t* text, int capacity);
CAPDECK_API int capdeck_diagnose(HCAPDECK h, CapdeckWindow owner);

/* ---- grey calibration ---- */
/* Measures the mean grey of the rectangle (frame pixels) on every frame and posts it to the window (the
 * message given, wParam the value × 1000); an empty rectangle or no window stops it. */
CAPDECK_API int capdeck_put_greycalibration(HCAPDECK h, const CapdeckRect* rect, CapdeckWindow window, unsigned message);
/* The mean grey of a rectangle of bitmap rows (8 bits with a colour table, 24 or 32 bits). */
CAPDECK_API double capdeck_greycalibration(const void* pixels, int bits, int width, int height, const CapdeckRect* rect,
                                           const void* colourTable);

/* ---- tests ---- */
/* Answers the library's dialogs in place of a person: called with the QDialog and its object name
 * ("capdeck.record", "capdeck.options", ...) instead of running it; returns its result (1 accepted). */
CAPDECK_API void capdeck_set_dialog_answerer(int (*fn)(void* dialog, const char* name, void* ctx), void* ctx);

/* ---- factory mode ---- */
CAPDECK_API void capdeck_factorymode(int on);
CAPDECK_API void capdeck_set_framerate(unsigned rate);
CAPDECK_API unsigned capdeck_get_framerate(void);

#ifdef __cplusplus
}
#endif

#endif
