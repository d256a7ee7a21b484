// The factory block of the camera's EEPROM: any bytes the block read returns.
#include <bzlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pipeline/fault_points.h"

using namespace brivo;

namespace {

// Aborts on a point outside the range a prepared list may hold. Coordinate 0 passes at any size,
// because w and h can be 1; other coordinates must stay below the last column or row. Points
// marked for interpolation need a margin of two pixels on each side. At w = 9, x may be 0..7, or
// 2..6 when interpolated.
void CheckPrepared(std::span<const FaultPoint> points, int32_t w, int32_t h) {
  for (const FaultPoint& p : points) {
    if (p.x < 0 || p.y < 0 || (p.x != 0 && p.x >= w - 1) || (p.y != 0 && p.y >= h - 1)) std::abort();
    if (p.interpolate && (p.x < 2 || p.x >= w - 2 || p.y < 2 || p.y >= h - 2)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int tableCount = data[1] & 7;
  // Sizes run from 1 to 2041 in steps of 8 and are never zero.
  const int32_t w = 1 + data[2] * 8, h = 1 + data[3] * 8;
  std::vector<uint8_t> block(data + 4, data + size);
  if (data[0] & 1) {
    // The rest is the defect data itself: pack it as the factory tool does, so
    // the table decoder sees it behind a valid bzip2 stream.
    std::vector<uint8_t> packed(block.size() + block.size() / 100 + 600);
    // len goes in as the buffer's capacity and comes back as the compressed size.
    unsigned int len = static_cast<unsigned int>(packed.size());
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(packed.data()), &len, reinterpret_cast<char*>(block.data()),
                                 static_cast<unsigned int>(block.size()), 1, 0, 0) != BZ_OK)
      return 0;
    // n counts the 9 header bytes as well as the stream: len = 50 gives 59, stored low byte first.
    const auto n = static_cast<uint32_t>(9 + len);
    const auto unpacked = static_cast<uint32_t>(block.size());
    std::vector<uint8_t> b = {static_cast<uint8_t>(n),
                              static_cast<uint8_t>(n >> 8),
                              static_cast<uint8_t>(n >> 16),
                              static_cast<uint8_t>(n >> 24),
                              '2',
                              static_cast<uint8_t>(unpacked),
                              static_cast<uint8_t>(unpacked >> 8),
                              static_cast<uint8_t>(unpacked >> 16),
                              static_cast<uint8_t>(unpacked >> 24)};
    b.insert(b.end(), packed.begin(), packed.begin() + len);
    // These 32 zero bytes follow the stream and are not counted in n.
    b.resize(b.size() + 32, 0);
    block = std::move(b);
  }
  FaultPointLists lists(tableCount);
  const FactoryBlockStatus st = lists.ReadBlock(block);
  // The bound is inclusive, so index 0 is tried even with no tables.
  for (int t = 0; t < tableCount + 1; ++t) {
    if (st != FactoryBlockStatus::kOk && lists.Count(t) != -1) std::abort();
    lists.Select(t, w, h);
    CheckPrepared(lists.Active(), w, h);
    // A Count of -1 must leave the active list empty, hence the clamp to 0.
    if (static_cast<int32_t>(lists.Active().size()) != std::max(lists.Count(t), 0)) std::abort();
  }
  return 0;
}
