/* A camera library for the loader's tests: every function of the library's list under the prefix FAKE_PREFIX,
 * and DllPrefix unless FAKE_NO_DLLPREFIX is defined; with FAKE_ONLY_REQUIRED only the ones BrivoLite requires.
 * The functions are only bound, never called. */
#include "brivo/pylvex_functions.h"
#include "lib_functions.h"

#define FAKE_EXPORT __attribute__((visibility("default")))
#define FAKE_STR2(a) #a
#define FAKE_STR(a) FAKE_STR2(a)
#define FAKE_CAT2(a, b) a##b
#define FAKE_CAT(a, b) FAKE_CAT2(a, b)
#define FAKE_DEF(name) \
  FAKE_EXPORT int FAKE_CAT(FAKE_PREFIX, _##name)(void) { return 0; }

#ifdef FAKE_ONLY_REQUIRED
BRIVOLITE_REQUIRED_CAMERA_FUNCTIONS(FAKE_DEF)
#else
PYLVEX_FUNCTIONS(FAKE_DEF)
#endif

#ifndef FAKE_NO_DLLPREFIX
FAKE_EXPORT const char* DllPrefix(void) { return FAKE_STR(FAKE_PREFIX); }
#endif
FAKE_EXPORT int DllputPrivateFlag(unsigned value, unsigned mask) { return (int)(value & mask); }
