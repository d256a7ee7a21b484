/*
 * Turns a factory block into sorted defect tables and a serial record, then fits a table to a
 * frame size. ReadBlock hands the bytes to DecodeFactoryBlock, which checks the header, picks up
 * the serial record behind the compressed data, unpacks the lists and lets DecodeTables parse
 * them. The decoded points stay unmarked in the list object; Prepared marks a copy, and Select
 * keeps such a copy as the active list. Select therefore finds points only after a successful
 * ReadBlock. No lock is taken here, so callers sharing an object between threads must serialise
 * access.
 */
#include "pipeline/fault_points.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "base/log.h"

namespace brivo {

namespace {

// Little-endian: bytes 1, 2, 0, 0 give 513. The top byte is widened first, because shifting a
// value of 128 or more by 24 would overflow int.
uint32_t LoadU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsUpperHex(uint8_t c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }
bool IsUpperLetter(uint8_t c) { return c >= 'A' && c <= 'Z'; }

// Walks the decompressed defect data; every read is checked against its end.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> data) : data_(data) {}
  // Subtracting avoids the wrap that pos_ + n could have. It relies on pos_ not passing the end,
  // which holds while each Take follows a successful Has.
  bool Has(size_t n) const { return data_.size() - pos_ >= n; }
  // Does no check itself; call Has for the same length first.
  const uint8_t* Take(size_t n) {
    const uint8_t* p = data_.data() + pos_;
    pos_ += n;
    return p;
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

// Expects the character '2', a 16-bit table count, then for each table a 32-bit point count and
// its runs. A failure can leave some tables filled, which the caller must drop.
FactoryBlockStatus DecodeTables(std::span<const uint8_t> data, int tableCount,
                                std::vector<std::vector<FaultPoint>>& tables) {
  Reader r(data);
  if (!r.Has(3)) return FactoryBlockStatus::kBadFormat;
  const uint8_t* head = r.Take(3);
  if (head[0] != '2' || LoadU16(head + 1) != tableCount) return FactoryBlockStatus::kBadFormat;
  try {
    tables.assign(static_cast<size_t>(tableCount), {});
    for (auto& table : tables) {
      if (!r.Has(4)) return FactoryBlockStatus::kBadFormat;
      const uint32_t count = LoadU32(r.Take(4));
      // Tested before the allocation, so corrupt data cannot ask for a huge table.
      if (count > kMaxFaultPoints) return FactoryBlockStatus::kBadFormat;
      table.assign(count, FaultPoint{0, 0, 0});
      uint32_t filled = 0;
      while (filled < count) {
        if (!r.Has(4)) return FactoryBlockStatus::kBadFormat;
        const uint8_t* run = r.Take(4);
        const uint32_t len = LoadU16(run + 2);
        // The first test keeps the writes inside the table, the second the reads inside the data.
        // A run of length 0 passes but uses up 4 bytes, so the loop still ends.
        if (len > count - filled || !r.Has(2u * len)) return FactoryBlockStatus::kBadFormat;
        const uint8_t* yLow = r.Take(len);
        const uint8_t* xLow = r.Take(len);
        // A coordinate is high * 255 + low, as the factory tool writes it.
        for (uint32_t i = 0; i < len; ++i) {
          // A high byte of 1 and a low byte of 5 give 260. Each run shares one pair of high bytes,
          // x first, while its low bytes come with all y before all x.
          table[filled + i].x = run[0] * 255 + xLow[i];
          table[filled + i].y = run[1] * 255 + yLow[i];
        }
        filled += len;
      }
      std::sort(table.begin(), table.end(),
                [](const FaultPoint& a, const FaultPoint& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    }
  } catch (const std::bad_alloc&) {
    return FactoryBlockStatus::kNoMemory;
  }
  return FactoryBlockStatus::kOk;
}

}  // namespace

// Resolution 1 maps to tables 1 and 2, resolution 2 to 3 and 4, so modes never share a table. A
// negative index passes through, and Count answers -1 for it.
int FaultPointTableIndex(int resolution, bool binSkipModes, bool skipMode) {
  if (!binSkipModes || resolution <= 0) return resolution;
  return skipMode ? 2 * resolution : 2 * resolution - 1;
}

bool SerialRecordValid(std::span<const uint8_t> rec) {
  if (rec.size() < kSerialRecordSize || rec[31] != 0) return false;
  if (!IsUpperLetter(rec[0]) || !IsUpperLetter(rec[1])) return false;
  unsigned v[6];
  // Six two-digit decimal fields fill bytes 2 to 13; '2' followed by '4' reads as 24.
  for (int i = 0; i < 6; ++i) {
    const uint8_t hi = rec[2 + 2 * i], lo = rec[3 + 2 * i];
    if (!IsDigit(hi) || !IsDigit(lo)) return false;
    v[i] = (hi - '0') * 10u + (lo - '0');
  }
  // Each field is checked alone, so day 31 passes in any month.
  if (v[0] < 11 || v[0] > 38 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 59)
    return false;
  for (int i = 14; i <= 30; ++i)
    if (!IsUpperHex(rec[i])) return false;
  return true;
}

void PrepareFaultPointList(std::span<FaultPoint> points, int32_t width, int32_t height) {
  // 64-bit edges so that a zero or negative frame size cannot overflow.
  const int64_t w = width, h = height;
  for (FaultPoint& p : points) {
    // Each axis can only clear the mark, so a point stays interpolated only if both allow it. At
    // width 100, x from 2 to 97 keeps it, 0, 1 and 98 lose it in place, and 99 or more moves to 0.
    p.interpolate = 1;
    if (p.x < 0 || p.x >= w - 1) {
      p.x = 0;
      p.interpolate = 0;
    } else if (p.x < 2 || p.x >= w - 2) {
      p.interpolate = 0;
    }
    if (p.y < 0 || p.y >= h - 1) {
      p.y = 0;
      p.interpolate = 0;
    } else if (p.y < 2 || p.y >= h - 2) {
      p.interpolate = 0;
    }
  }
}

FactoryBlock DecodeFactoryBlock(std::span<const uint8_t> block, int tableCount) {
  FactoryBlock out;
  if (block.size() > kFactoryBlockBufferSize) block = block.first(kFactoryBlockBufferSize);
  if (block.empty()) return out;
  const uint32_t blockLength = static_cast<uint32_t>(block.size());
  BRIVO_TRACE("%s: eepromlength = %u", "OnReadFaultPoint", blockLength);
  out.status = FactoryBlockStatus::kNoLists;
  // The header takes 9 bytes: the length word, the version character and the unpacked length.
  if (block.size() < 9) return out;
  const uint32_t n = LoadU32(block.data());
  // n must also lie within what was read: the compressed data end there.
  if (n <= 8 || block[4] != '2' || n > blockLength) return out;

  // The record starts at offset n, so n = 1000 needs a block of at least 1032 bytes. It is read
  // before the lists are unpacked, so a valid serial survives a failure there.
  if (static_cast<uint64_t>(blockLength) >= static_cast<uint64_t>(n) + kSerialRecordSize &&
      SerialRecordValid(block.subspan(n, kSerialRecordSize))) {
    std::memcpy(out.serial.data(), block.data() + n, kSerialRecordSize);
    out.serialValid = true;
  }
  BRIVO_TRACE("%s: length = %u, eepromlength = %u", "OnReadFaultPointV2", n, blockLength);

  const uint32_t unpacked = LoadU32(block.data() + 5);
  // Bounds the allocation before the length is trusted: a block of 1000 bytes may unpack to at
  // most 16000.
  if (static_cast<uint64_t>(unpacked) > 16ull * blockLength) {
    out.status = FactoryBlockStatus::kTooLarge;
    return out;
  }
  std::vector<uint8_t> data;
  try {
    data.resize(unpacked);
  } catch (const std::bad_alloc&) {
    out.status = FactoryBlockStatus::kNoMemory;
    return out;
  }
  // Holds the buffer capacity going in and the bytes written coming out, so a shorter result is
  // caught below.
  unsigned int got = unpacked;
  // The one-shot call takes a non-const source it never writes.
  auto* src = reinterpret_cast<char*>(const_cast<uint8_t*>(block.data() + 9));
  // n counts from the block start, so n - 9 compressed bytes follow the header.
  const int bz = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(data.data()), &got, src, n - 9, 0, 0);
  if (bz != BZ_OK || got != unpacked) {
    out.status = FactoryBlockStatus::kBzip2Error;
    return out;
  }
  out.status = DecodeTables(data, tableCount, out.tables);
  if (out.status != FactoryBlockStatus::kOk) {
    out.tables.clear();
    return out;
  }
  BRIVO_TRACE("%s: ok", "OnReadFaultPointV2");
  return out;
}

FaultPointLists::FaultPointLists(int tableCount) : tableCount_(std::max(tableCount, 0)) {}

FactoryBlockStatus FaultPointLists::ReadBlock(std::span<const uint8_t> block) {
  if (block.empty()) return FactoryBlockStatus::kNotRead;
  // Set before decoding, so a block that fails to decode still counts as read. Clearing next
  // ensures a failure leaves no lists from an earlier block.
  blockRead_ = true;
  Clear();
  FactoryBlock decoded = DecodeFactoryBlock(block, tableCount_);
  serialValid_ = decoded.serialValid;
  // Without a valid record the old bytes stay in serial_, so SerialValid must be checked before
  // Serial is used.
  if (decoded.serialValid) serial_ = decoded.serial;
  if (decoded.status == FactoryBlockStatus::kOk) tables_ = std::move(decoded.tables);
  return decoded.status;
}

void FaultPointLists::Clear() {
  tables_.clear();
  active_.clear();
  // Stops Select from taking its shortcut for a table prepared from the dropped lists.
  activeTable_ = -1;
}

// 0 means a list without points, unlike -1.
int32_t FaultPointLists::Count(int table) const {
  if (table < 0 || static_cast<size_t>(table) >= tables_.size()) return -1;
  return static_cast<int32_t>(tables_[table].size());
}

std::vector<FaultPoint> FaultPointLists::Prepared(int table, int32_t width, int32_t height) const {
  if (Count(table) < 0) return {};
  std::vector<FaultPoint> points = tables_[table];
  PrepareFaultPointList(points, width, height);
  return points;
}

void FaultPointLists::Select(int table, int32_t width, int32_t height) {
  // Repeated calls with the same table and size cost no new copy and leave the span from Active
  // intact.
  if (table == activeTable_ && width == activeWidth_ && height == activeHeight_ && Count(table) >= 0) return;
  active_ = Prepared(table, width, height);
  // A table without a list is recorded as -1, so the same request is looked up again once lists
  // have been read.
  activeTable_ = Count(table) >= 0 ? table : -1;
  activeWidth_ = width;
  activeHeight_ = height;
}

}  // namespace brivo
