#include "testing/sensor_cmos.h"

namespace brivo::testing {

CmosSensorModel::CmosSensorModel(Registers powerOn) : powerOn_(std::move(powerOn)) {
  for (auto [r, v] : powerOn_) regs_[r] = v;
}

CmosSensorModel CmosSensorModel::ForProduct(uint16_t productId) {
  if (productId == 0x6510 || productId == 0x6512)
    return CmosSensorModel({{kRowStart, 54},
                            {kColumnStart, 16},
                            {kWindowHeight, 1943},
                            {kWindowWidth, 2591},
                            {kRowAddressMode, 0},
                            {kColumnAddressMode, 0},
                            {kReset, 0},
                            {5, 468},
                            {6, 25},
                            {9, 1000},
                            {16, 0x50},
                            {17, 0x1001},
                            {18, 3},
                            {43, 8},
                            {44, 8},
                            {45, 8},
                            {46, 8}});
  return CmosSensorModel({{kRowStart, 20},
                          {kColumnStart, 32},
                          {kWindowHeight, 1535},
                          {kWindowWidth, 2047},
                          {kRowAddressMode, 0},
                          {kColumnAddressMode, 0},
                          {kReset, 0},
                          {5, 899},
                          {6, 100},
                          {9, 150},
                          {10, 0x8000},
                          {43, 8},
                          {44, 8},
                          {45, 8},
                          {46, 8}});
}

void CmosSensorModel::Write(uint16_t reg, uint16_t value) {
  if (reg == kReset && (value & 1)) {
    regs_.clear();
    for (auto [r, v] : powerOn_) regs_[r] = v;
  }
  regs_[reg] = value;
}

uint16_t CmosSensorModel::Value(uint16_t reg) const {
  auto it = regs_.find(reg);
  return it == regs_.end() ? 0 : it->second;
}

uint32_t CmosSensorModel::Width() const { return (Value(kWindowWidth) + 1u) / ((Value(kColumnAddressMode) & 7u) + 1u); }

uint32_t CmosSensorModel::Height() const { return (Value(kWindowHeight) + 1u) / ((Value(kRowAddressMode) & 7u) + 1u); }

FrameGeometry CmosSensorModel::Geometry(uint16_t maxPacket) const {
  FrameGeometry g;
  g.frameLength = FrameBytes();
  g.blockLength = g.frameLength;  // one stream; the host cuts it into its transfers
  g.zeroLengthPacket = g.frameLength != 0 && maxPacket != 0 && g.frameLength % maxPacket == 0;
  return g;
}

bool CmosSensorModel::Sync(CameraEmulator& cam) {
  const auto& writes = cam.Sensor().Writes();
  if (writes.size() < cursor_) cursor_ = 0;  // the log was cleared
  for (; cursor_ < writes.size(); ++cursor_) Write(writes[cursor_].first, writes[cursor_].second);
  const FrameGeometry g = Geometry(cam.Identity().maxPacket);
  const bool changed = !synced_ || g.frameLength != last_.frameLength || g.blockLength != last_.blockLength ||
                       g.zeroLengthPacket != last_.zeroLengthPacket;
  if (changed) cam.SetFrameGeometry(g);
  synced_ = true;
  last_ = g;
  return changed;
}

}  // namespace brivo::testing
