/* The image-processing library of the analysis application: filters in place on packed DIBs, resizing,
   registration and the entropy pick of focus stacking, stitching, HDR merging, object segmentation and the
   live focus-stacking and stitching sessions.

   Packed DIB: a 40-byte BITMAPINFOHEADER, the colour table and the rows, bottom row first, each padded to
   4 bytes; 24 bits are blue, green, red; 30 to 48 bits three 16-bit samples in that order holding bit count
   / 3 significant bits. Every call checks the header of each DIB it is given and refuses a DIB it does not
   take (a palette image, a depth it has no body for, an inconsistent header) before it reads a pixel.
   Bare pixel rows are 24-bit rows in the same layout without a header, with their width and height.

   Results: 0 or more success, IPEX_NO_MEMORY when memory was exhausted, any other negative value failure;
   ipex_last_error tells why a call of this thread failed. Calls that make an image return a new packed DIB
   from the allocator given to ipex_init, which the caller owns, or null for failure.

   Threads: every call is synchronous on the caller's thread (its inner work may use more threads); a
   segmentation or live handle is used from one thread at a time, except the frame sinks of a live session,
   which the capture thread calls while the owner polls, reads and stops the session. */
#ifndef PICPROC_PICPROC_H
#define PICPROC_PICPROC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PICPROC_API __attribute__((visibility("default")))

enum {
  IPEX_OK = 0,
  IPEX_FAILED = -1,    /* the work could not be done (no match, no result) */
  IPEX_NO_MEMORY = -2, /* memory was exhausted */
  IPEX_REFUSED = -3,   /* an argument or an image the call does not take */
  IPEX_CANCELLED = -4  /* the caller's cancel flag was set */
};

/* ---- the library ---- */
/* Where new images and the working buffers come from: alloc gives a block or null, release frees one. */
typedef struct IpexAllocator {
  void* (*alloc)(size_t bytes);
  void (*release)(void* block);
} IpexAllocator;

/* A live session's frame entry: one camera frame (24-bit rows, bottom row first, rows padded to 4 bytes, or
   48-bit rows when bitsPerChannel is 16) handed to the session; the pixels are read before it returns. */
typedef void (*IpexFrameSink)(void* session, const void* pixels, int width, int height, int bitsPerChannel,
                              int flags);
enum { IPEX_SINK_STITCH = 0, IPEX_SINK_EDF = 1, IPEX_SINK_COUNT = 2 };

/* Once at start-up: the allocator (null: the C heap) and the table that receives the two frame sinks. */
PICPROC_API int ipex_init(const IpexAllocator* allocator, IpexFrameSink table[IPEX_SINK_COUNT]);
/* Why the last failing call of this thread failed (empty after a success); valid until the next call. */
PICPROC_API const char* ipex_last_error(void);

/* ---- filters in place (same block, size and format) ---- */
/* Non-local means: 24 bits or 8-bit grey; windows odd, search > template. */
PICPROC_API int ipex_nlm(void* dib, float strength, float colorStrength, int templateWindow, int searchWindow);
/* Block-matching 3-D denoising: 8-bit grey or 24 bits; template 2..32 a power of two, search > template. */
PICPROC_API int ipex_bm3d(void* dib, float strength, int templateWindow, int searchWindow);
/* Bilateral: value domain 1..10, space domain 1..100; 24 bits, 8-bit grey, 30 to 48 bits. */
PICPROC_API int ipex_bilateral(void* dib, int valueDomain, int spaceDomain);
/* Contrast-limited adaptive histogram equalisation of the lightness: strength 1..200; 24 bits or grey. */
PICPROC_API int ipex_clahe(void* dib, int strength);
/* Unsharp mask: radius 1..5, threshold 0..255, amount 1..255; 24 bits, 8-bit grey, 30 to 48 bits. */
PICPROC_API int ipex_unsharp_mask(void* dib, int radius, int threshold, int amount);
/* Local colour correction: level 1 (strongest) .. 100 (weakest); 24 bits or 8-bit grey. */
PICPROC_API int ipex_llc(void* dib, int level);
/* Edge-preserving smoothing: kind 1 recursive, 2 normalised convolution; spatial sigma 0..200, range sigma
   0..100 (hundredths); 24 bits or 30 to 48 bits. */
PICPROC_API int ipex_edgepreservingsmooth(void* dib, int kind, int spatialSigma, int rangeSigma);
/* Detail enhancement: spatial sigma 0..200, range sigma 0..100 (hundredths); 24 bits or 30 to 48 bits. */
PICPROC_API int ipex_detailenhance(void* dib, int spatialSigma, int rangeSigma);
/* Adaptive (local) Wiener denoising, Laplacian sharpening, automatic multi-scale retinex, deinterlacing
   (the lower field of every frame line pair rebuilt from the upper one): 24 bits, 8-bit grey, 30 to 48 bits. */
PICPROC_API int ipex_awf(void* dib);
PICPROC_API int ipex_laplaciansharp(void* dib);
PICPROC_API int ipex_amsr(void* dib);
PICPROC_API int ipex_deinterlace(void* dib);

/* Fills the 24-bit destination, whose header already gives its size, with the resized 24-bit source. */
PICPROC_API int picproc_resize(const void* source, void* destination, int mode);

/* ---- registration ---- */
/* The index of the image to take as reference of a focus stack: the one with the most fine detail. */
PICPROC_API int ipex_entropy(const uint8_t* const* images, int count, int width, int height);
/* Registers the moving rows onto the reference rows in place (shift, rotation and scale); negative when the
   two images cannot be registered (the moving rows are then unchanged). */
PICPROC_API int ipex_matcher(uint8_t* moving, const uint8_t* reference, int width, int height);

/* ---- composition ---- */
/* Progress of a long call, 0 to 100, on the caller's thread. */
typedef void (*IpexProgressFn)(void* context, int percent);
/* A panorama of the overlapping images (same depth: 8-bit grey, 24 bits or 30 to 48 bits), in their depth:
   features, seams and exposure gains come from 8-bit copies at small scales, the panorama from the images' own
   samples.
   wrapType 0 plane (flat scenes such as microscope scans: affine model), 1 cylindrical, 2 spherical,
   3 fisheye, 4 stereographic, 5 Mercator, 6 transverse Mercator (rotating camera); featureMode 0 ORB,
   1 SIFT; seamFinder 0 none, 1 Voronoi, 2 graph cut on colour, 3 graph cut on colour and gradient;
   exposureCompensation 0 none, 1 gain, 2 gain in blocks; bundleAdjust 0 ray, 1 reprojection;
   matchConf 1..100 (hundredths; ORB on a flat scene scaled so that 65 is 0.3) and confThresh 1..100
   (hundredths); blendStrength 0..100 (0: no blending); matchStrength 0..100 (features looked for: 20 each, at
   least 250); direction 0 horizontal, 1 vertical, 2 no wave correction. The cancel flag
   is polled between the steps; a cancelled or failed stitch gives null. */
PICPROC_API void* ipex_stitch(int wrapType, int featureMode, int seamFinder, int exposureCompensation,
                              int bundleAdjust, int matchConf, int confThresh, int blendStrength, int matchStrength,
                              const void* const* images, int count, int direction, IpexProgressFn progress,
                              void* progressContext, const int* cancel);
/* Exposure fusion of differently exposed images of one size and depth (8-bit grey, 24 bits or 30 to 48 bits)
   into one image of that depth; the alignment works on 8-bit grey copies, the fusion on the images' own
   samples. */
PICPROC_API void* ipex_hdr(const void* const* images, int count);

/* ---- segmentation ---- */
/* The 96-byte parameter block. */
#pragma pack(push, 4)
typedef struct IpexSegmParams {
  int32_t value[3];     /* range lows or a picked colour */
  int32_t span[3];      /* range widths or tolerances */
  int32_t outlineStyle; /* 0 outline, 1 filled, 2 none */
  int32_t withHoles;    /* 1: holes stay out of an object */
  int32_t approximation; /* 0 none, 1 circle, 2 ellipse */
  int32_t cubeOperation; /* colour cube: 1 add, -1 remove, 2 show, 0 end of preview, 3 keep, 4 back to kept */
  int32_t outline[3];   /* outline colour: blue, green, red */
  int32_t preview[3];   /* preview colour: blue, green, red */
  double areaMax, areaMin, perimeterMax, perimeterMin;
} IpexSegmParams;
/* One counted object (40 bytes). */
typedef struct IpexSegmResult {
  float x, y;         /* centroid, pixels from the top-left corner */
  float axis1, axis2; /* circle: radius; ellipse: major and minor axis */
  double area;        /* square pixels */
  double perimeter;   /* pixels */
  int32_t number;     /* 1.. */
  int32_t reserved;
} IpexSegmResult;
#pragma pack(pop)

enum {
  IPEX_SEGM_WATERSHED = 0,
  IPEX_SEGM_OTSU_DARK = 1,
  IPEX_SEGM_OTSU_BRIGHT = 2,
  IPEX_SEGM_RGB = 3,
  IPEX_SEGM_HSV = 4,
  IPEX_SEGM_CUBE = 5
};

/* A segmentation of a copy of the 24-bit image; null when the image or the mode is refused. */
PICPROC_API void* ipex_segm_init(const void* dib, int mode);
/* The colour cube: adds or removes the picked colour box, shows the selection in the preview colour on the
   image (the handle's size, 24 bits), puts the image back (0), keeps the set (3) or goes back to it (4). */
PICPROC_API int ipex_segm_cube(void* handle, const IpexSegmParams* params, void* dib);
/* The histograms of the first, second and third channel (red, green, blue; or value, saturation, hue, each
   0..255) into 3 x 256 counts, and a threshold of each channel between its dark and bright pixels. */
PICPROC_API int ipex_segm_histogram_rgb(void* handle, uint32_t* rows, int* first, int* second, int* third);
PICPROC_API int ipex_segm_histogram_hsv(void* handle, uint32_t* rows, int* first, int* second, int* third);
/* Shows the pixels whose first, second and third channel lie in value .. value + span in the preview colour
   on the image; full ranges put the image back. */
PICPROC_API int ipex_segm_binary(void* handle, const IpexSegmParams* params, void* dib);
/* The channels of the pixel at (x, y) from the top-left, averaged over 1 x 1, 3 x 3 or 5 x 5 (neighbourhood
   0, 1, 2); negative and -1 channels outside the image. */
PICPROC_API int ipex_segm_pos(void* handle, int x, int y, int neighbourhood, int* first, int* second, int* third);
/* Counts the objects: a new 24-bit DIB of the image with the objects drawn, or null. The ranges of the RGB
   and HSV modes come as blue, green, red (hue, saturation, value) at value[0..2]. */
PICPROC_API void* ipex_segm_param(void* handle, const IpexSegmParams* params);
/* The objects of the last count: their number, and a C heap array the caller frees with free(). */
PICPROC_API int ipex_segm_result(void* handle, IpexSegmResult** results);
PICPROC_API void ipex_segm_fini(void* handle);

/* ---- live sessions ---- */
/* A live session takes the camera frames that its frame sink (the table of ipex_init) is given with the
   session's handle, works on threads of its own and reports on them through two callbacks: a new result,
   and an event (IPEX_LIVE_*). The callbacks only note what they are told (post a message): they must not
   call the session. Once stop has returned, no callback of the session runs or will run, and its sink
   ignores frames; once delete has returned, a frame in flight in the sink has left it. */
enum {
  IPEX_LIVE_ERROR = 1,         /* the run failed */
  IPEX_LIVE_NO_MEMORY = 2,     /* memory was exhausted */
  IPEX_LIVE_EXPANDING = 3,     /* stitching: the canvas is being enlarged */
  IPEX_LIVE_EXPAND_FAILED = 4, /* stitching: the canvas could not be enlarged */
  IPEX_LIVE_EXPANDED = 5       /* stitching: the canvas was enlarged; other codes tell of its tracking */
};
typedef void (*IpexLiveEventFn)(void* context, int code);

/* Live focus stacking: method 0 pyramid (largest detail), 1 pyramid (weighted detail), 2 stack by a focus
   measure. The session's size is that of its first frame; frames of another size are ignored. The ready
   callback tells of a new fused image (result 0, its pixels, stride, width, height and OpenCV type, valid
   during the callback only): read it with picproc_edf_readdata. */
typedef void (*IpexEdfReadyFn)(void* context, int result, const void* pixels, int stride, int width, int height,
                               int type);
PICPROC_API void* picproc_edf_new(int method, IpexEdfReadyFn ready, IpexLiveEventFn event, void* context);
PICPROC_API int picproc_edf_start(void* handle);
/* Copies the fused image into 24-bit rows (bottom row first, as the frames came) of the session's width and
   height, `stride` bytes apart; IPEX_FAILED before the first fused image. */
PICPROC_API int picproc_edf_readdata(void* handle, void* pixels, int stride);
PICPROC_API int picproc_edf_stop(void* handle);
PICPROC_API void picproc_edf_delete(void* handle);

/* Live stitching of frames of width x height (240 x 240 or more) onto a canvas that starts at 4 x 4 frames
   and grows as the frames go beyond it (flag: any value, the same stitching). Canvas coordinates count from
   its bottom-left corner, as the frames' rows come. The ready callback tells where each frame went: canvas
   width and height, the frame's width and height, its left and lower edge on the canvas, its state (1 laid,
   2 tracked, 3 lost, 4 not registered), its sharpness 0..1, whether the canvas content changed and whether
   the canvas grew. */
typedef void (*IpexStitchReadyFn)(void* context, const void* reserved, int reservedStride, int canvasWidth,
                                  int canvasHeight, int frameWidth, int frameHeight, int spare, int frameX,
                                  int frameY, int state, float similarity, uint8_t contentChanged,
                                  uint8_t canvasResized);
PICPROC_API void* picproc_stitch_new(int flag, int width, int height, IpexStitchReadyFn ready, IpexLiveEventFn event,
                                     void* context);
PICPROC_API int picproc_stitch_start(void* handle);
/* The canvas region (x, y: its lower-left corner; its width and height) scaled into 24-bit rows of
   width x height (bottom row first, padded to 4 bytes). IPEX_FAILED while the canvas is being enlarged. */
PICPROC_API int picproc_stitch_readdata(void* handle, void* pixels, int width, int height, int x, int y,
                                        int regionWidth, int regionHeight);
/* Ends the run; with keep 1 the mosaic as a new 24-bit packed DIB (autoCrop 1: the part that frames cover,
   0: the whole canvas; black where no frame was laid), null when no frame was laid (or keep 0). */
PICPROC_API void* picproc_stitch_stop(void* handle, int keep, int autoCrop);
PICPROC_API void picproc_stitch_delete(void* handle);

#ifdef __cplusplus
}
#endif

#endif
