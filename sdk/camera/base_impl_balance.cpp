// White balance and black balance as the camera object offers them: the
// temperature/tint and RGB-gain setters and getters, the initial gains, the
// black-balance offsets and the three one-shot requests.
//
// The pipeline side (modes, limits, tables, the requests the frame chain
// serves) is the balance code of the pipeline; the camera adds what only it
// knows: whether it is started, and the application's one-shot callbacks,
// which its notifications call once per request.
#include "camera/base_impl.h"
#include "pipeline/balance.h"

namespace brivo {

HRESULT BaseImpl::put_TempTint(int nTemp, int nTint) {
  return helper ? BalancePutTempTint(*helper, nTemp, nTint) : E_UNEXPECTED;
}

HRESULT BaseImpl::get_TempTint(int* nTemp, int* nTint) {
  return helper ? BalanceGetTempTint(*helper, nTemp, nTint) : E_UNEXPECTED;
}

HRESULT BaseImpl::put_WhiteBalanceGain(int aGain[3]) {
  return helper ? BalancePutWhiteBalanceGain(*helper, aGain) : E_UNEXPECTED;
}

HRESULT BaseImpl::get_WhiteBalanceGain(int aGain[3]) {
  return helper ? BalanceGetWhiteBalanceGain(*helper, aGain) : E_UNEXPECTED;
}

HRESULT BaseImpl::put_InitWBGain(unsigned short aGain[3]) {
  return helper ? BalancePutInitWBGain(*helper, aGain) : E_UNEXPECTED;
}

HRESULT BaseImpl::put_BlackBalance(unsigned short aSub[3]) {
  return helper ? BalancePutBlackBalance(*helper, aSub) : E_UNEXPECTED;
}

HRESULT BaseImpl::get_BlackBalance(unsigned short aSub[3]) {
  return helper ? BalanceGetBlackBalance(*helper, aSub) : E_UNEXPECTED;
}

// Each one-shot request stores the caller's callback once the camera is found
// started, before the mode and pipeline checks, so a refused request still
// replaces what an earlier one stored.

HRESULT BaseImpl::AwbInit(PylvexWhiteBalanceCallback fn, void* ctx) {
  if (!started.load() || !helper) return E_UNEXPECTED;
  {
    std::lock_guard<std::mutex> lock(callbackLock);
    callbacks.whiteBalance = fn;
    callbacks.whiteBalanceCtx = ctx;
  }
  return BalanceAwbInit(*helper, this);
}

HRESULT BaseImpl::AwbOnce(PylvexTempTintCallback fn, void* ctx) {
  if (Flags() & PYLVEX_FLAG_MONO) return E_NOTIMPL;
  if (!started.load() || !helper) return E_UNEXPECTED;
  {
    std::lock_guard<std::mutex> lock(callbackLock);
    callbacks.tempTint = fn;
    callbacks.tempTintCtx = ctx;
  }
  return BalanceAwbOnce(*helper, this);
}

HRESULT BaseImpl::AbbOnce(PylvexBlackBalanceCallback fn, void* ctx) {
  if (!started.load() || !helper) return E_UNEXPECTED;
  {
    std::lock_guard<std::mutex> lock(callbackLock);
    callbacks.blackBalance = fn;
    callbacks.blackBalanceCtx = ctx;
  }
  return BalanceAbbOnce(*helper, this);
}

}  // namespace brivo
