/*
 * Drives the FPGA registers of a CCD camera and puts its interlaced bulk blocks back into image
 * order. LoadTimingTable replaces run-time markers in the table steps and passes them to one of
 * the two masked writers; LoadModeTable surrounds it with status-checked control writes through
 * bWriteFPGA. On the read side OnGrabPacket hands a block to the handler that fits layout, and the
 * geometry descriptor carries the position from block to block, so blocks must be handled in
 * order. CalcExpoLines stands apart: it turns a time into lines and clocks without touching the
 * device.
 */
#include "models/ccd/ccd.h"

#include <algorithm>
#include <cstring>

#include "base/clock.h"
#include "base/log.h"

namespace brivo {

namespace {

constexpr uint8_t kIn = 1, kOut = 0;
constexpr uint8_t kControlRequest = 13, kTimingRequest = 8;

}  // namespace

// The register write runs as an IN request so that the status byte can come back. A reply of zero
// bytes fails in the same way as a wrong status.
HRESULT CCcd::bWriteFPGA(uint16_t reg, uint16_t value) {
  uint8_t status = 0;
  const int32_t r = VenReq({kIn, kControlRequest, value, reg}, &status, 1);
  if (r < 0) return r;
  if (r < 1 || status != 8) {
    BRIVO_ERROR("%s: error, 0x%02hhx", "bWriteFPGA", status);
    return E_FAIL;
  }
  return S_OK;
}

int32_t CCcd::WriteFpgaMasked(uint32_t reg, uint32_t value) {
  if (fpgaV2) return WriteFpgaMaskedV2(reg, value);
  // The low value byte shares the index with the register, and the next two bytes go in wValue.
  // Register 99 with 0x123456 gives index 0x6356 and wValue 0x1234; higher value bits are lost.
  const uint16_t index = static_cast<uint16_t>(((reg & 0xFF) << 8) | (value & 0xFF));
  const uint16_t wValue = static_cast<uint16_t>(value >> 8);
  return VenReqMasked({kOut, kTimingRequest, wValue, index}, nullptr, 0);
}

int32_t CCcd::WriteFpgaMaskedV2(uint32_t reg, uint32_t value) {
  const uint64_t word = (static_cast<uint64_t>(reg) & 0xFFF) | ((static_cast<uint64_t>(value) & 0xFFFFFFF) << 12);
  // The data stage is scrambled with the same key as the setup words, byte by byte.
  const uint16_t key = MaskKey();
  // The 40-bit word goes out low byte first, even bytes under the key's low half and odd bytes
  // under its high half. Register 100 with value 0x1000 makes 0x1000064, so 64 00 00 01 00 before
  // the key.
  uint8_t data[5];
  for (int i = 0; i < 5; ++i) data[i] = static_cast<uint8_t>((word >> (8 * i)) ^ (key >> (8 * (i & 1))));
  return VenReqMasked({kOut, kTimingRequest, 0, 0}, data, 5);
}

HRESULT CCcd::LoadTimingTable(const TimingEntry* table, size_t count, bool secondForm, const TimingRun& run) {
  if (!table) return count ? E_POINTER : S_OK;
  auto write = [&](uint32_t reg, uint32_t value) -> int32_t {
    return secondForm ? WriteFpgaMaskedV2(reg, value) : WriteFpgaMasked(reg & 0xFF, value);
  };
  const uint32_t speed48 = run.speed != 1 ? 1 : 0;
  const uint32_t speed55 = run.speed == 1 ? run.value55Fast : run.value55Slow;
  const uint32_t speed54 = run.speed == 1 ? 40 : 32;
  for (size_t i = 0; i < count; ++i) {
    const TimingEntry& e = table[i];
    int32_t r = 0;
    switch (e.reg) {
      case timing::kPause:
        SleepMs(static_cast<int32_t>(e.value));
        continue;
      case timing::kSpeed48:
        r = write(48, speed48);
        break;
      case timing::kGain1:
      case timing::kGain5:
        r = write(e.reg == timing::kGain1 ? 1 : 5, run.useTableValues ? e.value : run.gainCode);
        break;
      case timing::kShutter98:
      case timing::kShutter99: {
        const uint32_t base = e.reg == timing::kShutter98 ? 98 : 99;
        if (run.useTableValues) {
          r = write(base, e.value);
        } else {
          // The frame count and the line go to neighbouring registers, 98 and 99 or 99 and 100,
          // the second pair with 4096 added to the count. The line is written only if the count
          // write succeeded.
          r = write(base, base == 98 ? run.wholeFrames : run.wholeFrames + 4096);
          if (r >= 0) r = write(base + 1, (run.shutterLine & 0xFFFFFF) << 12);
        }
        break;
      }
      default:
        if (e.reg == 48 && run.plain48IsSpeed)
          r = write(48, speed48);
        else if (e.reg == 55 && run.plain55IsSpeed)
          r = write(55, speed55);
        else if (e.reg == 54 && run.plain54IsSpeed)
          r = write(54, speed54);
        else
          r = write(e.reg, e.value);
    }
    if (r < 0) return r;
  }
  return S_OK;
}

HRESULT CCcd::LoadModeTable(const TimingEntry* table, size_t count, const TimingRun& run, uint16_t fields,
                            const uint16_t control[8]) {
  (void)bWriteFPGA(8, 0);  // a camera that was not running answers a bad status here
  const HRESULT hr = LoadTimingTable(table, count, true, run);
  if (hr < 0) return hr;
  // Every write goes out; a geometry or strobe write the camera refused is not
  // reported as success even when the mode write is taken.
  HRESULT first = S_OK;
  auto keep = [&first](HRESULT r) {
    if (r < 0 && first >= 0) first = r;
  };
  for (uint16_t i = 0; i < 8; ++i) keep(bWriteFPGA(i, control[i]));
  keep(bWriteFPGA(9, 1));
  SleepMs(10);
  keep(bWriteFPGA(9, 0));
  const HRESULT mode = bWriteFPGA(8, fields);
  return first < 0 ? first : mode;
}

bool TakeFieldBlock(InterlaceGeometry& g, uint32_t fields, uint32_t n, uint32_t blockLength, uint32_t blockCount,
                    const uint8_t* src, uint32_t received, uint8_t* dst) {
  const uint32_t W = g.rowBytes, B = blockLength, F = g.blocksPerField;
  const uint32_t startRow = fields == 3 ? 1 : 0;
  uint32_t expected = B, walk = B;
  if (g.progressive) {
    if (n + 1 == blockCount) expected = walk = static_cast<uint32_t>((uint64_t{W} * g.rowsSent) % B + 1);
  } else if (F && (n + 1) % F == 0 && (n + 1) / F <= fields) {
    // A field ends in its own short block, and field k's is k bytes longer. With W 100, rowsSent
    // 20, two fields and B 512, 1000 % 512 gives 488 for the first field and 489 for the second.
    const uint32_t d = static_cast<uint32_t>((uint64_t{W} * g.rowsSent / fields) % B);
    const uint32_t k = (n + 1) / F - 1;  // which field ends here
    expected = d + k;
    walk = fields == 3 ? d : expected;  // the three-field frame's extra bytes are never walked
  }
  if (received != expected) {
    g.row = startRow;
    g.column = 0;
    g.skipped = 0;
    return false;
  }
  const uint64_t image = uint64_t{W} * g.rows;
  if (g.progressive) {
    const uint64_t at = uint64_t{n} * B;
    // The last block's extra byte lies beyond the image: never past the buffer.
    if (at < image) std::memcpy(dst + at, src, static_cast<size_t>(std::min<uint64_t>(received, image - at)));
    return true;
  }
  if (W == 0) return true;
  uint32_t pos = 0;
  while (pos < walk) {
    if (g.skipped < g.skip) {
      const uint32_t k = std::min(g.skip - g.skipped, walk - pos);
      g.skipped += k;
      pos += k;
      continue;
    }
    const uint32_t k = std::min(walk - pos, W - g.column);
    const uint64_t at = uint64_t{g.row} * W + g.column;
    if (at + k <= image) std::memcpy(dst + at, src + pos, k);
    g.column += k;
    pos += k;
    if (g.column == W) {
      g.column = 0;
      if (g.row + fields < g.rows) {
        g.row += fields;
      } else {
        g.skipped = 0;
        // The field is full, so the skip starts over and the next field's first row follows. Three
        // fields run 1, 2, 0 and two run 0, 1, so after the last one the descriptor is back at the
        // frame's start.
        g.row = (g.row % fields + 1) % fields;
      }
    }
  }
  return true;
}

bool TakeFieldBlockV2(InterlaceGeometryV2& g, uint32_t fields, uint32_t n, uint32_t blockLength, uint32_t blockCount,
                      const uint8_t* src, uint32_t received, uint8_t* dst) {
  const uint32_t W = g.rowBytes, B = blockLength;
  const uint64_t image = uint64_t{W} * g.rows;
  const uint32_t expected = n + 1 == blockCount ? static_cast<uint32_t>(image % B) : B;
  if (received != expected) {
    g.rowCount = 0;
    // Reading restarts at the highest field: the order is 1, 0 for two fields and 2, 0, 1 for
    // three.
    g.field = g.progressive ? 0 : fields - 1;
    return false;
  }
  if (g.progressive) {
    const uint64_t at = uint64_t{n} * B;
    if (at < image) std::memcpy(dst + at, src, static_cast<size_t>(std::min<uint64_t>(received, image - at)));
    return true;
  }
  if (W == 0 || fields == 0) return true;
  const uint32_t perField = g.rows / fields;
  // Whole rows only: the descriptor has no column, so a trailing part of a row is dropped. For 12
  // rows in 3 fields the first four go to rows 2, 5, 8 and 11.
  for (uint32_t pos = 0; pos + W <= received; pos += W) {
    const uint64_t at = (uint64_t{g.rowCount} * fields + g.field) * W;
    if (at + W <= image) std::memcpy(dst + at, src + pos, W);
    if (++g.rowCount >= perField) {
      g.rowCount = 0;
      g.field = (g.field + 1) % fields;
    }
  }
  return true;
}

bool CCcd::OnGrabPacket(GrabContext* ctx, uint32_t slot, void* extra) {
  if (layout == FieldLayout::kPlain || !extra) return CUsb::OnGrabPacket(ctx, slot, extra);
  const int32_t got = ctx->slotLengths[slot];
  // A failed transfer becomes a length no real block has, so the handler refuses it and resets the
  // descriptor.
  const uint32_t received = got < 0 ? UINT32_MAX : static_cast<uint32_t>(got);
  const uint32_t n = ctx->blocksRead.load();
  bool taken = false;
  switch (layout) {
    case FieldLayout::kTwoFields:
    case FieldLayout::kThreeFields:
      taken = TakeFieldBlock(*static_cast<InterlaceGeometry*>(extra), layout == FieldLayout::kThreeFields ? 3 : 2, n,
                             ctx->blockLength, ctx->blockCount, blocks[slot], received, ctx->buffer);
      break;
    default:
      taken = TakeFieldBlockV2(*static_cast<InterlaceGeometryV2*>(extra), layout == FieldLayout::kThreeFieldsV2 ? 3 : 2,
                               n, ctx->blockLength, ctx->blockCount, blocks[slot], received, ctx->buffer);
  }
  if (!taken) {
    refused_.fetch_add(1);
    return false;
  }
  // The count moves only for a taken block, since the handlers use it as the index of the next
  // one.
  ctx->blocksRead.fetch_add(1);
  return true;
}

ExpoLines CalcExpoLines(ExpoSplit method, uint32_t timeUs, uint8_t speed, bool fpgaV2, uint8_t resolutionIndex) {
  const double clock = speed == 0 ? kSlowClockMHz : kFastClockMHz;
  const uint64_t x = static_cast<uint64_t>(timeUs * clock);
  auto split = [](uint64_t v, uint32_t l) {
    return ExpoLines{static_cast<uint16_t>(v / l), static_cast<uint16_t>(v % l)};
  };
  // Times within the offset give {0, 1}; beyond it the rest is divided into lines. For kJv10
  // without fpgaV2, 1001 us at the fast clock is 28665 clocks, less 800 leaves 27865, so {15,
  // 1015}.
  auto offset = [&](uint32_t o, uint32_t l) { return x <= o ? ExpoLines{0, 1} : split(x - o, l); };
  switch (method) {
    case ExpoSplit::kJv10:
      return offset(800, fpgaV2 ? 1796 : 1790);
    case ExpoSplit::kJv12:
      return offset(800, fpgaV2 ? 1796 : 1810);
    case ExpoSplit::kJv37:
      return offset(1100, 1920);
    case ExpoSplit::kJv38: {
      if (fpgaV2) return split(std::max<uint64_t>(x, 1251) - 1251, resolutionIndex == 0 ? 2288 : 2300);
      const uint32_t o = resolutionIndex == 0 ? 1272 : 1462, l = resolutionIndex == 0 ? 2544 : 2624;
      return split(std::max<uint64_t>(x, o + 1) - o - 1, l);
    }
    case ExpoSplit::kJv39:
      if (fpgaV2) return offset(1530, 2894);
      // The 1530 is a floor here and is not subtracted: 2000 clocks give {0, 2000}.
      return x <= 1530 ? ExpoLines{0, 1531} : split(x, 2894);
  }
  return {0, 0};
}

}  // namespace brivo
