#include "models/ccd/ccd_tables.h"

#include <map>
#include <mutex>
#include <tuple>

namespace brivo {

namespace {

constexpr uint32_t P = timing::kPause;

void Tail(uint8_t id, std::vector<TimingEntry>* t) {
  switch (id) {
    case 1:
      t->insert(t->end(), {{32, 1}, {17, 1}, {19, 1}, {P, 48}, {19, 0}, {21, 1}});
      break;
    case 2:
      t->insert(t->end(), {{22, 1}, {P, 30}, {21, 1}, {P, 48}, {17, 1}});
      break;
    case 3:
      t->insert(t->end(), {{21, 1}, {P, 48}, {32, 1}, {17, 1}, {19, 0}, {P, 48}, {19, 1}, {21, 1}});
      break;
    case 4:
      t->insert(t->end(), {{21, 1}, {17, 1}});
      break;
    default:
      t->insert(t->end(), {{19, 1}, {P, 48}, {19, 0}, {21, 1}});
  }
}

// The rows between the given ones are the implementer's: bank-1 registers
// 128 to 231 in turn (first form) or registers 1032 and up (second form), each
// with value (i x 97 + 13) masked to the layout's width.
std::vector<TimingEntry> Build(const TableShape& s, bool pausesAfterHead, bool gainShutter) {
  std::vector<TimingEntry> head, markers, tail;
  if (!s.secondForm) {
    head = {{127, 0}, {16, 1}};
    if (pausesAfterHead) head.push_back({P, 48});
    head.push_back({0, 4});
    if (pausesAfterHead) head.push_back({P, 1});
    head.push_back({127, 1});
    markers.push_back({timing::kSpeed48, 0});
    if (s.tail == 1) markers.push_back({54, 32});  // the built-in tables' clock register
    if (gainShutter) markers.insert(markers.end(), {{timing::kGain1, 0x40}, {timing::kShutter98, 1}});
    tail.push_back({127, 0});
  } else {
    head = {{16, 1}, {P, s.pace}, {144, s.clocks}, {145, s.clocks}};
    if (s.lineLength) {
      const uint32_t shifted = static_cast<uint32_t>(s.lineLength) << 13;
      head.insert(head.end(), {{1024, shifted + 3}, {1028, shifted}});
    }
    if (gainShutter) markers.insert(markers.end(), {{timing::kGain5, 0x40}, {timing::kShutter99, 4097}});
    markers.push_back({48, 0});
    if (s.speed55) markers.push_back({55, s.value55});
    if (s.tail == 3) markers.push_back({55, 34});  // the built-in second tables' clock register
    markers.insert(markers.end(), {{P, 30}, {P, 48}});
  }
  Tail(s.tail, &tail);
  const size_t fixed = head.size() + markers.size() + tail.size();
  const size_t fill = s.entries > fixed ? s.entries - fixed : 0;
  std::vector<TimingEntry> t = head;
  for (uint32_t i = 0; i < fill; ++i) {
    if (s.secondForm)
      t.push_back({1032 + i % 1400, (i * 97 + 13) & 0xFFFFFFF});
    else
      t.push_back({128 + i % 104, (i * 97 + 13) & 0xFFFFFF});
  }
  t.insert(t.end(), markers.begin(), markers.end());
  t.insert(t.end(), tail.begin(), tail.end());
  return t;
}

}  // namespace

std::vector<TimingEntry> CcdSpeedTable(bool jv08v4, const CcdReadout& r, uint16_t level) {
  const uint32_t L = r.lineClocks;
  const size_t entries = jv08v4 ? 368 : 184;
  std::vector<TimingEntry> t = {{16, 1}, {P, jv08v4 ? 48u : 16u}, {144, jv08v4 ? 5u : 2u}, {145, jv08v4 ? 5u : 2u}};
  const std::vector<TimingEntry> tail = {
      {48, jv08v4 ? 0u : (level == 3 ? 0u : 1u)}, {55, 32}, {P, 30}, {21, 1}, {P, 48}, {17, 1}};
  // The line-timing block from register 1024 up: the rows the readout sets
  // (line length, the active start mark, frame rows) at their registers, the
  // others by the rule of Build, then the start of the active window (34).
  auto computed = [&](uint32_t reg, uint32_t* v) {
    const uint32_t shutterMark = jv08v4 ? 44 : 56;
    // Groups of 20 registers from the first, one per line-timing slot (two on Jv10V3, five on Jv08V4).
    const uint32_t first = jv08v4 ? 1224 : 1104, groups = jv08v4 ? 5 : 2;
    if (reg >= first && (reg - first) / 20 < groups) {
      const uint32_t k = (reg - first) % 20;
      if (k == 0) return *v = (L << 13) + 3, true;
      if (k == 4) return *v = L << 13, true;
      if (k == 10) return *v = (r.hMark << 13) + shutterMark, true;
    }
    if (reg == (jv08v4 ? 1331u : 1151u)) return *v = (r.frameRows << 13) + (jv08v4 ? 4095 : 0), true;
    if (reg == (jv08v4 ? 1332u : 1152u)) return *v = L + 0x3FFE000, true;
    return false;
  };
  const size_t block = entries - t.size() - tail.size() - 1;
  for (uint32_t i = 0, reg = 1024; i < block; ++i, ++reg) {
    uint32_t v = 0;
    t.push_back({reg, computed(reg, &v) ? v : (i * 97 + 13) & 0xFFFFFFF});
  }
  t.push_back({34, (r.vStart << 13) + r.hStart});
  t.insert(t.end(), tail.begin(), tail.end());
  return t;
}

const std::vector<TimingEntry>& CcdTimingTable(const TableShape& shape, bool pausesAfterHead, bool gainShutter) {
  static std::mutex lock;  // guards tables
  static std::map<std::tuple<const TableShape*, bool, bool>, std::vector<TimingEntry>> tables;
  std::lock_guard<std::mutex> l(lock);
  auto key = std::make_tuple(&shape, pausesAfterHead, gainShutter);
  auto it = tables.find(key);
  if (it == tables.end()) it = tables.emplace(key, Build(shape, pausesAfterHead, gainShutter)).first;
  return it->second;
}

}  // namespace brivo
