// Dark-field and flat-field correction control: the status and command
// coding of the two corrections and the start of a learning run. The frames
// of a run are added by the chain (chain.cpp, yuv_path.cpp). Each correction
// is guarded by its own lock: the flat field by the pipeline's flat-field
// mutex, the dark field by the mutex of its DarkField record.
#include <algorithm>
#include <mutex>

#include "base/log.h"
#include "base/result.h"
#include "pipeline/chain.h"
#include "pipeline/helper.h"

namespace brivo {

namespace {

// The top byte matches a frames command too, but the middle bytes are not zero, so IsFramesCommand
// rejects this value and the two cannot be confused.
constexpr uint32_t kDiscard = 0xFFFFFFFFu;
constexpr uint32_t kFramesCommand = 0xFF000000u;

// Accepts 0xFF000001 to 0xFF0000FF, a run length of 1 to 255 frames. 0xFF000000 fails on its zero
// low byte, 0xFF000100 on the mask.
bool IsFramesCommand(uint32_t command) { return (command & 0xFFFFFF00u) == kFramesCommand && (command & 0xFF) != 0; }

// The low byte is 0 without a result, 1 when on, 2 when present but off. The counts appear only
// during a run: 2 of 4 frames without an earlier result gives 0x40200, and with one switched on
// 0x40201.
uint32_t StatusValue(bool present, bool on, bool running, uint8_t frames, uint8_t counted) {
  uint32_t v = present ? (on ? 1u : 2u) : 0u;
  if (running) v |= (uint32_t{frames} << 16) | (uint32_t{counted} << 8);
  return v;
}

// The pipeline in use and its chain state, through a visitor over the two
// instances (the 8-bit one first).
template <typename F>
HRESULT WithPipeline(const PLHlperBase& helper, F&& f) {
  if (auto p8 = helper.Pipeline8()) return f(*p8);
  if (auto p16 = helper.Pipeline16()) return f(*p16);
  return E_UNEXPECTED;
}

// Changes the state under the dark-field mutex and only records that a notification is due. The
// early returns release the lock through the guard and notify nobody.
template <typename T>
HRESULT DfcCommand(PipeLine<T>& pl, uint32_t command) {
  ChainState<T>& st = *pl.chain;
  DarkField<T>& df = st.dark;
  bool notify = false;
  HRESULT hr = S_OK;
  {
    std::lock_guard<std::mutex> lock(df.mutex);
    // A raw dark frame or RGB dark planes count as a result, so either one allows switching on or
    // discarding.
    const bool present = df.valid || st.rgbDark.present;
    if (command == 0) {
      df.correcting = false;
    } else if (command == 1) {
      if (!present) return E_UNEXPECTED;
      df.correcting = true;
    } else if (command == kDiscard) {
      if (!present) return S_FALSE;
      df.correcting = false;
      df.valid = false;
      st.rgbDark.present = false;
      // With the length back at 0, the next StartDfc falls back to a single frame unless a frames
      // command comes first.
      st.dfcFramesToAverage = 0;
      df.frameCount = 0;
      notify = true;
    } else if (IsFramesCommand(command)) {
      // Only stores the length: StartDfc begins the run, and an existing result stays as it is.
      st.dfcFramesToAverage = static_cast<uint8_t>(command & 0xFF);
    } else {
      hr = E_INVALIDARG;
    }
  }
  // Called after the lock is released, because a callback that asks for the status takes the same
  // non-recursive mutex and would deadlock.
  if (notify && pl.cb.dfcDone) pl.cb.dfcDone(pl.cb.ctx);
  return hr;
}

// Uses the same coding as DfcCommand, but one ready flag covers raw and RGB gains, and the lock is
// the pipeline's.
template <typename T>
HRESULT FfcCommand(PipeLine<T>& pl, uint32_t command) {
  FlatField& ff = pl.chain->flat;
  bool notify = false;
  HRESULT hr = S_OK;
  {
    std::lock_guard<std::mutex> lock(pl.ffcMutex);
    if (command == 0) {
      ff.on = false;
    } else if (command == 1) {
      if (!ff.ready) return E_UNEXPECTED;
      ff.on = true;
    } else if (command == kDiscard) {
      if (!ff.ready) return S_FALSE;
      ff.on = false;
      ff.ready = false;
      ff.framesToAverage = 0;
      ff.framesCounted = 0;
      notify = true;
    } else if (IsFramesCommand(command)) {
      ff.framesToAverage = static_cast<uint8_t>(command & 0xFF);
    } else {
      hr = E_INVALIDARG;
    }
  }
  if (notify && pl.cb.ffcDone) pl.cb.ffcDone(pl.cb.ctx);
  return hr;
}

}  // namespace

HRESULT PLHlperBase::SetDfcStatus(uint32_t command) {
  BRIVO_TRACE("%s: %d", "PL_SetDfcStatus", static_cast<int32_t>(command));
  return WithPipeline(*this, [command](auto& pl) { return DfcCommand(pl, command); });
}

HRESULT PLHlperBase::SetFfcStatus(uint32_t command) {
  BRIVO_TRACE("%s: %d", "PL_SetFfcStatus", static_cast<int32_t>(command));
  return WithPipeline(*this, [command](auto& pl) { return FfcCommand(pl, command); });
}

HRESULT PLHlperBase::GetDfcStatus(uint32_t* status) const {
  if (!status) return E_POINTER;
  return WithPipeline(*this, [status](auto& pl) {
    auto& st = *pl.chain;
    // Held over all the reads, so the flags and counts describe one moment of the run.
    std::lock_guard<std::mutex> lock(st.dark.mutex);
    *status = StatusValue(st.dark.valid || st.rgbDark.present, st.dark.correcting, st.dark.capturing,
                          static_cast<uint8_t>(st.dark.targetCount), st.dark.frameCount);
    return S_OK;
  });
}

HRESULT PLHlperBase::GetFfcStatus(uint32_t* status) const {
  if (!status) return E_POINTER;
  return WithPipeline(*this, [status](auto& pl) {
    const FlatField& ff = pl.chain->flat;
    std::lock_guard<std::mutex> lock(pl.ffcMutex);
    *status = StatusValue(ff.ready, ff.on, ff.averaging, ff.framesToAverage, ff.framesCounted);
    return S_OK;
  });
}

HRESULT PLHlperBase::StartDfc() {
  return WithPipeline(*this, [](auto& pl) {
    auto& st = *pl.chain;
    std::lock_guard<std::mutex> lock(st.dark.mutex);
    if (st.dfcFramesToAverage == 0) st.dfcFramesToAverage = 1;
    st.dark.StartCaptureLocked(st.dfcFramesToAverage);  // counter 0, sums zeroed
    // The RGB sums are separate from the raw ones and need their own reset, or the previous run
    // would leak into the new mean.
    std::fill(st.rgbDark.sums.begin(), st.rgbDark.sums.end(), 0u);
    return S_OK;
  });
}

HRESULT PLHlperBase::StartFfc() {
  return WithPipeline(*this, [](auto& pl) {
    FlatField& ff = pl.chain->flat;
    std::lock_guard<std::mutex> lock(pl.ffcMutex);
    if (ff.framesToAverage == 0) ff.framesToAverage = 1;
    ff.framesCounted = 0;
    // Sums and counter restart together, since the mean depends on both. The ready and on flags
    // are left alone, so existing gains stay in force while the new run collects.
    std::fill(ff.sums.begin(), ff.sums.end(), 0u);
    ff.averaging = true;
    return S_OK;
  });
}

}  // namespace brivo
