/*
 * Drives a CMOS camera whose frames pass through the 2630 chip: vendor requests stop, format and
 * restart the stream, a register table sets up the chip, and the model's hooks load the sensor.
 * InitSensorMode is the load shared by opening and resolution switches, while WriteSensorRoi runs
 * its own stop, format and load sequence for a window. OnGrabPacket joins the bulk blocks into a
 * frame, following the plan kept in the GrabContext. A failed window or resolution step stores its
 * result in lastWindow_ and marks the region pending.
 */
#include "models/c2630/c2630.h"

#include <algorithm>
#include <cstring>

#include "base/clock.h"
#include "base/log.h"

namespace brivo {

namespace {
constexpr uint8_t kIn = 1, kOut = 0;
constexpr uint8_t kReqSystemInit = 1, kReqFormat = 17, kReqFini = 23, kReqBulkStop = 55, kReqWrite2630 = 81;
// The stream did not stop within the bulk-stop queries.
constexpr HRESULT kBulkStopTimeout = static_cast<HRESULT>(0x800705B4);
}  // namespace

C2630::C2630(const uint8_t* resolution, uint32_t block, uint8_t bulkEndpoint, const PylvexModel* record, const char* id,
             uint32_t transferSlots, const Steps2630& steps)
    : CCmos(resolution, block, bulkEndpoint, record, id, transferSlots, 1),
      steps_(steps),
      table_(Make2630Table(steps.table275A)) {}

// An index at or beyond model->preview falls back to 0, so the result can index model->res.
// Without a model the answer is 0 as well, and so are both sizes.
uint8_t C2630::Resolution() const {
  const uint8_t r = CurrentResolution();
  return model && r < model->preview ? r : 0;
}
uint16_t C2630::ResWidth(uint8_t index) const { return model ? static_cast<uint16_t>(model->res[index].width) : 0; }
uint16_t C2630::ResHeight(uint8_t index) const { return model ? static_cast<uint16_t>(model->res[index].height) : 0; }

// ---- chip requests -------------------------------------------------------------

HRESULT C2630::bSystemInit(uint8_t mode) {
  // Modes 0 and 1 send nothing. S_FALSE is not negative, so callers that test hr < 0 carry on.
  if (mode <= 1) return S_FALSE;
  BRIVO_TRACE("%s: %hhu", "bSystemInit", mode);
  const int32_t r = VenReq({kOut, kReqSystemInit, mode, 15}, nullptr, 0);
  if (r < 0) return r;
  // An early revision gets a fixed pause chosen by mode. A later one waits only on mode 4, by
  // asking the chip whether its stream has stopped.
  if (EarlyRevision()) {
    SleepMs(mode == 2 ? 20 : mode == 3 ? 10 : mode == 4 ? 150 : 0);
    return S_OK;
  }
  if (mode == 4) return WaitBulkStop();
  return S_OK;
}

HRESULT C2630::WaitBulkStop() {
  // Each query sleeps 10 ms first, so 100 unanswered tries take at least a second. A failed
  // request reads as 0 and uses up one try.
  for (uint32_t i = 0; i < kBulkStopTries; ++i)
    if (bIsBulkStop() == 1) return S_OK;
  BRIVO_ERROR("%s: the bulk stream did not stop", "bIsBulkStop");
  return kBulkStopTimeout;
}

void C2630::bSysFini() {
  BRIVO_TRACE("%s", "bSysFini");
  VenReq({kOut, kReqFini, 0, 0}, nullptr, 0);
  if (EarlyRevision())
    SleepMs(150);
  else
    WaitBulkStop();
}

uint8_t C2630::bIsBulkStop() {
  BRIVO_TRACE("%s: <--", "bIsBulkStop");
  SleepMs(10);
  uint8_t state = 0;
  if (VenReq({kIn, kReqBulkStop, 0, 0}, &state, 1) < 1) return 0;
  BRIVO_TRACE("%s: -->, %hhu", "bIsBulkStop", state);
  return state;
}

HRESULT C2630::Set2630Format(uint16_t width, uint16_t height) {
  BRIVO_TRACE("%s: %hu, %hu", "Set2630Format", width, height);
  const int32_t r = VenReq({kOut, kReqFormat, width, height}, nullptr, 0);
  if (EarlyRevision()) SleepMs(20);
  if (r < 0) BRIVO_ERROR("%s: %d", "Set2630Format", r);
  return r < 0 ? r : S_OK;
}

HRESULT C2630::bWrite2630(uint16_t reg, uint16_t value) {
  BRIVO_TRACE("%s: %hu, %hu", "bWrite2630", reg, value);
  // The value goes ahead of the register here, the reverse of the parameter order.
  const int32_t r = VenReq({kOut, kReqWrite2630, value, reg}, nullptr, 0);
  return r < 0 ? r : S_OK;
}

HRESULT C2630::Write2630Table() {
  for (uint32_t i = 0; i < k2630TableEntries; ++i) {
    const uint16_t reg = table_.words[2 * i], value = table_.words[2 * i + 1];
    // A pause entry carries milliseconds in place of a register value; the table ends with one of
    // 10 ms. Order matters, because registers such as 0x276C are written 1 and then 0.
    if (reg == kTablePause) {
      SleepMs(value);
      continue;
    }
    const HRESULT hr = bWrite2630(reg, value);
    if (hr < 0) return hr;
  }
  return S_OK;
}

// The chip takes one byte per register: 0x1234 puts 0x34 in reg and 0x12 in reg + 1.
void C2630::Write2630Word(uint16_t reg, uint16_t value16) {
  bWrite2630(reg, value16 & 0xFF);
  bWrite2630(static_cast<uint16_t>(reg + 1), value16 >> 8);
}

// ---- frame blocks ----------------------------------------------------------------

bool C2630::OnGrabPacket(GrabContext* ctx, uint32_t slot, void*) {
  // k is the 1-based number of the block being judged. Only accepted blocks are counted, so a
  // refused one leaves k unchanged.
  const uint32_t k = ctx->blocksRead.load() + 1;
  // Kinds with bit 4 or 8 end in a remainder and then an empty transfer. For 232 bytes in blocks
  // of 64 the count is 5: block 4 expects 40 bytes and block 5 expects 0.
  const bool tailEmpty = (ctx->schemeKind & (4 | 8)) != 0;
  uint32_t expected = ctx->blockLength;
  if (tailEmpty) {
    if (k == ctx->blockCount - 1)
      expected = ctx->lastLength;
    else if (k == ctx->blockCount)
      expected = 0;
  } else if (k == ctx->blockCount) {
    // In the other kinds the final transfer itself carries lastLength, which is 0 when the frame
    // is a whole number of blocks.
    expected = ctx->lastLength;
  }
  const int32_t got = ctx->slotLengths[slot];
  // A negative length marks a failed transfer. It counts as 0 bytes, but fits stays false, so it
  // cannot pass for the expected empty block.
  const uint32_t received = got < 0 ? 0 : static_cast<uint32_t>(got);
  // Nothing may land beyond the frame, whatever the device sends.
  const bool fits = got >= 0 && static_cast<uint64_t>(ctx->schemeCounter) + received <= ctx->totalLength;
  if (fits && received == expected) {
    const uint32_t n = ctx->blocksRead.fetch_add(1) + 1;
    if (received) std::memcpy(ctx->buffer + ctx->schemeCounter, blocks[slot], received);
    ctx->schemeCounter += received;
    BRIVO_TRACE("%s: ok, nReaded = %u, nLength = %u, nBytesReturned = %u", "OnGrabPacket", n, expected, received);
    return true;
  }
  const bool lastWithData = (ctx->schemeKind & 2) != 0 ? k == ctx->blockCount : k == ctx->blockCount - 1;
  // The last data block may come up to 32 bytes short: with 40 expected, 8 is accepted and 7 is
  // refused.
  if (fits && lastWithData && expected > 0 && received < expected && received + 32 >= expected) {
    const uint32_t n = ctx->blocksRead.fetch_add(1) + 1;
    const bool hadKind2 = (ctx->schemeKind & 2) != 0;
    // Adding 8 switches the plan to one with an empty closing transfer. Kind 2 had none, so it
    // gains two blocks, the missing bytes and the empty end; the others gain only the first.
    ctx->schemeKind += 8;
    ctx->blockCount += hadKind2 ? 2 : 1;
    if (hadKind2)
      BRIVO_TRACE("%s: BlockNumsAll + 2 = %u", "OnGrabPacket", ctx->blockCount);
    else
      BRIVO_TRACE("%s: BlockNumsAll + 1 = %u", "OnGrabPacket", ctx->blockCount);
    // The next block must bring exactly the shortfall, so 40 expected and 8 received leave 32.
    ctx->lastLength = expected - received;
    if (received) std::memcpy(ctx->buffer + ctx->schemeCounter, blocks[slot], received);
    ctx->schemeCounter += received;
    BRIVO_TRACE("%s: ok, nReaded = %u, nLength = %u, nBytesReturned = %u, lastBlockBytes = %u", "OnGrabPacket", n,
                expected, received, ctx->lastLength);
    return true;
  }
  BRIVO_ERROR("%s: bad, nReaded = %u, nLength = %u, nBytesReturned = %u", "OnGrabPacket", k, expected,
              static_cast<uint32_t>(got));
  return false;
}

int32_t C2630::ReadFrame(uint8_t* buffer, uint32_t width, uint32_t height, const RoiRect* region,
                         const std::atomic<uint8_t>* running, uint32_t timeoutMs) {
  // The product is formed in 64 bits so that it cannot wrap before the UINT32_MAX check. A
  // non-empty region replaces the full size: 640 x 480 asks for 307200 bytes.
  uint64_t total = static_cast<uint64_t>(width) * height;
  if (region && region->right > region->left && region->bottom > region->top)
    total = static_cast<uint64_t>(region->right - region->left) * static_cast<uint64_t>(region->bottom - region->top);
  if (total == 0 || total > UINT32_MAX) return 0;
  return UsbGrabFrame(buffer, running, blockLength, static_cast<uint32_t>(total), timeoutMs, 0, nullptr);
}

// ---- sequences -----------------------------------------------------------------------

HRESULT C2630::PollIdentity() {
  const uint32_t start = MonotonicMs();
  for (;;) {
    uint16_t v = 0;
    // A failed read is treated like a wrong identity and tried again until kChipPollMs has passed.
    if (ReadSensor(steps_.identity.reg, &v) >= 0 && (v & steps_.identity.mask) == steps_.identity.value) return S_OK;
    SleepMs(50);
    // The unsigned difference stays correct when the millisecond counter wraps.
    if (MonotonicMs() - start > kChipPollMs) {
      BRIVO_ERROR("%s: no sensor identity", "InitSensorMode");
      return kChipTimeout;
    }
  }
}

// The sensor tables wait until the identity matches, and the timing follows them, using the full
// size of the current resolution with its origin at 0, 0.
HRESULT C2630::InitSensorMode() {
  const uint8_t i = Resolution();
  const uint16_t w = ResWidth(i), h = ResHeight(i);
  HRESULT hr = Set2630Format(w, h);
  if (hr < 0) return hr;
  bSystemInit(2);
  if ((hr = Write2630Table()) < 0) return hr;
  if ((hr = PollIdentity()) < 0) return hr;
  if ((hr = WriteSensorTables()) < 0) return hr;
  WriteSensorTiming(w, h, 0, 0);
  return FinalWrites(Stage::kInit);
}

HRESULT C2630::OpenCamera(uint8_t index) {
  if (!model || index >= model->preview) return E_INVALIDARG;
  if (Helper()) Helper()->InitPipeLineStep1(index, ResWidth(index), ResHeight(index));
  return InitSensorMode();
}

void C2630::ReapplyGainAndRestart(Stage stage) {
  if (port2630_) port2630_->ReapplyExpoAGain();
  FinalWrites(stage);
}

HRESULT C2630::WriteSensorRoi(const RoiRect& rect) {
  const uint8_t i = Resolution();
  RoiRect r = rect;
  // An all-zero rectangle means the full frame of the current resolution.
  if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) r = RoiRect{0, 0, ResWidth(i), ResHeight(i)};
  const auto w = static_cast<uint16_t>(r.right - r.left), h = static_cast<uint16_t>(r.bottom - r.top);
  // A failed step leaves the window pending, so the grabber's next region
  // step runs the whole set-up again instead of leaving the stream stopped.
  auto fail = [&](const char* what, HRESULT hr) {
    BRIVO_ERROR("%s: %s, %08x", "WriteSensorRoi", what, static_cast<unsigned>(hr));
    lastWindow_ = hr;
    MarkRoiPending();
    return hr;
  };
  HRESULT hr = bSystemInit(4);
  if (hr < 0) return fail("stream stop", hr);
  if (steps_.pauseAfterStopMs) SleepMs(steps_.pauseAfterStopMs);
  if ((hr = Set2630Format(w, h)) < 0) return fail("frame format", hr);
  bSystemInit(2);
  Write2630Table();
  if (steps_.pollInWindowWrite && (hr = PollIdentity()) < 0) return fail("sensor identity", hr);
  WriteSensorTables();
  // At a resolution width of 1280, a window from 400 to 1040 starts at 240 when counted from the
  // right, else at 400.
  const uint16_t x =
      steps_.originFromRight ? static_cast<uint16_t>(ResWidth(i) - r.right) : static_cast<uint16_t>(r.left);
  WriteSensorTiming(w, h, x, static_cast<uint16_t>(r.top));
  ReapplyGainAndRestart(Stage::kWindow);
  lastWindow_ = S_OK;
  return bSystemInit(3);
}

void C2630::SetResolution(uint8_t index, bool) {
  if (!model || index == CurrentResolution() || index >= model->preview) return;
  // The index is stored before the load because InitSensorMode takes its frame size from the
  // current resolution.
  if (Helper()) Helper()->StoreResolutionIndex(index);
  HRESULT hr = bSystemInit(4);
  if (steps_.earlyPauseAfterStop && EarlyRevision()) SleepMs(steps_.earlyPauseAfterStop);
  // A failed stop skips the load and takes the same failure path as a failed load.
  if (hr >= 0) hr = InitSensorMode();
  if (hr < 0) {
    // No restart on a failed load: the window stays pending, so the grabber's
    // next region step loads the sensor again and restarts the stream.
    BRIVO_ERROR("%s: %08x", "SetResolution", static_cast<unsigned>(hr));
    lastWindow_ = hr;
    MarkRoiPending();
    return;
  }
  ReapplyGainAndRestart(Stage::kResolution);
  bSystemInit(3);
}

uint32_t C2630::GetMaxFrameRate(uint32_t resolution) { return resolution < 3 ? steps_.frameRates[resolution] : 1; }

void C2630::SwitchSamplingMode(uint8_t skip) {
  // Only a change between zero and non-zero counts, so going from 1 to 2 does nothing.
  if (!Helper() || (skip != 0) == (Helper()->SamplingMode() != 0)) return;
  Helper()->StoreSamplingMode(skip);
  // At resolution 0, or with the device closed, the mode is only stored.
  if (Resolution() == 0 || !IsOpen()) return;
  Helper()->SelectFaultPointsForSize();
  MarkRoiPending();
}

void C2630::Close() {
  // The state is read before closing, since IsOpen is asked about the device as it was.
  const bool early = EarlyRevision() && IsOpen();
  CUsb::Close();
  if (early && steps_.earlyClosePauseMs) SleepMs(steps_.earlyClosePauseMs);
}

}  // namespace brivo
