// Small free functions shared across the application; none keeps state.
#pragma once

#include <QString>

// UVC exposure slider steps <-> microseconds (powExpTime, logExpTime) live with the UVC cameras.
#include "uvc_exposure.h"

// True for a name with a "." after its first character whose suffix is exactly jpg, jpeg, png, tiff or tif.
bool saveSupportFormat(const QString& path);

// Splits microseconds into clock fields.
void formatTime(unsigned long long t, unsigned int& hours, unsigned int& minutes, unsigned int& seconds,
                unsigned int& milliseconds, unsigned int& micros);

// One 64-bit integer in the settings store under group/key; reads are bounded to [min, max].
void cfgWrite(const char* group, const char* key, long long value);
long long cfgRead(const char* group, const char* key, long long def, long long min, long long max);

// Blocks the calling thread.
void delay(unsigned int milliseconds);

// Flips a 24-bit image with rows padded to 4 bytes upside down in place.
void vFlipData(unsigned char* data, int width, int height);
// Swaps the first and third byte of every complete three-byte group.
void bgr2rgb(unsigned char* data, int length);

// Full-width ASCII forms (U+FF01..U+FF5E) become ASCII, the ideographic space a blank.
QString singleByteCharSet(const QString& text);
