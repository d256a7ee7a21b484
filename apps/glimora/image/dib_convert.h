// Packed DIBs to and from QImage, and the in-place flips.
#pragma once

#include <QImage>

#include "image/dib.h"

// The picture as a QImage, top row first: 1-, 4- and 8-bit DIBs through their colour table, 16 bits as 5-5-5,
// 24 and 32 bits as they are, 30–48 bits with each sample's top 8 bits (deep keeps all 16 in RGBX64).
// A null image for a DIB that is not valid.
QImage DibToQImage(const void* dib, bool deep = false);
// A DIB of the picture: 8-bit grey for grey images, 48 bits for 16-bit ones, else 24 bits. Resolution from the
// image's dots per metre.
PackedDib QImageToDib(const QImage& image);

// Mirrors every row in place (1, 4, 8, 24, 32 and 30–48 bits); 0 for other bit counts or a null DIB.
int DibFlipHorizontal(void* dib);
// Reverses the rows in place, for every bit count; 0 for a null DIB.
int DibFlipVertical(void* dib);

// The red, green and blue samples of pixel (x, y) (y from the top) in the image's own range: 0..255 for 8,
// 24 and 32 bits and palettes, 0..31 scaled to 0..255 for 16 bits, the stored samples for 30–48 bits.
// False outside the image.
bool DibPixelRgb(const void* dib, int x, int y, uint16_t rgb[3]);
