/* A camera library for the binding's tests: the 70 functions under the prefix FAKE_PREFIX, DllPrefix unless
 * FAKE_NO_DLLPREFIX, and DllputPrivateFlag; FAKE_WITHOUT_FRAME_RATE leaves get_FrameRate out (it is exported
 * under another name). The functions are only bound, never called. */
#include "win_camera_suffixes.h"

#ifdef _WIN32
#define FAKE_EXPORT __declspec(dllexport)
#else
#define FAKE_EXPORT __attribute__((visibility("default")))
#endif
#define FAKE_STR2(a) #a
#define FAKE_STR(a) FAKE_STR2(a)
#define FAKE_CAT2(a, b) a##b
#define FAKE_CAT(a, b) FAKE_CAT2(a, b)

#ifdef FAKE_WITHOUT_FRAME_RATE
#define get_FrameRate get_FrameRate_left_out
#endif
#define FAKE_DEF(suffix) \
  FAKE_EXPORT int FAKE_CAT(FAKE_PREFIX, FAKE_CAT(_, suffix))(void) { return 0; }
/* One level more, so that the suffix is expanded (and renamed) before it is pasted. */
#define FAKE_EACH(suffix) FAKE_DEF(suffix)
BRIVOLITE_WIN_CAMERA_SUFFIXES(FAKE_EACH)

#ifndef FAKE_NO_DLLPREFIX
FAKE_EXPORT const char* DllPrefix(void) { return FAKE_STR(FAKE_PREFIX); }
#endif
FAKE_EXPORT int DllputPrivateFlag(unsigned value, unsigned mask) { return (int)(value & mask); }
