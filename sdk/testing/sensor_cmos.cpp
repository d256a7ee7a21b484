#include "testing/sensor_cmos.h"

namespace brivo::testing {

CmosSensorModel::CmosSensorModel(Registers powerOn) : CmosSensorModel(std::move(powerOn), Layout{}) {}

CmosSensorModel::CmosSensorModel(Registers powerOn, Layout layout) : powerOn_(std::move(powerOn)), layout_(layout) {
  for (auto [r, v] : powerOn_) regs_[r] = v;
}

double CmosStepGain(uint16_t code) { return (code & 0x3F) * ((code & 0x40) ? 2.0 : 1.0) / 8.0; }
double CmosWordGain(uint16_t code) {
  const double f = ((code & 0x100) ? 4 : (code & 0x80) ? 2 : 1) * ((code & 0x800) ? 2 : 1);
  return (code & 0x7F) * f / 105.0;
}

CmosSensorModel CmosSensorModel::ForProduct(uint16_t productId) {
  if (productId == 0x6035)
    return CmosSensorModel({{kReset, 0}, {kReadMode, 0x1000}, {7, 0x3002}, {kShutterLower, 100}, {kPixelClock, 0}},
                           Layout{Layout::kReadMode, 640, 480, false});
  if (productId == 0x6130)
    return CmosSensorModel(
        {{kReset, 0}, {kWindowHeight, 1024}, {kWindowWidth, 1280}, {kReadMode, 0}, {5, 388}, {kShutterLower, 100}},
        Layout{Layout::kCounts, 0, 0, true});
  if (productId == 0x6201)
    return CmosSensorModel({{kRowStart, 188},
                            {kColumnStart, 256},
                            {kWindowHeight, 1199},
                            {kWindowWidth, 1599},
                            {kRowAddressMode, 0},
                            {kColumnAddressMode, 0},
                            {kReset, 0},
                            {5, 899},
                            {6, 100},
                            {9, 150},
                            {10, 0x8000},
                            {kBlackTarget, kPowerOnBlackTarget10}});
  if (productId == 0x6510 || productId == 0x6512 || productId == 0x1187)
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
                            {46, 8},
                            {kBlackTarget, kPowerOnBlackTarget10}});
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
                          {46, 8},
                          {kBlackTarget, kPowerOnBlackTarget10}});
}

void CmosSensorModel::Write(uint16_t reg, uint16_t value) {
  if (layout_.paged && reg == kPageSelect) {
    page_ = value;
    return;
  }
  if (layout_.paged) reg = static_cast<uint16_t>(page_ << 8 | reg);
  const bool reset =
      layout_.size == Layout::kOutput ? reg == kSoftReset16 && (value & 0x100) : reg == kReset && (value & 1);
  if (reset) {
    regs_.clear();
    for (auto [r, v] : powerOn_) regs_[r] = v;
  }
  regs_[reg] = value;
  if (layout_.modeSelect && reg == 0x0100)
    regs_[kControl16] = static_cast<uint16_t>((Value(kControl16) & ~4u) | ((value & 0x100) ? 4u : 0u));
  for (auto [a, b] : layout_.aliases) {
    if (reg == a) regs_[b] = value;
    if (reg == b) regs_[a] = value;
  }
}

uint16_t CmosSensorModel::Value(uint16_t reg) const {
  auto it = regs_.find(reg);
  return it == regs_.end() ? 0 : it->second;
}

// Skip factor of the read-mode register for one direction (0 columns, 1 rows).
static uint32_t ReadModeSkip(const CmosSensorModel::Layout& l, uint16_t mode, int rows) {
  if (l.size == CmosSensorModel::Layout::kReadMode) return (mode >> (3 + rows)) & 1 ? 2 : 1;
  if ((mode >> (4 + rows)) & 1) return 4;
  return (mode >> (2 + rows)) & 1 ? 2 : 1;
}

bool CmosSensorModel::InReset() const {
  if (layout_.size == Layout::kOutput) return (Value(kControl16) & 4) == 0;
  if (layout_.size == Layout::kByteOutput) return (Value(0x0100) & 1) == 0;
  return Value(kReset) & 1;
}

uint32_t CmosSensorModel::Width() const {
  switch (layout_.size) {
    case Layout::kOutput:
      return Value(kOutputWidth16);
    case Layout::kByteOutput:
      return static_cast<uint32_t>(Value(0x3208) & 0xFF) << 8 | (Value(0x3209) & 0xFF);
    case Layout::kReadMode:
      return layout_.arrayWidth / ReadModeSkip(layout_, Value(kReadMode), 0);
    case Layout::kCounts:
      return Value(kWindowWidth) / ReadModeSkip(layout_, Value(kReadMode), 0);
    default:
      return (Value(kWindowWidth) + 1u) / ((Value(kColumnAddressMode) & 7u) + 1u);
  }
}

uint32_t CmosSensorModel::Height() const {
  switch (layout_.size) {
    case Layout::kOutput:
      return Value(kOutputHeight16);
    case Layout::kByteOutput:
      return static_cast<uint32_t>(Value(0x320A) & 0xFF) << 8 | (Value(0x320B) & 0xFF);
    case Layout::kReadMode:
      return layout_.arrayHeight / ReadModeSkip(layout_, Value(kReadMode), 1);
    case Layout::kCounts:
      return Value(kWindowHeight) / ReadModeSkip(layout_, Value(kReadMode), 1);
    default:
      return (Value(kWindowHeight) + 1u) / ((Value(kRowAddressMode) & 7u) + 1u);
  }
}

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
