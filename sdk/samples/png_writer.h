/* A small PNG writer over zlib: 8-bit RGB images, rows top to bottom. */
#ifndef BRIVO_SAMPLES_PNG_WRITER_H
#define BRIVO_SAMPLES_PNG_WRITER_H

#include <stddef.h>
#include <stdint.h>

/* Writes width x height pixels of 3 bytes (red, green, blue), rows of
 * rowBytes bytes, as path. 0 on success, -1 when the file cannot be written
 * or memory is short. */
int WritePngRgb(const char* path, const uint8_t* rgb, uint32_t width, uint32_t height, size_t rowBytes);

#endif
