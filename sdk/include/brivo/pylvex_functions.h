/* The functions the camera library exports under its prefix, as one list for
 * programs that load the library at run time and bind it by name, in C or C++.
 *
 * PYLVEX_FUNCTIONS(X) expands X(suffix) once per function; the exported name is
 * the prefix that DllPrefix returns, "_" and the suffix ("Pylvex_Open" for the
 * shipped library). The unprefixed Dll* functions are not in the list.
 *
 *   PylvexFunctions fns;
 *   PylvexBindFunctions(&fns, prefix, resolve, lib);  (resolve: dlsym and the like)
 *   if (!fns.Open) ...                                 (a name the library lacks stays null)
 *
 * The pointer types come from the declarations in pylvex.h; C callers need a
 * compiler with __typeof__ (GCC, Clang). */
#ifndef BRIVO_PYLVEX_FUNCTIONS_H
#define BRIVO_PYLVEX_FUNCTIONS_H

#include <stddef.h>
#include <string.h>

#include "pylvex.h"

#define PYLVEX_FUNCTIONS_COMMON(X) \
  X(Version) X(EnumV2) X(Enum) X(EnumWithName) X(get_Name) X(put_Name) X(Replug) X(Open) X(OpenByIndex)        \
  X(Close) X(Update) X(deBayerV2) X(deBayer) X(calc_ClarityFactor) X(StartPushMode) X(StartPushModeV2)         \
  X(StartPushModeV3) X(StartPullModeWithCallback) X(Stop) X(Pause) X(Flush) X(PullImageWithRowPitchV2)         \
  X(PullImageV2) X(PullImageWithRowPitch) X(PullImage) X(PullStillImageWithRowPitchV2) X(PullStillImageV2)     \
  X(PullStillImageWithRowPitch) X(PullStillImage) X(Snap) X(SnapN) X(Trigger) X(put_Size) X(get_Size)          \
  X(put_eSize) X(get_eSize) X(get_FinalSize) X(get_ResolutionNumber) X(get_Resolution) X(get_ResolutionRatio)  \
  X(get_StillResolutionNumber) X(get_StillResolution) X(put_Roi) X(get_Roi) X(put_RoiMode) X(get_RoiMode)      \
  X(get_Field) X(get_PixelSize) X(get_RawFormat) X(get_MaxBitDepth) X(put_Speed) X(get_Speed) X(get_MaxSpeed)  \
  X(put_Mode) X(get_Mode) X(get_MonoMode) X(put_AutoExpoEnable) X(get_AutoExpoEnable) X(put_AutoExpoTarget)    \
  X(get_AutoExpoTarget) X(put_ExpoTime) X(get_ExpoTime) X(get_RealExpoTime) X(put_ExpoAGain) X(get_ExpoAGain)  \
  X(get_ExpTimeRange) X(get_ExpoAGainRange) X(put_MaxAutoExpoTimeAGain) X(get_MaxAutoExpoTimeAGain)            \
  X(put_MinAutoExpoTimeAGain) X(get_MinAutoExpoTimeAGain) X(put_ExpoCallback) X(put_AEAuxRect)                 \
  X(get_AEAuxRect) X(put_TempTint) X(get_TempTint) X(put_WhiteBalanceGain) X(get_WhiteBalanceGain) X(AwbOnce)  \
  X(AwbOnePush) X(AwbInit) X(put_InitWBGain) X(put_AWBAuxRect) X(get_AWBAuxRect) X(put_BlackBalance)           \
  X(get_BlackBalance) X(AbbOnce) X(AbbOnePush) X(put_ABBAuxRect) X(get_ABBAuxRect) X(put_Hue) X(get_Hue)       \
  X(put_Saturation) X(get_Saturation) X(put_Brightness) X(get_Brightness) X(put_Contrast) X(get_Contrast)      \
  X(put_Gamma) X(get_Gamma) X(put_Chrome) X(get_Chrome) X(put_ChromeCallback) X(put_Negative) X(get_Negative)  \
  X(put_ColorMatrix) X(put_Curve) X(put_Linear) X(put_LevelRange) X(get_LevelRange) X(put_LevelRangeV2)        \
  X(get_LevelRangeV2) X(LevelRangeAuto) X(GetHistogram) X(put_Demosaic) X(put_VignetEnable)                    \
  X(get_VignetEnable) X(put_VignetAmountInt) X(get_VignetAmountInt) X(put_VignetMidPointInt)                   \
  X(get_VignetMidPointInt) X(put_HFlip) X(get_HFlip) X(put_VFlip) X(get_VFlip) X(put_HZ) X(get_HZ)             \
  X(put_Temperature) X(get_Temperature) X(get_FanMaxSpeed) X(put_LEDState) X(read_EEPROM) X(write_EEPROM)      \
  X(read_UART) X(write_UART) X(read_Pipe) X(write_Pipe) X(feed_Pipe) X(ST4PlusGuide) X(ST4PlusGuideState)      \
  X(get_AfParam) X(IoControl) X(get_FwVersion) X(get_HwVersion) X(get_ProductionDate) X(get_FpgaVersion)       \
  X(get_Revision) X(get_SerialNumber) X(put_Option) X(get_Option) X(put_RealTime) X(get_RealTime)              \
  X(get_FrameRate) X(DfcOnce) X(DfcOnePush) X(FfcOnce) X(FfcOnePush) X(DfcImport) X(DfcExport) X(FfcImport)    \
  X(FfcExport)                                                                                                

#if defined(_WIN32)
#define PYLVEX_FUNCTIONS_PLATFORM(X) X(Start) X(StartPullModeWithWndMsg) X(put_TempTintInit) X(put_ProcessMode) X(get_ProcessMode)
#else
#define PYLVEX_FUNCTIONS_PLATFORM(X) X(HotPlug)
#endif

#define PYLVEX_FUNCTIONS(X) PYLVEX_FUNCTIONS_COMMON(X) PYLVEX_FUNCTIONS_PLATFORM(X)

/* The pointer type of one function, as pylvex.h declares it. */
#ifdef __cplusplus
#define PYLVEX_FUNCTION_TYPE(suffix) decltype(&Pylvex_##suffix)
#else
#define PYLVEX_FUNCTION_TYPE(suffix) __typeof__(&Pylvex_##suffix)
#endif

/* One pointer per function, named by its suffix. */
#define PYLVEX_FUNCTION_MEMBER(suffix) PYLVEX_FUNCTION_TYPE(suffix) suffix;
typedef struct PylvexFunctions {
  PYLVEX_FUNCTIONS(PYLVEX_FUNCTION_MEMBER)
} PylvexFunctions;
#undef PYLVEX_FUNCTION_MEMBER

/* Looks one exported name up in a loaded library; null when it lacks the name. */
typedef void* (*PylvexResolveFn)(void* lib, const char* name);

/* prefix "_" suffix into buf; 0 when it does not fit. */
static inline int PylvexFunctionName(char* buf, size_t size, const char* prefix, const char* suffix) {
  const size_t p = strlen(prefix), s = strlen(suffix);
  if (p + 1 + s + 1 > size) return 0;
  memcpy(buf, prefix, p);
  buf[p] = '_';
  memcpy(buf + p + 1, suffix, s + 1);
  return 1;
}

/* Binds every pointer of the table under the prefix; the others are set to
 * null. Returns how many the library had. */
static inline unsigned PylvexBindFunctions(PylvexFunctions* table, const char* prefix, PylvexResolveFn resolve,
                                           void* lib) {
  char name[128];
  unsigned bound = 0;
  void* fn;
  memset(table, 0, sizeof *table);
#define PYLVEX_BIND_ONE(suffix)                                                  \
  fn = PylvexFunctionName(name, sizeof name, prefix, #suffix) ? resolve(lib, name) : NULL; \
  memcpy(&table->suffix, &fn, sizeof fn);                                        \
  bound += fn != NULL;
  PYLVEX_FUNCTIONS(PYLVEX_BIND_ONE)
#undef PYLVEX_BIND_ONE
  return bound;
}

#endif /* BRIVO_PYLVEX_FUNCTIONS_H */
