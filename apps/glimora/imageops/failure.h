// Inside the engine: the reason an operation gives 0, kept for DibLastError (engine.h) on the caller's thread.
#pragma once

#include <string>

namespace imageops {

// Records why and gives 0, for `return Fail(...)`.
int Fail(std::string why);
int NoImage();
// "a 16-bit image: the operation takes 8 and 24 bits"
int DepthNotTaken(int bits, const char* taken);
int NoMemory();

}  // namespace imageops
