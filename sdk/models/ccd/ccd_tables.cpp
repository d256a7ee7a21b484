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
    if (s.speed55) markers.push_back({55, 32});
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
