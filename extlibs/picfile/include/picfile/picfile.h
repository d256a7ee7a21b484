/* The image-file library: image files to and from packed DIBs (a 40-byte BITMAPINFOHEADER, the colour table
   and the rows, bottom row first, each padded to 4 bytes). BMP (1, 4, 8, 24, 32 bits), PNG and TIFF (8 and
   16 bits a sample, grey, palette and RGB), JPEG (grey and RGB). Images of 16 bits a sample come as
   48-bit DIBs (three 16-bit samples, blue, green, red); a 48-bit DIB whose three samples are equal in every
   pixel (a 16-bit grey image) is written to TIFF and PNG as one 16-bit grey sample.

   A file may carry an attached block (the program's measurement data): it follows a BMP's pixels, lies in a
   PNG chunk "glMs", a TIFF tag 65123 or JPEG APP9 segments named "GLMS". Saving writes a temporary file in the
   same folder and renames it over the old one only after the whole file was written.

   Every reader refuses a file that is short, lies about its sizes or holds more than it claims; the reason is
   in the information record's error text. Blocks the library returns are freed with PicFile_Free. */
#ifndef PICFILE_PICFILE_H
#define PICFILE_PICFILE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__cplusplus) && __cplusplus >= 201103L
typedef char16_t picfile_char;
#else
typedef uint16_t picfile_char;
#endif

/* The texts of the capture information, by index into PicFileInfo.texts (UTF-8). */
enum {
  PICFILE_TEXT_DATE_ORIGINAL = 0,
  PICFILE_TEXT_DATE_DIGITIZED,
  PICFILE_TEXT_MODEL,
  PICFILE_TEXT_SERIAL,
  PICFILE_TEXT_COPYRIGHT,
  PICFILE_TEXT_OBSERVER,
  PICFILE_TEXT_COMMENT,
  PICFILE_TEXT_DESCRIPTION,
  PICFILE_TEXT_SENSOR_TEMPERATURE,
  PICFILE_TEXT_TARGET_TEMPERATURE,
  PICFILE_TEXT_OBJECT,
  PICFILE_TEXT_IMAGE_TYPE,
  PICFILE_TEXT_SOFTWARE,
  PICFILE_TEXT_COUNT
};

/* The image information record: 1724 bytes, zeroed by the caller (4-byte packing keeps that size). */
#pragma pack(push, 4)
typedef struct PicFileInfo {
  uint32_t metadataRequest; /* open: 1 asks for the attached block; out: its length */
  uint32_t formatId;        /* out: the file's format; save: the format (0: by the extension) */
  uint8_t* metadata;        /* out: the attached block (PicFile_Free) */
  const uint8_t* attach;    /* save: a block to attach */
  uint32_t attachSize;
  uint32_t options;         /* open: 2 the bytes are a JPEG image */
  int32_t quality;          /* save: JPEG quality 1..100 (0: 92) */
  int32_t compression;      /* save: TIFF 0 none, 1 LZW, 2 deflate */
  picfile_char error[256];  /* out: why an open or save failed (empty: no detail) */
  /* The capture information. */
  int32_t exposureNumerator, exposureDenominator;
  uint32_t gain;
  int32_t binning;
  float pixelSizeX, pixelSizeY;
  int32_t latitude, longitude; /* degrees × 1 000 000 */
  uint64_t timestamp;
  uint32_t frameNumber;
  uint8_t writeImageId, mono, reserved0[2];
  double xPixelsPerMetre, yPixelsPerMetre; /* 0: none */
  const char* texts[PICFILE_TEXT_COUNT];   /* save: the caller's; open: into textBlock */
  char* textBlock;                          /* out: the texts read (PicFile_Free) */
  uint8_t reserved[996];
} PicFileInfo;
#pragma pack(pop)

/* One entry of the extension table, ended by an entry whose extension is null. */
typedef struct PicFileExt {
  const picfile_char* ext; /* without the dot */
  uint32_t format;
} PicFileExt;

#define PICFILE_CAN_READ 0x1u
#define PICFILE_CAN_WRITE 0x2u
#define PICFILE_EXIF 0x4u     /* carries the capture information */
#define PICFILE_DEEP 0x8u     /* 16 bits a sample */
#define PICFILE_ATTACH 0x10u  /* carries an attached block */

/* One entry of the format table, ended by an entry of id 0. */
typedef struct PicFileFmt {
  uint32_t id;
  const picfile_char* ext;         /* the format's first extension */
  const picfile_char* description;
  uint32_t flags;
} PicFileFmt;

#define PICFILE_BMP 1u
#define PICFILE_JPEG 2u
#define PICFILE_PNG 3u
#define PICFILE_TIFF 4u
#define PICFILE_DNG 17u /* named, neither read nor written */

/* Reads a file (UTF-16 path); null when it cannot be read (the reason in info->error when given). */
void* PicFile_Open(const picfile_char* path, PicFileInfo* info);
/* Reads the bytes of a whole image file. */
void* PicFile_OpenMemory(const void* data, uint64_t size, PicFileInfo* info);
/* What an image is, whatever was made of it: its size, the bit count of its DIB made whole, whether that DIB
   is 8-bit grey (a grey ramp for a table), and whether what was given is reduced. */
typedef struct PicFileFacts {
  uint32_t width, height, bits, grey8, reduced;
} PicFileFacts;
/* Reads the bytes of a whole image file for a picture of at most maxWidth × maxHeight (thumbnails): an image
   whose DIB is small comes whole, as PicFile_OpenMemory gives it; a larger one is read row by row and each
   block of whole factors of its pixels averaged into one pixel of a 24-bit DIB that fits the bound, so the
   whole image is never made. facts (may be null) gives what the image is. */
void* PicFile_OpenReduced(const void* data, uint64_t size, uint32_t maxWidth, uint32_t maxHeight, PicFileFacts* facts,
                          PicFileInfo* info);
/* Writes the DIB in the format that info->formatId or the path's extension names; 0 on success, a negative
   number otherwise (the old file stays as it was). */
int PicFile_Save(const picfile_char* path, const void* dib, PicFileInfo* info);
/* Writes the file into memory: a block (PicFile_Free) and its size, or null. */
void* PicFile_SaveMemory(const void* dib, uint32_t format, PicFileInfo* info, uint64_t* size);
void PicFile_Free(void* block);
/* A program's bound on the images it opens: called with the size and bit count of every DIB a reader is about
   to make (before anything is allocated for it, and before a JPEG decoder sets out); null lets it be made, a
   text (ASCII, kept by the program until the next call on the same thread) refuses it with that reason.
   Null: only the library's own limits. */
typedef const char* (*PicFileSizeCheck)(uint32_t width, uint32_t height, uint32_t bits);
void PicFile_SetSizeCheck(PicFileSizeCheck check);
/* The extension table and the format table; both owned by the library for the program's life. */
const PicFileExt* PicFile_ExtFmt(void);
const PicFileFmt* PicFile_FmtInfo(void);
/* The format table's entry of a format, or null. */
const PicFileFmt* PicFile_GetFmtInfo(uint32_t format);
/* Whether the format carries the capture information. */
int PicFile_SupportExif(uint32_t format);
/* The format of an extension (case-insensitive, a leading dot skipped), 0 when unknown. */
uint32_t PicFile_FormatOfExt(const picfile_char* ext);

#ifdef __cplusplus
}
static_assert(sizeof(PicFileInfo) == 1724, "the image information record is 1724 bytes");
#endif

#endif
