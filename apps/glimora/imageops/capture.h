// New packed DIBs from other sources: a rectangle of another DIB, a bitmap, a rectangle of the screen, the
// client area of a window as it shows on the screen; and the block the clipboard takes. The sources are not
// changed; an empty result means failure.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/dib.h"
#include "platform/message.h"
#include "platform/win32.h"

class QImage;

// width × height pixels from column `left` and row `top` (counted from the top) of a 1-, 4-, 8- or 24-bit
// source, its header and colour table kept (the image-size field 0). Empty when the rectangle does not lie
// inside the source.
PackedDib DibCopyRect(const void* source, int left, int top, int width, int height);
// The bitmap as a DIB of 1, 4, 8 or 24 bits (by its depth; deeper ones become 24 bits without a table). An
// indexed result takes its table from the palette when one is given, else from the bitmap.
PackedDib DibFromBitmap(const QImage& bitmap, const Palette* palette = nullptr);
// The screen's pixels in the rectangle (screen coordinates), clipped to the screen; empty for an empty
// rectangle or when the screen cannot be read.
PackedDib DibFromScreenRect(const RECT& rect);
// The window's client area as the screen shows it, whatever lies over it included.
PackedDib DibFromWindow(HWND window);
// A byte copy of the DIB's block for the clipboard (IClipboard::SetDib); nothing for a null or empty image.
std::optional<std::vector<uint8_t>> DibToGlobalMemory(const void* dib);
