/*
 * Checks each white or black balance request against the model, mode and arguments, then either
 * changes the pipeline's state or raises a flag for the frame chain to serve. White-balance
 * setters go through the PL_Set* functions, which change the gains under the settings mutex, then
 * rebuild the tables and record the values in the store. Black balance and the initial gains are
 * handed to the helper instead. The one-shot requests fill a completion slot before raising their
 * flag. Failed checks return an error code, and the order of the checks decides which one the
 * caller sees.
 */
#include "pipeline/balance.h"

#include <algorithm>
#include <mutex>

#include "formats/config_store.h"
#include "base/log.h"
#include "base/process.h"
#include "kernels/balance.h"

namespace brivo {

namespace {

bool Mono(const PLHlperBase& h) { return (h.flags & PYLVEX_FLAG_MONO) != 0; }

// Without a store, or with one that has no tree, the value is silently not recorded; the pipeline
// change made before the call still stands.
void PutStoreInt(ConfigStore* store, const char* key, int32_t value) {
  if (store && store->HasTree()) store->PutInt(key, value);
}

}  // namespace

// A helper without a store counts as temperature/tint mode, so the RGB-gain operations then return
// E_NOTIMPL.
bool TempTintMode(const PLHlperBase& helper) { return helper.store ? helper.store->WhiteBalanceMode() != 0 : true; }

// The tests run from the narrowest depth up, so a model flagged for both 10 and 12 bits gets 1024.
uint32_t BlackBalanceLimit(uint64_t f, uint8_t format) {
  if (!ModelHasWideRaw(f) || !IsWideFormat(format)) return 256;
  if (f & PYLVEX_FLAG_RAW10) return 1024;
  if (f & (PYLVEX_FLAG_RAW12 | PYLVEX_FLAG_GMCY12)) return 4096;
  if (f & PYLVEX_FLAG_RAW14) return 16384;
  return 65536;
}

void PL_SetWhiteBalanceTempTint(PipeLineBase* pl, int32_t temperature, int32_t tint) {
  if (!pl) return;
  BRIVO_TRACE("%s: %d, %d", "PL_SetWhiteBalanceTempTint", temperature, tint);
  {
    // Temperature, tint and the gains derived from them change under one lock, so a reader holding
    // the mutex never sees new settings with old gains. The range is not checked here;
    // BalancePutTempTint does that.
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    pl->settings.wbFirst = static_cast<uint32_t>(temperature);
    pl->settings.wbSecond = static_cast<uint32_t>(tint);
    TempTintToWhiteBalanceGain(temperature, tint, pl->gain);
  }
  pl->CalcWhiteBalanceLut();
  PutStoreInt(pl->store, "WhiteBalanceTemp", temperature);
  PutStoreInt(pl->store, "WhiteBalanceTint", tint);
}

void PL_SetWhiteBalanceGain(PipeLineBase* pl, const int32_t gains[3]) {
  if (!pl) return;
  BRIVO_TRACE("%s: %d, %d, %d", "PL_SetWhiteBalanceGain", gains[0], gains[1], gains[2]);
  int32_t v[3];
  // The clamp keeps the stored gain within 1..255: a request of 200 becomes 127, is held as 255
  // and reads back as 127.
  for (int c = 0; c < 3; ++c) v[c] = std::clamp(gains[c], -127, 127);
  {
    std::lock_guard<std::mutex> lock(pl->settingsMutex);
    for (int c = 0; c < 3; ++c) pl->gain[c] = v[c] + 128;
  }
  pl->CalcWhiteBalanceLut();
  PutStoreInt(pl->store, "WBGainR", v[0]);
  PutStoreInt(pl->store, "WBGainG", v[1]);
  PutStoreInt(pl->store, "WBGainB", v[2]);
}

HRESULT BalancePutTempTint(PLHlperBase& h, int32_t temperature, int32_t tint) {
  if (Mono(h) || !TempTintMode(h)) return E_NOTIMPL;
  if (temperature < 2000 || temperature > 15000 || tint < 200 || tint > 2500) return E_INVALIDARG;
  const std::shared_ptr<PipeLineBase> pl = h.Pipeline();
  if (!pl) return E_FAIL;
  PL_SetWhiteBalanceTempTint(pl.get(), temperature, tint);
  return S_OK;
}

HRESULT BalanceGetTempTint(PLHlperBase& h, int32_t* temperature, int32_t* tint) {
  if (Mono(h)) return E_NOTIMPL;
  // Either pointer may be null to skip that value; only two nulls are an error.
  if (!temperature && !tint) return E_POINTER;
  if (!TempTintMode(h)) return E_NOTIMPL;
  const std::shared_ptr<PipeLineBase> pl = h.Pipeline();
  if (!pl) return E_UNEXPECTED;
  const PipeLineSettings s = pl->SnapshotSettings();
  if (temperature) *temperature = static_cast<int32_t>(s.wbFirst);
  if (tint) *tint = static_cast<int32_t>(s.wbSecond);
  return S_OK;
}

HRESULT BalancePutWhiteBalanceGain(PLHlperBase& h, const int32_t gains[3]) {
  if (Mono(h)) return E_NOTIMPL;
  if (!gains) return E_POINTER;
  if (TempTintMode(h)) return E_NOTIMPL;
  const std::shared_ptr<PipeLineBase> pl = h.Pipeline();
  if (!pl) return E_FAIL;
  PL_SetWhiteBalanceGain(pl.get(), gains);
  return S_OK;
}

HRESULT BalanceGetWhiteBalanceGain(PLHlperBase& h, int32_t gains[3]) {
  if (Mono(h)) return E_NOTIMPL;
  if (!gains) return E_POINTER;
  if (TempTintMode(h)) return E_NOTIMPL;
  const std::shared_ptr<PipeLineBase> pl = h.Pipeline();
  if (!pl) return E_UNEXPECTED;
  // The lock keeps the three gains from one update together; subtracting 128 undoes the offset
  // added by the setter.
  std::lock_guard<std::mutex> lock(pl->settingsMutex);
  for (int c = 0; c < 3; ++c) gains[c] = pl->gain[c] - 128;
  return S_OK;
}

HRESULT BalancePutInitWBGain(PLHlperBase& h, const uint16_t gains[3]) {
  if (Mono(h)) return E_NOTIMPL;
  if (!gains) return E_POINTER;
  // The gains are kept in the helper, so this works without a pipeline check, and neither their
  // range nor the mode is tested.
  for (int c = 0; c < 3; ++c) h.initGain[c] = gains[c];
  h.ApplyWhiteBalanceGain();
  return S_OK;
}

HRESULT BalancePutBlackBalance(PLHlperBase& h, const uint16_t offsets[3]) {
  if (!offsets) return E_POINTER;
  // A monochrome model has one level, so three different offsets are refused.
  if (Mono(h) && (offsets[0] != offsets[1] || offsets[1] != offsets[2])) return E_INVALIDARG;
  const uint32_t limit = BlackBalanceLimit(h.flags, h.format);
  // The limit itself is accepted: with 256, an offset of 256 passes and 257 fails. At 65536 no
  // 16-bit offset can fail.
  for (int c = 0; c < 3; ++c)
    if (offsets[c] > limit) return E_INVALIDARG;
  return h.SetBlackBalance(offsets);
}

HRESULT BalanceGetBlackBalance(PLHlperBase& h, uint16_t offsets[3]) {
  if (!offsets) return E_POINTER;
  const std::shared_ptr<PipeLineBase> pl = h.Pipeline();
  if (!pl) return E_UNEXPECTED;
  const PipeLineSettings s = pl->SnapshotSettings();
  std::copy(s.blackBalance, s.blackBalance + 3, offsets);
  return S_OK;
}

HRESULT BalanceAwbInit(PLHlperBase& h, PylvexImplCallback* camera) {
  if (TempTintMode(h)) return E_NOTIMPL;
  // The slot is filled before the flag is raised, because the frame chain may serve the request
  // right away. It stays filled even if the missing pipeline then makes the call fail.
  h.SetAwbInitNotify(camera ? notify_thunks::WhiteBalance : nullptr, camera);
  const std::shared_ptr<PipeLineBase> pl = h.Pipeline();
  if (!pl) return E_UNEXPECTED;
  BRIVO_TRACE("%s", "PL_AwbInit");
  if (pl->colour) pl->wbInitRequest.store(true);
  return S_OK;
}

HRESULT BalanceAwbOnce(PLHlperBase& h, PylvexImplCallback* camera) {
  if (!TempTintMode(h)) return E_NOTIMPL;
  h.SetAwbOnceNotify(camera ? notify_thunks::TempTint : nullptr, camera);
  const std::shared_ptr<PipeLineBase> pl = h.Pipeline();
  if (!pl) return E_UNEXPECTED;
  BRIVO_TRACE("%s", "PL_AwbOnce");
  // This is the same flag BalanceAwbInit raises; the mode check lets only one of the two through
  // for a given helper mode.
  if (pl->colour) pl->wbInitRequest.store(true);
  return S_OK;
}

HRESULT BalanceAbbOnce(PLHlperBase& h, PylvexImplCallback* camera) {
  h.SetAbbOnceNotify(camera ? notify_thunks::BlackBalance : nullptr, camera);
  const std::shared_ptr<PipeLineBase> pl = h.Pipeline();
  if (!pl) return E_UNEXPECTED;
  BRIVO_TRACE("%s", "PL_AbbOnce");
  // Being a flag and not a counter, repeated requests before the next frame merge into one.
  pl->bbInitRequest.store(true);
  return S_OK;
}

}  // namespace brivo
