// The measurement image: every layer of a manager, their objects and their combined objects as one byte block
// with a version tag, a digest and a size. The same block is the ".msm" file and what travels with saved and
// captured images. Writers produce the newest version; readers take all eighteen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class QIODevice;

// Header sizes: the file header (tag, digest, size) and the document header behind it (counts, reserved word,
// resolution from version 5; 12 bytes before).
constexpr uint32_t kMeasureFileHeaderSize = 36;
constexpr uint32_t kMeasureDocHeaderSize = 20;
constexpr int kMeasureFileVersions = 18;

// The version of the 16 tag bytes, 0 for none.
int MeasureFileVersion(const uint8_t tag[16]);
// The 16 tag bytes of a version (1-18), as stored.
const uint8_t* MeasureFileTag(int version);
// Writes the tag of a version, the size and the digest into the first 36 bytes of a finished image.
void SealMeasureImage(uint8_t* image, uint32_t size, int version);
