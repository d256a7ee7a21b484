// Changing the bit depth of the image in a slot to 1, 4, 8 or 24 bits: palette images are expanded to 24
// bits, and 24-bit images reduced to 2, 16 or 256 colours learned by NeuQuant (a one-dimensional Kohonen
// network; one pixel in ten is presented), each pixel taking the nearest learned colour.
#pragma once

// 0 for a target equal to the image's depth, a target other than 1, 4, 8 and 24, or a source depth other
// than 1, 4, 8 and 24; the slot then holds the image it held.
int DibColorQuantize(void** slot, int bitCount);
