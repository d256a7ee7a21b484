/*
 * One shared table, filled on first use; callers may replace entries.
 */
#include "win_uvc_ops.h"

WinUvcOps systemUvcOps() { return {&::CoCreateInstance, &::CreateBindCtx, &::MkParseDisplayName, &::Sleep}; }

WinUvcOps& winUvcOps() {
  static WinUvcOps ops = systemUvcOps();
  return ops;
}
