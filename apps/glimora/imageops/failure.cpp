/*
 * Keeps one failure text per thread, replaced by each Fail and not cleared on success.
 */
#include "imageops/failure.h"

#include <utility>

#include "imageops/engine.h"

namespace {

thread_local std::string t_lastError;

}  // namespace

// The pointer holds only until this thread's next Fail replaces the string.
const char* DibLastError() { return t_lastError.c_str(); }

namespace imageops {

int Fail(std::string why) {
  t_lastError = std::move(why);
  return 0;
}

int NoImage() { return Fail("no image"); }

int DepthNotTaken(int bits, const char* taken) {
  return Fail("a " + std::to_string(bits) + "-bit image: the operation takes " + taken);
}

int NoMemory() { return Fail("not enough memory"); }

}  // namespace imageops
