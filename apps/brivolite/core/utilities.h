// Small free functions shared across the application; none keeps state.
#pragma once

#include <QString>

// True for a name with a "." after its first character whose suffix is exactly jpg, jpeg, png, tiff or tif.
bool saveSupportFormat(const QString& path);

// Splits microseconds into clock fields.
void formatTime(unsigned long long t, unsigned int& hours, unsigned int& minutes, unsigned int& seconds,
                unsigned int& milliseconds, unsigned int& micros);

// UVC exposure slider step n <-> exposure time in microseconds: t = 2^n * 1000 / 8.188, n = log2(t * 8.188 /
// 1000), both truncated toward zero. Steps are held to [-31, 31], so no power overflows; a time of 0 or below
// has no logarithm and gives the lowest step, -31.
void powExpTime(long long& n);
void logExpTime(long long& t);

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
