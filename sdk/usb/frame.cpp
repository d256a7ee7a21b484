// Frame transfer: a raw frame arrives on the bulk IN endpoint as a run of
// fixed-length blocks ended by one shorter block (possibly zero bytes). Several
// transfers stay in flight; each completion places its block and hands the
// slot the next one. A frame is read on the thread that calls UsbGrabFrame
// (the grabber thread while streaming, the fill-buffer thread for a still
// grab); its completions run inside whatever event handling reaches them,
// that call's or another thread's on the same context (the event thread's
// pipe read), one at a time under the completion lock. Other threads only
// clear the running flag the reader polls (a stop); the transfer lock guards
// the slots' hand-out.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/frame_block.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/process.h"
#include "usb/cusb.h"

namespace brivo {

void GrabCallback(usb::Transfer* t);
void SubmitTransfer(CUsb* dev, GrabContext* ctx);

namespace {

uint32_t SlotCount(const CUsb* dev) {
  uint32_t n = 0;
  while (n < kMaxTransfers && dev->transfers[n]) ++n;
  return n;
}

bool AnyPending(const GrabContext* ctx, uint32_t slots) {
  for (uint32_t i = 0; i < slots; ++i)
    if (ctx->pending[i].load() != 0) return true;
  return false;
}

void SetDoneIfIdle(GrabContext* ctx, uint32_t slots) {
  if (!AnyPending(ctx, slots)) ctx->done.store(1);
}

// A status still collecting (positive) becomes the failure; one that has
// failed already keeps its first failure.
void Fail(GrabContext* ctx, int32_t status) {
  int32_t s = ctx->status.load();
  while (s > 0 && !ctx->status.compare_exchange_weak(s, status)) {
  }
}

}  // namespace

// The 2630 family's block rule.
void Calc2630(GrabContext* ctx) {
  const uint32_t rem = ctx->totalLength % ctx->blockLength;
  ctx->lastLength = rem;
  ctx->schemeCounter = 0;
  if (rem == 0) {
    ctx->blockCount = ctx->totalLength / ctx->blockLength + 1;
    ctx->schemeKind = 1;
    BRIVO_TRACE("%s: a, BlockNumsAll = %u", "Calc2630", ctx->blockCount);
  } else if (rem % 0x4000 == 0) {
    ctx->blockCount = ctx->totalLength / ctx->blockLength + 1;
    ctx->schemeKind = 2;
    BRIVO_TRACE("%s: b, BlockNumsAll = %u", "Calc2630", ctx->blockCount);
  } else {
    ctx->blockCount = ctx->totalLength / ctx->blockLength + 2;
    ctx->schemeKind = 4;
    BRIVO_TRACE("%s: c, BlockNumsAll = %u", "Calc2630", ctx->blockCount);
  }
}

HRESULT CUsb::bOpenDevice(bool systemInit) {
  HRESULT hr = OpenInternalHandle();
  if (!deviceHandle) return hr < 0 ? hr : E_FAIL;
  if (claimResult == usb::kErrorBusy) {
    // Another handle (another program, or this one's second open) holds the
    // camera: its frames are not ours to read.
    BRIVO_ERROR("%s: interface busy, %d", "bOpenDevice", claimResult);
    CloseInternalHandle();
    return E_ACCESSDENIED;
  }
  const uint32_t slots = std::max<uint32_t>(1, transferCount);
  for (uint32_t i = 0; i < slots; ++i) {
    transfers[i] = deviceHandle->AllocTransfer();
    if (!transfers[i]) {
      FreeSlots();
      CloseInternalHandle();
      return E_OUTOFMEMORY;
    }
  }
  const bool zeroCopy = UsbZeroCopySupported && UsbZeroCopyEnabled.load() && blockLength != 0 && blockLength % 512 == 0;
  for (uint32_t i = 0; i < slots; ++i) {
    if (zeroCopy) {
      blocks[i] = deviceHandle->DevMemAlloc(blockLength);
      if (blocks[i]) {
        blockIsDeviceMemory[i] = true;
        BRIVO_TRACE("%s: devmem[%d] = %p, size = %u", "bOpenDevice", static_cast<int>(i), static_cast<void*>(blocks[i]),
                    blockLength);
        continue;
      }
    }
    const size_t size = (std::max<size_t>(blockLength, 1) + 1023) / 1024 * 1024;
    blocks[i] = static_cast<uint8_t*>(AllocFrameBlock(size));
    if (!blocks[i]) {
      FreeSlots();
      CloseInternalHandle();
      return E_OUTOFMEMORY;
    }
  }
  if (!systemInit) return S_OK;
  static constexpr uint8_t kModes[] = {1, 0, 1};
  for (uint8_t mode : kModes) {
    hr = bSystemInit(mode);
    if (hr < 0) return hr;
  }
  return S_OK;
}

void SubmitTransfer(CUsb* dev, GrabContext* ctx) {
  std::lock_guard<std::mutex> l(dev->transferLock);
  const uint32_t slots = SlotCount(dev);
  for (uint32_t i = 0; i < slots; ++i) {
    if (ctx->blocksSubmitted.load() >= ctx->blockCount || ctx->status <= 0) break;
    int32_t expected = 0;
    if (!ctx->pending[i].compare_exchange_strong(expected, 1)) continue;
    const uint32_t block = ctx->blocksSubmitted.fetch_add(1);
    ctx->slotRecords[i].block = block;
    if (block >= ctx->blockCount) {
      ctx->pending[i].store(0);
      break;
    }
    BRIVO_TRACE("%s: i = %u, pctx = %p, nReading = %u, fctx = %p", "submit_transfer", i,
                static_cast<void*>(&ctx->slotRecords[i]), block, static_cast<void*>(ctx));
    usb::Transfer* t = dev->transfers[i].get();
    t->endpoint = static_cast<uint8_t>(0x80 | dev->endpoint);
    t->buffer = dev->blocks[i];
    t->length = static_cast<int>(ctx->transferLength);
    t->timeoutMs = ctx->timeout;
    t->callback = &GrabCallback;
    t->userData = &ctx->slotRecords[i];
    if (const int32_t pause = SlowGrabMs.load(std::memory_order_relaxed); pause >= 0) SleepMs(pause);
    const int r = t->Submit();
    if (r < 0) {
      BRIVO_ERROR("%s: ret = %d", "submit_transfer", r);
      ctx->pending[i].store(0);
      SetDoneIfIdle(ctx, slots);
      if (r == usb::kErrorNoDevice) {
        ctx->status = -3;
      } else {
        ctx->pipeResetNeeded = 1;
        Fail(ctx, 0);
      }
      break;
    }
  }
}

namespace {

// Marks a completion of the context as running until it returns: the frame
// read waits for it before its context goes.
class InCallback {
 public:
  explicit InCallback(GrabContext* ctx) : ctx_(ctx) { ctx_->inCallback.fetch_add(1); }
  ~InCallback() { ctx_->inCallback.fetch_sub(1); }
  InCallback(const InCallback&) = delete;
  InCallback& operator=(const InCallback&) = delete;

 private:
  GrabContext* ctx_;
};

}  // namespace

void GrabCallback(usb::Transfer* t) {
  auto* rec = static_cast<SlotRecord*>(t->userData);
  GrabContext* ctx = rec->context;
  // Counted before the slot is marked free, so a drain that sees no slot
  // pending also sees this completion.
  const InCallback running(ctx);
  CUsb* dev = ctx->device;
  std::lock_guard<std::mutex> completion(dev->completionLock);
  const uint32_t slot = rec->slot;
  const uint32_t slots = SlotCount(dev);
  BRIVO_TRACE("%s: <--", "grab_callback");
  BRIVO_TRACE("%s: status = %u, length = %d, i = %u, nReading = %u,%u, nReaded = %u", "grab_callback",
              static_cast<unsigned>(t->status), t->actualLength, slot, ctx->blocksSubmitted.load(), rec->block,
              ctx->blocksRead.load());
  ctx->pending[slot].store(0);

  switch (t->status) {
    case usb::TransferStatus::kNoDevice:
      ctx->status = -3;
      break;
    case usb::TransferStatus::kStall:
      ctx->pipeResetNeeded = 1;
      break;
    case usb::TransferStatus::kCompleted:
      if (rec->block != ctx->blocksRead.load() && ctx->status > 0)
        BRIVO_ERROR("%s: bad order, %u, %u", "grab_callback", ctx->blocksRead.load(), rec->block);
      break;
    case usb::TransferStatus::kTimedOut:
    case usb::TransferStatus::kCancelled:
      // Nothing came in time, or the call is ending: the frame's wait limit
      // decides (0, or -6 in trigger mode), not the restart rule.
      return;
    default:
      break;
  }
  if (ctx->blocksRead.load() >= ctx->blockCount) {
    // The frame is whole already: a late completion (a cancelled transfer)
    // must not spoil it.
    SetDoneIfIdle(ctx, slots);
    return;
  }
  if (!ctx->running->load()) Fail(ctx, -2);
  if (ctx->status <= 0) {
    SetDoneIfIdle(ctx, slots);
    BRIVO_TRACE("%s: -->, errcode = %d", "grab_callback", ctx->status.load());
    return;
  }

  ctx->slotLengths[slot] = t->actualLength;
  // Only a completed transfer carries a block; a timed-out or failed one with
  // no bytes is not the zero-length end of the frame.
  const bool accepted = t->status == usb::TransferStatus::kCompleted && dev->OnGrabPacket(ctx, slot, ctx->extra);
  if (accepted) {
    if (ctx->blocksRead.load() == ctx->blockCount) {
      ctx->done.store(1);
      BRIVO_TRACE("%s: -->, completed", "grab_callback");
      return;
    }
    SubmitTransfer(dev, ctx);
    BRIVO_TRACE("%s: -->", "grab_callback");
    return;
  }

  if (*ctx->retryCounter >= static_cast<int32_t>(ctx->retryLimit)) {
    BRIVO_ERROR("%s: retry give up: %d >= %d", "grab_callback", *ctx->retryCounter,
                static_cast<int32_t>(ctx->retryLimit));
    Fail(ctx, 0);
    SetDoneIfIdle(ctx, slots);
    return;
  }
  // Restart: the device begins a new frame, so the transfers still in flight
  // become its first blocks.
  BRIVO_TRACE("%s: retry = %d", "grab_callback", *ctx->retryCounter);
  ++*ctx->retryCounter;
  {
    std::lock_guard<std::mutex> l(dev->transferLock);
    ctx->blocksSubmitted.store(0);
    ctx->blocksRead.store(0);
    if (dev->blockScheme2630) Calc2630(ctx);
    uint32_t inFlight = 0;
    uint32_t minBlock = UINT32_MAX;
    for (uint32_t i = 0; i < slots; ++i)
      if (ctx->pending[i].load()) {
        ++inFlight;
        minBlock = std::min(minBlock, ctx->slotRecords[i].block);
      }
    ctx->blocksSubmitted.store(inFlight);
    BRIVO_TRACE("%s: nReading = %d, nMinReading = %u", "grab_callback", static_cast<int>(inFlight), minBlock);
    if (inFlight > ctx->blockCount) {
      Fail(ctx, 0);
      SetDoneIfIdle(ctx, slots);
      BRIVO_ERROR("%s: -->, bad nReading = %u > %u", "grab_callback", inFlight, ctx->blockCount);
      return;
    }
    for (uint32_t i = 0; i < slots; ++i) {
      if (ctx->pending[i].load()) {
        ctx->slotRecords[i].block -= minBlock;
        BRIVO_TRACE("%s: pending = %u, nReading = %d", "grab_callback", i, static_cast<int>(ctx->slotRecords[i].block));
      } else {
        BRIVO_TRACE("%s: not pending = %u", "grab_callback", i);
      }
    }
  }
  SubmitTransfer(dev, ctx);
}

bool CUsb::OnGrabPacket(GrabContext* ctx, uint32_t slot, void*) {
  const uint32_t block = ctx->slotRecords[slot].block;
  const uint32_t expected = block + 1 == ctx->blockCount ? ctx->lastLength : ctx->blockLength;
  const int32_t actual = ctx->slotLengths[slot];
  if (actual < 0 || static_cast<uint32_t>(actual) != expected) {
    BRIVO_ERROR("%s: bad, nReaded = %u, nLength = %u, nBytesReturned = %u", "OnGrabPacket", ctx->blocksRead.load() + 1,
                expected, static_cast<uint32_t>(actual));
    return false;
  }
  // Each block goes to its own place, whatever order the completions come in.
  const uint64_t offset = static_cast<uint64_t>(ctx->blockLength) * block;
  if (offset + expected > ctx->totalLength) {
    BRIVO_ERROR("%s: bad, block %u beyond the frame", "OnGrabPacket", block);
    return false;
  }
  if (expected) std::memcpy(ctx->buffer + offset, blocks[slot], expected);
  const uint32_t n = ctx->blocksRead.fetch_add(1) + 1;
  BRIVO_TRACE("%s: ok, nReaded = %u, nLength = %u, nBytesReturned = %u", "OnGrabPacket", n, expected,
              static_cast<uint32_t>(actual));
  return true;
}

int32_t CUsb::UsbGrabFrame(uint8_t* buffer, const std::atomic<uint8_t>* running, uint32_t blockLen,
                           uint32_t totalLength, uint32_t timeoutMs, uint32_t blockCountOrZero, void* extra) {
  const uint32_t slots = SlotCount(this);
  if (!deviceHandle || !usbContext || slots == 0 || !buffer || !running) return 0;
  // Every transfer lands in a slot buffer of blockLength bytes.
  if (blockLen == 0 || blockLen > blockLength) {
    BRIVO_ERROR("%s: bad block length %u (slots hold %u)", "UsbGrabFrame", blockLen, blockLength);
    return 0;
  }
  const uint32_t start = MonotonicMs();
  const bool noPacket = noPacketTimeout != 0 && noPacketTimeout < timeoutMs && triggerMode != 0;
  const uint32_t wait = noPacket ? noPacketTimeout : timeoutMs;
  const int32_t timeoutStatus = noPacket ? -6 : 0;

  int32_t retries = 0;
  int32_t slotLengths[kMaxTransfers] = {};
  GrabContext ctx;
  ctx.device = this;
  ctx.buffer = buffer;
  ctx.totalLength = totalLength;
  ctx.blockLength = blockLen;
  ctx.slotLengths = slotLengths;
  ctx.running = running;
  ctx.timeout = wait;
  ctx.retryCounter = &retries;
  ctx.retryLimit = get_Field() * (blockScheme2630 ? 3u : 1u);
  ctx.transferLength = blockLen;
  ctx.extra = extra;
  const uint32_t plainCount = totalLength / blockLen + 1;
  if (blockScheme2630) {
    Calc2630(&ctx);
  } else {
    ctx.blockCount = blockCountOrZero ? blockCountOrZero : plainCount;
    ctx.lastLength = totalLength % blockLen;
  }
  if (ctx.blockCount == 0 || (!blockScheme2630 && ctx.blockCount > plainCount)) {
    BRIVO_ERROR("%s: bad block count %u", "UsbGrabFrame", ctx.blockCount);
    return 0;
  }
  for (uint32_t i = 0; i < kMaxTransfers; ++i) ctx.slotRecords[i] = {&ctx, i, 0};

  SubmitTransfer(this, &ctx);
  for (;;) {
    if (!running->load()) {
      Fail(&ctx, -2);
      break;
    }
    if (ctx.status <= 0 || ctx.done.load()) break;
    usbContext->HandleEvents(250, &ctx.done);
    SendDeferredRequests();
    if (ctx.status <= 0 || ctx.done.load()) break;
    if (wait != 0 && MonotonicMs() - start >= wait) {
      Fail(&ctx, timeoutStatus);
      break;
    }
  }

  for (uint32_t i = 0; i < slots; ++i)
    if (ctx.pending[i].load()) transfers[i]->Cancel();
  // Drain: nothing of this call may stay in flight or still run, the context
  // and the frame buffer the blocks go to end with it. A cancelled transfer
  // always completes, here or in another thread's event handling.
  for (int round = 0; AnyPending(&ctx, slots) || ctx.inCallback.load() != 0; ++round) {
    if (round == 40) BRIVO_ERROR("%s: transfers are slow to drain", "UsbGrabFrame");
    if (AnyPending(&ctx, slots)) {
      // Short steps: another thread may be the one that handles them.
      usbContext->HandleEvents(50, nullptr);
      for (uint32_t i = 0; i < slots; ++i)
        if (ctx.pending[i].load()) transfers[i]->Cancel();
    } else {
      std::this_thread::yield();
    }
  }
  ctx.done.store(1);
  SendDeferredRequests();
  if (ctx.blocksRead.load() != ctx.blockCount) Fail(&ctx, 0);  // never a partial frame as whole

  if (ctx.pipeResetNeeded && ctx.status >= 0) {
    SleepMs(10);
    BRIVO_ERROR("%s", "ResetPipe");
    deviceHandle->ClearHalt(static_cast<uint8_t>(0x80 | endpoint));
    SleepMs(10);
  }
  return ctx.status.load();
}

int32_t ReadFrameBlocks(CUsb* dev, uint8_t* buffer, uint32_t rowBytes, uint32_t rows,
                        const std::atomic<uint8_t>* running, uint32_t timeoutMs) {
  const uint64_t total = static_cast<uint64_t>(rowBytes) * rows;
  const uint64_t block = rowBytes == 4096 ? 0x10000u : static_cast<uint64_t>(rowBytes) * 64;
  if (total > UINT32_MAX || block > UINT32_MAX) return 0;
  return dev->UsbGrabFrame(buffer, running, static_cast<uint32_t>(block), static_cast<uint32_t>(total), timeoutMs, 0,
                           nullptr);
}

}  // namespace brivo
