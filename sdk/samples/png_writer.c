/*
 * Builds the whole image in memory, compresses it with one zlib call and writes it as a PNG file
 * with a single IDAT chunk. WritePngRgb prepares header and pixels, and WriteChunk frames each
 * piece with its length and checksum.
 */
#include "png_writer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

static void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

/* One chunk: length, type, data, CRC over type and data. */
static int WriteChunk(FILE* f, const char type[4], const uint8_t* data, uint32_t length) {
  uint8_t head[8], tail[4];
  PutBE32(head, length);
  memcpy(head + 4, type, 4);
  uLong crc = crc32(0L, (const Bytef*)type, 4);
  /* Continues the checksum of the type, so both calls equal one CRC over type and data. IEND has
     no data, and crc32 with a null buffer would restart the value. */
  if (length) crc = crc32(crc, data, length);
  PutBE32(tail, (uint32_t)crc);
  if (fwrite(head, 1, 8, f) != 8) return -1;
  if (length && fwrite(data, 1, length, f) != length) return -1;
  return fwrite(tail, 1, 4, f) == 4 ? 0 : -1;
}

int WritePngRgb(const char* path, const uint8_t* rgb, uint32_t width, uint32_t height, size_t rowBytes) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!path || !rgb || width == 0 || height == 0 || rowBytes < (size_t)width * 3) return -1;
  /* Each row is preceded by its filter byte (0: none). */
  const size_t line = (size_t)width * 3 + 1;
  const size_t rawSize = line * height;
  uint8_t* raw = malloc(rawSize);
  uLongf packedSize = compressBound((uLong)rawSize);
  uint8_t* packed = malloc(packedSize);
  int rc = -1;
  FILE* f = NULL;
  if (!raw || !packed) goto done;
  for (uint32_t y = 0; y < height; ++y) {
    raw[y * line] = 0;
    memcpy(raw + y * line + 1, rgb + (size_t)y * rowBytes, (size_t)width * 3);
  }
  /* packedSize goes in as the buffer's capacity and comes back as the compressed length. */
  if (compress2(packed, &packedSize, raw, (uLong)rawSize, 6) != Z_OK) goto done;
  uint8_t ihdr[13];
  PutBE32(ihdr, width);
  PutBE32(ihdr + 4, height);
  ihdr[8] = 8;  /* bits per sample */
  ihdr[9] = 2;  /* colour type: RGB */
  ihdr[10] = 0; /* deflate */
  ihdr[11] = 0; /* adaptive filtering */
  ihdr[12] = 0; /* no interlace */
  f = fopen(path, "wb");
  if (!f) goto done;
  if (fwrite(kSignature, 1, 8, f) != 8 || WriteChunk(f, "IHDR", ihdr, 13) != 0 ||
      WriteChunk(f, "IDAT", packed, (uint32_t)packedSize) != 0 || WriteChunk(f, "IEND", NULL, 0) != 0)
    goto done;
  rc = 0;
done:
  /* Closing flushes buffered bytes, so a write error may show only here. */
  if (f && fclose(f) != 0) rc = -1;
  free(raw);
  free(packed);
  return rc;
}
