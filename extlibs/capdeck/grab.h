// Frames into the caller's packed bitmaps: the formats the program grabs (24-bit, 48-bit, raw) from the
// frame a source delivered, and the conversions between them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capdeck/capdeck.h"
#include "frame.h"

namespace capdeck {

// The bits of a pixel of a grab of the format from a frame: 24, 48, or the raw frame's sample bits; 0 when
// the frame cannot give that format.
int GrabBits(const Frame& f, int format);
// The bytes a grab needs: the header and the rows of the whole frame.
size_t GrabBytes(const Frame& f, int format);
// Writes the header and the rows the margins keep (the others stay as they were) into the buffer. False
// when the frame cannot give the format, the margins leave nothing or reach outside the frame, or the
// buffer is smaller than GrabBytes.
bool GrabInto(const Frame& f, int format, void* buffer, size_t size, int left, int top, int rightMargin, int bottomMargin);

// 32-bit lines (blue, green, red, unused; top line first, packed) into the frame's bottom-up 24-bit rows.
// A frame whose buffer is already large enough keeps it: filling one again allocates nothing.
void BgraLinesToRgb24(const uint8_t* lines, int width, int height, Frame& out);

// The 24-bit picture of any frame: 48 bits by the high byte of each sample, a raw mosaic by its 2 × 2 cells.
void ToRgb24(const Frame& in, Frame& out);
// A 24-bit frame into a packed bitmap (header + rows) of the caller's size; the bytes it needs.
size_t CopyAsDib(const Frame& f, void* buffer, size_t size);

// The Bayer cell of a FourCC ("RGGB"): the colour index (0 blue, 1 green, 2 red) of (x & 1, y & 1) with
// y the top-down line.
int BayerColour(uint32_t fourcc, int x, int y);

}  // namespace capdeck
